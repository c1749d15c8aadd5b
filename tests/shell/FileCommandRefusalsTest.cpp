// File commands that must refuse, each run in a process of its own (a records folder of its own,
// another user where permissions matter): a step whose record cannot be written is not taken, a
// folder that cannot be read whole is not copied in part, and a copy that cannot take its place
// leaves nothing of its own. Either way every entry stays as it was and the command says why.
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/FileOperations.h"

#include "tests/common/Confinement.h"
#include "tests/common/TestSupport.h"
#include "tests/shell/FileTrees.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

using shelltest::Environment;
using shelltest::Populate;
using shelltest::Snapshot;
using shelltest::Tree;

Tree With(Tree t, const Tree& more) {
    t.insert(more.begin(), more.end());
    return t;
}

// The records left in the records folders under a state folder.
int RecordsLeft(const std::string& state) {
    int left = 0;
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(state + "/qvviewer", ec)) {
        if (folder.path().filename().native().rfind("qvviewer-unfinished-", 0) != 0) continue;
        for (const auto& e : fs::directory_iterator(folder.path(), ec)) left += e.path().filename() != ".lock";
    }
    return left;
}

// ---- The command in a process of its own.

// Fills the disk that holds folder; with room, the room of one record (a page) stays free.
void FillDisk(const std::string& folder, bool room) {
    const std::string spare = folder + "/spare", filler = folder + "/filler";
    if (room) std::ofstream(spare) << std::string(4096, 's');
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const std::string block(1 << 16, 'f');
    while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
    }
    if (fd >= 0) ::close(fd);
    if (room) ::unlink(spare.c_str());
}

struct ReplaceAndMerge : FileOpResponder {
    std::function<void()> atProgress; // once, at the first progress of a copy
    std::vector<QString> errors;
    Answer AskReplace(const std::string&, Clash) override { return ReplaceAll; }
    bool AskMerge(const std::string&) override { return true; }
    void ReportError(const QString& text) override { errors.push_back(text); }
    bool Continue(std::uint64_t, std::uint64_t) override {
        if (atProgress) std::exchange(atProgress, nullptr)();
        return true;
    }
};

// "OP ROOM DEST SOURCE...": runs the command; ROOM is what is left on the disk of
// $XDG_STATE_HOME: "any" (as it is), "none" or "one" record's (the records folder made before it
// filled, as in a program that has run a while), or "progress" (full from the copy's first
// progress on); or "taken": any, but the first source's name in DEST is taken by a file the user
// saves there at the copy's first progress. Prints the result, then each error, a line each.
int RunFileCommand(const std::vector<std::string>& args) {
    const std::string op = args.at(0), room = args.at(1), dest = args.at(2);
    const std::vector<std::string> sources(args.begin() + 3, args.end());
    const std::string state = std::getenv("XDG_STATE_HOME");
    ReplaceAndMerge answers;
    if (room == "none" || room == "one") {
        platform::ForgetUnfinishedFile(platform::RecordUnfinishedFile(dest + "/.earlier.000000"));
        FillDisk(state, room == "one");
    } else if (room == "progress") {
        answers.atProgress = [&] { FillDisk(state, false); };
    } else if (room == "taken") {
        answers.atProgress = [&] { std::ofstream(dest + "/" + fs::path(sources.front()).filename().native()) << "saved meanwhile"; };
    }
    const FileOp fop = op == "move" ? FileOp::Move : op == "copy" ? FileOp::Copy : FileOp::Link;
    const HResult hr = RunFileOperation(fop, sources, dest, answers);
    std::printf("%d\n", static_cast<int>(hr));
    for (const QString& e : answers.errors) std::printf("%s\n", e.toStdString().c_str());
    return 0;
}
const bool commandRegistered = qvtest::RegisterHelper("run-file-command", RunFileCommand);

// Prints why no folder for the records can be used, as the state folder says.
int SayWhyNoStateFolder(const std::vector<std::string>&) {
    try {
        platform::LogFolder();
    } catch (const platform::Exception& e) {
        std::printf("%s\n", e.Message().c_str());
    }
    return 0;
}
const bool whyRegistered = qvtest::RegisterHelper("why-no-state-folder", SayWhyNoStateFolder);

struct Outcome {
    int exitCode = -1;
    HResult result = E_FAIL;
    std::vector<std::string> errors;
};

