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
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

using shelltest::Environment;
using shelltest::RunHelper;
using shelltest::StartHelper;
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
// saves there at the copy's first progress; or "handover:GO:DONE": any, but at the copy's first
// progress the command writes to the pipe GO and waits until another process has written to the
// pipe DONE. Prints the result, then each error, a line each.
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
    } else if (room.rfind("handover:", 0) == 0) {
        const std::string pipes = room.substr(9), go = pipes.substr(0, pipes.find(':')), done = pipes.substr(pipes.find(':') + 1);
        answers.atProgress = [go, done] {
            std::ofstream(go) << "go" << std::endl;
            std::string said;
            std::ifstream(done) >> said;
        };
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

Outcome RunCommand(unsigned uid, const std::vector<std::string>& env, const std::vector<std::string>& args,
                   const qvtest::Confinement* confined = nullptr, const std::vector<gid_t>& groups = {}) {
    Outcome outcome;
    std::vector<std::string> lines = RunHelper(uid, env, "run-file-command", args, outcome.exitCode, confined, groups);
    if (lines.empty()) return outcome;
    outcome.result = static_cast<HResult>(std::stol(lines.front()));
    outcome.errors.assign(lines.begin() + 1, lines.end());
    return outcome;
}

const char* OpName(FileOp op) { return op == FileOp::Move ? "move" : op == FileOp::Copy ? "copy" : "link"; }

constexpr unsigned kUser = 1001, kOtherUser = 1002;
constexpr gid_t kTeam = 1003;

// "GO DONE FOLDER NAME VICTIM [MADE]", as another member of the folder's group, once the command
// writes to the pipe GO: renames the command's hidden entry for NAME in FOLDER (".NAME.XXXXXX")
// away to ".NAME-away", renames VICTIM to its name, and makes a folder MADE when given; prints the
// hidden name, then writes to the pipe DONE.
int SwapHiddenEntry(const std::vector<std::string>& args) {
    const std::string folder = args.at(2), name = args.at(3);
    std::string said;
    std::ifstream(args.at(0)) >> said;
    std::string hidden;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().native().rfind("." + name + ".", 0) == 0) hidden = e.path().filename().native();
    const bool swapped = !hidden.empty() && ::rename((folder + "/" + hidden).c_str(), (folder + "/." + name + "-away").c_str()) == 0 &&
                         ::rename(args.at(4).c_str(), (folder + "/" + hidden).c_str()) == 0 &&
                         (args.size() < 6 || ::mkdir(args.at(5).c_str(), 0775) == 0);
    std::printf("%s\n", swapped ? hidden.c_str() : "not swapped");
    std::fflush(stdout);
    std::ofstream(args.at(1)) << "done" << std::endl;
    return swapped ? 0 : 1;
}
const bool swapRegistered = qvtest::RegisterHelper("swap-hidden-entry", SwapHiddenEntry);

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
    // The folder that was not copied, and the entry in it that could not be.
    const std::string copied = "“F” was not copied: “F/locked” could not be copied: Permission denied.";
    struct Case {
        const char* name;
        FileOp op;
        bool twoDisks;
        Tree before, after; // after empty: as before
        std::string told;
    };
    const Case cases[] = {
        {"copied to another disk", FileOp::Copy, true, folder, {}, copied},
        {"copied on one disk", FileOp::Copy, false, folder, {}, copied},
        {"copied over a file on another disk", FileOp::Copy, true, With(folder, {{"d/F", "a file"}}), {}, copied},
        {"moved to another disk", FileOp::Move, true, folder, {}, "“F” was not moved: “F/locked” could not be copied: Permission denied."},
        // Merged, each entry is placed on its own: the one that cannot be listed is not.
        {"merged into a folder of its name on another disk", FileOp::Copy, true,
         With(folder, {{"d/F/", ""}, {"d/F/mine", "mine"}, {"d/F/locked/", ""}}),
         With(folder, {{"d/F/", ""}, {"d/F/mine", "mine"}, {"d/F/locked/", ""}, {"d/F/ok", "ok"}, {"d/F/ro/", ""}, {"d/F/ro/x", "x"}}),
         "Cannot copy “locked”: Permission denied."},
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
        EXPECT_EQ(out.errors, std::vector<std::string>{c.told});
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

// A team's folder (mode 2775, root:team, no sticky bit) holds the user's read-only archive. While
// the user copies or moves a folder into it, another member of the team renames the hidden copy in
// the making away and the archive to its name (and makes a folder of the copy's name, where it is
// free). The copy goes on into its own folder wherever that went, and nothing that the command did
// not make is removed or opened up: the archive stays whole and read-only, and the user is told
// that the hidden name no longer holds the copy. Its record stays for the next start.
TEST(FileOperations, AFailedCopyRemovesOnlyWhatItMade) {
    if (::getuid() != 0) GTEST_SKIP() << "two users of one group are needed: run as root to play both";
    Tree source = {{"src/", ""}};
    for (int i = 0; i < 8; ++i) source["src/f" + std::to_string(i)] = "picture " + std::to_string(i);
    const Tree archive = {{"archive/", ""}, {"archive/a.txt", "a"}, {"archive/sub/", ""}, {"archive/sub/b.txt", "b"}};
    struct Case {
        const char* name;
        FileOp op;
        bool sourceOnAnotherDisk;
        Tree inTeam;          // besides the archive
        const char* madeThere; // the folder the other member makes at the copy's name, when free
    };
    const Case cases[] = {
        {"a copy into the team's folder", FileOp::Copy, false, {}, "src"},
        {"a copy that replaces the user's older one there", FileOp::Copy, false, {{"src", "the user's older copy"}}, nullptr},
        {"a move from another disk", FileOp::Move, true, {}, "src"},
    };
    qvtest::LetUsersThrough(qvtest::TestDir());
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string base = (qvtest::TestDir() / ("team" + std::to_string(n++))).native();
        const std::string team = base + "/team", mine = base + "/mine", state = base + "/state";
        const std::map<std::string, std::string> env = shelltest::UserFolders(base, kUser);
        std::unique_ptr<qvtest::SmallDisk> disk;
        fs::create_directories(mine);
        if (c.sourceOnAnotherDisk) {
            disk = std::make_unique<qvtest::SmallDisk>(mine, "4m");
            ASSERT_TRUE(disk->Mounted()) << "cannot mount a second disk";
        }
        Populate(mine, source);
        fs::create_directories(team);
        Populate(team, With(archive, c.inTeam));
        for (const std::string& root : {mine, team})
            for (const auto& e : fs::recursive_directory_iterator(root)) ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(mine.c_str(), kUser, kUser), 0);
        for (const char* ro : {"/archive/sub", "/archive"}) ASSERT_EQ(::chmod((team + ro).c_str(), 0555), 0);
        ASSERT_EQ(::chown(team.c_str(), 0, kTeam), 0);
        ASSERT_EQ(::chmod(team.c_str(), 02775), 0);
        const Tree teamBefore = Snapshot(team);
        const std::string go = base + "/go", done = base + "/done";
        for (const std::string& pipe : {go, done}) {
            ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
            ASSERT_EQ(::chown(pipe.c_str(), kUser, kTeam), 0);
            ASSERT_EQ(::chmod(pipe.c_str(), 0660), 0);
        }

        int swapOut[2];
        ASSERT_EQ(::pipe2(swapOut, O_CLOEXEC), 0);
        std::vector<std::string> swapArgs = {go, done, team, "src", team + "/archive"};
        if (c.madeThere) swapArgs.push_back(team + "/" + c.madeThere);
        const pid_t other = StartHelper(kOtherUser, {kTeam}, Environment({}), "swap-hidden-entry", swapArgs, swapOut[1]);
        ::close(swapOut[1]);
        const Outcome out = RunCommand(kUser, Environment(env), {OpName(c.op), "handover:" + go + ":" + done, team, mine + "/src"},
                                       nullptr, {kTeam});
        // A command that never came to its progress leaves the other member waiting: let it go.
        if (const int g = ::open(go.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); g >= 0) {
            ASSERT_EQ(::write(g, "x\n", 2), 2);
            ::close(g);
        }
        const int d = ::open(done.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        std::string hidden(256, '\0');
        hidden.resize(static_cast<std::size_t>(std::max<ssize_t>(0, ::read(swapOut[0], hidden.data(), hidden.size()))));
        ::close(swapOut[0]);
        int status = 0;
        ::waitpid(other, &status, 0);
        if (d >= 0) ::close(d);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other member could not swap: " << hidden;
        hidden = hidden.substr(0, hidden.find('\n'));

        EXPECT_EQ(out.exitCode, 0);
        EXPECT_EQ(out.result, S_FALSE);
        EXPECT_EQ(out.errors, std::vector<std::string>{"“" + hidden + "” no longer holds the copy of “src”: what is there now is left as it is."});
        // The archive at the hidden name, whole and read-only; the copy, whole, where the other
        // member put it; the source where it was.
        Tree after = teamBefore;
        for (const auto& [rel, content] : archive) {
            after.erase(rel);
            after[hidden + rel.substr(std::string("archive").size())] = content;
        }
        for (const auto& [rel, content] : source) after[".src-away" + rel.substr(std::string("src").size())] = content;
        if (c.madeThere) after[std::string(c.madeThere) + "/"] = "";
        EXPECT_EQ(Snapshot(team), after);
        for (const char* ro : {"", "/sub"}) {
            struct stat st {};
            ASSERT_EQ(::lstat((team + "/" + hidden + ro).c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0555u) << "the archive" << ro << " is not opened up";
        }
        EXPECT_EQ(Snapshot(mine), source);
        EXPECT_EQ(RecordsLeft(state), 1) << "the record of the copy stays for the next start";
    }
}

// A folder with a disk of the user's mounted in it (a USB stick; here a memory disk), moved to
// another disk: all of it is copied, and of the source only what is not on the mounted disk goes.
// The disk stays whole where it was, read-only folder and all, and the user is told.
TEST(FileOperations, AMoveAcrossDisksLeavesADiskMountedInItsSourceWhole) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting a disk of the user's needs root";
    const std::string base = (qvtest::TestDir() / "mounted").native(), root = base + "/r";
    const std::map<std::string, std::string> env = shelltest::UserFolders(base, kUser);
    qvtest::LetUsersThrough(qvtest::TestDir());
    Populate(root, {{"s/", ""}, {"s/proj3/", ""}, {"s/proj3/notes.txt", "not on the disk"}, {"s/proj3/mnt/", ""}, {"d/", ""}});
    const qvtest::SmallDisk dest(root + "/d", "4m");
    ASSERT_TRUE(dest.Mounted()) << "cannot mount a second disk";
    const std::string mnt = root + "/s/proj3/mnt";
    ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=1m"), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mnt};
    const Tree onTheDisk = {{"photos/", ""}, {"photos/w.jpg", "w"}, {"photos/ro/", ""}, {"photos/ro/keep.jpg", "keep"}};
    Populate(mnt, onTheDisk);
    for (const auto& e : fs::recursive_directory_iterator(root)) ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod((mnt + "/photos/ro").c_str(), 0555), 0);

    const Outcome out = RunCommand(kUser, Environment(env), {"move", "any", root + "/d", root + "/s/proj3"});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_EQ(out.result, S_FALSE);
    EXPECT_EQ(out.errors, std::vector<std::string>{"“proj3” was moved, but “proj3/mnt” stays where it was: a disk is mounted there."});
    Tree copied = {{"proj3/", ""}, {"proj3/notes.txt", "not on the disk"}, {"proj3/mnt/", ""}}, left = {{"proj3/", ""}, {"proj3/mnt/", ""}};
    for (const auto& [rel, content] : onTheDisk) copied["proj3/mnt/" + rel] = left["proj3/mnt/" + rel] = content;
    EXPECT_EQ(Snapshot(root + "/d"), copied);
    EXPECT_EQ(Snapshot(root + "/s"), left);
    struct stat st {};
    ASSERT_EQ(::lstat((mnt + "/photos/ro").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0555u);
    EXPECT_EQ(RecordsLeft(base + "/state"), 0);
}

