// Trash folders that others could reach into or that lead elsewhere: passed over with one line,
// and nothing in them or beyond them is emptied, deleted or restored.
#include "platform/MessageBox.h"
#include "platform/shell/Ask.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"
#include "platform/shell/Volumes.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <iostream>
#include <map>
#include <set>
#include <spawn.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace platform::shell;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kUser = 1001, kOther = 1002;

std::string ReadText(const fs::path& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return {b.begin(), b.end()};
}

void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
}

std::string InfoText(const std::string& path) { return "[Trash Info]\nPath=" + path + "\nDeletionDate=2024-05-01T10:00:00\n"; }

// The user's documents, and a folder shaped like a trash that the user keeps (a copy of an old
// disk's trash): what a link in a trash could lead to.
std::map<fs::path, std::string> UsersFiles(const fs::path& home) {
    return {{home / "Docs" / "report.txt", "the user's report"},
            {home / "Docs" / "photos" / "beach.jpg", "the user's photo"},
            {home / "Kept" / "files" / "report.txt", "the user's kept report"},
            {home / "Kept" / "info" / "report.txt.trashinfo", InfoText("/old/report.txt")}};
}

void MakeUsersFiles(const fs::path& home) {
    for (const auto& [path, text] : UsersFiles(home)) Write(path, text);
}

void ExpectUsersFilesWhole(const fs::path& home) {
    for (const auto& [path, text] : UsersFiles(home)) {
        if (!fs::exists(fs::symlink_status(path))) {
            ADD_FAILURE() << path << " is gone";
            continue;
        }
        EXPECT_EQ(ReadText(path), text) << path;
    }
}

// What is wrong at a trash folder (path trash): a link to the user's trash-shaped folder; files/ or
// info/ a link to the user's documents; a folder others may write in; and, for a trash in a
// volume's shared .Trash, that .Trash without the sticky bit or a link to one.
enum class Fault { TrashLink, FilesLink, InfoLink, OpenToOthers, SharedNotSticky, SharedLink };

struct Scene {
    fs::path trash;  // the trash folder
    fs::path refused; // the folder the line names
    const char* says; // and why
    fs::path entry;  // the entry the listing would show: trash/files/report.txt
};

// Makes the folders of fault at trash, with mode for the folders made (owner's own to set after).
// An entry "report.txt" is in it wherever its files/ and info/ are real.
Scene MakeFault(const fs::path& trash, Fault fault, const fs::path& home, fs::perms mode) {
    Scene scene {trash, trash, "is a symbolic link", trash / "files" / "report.txt"};
    const auto folder = [&](const fs::path& p, fs::perms m) {
        fs::create_directories(p);
        fs::permissions(p, m);
    };
    const fs::path shared = trash.parent_path();
    switch (fault) {
    case Fault::TrashLink:
        fs::create_directory_symlink(home / "Kept", trash);
        return scene;
    case Fault::SharedLink: {
        fs::remove_all(shared);
        const fs::path elsewhere = shared.parent_path() / "elsewhere";
        folder(elsewhere, static_cast<fs::perms>(01777));
        fs::create_directory_symlink(elsewhere, shared);
        scene.refused = shared;
        break;
    }
    case Fault::SharedNotSticky:
        folder(shared, fs::perms::all);
        scene.refused = shared;
        scene.says = "has no sticky bit";
        break;
    case Fault::OpenToOthers:
        scene.says = "may be written by other users";
        break;
    default:
        break;
    }
    folder(trash, fault == Fault::OpenToOthers ? fs::perms::all : mode);
    if (fault == Fault::FilesLink) {
        fs::create_directory_symlink(home / "Docs", trash / "files");
        scene.refused = trash / "files";
    } else {
        folder(trash / "files", mode);
        Write(trash / "files" / "report.txt", "in the trash");
    }
    if (fault == Fault::InfoLink) {
        fs::create_directory_symlink(home / "Docs", trash / "info");
        scene.refused = trash / "info";
    } else {
        folder(trash / "info", mode);
        Write(trash / "info" / "report.txt.trashinfo", InfoText((home / "stolen.txt").string()));
    }
    return scene;
}

enum class Kind { Home, Own, Shared };

// The trash folder of kind for uid: in the home trash's place, or on the disk whose top folder is top.
fs::path TrashOf(Kind kind, const fs::path& top, uid_t uid) {
    if (kind == Kind::Home) return HomeTrashPath();
    if (kind == Kind::Own) return top / (".Trash-" + std::to_string(uid));
    return top / ".Trash" / std::to_string(uid);
}

// A disk's top folder as shared data disks have it, open to all with the sticky bit; its shared
// .Trash made as an administrator makes one.
void MakeTop(const fs::path& top, Kind kind) {
    fs::create_directories(top);
    fs::permissions(top, static_cast<fs::perms>(01777));
    if (kind == Kind::Shared) {
        fs::create_directories(top / ".Trash");
        fs::permissions(top / ".Trash", static_cast<fs::perms>(01777));
    }
}

using qvtest::StderrOf;

void ExpectSaidOnce(const std::string& said, const Scene& scene) {
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the trash folder " + scene.trash.string() + " is passed over: "), std::string::npos) << said;
    EXPECT_NE(said.find(scene.refused == scene.trash ? "it " + std::string(scene.says) : scene.refused.string() + " " + scene.says),
              std::string::npos)
        << said;
}

// The disks a test feeds as mounted while it lives.
class Disks {
public:
    explicit Disks(std::vector<std::string> roots) {
        old_ = SetMountSource([roots] {
            std::vector<Mount> mounts;
            for (const std::string& root : roots) mounts.push_back({root, "DATA", "ext4", "/dev/sdz1"});
            return mounts;
        });
    }
    ~Disks() { SetMountSource(old_); }
    Disks(const Disks&) = delete;
    Disks& operator=(const Disks&) = delete;

private:
    MountSource old_;
};

const char* KindName(Kind kind) { return kind == Kind::Home ? "home trash" : kind == Kind::Own ? ".Trash-UID" : ".Trash/UID"; }

} // namespace

