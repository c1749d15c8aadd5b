// The folders the programs keep for themselves: used only when no one else can write in them or
// replace them, removed without following a link, kept with their records when a process exits in
// the middle of its work, and swept only when their process is surely gone.
#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/UnfinishedEntries.h"
#include "platform/MessageBox.h"
#include "platform/qt/Registry.h"
#include "platform/qt/SettingsNotice.h"
#include "platform/qt/StartupChecks.h"

#include "../common/Confinement.h"
#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr uid_t kVictim = 1001, kOther = 1002;
constexpr char kRecordPrefix[] = "qvviewer-unfinished-";

std::string ReadText(const fs::path& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return {b.begin(), b.end()};
}

// ---- Helper processes: each names its folder on the first line of its output.

// Waits for a line on stdin, or for its end.
void WaitForRelease() {
    for (char c; ::read(0, &c, 1) == 1 && c != '\n';) {
    }
}

void SayLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "records PATH": a record folder whose record of PATH is dropped again (the folder holds its lock
// alone); "temp": the working folder. Exits 0 once released.
int HoldFolder(const std::vector<std::string>& args) {
    if (args.at(0) == "records") {
        const std::string record = platform::RecordUnfinishedFile(args.at(1));
        platform::ForgetUnfinishedFile(record);
        SayLine(platform::ExtractFilePath(record));
    } else {
        SayLine(platform::PrivateTempFolder());
    }
    WaitForRelease();
    return 0;
}
const bool holdRegistered = qvtest::RegisterHelper("hold-private-folder", HoldFolder);

// Makes PATH under a record, as a paste makes its copy, and names the record folder and the working
// folder. Then "exit" ends in the middle, as Qt's X connection handler does when the display goes;
// "wait" waits to be killed.
int RecordThen(const std::vector<std::string>& args) {
    const std::string record = platform::RecordUnfinishedFile(args.at(1));
    std::ofstream(args.at(1)) << "part of a paste";
    platform::IdentifyUnfinishedFile(record);
    SayLine(platform::ExtractFilePath(record));
    SayLine(platform::PrivateTempFolder());
    if (args.at(0) == "exit") std::exit(1);
    WaitForRelease();
    return 0;
}
const bool recordRegistered = qvtest::RegisterHelper("record-then", RecordThen);

// A helper process of this program, with pipes to its stdin and from its stdout.
class Helper {
public:
    // Runs as uid (with its group) when given; env replaces the environment when not empty.
    Helper(const std::string& name, const std::vector<std::string>& args, std::optional<uid_t> uid = std::nullopt,
           const std::vector<std::string>& env = {}) {
        const std::vector<std::string> command = qvtest::HelperCommand(name, args);
        std::vector<char*> argv, envp;
        for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (uid && (::setgroups(0, nullptr) != 0 || ::setresgid(*uid, *uid, *uid) != 0 ||
                        ::setresuid(*uid, *uid, *uid) != 0))
                ::_exit(126);
            ::execve(argv[0], argv.data(), env.empty() ? environ : envp.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Helper() {
        if (pid_ > 0 && status_ < 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::close(in_);
        ::close(out_);
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;

    // The next line it prints; empty once it has ended.
    std::string Line() {
        std::string line;
        for (char c; ::read(out_, &c, 1) == 1 && c != '\n';) line += c;
        return line;
    }
    void Release() { (void)!::write(in_, "\n", 1); }
    void Kill() { ::kill(pid_, SIGKILL); }
    // Its exit code; -1 after a signal.
    int Wait() {
        if (status_ < 0 && pid_ > 0) ::waitpid(pid_, &status_, 0);
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    int status_ = -1;
};

std::string WithoutSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// The user's pictures: two files, one in a folder.
void MakePictures(const fs::path& pictures) {
    fs::create_directories(pictures / "2025");
    std::ofstream(pictures / "beach.jpg") << "the user's";
    std::ofstream(pictures / "2025" / "june.jpg") << "the user's";
}

void ExpectPicturesWhole(const fs::path& pictures) {
    for (const fs::path& file : {pictures / "beach.jpg", pictures / "2025" / "june.jpg"}) {
        if (!fs::exists(file)) {
            ADD_FAILURE() << file << " is gone";
            continue;
        }
        EXPECT_EQ(ReadText(file), "the user's");
    }
}

// A process's own folder moved away and a link to the user's pictures put at its name, by anyone
// who may write in the folder above, while the process runs: its removal at exit leaves the
// pictures alone.
TEST(PrivateFolders, AFolderReplacedByALinkIsNeverFollowedAtExit) {
    const fs::path pictures = qvtest::TestDir() / "Pictures";
    for (const char* kind : {"records", "temp"}) {
        SCOPED_TRACE(kind);
        MakePictures(pictures);
        Helper helper("hold-private-folder", {kind, (pictures / ".beach.jpg.Ab12Cd").string()});
        const std::string folder = WithoutSlash(helper.Line());
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        fs::rename(folder, folder + "-moved");
        fs::create_directory_symlink(pictures, folder);
        helper.Release();
        EXPECT_EQ(helper.Wait(), 0);
        ExpectPicturesWhole(pictures);
        fs::remove(folder);
    }
}

// An exit() in the middle of a command keeps its records for the next start, which carries them
// out; the working folder, which holds no records, still goes whole.
TEST(PrivateFolders, AnExitInTheMiddleOfACommandKeepsItsRecords) {
    const fs::path dir = qvtest::TestDir() / "d", entry = dir / ".big.tif.Xy12Zw";
    fs::create_directories(dir);
    std::ofstream(dir / "big.tif") << "the user's";
    Helper helper("record-then", {"exit", entry.string()});
    const std::string records = helper.Line(), temp = helper.Line();
    EXPECT_EQ(helper.Wait(), 1);
    ASSERT_FALSE(records.empty());
    EXPECT_FALSE(fs::exists(temp)) << "the working folder goes at exit";
    ASSERT_TRUE(fs::is_directory(records)) << "the records' folder is kept";
    int recordsKept = 0;
    for (const auto& e : fs::directory_iterator(records)) recordsKept += e.path().filename() != ".lock";
    EXPECT_EQ(recordsKept, 1);
    ASSERT_TRUE(fs::exists(entry));

    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(entry)) << "the next start carries the record out";
    EXPECT_FALSE(fs::exists(records));
    EXPECT_EQ(ReadText(dir / "big.tif"), "the user's");
}

// A record kept by the version before copies written back (QVU2), here of an entry stepped aside
// from its place: the next start still carries it out.
TEST(PrivateFolders, ARecordOfTheFormBeforeIsStillCarriedOut) {
    const fs::path dir = fs::canonical(qvtest::TestDir()) / "before", entry = dir / ".big.tif.Xy12Zw";
    fs::create_directories(dir);
    Helper helper("record-then", {"exit", entry.string()});
    const std::string records = helper.Line();
    helper.Line();
    EXPECT_EQ(helper.Wait(), 1);
    ASSERT_TRUE(fs::exists(fs::path(records) / "1"));
    struct stat folder {};
    ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
    platform::EntryId id;
    ASSERT_TRUE(platform::IdentifyEntry(entry, id));
    std::string bytes;
    for (const std::string& field :
         {std::string("QVU2"), std::string("A"), entry.string(), std::to_string(folder.st_dev), std::to_string(folder.st_ino),
          std::to_string(id.dev), std::to_string(id.ino), std::string(id.born ? "1" : "0"), std::to_string(id.bornSec),
          std::to_string(id.bornNsec), std::string("0"), std::string("0"), (dir / "big.tif").string(), std::string("0")})
        bytes += field + '\0';
    std::ofstream(fs::path(records) / "1", std::ios::binary | std::ios::trunc) << bytes;

    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(ReadText(dir / "big.tif"), "part of a paste");
}

// A copy of a file's old content recorded by the version whose save wrote into the file itself
// (QVU3): the next start still writes it back while the file is the one it was taken of; a file
// removed since gets it beside its name, where the version before removed the copy.
TEST(PrivateFolders, ABackupRecordOfTheFormBeforeStillPutsTheOldContentBack) {
    for (const bool removed : {false, true}) {
        SCOPED_TRACE(removed ? "the file removed since" : "the file as the kill left it");
        const fs::path dir = fs::canonical(qvtest::TestDir()) / (removed ? "removed" : "torn");
        const fs::path copy = dir / ".a.png.Xy12Zw", file = dir / "a.png";
        fs::create_directories(dir);
        Helper helper("record-then", {"exit", copy.string()}); // the copy holds "part of a paste"
        const std::string records = helper.Line();
        helper.Line();
        EXPECT_EQ(helper.Wait(), 1);
        std::ofstream(file) << "part";
        struct stat folder {};
        ASSERT_EQ(::stat(dir.c_str(), &folder), 0);
        platform::EntryId id, target;
        ASSERT_TRUE(platform::IdentifyEntry(copy, id) && platform::IdentifyEntry(file, target));
        const auto number = [](auto n) { return std::to_string(n); };
        std::string bytes;
        for (const std::string& field :
             {std::string("QVU3"), std::string("B"), copy.string(), number(folder.st_dev), number(folder.st_ino), number(id.dev),
              number(id.ino), number(id.born ? 1 : 0), number(id.bornSec), number(id.bornNsec), std::string("0"),
              std::string("0"), file.string(), std::string("0"), number(target.dev), number(target.ino),
              number(target.born ? 1 : 0), number(target.bornSec), number(target.bornNsec), std::string("0")})
            bytes += field + '\0';
        std::ofstream(fs::path(records) / "1", std::ios::binary | std::ios::trunc) << bytes;
        if (removed) fs::remove(file);

        const std::string said = qvtest::StderrOf([] { platform::RemoveStalePrivateTempFolders(); });
        EXPECT_FALSE(fs::exists(copy));
        EXPECT_FALSE(fs::exists(records));
        if (removed) {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(ReadText(dir / "a (recovered).png"), "part of a paste");
            EXPECT_NE(said.find((dir / "a (recovered).png").string()), std::string::npos) << said;
        } else {
            EXPECT_EQ(ReadText(file), "part of a paste");
            EXPECT_EQ(said, "");
        }
    }
}

// ---- Two users: run as root, the test plays both.

fs::path FolderOf(const fs::path& path, uid_t uid, fs::perms mode) {
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), uid, uid), 0);
    fs::permissions(path, mode);
    return path;
}

// What another user does in a folder open to them: the folder moved away and a link to the
// victim's pictures put at its name. Whether it could is the folder's to say.
void ReplaceByLinkAs(uid_t uid, const std::string& folder, const fs::path& pictures) {
    const std::string moved = folder + "-moved", target = pictures.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) ::_exit(126);
        if (::rename(folder.c_str(), moved.c_str()) != 0) ::_exit(1);
        ::_exit(::symlink(target.c_str(), folder.c_str()) == 0 ? 0 : 2);
    }
    ::waitpid(pid, nullptr, 0);
}

