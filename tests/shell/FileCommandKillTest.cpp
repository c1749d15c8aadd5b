// File commands killed at every step. A child process runs a paste, move or link and is killed at
// the entry of each of its file-changing system calls in turn (a ptrace stop, so that call never
// happens); the next start's sweep follows. Every entry must then be whole at a visible name: a
// target its old entry or its new one, a moved entry at its source or at its target, and nothing
// hidden left beside them but the user's own look-alikes, untouched. Each row runs on one disk and
// across two, with and without the file system's exchange of two entries. Other rows let a user
// write at every visible name before the sweep: each such write must survive it. A copy in the
// making goes whole whatever the modes of its folders.
#include "platform/Paths.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/FileOperations.h"

#include "tests/common/Confinement.h"
#include "tests/common/TestSupport.h"
#include "tests/shell/FileTrees.h"
#include "tests/shell/KillPoints.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>
#include <cstddef>
#include <iostream>
#include <spawn.h>
#include <utility>

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

using shelltest::Populate;
using shelltest::Snapshot;
using shelltest::Tree;

struct Row {
    const char* name;
    FileOp op;
    std::vector<std::string> sources; // below the root; the destination is d
    Tree before, after;
    // What changes as one: {a moved entry's source, its target}, or {"", a target}. A name ending
    // in "/" is that folder's entry alone, otherwise the entry with all below it.
    std::vector<std::pair<std::string, std::string>> units;
    // Entries of another user (kOtherUser); the rest, and the command, are kUser's. Such a row runs
    // only as root, in its own test.
    std::vector<std::string> othersEntries = {};
};

constexpr unsigned kUser = 1001, kOtherUser = 1002;

// A user's own files that look like ours.
const Tree kLookAlikes = {{"s/.a.AB12CD", "the user's"}, {"d/.a.AB12CD", "the user's"}};

Tree With(Tree t) {
    t.insert(kLookAlikes.begin(), kLookAlikes.end());
    return t;
}

const std::vector<Row>& Rows() {
    static const std::vector<Row> rows = {
        {"file over file, moved", FileOp::Move, {"s/a"},
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "old"}}),
         With({{"s/", ""}, {"d/", ""}, {"d/a", "new"}}), {{"s/a", "d/a"}}},
        {"file over file, copied", FileOp::Copy, {"s/a"},
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "old"}}),
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "new"}}), {{"", "d/a"}}},
        {"folder over file", FileOp::Move, {"s/a"},
         With({{"s/", ""}, {"s/a/", ""}, {"s/a/f", "f"}, {"s/a/g/", ""}, {"s/a/g/h", "h"}, {"d/", ""}, {"d/a", "old"}}),
         With({{"s/", ""}, {"d/", ""}, {"d/a/", ""}, {"d/a/f", "f"}, {"d/a/g/", ""}, {"d/a/g/h", "h"}}), {{"s/a", "d/a"}}},
        {"file over folder", FileOp::Move, {"s/a"},
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a/", ""}, {"d/a/in", "old"}}),
         With({{"s/", ""}, {"d/", ""}, {"d/a", "new"}}), {{"s/a", "d/a"}}},
        {"folder over folder, merged", FileOp::Move, {"s/a"},
         With({{"s/", ""}, {"s/a/", ""}, {"s/a/x", "new x"}, {"s/a/y", "new y"}, {"d/", ""}, {"d/a/", ""},
               {"d/a/x", "old x"}, {"d/a/z", "z"}}),
         With({{"s/", ""}, {"d/", ""}, {"d/a/", ""}, {"d/a/x", "new x"}, {"d/a/y", "new y"}, {"d/a/z", "z"}}),
         {{"s/a/x", "d/a/x"}, {"s/a/y", "d/a/y"}, {"s/a/", ""}}},
        {"a link over a file", FileOp::Link, {"s/a"},
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "old"}}),
         With({{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "-> @/s/a"}}), {{"", "d/a"}}},
        {"a folder to a free name", FileOp::Move, {"s/a"},
         With({{"s/", ""}, {"s/a/", ""}, {"s/a/f", "f"}, {"d/", ""}}),
         With({{"s/", ""}, {"d/", ""}, {"d/a/", ""}, {"d/a/f", "f"}}), {{"s/a", "d/a"}}},
        {"a folder over another user's file, copied", FileOp::Copy, {"s/a"},
         With({{"s/", ""}, {"s/a/", ""}, {"s/a/f", "f"}, {"d/", ""}, {"d/a", "theirs"}}),
         With({{"s/", ""}, {"s/a/", ""}, {"s/a/f", "f"}, {"d/", ""}, {"d/a/", ""}, {"d/a/f", "f"}}), {{"", "d/a"}}, {"d/a"}},
    };
    return rows;
}