// The user's own trash folders, each with one thing wrong: nothing is listed, restored, deleted or
// emptied through it, each call fails, and one line says which folder and why.
TEST(TrashFolders, AFolderLinkedOrOpenToOthersIsPassedOverAndLeftAlone) {
    const fs::path home = HomePath();
    const std::string data = std::getenv("XDG_DATA_HOME");
    struct Row {
        Kind kind;
        Fault fault;
    };
    std::vector<Row> rows;
    for (Kind kind : {Kind::Home, Kind::Own, Kind::Shared})
        for (Fault fault : {Fault::TrashLink, Fault::FilesLink, Fault::InfoLink, Fault::OpenToOthers})
            rows.push_back({kind, fault});
    rows.push_back({Kind::Shared, Fault::SharedNotSticky});
    rows.push_back({Kind::Shared, Fault::SharedLink});
    int index = 0;
    for (const Row& row : rows) {
        // A disk of its own for each row, so that each row's line is its own to say.
        const fs::path top = home / ("disk" + std::to_string(index++));
        ::setenv("XDG_DATA_HOME", (fs::path(data) / std::to_string(index)).c_str(), 1);
        SCOPED_TRACE(std::string(KindName(row.kind)) + ", fault " + std::to_string(static_cast<int>(row.fault)));
        fs::remove_all(home / "Docs");
        fs::remove_all(home / "Kept");
        MakeUsersFiles(home);
        MakeTop(top, row.kind);
        fs::create_directories(fs::path(HomeTrashPath()).parent_path());
        const Scene scene = MakeFault(TrashOf(row.kind, top, ::getuid()), row.fault, home, fs::perms::owner_all);
        const bool entryIsReal = row.fault != Fault::TrashLink && row.fault != Fault::FilesLink;
        Disks disks({top.string()});

        std::vector<std::pair<const char*, HResult>> results;
        const std::string said = StderrOf([&] {
            EXPECT_TRUE(TrashEntries().empty());
            results.push_back({"restore", RestoreFromTrash(scene.entry.string())});
            ExpectUsersFilesWhole(home);
            results.push_back({"delete", DeleteFromTrash(scene.entry.string())});
            ExpectUsersFilesWhole(home);
            results.push_back({"empty", EmptyTrash()});
            ExpectUsersFilesWhole(home);
            if (row.kind == Kind::Home) {
                Write(home / "new.txt", "new");
                results.push_back({"trash", MoveToTrash((home / "new.txt").string())});
                EXPECT_EQ(ReadText(home / "new.txt"), "new");
            }
        });
        for (const auto& [op, hr] : results) EXPECT_TRUE(Failed(hr)) << op << " reported success";
        if (entryIsReal) {
            EXPECT_EQ(ReadText(scene.entry), "in the trash");
        }
        EXPECT_FALSE(fs::exists(home / "stolen.txt"));
        ExpectSaidOnce(said, scene);
        fs::remove_all(home / "stolen.txt");
    }
}

// Trash folders of the user's on a disk that other tools filled: listed with their paths read
// relative to the disk's top, restored, deleted and emptied, with not a word on stderr.
TEST(TrashFolders, HealthyVolumeTrashesAreListedRestoredAndEmptied) {
    const fs::path top = fs::path(HomePath()) / "disk";
    MakeTop(top, Kind::Shared);
    const fs::path own = TrashOf(Kind::Own, top, ::getuid()), shared = TrashOf(Kind::Shared, top, ::getuid());
    for (const fs::path& trash : {own, shared}) {
        fs::create_directories(trash / "files");
        fs::create_directories(trash / "info");
        for (const fs::path& f : {trash, trash / "files", trash / "info"}) fs::permissions(f, fs::perms::owner_all);
    }
    Write(own / "files" / "a b.png", "own");
    Write(own / "info" / "a b.png.trashinfo", InfoText("photos/a%20b.png"));
    fs::create_directories(shared / "files" / "album");
    Write(shared / "files" / "album" / "c.png", "shared");
    Write(shared / "info" / "album.trashinfo", InfoText((top / "album").string()));
    Write(shared / "directorysizes", "4096 1 album\n");
    Disks disks({top.string()});

    const std::string said = StderrOf([&] {
        auto entries = TrashEntries();
        ASSERT_EQ(entries.size(), 2u);
        std::sort(entries.begin(), entries.end(), [](const ShellItem& a, const ShellItem& b) { return a.bytes < b.bytes; });
        EXPECT_EQ(entries[0].bytes, (own / "files" / "a b.png").string());
        EXPECT_FALSE(entries[0].IsDirectory());
        EXPECT_EQ(entries[1].bytes, (shared / "files" / "album").string());
        EXPECT_TRUE(entries[1].IsDirectory());
        TrashInfo info;
        ASSERT_TRUE(ReadTrashInfo(entries[0].bytes, info));
        EXPECT_EQ(info.originalPath, (top / "photos" / "a b.png").string());
        EXPECT_TRUE(info.deletionDate.isValid());

        ASSERT_EQ(RestoreFromTrash(entries[0].bytes), S_OK);
        EXPECT_EQ(ReadText(top / "photos" / "a b.png"), "own");
        EXPECT_FALSE(fs::exists(own / "info" / "a b.png.trashinfo"));
        ASSERT_EQ(DeleteFromTrash(entries[1].bytes), S_OK);
        EXPECT_FALSE(fs::exists(shared / "files" / "album"));
        EXPECT_FALSE(fs::exists(shared / "info" / "album.trashinfo"));

        Write(own / "files" / "left.txt", "left");
        Write(own / "info" / "left.txt.trashinfo", InfoText("left.txt"));
        EXPECT_EQ(TrashEntries().size(), 1u);
        EXPECT_EQ(EmptyTrash(), S_OK);
    });
    EXPECT_TRUE(TrashEntries().empty());
    EXPECT_TRUE(fs::is_empty(own / "files"));
    EXPECT_FALSE(fs::exists(shared / "directorysizes"));
    EXPECT_EQ(said, "");
}

