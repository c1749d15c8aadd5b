// Saves as a plain user makes them, on the disks users have: each ends as cp would end it, with
// what the old file had that the user may keep, or with the old file whole and the system's reason.
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/Trash.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <map>
#include <optional>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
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
        // The new content is whole in the records before the disk refuses it: the old goes back.
        {"over a file with two names on a full disk", kFullDisk, true, 0644, kUser, true,
         "Stream write error: No space left on device"},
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
            const fs::path other = row.place == kForeignOwner ? base / "foreign.viewed" / second.filename() : second;
            EXPECT_EQ(qvtest::ReadFileBytes(other), saved ? kNew : kOld);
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
// while it writes: the file is as it was, and the next start leaves nothing of the save.
TEST_F(AtomicSave, AKilledSaveInAReadOnlyFolderLeavesTheFileWhole) {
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
    EXPECT_EQ(qvtest::ReadFileBytes(target), kOld) << "the file is touched only once the new content is whole";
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

// ---- A save in place killed while it copies its new content into the file, then what the user
// does before the next start.

namespace {

// The new content takes three steps of the copy into the file (a step is 1 MiB).
const std::vector<std::uint8_t> kBigOld = Bytes(300000, 3), kBigNew = Bytes((5 << 19) + 4321, 11);
const std::vector<std::uint8_t> kUsersEdit = Bytes(5000, 200), kSavedOver = Bytes(4000, 100);

bool BecomeTheUserIf(const std::string& who) { return who == "root" || BecomeTheUser(); }

#if defined(__x86_64__)
// Stops the process for its tracer at the entry of each of the calls given.
void StopAt(std::initializer_list<int> calls) {
    std::vector<sock_filter> f;
    f.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (const int call : calls) {
        f.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE));
    }
    f.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program{static_cast<unsigned short>(f.size()), f.data()};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
}

// Stops the process for its tracer at the entry of each call that may write into a file.
void StopAtWrites() { StopAt({SYS_write, SYS_pwrite64, SYS_copy_file_range, SYS_ftruncate}); }

// Follows the traced child pid (stopped by its SIGSTOP) to its end, and kills it at a stop of its
// filter where kill (called at each) says so. Whether it was killed.
bool TraceStops(pid_t pid, const std::function<bool(const user_regs_struct&)>& kill) {
    for (bool started = false;;) {
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) return false;
        if (!started && WSTOPSIG(status) == SIGSTOP) {
            started = true;
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_EXITKILL);
        } else if (status >> 8 != (SIGTRAP | (PTRACE_EVENT_SECCOMP << 8))) {
            ::ptrace(PTRACE_CONT, pid, nullptr, WSTOPSIG(status));
            continue;
        } else if (user_regs_struct regs {}; ::ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0 && kill(regs)) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return true;
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
}

// Forks a save of the big new content over target as who ("root" or "user"), traced: it prints
// how the save was set up ("in-place LINK", LINK "-" for none), then, with filter installed,
// commits.
pid_t ForkTracedSave(const std::string& target, const std::string& who, void (*filter)()) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (!BecomeTheUserIf(who)) ::_exit(126);
    ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    ::raise(SIGSTOP);
    try {
        platform::AtomicFileWriter writer(target);
        writer.GetStream().WriteBuffer(kBigNew.data(), kBigNew.size());
        const std::string link = writer.LinkPath().empty() ? "-" : writer.LinkPath().string();
        std::printf("%s %s\n", writer.InPlace() ? "in-place" : "atomic", link.c_str());
        std::fflush(stdout);
        filter();
        writer.Commit();
    } catch (const platform::Exception& e) {
        std::printf("%s\n", e.Message().c_str());
    }
    ::_exit(0); // without exit handlers: a traced process cannot run the leak check's own trace
}