// Runs helper name in env as the user uid (0: as the test), confined when asked; its lines.
std::vector<std::string> RunHelper(unsigned uid, const std::vector<std::string>& env, const std::string& name,
                                   const std::vector<std::string>& args, int& exitCode,
                                   const qvtest::Confinement* confined = nullptr) {
    const std::vector<std::string> command =
        confined ? qvtest::ConfinedCommand(*confined, qvtest::HelperCommand(name, args)) : qvtest::HelperCommand(name, args);
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    return lines;
}

Outcome RunCommand(unsigned uid, const std::vector<std::string>& env, const std::vector<std::string>& args,
                   const qvtest::Confinement* confined = nullptr) {
    Outcome outcome;
    std::vector<std::string> lines = RunHelper(uid, env, "run-file-command", args, outcome.exitCode, confined);
    if (lines.empty()) return outcome;
    outcome.result = static_cast<HResult>(std::stol(lines.front()));
    outcome.errors.assign(lines.begin() + 1, lines.end());
    return outcome;
}

const char* OpName(FileOp op) { return op == FileOp::Move ? "move" : op == FileOp::Copy ? "copy" : "link"; }

constexpr unsigned kUser = 1001, kOtherUser = 1002;

} // namespace

// The disk that holds the records is full, or no private folder for them exists: a move, a copy or
// a link over an existing file is refused with the reason, at whichever step its record fails, and
// every entry is as it was: no hidden entry, none lost, nothing replaced.
TEST(FileOperations, AStepWhoseRecordCannotBeWrittenIsNotTaken) {
    enum Room { kNone, kOne, kProgress, kNoPrivateFolder };
    const Tree over = {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "old"}};
    struct Case {
        const char* name;
        Room room;
        FileOp op;
        bool twoDisks; // d/ on a disk of its own
        Tree before, after; // after empty: as before
        std::vector<std::string> sources;
        const char* told; // %1: why the record could not be written
    };
    const char* move = "The move of “a” cannot be recorded: %1.";
    const char* copy = "The copy of “a” cannot be recorded: %1.";
    const char* link = "The link to “a” cannot be recorded: %1.";
    const Case cases[] = {
        // The first record of each command fails; the command stops there, the second source too.
        {"a move over a file, full", kNone, FileOp::Move, false, over, {}, {"s/a"}, move},
        {"a copy over a file, full", kNone, FileOp::Copy, false, With(over, {{"s/b", "new b"}, {"d/b", "old b"}}), {}, {"s/a", "s/b"}, copy},
        {"a link over a file, full", kNone, FileOp::Link, false, over, {}, {"s/a"}, link},
        // Room for one record: a copy or a link made beside its target cannot be named in its
        // record; the moved entry steps aside, but the old entry cannot.
        {"a copy over a file, room for one record", kOne, FileOp::Copy, false, over, {}, {"s/a"}, copy},
        {"a link over a file, room for one record", kOne, FileOp::Link, false, over, {}, {"s/a"}, link},
        {"a move over a file, room for one record", kOne, FileOp::Move, false, over, {}, {"s/a"}, move},
        // Full while the copy runs: the copy is whole but cannot take the old entry's place.
        {"a copy over a file on another disk, full meanwhile", kProgress, FileOp::Copy, true, over, {}, {"s/a"}, copy},
        {"a move over a file on another disk, full meanwhile", kProgress, FileOp::Move, true, over, {}, {"s/a"}, move},
        // The copy's record goes once it has its place, which leaves room for the source's step
        // aside, but none for turning that record into one that removes it.
        {"a move to another disk, full meanwhile", kProgress, FileOp::Move, true, {{"s/", ""}, {"s/a", "new"}, {"d/", ""}},
         {{"s/", ""}, {"s/a", "new"}, {"d/", ""}, {"d/a", "new"}}, {"s/a"},
         "“a” was copied but stays where it was: its removal cannot be recorded: %1."},
        {"a move over a file, no private folder", kNoPrivateFolder, FileOp::Move, false, over, {}, {"s/a"}, move},
        {"a copy over a file, no private folder", kNoPrivateFolder, FileOp::Copy, false, over, {}, {"s/a"}, copy},
        {"a link over a file, no private folder", kNoPrivateFolder, FileOp::Link, false, over, {}, {"s/a"}, link},
    };
    qvtest::Confinement privateTmp;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (qvtest::TestDir() / ("records" + std::to_string(n++))).native();
        const std::string root = base + "/r", state = base + "/state";
        fs::create_directories(root);
        std::unique_ptr<qvtest::SmallDisk> stateDisk, destDisk;
        std::map<std::string, std::string> env = {{"XDG_STATE_HOME", state}};
        std::string why = "the disk that holds " + state + "/qvviewer is full";
        qvtest::Confinement* confined = nullptr;
        if (c.room == kNoPrivateFolder) {
            // Every place is open to others: the state folders, the runtime folder and its
            // fallbacks in TMPDIR and in /tmp (one of the test's own, where another user made it).
            if (::getuid() != 0) {
                std::printf("skipped \"%s\": a /tmp of the test's own needs root to make\n", c.name);
                continue;
            }
            const std::string open = base + "/open";
            fs::create_directories(open + "/qvviewer-" + std::to_string(::getuid()));
            fs::permissions(open, fs::perms::all);
            fs::permissions(open + "/qvviewer-" + std::to_string(::getuid()), fs::perms::all);
            env = {{"HOME", open}, {"XDG_STATE_HOME", open}, {"XDG_RUNTIME_DIR", open}, {"TMPDIR", open}};
            privateTmp.privateTmp = true;
            privateTmp.folders = {{"/tmp/qvviewer-" + std::to_string(::getuid()), 65534, 65534, 0700}};
            confined = &privateTmp;
            int exitCode = -1;
            const std::vector<std::string> said = RunHelper(0, Environment(env), "why-no-state-folder", {}, exitCode, confined);
            ASSERT_EQ(said.size(), 1u) << "the state folder is private after all";
            why = said.front();
        } else {
            stateDisk = std::make_unique<qvtest::SmallDisk>(state, "256k");
            if (!stateDisk->Mounted()) {
                std::printf("skipped \"%s\": cannot mount a small file system here (the tests run as root)\n", c.name);
                continue;
            }
        }
        if (c.twoDisks) {
            destDisk = std::make_unique<qvtest::SmallDisk>(root + "/d", "1m");
            ASSERT_TRUE(destDisk->Mounted());
        }
        Populate(root, c.before);
        const char* room = c.room == kNone ? "none" : c.room == kOne ? "one" : c.room == kProgress ? "progress" : "any";
        std::vector<std::string> args = {OpName(c.op), room, root + "/d"};
        for (const std::string& s : c.sources) args.push_back(root + "/" + s);
        const Outcome out = RunCommand(0, Environment(env), args, confined);
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.result, S_FALSE);
        EXPECT_EQ(out.errors, std::vector<std::string>{QString::fromUtf8(c.told).arg(QString::fromStdString(why)).toStdString()});
        EXPECT_EQ(Snapshot(root), c.after.empty() ? c.before : c.after);
        if (stateDisk) {
            EXPECT_EQ(RecordsLeft(state), 0);
        }
    }
}