// The browser's menu: emptying the Trash, deleting and restoring an entry of a trash folder passed
// over each show a box that says which folder and why; what could be emptied is emptied.
TEST(TrashFolders, TheMenuSaysWhatWasPassedOver) {
    const fs::path home = HomePath(), top = home / "disk";
    MakeUsersFiles(home);
    MakeTop(top, Kind::Own);
    const Scene scene = MakeFault(TrashOf(Kind::Own, top, ::getuid()), Fault::FilesLink, home, fs::perms::owner_all);
    Write(home / "gone.txt", "trashed");
    ASSERT_EQ(MoveToTrash((home / "gone.txt").string()), S_OK);
    Disks disks({top.string()});
    std::vector<std::string> boxes;
    const auto oldBox = platform::SetMessageBoxHook([&](const std::string& text, const std::string&, platform::MsgBoxButtons) {
        boxes.push_back(text);
        return platform::MsgBoxResult::OK;
    });
    const AskHook oldAsk = SetAskHook([](const QString&, const QStringList&, int) { return 0; });
    std::shared_ptr<ShellFolder> trash;
    ASSERT_EQ(ShellFolder::Bind(ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash)), trash), S_OK);
    ContextMenu entry(trash, {ItemIdList::Of(ShellItem::Trash(scene.entry.string(), 0))});
    ContextMenu empty(ShellFolder::Desktop(), {ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash))});
    const std::string line = "the trash folder " + scene.trash.string() + " is passed over: " + scene.refused.string() +
                             " is a symbolic link";
    struct Row {
        ContextMenu& menu;
        const char* verb;
        std::string box;
    };
    for (const Row& row : {Row {entry, "undelete", line}, Row {entry, "delete", "Cannot delete “report.txt”: " + line + "."},
                           Row {empty, "empty", "The Trash was not emptied completely: " + line + "."}}) {
        SCOPED_TRACE(row.verb);
        boxes.clear();
        ASSERT_GE(row.menu.OffsetOfVerb(row.verb), 0);
        EXPECT_EQ(row.menu.InvokeCommand(row.menu.OffsetOfVerb(row.verb), nullptr), S_OK);
        EXPECT_EQ(boxes, std::vector<std::string> {row.box});
        ExpectUsersFilesWhole(home);
    }
    EXPECT_TRUE(TrashEntries().empty()) << "the home trash is emptied all the same";
    EXPECT_TRUE(fs::is_empty(fs::path(HomeTrashPath()) / "files"));
    SetAskHook(oldAsk);
    platform::SetMessageBoxHook(oldBox);
}