// "TARGET AT WHO": saves the big new content over TARGET (as WHO) and is killed at the entry of a
// call that writes into TARGET itself: the first (AT -1: before the copy into it cuts it), else
// the first that writes data while TARGET holds AT bytes or more (0: while it is empty). Prints
// how the save was set up, then "killed SIZE" (what TARGET held) or "saved".
int KillSaveInItsCopy(const std::vector<std::string>& args) {
    const std::string target = args.at(0);
    const long long killAt = std::stoll(args.at(1));
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0) return 125;
    const pid_t pid = ForkTracedSave(target, args.at(2), StopAtWrites);
    long long size = 0;
    const bool killed = TraceStops(pid, [&](const user_regs_struct& regs) {
        const unsigned long long fd = regs.orig_rax == SYS_copy_file_range ? regs.rdx : regs.rdi;
        const std::string open = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
        struct stat at {};
        const bool intoTarget = ::stat(open.c_str(), &at) == 0 && at.st_dev == file.st_dev && at.st_ino == file.st_ino;
        const bool data = regs.orig_rax != SYS_ftruncate;
        size = at.st_size;
        return intoTarget && (killAt < 0 || (data && at.st_size >= killAt));
    });
    if (killed) std::printf("killed %lld\n", size);
    else std::printf("saved\n");
    return 0;
}
const bool killRegistered = qvtest::RegisterHelper("kill-save-in-its-copy", KillSaveInItsCopy);

// "TARGET AT WHO": saves the big new content over TARGET (as WHO) and is killed at the entry of
// the removal number AT (from 0) of its clean-up, once the file holds its new content whole.
// Prints how the save was set up, then "killed" or "saved".
int KillSaveInItsCleanUp(const std::vector<std::string>& args) {
    const long killAt = std::stol(args.at(1));
    const pid_t pid = ForkTracedSave(args.at(0), args.at(2), [] { StopAt({SYS_unlink, SYS_unlinkat}); });
    long removals = 0;
    std::printf("%s\n", TraceStops(pid, [&](const user_regs_struct&) { return removals++ == killAt; }) ? "killed" : "saved");
    return 0;
}
const bool cleanUpRegistered = qvtest::RegisterHelper("kill-save-in-its-clean-up", KillSaveInItsCleanUp);
#endif

// "WHO": the next start's sweep as WHO, with the trash the programs lend it.
int SweepWithTrash(const std::vector<std::string>& args) {
    if (!BecomeTheUserIf(args.at(0))) return 126;
    platform::shell::LendTrashToSweep();
    platform::SweepUnfinishedEntries();
    return 0;
}
const bool sweepWithTrashRegistered = qvtest::RegisterHelper("sweep-with-trash", SweepWithTrash);

// What a file holds, as a letter: the old content (O), the user's (U), the new content whole (N) or
// a part of it from its start (T), anything else (?).
char Kind(const std::vector<std::uint8_t>& bytes) {
    if (bytes == kBigOld) return 'O';
    if (bytes == kUsersEdit || bytes == kSavedOver) return 'U';
    if (bytes == kBigNew) return 'N';
    if (bytes.size() < kBigNew.size() && std::equal(bytes.begin(), bytes.end(), kBigNew.begin())) return 'T';
    return '?';
}

using Scene = std::map<std::string, char>; // path below the scene -> Kind; a hidden entry is 'H'

Scene SceneOf(const fs::path& root) {
    Scene scene;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).string();
        if (it->path().filename().string()[0] == '.') scene[rel] = 'H';
        else if (it->is_regular_file()) scene[rel] = Kind(qvtest::ReadFileBytes(it->path()));
    }
    return scene;
}

// The trash's entries: name -> Kind and the Path= its info gives.
std::map<std::string, std::pair<char, std::string>> TrashOf(const fs::path& trash) {
    std::map<std::string, std::pair<char, std::string>> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(trash / "files", ec)) {
        const auto info = qvtest::ReadFileBytes(trash / "info" / (e.path().filename().string() + ".trashinfo"));
        std::string text(info.begin(), info.end()), path;
        const std::size_t at = text.find("\nPath=");
        if (at != std::string::npos) platform::shell::PercentDecode(text.substr(at + 6, text.find('\n', at + 6) - at - 6), path);
        out[e.path().filename().string()] = {Kind(qvtest::ReadFileBytes(e.path())), path};
    }
    return out;
}

} // namespace