struct ReplaceEverything : FileOpResponder {
    Answer AskReplace(const std::string&, Clash) override { return ReplaceAll; }
    bool AskMerge(const std::string&) override { return true; }
    void ReportError(const QString&) override {}
    bool Continue(std::uint64_t, std::uint64_t) override { return true; }
};

struct Request {
    std::size_t row = 0;
    int killAt = -1;       // the file-changing call to kill at; -1: none
    bool exchange = true;  // false: renames with flags fail with EINVAL, as on file systems without them
    bool race = false;     // a user's file appears at the first name the command makes in d
    std::string root;
    unsigned uid = 0;      // the user the command runs as (0: as the test)
    std::string state;     // that user's XDG_STATE_HOME
};

struct Trace {
    bool finished = false; // the command ran to its end
    int changes = 0;       // file-changing calls seen
    std::string raced;     // where the user's file appeared
};

#if defined(__x86_64__)
// The path a creating call names (open, mkdir, symlink), or empty; a name relative to a folder
// the call was given open is read as a path below that folder.
std::string CreatedPath(pid_t pid, const user_regs_struct& r) {
    unsigned long long at = 0;
    int dir = AT_FDCWD;
    switch (r.orig_rax) {
    case SYS_open: case SYS_mkdir: case SYS_creat: at = r.rdi; break;
    case SYS_symlink: at = r.rsi; break;
    case SYS_openat: case SYS_mkdirat: at = r.rsi, dir = static_cast<int>(r.rdi); break;
    case SYS_symlinkat: at = r.rdx, dir = static_cast<int>(r.rsi); break;
    default: return std::string();
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string path(4096, '\0');
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = mem < 0 ? -1 : ::pread(mem, path.data(), path.size(), static_cast<off_t>(at));
    if (mem >= 0) ::close(mem);
    path.resize(n > 0 ? ::strnlen(path.data(), static_cast<std::size_t>(n)) : 0);
    if (path.empty() || path[0] == '/' || dir == AT_FDCWD) return path;
    std::error_code ec;
    const fs::path folder = fs::read_symlink(proc + "/fd/" + std::to_string(dir), ec);
    return ec ? std::string() : (folder / path).string();
}

// Turns this (forked) process into the user uid, with the state folder given.
void BecomeUser(unsigned uid, const std::string& state) {
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(3);
}

// Runs the command of a row in a forked child under ptrace, from the child's first call of the
// command on, and kills it at the entry of its file-changing call number killAt.
Trace TraceRow(const Request& q) {
    Trace trace;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const Row& row = Rows().at(q.row);
        std::vector<std::string> sources;
        for (const std::string& s : row.sources) sources.push_back(q.root + "/" + s);
        ReplaceEverything answers;
        if (q.uid != 0) BecomeUser(q.uid, q.state);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        shelltest::StopAtChanges(q.exchange);
        RunFileOperation(row.op, sources, q.root + "/d", answers);
        ::_exit(0); // without exit handlers: the tracer has seen all it needs
    }
    trace.finished = shelltest::FollowChanges(pid, [&](const user_regs_struct& regs) {
        if (trace.changes++ == q.killAt) return true;
        if (q.race && trace.raced.empty()) {
            if (const std::string path = CreatedPath(pid, regs); path.rfind(q.root + "/d/.a.", 0) == 0) {
                trace.raced = path;
                std::ofstream(path) << "made meanwhile";
            }
        }
        return false;
    });
    return trace;
}