// A folder that may be entered but not listed (mode 0311) is no reason to copy its folder in part:
// the copy, the merge and the move that meet it say so, none says it succeeded, and nothing of
// theirs is left, not even below a folder copied without write permission (mode 0555). Only
// another user meets such a folder: root lists every one.
TEST(FileOperations, AFolderThatCannotBeReadIsNeverCopiedInPart) {
    if (::getuid() != 0) GTEST_SKIP() << "runs the command as user " << kUser << ", which only root may become";
    const Tree folder = {{"s/", ""}, {"s/F/", ""}, {"s/F/ok", "ok"}, {"s/F/ro/", ""}, {"s/F/ro/x", "x"},
                         {"s/F/locked/", ""}, {"s/F/locked/secret", "not to be listed"}, {"d/", ""}};
    const std::string told = "Cannot copy “locked”: Permission denied.";
    struct Case {
        const char* name;
        FileOp op;
        bool twoDisks;
        Tree before, after; // after empty: as before
    };
    const Case cases[] = {
        {"copied to another disk", FileOp::Copy, true, folder, {}},
        {"copied on one disk", FileOp::Copy, false, folder, {}},
        {"copied over a file on another disk", FileOp::Copy, true, With(folder, {{"d/F", "a file"}}), {}},
        {"moved to another disk", FileOp::Move, true, folder, {}},
        // Merged, each entry is placed on its own: the one that cannot be listed is not.
        {"merged into a folder of its name on another disk", FileOp::Copy, true,
         With(folder, {{"d/F/", ""}, {"d/F/mine", "mine"}, {"d/F/locked/", ""}}),
         With(folder, {{"d/F/", ""}, {"d/F/mine", "mine"}, {"d/F/locked/", ""}, {"d/F/ok", "ok"}, {"d/F/ro/", ""}, {"d/F/ro/x", "x"}})},
    };
    qvtest::LetUsersThrough(qvtest::TestDir());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (qvtest::TestDir() / ("unreadable" + std::to_string(n++))).native();
        const std::string root = base + "/r";
        const std::map<std::string, std::string> env = shelltest::UserFolders(base, kUser);
        fs::create_directories(root + "/d");
        std::unique_ptr<qvtest::SmallDisk> disk;
        if (c.twoDisks) {
            disk = std::make_unique<qvtest::SmallDisk>(root + "/d", "1m");
            ASSERT_TRUE(disk->Mounted()) << "cannot mount a second disk (the tests run as root)";
        }
        Populate(root, c.before);
        for (const auto& [rel, content] : c.before) ASSERT_EQ(::lchown((root + "/" + rel).c_str(), kUser, kUser), 0) << rel;
        ASSERT_EQ(::chmod((root + "/s/F/ro").c_str(), 0555), 0);
        ASSERT_EQ(::chmod((root + "/s/F/locked").c_str(), 0311), 0);
        const Outcome out = RunCommand(kUser, Environment(env), {OpName(c.op), "any", root + "/d", root + "/s/F"});
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.result, S_FALSE);
        EXPECT_EQ(out.errors, std::vector<std::string>{told});
        EXPECT_EQ(Snapshot(root), c.after.empty() ? c.before : c.after);
        EXPECT_EQ(RecordsLeft(base + "/state"), 0);
    }
}