namespace {

enum Place { kTwoNames, kReadOnlyFolder, kReadOnlyFolderElsewhere, kTwoNamesElsewhere, kTwoNamesRecordsFull };
enum Act { kNothing, kEdit, kSaveOver, kRename, kDeleteOne, kDeleteAll, kRenameFolder };
enum LinkAt { kInRecords, kBeside, kNone };
struct Row {
    Place place;
    Act act;
    Scene after;          // every visible file below the place's root, and what it holds
    bool trashed = false; // the old content is in the Trash as a.png, with a.png's path
};
const Row rows[] = {
    // Two names, on the disk of the records: the save's link is kept with them.
    {kTwoNames, kNothing, {{"pics/a.png", 'O'}, {"pics/b.png", 'O'}}},
    {kTwoNames, kEdit, {{"pics/a.png", 'U'}, {"pics/b.png", 'U'}, {"pics/a (recovered).png", 'O'}}},
    {kTwoNames, kSaveOver, {{"pics/a.png", 'U'}, {"pics/b.png", 'O'}}},
    {kTwoNames, kRename, {{"pics/c.png", 'O'}, {"pics/b.png", 'O'}}},
    {kTwoNames, kDeleteOne, {{"pics/b.png", 'O'}}},
    {kTwoNames, kDeleteAll, {}, true},
    {kTwoNames, kRenameFolder, {{"pics 2/a.png", 'O'}, {"pics 2/b.png", 'O'}}},
    // One name in a read-only folder: the link is in the records.
    {kReadOnlyFolder, kNothing, {{"pics/a.png", 'O'}}},
    {kReadOnlyFolder, kEdit, {{"pics/a.png", 'U'}}, true},
    {kReadOnlyFolder, kSaveOver, {{"pics/a.png", 'U'}}, true},
    {kReadOnlyFolder, kRename, {{"pics/c.png", 'O'}}},
    {kReadOnlyFolder, kDeleteAll, {}, true},
    {kReadOnlyFolder, kRenameFolder, {{"pics 2/a.png", 'O'}}},
    // The same on another disk: no link at all, and a file renamed cannot be found.
    {kReadOnlyFolderElsewhere, kNothing, {{"pics/a.png", 'O'}}},
    {kReadOnlyFolderElsewhere, kEdit, {{"pics/a.png", 'U'}}, true},
    {kReadOnlyFolderElsewhere, kSaveOver, {{"pics/a.png", 'U'}}, true},
    {kReadOnlyFolderElsewhere, kRename, {{"pics/c.png", 'T'}}, true},
    {kReadOnlyFolderElsewhere, kDeleteAll, {}, true},
    {kReadOnlyFolderElsewhere, kRenameFolder, {{"pics 2/a.png", 'O'}}},
    // Two names on another disk, which keeps no trash of the user's: the link is beside them.
    {kTwoNamesElsewhere, kNothing, {{"pics/a.png", 'O'}, {"pics/b.png", 'O'}}},
    {kTwoNamesElsewhere, kEdit, {{"pics/a.png", 'U'}, {"pics/b.png", 'U'}, {"pics/a (recovered).png", 'O'}}},
    {kTwoNamesElsewhere, kSaveOver, {{"pics/a.png", 'U'}, {"pics/b.png", 'O'}}},
    {kTwoNamesElsewhere, kRename, {{"pics/c.png", 'O'}, {"pics/b.png", 'O'}}},
    {kTwoNamesElsewhere, kDeleteOne, {{"pics/b.png", 'O'}}},
    {kTwoNamesElsewhere, kDeleteAll, {{"pics/a (recovered).png", 'O'}}},
    {kTwoNamesElsewhere, kRenameFolder, {{"pics 2/a.png", 'O'}, {"pics 2/b.png", 'O'}}},
    // Two names, the disk of the records full: everything the save keeps is beside them.
    {kTwoNamesRecordsFull, kNothing, {{"pics/a.png", 'O'}, {"pics/b.png", 'O'}}},
    {kTwoNamesRecordsFull, kEdit, {{"pics/a.png", 'U'}, {"pics/b.png", 'U'}, {"pics/a (recovered).png", 'O'}}},
    {kTwoNamesRecordsFull, kSaveOver, {{"pics/a.png", 'U'}, {"pics/b.png", 'O'}}},
    {kTwoNamesRecordsFull, kDeleteAll, {}, true},
    {kTwoNamesRecordsFull, kRenameFolder, {{"pics 2/a.png", 'O'}, {"pics 2/b.png", 'O'}}},
};
const char* const kPlaces[] = {"two names", "a read-only folder", "a read-only folder on another disk",
                               "two names on another disk", "two names, the records' disk full"};
const char* const kActs[] = {"nothing", "writes into the file", "saves over it by rename", "renames it",
                             "deletes one of its names", "deletes all its names", "renames the folder"};

struct KilledSave {
    const char* who;
    Place place;
};

// Root may make files in a read-only folder: its save there is no save in place.
const KilledSave kKilledSaves[] = {{"user", kTwoNames},         {"user", kReadOnlyFolder},       {"user", kReadOnlyFolderElsewhere},
                                   {"user", kTwoNamesElsewhere}, {"user", kTwoNamesRecordsFull}, {"root", kTwoNames},
                                   {"root", kTwoNamesElsewhere}, {"root", kTwoNamesRecordsFull}};

std::ostream& operator<<(std::ostream& out, const KilledSave& k) { return out << k.who << ", " << kPlaces[k.place]; }

std::string KilledSaveName(const testing::TestParamInfo<KilledSave>& info) {
    static const char* const names[] = {"TwoNames", "ReadOnlyFolder", "ReadOnlyFolderElsewhere", "TwoNamesElsewhere",
                                        "TwoNamesRecordsFull"};
    return std::string(info.param.who) + "_" + names[info.param.place];
}

} // namespace