// The folders shared with another user, as XDG_STATE_HOME or TMPDIR: the other user made
// "qvviewer" there first, open to all. The victim's records and working folder are never put
// there, and what the other user does there never reaches the victim's pictures.
TEST(PrivateFolders, AnotherUsersFolderIsNeverUsedNorFollowed) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "two";
    fs::create_directories(scene);
    qvtest::LetUsersThrough(scene);
    struct Row {
        const char* name;
        const char* kind;
        const char* sharedAs;
    };
    for (const Row& row : {Row {"state shared", "records", "XDG_STATE_HOME"}, Row {"temporary shared", "temp", "TMPDIR"}}) {
        SCOPED_TRACE(row.name);
        fs::remove_all(scene / "victim");
        fs::remove_all(scene / "shared");
        const fs::path home = FolderOf(scene / "victim" / "home", kVictim, fs::perms::owner_all);
        const fs::path pictures = home / "Pictures";
        MakePictures(pictures);
        for (const auto& e : fs::recursive_directory_iterator(home)) ::lchown(e.path().c_str(), kVictim, kVictim);
        const fs::path run = FolderOf(scene / "victim" / "run", kVictim, fs::perms::owner_all);
        const fs::path tmp = FolderOf(scene / "victim" / "tmp", kVictim, fs::perms::owner_all);
        const fs::path shared = FolderOf(scene / "shared", 0, fs::perms::all);
        FolderOf(shared / "qvviewer", kOther, fs::perms::all);

        std::vector<std::string> env {"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(),
                                      std::string(row.sharedAs) + "=" + shared.string()};
        if (std::string(row.sharedAs) != "TMPDIR") env.push_back("TMPDIR=" + tmp.string());
        for (char** e = environ; *e; ++e)
            if (std::string(*e).find("SAN_OPTIONS=") != std::string::npos) env.emplace_back(*e);
        Helper victim("hold-private-folder", {row.kind, (pictures / ".beach.jpg.Ab12Cd").string()}, kVictim, env);
        const std::string folder = WithoutSlash(victim.Line());
        ASSERT_FALSE(folder.empty()) << "the victim's process made no folder";
        EXPECT_NE(folder.rfind(shared.string() + "/", 0), 0u) << folder << " is in the folder shared with another user";

        ReplaceByLinkAs(kOther, folder, pictures);
        victim.Release();
        EXPECT_EQ(victim.Wait(), 0);
        ExpectPicturesWhole(pictures);
    }
}