// Trashing onto a disk: into .Trash-UID, made private, with the path relative to the disk's top;
// into UID of a shared .Trash with the sticky bit; and past a shared .Trash without it (one line
// says so) into .Trash-UID again. What another tool reads there is in the published layout.
TEST(TrashFolders, TrashingOntoADiskKeepsTheLayoutAndPassesOverAnUnsafeSharedTrash) {
    const fs::path top = fs::path(HomePath()) / "stick";
    qvtest::SmallDisk disk(top);
    if (!disk.Mounted()) GTEST_SKIP() << "a disk of its own is needed: run as root to mount one";
    const std::string uid = std::to_string(::getuid());
    Disks disks({top.string()});
    struct Row {
        const char* name;
        const char* shared; // the shared .Trash's mode, or none
        fs::path trash;
        bool said;
    };
    const Row rows[] = {{"no shared trash", nullptr, top / (".Trash-" + uid), false},
                        {"shared trash", "1777", top / ".Trash" / uid, false},
                        {"shared trash without the sticky bit", "0777", top / (".Trash-" + uid), true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(top / ".Trash");
        if (row.shared) {
            fs::create_directories(top / ".Trash");
            fs::permissions(top / ".Trash", static_cast<fs::perms>(std::stoi(row.shared, nullptr, 8)));
        }
        // A folder of ours in a shared .Trash without the sticky bit, which others could replace.
        if (row.said) fs::create_directories(top / ".Trash" / uid);
        Write(top / "photos" / "a b.png", row.name);
        const std::string said = StderrOf([&] { EXPECT_EQ(MoveToTrash((top / "photos" / "a b.png").string()), S_OK); });
        EXPECT_EQ(said.find("passed over") != std::string::npos, row.said) << said;
        EXPECT_FALSE(fs::exists(top / "photos" / "a b.png"));
        EXPECT_EQ(ReadText(row.trash / "files" / "a b.png"), row.name);
        const std::string info = ReadText(row.trash / "info" / "a b.png.trashinfo");
        EXPECT_EQ(info.rfind("[Trash Info]\nPath=photos/a%20b.png\nDeletionDate=", 0), 0u) << info;
        for (const fs::path& f : {row.trash, row.trash / "files", row.trash / "info"}) {
            struct stat st {};
            ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
            EXPECT_EQ(st.st_mode & 07777, 0700u) << f;
        }
        const auto entries = TrashEntries();
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(RestoreFromTrash(entries[0].bytes), S_OK);
        EXPECT_EQ(ReadText(top / "photos" / "a b.png"), row.name);
    }
}

// A link on a disk of the user's goes to that disk's trash, as a link, whatever it leads to: a file
// on another disk, a folder there, or nothing. What it led to stays as it was, and the link comes
// back as it was.
TEST(TrashFolders, ALinkGoesToTheTrashOfTheDiskThatHoldsIt) {
    const fs::path top = fs::path(HomePath()) / "stick", elsewhere = fs::path(HomePath()) / "Pictures";
    qvtest::SmallDisk disk(top);
    if (!disk.Mounted()) GTEST_SKIP() << "a disk of its own is needed: run as root to mount one";
    fs::permissions(top, fs::perms::owner_all);
    Disks disks({top.string()});
    Write(elsewhere / "beach.jpg", "the user's photo");
    const fs::path trash = TrashOf(Kind::Own, top, ::getuid());
    for (const fs::path& target : {elsewhere / "beach.jpg", elsewhere, elsewhere / "gone.jpg"}) {
        SCOPED_TRACE(target);
        const fs::path link = top / "link";
        fs::create_symlink(target, link);
        ASSERT_EQ(MoveToTrash(link.string()), S_OK);
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        ASSERT_TRUE(fs::is_symlink(trash / "files" / "link"));
        EXPECT_EQ(fs::read_symlink(trash / "files" / "link"), target);
        EXPECT_EQ(ReadText(elsewhere / "beach.jpg"), "the user's photo");
        const auto entries = TrashEntries();
        ASSERT_EQ(entries.size(), 1u);
        ASSERT_EQ(RestoreFromTrash(entries[0].bytes), S_OK);
        ASSERT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        fs::remove(link);
    }
}

// ---- Two users: run as root, the test plays both.

namespace {

void ChownTree(const fs::path& path, uid_t uid) {
    ::lchown(path.c_str(), uid, uid);
    if (fs::is_directory(fs::symlink_status(path)))
        for (const auto& e : fs::recursive_directory_iterator(path)) ::lchown(e.path().c_str(), uid, uid);
}

// Serves trash calls, one request a line: "UID\tGROUPS\tCALL\tHOME\tTOP\tPATH\tTO". Each runs in a
// child of its own that becomes UID (with the comma-separated supplementary GROUPS) with that
// HOME, sees TOP as the one mounted disk (the test's own disks when TOP is empty), and prints what
// it says on stderr, "entry PATH" for each entry listed, "why LINE" for each line of what the
// call says why, and "result N"; then "done". CALL is "list", "restore", "delete", "empty",
// "trash" (PATH) or "rename" (PATH to TO, as another user does by hand).
// Forking this one-thread process is safe, where forking the test program is not.
int ServeTrashCalls(const std::vector<std::string>&) {
    for (std::string line; std::getline(std::cin, line);) {
        std::vector<std::string> f;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            f.push_back(line.substr(at, tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (f.size() != 7) break;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(1, 2);
            const uid_t uid = static_cast<uid_t>(std::stoul(f[0]));
            std::vector<gid_t> groups;
            for (std::size_t at = 0; at < f[1].size();) {
                const std::size_t comma = std::min(f[1].find(',', at), f[1].size());
                groups.push_back(static_cast<gid_t>(std::stoul(f[1].substr(at, comma - at))));
                at = comma + 1;
            }
            ::setenv("HOME", f[3].c_str(), 1);
            ::setenv("XDG_DATA_HOME", (f[3] + "/.local/share").c_str(), 1);
            ::setenv("XDG_STATE_HOME", (f[3] + "/.local/state").c_str(), 1);
            if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                ::setresuid(uid, uid, uid) != 0)
                ::_exit(3);
            const std::string top = f[4], call = f[2];
            if (!top.empty()) SetMountSource([top] { return std::vector<Mount>{{top, "DATA", "ext4", "/dev/sdz1"}}; });
            long long result = LLONG_MIN;
            std::string why;
            if (call == "list") {
                const std::vector<ShellItem> entries = TrashEntries();
                for (const ShellItem& entry : entries) std::printf("entry %s\n", entry.bytes.c_str());
                result = static_cast<long long>(entries.size());
            }
            else if (call == "restore") result = RestoreFromTrash(f[5], &why);
            else if (call == "delete") result = DeleteFromTrash(f[5], &why);
            else if (call == "empty") result = EmptyTrash(&why);
            else if (call == "trash") result = MoveToTrash(f[5], &why);
            else if (call == "rename") result = ::rename(f[5].c_str(), f[6].c_str()) == 0 ? 0 : errno;
            std::istringstream lines(why);
            for (std::string l; std::getline(lines, l);) std::printf("why %s\n", l.c_str());
            std::printf("result %lld\n", result);
            std::fflush(stdout);
            ::_exit(0);
        }
        ::waitpid(pid, nullptr, 0);
        std::cout << "done" << std::endl;
    }
    return 0;
}
const bool registered = qvtest::RegisterHelper("trash-calls", ServeTrashCalls);

class TrashCalls {
public:
    struct Outcome {
        long long result = LLONG_MIN; // LLONG_MIN: the call did not end
        std::string said;
        std::vector<std::string> why, entries;
    };
    // call as uid, a member of groups too.
    Outcome Call(uid_t uid, const std::string& call, const fs::path& home, const fs::path& top, const fs::path& path,
                 const std::vector<gid_t>& groups = {}, const fs::path& to = {}) {
        Outcome outcome;
        std::string gids;
        for (const gid_t g : groups) gids += (gids.empty() ? "" : ",") + std::to_string(g);
        std::fprintf(helper_.In(), "%u\t%s\t%s\t%s\t%s\t%s\t%s\n", uid, gids.c_str(), call.c_str(), home.c_str(), top.c_str(),
                     path.c_str(), to.c_str());
        std::fflush(helper_.In());
        char buffer[4096];
        while (std::fgets(buffer, sizeof buffer, helper_.Out())) {
            const std::string line = buffer;
            if (line == "done\n") break;
            if (line.rfind("result ", 0) == 0) outcome.result = std::stoll(line.substr(7));
            else if (line.rfind("why ", 0) == 0) outcome.why.push_back(line.substr(4, line.size() - 5));
            else if (line.rfind("entry ", 0) == 0) outcome.entries.push_back(line.substr(6, line.size() - 7));
            else outcome.said += line;
        }
        return outcome;
    }

private:
    qvtest::HelperPipe helper_{"trash-calls"};
};

} // namespace

// On a shared disk (top folder open to all, sticky), another user makes the user's trash folder
// (.Trash-UID, or UID in the disk's shared .Trash): a link to a folder of the user's shaped like a
// trash, or a folder of theirs whose files/ or info/ is a link to the user's documents. Listing,
// restoring, deleting the entry the listing would show, and emptying, as the user: the user's
// files stay whole, each call fails, and one line says which folder was passed over and why.
TEST(TrashFolders, AnotherUsersTrashFolderNeverReachesTheUsersFiles) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "two";
    const fs::path home = scene / "home";
    fs::create_directories(home);
    qvtest::LetUsersThrough(scene);
    TrashCalls calls;
    int index = 0;
    for (Kind kind : {Kind::Own, Kind::Shared}) {
        for (Fault fault : {Fault::TrashLink, Fault::FilesLink, Fault::InfoLink}) {
            SCOPED_TRACE(std::string(KindName(kind)) + ", fault " + std::to_string(static_cast<int>(fault)));
            const fs::path top = home / ("disk" + std::to_string(index++));
            fs::remove_all(home / "Docs");
            fs::remove_all(home / "Kept");
            MakeUsersFiles(home);
            for (const char* mine : {"Docs", "Kept"}) ChownTree(home / mine, kUser);
            ::chown(home.c_str(), kUser, kUser);
            fs::permissions(home, fs::perms::owner_all);
            MakeTop(top, kind);
            ::chown(top.c_str(), 0, 0);
            // The other user's folders are open to all, so that nothing stops the user's calls but
            // the checks.
            Scene made = MakeFault(TrashOf(kind, top, kUser), fault, home, fs::perms::all);
            ChownTree(made.trash, kOther);
            if (fault != Fault::TrashLink) {
                made.refused = made.trash;
                made.says = "belongs to another user";
            }
            for (const char* call : {"list", "restore", "delete", "empty"}) {
                SCOPED_TRACE(call);
                const TrashCalls::Outcome outcome = calls.Call(kUser, call, home, top, made.entry);
                ASSERT_NE(outcome.result, LLONG_MIN) << "the call did not end: " << outcome.said;
                if (std::string(call) == "list") {
                    EXPECT_EQ(outcome.result, 0) << "entries listed";
                } else {
                    EXPECT_TRUE(Failed(static_cast<HResult>(outcome.result))) << "reported success";
                }
                ExpectSaidOnce(outcome.said, made);
                ExpectUsersFilesWhole(home);
                EXPECT_FALSE(fs::exists(home / "stolen.txt"));
            }
        }
    }
}

namespace {

constexpr gid_t kTeam = 1003;

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void OwnAs(const fs::path& path, uid_t uid, gid_t gid, unsigned mode) {
    ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    fs::permissions(path, static_cast<fs::perms>(mode));
}

} // namespace