// The next start's sweep, as the user uid, in a forked child.
void SweepAs(unsigned uid, const std::string& state) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        BecomeUser(uid, state);
        platform::SweepUnfinishedEntries();
        ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
}

// The tracer: a helper process of its own, started once, that forks a child per request. Forking
// it is cheap and safe (one thread, no window system), where starting a test program is neither.
int ServeTraces(const std::vector<std::string>&) {
    for (std::string verb; std::cin >> verb;) {
        Request q;
        int exchange = 0, race = 0;
        if (verb == "sweep" && std::cin >> q.uid >> q.state) {
            SweepAs(q.uid, q.state);
            std::cout << "swept" << std::endl;
            continue;
        }
        if (!(std::cin >> q.row >> q.killAt >> exchange >> race >> q.uid >> q.state &&
              std::getline(std::cin >> std::ws, q.root)))
            break;
        q.exchange = exchange != 0;
        q.race = race != 0;
        const Trace t = TraceRow(q);
        std::cout << t.finished << ' ' << t.changes << ' ' << (t.raced.empty() ? "-" : t.raced) << std::endl;
    }
    return 0;
}
const bool registered = qvtest::RegisterHelper("trace-file-commands", ServeTraces);

class Tracer {
public:

    // The next start's sweep, as uid (0: in this process).
    void Sweep(unsigned uid = 0, const std::string& state = std::string()) {
        if (uid == 0) {
            platform::SweepUnfinishedEntries();
            return;
        }
        std::fprintf(helper_.In(), "sweep %u %s\n", uid, state.c_str());
        std::fflush(helper_.In());
        char answer[16] = {};
        std::fscanf(helper_.Out(), "%15s", answer);
    }

    Trace Run(const Request& q) {
        Trace t;
        std::fprintf(helper_.In(), "run %zu %d %d %d %u %s %s\n", q.row, q.killAt, q.exchange ? 1 : 0, q.race ? 1 : 0, q.uid,
                     q.state.empty() ? "-" : q.state.c_str(), q.root.c_str());
        std::fflush(helper_.In());
        int finished = 0;
        char raced[4097] = {};
        if (std::fscanf(helper_.Out(), "%d %d %4096s", &finished, &t.changes, raced) == 3) {
            t.finished = finished != 0;
            t.raced = std::string(raced) == "-" ? std::string() : raced;
        }
        return t;
    }

private:
    qvtest::HelperPipe helper_{"trace-file-commands"};
};
#endif

std::string Read(const fs::path& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return {b.begin(), b.end()};
}

// Empties the root, keeping a file system mounted at d.
void Clear(const std::string& root) {
    std::error_code ec;
    for (const auto& top : fs::directory_iterator(root, ec)) {
        if (top.path().filename() != "d") {
            fs::remove_all(top.path());
            continue;
        }
        for (const auto& e : fs::directory_iterator(top.path())) fs::remove_all(e.path());
    }
}

bool InUnit(const std::string& key, const std::string& unit) {
    if (unit.empty()) return false;
    if (unit.back() == '/') return key == unit;
    return key == unit || key.rfind(unit + "/", 0) == 0;
}

Tree Part(const Tree& t, const std::string& unit) {
    Tree part;
    for (const auto& [k, v] : t)
        if (InUnit(k, unit)) part.emplace(k, v);
    return part;
}

