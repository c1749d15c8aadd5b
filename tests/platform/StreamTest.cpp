#include "platform/Exception.h"
#include "platform/Stream.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using platform::AtomicFileWriter;

namespace {

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}

// Only the target, no temporary left behind.
std::vector<std::string> FolderEntries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    return names;
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(AtomicFileWriter, AbandonedWriteLeavesTheOldFileAsItWas) {
    const auto target = qvtest::TestDir() / "image.bmp";
    const auto old = Bytes(1000, 1);
    qvtest::WriteFileBytes(target, old);
    try {
        AtomicFileWriter w(target);
        w.GetStream().WriteBuffer(Bytes(300000, 9).data(), 300000);
        throw platform::Exception("codec failed half-way");
    } catch (const platform::Exception&) {
    }
    EXPECT_EQ(qvtest::ReadFileBytes(target), old);
    EXPECT_EQ(FolderEntries(qvtest::TestDir()), std::vector<std::string>{"image.bmp"});
}

TEST(AtomicFileWriter, WriteErrorOnCommitLeavesTheOldFileAsItWas) {
    const auto target = qvtest::TestDir() / "image.bmp";
    const auto old = Bytes(1000, 1);
    qvtest::WriteFileBytes(target, old);
    // A file-size limit makes the disk refuse the rest of the data, as a full disk would.
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100000;
    ::setrlimit(RLIMIT_FSIZE, &small);
    bool raised = false;
    {
        AtomicFileWriter w(target);
        const auto data = Bytes(300000, 9);
        w.GetStream().Write(data.data(), data.size());
        try {
            w.Commit();
        } catch (const platform::EWriteError& e) {
            raised = true;
            EXPECT_EQ(e.Message(), "Stream write error");
        }
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_TRUE(raised);
    EXPECT_EQ(qvtest::ReadFileBytes(target), old);
    EXPECT_EQ(FolderEntries(qvtest::TestDir()), std::vector<std::string>{"image.bmp"});
}

TEST(AtomicFileWriter, CommitReplacesAndKeepsPermissions) {
    const auto target = qvtest::TestDir() / "image.bmp";
    qvtest::WriteFileBytes(target, Bytes(5000, 1));
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const auto fresh = Bytes(777, 3);
    {
        AtomicFileWriter w(target);
        w.GetStream().WriteBuffer(fresh.data(), fresh.size());
        w.Commit();
    }
    EXPECT_EQ(qvtest::ReadFileBytes(target), fresh);
    EXPECT_EQ(ModeOf(target), 0640u);

    // A new file gets the usual mode (not the temporary's 0600).
    const mode_t mask = ::umask(022);
    const auto created = qvtest::TestDir() / "new.png";
    platform::MemoryStream m(fresh);
    m.SaveToFile(created);
    ::umask(mask);
    EXPECT_EQ(ModeOf(created), 0644u);
}

TEST(AtomicFileWriter, SavingThroughALinkUpdatesTheLinkedFile) {
    const auto real = qvtest::TestDir() / "real.gif";
    const auto link = qvtest::TestDir() / "link.gif";
    qvtest::WriteFileBytes(real, Bytes(10, 1));
    fs::create_symlink(real.filename(), link);
    platform::MemoryStream(Bytes(20, 2)).SaveToFile(link);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qvtest::ReadFileBytes(real), Bytes(20, 2));
}

TEST(AtomicFileWriter, MissingFolderRaisesCreateError) {
    EXPECT_THROW(AtomicFileWriter(qvtest::TestDir() / "no" / "such.bmp"), platform::EFCreateError);
}

// Every stream: Read may come back short at the end, ReadBuffer raises there.
TEST(Stream, ShortReadReturnsWhatIsThereAndReadBufferRaises) {
    const auto data = Bytes(10, 5);
    const auto file = qvtest::TestDir() / "ten.bin";
    qvtest::WriteFileBytes(file, data);
    platform::MemoryStream memory(data);
    platform::ByteViewStream view(data.data(), data.size());
    platform::FileStream onDisk(file, platform::FileMode::OpenRead);
    for (platform::Stream* s : {static_cast<platform::Stream*>(&memory), static_cast<platform::Stream*>(&view),
                                static_cast<platform::Stream*>(&onDisk)}) {
        std::uint8_t buf[16] = {};
        EXPECT_EQ(s->Size(), 10);
        s->SetPosition(6);
        EXPECT_EQ(s->Read(buf, 16), 4u);
        EXPECT_EQ(buf[0], data[6]);
        EXPECT_EQ(s->Read(buf, 16), 0u);
        s->SetPosition(6);
        try {
            s->ReadBuffer(buf, 5);
            ADD_FAILURE() << "ReadBuffer past the end did not raise";
        } catch (const platform::EReadError& e) {
            EXPECT_EQ(e.Message(), "Stream read error");
        }
        s->SetPosition(2);
        EXPECT_THROW(s->Seek(-7, platform::SeekOrigin::Current), platform::EStreamError);
        EXPECT_EQ(s->Seek(-3, platform::SeekOrigin::End), 7);
    }
}

TEST(Stream, OpenErrorsNameTheFile) {
    const auto missing = qvtest::TestDir() / "missing.pcx";
    try {
        platform::FileStream f(missing, platform::FileMode::OpenRead);
        ADD_FAILURE();
    } catch (const platform::EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing.string());
    }
}

TEST(Stream, CopyFromWithZeroCopiesTheWholeSource) {
    platform::MemoryStream source(Bytes(200000, 4));
    source.SetPosition(123);
    platform::MemoryStream target;
    EXPECT_EQ(target.CopyFrom(source, 0), 200000);
    EXPECT_EQ(target.Data(), source.Data());
    EXPECT_THROW(target.CopyFrom(source, -1), platform::EReadError);
}

} // namespace
