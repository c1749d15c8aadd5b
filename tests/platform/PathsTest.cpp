#include "platform/Paths.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/UnfinishedEntries.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/mount.h>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

extern char** environ;

namespace {

TEST(Paths, FileNameParts) {
    const struct {
        const char* in;
        const char* name;
        const char* ext;
        const char* path;
        const char* asBmp;
    } cases[] = {
        {"/home/u/pic.jpg", "pic.jpg", ".jpg", "/home/u/", "/home/u/pic.bmp"},
        {"pic", "pic", "", "", "pic.bmp"},
        {"a.tar.gz", "a.tar.gz", ".gz", "", "a.tar.bmp"},
        {"/v1.2/readme", "readme", "", "/v1.2/", "/v1.2/readme.bmp"}, // a dot in a folder is no extension
        {"/home/u/.hidden", ".hidden", ".hidden", "/home/u/", "/home/u/.bmp"},
        {"dir/", "", "", "dir/", "dir/.bmp"},
        {"name.", "name.", ".", "", "name.bmp"},
        {"C:\\x\\y.gif", "C:\\x\\y.gif", ".gif", "", "C:\\x\\y.bmp"}, // "\" is an ordinary character here
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ExtractFileName(c.in), c.name) << c.in;
        EXPECT_EQ(platform::ExtractFileExt(c.in), c.ext) << c.in;
        EXPECT_EQ(platform::ExtractFilePath(c.in), c.path) << c.in;
        EXPECT_EQ(platform::ChangeFileExt(c.in, ".bmp"), c.asBmp) << c.in;
    }
    EXPECT_EQ(platform::ChangeFileExt("x/a.b", ""), "x/a");
}

TEST(Paths, ProgramFolderHoldsTheTestProgram) {
    const std::string folder = platform::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    EXPECT_EQ(folder + platform::ExtractFileName(platform::ProgramFileName()), platform::ProgramFileName());
    EXPECT_EQ(platform::ExtractFileName(platform::ProgramFileName()), "test_platform");
}