// "settings write VALUE" or "settings read": prints the settings and state folders, then writes a
// setting or prints the one read; "runtime" or "state" prints that folder or why there is none.
int PlacesHelper(const std::vector<std::string>& args) {
    if (args.at(0) == "runtime" || args.at(0) == "state") {
        try {
            SayLine(args.at(0) == "runtime" ? platform::RuntimeFolder() : platform::LogFolder());
        } catch (const platform::Exception& e) {
            SayLine("none: " + e.Message());
        }
        return 0;
    }
    SayLine(platform::WindowsFolder());
    SayLine(platform::LogFolder());
    platform::TRegistry reg;
    if (!reg.OpenKey("Software\\QvViewer", args.at(1) == "write")) return 3;
    if (args.at(1) == "write") reg.WriteString("Kept", QString::fromStdString(args.at(2)));
    else SayLine(reg.ReadString("Kept").toStdString());
    return 0;
}
const bool placesRegistered = qvtest::RegisterHelper("places", PlacesHelper);

// The environment of a start as uid: the sanitizers' options, and vars.
std::vector<std::string> StartEnvironment(const std::vector<std::string>& vars) {
    std::vector<std::string> env = vars;
    env.emplace_back("PATH=/usr/bin:/bin");
    for (char** e = environ; *e; ++e)
        if (std::string(*e).find("SAN_OPTIONS=") != std::string::npos) env.emplace_back(*e);
    return env;
}

std::vector<std::string> OutputLines(const std::string& out) {
    std::vector<std::string> lines;
    std::string line;
    for (const char c : out) {
        if (c != '\n') line += c;
        else lines.push_back(std::exchange(line, std::string()));
    }
    return lines;
}

// ---- Which folder is used.