// A copy made whole beside its target, its folders given their own modes (a read-only one among
// them), that then cannot take its place: another user's file in a shared folder may not be
// replaced, the disk of the records filled meanwhile, or the user saved a file at its name
// meanwhile. The copy says why and leaves nothing of its own, neither the hidden copy nor a
// record.
TEST(FileOperations, ACopyThatCannotTakeItsPlaceLeavesNothingOfItsOwn) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const Tree copied = {{"s/", ""}, {"s/d/", ""}, {"s/d/ro/", ""}, {"s/d/ro/f.txt", "in a read-only folder"}, {"t/", ""}};
    struct Case {
        const char* name;
        const char* room; // as the command's ROOM
        bool shared;      // t/ is a shared folder (root's, mode 1777) and t/d another user's
        Tree before, after; // after empty: as before
        const char* told; // %1: the records' folder
    };
    const Case cases[] = {
        {"over another user's file in a shared folder", "any", true, With(copied, {{"t/d", "theirs"}}), {},
         "Cannot replace “d”: Operation not permitted."},
        {"over a file, the records' disk full meanwhile", "progress", false, With(copied, {{"t/d", "old"}}), {},
         "The copy of “d” cannot be recorded: the disk that holds %1 is full."},
        {"to a name taken meanwhile", "taken", false, copied, With(copied, {{"t/d", "saved meanwhile"}}),
         "Cannot copy “d”: File exists."},
    };
    qvtest::LetUsersThrough(qvtest::TestDir());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (qvtest::TestDir() / ("last-step" + std::to_string(n++))).native();
        const std::string root = base + "/r", state = base + "/state";
        const qvtest::SmallDisk stateDisk(state, "256k");
        ASSERT_TRUE(stateDisk.Mounted()) << "cannot mount a small file system here";
        const std::map<std::string, std::string> env = shelltest::UserFolders(base, kUser);
        fs::create_directories(root);
        Populate(root, c.before);
        for (const auto& [rel, content] : c.before) ASSERT_EQ(::lchown((root + "/" + rel).c_str(), kUser, kUser), 0) << rel;
        if (c.shared) {
            ASSERT_EQ(::chown((root + "/t").c_str(), 0, 0), 0);
            ASSERT_EQ(::chmod((root + "/t").c_str(), 01777), 0);
            ASSERT_EQ(::lchown((root + "/t/d").c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(::chmod((root + "/s/d/ro").c_str(), 0555), 0);
        const Outcome out = RunCommand(kUser, Environment(env), {"copy", c.room, root + "/t", root + "/s/d"});
        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.result, S_FALSE);
        const QString told = QString::fromUtf8(c.told).replace("%1", QString::fromStdString(state + "/qvviewer"));
        EXPECT_EQ(out.errors, std::vector<std::string>{told.toStdString()});
        EXPECT_EQ(Snapshot(root), c.after.empty() ? c.before : c.after);
        EXPECT_EQ(RecordsLeft(state), 0);
    }
}