// Folders moved to another disk as the user. One holds two pairs of hard links, as a local git
// clone does: the whole source goes (the removal of one name of a file is no change to the other),
// and the copy keeps each pair one file. Another holds a disk bound in it, a file the user writes to
// while it is copied, and a file in a read-only folder of the user's: everything else goes, and the
// message names each entry that stayed, with why, and no other.
TEST(FileOperations, AMoveAcrossDisksRemovesAllItCanAndNamesEachEntryThatStays) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting disks and running the command as user " << kUser << " need root";
    const std::string base = (qvtest::TestDir() / "moves").native(), home = base + "/home";
    const std::map<std::string, std::string> env = shelltest::UserFolders(base, kUser);
    qvtest::LetUsersThrough(qvtest::TestDir());
    const std::string stick = home + "/stick";
    const qvtest::SmallDisk disk(stick, "8m");
    ASSERT_TRUE(disk.Mounted()) << "cannot mount a second disk";
    ASSERT_EQ(::chown(stick.c_str(), kUser, kUser), 0);
    Populate(home, {{"proj/", ""}, {"proj/x", "one file, two names"}, {"proj/z", "z"}, {"proj/sub/", ""}, {"proj/sub/s", "another pair"},
                    {"photos/", ""}, {"photos/w.jpg", ""}, {"p2/", ""}, {"p2/inner/", ""}, {"p2/inner/f", ""}, {"p2/g", ""}, {"p2/b/", ""},
                    {"p2/c", "written to while it is copied"}, {"p2/ro/", ""}, {"p2/ro/f", ""}});
    ASSERT_EQ(::link((home + "/proj/x").c_str(), (home + "/proj/y").c_str()), 0);
    ASSERT_EQ(::link((home + "/proj/sub/s").c_str(), (home + "/proj/sub/t").c_str()), 0);
    for (const auto& e : fs::recursive_directory_iterator(home + "/proj")) ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
    for (const auto& e : fs::recursive_directory_iterator(home + "/p2")) ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0);
    for (const char* own : {"proj", "photos", "photos/w.jpg", "p2"}) ASSERT_EQ(::lchown((home + "/" + own).c_str(), kUser, kUser), 0);
    ASSERT_EQ(::chmod((home + "/p2/ro").c_str(), 0555), 0);
    ASSERT_EQ(::mount((home + "/photos").c_str(), (home + "/p2/b").c_str(), nullptr, MS_BIND, nullptr), 0);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{home + "/p2/b"};

    // The hard links: all of it goes, and nothing is said.
    const Tree proj = Snapshot(home + "/proj");
    const Outcome linked = RunCommand(kUser, Environment(env), {"move", "any", stick, home + "/proj"});
    EXPECT_EQ(linked.result, S_OK);
    EXPECT_EQ(linked.errors, std::vector<std::string>());
    EXPECT_FALSE(fs::exists(home + "/proj")) << "what stays: " << ::testing::PrintToString(Snapshot(home + "/proj"));
    EXPECT_EQ(Snapshot(stick + "/proj"), proj);
    struct stat x {}, y {};
    ASSERT_EQ(::lstat((stick + "/proj/x").c_str(), &x), 0);
    ASSERT_EQ(::lstat((stick + "/proj/y").c_str(), &y), 0);
    EXPECT_EQ(x.st_ino, y.st_ino) << "the copy split the pair";

    // The rest: c is the one file with bytes, so the copy's first progress comes once c is copied,
    // and the user writes to it then.
    const std::string go = base + "/go", done = base + "/done";
    for (const std::string& pipe : {go, done}) {
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        ASSERT_EQ(::chown(pipe.c_str(), kUser, kUser), 0);
    }
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = StartHelper(kUser, {}, Environment(env), "run-file-command", {"move", "handover:" + go + ":" + done, stick, home + "/p2"}, out[1]);
    ::close(out[1]);
    std::string said;
    std::ifstream(go) >> said;
    std::ofstream(home + "/p2/c", std::ios::app) << ", and more";
    std::ofstream(done) << "done" << std::endl;
    const std::string text = shelltest::ReadAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(text, std::to_string(S_FALSE) + "\n“p2” was moved, but these entries stay where they were: “p2/b” (a disk is mounted there); "
                                              "“p2/c” (it changed meanwhile); “p2/ro/f” (Permission denied).\n");
    EXPECT_EQ(Snapshot(home + "/p2"), (Tree{{"b/", ""}, {"b/w.jpg", ""}, {"c", "written to while it is copied, and more"}, {"ro/", ""}, {"ro/f", ""}}));
    EXPECT_EQ(Snapshot(home + "/photos"), (Tree{{"w.jpg", ""}}));
    EXPECT_EQ(Snapshot(stick + "/p2"), (Tree{{"inner/", ""}, {"inner/f", ""}, {"g", ""}, {"b/", ""}, {"b/w.jpg", ""},
                                            {"c", "written to while it is copied, and more"}, {"ro/", ""}, {"ro/f", ""}}));
    EXPECT_EQ(RecordsLeft(base + "/state"), 0);
}