// A team's disk: its top folder open to the group without the sticky bit (mode 2775, root:team),
// where the user keeps a folder shaped like a trash. Any member of the group could rename the
// user's trash folder there away and put that folder in its place: the user's trash folder is
// passed over, none is made, and a folder of the user's put in its place (by another member, as
// uid 1002) is never listed, deleted from, emptied or trashed into. A shared .Trash there is
// passed over alike, as is one (sticky) that another user owns, who could rename what is in it.
TEST(TrashFolders, ATrashFolderThatOthersCouldReplaceIsPassedOver) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "team", home = scene / "home";
    fs::create_directories(home);
    qvtest::LetUsersThrough(scene);
    OwnAs(home, kUser, kUser, 0755);
    struct Row {
        const char* name;
        Kind kind;
        unsigned topMode;
        uid_t sharedOwner;   // of the shared .Trash, when the row has one
        const char* blamed;  // below the top folder: the folder the line blames
        const char* says;    // and why
        bool swappedByOther; // the member swaps the folders; else it is found in place
    };
    const char* const team = " may be written by other users (mode 2775; its group has members other than you)";
    const Row rows[] = {{".Trash-UID on a team disk", Kind::Own, 02775, 0, "", team, true},
                        {".Trash/UID on a team disk", Kind::Shared, 02775, 0, "", team, false},
                        {".Trash/UID in another user's .Trash", Kind::Shared, 01777, kOther, ".Trash", " belongs to another user", false}};
    TrashCalls calls;
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path top = home / ("disk" + std::to_string(index++));
        qvtest::SmallDisk disk(top);
        ASSERT_TRUE(disk.Mounted());
        OwnAs(top, 0, kTeam, row.topMode);
        if (row.kind == Kind::Shared) {
            fs::create_directory(top / ".Trash");
            OwnAs(top / ".Trash", row.sharedOwner, row.sharedOwner, 01777);
        }
        const fs::path project = top / "project", trash = TrashOf(row.kind, top, kUser);
        const std::map<fs::path, std::string> kept = {{"files/report.txt", "the user's report"}, {"info/notes.txt", "the user's notes"}};
        for (const auto& [file, text] : kept) Write(project / file, text);
        Write(top / "doc.txt", "the user's document");
        ChownTree(project, kUser);
        ChownTree(top / "doc.txt", kUser);
        const std::string line = "the trash folder " + trash.string() + " is passed over: it could be replaced by other users: " +
                                 (*row.blamed ? top / row.blamed : top).string() + row.says;
        const auto refused = [&](const TrashCalls::Outcome& outcome) {
            EXPECT_TRUE(Failed(static_cast<HResult>(outcome.result))) << "reported success";
            EXPECT_EQ(outcome.why, std::vector<std::string> {line});
            EXPECT_EQ(std::count(outcome.said.begin(), outcome.said.end(), '\n'), 1) << outcome.said;
            EXPECT_NE(outcome.said.find(line), std::string::npos) << outcome.said;
        };

        if (row.kind == Kind::Own) {
            // The user trashes a file there: nothing is made, the file stays, and the call says why.
            SCOPED_TRACE("trash");
            refused(calls.Call(kUser, "trash", home, top, top / "doc.txt", {kTeam}));
            EXPECT_EQ(ReadText(top / "doc.txt"), "the user's document");
            EXPECT_FALSE(fs::exists(fs::symlink_status(trash)));
            // As an earlier version made it.
            for (const char* sub : {"", "files", "info"}) fs::create_directories(trash / sub);
            ChownTree(trash, kUser);
            for (const char* sub : {"", "files", "info"}) fs::permissions(trash / sub, fs::perms::owner_all);
        }
        if (row.swappedByOther) {
            const fs::path old = top / ".old";
            ASSERT_EQ(calls.Call(kOther, "rename", home, top, trash, {kTeam}, old).result, 0);
            ASSERT_EQ(calls.Call(kOther, "rename", home, top, project, {kTeam}, trash).result, 0);
        } else {
            fs::rename(project, trash);
        }
        for (const char* call : {"list", "restore", "delete", "empty"}) {
            SCOPED_TRACE(call);
            const TrashCalls::Outcome outcome = calls.Call(kUser, call, home, top, trash / "files" / "report.txt", {kTeam});
            ASSERT_NE(outcome.result, LLONG_MIN) << "the call did not end: " << outcome.said;
            if (std::string(call) == "list") EXPECT_EQ(outcome.result, 0) << "entries listed";
            else refused(outcome);
            for (const auto& [file, text] : kept) EXPECT_EQ(ReadText(trash / file), text) << file;
        }
        // Trashing there never writes into the folder in the trash folder's place: it goes to the
        // disk's .Trash-UID where that may be used, and is refused where it may not.
        const TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, top, top / "doc.txt", {kTeam});
        const fs::path own = TrashOf(Kind::Own, top, kUser);
        if (row.topMode == 01777) {
            EXPECT_EQ(trashed.result, S_OK);
            EXPECT_EQ(ReadText(own / "files" / "doc.txt"), "the user's document");
        } else {
            EXPECT_TRUE(Failed(static_cast<HResult>(trashed.result))) << "reported success";
            EXPECT_EQ(trashed.why, std::vector<std::string> {"the trash folder " + own.string() +
                                                              " is passed over: it could be replaced by other users: " +
                                                              top.string() + team});
            EXPECT_EQ(ReadText(top / "doc.txt"), "the user's document");
        }
        EXPECT_EQ(Names(trash / "info"), std::vector<std::string> {"notes.txt"}) << "written into";
        for (const auto& [file, text] : kept) EXPECT_EQ(ReadText(trash / file), text) << file;
    }
}