TEST(Paths, PrivateTempFolderIsOwnedAndClosed) {
    // Working bitmaps are big: they go under TMPDIR, never into the RAM-backed runtime folder.
    const std::string tmp = std::getenv("TMPDIR");
    const std::string folder = platform::PrivateTempFolder();
    EXPECT_EQ(folder, platform::PrivateTempFolder()) << "one folder per process";
    EXPECT_EQ(platform::ExtractFilePath(folder.substr(0, folder.size() - 1)), tmp + "/");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A process that makes its private folder, names it on stdout and waits to be killed.
int HoldTempFolder(const std::vector<std::string>&) {
    std::printf("%s\n", platform::PrivateTempFolder().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool holderRegistered = qvtest::RegisterHelper("hold-temp-folder", HoldTempFolder);

struct Holder {
    pid_t pid = -1;
    std::string folder;
};

// Starts a helper that names a path on the first line of its output and waits to be killed.
Holder StartHolder(const std::filesystem::path& out, const std::string& helper = "hold-temp-folder",
                   const std::vector<std::string>& args = {}) {
    const auto command = qvtest::HelperCommand(helper, args);
    std::vector<char*> argv;
    for (const auto& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Holder h;
    EXPECT_EQ(posix_spawn(&h.pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    for (int i = 0; i < 3000 && h.folder.empty(); ++i) { // up to 30 s on a loaded machine
        std::ifstream in(out);
        std::getline(in, h.folder);
        if (h.folder.empty() || (helper == "hold-temp-folder" && h.folder.back() != '/')) {
            h.folder.clear();
            ::usleep(10000);
        }
    }
    return h;
}

TEST(Paths, StaleTempFoldersGoWhenTheirProcessHasEnded) {
    namespace fs = std::filesystem;
    const fs::path tmp = std::getenv("TMPDIR");
    Holder live = StartHolder(qvtest::TestDir() / "live.txt");
    Holder dead = StartHolder(qvtest::TestDir() / "dead.txt");
    ASSERT_FALSE(live.folder.empty());
    ASSERT_FALSE(dead.folder.empty());
    ::kill(dead.pid, SIGKILL); // a crash: no exit handler removes its folder
    ::waitpid(dead.pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(dead.folder));

    // Folders without a lock: a process may be between making and locking one, so only old ones go.
    fs::create_directory(tmp / "qvviewer-tmp-young");
    fs::create_directory(tmp / "qvviewer-tmp-old");
    const timeval old[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimes((tmp / "qvviewer-tmp-old").c_str(), old), 0);
    // Not ours to judge: a link, a plain file, another program's folder.
    fs::create_directory(tmp / "elsewhere");
    ::utimes((tmp / "elsewhere").c_str(), old);
    fs::create_directory_symlink(tmp / "elsewhere", tmp / "qvviewer-tmp-link");
    std::ofstream(tmp / "qvviewer-tmp-file") << "x";
    fs::create_directory(tmp / "qvviewer-1000");
    ::utimes((tmp / "qvviewer-1000").c_str(), old);

    const std::string own = platform::PrivateTempFolder();
    // Counted under our own TMPDIR only: /tmp may hold folders of other runs on this machine.
    EXPECT_EQ(platform::RemoveStalePrivateTempFolders(tmp), 2);
    EXPECT_FALSE(fs::exists(dead.folder));
    EXPECT_FALSE(fs::exists(tmp / "qvviewer-tmp-old"));
    EXPECT_TRUE(fs::exists(live.folder));
    EXPECT_TRUE(fs::exists(own));
    EXPECT_TRUE(fs::exists(tmp / "qvviewer-tmp-young"));
    EXPECT_TRUE(fs::exists(tmp / "elsewhere"));
    EXPECT_TRUE(fs::is_symlink(tmp / "qvviewer-tmp-link"));
    EXPECT_TRUE(fs::exists(tmp / "qvviewer-tmp-file"));
    EXPECT_TRUE(fs::exists(tmp / "qvviewer-1000")) << "the runtime folder's name is no working folder";

    ::kill(live.pid, SIGKILL);
    ::waitpid(live.pid, nullptr, 0);
    EXPECT_EQ(platform::RemoveStalePrivateTempFolders(tmp), 1);
    EXPECT_FALSE(fs::exists(live.folder));
}

// A save half-way through: the temporary file beside the target written in part, its name on stdout.
int HoldUnfinishedSave(const std::vector<std::string>& args) {
    platform::AtomicFileWriter writer(args.at(0));
    const std::vector<std::uint8_t> part(100000, 7);
    writer.GetStream().WriteBuffer(part.data(), part.size());
    static_cast<platform::FileStream&>(writer.GetStream()).Flush();
    std::printf("%s\n", writer.TempPath().c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool saveRegistered = qvtest::RegisterHelper("hold-unfinished-save", HoldUnfinishedSave);

TEST(Paths, UnfinishedSavesOfEndedProcessesAreSweptWithTheirFolders) {
    namespace fs = std::filesystem;
    const fs::path target = qvtest::TestDir() / "picture.png";
    qvtest::WriteFileBytes(target, {1, 2, 3});
    Holder live = StartHolder(qvtest::TestDir() / "live.txt", "hold-unfinished-save", {target.string()});
    Holder dead = StartHolder(qvtest::TestDir() / "dead.txt", "hold-unfinished-save", {target.string()});
    ASSERT_TRUE(fs::exists(live.folder));
    ASSERT_TRUE(fs::exists(dead.folder));
    EXPECT_EQ(fs::path(dead.folder).parent_path(), target.parent_path());
    ::kill(dead.pid, SIGKILL);
    ::waitpid(dead.pid, nullptr, 0);

    // A file of the same shape that no record names belongs to someone else.
    const fs::path unrecorded = qvtest::TestDir() / ".picture.png.AbCdEf";
    qvtest::WriteFileBytes(unrecorded, {9});
    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(dead.folder)) << "the killed save's temporary file goes at the next start";
    EXPECT_TRUE(fs::exists(live.folder)) << "a running save is left alone";
    EXPECT_TRUE(fs::exists(unrecorded));
    EXPECT_EQ(qvtest::ReadFileBytes(target), (std::vector<std::uint8_t>{1, 2, 3}));

    ::kill(live.pid, SIGKILL);
    ::waitpid(live.pid, nullptr, 0);
    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(live.folder));
}

// A file command killed while it makes replacements beside their targets: a folder copied in part
// and a link, each recorded before it is made; names the folder holding them on stdout.
int HoldUnfinishedReplacements(const std::vector<std::string>& args) {
    namespace fs = std::filesystem;
    const fs::path dir = args.at(0);
    const fs::path folder = dir / ".Holidays.1a2b3c", link = dir / ".shortcut.4d5e6f";
    const std::string record = platform::RecordUnfinishedFile(folder.string());
    fs::create_directory(folder);
    platform::IdentifyUnfinishedFile(record);
    fs::create_directories(folder / "2025" / "June");
    std::ofstream(folder / "2025" / "June" / "beach.jpg") << "part of a copy";
    fs::create_symlink(dir / "kept.txt", folder / "to-kept");
    const std::string linkRecord = platform::RecordUnfinishedFile(link.string());
    fs::create_symlink(dir / "kept.txt", link);
    platform::IdentifyUnfinishedFile(linkRecord);
    std::printf("%s\n", dir.c_str());
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool replacementsRegistered = qvtest::RegisterHelper("hold-unfinished-replacements", HoldUnfinishedReplacements);

TEST(Paths, UnfinishedReplacementsOfAKilledFileCommandAreSweptButNotWhatTheyLinkTo) {
    namespace fs = std::filesystem;
    const fs::path dir = qvtest::TestDir() / "target";
    fs::create_directories(dir);
    std::ofstream(dir / "kept.txt") << "the user's";
    Holder dead = StartHolder(qvtest::TestDir() / "dead.txt", "hold-unfinished-replacements", {dir.string()});
    ASSERT_EQ(dead.folder, dir.string());
    ::kill(dead.pid, SIGKILL);
    ::waitpid(dead.pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(dir / ".Holidays.1a2b3c" / "2025" / "June" / "beach.jpg"));

    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".Holidays.1a2b3c"))) << "the part-copied folder goes whole";
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / ".shortcut.4d5e6f"))) << "the link goes";
    const std::vector<std::uint8_t> kept = qvtest::ReadFileBytes(dir / "kept.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "the user's") << "what the links led to stays";
}

// A process that records entries and waits to be killed: "intent:PATH" records one about to be
// made (and makes none), "made:PATH" records a file, makes it and names it in its record.
int HoldRecordedEntries(const std::vector<std::string>& args) {
    for (const std::string& a : args) {
        const std::string path = a.substr(a.find(':') + 1);
        const std::string record = platform::RecordUnfinishedFile(path);
        if (a.rfind("made:", 0) != 0) continue;
        std::ofstream(path) << "ours";
        platform::IdentifyUnfinishedFile(record);
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) ::pause();
}
const bool recordedRegistered = qvtest::RegisterHelper("hold-recorded-entries", HoldRecordedEntries);

void KillHolder(const std::vector<std::string>& args) {
    Holder h = StartHolder(qvtest::TestDir() / "holder.txt", "hold-recorded-entries", args);
    ASSERT_EQ(h.folder, "ready");
    ::kill(h.pid, SIGKILL);
    ::waitpid(h.pid, nullptr, 0);
}

std::string ReadText(const std::filesystem::path& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return {b.begin(), b.end()};
}

// The sweep removes only the entries the killed process made: by their real place, not through a
// folder link re-pointed since, not a user's file already at a name about to be used, and never an
// entry at a visible name, whatever a record says.
TEST(Paths, TheSweepRemovesOnlyWhatTheRecordsName) {
    namespace fs = std::filesystem;
    const fs::path dir = qvtest::TestDir();
    fs::create_directories(dir / "A");
    fs::create_directories(dir / "B");
    fs::create_symlink(dir / "A", dir / "L");
    std::ofstream(dir / "A" / ".taken.png.AB12CD") << "the user's";
    KillHolder({"made:" + (dir / "L" / ".photo.png.123456").string(), "intent:" + (dir / "A" / ".taken.png.AB12CD").string(),
                "made:" + (dir / "A" / "visible.png").string()});
    ASSERT_TRUE(fs::exists(dir / "A" / ".photo.png.123456"));

    fs::remove(dir / "L");
    fs::create_symlink(dir / "B", dir / "L");
    std::ofstream(dir / "B" / ".photo.png.123456") << "the user's";
    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(dir / "A" / ".photo.png.123456")) << "the killed process's file goes from where it is";
    EXPECT_EQ(ReadText(dir / "B" / ".photo.png.123456"), "the user's") << "the link leads elsewhere now";
    EXPECT_EQ(ReadText(dir / "A" / ".taken.png.AB12CD"), "the user's") << "it was there before the record";
    EXPECT_TRUE(fs::exists(dir / "A" / "visible.png")) << "a visible name is the user's to see and change";
}

// A record on a disk that is not mounted at the next start waits for a start that finds it.
TEST(Paths, ARecordWhoseDiskIsAwayIsKeptForALaterStart) {
    namespace fs = std::filesystem;
    const fs::path disk = qvtest::TestDir() / "disk", mounted = qvtest::TestDir() / "media";
    fs::create_directories(disk);
    fs::create_directories(mounted);
    if (::mount(disk.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "cannot mount here (not root)";
    KillHolder({"made:" + (mounted / ".photo.png.123456").string()});
    ASSERT_EQ(::umount2(mounted.c_str(), MNT_DETACH), 0);
    platform::RemoveStalePrivateTempFolders();
    EXPECT_TRUE(fs::exists(disk / ".photo.png.123456"));

    ASSERT_EQ(::mount(disk.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr), 0);
    platform::RemoveStalePrivateTempFolders();
    EXPECT_FALSE(fs::exists(disk / ".photo.png.123456")) << "swept once the disk is back";
    ::umount2(mounted.c_str(), MNT_DETACH);
}

// The runtime folder holds the instance locks and sockets: one that is not the user's own private
// folder is passed over for the fallback, which is checked the same way.
TEST(Paths, RuntimeFolderIsTheUsersOwnPrivateFolderOrTheCheckedFallback) {
    namespace fs = std::filesystem;
    const fs::path dir = qvtest::TestDir() / "rt";
    fs::create_directories(dir / "tmp");
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    const std::string fallback = (dir / "tmp" / ("qvviewer-" + std::to_string(::getuid()))).string();
    const auto folder = [&](const std::string& name, fs::perms mode) {
        fs::create_directories(dir / name);
        fs::permissions(dir / name, mode);
        return (dir / name).string();
    };
    std::ofstream(dir / "file") << "not a folder";
    struct Case {
        std::string xdg;
        std::string expected;
    };
    const Case cases[] = {
        {folder("own", fs::perms::owner_all), (dir / "own").string()},
        {(dir / "missing").string(), fallback},
        {(dir / "file").string(), fallback},
        {(dir / "file" / "below").string(), fallback},
        {folder("open", fs::perms::all), fallback},
        {folder("group", fs::perms::owner_all | fs::perms::group_exec), fallback},
        {"relative", fallback},
    };
    for (const Case& c : cases) {
        ::setenv("XDG_RUNTIME_DIR", c.xdg.c_str(), 1);
        EXPECT_EQ(platform::RuntimeFolder(), c.expected) << c.xdg;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (::getuid() == 0) {
        // Another user's folder as XDG_RUNTIME_DIR. A refused fallback leads on to /tmp, which a
        // test can only show in a /tmp of its own: PrivateFolders.ARefusedRuntimeFolderFallsBack….
        const std::string theirs = folder("theirs", fs::perms::owner_all);
        ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
        ::setenv("XDG_RUNTIME_DIR", theirs.c_str(), 1);
        EXPECT_EQ(platform::RuntimeFolder(), fallback);
    }
}

} // namespace