// What a kill left, once swept: each unit whole, as before or after, and everything else as it was.
::testing::AssertionResult Whole(const Row& row, const Tree& now) {
    for (const auto& [from, to] : row.units) {
        const Tree fromNow = Part(now, from), toNow = Part(now, to);
        const bool fromOld = fromNow == Part(row.before, from), fromNew = fromNow == Part(row.after, from);
        const bool toOld = toNow == Part(row.before, to), toNew = toNow == Part(row.after, to);
        if (!fromOld && !fromNew) return ::testing::AssertionFailure() << from << " is not whole";
        if (!toOld && !toNew) return ::testing::AssertionFailure() << to << " is not whole";
        if (!from.empty() && !to.empty() && fromNew && !fromOld && toOld && !toNew)
            return ::testing::AssertionFailure() << from << " is gone but " << to << " is still the old one";
    }
    for (const auto& [key, value] : now) {
        bool owned = false;
        for (const auto& [from, to] : row.units) owned = owned || InUnit(key, from) || InUnit(key, to);
        if (owned) continue;
        const auto before = row.before.find(key);
        if (before == row.before.end()) return ::testing::AssertionFailure() << key << " is left over";
        if (before->second != value) return ::testing::AssertionFailure() << key << " has changed";
    }
    for (const auto& [key, value] : row.before)
        if (!now.count(key) && row.after.count(key)) return ::testing::AssertionFailure() << key << " is missing";
    return ::testing::AssertionSuccess();
}

// The records the sweep could not carry out, in the state folder given (the test's own by default).
int RecordsLeft(const std::string& stateHome = std::string()) {
    int left = 0;
    std::error_code ec;
    const std::string state = stateHome.empty() ? platform::LogFolder() : stateHome + "/qvviewer";
    for (const auto& folder : fs::directory_iterator(state, ec)) {
        if (folder.path().filename().native().rfind("qvviewer-unfinished-", 0) != 0) continue;
        for (const auto& e : fs::directory_iterator(folder.path(), ec)) left += e.path().filename() != ".lock";
    }
    return left;
}

// The row's entries made below root, owned as the row says when it runs as another user.
void Prepare(const std::string& root, const Row& row, unsigned uid) {
    Clear(root);
    Populate(root, row.before);
    if (uid == 0) return;
    for (const auto& [rel, content] : row.before) ASSERT_EQ(::lchown((root + "/" + rel).c_str(), uid, uid), 0) << rel;
    for (const std::string& rel : row.othersEntries)
        ASSERT_EQ(::lchown((root + "/" + rel).c_str(), kOtherUser, kOtherUser), 0) << rel;
}

#if defined(__x86_64__)
// Runs the row (q.row) killed at each of its file-changing calls in turn, until a run reaches its
// end. After each kill: meanwhile (what happens before the next start), the sweep, then check.
void KillAtEveryStep(Tracer& tracer, Request q, const std::function<void()>& meanwhile,
                     const std::function<void(bool finished, int killAt)>& check) {
    const Row& row = Rows()[q.row];
    int killAt = 0;
    for (bool finished = false; !finished && killAt < 500; ++killAt) {
        Prepare(q.root, row, q.uid);
        q.killAt = killAt;
        finished = tracer.Run(q).finished;
        if (meanwhile) meanwhile();
        tracer.Sweep(q.uid, q.state);
        check(finished, killAt);
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(killAt, 1);
}
#endif

// Whole, as the row ends when the command ran to its end, and no record left.
void CheckWhole(const Request& q, bool finished, int killAt) {
    const Row& row = Rows()[q.row];
    const Tree now = Snapshot(q.root);
    EXPECT_TRUE(Whole(row, now)) << "killed at file-changing call " << killAt;
    if (finished) {
        EXPECT_EQ(now, row.after) << "the command ran to its end";
    }
    EXPECT_EQ(RecordsLeft(q.state), 0) << "killed at file-changing call " << killAt;
}

// Mounts what a configuration needs below root for as long as it lives.
struct Disks {
    enum Kind { One, Two, Ext4 };
    Disks(Kind kind, const std::string& root) {
        if (kind == Two) two = std::make_unique<qvtest::SmallDisk>(root + "/d");
        if (kind == Ext4) ext4 = std::make_unique<qvtest::LoopDisk>(root);
    }
    bool Mounted() const { return (!two || two->Mounted()) && (!ext4 || ext4->Mounted()); }
    static const char* Name(Kind kind) {
        return kind == One ? ", on one disk" : kind == Two ? ", across two disks" : ", on an ext4 disk";
    }
    std::unique_ptr<qvtest::SmallDisk> two;
    std::unique_ptr<qvtest::LoopDisk> ext4;
};

bool OursAndHidden(const std::string& rel) {
    const std::string name = fs::path(rel.back() == '/' ? rel.substr(0, rel.size() - 1) : rel).filename();
    return name.size() > 1 && name[0] == '.' && !kLookAlikes.count(rel);
}

// What a user does after a kill, before the next start: writes at every visible name the row
// knows (an edit of the file there, a new file where nothing is) and saves a new file into every
// visible folder. What each write left, by path below root.
Tree UserWrites(const std::string& root, const Row& row) {
    std::set<std::string> names;
    for (const Tree* tree : {&row.before, &row.after})
        for (const auto& [key, value] : *tree) {
            const std::string name = key.back() == '/' ? key.substr(0, key.size() - 1) : key;
            if (name[0] != '.' && name.find("/.") == std::string::npos) names.insert(name);
        }
    // New files first: on ext4 the first of them takes the inode number the command freed last.
    Tree written;
    for (const std::string& name : names) {
        const fs::path p = root + "/" + name;
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(p, ec)) && fs::is_directory(fs::symlink_status(p.parent_path(), ec))) {
            std::ofstream(p) << "made by the user at " << name;
            written[name] = "made by the user at " + name;
        }
    }
    std::set<std::pair<dev_t, ino_t>> edited; // a rename left half-way on a disk without its flags: two names of one file
    for (const std::string& name : names) {
        const fs::path p = root + "/" + name;
        struct stat st {};
        if (written.count(name) || ::lstat(p.c_str(), &st) != 0 || !edited.emplace(st.st_dev, st.st_ino).second) continue;
        if (S_ISDIR(st.st_mode)) {
            const std::string saved = name + "/photo saved by the user.jpg";
            std::ofstream(root + "/" + saved) << "saved into " << name;
            written[saved] = "saved into " + name;
        } else if (S_ISREG(st.st_mode)) {
            written[name] = Read(p) + " + the user's edit";
            std::ofstream(p, std::ios::app) << " + the user's edit";
        }
    }
    return written;
}