// The user's trash holding what the user trashed: a folder with read-only and closed folders in it
// (as build tools leave their caches), and a read-only folder that holds another user's folder.
// Emptying the trash, and deleting an entry from it, as the user: everything of the user's goes,
// read-only or not; what cannot go stays listed, with its info and its mode, and the call names it.
TEST(TrashFolders, WhatCannotBeDeletedStaysListedAndIsNamed) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path scene = qvtest::TestDir() / "cache", home = scene / "home", top = scene / "no-disk";
    const fs::path trash = home / ".local" / "share" / "Trash";
    fs::create_directories(home);
    qvtest::LetUsersThrough(scene);
    TrashCalls calls;
    // Fills the trash: "cache" (read-only and closed folders of the user's), "stuck" (another
    // user's folder in it) and "plain.txt".
    const auto fill = [&] {
        fs::remove_all(home);
        for (const char* entry : {"cache", "stuck", "plain.txt"})
            Write(trash / "info" / (std::string(entry) + ".trashinfo"), InfoText((home / "work" / entry).string()));
        Write(trash / "files" / "plain.txt", "plain");
        Write(trash / "files" / "cache" / "ro" / "mod.go", "module");
        Write(trash / "files" / "cache" / "shut" / "deep" / "sum", "sum");
        Write(trash / "files" / "stuck" / "theirs" / "kept.txt", "theirs");
        ChownTree(home, kUser);
        ChownTree(trash / "files" / "stuck" / "theirs", kOther);
        for (const char* f : {"cache/ro/mod.go", "cache/shut/deep/sum"}) fs::permissions(trash / "files" / f, fs::perms::owner_read);
        for (const char* f : {"cache/ro", "cache/shut/deep", "cache", "stuck"}) fs::permissions(trash / "files" / f, static_cast<fs::perms>(0555));
        fs::permissions(trash / "files" / "cache" / "shut", fs::perms::none);
        for (const fs::path& f : {trash, trash / "files", trash / "info"}) fs::permissions(f, fs::perms::owner_all);
    };
    const std::string stuck = "“stuck” cannot be deleted: Permission denied";

    fill();
    TrashCalls::Outcome emptied = calls.Call(kUser, "empty", home, top, {});
    EXPECT_EQ(static_cast<HResult>(emptied.result), FromErrno(EACCES));
    EXPECT_EQ(emptied.why, std::vector<std::string> {stuck});
    EXPECT_EQ(Names(trash / "files"), std::vector<std::string> {"stuck"});
    EXPECT_EQ(Names(trash / "info"), std::vector<std::string> {"stuck.trashinfo"});
    EXPECT_EQ(ReadText(trash / "files" / "stuck" / "theirs" / "kept.txt"), "theirs");
    EXPECT_EQ(fs::status(trash / "files" / "stuck").permissions(), static_cast<fs::perms>(0555)) << "what stays keeps its mode";
    EXPECT_EQ(calls.Call(kUser, "list", home, top, {}).result, 1) << "what stays is listed";

    fill();
    EXPECT_EQ(calls.Call(kUser, "delete", home, top, trash / "files" / "cache").result, S_OK);
    EXPECT_EQ(static_cast<HResult>(calls.Call(kUser, "delete", home, top, trash / "files" / "stuck").result), FromErrno(EACCES));
    EXPECT_EQ(Names(trash / "files"), (std::vector<std::string> {"plain.txt", "stuck"}));
    EXPECT_EQ(Names(trash / "info"), (std::vector<std::string> {"plain.txt.trashinfo", "stuck.trashinfo"}));
    EXPECT_EQ(fs::status(trash / "files" / "stuck").permissions(), static_cast<fs::perms>(0555));
    EXPECT_EQ(calls.Call(kUser, "list", home, top, {}).result, 2);
}

// A disk of the user's (a USB stick, a network share; here a memory disk) mounted in a folder,
// with a read-only folder on it. Moving the folder to the Trash is refused, saying why. Put there
// by another tool, the folder is emptied of all that is not on the disk, and the disk stays whole:
// emptying the trash and deleting the item say which disk stayed, the item stays listed, and it
// can be restored with the disk in it.
TEST(TrashFolders, NothingOnADiskMountedInATrashedFolderIsDeleted) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting a disk of the user's needs root";
    const fs::path scene = qvtest::TestDir() / "mounted", home = scene / "home", top = scene / "no-disk";
    const fs::path trash = home / ".local" / "share" / "Trash", project = home / "proj3", inTrash = trash / "files" / "proj3";
    Write(project / "notes.txt", "not on the disk");
    fs::create_directories(project / "mnt");
    fs::create_directories(trash / "info");
    fs::create_directories(trash / "files");
    ChownTree(home, kUser);
    for (const fs::path& f : {trash, trash / "files", trash / "info"}) fs::permissions(f, fs::perms::owner_all);
    qvtest::LetUsersThrough(scene);
    fs::path mountedAt = project / "mnt";
    ASSERT_EQ(::mount("tmpfs", mountedAt.c_str(), "tmpfs", 0, "size=1m,mode=0755,uid=1001,gid=1001"), 0) << "cannot mount here";
    // Wherever the disk went by the end.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountedAt};
    const std::map<std::string, std::string> onTheDisk = {{"photos/w.jpg", "w"}, {"photos/ro/keep.jpg", "keep"}};
    for (const auto& [rel, text] : onTheDisk) Write(project / "mnt" / rel, text);
    ChownTree(project / "mnt", kUser);
    fs::permissions(project / "mnt" / "photos" / "ro", static_cast<fs::perms>(0555));
    const auto diskIsWhole = [&](const fs::path& at) {
        for (const auto& [rel, text] : onTheDisk) EXPECT_EQ(ReadText(at / rel), text) << rel;
        EXPECT_EQ(fs::status(at / "photos" / "ro").permissions(), static_cast<fs::perms>(0555));
    };
    TrashCalls calls;
    const fs::path real = fs::canonical(home);

    TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, top, project);
    EXPECT_EQ(static_cast<HResult>(trashed.result), FromErrno(EBUSY));
    EXPECT_EQ(trashed.why, std::vector<std::string> {"it holds the mounted disk " + (real / "proj3" / "mnt").string()});
    EXPECT_EQ(ReadText(project / "notes.txt"), "not on the disk");
    EXPECT_TRUE(fs::is_empty(trash / "files"));

    // As a file manager that does not look first puts it there: the disk moves along.
    ASSERT_EQ(::rename(project.c_str(), inTrash.c_str()), 0);
    mountedAt = inTrash / "mnt";
    Write(trash / "info" / "proj3.trashinfo", InfoText(project.string()));
    ChownTree(trash / "info", kUser);
    const std::string stays = "holds the mounted disk " + (inTrash / "mnt").string();

    TrashCalls::Outcome emptied = calls.Call(kUser, "empty", home, top, {});
    EXPECT_EQ(static_cast<HResult>(emptied.result), FromErrno(EBUSY));
    EXPECT_EQ(emptied.why, std::vector<std::string> {"“proj3” " + stays});
    diskIsWhole(inTrash / "mnt");
    EXPECT_EQ(Names(inTrash), std::vector<std::string> {"mnt"}) << "what is not on the disk goes";
    EXPECT_EQ(calls.Call(kUser, "list", home, top, {}).result, 1) << "what stays is listed";

    TrashCalls::Outcome deleted = calls.Call(kUser, "delete", home, top, inTrash);
    EXPECT_EQ(static_cast<HResult>(deleted.result), FromErrno(EBUSY));
    EXPECT_EQ(deleted.why, std::vector<std::string> {"it " + stays});
    diskIsWhole(inTrash / "mnt");

    EXPECT_EQ(calls.Call(kUser, "restore", home, top, inTrash).result, S_OK);
    mountedAt = project / "mnt";
    diskIsWhole(project / "mnt");
}