// A save in place killed on its way, then the next start's sweep: as the user, and as root where
// root's save is in place too; one test for each user and place, so that they run side by side.
class AtomicSaveKilled : public AtomicSave, public testing::WithParamInterface<KilledSave> {
protected:
    void SetUp() override {
        AtomicSave::SetUp();
        if (IsSkipped()) return;
        disk_.emplace(base / "disk", "16m");
        ASSERT_TRUE(disk_->Mounted());
        for (const fs::path& f : {RootHome() / ".local" / "state", RootHome() / "run", RootHome() / "tmp"}) fs::create_directories(f);
        Own(RootHome() / "run", 0, 0, 0700);
    }

    fs::path RootHome() const { return base / "root-home"; }
    std::string Who() const { return GetParam().who; }
    uid_t Owner() const { return Who() == "user" ? kUser : 0; }
    fs::path Home() const { return Who() == "user" ? home : RootHome(); }
    fs::path Trash() const { return Home() / ".local" / "share" / "Trash"; }
    fs::path RecordsFolder() const { return Home() / ".local" / "state" / "qvviewer"; }
    std::vector<std::string> Env() const {
        const fs::path h = Home();
        return Environment({{"HOME", h.string()},
                            {"XDG_STATE_HOME", (h / ".local" / "state").string()},
                            {"XDG_DATA_HOME", (h / ".local" / "share").string()},
                            {"XDG_RUNTIME_DIR", (h / "run").string()},
                            {"TMPDIR", (h / "tmp").string()}});
    }

    // Where the place keeps its picture pics/a.png (with pics/b.png its second name where it has
    // two), and how the save keeps its link to it.
    bool ReadOnly() const { return GetParam().place == kReadOnlyFolder || GetParam().place == kReadOnlyFolderElsewhere; }
    bool Elsewhere() const { return GetParam().place == kReadOnlyFolderElsewhere || GetParam().place == kTwoNamesElsewhere; }
    bool TwoNames() const { return !ReadOnly(); }
    bool RecordsFull() const { return GetParam().place == kTwoNamesRecordsFull; }
    LinkAt Link() const { return RecordsFull() || (Elsewhere() && TwoNames()) ? kBeside : Elsewhere() ? kNone : kInRecords; }
    fs::path Root() const { return Elsewhere() ? base / "disk" : base / "scene"; }
    fs::path Pics() const { return Root() / "pics"; }
    fs::path Picture() const { return Pics() / "a.png"; }