// Every write survived, the command lost none of its data (each file of the row's end is
// somewhere, perhaps edited or beside its name), and nothing hidden of ours is left.
void CheckWrites(const Request& q, const Tree& written, int killAt) {
    SCOPED_TRACE("killed at file-changing call " + std::to_string(killAt));
    const Tree now = Snapshot(q.root);
    for (const auto& [rel, content] : written) {
        const auto it = now.find(rel);
        EXPECT_TRUE(it != now.end() && it->second == content)
            << "the user's write at " << rel << " is gone: " << ::testing::PrintToString(now);
    }
    for (const auto& [rel, content] : Rows()[q.row].after) {
        if (rel.back() == '/' || content.rfind("-> ", 0) == 0 || kLookAlikes.count(rel)) continue;
        bool found = false;
        for (const auto& [at, value] : now) found = found || (!OursAndHidden(at) && value.rfind(content, 0) == 0);
        EXPECT_TRUE(found) << "\"" << content << "\" of " << rel << " is nowhere to be seen";
    }
    for (const auto& [rel, value] : now) EXPECT_FALSE(OursAndHidden(rel)) << rel << " is left over";
    EXPECT_EQ(RecordsLeft(q.state), 0);
}

// "PATH ENTRY...": makes a copy in the making at PATH as a file command does (recorded, made, named
// in its record) with the entries given below it ("NAME/" a folder, else a file that holds its
// name), and is killed there.
int LeaveACopyInTheMaking(const std::vector<std::string>& args) {
    const std::string path = args.at(0), record = platform::RecordUnfinishedFile(path);
    if (record.empty() || ::mkdir(path.c_str(), 0700) != 0 || !platform::IdentifyUnfinishedFile(record)) return 1;
    Tree entries;
    for (std::size_t i = 1; i < args.size(); ++i) entries[args[i]] = args[i].back() == '/' ? "" : args[i];
    Populate(path, entries);
    ::raise(SIGKILL);
    return 0;
}
const bool leaveRegistered = qvtest::RegisterHelper("leave-a-copy-in-the-making", LeaveACopyInTheMaking);