namespace {

// What a trash folder holds: the names in its files/ and in its info/.
std::vector<std::string> Held(const fs::path& trash) {
    std::vector<std::string> names;
    for (const char* part : {"files", "info"})
        if (fs::exists(trash / part))
            for (const std::string& name : Names(trash / part)) names.push_back(std::string(part) + "/" + name);
    return names;
}

// The path an info file gives, after "Path=".
std::string InfoPath(const fs::path& info) {
    const std::string text = ReadText(info);
    const std::size_t at = text.find("\nPath=");
    return at == std::string::npos ? std::string() : text.substr(at + 6, text.find('\n', at + 6) - at - 6);
}

// A Btrfs subvolume of the user's at path, as `btrfs subvolume create` makes one.
::testing::AssertionResult MakeSubvolume(const fs::path& path) {
    const qvtest::CommandResult made = qvtest::Run({"/usr/bin/btrfs", "subvolume", "create", path.string()});
    if (made.exitCode != 0) return ::testing::AssertionFailure() << "btrfs subvolume create: " << made.err;
    if (::chown(path.c_str(), kUser, kUser) != 0) return ::testing::AssertionFailure() << path << ": " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

} // namespace

// The user's disks in the home folder: a Btrfs disk with a subvolume the user made in a folder of
// theirs, and a folder holding another; an overlay, as a container's root (its files show the
// device of the layer that holds them, its folders the overlay's); an ext4 disk for contrast.
// Whatever the user moves to the Trash there goes to the trash folder at the top of the subvolume
// or disk that holds it, as the desktop's own trash puts it, and the Trash lists, restores, deletes
// and empties it, the subvolume inside a folder too. An item that cannot be emptied stays listed
// and Empty Trash says so.
TEST(TrashFolders, OnSubvolumesAndOverlaysTheTrashTakesListsAndEmptiesWhatIsTrashed) {
    if (::getuid() != 0) GTEST_SKIP() << "disks of the user's and a second user are needed: run as root to mount them";
    const fs::path scene = qvtest::TestDir() / "disks", home = scene / "home";
    fs::create_directories(home);
    qvtest::LetUsersThrough(scene);
    OwnAs(home, kUser, kUser, 0755);
    struct Item {
        const char* path;  // below the disk's top
        const char* trash; // the trash folder it goes to, below the disk's top
    };
    struct Row {
        qvtest::DiskKind kind;
        std::vector<Item> items;
    };
    const std::string own = ".Trash-" + std::to_string(kUser);
    const std::string inSub = "w1/sub/" + own;
    const Row rows[] = {
        {qvtest::DiskKind::Btrfs, {{"w1/sub/x.png", inSub.c_str()}, {"w1/sub/d2", inSub.c_str()}, {"w2", own.c_str()}}},
        {qvtest::DiskKind::Overlay, {{"x.png", own.c_str()}, {"d2", own.c_str()}}},
        {qvtest::DiskKind::Ext4, {{"photos/x.png", own.c_str()}, {"photos/d2", own.c_str()}}},
    };
    TrashCalls calls;
    for (const Row& row : rows) {
        SCOPED_TRACE(qvtest::TestDisk::Name(row.kind));
        const fs::path top = home / qvtest::TestDisk::Name(row.kind);
        qvtest::TestDisk disk(row.kind, top);
        ASSERT_TRUE(disk.Mounted()) << disk.Why();
        OwnAs(top, kUser, kUser, 0755);
        std::set<fs::path> trashes;
        // Each item as the user made it: a picture, a folder with a file, and on Btrfs a folder that
        // holds a subvolume with a file.
        const auto make = [&] {
            if (row.kind == qvtest::DiskKind::Btrfs && !fs::exists(top / "w1" / "sub")) {
                fs::create_directories(top / "w1");
                ASSERT_TRUE(MakeSubvolume(top / "w1" / "sub"));
            }
            for (const Item& item : row.items) {
                const fs::path at = top / item.path;
                fs::create_directories(at.parent_path());
                if (at.extension() == ".png") {
                    Write(at, "picture");
                } else if (std::string(item.path) == "w2") {
                    fs::create_directories(at);
                    ASSERT_TRUE(MakeSubvolume(at / "s2"));
                    Write(at / "s2" / "inner.txt", "in a subvolume");
                } else {
                    Write(at / "inner.txt", "in a folder");
                }
                ChownTree(top / fs::path(item.path).begin()->string(), kUser);
                trashes.insert(top / item.trash);
            }
        };
        const auto trashAll = [&] {
            for (const Item& item : row.items) {
                SCOPED_TRACE(item.path);
                const TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, {}, top / item.path);
                ASSERT_EQ(trashed.result, S_OK) << (trashed.why.empty() ? trashed.said : trashed.why[0]);
                EXPECT_FALSE(fs::exists(fs::symlink_status(top / item.path)));
            }
        };
        const auto listed = [&] {
            std::vector<std::string> entries = calls.Call(kUser, "list", home, {}, {}).entries;
            std::sort(entries.begin(), entries.end());
            return entries;
        };
        std::vector<std::string> expected;
        for (const Item& item : row.items) expected.push_back((top / item.trash / "files" / fs::path(item.path).filename()).string());
        std::sort(expected.begin(), expected.end());

        ASSERT_NO_FATAL_FAILURE(make());
        ASSERT_NO_FATAL_FAILURE(trashAll());
        for (const Item& item : row.items) {
            const fs::path name = fs::path(item.path).filename(), trash = top / item.trash;
            // Path= as the desktop's trash writes it: relative to the top the trash folder is in.
            EXPECT_EQ(InfoPath(trash / "info" / (name.string() + ".trashinfo")), fs::relative(top / item.path, trash.parent_path()).string());
        }
        EXPECT_EQ(listed(), expected);
        for (const Item& item : row.items) {
            SCOPED_TRACE(item.path);
            const fs::path entry = top / item.trash / "files" / fs::path(item.path).filename();
            const TrashCalls::Outcome restored = calls.Call(kUser, "restore", home, {}, entry);
            EXPECT_EQ(restored.result, S_OK) << (restored.why.empty() ? restored.said : restored.why[0]);
            EXPECT_TRUE(fs::exists(top / item.path));
        }
        EXPECT_EQ(ReadText(top / row.items[0].path), "picture");
        EXPECT_EQ(listed(), std::vector<std::string>());

        ASSERT_NO_FATAL_FAILURE(trashAll());
        const TrashCalls::Outcome deleted = calls.Call(kUser, "delete", home, {}, expected[0]);
        EXPECT_EQ(deleted.result, S_OK) << (deleted.why.empty() ? deleted.said : deleted.why[0]);
        EXPECT_FALSE(fs::exists(expected[0]));
        EXPECT_EQ(listed(), std::vector<std::string>(expected.begin() + 1, expected.end()));
        const TrashCalls::Outcome emptied = calls.Call(kUser, "empty", home, {}, {});
        EXPECT_EQ(emptied.result, S_OK) << (emptied.why.empty() ? emptied.said : emptied.why[0]);
        for (const fs::path& trash : trashes) EXPECT_EQ(Held(trash), std::vector<std::string>()) << trash;
        EXPECT_EQ(listed(), std::vector<std::string>());

        // Another user's folder in an item: it stays, listed, and Empty Trash says so.
        const fs::path stuck = top / fs::path(row.items[0].path).parent_path() / "stuck";
        Write(stuck / "theirs" / "kept.txt", "theirs");
        ChownTree(stuck, kUser);
        ChownTree(stuck / "theirs", kOther);
        ASSERT_EQ(calls.Call(kUser, "trash", home, {}, stuck).result, S_OK);
        const TrashCalls::Outcome stays = calls.Call(kUser, "empty", home, {}, {});
        EXPECT_EQ(static_cast<HResult>(stays.result), FromErrno(EACCES));
        EXPECT_EQ(stays.why, std::vector<std::string> {"“stuck” cannot be deleted: Permission denied"});
        EXPECT_EQ(listed(), std::vector<std::string> {(top / row.items[0].trash / "files" / "stuck").string()});
    }
}

