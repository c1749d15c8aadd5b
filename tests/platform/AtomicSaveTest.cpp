// Saves as a plain user makes them, on the disks users have: each ends as cp would end it, with
// what the old file had that the user may keep, or with the old file whole and the system's reason.
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/UnfinishedEntries.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

extern char** environ;

namespace {

constexpr uid_t kUser = 1001;
constexpr gid_t kTeam = 1003, kOtherGroup = 1004;

std::vector<std::uint8_t> Bytes(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(seed + i * 7);
    return v;
}
const std::vector<std::uint8_t> kOld = Bytes(1000, 1), kNew = Bytes(300000, 9);

// The user of these tests, a member of the team too.
bool BecomeTheUser() {
    const gid_t groups[] = {kTeam};
    return ::setgroups(1, groups) == 0 && ::setresgid(kUser, kUser, kUser) == 0 && ::setresuid(kUser, kUser, kUser) == 0;
}

// "TARGET": as the user, saves the new content over TARGET as a format's
// code does, which tells a short write in its own words; prints "saved" or what the save said.
int SaveAsUser(const std::vector<std::string>& args) {
    if (!BecomeTheUser()) return 126;
    try {
        platform::WriteFileAtomically(args.at(0), [](platform::Stream& s) {
            for (std::size_t at = 0; at < kNew.size(); at += 4096) {
                const std::size_t n = std::min<std::size_t>(4096, kNew.size() - at);
                if (s.Write(kNew.data() + at, n) != n) throw platform::Exception("PNG: Write Error");
            }
        });
        std::printf("saved\n");
    } catch (const platform::Exception& e) {
        std::printf("%s\n", e.Message().c_str());
    }
    return 0;
}
const bool registered = qvtest::RegisterHelper("save-as-user", SaveAsUser);

// "TARGET": as the user, saves part of the new content over TARGET and waits to be killed; prints
// where the old content is kept.
int HoldSaveAsUser(const std::vector<std::string>& args) {
    if (!BecomeTheUser()) return 126;
    platform::AtomicFileWriter writer(args.at(0));
    writer.GetStream().WriteBuffer(kNew.data(), 100000);
    static_cast<platform::FileStream&>(writer.GetStream()).Flush();
    std::printf("%s\n", writer.TempPath().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool holdRegistered = qvtest::RegisterHelper("hold-save-as-user", HoldSaveAsUser);

// As the user, what the next start does first.
int SweepAsUser(const std::vector<std::string>&) {
    if (!BecomeTheUser()) return 126;
    platform::SweepUnfinishedEntries();
    return 0;
}
const bool sweepRegistered = qvtest::RegisterHelper("sweep-as-user", SweepAsUser);

std::vector<std::string> Environment(const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e, name = entry.substr(0, entry.find('='));
        if (std::none_of(set.begin(), set.end(), [&](const auto& s) { return s.first == name; })) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

void Own(const fs::path& p, uid_t uid, gid_t gid, mode_t mode) {
    ASSERT_EQ(::chown(p.c_str(), uid, gid), 0) << p;
    ASSERT_EQ(::chmod(p.c_str(), mode), 0) << p;
}

} // namespace

// The user's home with its private folders, and the environment of the user's programs.
class AtomicSave : public testing::Test {
protected:
    void SetUp() override {
        if (::getuid() != 0) GTEST_SKIP() << "saves as a plain user, on disks the test mounts, and as root: run as root to play each";
        for (const fs::path& folder : {home / ".local" / "state", home / "run", home / "tmp", base / "own", base / "read-only"})
            fs::create_directories(folder);
        for (const fs::path& folder : {home, home / ".local", home / ".local" / "state", home / "run", home / "tmp", base / "own"})
            Own(folder, kUser, kUser, 0700);
        qvtest::LetUsersThrough(base);
        env = Environment({{"HOME", home.string()},
                           {"XDG_STATE_HOME", (home / ".local" / "state").string()},
                           {"XDG_RUNTIME_DIR", (home / "run").string()},
                           {"TMPDIR", (home / "tmp").string()}});
    }
    // Whether anything of the user's records is left: a record, or a copy of a file's old content.
    bool RecordsLeft() const {
        const fs::path records = home / ".local" / "state" / "qvviewer";
        return fs::exists(records) && !fs::is_empty(records);
    }

    const fs::path base = qvtest::TestDir() / "as-user", home = base / "home";
    std::vector<std::string> env;
};

TEST_F(AtomicSave, EndsAsCpWouldOnTheDisksUsersHave) {

    qvtest::TestDisk foreign(qvtest::DiskKind::ForeignOwner, base / "foreign");
    ASSERT_TRUE(foreign.Mounted()) << foreign.Why();
    qvtest::SmallDisk full(base / "full", "256k"), readOnly(base / "ro", "1m");
    ASSERT_TRUE(full.Mounted() && readOnly.Mounted());

    enum Place { kOwnFolder, kReadOnlyFolder, kForeignOwner, kReadOnlyDisk, kFullDisk };
    struct Row {
        const char* name;
        Place place;
        bool existing = true;
        mode_t mode = 0644;
        gid_t group = kUser;
        bool twoNames = false;
        const char* said = "saved"; // {}: the target
        gid_t groupAfter = kUser;
    };
    const Row rows[] = {
        {"over a file on a disk that shows every file as root's", kForeignOwner},
        {"as a new name on that disk", kForeignOwner, false},
        {"over a file with two names on that disk", kForeignOwner, true, 0644, kUser, true},
        {"over a read-only file in the user's folder", kOwnFolder, true, 0444, kUser, false, "Cannot create file {}: Permission denied"},
        {"over a file of the user's team", kOwnFolder, true, 0664, kTeam, false, "saved", kTeam},
        {"over a file of a group the user is not in", kOwnFolder, true, 0666, kOtherGroup},
        {"over a file in a read-only folder of the user's", kReadOnlyFolder},
        {"over a file on a read-only disk", kReadOnlyDisk, true, 0644, kUser, false, "Cannot create file {}: Read-only file system"},
        {"over a file on a full disk", kFullDisk, true, 0644, kUser, false, "PNG: Write Error: No space left on device"},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path folder = row.place == kOwnFolder       ? base / "own"
                                : row.place == kReadOnlyFolder ? base / "read-only"
                                : row.place == kForeignOwner   ? base / "foreign"
                                : row.place == kFullDisk       ? base / "full"
                                                               : base / "ro";
        const fs::path target = folder / ("p" + std::to_string(n++) + ".png"), second = folder / ("q" + std::to_string(n) + ".png");
        if (row.place == kReadOnlyDisk) {
            ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
        }
        if (row.place == kReadOnlyFolder) Own(folder, kUser, kUser, 0755);
        if (row.existing) {
            qvtest::WriteFileBytes(target, kOld);
            if (row.place != kForeignOwner) Own(target, kUser, row.group, row.mode);
            if (row.twoNames) fs::create_hard_link(target, second);
        }
        if (row.place == kReadOnlyFolder) Own(folder, kUser, kUser, 0555);
        if (row.place == kReadOnlyDisk) {
            ASSERT_EQ(::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        }
        const ino_t inode = qvtest::StatusOf(target).st_ino;

        const qvtest::CommandResult r = qvtest::Run(qvtest::HelperCommand("save-as-user", {target.string()}), env);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::string said = row.said;
        if (const auto at = said.find("{}"); at != std::string::npos) said.replace(at, 2, target.string());
        EXPECT_EQ(r.out, said + "\n");
        const bool saved = said == "saved";
        EXPECT_EQ(qvtest::ReadFileBytes(target), saved ? kNew : kOld);
        if (row.twoNames) {
            // Read where the disk keeps it: the FUSE view caches the second name's size for a while.
            EXPECT_EQ(qvtest::ReadFileBytes(base / "foreign.viewed" / second.filename()), saved ? kNew : kOld);
            EXPECT_EQ(qvtest::StatusOf(target).st_ino, inode);
        }
        if (row.existing && row.place != kForeignOwner) {
            EXPECT_EQ(qvtest::StatusOf(target).st_mode & 07777, row.mode);
            EXPECT_EQ(qvtest::StatusOf(target).st_gid, saved ? row.groupAfter : row.group);
        }
        EXPECT_EQ(qvtest::HiddenIn(folder), std::vector<std::string>{});
        EXPECT_FALSE(RecordsLeft());
    }
}

// A save in a read-only folder of the user's, whose old content waits in the user's records, killed
// half-way: the next start writes the old content back.
TEST_F(AtomicSave, AKilledSaveInAReadOnlyFolderIsWrittenBackByTheNextStart) {
    const fs::path folder = base / "read-only", target = folder / "p.png";
    qvtest::WriteFileBytes(target, kOld);
    Own(target, kUser, kUser, 0644);
    Own(folder, kUser, kUser, 0555);

    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const std::vector<std::string> command = qvtest::HelperCommand("hold-save-as-user", {target.string()});
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    qvtest::ChildProcess helper;
    helper.pid = ::fork();
    if (helper.pid == 0) {
        ::dup2(out[1], 1);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string kept;
    for (char c; ::read(out[0], &c, 1) == 1 && c != '\n';) kept += c;
    ::close(out[0]);
    ASSERT_EQ(fs::path(kept).parent_path().parent_path(), home / ".local" / "state" / "qvviewer");
    EXPECT_EQ(qvtest::ReadFileBytes(kept), kOld);
    EXPECT_EQ(fs::file_size(target), 100000u) << "the kill comes before the file is torn";
    helper.Kill();

    ASSERT_EQ(qvtest::Run(qvtest::HelperCommand("sweep-as-user"), env).exitCode, 0);
    EXPECT_EQ(qvtest::ReadFileBytes(target), kOld);
    EXPECT_EQ(qvtest::HiddenIn(folder), std::vector<std::string>{});
    EXPECT_FALSE(RecordsLeft());
}

// Root saving over a user's file, as an administrator's editor does: the file stays the user's,
// with its group and mode.
TEST_F(AtomicSave, RootKeepsTheOwnerOfTheFileItReplaces) {
    const fs::path target = base / "own" / "theirs.png";
    qvtest::WriteFileBytes(target, kOld);
    Own(target, kUser, kTeam, 0640);
    platform::MemoryStream(kNew).SaveToFile(target);
    EXPECT_EQ(qvtest::ReadFileBytes(target), kNew);
    const struct stat st = qvtest::StatusOf(target);
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kTeam);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}
