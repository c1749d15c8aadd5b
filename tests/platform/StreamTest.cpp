#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/UnfinishedEntries.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

// How many hidden files of one name in this process's records hold content: the copies a save in
// place keeps (its link to the file is another name of that file).
int KeptCopiesOf(const std::vector<std::uint8_t>& content) {
    int kept = 0;
    const std::string folder = platform::UnfinishedEntriesFolder();
    for (const auto& e : fs::directory_iterator(folder))
        kept += e.path().filename().string().rfind('.', 0) == 0 && e.is_regular_file() && e.hard_link_count() == 1 &&
                qvtest::ReadFileBytes(e.path()) == content;
    return kept;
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
            EXPECT_EQ(e.Message(), "Stream write error: File too large");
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

// A file with a second name: the new content is written into the file itself, so that both names
// show it, but only once it is whole: while it is written, both names still show the old content,
// and a whole copy of that waits in the records; a save that fails leaves the old content under both
// names, and a failure of the disk says why.
TEST(AtomicFileWriter, AFileWithTwoNamesIsWrittenInPlaceOnceTheNewContentIsWhole) {
    enum Ending { kCommitted, kAbandoned, kDiskRefused };
    struct Row {
        const char* name;
        Ending ending;
        const char* said;
    };
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    int n = 0;
    for (const Row& row : {Row{"committed", kCommitted, ""}, Row{"abandoned by its writer", kAbandoned, "codec failed half-way"},
                           Row{"refused by the disk", kDiskRefused, "Stream write error: File too large"}}) {
        SCOPED_TRACE(row.name);
        const fs::path dir = qvtest::TestDir() / ("links" + std::to_string(n++));
        fs::create_directories(dir);
        const fs::path a = dir / "a.png", b = dir / "b.png";
        const auto old = Bytes(1000, 1), fresh = Bytes(300000, 9);
        qvtest::WriteFileBytes(a, old);
        fs::create_hard_link(a, b);
        const ino_t inode = qvtest::StatusOf(a).st_ino;
        std::string said;
        try {
            std::optional<qvtest::FileSizeLimit> limit;
            if (row.ending == kDiskRefused) limit.emplace(100000);
            platform::WriteFileAtomically(a, [&](platform::Stream& s) {
                EXPECT_EQ(qvtest::ReadFileBytes(b), old);
                EXPECT_EQ(qvtest::HiddenIn(dir), std::vector<std::string>{}) << "the records hold what the save keeps";
                EXPECT_EQ(KeptCopiesOf(old), 1);
                s.WriteBuffer(fresh.data(), fresh.size());
                if (row.ending == kAbandoned) throw platform::Exception("codec failed half-way");
            });
        } catch (const platform::Exception& e) {
            said = e.Message();
        }
        EXPECT_EQ(said, row.said);
        const auto expected = row.ending == kCommitted ? fresh : old;
        EXPECT_EQ(qvtest::ReadFileBytes(a), expected);
        EXPECT_EQ(qvtest::ReadFileBytes(b), expected);
        EXPECT_EQ(qvtest::StatusOf(a).st_ino, inode);
        EXPECT_EQ(qvtest::StatusOf(b).st_nlink, 2u);
        EXPECT_EQ(qvtest::HiddenIn(dir), std::vector<std::string>{});
    }
    std::signal(SIGXFSZ, previous);
}

// "TARGET": saves part of a new content into TARGET (a file with two names) and waits to be
// killed; prints where the old content is kept.
int HoldInPlaceSave(const std::vector<std::string>& args) {
    AtomicFileWriter writer(args.at(0));
    const auto part = Bytes(100000, 7);
    writer.GetStream().WriteBuffer(part.data(), part.size());
    static_cast<platform::FileStream&>(writer.GetStream()).Flush();
    std::printf("%s\n", writer.InPlace() ? writer.TempPath().c_str() : "not in place");
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool inPlaceRegistered = qvtest::RegisterHelper("hold-in-place-save", HoldInPlaceSave);

// A save in place killed while its new content is written: the file is as it was under both its
// names, its old content whole in the records; after the next start nothing of the save is left,
// and a file put at its name since stays.
TEST(AtomicFileWriter, AnInPlaceSaveKilledBeforeItsCopyLeavesTheFileWhole) {
    int n = 0;
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced ? "the file replaced since" : "the file as the kill left it");
        const fs::path dir = qvtest::TestDir() / ("killed" + std::to_string(n++));
        fs::create_directories(dir);
        const fs::path a = dir / "a.png", b = dir / "b.png";
        const auto old = Bytes(5000, 1);
        qvtest::WriteFileBytes(a, old);
        fs::create_hard_link(a, b);
        const ino_t inode = qvtest::StatusOf(a).st_ino;

        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const std::vector<std::string> command = qvtest::HelperCommand("hold-in-place-save", {a.string()});
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        qvtest::ChildProcess helper;
        helper.pid = ::fork();
        if (helper.pid == 0) {
            ::dup2(out[1], 1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string kept;
        for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) kept += c;
        ::close(out[0]);
        ASSERT_EQ(fs::path(kept).parent_path().parent_path(), qvtest::TestDir().parent_path() / "state" / "qvviewer");
        EXPECT_EQ(qvtest::ReadFileBytes(kept), old);
        EXPECT_EQ(qvtest::ReadFileBytes(b), old) << "the file is touched only once the new content is whole";
        helper.Kill();
        const auto other = Bytes(10, 3);
        if (replaced) {
            qvtest::WriteFileBytes(dir / "other", other);
            fs::rename(dir / "other", a);
        }

        platform::SweepUnfinishedEntries();
        EXPECT_EQ(qvtest::ReadFileBytes(a), replaced ? other : old);
        EXPECT_EQ(qvtest::ReadFileBytes(b), old);
        EXPECT_EQ(qvtest::StatusOf(b).st_ino, inode);
        EXPECT_EQ(qvtest::StatusOf(b).st_nlink, replaced ? 1u : 2u) << "the save's link to the file is gone";
        EXPECT_EQ(qvtest::HiddenIn(dir), std::vector<std::string>{});
    }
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