using qvtest::StderrOf;

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The state folder in each kind of place: one that is not private is passed over, saying which and
// why in one line, once; the next place is made 0700.
TEST(PrivateFolders, AFolderNotPrivateIsPassedOverWithOneLine) {
    const fs::path dir = qvtest::TestDir() / "places";
    const fs::path home = dir / "home", runtime = dir / "runtime";
    fs::create_directories(home);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const std::string inHome = (home / ".local" / "state" / "qvviewer").string();
    const bool root = ::getuid() == 0;
    // XDG_STATE_HOME of the row, made by its set-up; an empty "says" means used without a word.
    struct Row {
        const char* name;
        std::function<fs::path(const fs::path&)> make;
        bool used;
        const char* says;
        bool needsRoot = false;
    };
    const auto folder = [](const fs::path& p, fs::perms mode) {
        fs::create_directories(p);
        fs::permissions(p, mode);
        return p;
    };
    const Row rows[] = {
        {"own, private", [&](const fs::path& x) { return folder(x, fs::perms::owner_all); }, true, ""},
        {"own, others may read", [&](const fs::path& x) { folder(x / "qvviewer", static_cast<fs::perms>(0755)); return x; },
         true, ""},
        {"shared with the sticky bit", [&](const fs::path& x) { return folder(x, static_cast<fs::perms>(01777)); }, true, ""},
        {"shared", [&](const fs::path& x) { return folder(x, fs::perms::all); }, false, "may be written by other users (mode 0777)"},
        {"below a shared folder",
         [&](const fs::path& x) {
             folder(x, fs::perms::all);
             return folder(x / "mine", fs::perms::owner_all);
         },
         false, "could be replaced by other users"},
        {"qvviewer open for others to write", [&](const fs::path& x) { folder(x / "qvviewer", fs::perms::all); return x; },
         false, "qvviewer may be written by other users (mode 0777)"},
        {"qvviewer a link to a private folder of ours",
         [&](const fs::path& x) {
             fs::create_directories(x);
             fs::create_directory_symlink(folder(dir / "elsewhere", fs::perms::owner_all), x / "qvviewer");
             return x;
         },
         true, ""},
        {"qvviewer a link to a folder others may write in",
         [&](const fs::path& x) {
             fs::create_directories(x);
             fs::create_directory_symlink(folder(dir / "open-elsewhere", fs::perms::all), x / "qvviewer");
             return x;
         },
         false, "qvviewer is a symbolic link, and "},
        {"qvviewer a file",
         [&](const fs::path& x) {
             fs::create_directories(x);
             std::ofstream(x / "qvviewer") << "x";
             return x;
         },
         false, "qvviewer is not a folder"},
        {"qvviewer made first by another user",
         [&](const fs::path& x) {
             folder(x / "qvviewer", fs::perms::owner_all);
             EXPECT_EQ(::chown((x / "qvviewer").c_str(), kOther, kOther), 0);
             return x;
         },
         false, "qvviewer belongs to another user", true},
        {"another user's",
         [&](const fs::path& x) {
             folder(x, static_cast<fs::perms>(0755));
             EXPECT_EQ(::chown(x.c_str(), kOther, kOther), 0);
             return x;
         },
         false, "belongs to another user", true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.needsRoot && !root) {
            std::printf("row \"%s\" skipped: another user needs root to make\n", row.name);
            continue;
        }
        const fs::path xdg = row.make(dir / ("xdg" + std::to_string(index++)));
        ::setenv("XDG_STATE_HOME", xdg.c_str(), 1);
        std::string used;
        const std::string said = StderrOf([&] { used = platform::LogFolder(); });
        EXPECT_EQ(used, row.used ? (xdg / "qvviewer").string() : inHome);
        if (row.used) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(Lines(said), 1) << said;
            EXPECT_NE(said.find(xdg.string()), std::string::npos) << said;
            EXPECT_NE(said.find(row.says), std::string::npos) << said;
            EXPECT_NE(said.find("using " + inHome), std::string::npos) << said;
            EXPECT_EQ(StderrOf([] { platform::LogFolder(); }), "") << "said once";
        }
    }
    struct stat st {};
    for (const fs::path& made : {home / ".local", home / ".local" / "state", fs::path(inHome)}) {
        ASSERT_EQ(::lstat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << made;
    }

    // The home folder's place passed over too: the last place is in the runtime folder.
    fs::permissions(home / ".local" / "state", fs::perms::all);
    ::setenv("XDG_STATE_HOME", folder(dir / "open", fs::perms::all).c_str(), 1);
    std::string used;
    const std::string said = StderrOf([&] { used = platform::LogFolder(); });
    EXPECT_EQ(used, (runtime / "qvviewer-state").string());
    EXPECT_EQ(Lines(said), 2) << said;

    if (!root) return;
    // No private place at all: the runtime folder refused, and its fallbacks in TMPDIR and /tmp
    // made by another user.
    const fs::path tmp = folder(dir / "tmp", fs::perms::owner_all);
    FolderOf(tmp / "qvviewer-0", kOther, fs::perms::owner_all);
    qvtest::Confinement confined;
    confined.privateTmp = true;
    confined.folders.push_back({"/tmp/qvviewer-0", kOther, kOther, 0700});
    const auto r = qvtest::Run(qvtest::ConfinedCommand(confined, qvtest::HelperCommand("places", {"state"})),
                               StartEnvironment({"HOME=" + home.string(), "TMPDIR=" + tmp.string(),
                                                 "XDG_RUNTIME_DIR=" + (dir / "open").string(), "XDG_STATE_HOME=" + (dir / "open").string()}));
    EXPECT_EQ(r.out.rfind("none: No private folder can be used: ", 0), 0u) << r.out << r.err;
    EXPECT_NE(r.out.find(inHome + " could be replaced by other users"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find((tmp / "qvviewer-0").string() + " belongs to another user"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/tmp/qvviewer-0 belongs to another user"), std::string::npos) << r.out;
}

// The settings follow the same rule, and the settings store and the system folder go with the
// folder chosen.
TEST(PrivateFolders, SettingsInASharedFolderGoToTheHomeFolder) {
    const fs::path dir = qvtest::TestDir(), shared = dir / "shared-config";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    ::setenv("XDG_CONFIG_HOME", shared.c_str(), 1);
    const std::string expected = std::string(std::getenv("HOME")) + "/.config/qvviewer";
    StderrOf([&] {
        EXPECT_EQ(platform::WindowsFolder(), expected);
        EXPECT_EQ(platform::SystemFolder(), expected + "/system");
        EXPECT_EQ(platform::TRegistry::StoreFolder().toStdString(), expected + "/registry");
    });
    EXPECT_TRUE(fs::is_directory(expected + "/system"));
}

// Settings that can only be kept in the runtime folder last until logout: the first window says so
// once for as long as they last (both programs share the telling), and again in the next session.
TEST(PrivateFolders, SettingsThatDoNotOutlastTheSessionAreToldOnceASession) {
    const fs::path dir = qvtest::TestDir();
    const fs::path shared = dir / "shared";
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    ::setenv("XDG_CONFIG_HOME", shared.c_str(), 1);
    ::setenv("HOME", shared.c_str(), 1);
    std::vector<std::string> told;
    const auto previous = platform::SetMessageBoxHook([&](const std::string& text, const std::string&, platform::MsgBoxButtons) {
        told.push_back(text);
        return platform::MsgBoxResult::OK;
    });
    const auto start = [&] {
        StderrOf([] { platform::TellWhenSettingsDoNotLast(); });
        QCoreApplication::processEvents();
    };
    const fs::path kept = fs::path(std::getenv("XDG_RUNTIME_DIR")) / "qvviewer-config";
    start();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].rfind("Your settings are kept only until you log out.", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("your settings are kept in " + kept.string() + ", which is emptied when you log out"), std::string::npos)
        << told[0];
    EXPECT_NE(told[0].find(shared.string() + " may be written by other users (mode 0777)"), std::string::npos) << told[0];
    start();
    EXPECT_EQ(told.size(), 1u) << "told again in the same session";
    fs::remove_all(kept); // a logout empties the runtime folder
    start();
    EXPECT_EQ(told.size(), 2u) << "not told in the next session";
    platform::SetMessageBoxHook(previous);
}

// A home folder comes from HOME when that is an absolute path, else from the user database; never /tmp.
TEST(PrivateFolders, TheHomeFolderWithoutHomeIsTheUsersOwn) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const std::string own = entry->pw_dir;
    const struct {
        const char* home; // nullptr: unset
        std::string expected;
    } rows[] = {{"/srv/photos/", "/srv/photos"}, {nullptr, own}, {"", own}, {"relative/home", own}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.home ? row.home : "(unset)");
        row.home ? ::setenv("HOME", row.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(platform::HomeFolder(), row.expected);
        platform::SettleHomeFolder();
        EXPECT_EQ(std::string(std::getenv("HOME")), row.expected) << "Qt and started programs see the same";
    }
}

// ---- A user's own private group, and the places when none is private.

// On a system with a private group per user and umask 002, ~/.config and ~/.local/state are
// writable by the user's own group: with the user its one member, they are used, and settings
// written by one start are read by the next. With another member in that group they are passed
// over, saying why.
TEST(PrivateFolders, FoldersWritableByTheUsersOwnPrivateGroupAreUsed) {
    if (::getuid() != 0) GTEST_SKIP() << "a user database with a private group is needed: run as root to make one";
    const fs::path scene = qvtest::TestDir() / "group";
    const fs::path home = FolderOf(scene / "home", kVictim, static_cast<fs::perms>(0750));
    for (const fs::path& made : {home / ".config", home / ".local", home / ".local" / "state"})
        FolderOf(made, kVictim, static_cast<fs::perms>(0775));
    const fs::path run = FolderOf(scene / "run", kVictim, fs::perms::owner_all);
    qvtest::LetUsersThrough(scene);
    const std::vector<std::string> env =
        StartEnvironment({"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(), "TMPDIR=" + run.string()});
    struct Row {
        const char* name;
        const char* userGroup; // the group entry of the user's group (gid 1001)
        bool used;
    };
    const Row rows[] = {
        {"the user alone", "user:x:1001:", true},
        {"the user named as its member", "user:x:1001:user", true},
        {"another member too", "user:x:1001:user,other", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(home / ".config" / "qvviewer");
        fs::remove_all(home / ".local" / "state" / "qvviewer");
        fs::remove_all(run / "qvviewer-config");
        fs::remove_all(run / "qvviewer-state");
        qvtest::Confinement as;
        as.uid = kVictim;
        as.gid = kVictim;
        as.binds = qvtest::UserDatabase(scene / "db", {"user:x:1001:1001::" + home.string() + ":/bin/sh", "other:x:1002:1002::/:/bin/sh"},
                                        {row.userGroup, "other:x:1002:"});
        const std::string config = (row.used ? home / ".config" / "qvviewer" : run / "qvviewer-config").string();
        const std::string state = (row.used ? home / ".local" / "state" / "qvviewer" : run / "qvviewer-state").string();

        const auto first = qvtest::Run(qvtest::ConfinedCommand(as, qvtest::HelperCommand("places", {"settings", "write", "blue"})), env);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(OutputLines(first.out), (std::vector<std::string> {config, state})) << first.err;
        if (row.used) {
            EXPECT_EQ(first.err, "");
        } else {
            EXPECT_NE(first.err.find(".config may be written by other users (mode 0775; its group has members other than you)"),
                      std::string::npos)
                << first.err;
            EXPECT_NE(first.err.find("state may be written by other users"), std::string::npos) << first.err;
        }
        const auto second = qvtest::Run(qvtest::ConfinedCommand(as, qvtest::HelperCommand("places", {"settings", "read"})), env);
        ASSERT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(OutputLines(second.out), (std::vector<std::string> {config, state, "blue"})) << second.err;
    }
}

// The settings and state folders linked into the user's dotfiles folder, as dotfile managers lay
// them out: followed, run as the user, when the link is the user's and leads to a private folder
// of the user's that no one else can rename or replace, and every link on the way there is the
// user's or root's in a folder no one else can change; settings written by one start are read by
// the next and kept in the dotfiles. Any other link is passed over, saying why, and nothing is
// written through it.
TEST(PrivateFolders, FoldersLinkedIntoTheUsersDotfilesAreFollowedWhenWhatTheyLeadToIsPrivate) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "dotfiles";
    const fs::path home = scene / "home", dotfiles = home / "dotfiles", run = scene / "run";
    const fs::path team = scene / "team", shared = scene / "shared";
    const fs::path config = home / ".config" / "qvviewer", state = home / ".local" / "state" / "qvviewer";
    constexpr gid_t kTeam = 1003; // the user's and the other user's
    qvtest::LetUsersThrough(scene);
    const std::vector<std::string> env =
        StartEnvironment({"HOME=" + home.string(), "XDG_RUNTIME_DIR=" + run.string(), "TMPDIR=" + run.string()});
    // A link to the dotfiles folder, of owner, at at.
    const auto dots = [&](const fs::path& at, const fs::path& to, uid_t owner) {
        fs::create_directory_symlink(to, at);
        EXPECT_EQ(::lchown(at.c_str(), owner, owner), 0);
        return at;
    };
    const auto teamFolder = [&] {
        FolderOf(team, 0, static_cast<fs::perms>(0775));
        EXPECT_EQ(::chown(team.c_str(), 0, kTeam), 0);
        fs::permissions(team, static_cast<fs::perms>(02775));
        return dots(team / "dots", dotfiles, kVictim);
    };
    const std::string teamMayWrite =
        " could be replaced by other users: " + team.string() + " may be written by other users (mode 2775; its group has members other than you)";
    struct Row {
        const char* name;
        fs::path target;   // of both links, below the dotfiles folder
        unsigned mode;     // of the folders the links lead to
        unsigned dotMode;  // of the dotfiles folder
        uid_t linkOwner;
        uid_t targetOwner;
        std::string says;  // empty: followed
        // Where the links lead in place of the dotfiles folder: a link to it that the row makes.
        std::function<fs::path()> way = nullptr;
        bool linkedAbove = false; // ~/.config and ~/.local/state are the links, to the folders above the targets
    };
    const Row rows[] = {
        {"a private folder of the user's", "qvviewer", 0755, 0755, kVictim, kVictim, ""},
        {"a folder others may write in", "qvviewer", 0777, 0755, kVictim, kVictim, " may be written by other users (mode 0777)"},
        {"a folder in one others may write in", "qvviewer", 0700, 0777, kVictim, kVictim, " could be replaced by other users: "},
        {"another user's folder", "qvviewer", 0700, 0755, kVictim, kOther, " belongs to another user"},
        {"nothing", "gone", 0700, 0755, kVictim, kVictim, " does not exist"},
        {"a folder of the user's, by another user's link", "qvviewer", 0700, 0755, kOther, kVictim, " is a symbolic link of another user's"},
        {"through the user's link in a folder of the user's", "qvviewer", 0700, 0755, kVictim, kVictim, "",
         [&] { return dots(FolderOf(home / "links", kVictim, static_cast<fs::perms>(0755)) / "dots", "../dotfiles", kVictim); }},
        {"through the user's link in a team's folder", "qvviewer", 0700, 0755, kVictim, kVictim, (team / "dots").string() + teamMayWrite,
         teamFolder},
        {"through another user's link in a shared folder with the sticky bit", "qvviewer", 0700, 0755, kVictim, kVictim,
         (shared / "dots").string() + " is a symbolic link of another user's",
         [&] { return dots(FolderOf(shared, 0, static_cast<fs::perms>(01777)) / "dots", dotfiles, kOther); }},
        {"through links that lead round in a loop", "qvviewer", 0700, 0755, kVictim, kVictim, " cannot be looked at",
         [&] {
             const fs::path links = FolderOf(home / "links", kVictim, static_cast<fs::perms>(0755));
             dots(links / "round", "dots", kVictim);
             return dots(links / "dots", "round", kVictim);
         }},
        {"above, through the user's link in a team's folder", "qvviewer", 0700, 0755, kVictim, kVictim,
         (team / "dots").string() + teamMayWrite, teamFolder, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const fs::path& made : {home, run, team, shared}) fs::remove_all(made);
        FolderOf(home, kVictim, static_cast<fs::perms>(0755));
        for (const fs::path& made : {home / ".config", home / ".local", home / ".local" / "state"})
            FolderOf(made, kVictim, static_cast<fs::perms>(0755));
        FolderOf(run, kVictim, fs::perms::owner_all);
        FolderOf(dotfiles, kVictim, static_cast<fs::perms>(row.dotMode));
        for (const char* kind : {"config", "state"}) {
            FolderOf(dotfiles / kind / "qvviewer", row.targetOwner, static_cast<fs::perms>(row.mode));
            ::chown((dotfiles / kind).c_str(), kVictim, kVictim);
        }
        const fs::path way = row.way ? row.way() : dotfiles;
        // The links and where each leads.
        std::vector<std::pair<fs::path, fs::path>> links = {{config, way / "config" / row.target}, {state, way / "state" / row.target}};
        if (row.linkedAbove) {
            fs::remove_all(home / ".config");
            fs::remove_all(home / ".local" / "state");
            links = {{config.parent_path(), way / "config"}, {state.parent_path(), way / "state"}};
        }
        for (const auto& [link, to] : links) dots(link, to, row.linkOwner);
        qvtest::Confinement as;
        as.uid = kVictim;
        as.gid = kVictim;
        as.groups = {kTeam};
        as.binds = qvtest::UserDatabase(scene / "db", {"user:x:1001:1001::" + home.string() + ":/bin/sh", "other:x:1002:1002::/:/bin/sh"},
                                        {"user:x:1001:", "other:x:1002:", "team:x:1003:user,other"});
        const bool followed = row.says.empty();
        const std::vector<std::string> used = {followed ? config.string() : (run / "qvviewer-config").string(),
                                               followed ? state.string() : (run / "qvviewer-state").string()};

        const auto first = qvtest::Run(qvtest::ConfinedCommand(as, qvtest::HelperCommand("places", {"settings", "write", "blue"})), env);
        ASSERT_EQ(first.exitCode, 0) << first.err;
        EXPECT_EQ(OutputLines(first.out), used) << first.err;
        if (followed) {
            EXPECT_EQ(first.err, "");
            EXPECT_TRUE(fs::is_directory(dotfiles / "config" / "qvviewer" / "registry")) << "the settings are kept in the dotfiles";
        } else {
            for (const fs::path& folder : {config, state}) {
                const std::string why = folder.string() + (row.linkedAbove             ? " could be replaced by other users: "
                                                           : row.linkOwner == kVictim ? " is a symbolic link"
                                                                                      : "");
                EXPECT_NE(first.err.find(why), std::string::npos) << first.err;
            }
            EXPECT_NE(first.err.find(row.says), std::string::npos) << first.err;
        }
        const auto second = qvtest::Run(qvtest::ConfinedCommand(as, qvtest::HelperCommand("places", {"settings", "read"})), env);
        ASSERT_EQ(second.exitCode, 0) << second.err;
        EXPECT_EQ(OutputLines(second.out), (std::vector<std::string> {used[0], used[1], "blue"})) << second.err;
        for (const char* kind : {"config", "state"})
            EXPECT_TRUE(followed || fs::is_empty(dotfiles / kind / "qvviewer")) << kind << ": written in the dotfiles through a refused link";
    }
}

// Without XDG_RUNTIME_DIR the runtime folder is "qvviewer-UID" in TMPDIR, then in /tmp: one that
// another user made first, a link, or one in a TMPDIR others may rename it out of is passed over
// for the next; with none left there is none, and the reason names each.
TEST(PrivateFolders, ARefusedRuntimeFolderFallsBackToTmpAndThenToNone) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "runtime";
    fs::create_directories(scene);
    qvtest::LetUsersThrough(scene);
    const std::string inTmp = "/tmp/qvviewer-1001";
    struct Row {
        const char* name;
        std::function<fs::path(const fs::path&)> tmpdir; // made under the row's folder
        bool tmpTaken;                                   // another user made /tmp/qvviewer-1001 first
        const char* says;
    };
    const auto taken = [](const fs::path& p) {
        FolderOf(p / "qvviewer-1001", kOther, fs::perms::owner_all);
        return p;
    };
    const Row rows[] = {
        {"TMPDIR's made first by another user", [&](const fs::path& x) { return taken(FolderOf(x, kVictim, fs::perms::owner_all)); },
         false, "qvviewer-1001 belongs to another user"},
        {"TMPDIR's a link",
         [&](const fs::path& x) {
             FolderOf(x, kVictim, fs::perms::owner_all);
             fs::create_directory_symlink(FolderOf(x / "mine", kVictim, fs::perms::owner_all), x / "qvviewer-1001");
             return x;
         },
         false, "qvviewer-1001 is a symbolic link"},
        {"TMPDIR open to all without the sticky bit", [&](const fs::path& x) { return FolderOf(x, 0, fs::perms::all); }, false,
         "could be replaced by other users"},
        {"both made first by another user", [&](const fs::path& x) { return taken(FolderOf(x, kVictim, fs::perms::owner_all)); },
         true, "belongs to another user"},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path tmpdir = row.tmpdir(scene / ("t" + std::to_string(index++)));
        qvtest::Confinement as;
        as.uid = kVictim;
        as.gid = kVictim;
        as.privateTmp = true;
        if (row.tmpTaken) as.folders.push_back({inTmp, kOther, kOther, 0700});
        const auto r = qvtest::Run(qvtest::ConfinedCommand(as, qvtest::HelperCommand("places", {"runtime"})),
                                   StartEnvironment({"TMPDIR=" + tmpdir.string()}));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> lines = OutputLines(r.out);
        ASSERT_EQ(lines.size(), 1u) << r.out << r.err;
        if (row.tmpTaken) {
            EXPECT_EQ(lines[0].rfind("none: ", 0), 0u) << lines[0];
            EXPECT_NE(lines[0].find((tmpdir / "qvviewer-1001").string() + " " + row.says), std::string::npos) << lines[0];
            EXPECT_NE(lines[0].find(inTmp + " belongs to another user"), std::string::npos) << lines[0];
        } else {
            EXPECT_EQ(lines[0], inTmp);
            EXPECT_NE(r.err.find(row.says), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("using " + inTmp), std::string::npos) << r.err;
        }
    }
}

// "record-twice FILLER PATH": records PATH while FILLER fills the disk of the records' places,
// then again once FILLER is gone (a folder of it); prints each record or why there is none.
int RecordTwice(const std::vector<std::string>& args) {
    for (int round = 0; round < 2; ++round) {
        if (round == 1) fs::remove_all(args.at(0));
        std::string why;
        const std::string record = platform::RecordUnfinishedFile(args.at(1), &why);
        SayLine(record.empty() ? "none: " + why : "kept");
        platform::ForgetUnfinishedFile(record);
    }
    return 0;
}
const bool recordTwiceRegistered = qvtest::RegisterHelper("record-twice", RecordTwice);

// The records' folder cannot be made while the disk that would hold it is full; once there is room
// again, the next command of the same process has its records.
TEST(PrivateFolders, ARecordsFolderThatCouldNotBeMadeIsTriedAgain) {
    const fs::path disk = qvtest::TestDir() / "disk";
    qvtest::SmallDisk small(disk, "256k,nr_inodes=64");
    if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small file system here (the tests run as root)";
    const fs::path state = disk / "state", runtime = disk / "runtime", filler = disk / "filler";
    // The folders themselves are made before the disk fills; the records' folder in them is not.
    fs::create_directories(state / "qvviewer");
    fs::permissions(state / "qvviewer", fs::perms::owner_all);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    // Full to its last block and its last inode: a folder cannot be made either.
    fs::create_directories(filler);
    {
        std::ofstream fill(filler / "blocks", std::ios::binary);
        const std::string block(1 << 16, 'f');
        while (fill.write(block.data(), block.size())) {
        }
    }
    for (int i = 0; ::mkdir((filler / std::to_string(i)).c_str(), 0700) == 0; ++i) {
    }
    std::vector<std::string> env = StartEnvironment({"HOME=" + disk.string(), "XDG_STATE_HOME=" + state.string(),
                                                     "XDG_RUNTIME_DIR=" + runtime.string(), "TMPDIR=" + runtime.string()});
    const auto r = qvtest::Run(qvtest::HelperCommand("record-twice", {filler.string(), (disk / ".a.png.Ab12Cd").string()}), env);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = OutputLines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out << r.err;
    EXPECT_EQ(lines[0].rfind("none: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("is full"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "kept");
}

// ---- Record folders on a disk that several machines share.

struct Named {
    std::string machine, boot;
};

// The machine and boot in a record folder's name: "<prefix><machine>-<boot>-XXXXXX".
bool ReadName(const std::string& name, Named& out) {
    const std::size_t prefix = sizeof kRecordPrefix - 1, tail = 1 + 32 + 1 + 6;
    if (name.rfind(kRecordPrefix, 0) != 0 || name.size() <= prefix + tail) return false;
    out.machine = name.substr(prefix, name.size() - prefix - tail);
    out.boot = name.substr(name.size() - tail + 1, 32);
    return true;
}

// A record folder of a process killed after it made an entry, moved to the name row gives it.
// Another machine's process may be alive whatever the disk's locks say, so its folder is never
// swept; one of an earlier boot of this machine is surely gone; one of this boot without a lock
// may be between its making and its locking.
TEST(PrivateFolders, RecordFoldersAreSweptOnlyWhenTheirMachineSaysTheProcessIsGone) {
    const fs::path dir = qvtest::TestDir() / "d";
    fs::create_directories(dir);
    struct Row {
        const char* name;
        std::function<std::string(const Named&)> rename; // the folder's new name
        bool lockless, old, swept;
    };
    const auto flipped = [](std::string boot) {
        boot[0] = boot[0] == '0' ? '1' : '0';
        return boot;
    };
    const Row rows[] = {
        {"named without machine and boot", [](const Named&) { return std::string(kRecordPrefix) + "Ab12Cd"; }, false, false, true},
        {"another machine's, unlocked and old",
         [](const Named& n) { return std::string(kRecordPrefix) + "another-host-" + n.boot + "-Ab12Cd"; }, false, true, false},
        {"this machine's, an earlier boot, lockless",
         [&](const Named& n) { return std::string(kRecordPrefix) + n.machine + "-" + flipped(n.boot) + "-Ab12Cd"; }, true,
         false, true},
        {"this machine's, this boot, lockless and young",
         [](const Named& n) { return std::string(kRecordPrefix) + n.machine + "-" + n.boot + "-Ab12Cd"; }, true, false,
         false},
    };
    std::vector<fs::path> entries, folders;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path entry = dir / (".photo" + std::to_string(entries.size()) + ".png.Ab12Cd");
        Helper helper("record-then", {"wait", entry.string()});
        const fs::path made = WithoutSlash(helper.Line());
        helper.Kill();
        helper.Wait();
        Named named;
        ASSERT_TRUE(ReadName(made.filename().string(), named)) << made << " names no machine and boot";
        ASSERT_FALSE(named.machine.empty());
        const fs::path folder = made.parent_path() / row.rename(named);
        fs::rename(made, folder);
        if (row.lockless) fs::remove(folder / ".lock");
        if (row.old) {
            const timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimes(folder.c_str(), old), 0);
        }
        entries.push_back(entry);
        folders.push_back(folder);
    }
    platform::SweepUnfinishedEntries();
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(fs::exists(entries[i]), !rows[i].swept);
        EXPECT_EQ(fs::exists(folders[i]), !rows[i].swept);
    }
}

} // namespace