int SweepOnce(const std::vector<std::string>&) {
    platform::SweepUnfinishedEntries();
    return 0;
}
const bool sweepRegistered = qvtest::RegisterHelper("sweep", SweepOnce);

// The rows that run as the test's own user.
std::vector<std::size_t> OwnRows() {
    std::vector<std::size_t> own;
    for (std::size_t i = 0; i < Rows().size(); ++i)
        if (Rows()[i].othersEntries.empty()) own.push_back(i);
    return own;
}

} // namespace

#if defined(__x86_64__)
#define QV_REQUIRE_TRACING()
#else
#define QV_REQUIRE_TRACING() GTEST_SKIP() << "the system calls are traced on x86-64 only"
#endif

// Memory file systems: a kill point costs no waits for the disk, and records and entries are as
// they would be on any disk with the exchange.
class FileCommandKills : public ::testing::Test {
protected:
    void SetUp() override {
        QV_REQUIRE_TRACING();
        if (!stateDisk_.Mounted() || !rootDisk_.Mounted()) GTEST_SKIP() << "memory disks are mounted only by root";
        ::setenv("XDG_STATE_HOME", state_.c_str(), 1);
    }
    const std::string root_ = (qvtest::TestDir() / "k").native(), state_ = (qvtest::TestDir() / "state").native();
    qvtest::SmallDisk stateDisk_{state_}, rootDisk_{root_};
};

namespace {

// Each row on each configuration is a test of its own, so that CTest runs them side by side.
struct KillCase {
    Disks::Kind kind;
    bool exchange;
    std::size_t row;
};

// The rows that run as the test's own user, on each configuration of disks and exchange given.
std::vector<KillCase> KillCases(const std::vector<std::pair<Disks::Kind, bool>>& configurations) {
    std::vector<KillCase> cases;
    for (const auto& [kind, exchange] : configurations)
        for (const std::size_t i : OwnRows()) cases.push_back({kind, exchange, i});
    return cases;
}

// What a case's failures are traced with, and CTest shows beside its name.
std::string Describe(const KillCase& c) {
    return std::string(Rows()[c.row].name) + Disks::Name(c.kind) + (c.exchange ? "" : ", without exchange");
}
void PrintTo(const KillCase& c, std::ostream* os) { *os << Describe(c); }

// A row's name as a test's: "file over file, moved" is "FileOverFileMoved".
std::string RowWords(std::size_t row) {
    std::string name;
    bool wordStart = true;
    for (const char ch : std::string(Rows()[row].name)) {
        const bool alnum = std::isalnum(static_cast<unsigned char>(ch)) != 0;
        if (alnum) name += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        wordStart = !alnum;
    }
    return name;
}

// "TwoDisks_NoExchange_FileOverFileMoved": the configuration, then the row.
std::string KillCaseName(const ::testing::TestParamInfo<KillCase>& info) {
    const KillCase& c = info.param;
    const std::string disks = c.kind == Disks::One ? "OneDisk" : c.kind == Disks::Two ? "TwoDisks" : "Ext4Disk";
    return disks + (c.exchange ? "_" : "_NoExchange_") + RowWords(c.row);
}

std::string RowName(const ::testing::TestParamInfo<std::size_t>& info) { return RowWords(info.param); }

} // namespace

class FileCommandKillsAtEveryStep : public FileCommandKills, public ::testing::WithParamInterface<KillCase> {};

TEST_P(FileCommandKillsAtEveryStep, EveryEntryIsWholeAfterAKillAtAnyStep) {
#if defined(__x86_64__)
    const KillCase& c = GetParam();
    Tracer tracer;
    const Disks disks(c.kind, root_);
    ASSERT_TRUE(disks.Mounted()) << Disks::Name(c.kind);
    SCOPED_TRACE(Describe(c));
    const Request q{c.row, -1, c.exchange, false, root_, 0, {}};
    KillAtEveryStep(tracer, q, nullptr, [&](bool finished, int killAt) { CheckWhole(q, finished, killAt); });
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, FileCommandKillsAtEveryStep,
                         ::testing::ValuesIn(KillCases({{Disks::One, true}, {Disks::One, false}, {Disks::Two, true}, {Disks::Two, false}})),
                         KillCaseName);