// What no trash may take is refused, and the call says why. Where the rule allows no trash folder,
// nothing is made: a disk mounted outside the home folder and /media, /run/media, /mnt (no Trash
// would list its trash folder); a subvolume in a team's folder, where another member could rename
// it away and put another folder of the user's in its place. A trash folder another program made
// on that disk is not one the Trash lists: an entry in it is neither deleted nor restored. A folder
// of an overlay's lower layer, which the overlay cannot move, stays where it is.
TEST(TrashFolders, WhatNoTrashMayTakeIsRefusedWithTheReason) {
    if (::getuid() != 0) GTEST_SKIP() << "disks of the user's and a second user are needed: run as root to mount them";
    const fs::path scene = qvtest::TestDir() / "nowhere", home = scene / "home";
    fs::create_directories(home);
    qvtest::LetUsersThrough(scene);
    OwnAs(home, kUser, kUser, 0755);
    TrashCalls calls;
    const std::string own = ".Trash-" + std::to_string(kUser);
    {
        SCOPED_TRACE("a disk outside the places the Trash looks in");
        const fs::path top = scene / "outside";
        qvtest::TestDisk disk(qvtest::DiskKind::Tmpfs, top);
        ASSERT_TRUE(disk.Mounted()) << disk.Why();
        OwnAs(top, kUser, kUser, 0755);
        Write(top / "x.png", "picture");
        ChownTree(top / "x.png", kUser);
        const TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, {}, top / "x.png");
        EXPECT_EQ(static_cast<HResult>(trashed.result), FromErrno(EXDEV));
        EXPECT_EQ(trashed.why, std::vector<std::string> {"no trash folder is kept on its disk " + top.string() +
                                                          ", which is not mounted in the home folder or below /media, /run/media or /mnt"});
        EXPECT_EQ(ReadText(top / "x.png"), "picture");
        EXPECT_FALSE(fs::exists(top / own));

        // As trash-put leaves it there.
        Write(top / own / "files" / "y.png", "trashed elsewhere");
        Write(top / own / "info" / "y.png.trashinfo", InfoText("y.png"));
        ChownTree(top / own, kUser);
        for (const char* sub : {"", "files", "info"}) fs::permissions(top / own / sub, fs::perms::owner_all);
        for (const char* call : {"delete", "restore"}) {
            SCOPED_TRACE(call);
            const TrashCalls::Outcome outcome = calls.Call(kUser, call, home, {}, top / own / "files" / "y.png");
            EXPECT_EQ(static_cast<HResult>(outcome.result), FromErrno(ENOENT));
            EXPECT_EQ(outcome.why, std::vector<std::string> {"the trash folder " + (top / own).string() + " is not one the Trash lists"});
            EXPECT_EQ(ReadText(top / own / "files" / "y.png"), "trashed elsewhere");
        }
        EXPECT_FALSE(fs::exists(top / "y.png"));
    }
    {
        SCOPED_TRACE("a subvolume in a team's folder");
        const fs::path top = home / "btrfs", team = top / "team", sub = team / "sub";
        qvtest::TestDisk disk(qvtest::DiskKind::Btrfs, top);
        ASSERT_TRUE(disk.Mounted()) << disk.Why();
        OwnAs(top, kUser, kUser, 0755);
        fs::create_directories(team);
        OwnAs(team, 0, kTeam, 02775);
        ASSERT_TRUE(MakeSubvolume(sub));
        Write(sub / "x.png", "picture");
        ChownTree(sub / "x.png", kUser);
        const TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, {}, sub / "x.png", {kTeam});
        EXPECT_EQ(static_cast<HResult>(trashed.result), FromErrno(EPERM));
        EXPECT_EQ(trashed.why, std::vector<std::string> {"the trash folder " + (sub / own).string() +
                                                          " is passed over: it could be replaced by other users: " + team.string() +
                                                          " may be written by other users (mode 2775; its group has members other than you)"});
        EXPECT_EQ(ReadText(sub / "x.png"), "picture");
        EXPECT_FALSE(fs::exists(sub / own));
    }
    {
        SCOPED_TRACE("a folder of an overlay's lower layer");
        const fs::path top = home / "overlay", layer = home / "overlay.layers" / "lower";
        qvtest::TestDisk disk(qvtest::DiskKind::Overlay, top);
        ASSERT_TRUE(disk.Mounted()) << disk.Why();
        OwnAs(top, kUser, kUser, 0755);
        // Put in the layer before the overlay ever looked for it, as an image brings it.
        Write(layer / "image" / "x.png", "in the image");
        ChownTree(layer / "image", kUser);
        const TrashCalls::Outcome trashed = calls.Call(kUser, "trash", home, {}, top / "image");
        EXPECT_EQ(static_cast<HResult>(trashed.result), FromErrno(EXDEV));
        EXPECT_EQ(trashed.why, std::vector<std::string> {"the disk cannot move it into the trash folder " + (top / own).string() +
                                                          ": Invalid cross-device link"});
        EXPECT_EQ(ReadText(top / "image" / "x.png"), "in the image");
        EXPECT_EQ(Held(top / own), std::vector<std::string>()) << "nothing is left in the trash folder";
    }
}