    // The old picture in its place, owned as the place has it; the records' disk made full where
    // the place says so (room for the records, not for a copy of the picture), while stateDisk lives.
    void MakePicture(std::optional<qvtest::SmallDisk>& stateDisk) {
        fs::create_directories(Pics());
        qvtest::WriteFileBytes(Picture(), kBigOld);
        if (TwoNames()) fs::create_hard_link(Picture(), Pics() / "b.png");
        Own(Picture(), Owner(), Owner(), 0644);
        Own(Pics(), Owner(), Owner(), ReadOnly() ? 0555 : 0755);
        if (RecordsFull()) {
            stateDisk.emplace(Home() / ".local" / "state", "64k");
            ASSERT_TRUE(stateDisk->Mounted());
            Own(Home() / ".local" / "state", Owner(), Owner(), 0700);
        }
    }

    // Runs helper (a killed save) on the picture: what it printed after its set-up, which must be
    // in place with its link where the place keeps it.
    std::string KilledSave(const char* helper, const std::string& at) {
        const qvtest::CommandResult killed = qvtest::Run(qvtest::HelperCommand(helper, {Picture().string(), at, Who()}), Env());
        EXPECT_EQ(killed.exitCode, 0) << killed.err;
        const std::string setUp = killed.out.substr(0, killed.out.find('\n'));
        EXPECT_EQ(setUp.substr(0, 9), "in-place ") << killed.out;
        const fs::path link = setUp.size() > 9 ? setUp.substr(9) : std::string();
        const fs::path linkFolder = Link() == kInRecords ? link.parent_path().parent_path() : link.parent_path();
        EXPECT_EQ(Link() == kNone ? link : linkFolder, Link() == kInRecords ? RecordsFolder() : Link() == kBeside ? Pics() : fs::path("-"));
        return setUp.size() < killed.out.size() ? killed.out.substr(setUp.size() + 1) : std::string();
    }

    qvtest::CommandResult Sweep() {
        const qvtest::CommandResult swept = qvtest::Run(qvtest::HelperCommand("sweep-with-trash", {Who()}), Env());
        EXPECT_EQ(swept.exitCode, 0) << swept.err;
        return swept;
    }

    bool RecordsLeft() const { return fs::exists(RecordsFolder()) && !fs::is_empty(RecordsFolder()); }

    void RemovePicture() {
        std::error_code ec;
        for (const fs::path& f : {Pics(), Root() / "pics 2"})
            if (fs::exists(f)) ::chmod(f.c_str(), 0755);
        fs::remove_all(Pics(), ec);
        fs::remove_all(Root() / "pics 2", ec);
        fs::remove_all(Trash(), ec);
    }

private:
    std::optional<qvtest::SmallDisk> disk_;
};