class FileCommandKillsThenUserWrites : public FileCommandKills, public ::testing::WithParamInterface<KillCase> {};

// A user who finds an entry missing or changed after a kill writes at every name there and saves
// into every folder before starting again: nothing of that may go. On ext4 a freed inode number is
// given to the user's next file at once, so no record may take it for ours.
TEST_P(FileCommandKillsThenUserWrites, WhatAUserWritesAfterAKillSurvivesTheSweep) {
#if defined(__x86_64__)
    const KillCase& c = GetParam();
    Tracer tracer;
    const Disks disks(c.kind, root_);
    ASSERT_TRUE(disks.Mounted()) << Disks::Name(c.kind);
    SCOPED_TRACE(Describe(c));
    const Request q{c.row, -1, c.exchange, false, root_, 0, {}};
    Tree written;
    KillAtEveryStep(
        tracer, q, [&] { written = UserWrites(root_, Rows()[c.row]); },
        [&](bool, int killAt) { CheckWrites(q, written, killAt); });
#endif
}

// ext4 has the exchange: the rows without it run on the memory disks.
INSTANTIATE_TEST_SUITE_P(Rows, FileCommandKillsThenUserWrites,
                         ::testing::ValuesIn(KillCases({{Disks::One, true}, {Disks::One, false}, {Disks::Two, true},
                                                        {Disks::Two, false}, {Disks::Ext4, true}})),
                         KillCaseName);