// A save in place killed while it copies its new content into the file: when the picture is empty
// and when one step of the copy is in. The user then acts on the file before the next start, and
// no content may be lost: what the user wrote stays at its name, the old content is whole where
// the user finds it (under the file's names, beside it as "a (recovered).png", or in the Trash
// with the file's path), no name shows a torn picture where the old content could go back, and
// nothing hidden of the save, nor a record, is left.
TEST_P(AtomicSaveKilled, InPlaceLosesNothingWhateverTheUserDoesBeforeTheNextStart) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the save is killed through a trace of its system calls, on x86-64 only";
#else
    const fs::path root = Root(), pics = Pics(), a = Picture();
    for (const Row& row : rows) {
        if (row.place != GetParam().place) continue;
        // Before the copy, with the file empty, with one step of it in; with no user's act, at every
        // step and past the end too.
        constexpr long long kStep = 1 << 20;
        const long long allIn = static_cast<long long>(kBigNew.size());
        const std::vector<long long> kills =
            row.act == kNothing ? std::vector<long long>{-1, 0, kStep, 2 * kStep, allIn, 3 * kStep} : std::vector<long long>{0, kStep};
        for (const long long killAt : kills) {
            SCOPED_TRACE(Who() + ", " + kPlaces[row.place] + ", the user " + kActs[row.act] + ", killed with " +
                         std::to_string(killAt) + " bytes in");
            std::optional<qvtest::SmallDisk> stateDisk;
            ASSERT_NO_FATAL_FAILURE(MakePicture(stateDisk));
            const std::string end = KilledSave("kill-save-in-its-copy", std::to_string(killAt));
            const bool whole = end == "saved\n" || end == "killed " + std::to_string(kBigNew.size()) + "\n";
            EXPECT_TRUE(end == "saved\n" || end.rfind("killed ", 0) == 0) << end;
            if (row.act != kNothing) {
                EXPECT_EQ(end, "killed " + std::to_string(killAt) + "\n") << "the kill came as planned";
            }

            // What the user does meanwhile; new files are the user's.
            const auto written = [&](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), Owner(), Owner()), 0); };
            switch (row.act) {
            case kNothing: break;
            case kEdit: qvtest::WriteFileBytes(a, kUsersEdit); break;
            case kSaveOver:
                qvtest::WriteFileBytes(root / "a.png.new", kSavedOver);
                written(root / "a.png.new");
                fs::rename(root / "a.png.new", a);
                break;
            case kRename: fs::rename(a, pics / "c.png"); break;
            case kDeleteOne: fs::remove(a); break;
            case kDeleteAll:
                fs::remove(a);
                fs::remove(pics / "b.png");
                break;
            case kRenameFolder: fs::rename(pics, root / "pics 2"); break;
            }

            const qvtest::CommandResult swept = Sweep();
            Scene expected = row.after;
            // The copy was whole when the kill came: the file holds the new picture.
            if (whole)
                for (auto& [name, kind] : expected) kind = 'N';
            EXPECT_EQ(SceneOf(root), expected) << swept.err;
            const auto trashed = TrashOf(Trash());
            if (row.trashed) {
                EXPECT_EQ(trashed.size(), 1u) << swept.err;
                const auto entry = trashed.find("a.png");
                EXPECT_TRUE(entry != trashed.end() && entry->second == std::make_pair('O', a.string())) << swept.err;
                EXPECT_NE(swept.err.find("in the Trash"), std::string::npos) << swept.err;
            } else {
                EXPECT_TRUE(trashed.empty()) << swept.err;
            }
            if (expected.count("pics/a (recovered).png")) {
                EXPECT_NE(swept.err.find((pics / "a (recovered).png").string()), std::string::npos) << swept.err;
                EXPECT_EQ(qvtest::StatusOf(pics / "a (recovered).png").st_mode & 07777, 0644u) << "the picture's permissions";
            }
            EXPECT_FALSE(RecordsLeft()) << "records or copies left";
            RemovePicture();
            if (::testing::Test::HasFailure()) return;
        }
    }
#endif
}

// A save in place killed at each step of its clean-up, the picture's new content whole in it: the
// save had finished. Every name of the picture shows the new picture, nothing is put beside it nor
// in the Trash, the sweep says nothing, and no record or copy is left.
TEST_P(AtomicSaveKilled, InItsCleanUpLeavesOnlyTheNewPicture) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the save is killed through a trace of its system calls, on x86-64 only";
#else
    Scene expected = {{"pics/a.png", 'N'}};
    if (TwoNames()) expected["pics/b.png"] = 'N';
    bool saved = false;
    for (int killAt = 0; !saved && killAt < 20; ++killAt) {
        SCOPED_TRACE(Who() + ", " + kPlaces[GetParam().place] + ", killed at the clean-up's removal " + std::to_string(killAt));
        std::optional<qvtest::SmallDisk> stateDisk;
        ASSERT_NO_FATAL_FAILURE(MakePicture(stateDisk));
        const std::string end = KilledSave("kill-save-in-its-clean-up", std::to_string(killAt));
        ASSERT_TRUE(end == "saved\n" || end == "killed\n") << end;
        saved = end == "saved\n";
        const qvtest::CommandResult swept = Sweep();
        EXPECT_EQ(SceneOf(Root()), expected) << swept.err;
        EXPECT_TRUE(TrashOf(Trash()).empty()) << swept.err;
        EXPECT_EQ(swept.err, "");
        EXPECT_FALSE(RecordsLeft()) << "records or copies left";
        RemovePicture();
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_TRUE(saved) << "the clean-up never ended";
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, AtomicSaveKilled, testing::ValuesIn(kKilledSaves), KilledSaveName);