// In a shared folder a user replaces another user's file: an entry stepped aside goes back to its
// empty name whoever owns it, and no record is dropped while it is hidden.
TEST_F(FileCommandKills, AnotherUsersEntryComesBackToItsName) {
#if defined(__x86_64__)
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: the test runs them as root";
    std::size_t row = 0;
    while (Rows()[row].othersEntries.empty()) ++row;
    const std::string state = state_ + "/" + std::to_string(kUser);
    fs::create_directories(state);
    qvtest::LetUsersThrough(root_);
    ASSERT_EQ(::chown(state.c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod(state.c_str(), 0700), 0);
    Tracer tracer;
    for (const bool exchange : {false, true}) {
        SCOPED_TRACE(exchange ? "with exchange" : "without exchange");
        const Request q{row, -1, exchange, false, root_, kUser, state};
        KillAtEveryStep(tracer, q, nullptr, [&](bool finished, int killAt) { CheckWhole(q, finished, killAt); });
        if (HasFailure()) return;
    }
#endif
}

class FileCommandKillsOnADiskMountedAgain : public FileCommandKills, public ::testing::WithParamInterface<std::size_t> {};

// A disk plugged in again gets another device number: what a kill left on it is still finished
// by the next start. Such disks (a USB stick, a network mount) are the ones without the exchange,
// where an old entry steps aside by itself.
TEST_P(FileCommandKillsOnADiskMountedAgain, ADiskMountedAgainGetsItsEntriesBack) {
#if defined(__x86_64__)
    const std::size_t i = GetParam();
    qvtest::LoopDisk disk(root_ + "/d");
    ASSERT_TRUE(disk.Mounted()) << "cannot mount an ext4 image (the tests run as root)";
    Tracer tracer;
    SCOPED_TRACE(Rows()[i].name);
    const Request q{i, -1, false, false, root_, 0, {}};
    KillAtEveryStep(
        tracer, q, [&] { ASSERT_TRUE(disk.MountAgain()); },
        [&](bool finished, int killAt) { CheckWhole(q, finished, killAt); });
#endif
}

INSTANTIATE_TEST_SUITE_P(Rows, FileCommandKillsOnADiskMountedAgain, ::testing::ValuesIn(OwnRows()), RowName);

// A look-alike of the user's that appears at the very name a replacement is about to be made
// under is left alone: the command makes its entry under another name.
TEST_F(FileCommandKills, AUsersFileMadeAtTheTemporaryNameMeanwhileIsNotTouched) {
#if defined(__x86_64__)
    const std::size_t copy = 1; // file over file, copied
    ASSERT_EQ(Rows()[copy].op, FileOp::Copy);
    Prepare(root_, Rows()[copy], 0);
    Tracer tracer;
    const Trace trace = tracer.Run({copy, -1, true, true, root_, 0, {}});
    const std::string raced = trace.raced;
    ASSERT_TRUE(trace.finished);
    ASSERT_FALSE(raced.empty());
    tracer.Sweep();
    EXPECT_EQ(Read(raced), "made meanwhile");
    EXPECT_EQ(Read(root_ + "/d/a"), "new");
#endif
}

// A copy in the making that a killed command left goes whole at the next start, run as the user,
// whatever modes its folders have: those it copied (read-only) or were given since (closed, or
// entered but not listed). The sweep gives the user's own folders their rights back, never another
// user's: where such a folder keeps the copy from going, the record stays, and a later start
// removes the rest once it can.
TEST(FileCommandSweep, ACopyInTheMakingGoesWholeWhateverTheModesOfItsFolders) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    struct Case {
        const char* name;
        std::vector<std::string> entries;    // below the copy
        std::map<std::string, mode_t> modes; // "" for the copy's own folder
        Tree theirs;                         // entries of kOtherUser's, as they stay
    };
    const Case cases[] = {
        {"read-only folders", {"ro/", "ro/f.txt", "ro/deeper/", "ro/deeper/g.txt"}, {{"ro/", 0555}, {"ro/deeper/", 0555}}, {}},
        {"a closed folder, and one entered but not listed", {"closed/", "closed/f.txt", "unlisted/", "unlisted/g.txt"},
         {{"closed/", 0000}, {"unlisted/", 0311}}, {}},
        {"its own folder read-only", {"f.txt", "sub/", "sub/g.txt"}, {{"", 0555}}, {}},
        {"its own folder closed", {"f.txt", "sub/", "sub/g.txt"}, {{"", 0000}}, {}},
        {"another user's folder beside a read-only one", {"ro/", "ro/f.txt", "theirs/", "theirs/t.txt"}, {{"ro/", 0555}},
         {{"theirs/", ""}, {"theirs/t.txt", "theirs/t.txt"}}},
    };
    qvtest::LetUsersThrough(qvtest::TestDir());
    qvtest::Confinement asUser;
    asUser.uid = kUser;
    asUser.gid = kUser;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (qvtest::TestDir() / ("left" + std::to_string(n++))).native();
        const std::string state = base + "/state", copy = base + "/d/.a.Ab12Cd";
        const std::vector<std::string> env = shelltest::Environment(shelltest::UserFolders(base, kUser));
        const auto run = [&](const std::string& helper, const std::vector<std::string>& args) {
            qvtest::Run(qvtest::ConfinedCommand(asUser, qvtest::HelperCommand(helper, args)), env);
        };
        fs::create_directories(base + "/d");
        ASSERT_EQ(::chown((base + "/d").c_str(), kUser, kUser), 0);
        std::vector<std::string> args = {copy};
        args.insert(args.end(), c.entries.begin(), c.entries.end());
        run("leave-a-copy-in-the-making", args);
        ASSERT_EQ(RecordsLeft(state), 1) << "no copy in the making was left";
        for (const auto& [rel, content] : c.theirs) ASSERT_EQ(::lchown((copy + "/" + rel).c_str(), kOtherUser, kOtherUser), 0);
        for (const auto& [rel, mode] : c.modes) ASSERT_EQ(::chmod((copy + "/" + rel).c_str(), mode), 0) << rel;
        run("sweep", {});
        if (!c.theirs.empty()) {
            EXPECT_EQ(Snapshot(copy), c.theirs) << "all but another user's folder goes";
            EXPECT_EQ(RecordsLeft(state), 1) << "the copy is still hidden";
            fs::remove_all(copy + "/theirs");
            run("sweep", {});
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy)));
        EXPECT_EQ(RecordsLeft(state), 0);
    }
}
