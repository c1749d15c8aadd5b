// A trash folder of the user's name on a shared disk, aimed at the user's files: another user's,
// its files/ a link to the user's documents, on a disk open to all; or, on a team's disk that the
// group may write in, a folder of the user's that another member renamed to it. The real qvbrowse,
// run as the user, empties the Trash from the folder tree's menu. The folder is passed over and
// said so in a box; the user's files and the folder stay as they were, while the user's own trash
// is emptied, read-only folders and all. A file on the team's disk, which no trash may take: the
// question whether to delete it for good names why.
#include "../common/Confinement.h"
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "platform/qt/Registry.h"
#include "platform/shell/Ask.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QString>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::WindowId;

namespace {

constexpr uid_t kUser = 1001, kOther = 1002;

void Write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// As the owner would have made it (a link keeps its own mode).
void Own(const fs::path& path, uid_t owner, mode_t mode) {
    ASSERT_EQ(::lchown(path.c_str(), owner, owner), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
}

void Folder(const fs::path& path, uid_t owner, mode_t mode) {
    fs::create_directories(path);
    Own(path, owner, mode);
}

void File(const fs::path& path, const std::string& text, uid_t owner) {
    Write(path, text);
    Own(path, owner, 0644);
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

uid_t OwnerOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_uid : uid_t(-1);
}

// A box the browser shows, drawn by Qt alone with the text it should say: the browser's box must
// look the same to the pixel (no tool here reads a box's text back). Arguments: "warning" (a
// failed command's box) or "question" (a question of the shell's verbs: Yes, and No the default),
// then the caption and the text.
int ShowBox(const std::vector<std::string>& args) {
    int argc = 1;
    char name[] = "qvbrowse";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    // The browser's icons come from this theme where the session names none.
    QIcon::setThemeName("Adwaita");
    const QString caption = QString::fromStdString(args.at(1)), text = QString::fromStdString(args.at(2));
    if (args.at(0) == "question") platform::shell::Ask(nullptr, text, {"&Yes", "&No"}, 1);
    else QMessageBox::warning(nullptr, caption, text);
    return 0;
}
const bool registered = qvtest::RegisterHelper("box", ShowBox);

bool IsHighlight(const std::array<std::uint8_t, 3>& p) {
    return std::abs(p[0] - 48) < 12 && std::abs(p[1] - 140) < 12 && std::abs(p[2] - 198) < 12;
}

// What one run puts before the browser: how the other user aims the user's trash folder on the
// shared disk at the user's files, and what the user's home trash holds.
enum class Attack {
    LinkedFiles, // a disk open to all (sticky): the other user's .Trash-UID, its files/ a link to ~/Docs
    TeamSwap,    // a team's disk (2775, root:team): a member renamed the user's "project" to .Trash-UID
};
enum class OwnItem { None, File, ReadOnlyFolder };
struct Row {
    const char* name;
    Attack attack;
    OwnItem ownItem;
};

constexpr gid_t kTeam = 1003;

class TrashAttackEndToEnd : public ::testing::Test {
protected:
    // The user's home in a scene of the test's own that the user may pass through, with the
    // folders a start needs.
    void MakeHome(const std::string& name) {
        scene = qvtest::TestDir() / name;
        home = scene / "home";
        config = home / ".config";
        data = home / ".local" / "share";
        Folder(home, kUser, 0755);
        qvtest::LetUsersThrough(scene);
        Folder(home / ".local", kUser, 0755);
        for (const fs::path& f : {config, data, home / ".local" / "state", home / ".cache", home / ".tmp"}) Folder(f, kUser, 0700);
    }

    // A team's disk: its top folder root's, open to the group's members (the user and the other
    // user) to write in, mode 2775.
    static void MakeTeamDisk(const fs::path& top) {
        ASSERT_EQ(::chown(top.c_str(), 0, kTeam), 0);
        ASSERT_EQ(::chmod(top.c_str(), 02775), 0);
    }

    // The folder the browser shows at its start, as a last run left it in the user's settings:
    // written in the test's own store, then given to the user.
    void SeedLastDir(const fs::path& folder) {
        {
            platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKey(QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser"), true));
            reg.WriteString("LastDir", QString::fromStdString(folder.string()));
            // Without both splitter values the start would blank the remembered folder.
            reg.WriteInteger("SplitterMain", 156);
            reg.WriteInteger("Splitter2", 160);
        }
        const fs::path store = fs::path(platform::TRegistry::StoreFolder().toStdString()).parent_path();
        fs::copy(store, config / store.filename(), fs::copy_options::recursive);
        Own(config / store.filename(), kUser, 0700);
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(config / store.filename()))
            ASSERT_EQ(::lchown(e.path().c_str(), kUser, kUser), 0) << e.path();
    }

    // Starts qvbrowse as the user, a member of the team with the other user, and waits for its
    // window.
    void StartBrowser() {
        // Socket paths are short: the runtime folder is not under the scene.
        runtime.reset();
        runtime = std::make_unique<qvtest::ShortRuntimeDir>();
        Own(runtime->Path(), kUser, 0700);
        qvtest::Confinement confined;
        confined.uid = kUser;
        confined.gid = kUser;
        confined.groups = {kTeam};
        confined.binds = qvtest::UserDatabase(scene / "db",
                                              {"user:x:1001:1001::" + home.string() + ":/bin/sh", "other:x:1002:1002::/:/bin/sh"},
                                              {"user:x:1001:", "other:x:1002:", "team:x:1003:user,other"});
        browser = &x.Start(qvtest::ConfinedCommand(confined, {qvtest::ProgramPath("qvbrowse").string()}),
                           {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string(),
                            "XDG_STATE_HOME=" + (home / ".local" / "state").string(), "XDG_CACHE_HOME=" + (home / ".cache").string(),
                            "XDG_RUNTIME_DIR=" + runtime->Path().string(), "TMPDIR=" + (home / ".tmp").string()});
        frame = WaitForNewWindow(browser->Pid(), {}, 30000);
        ASSERT_NE(frame, 0u) << browser->Output();
        x.Activate(frame);
    }

    // The picture of the box of this kind that the helper above draws with text, taken as the
    // browser's is.
    qvtest::RgbImage ExpectedBox(const std::string& kind, const std::string& text, const std::string& name) {
        qvtest::XProcess& reference = x.Start(qvtest::HelperCommand("box", {kind, "qvbrowse", text}));
        const WindowId drawn = WaitForNewWindow(reference.Pid(), {});
        EXPECT_NE(drawn, 0u) << reference.Output();
        if (!drawn) return {};
        const qvtest::RgbImage expected = x.BoxPicture(drawn);
        Shot(name);
        x.Key({"Escape"});
        EXPECT_EQ(reference.Wait(60000), 0) << reference.Output();
        return expected;
    }

    // A window of process pid other than those known, once one shows.
    WindowId WaitForNewWindow(pid_t pid, const std::vector<WindowId>& known, int timeoutMs = 60000) {
        WindowId found = 0;
        qvtest::WaitUntil(
            [&] {
                for (WindowId id : x.WindowsOf(pid))
                    if (std::find(known.begin(), known.end(), id) == known.end()) found = id;
                return found != 0;
            },
            timeoutMs);
        return found;
    }

    // Top and bottom of the highlighted row of the folder tree; zeros when there is none.
    std::array<int, 2> SelectedRow() const {
        const qvtest::WindowGeometry g = x.Geometry(frame);
        const qvtest::RgbImage shot = x.Screenshot();
        int top = 0;
        for (int y = std::max(g.y, 0); y < g.y + g.height && y < shot.height; ++y) {
            const bool lit = IsHighlight(qvtest::PixelAt(shot, g.x + 130, y));
            if (lit && !top) top = y;
            if (!lit && top) return {top, y};
        }
        return {};
    }

    // Shows the Trash as a user does from the folder tree: a click on the tree's selected row and
    // End to the Trash (its last row). row: where the Trash's row then is on the screen.
    void ShowTheTrashFromTheTree(std::array<int, 2>& row) {
        const auto settledRow = [&](std::array<int, 2>& settled) {
            std::array<int, 2> last {};
            return qvtest::WaitUntil(
                [&] {
                    const std::array<int, 2> now = SelectedRow();
                    const bool still = now[1] - now[0] > 8 && now == last;
                    last = now;
                    settled = now;
                    return still;
                },
                30000);
        };
        std::array<int, 2> selected {};
        ASSERT_TRUE(settledRow(selected)) << "no selected row in the tree";
        const qvtest::WindowGeometry g = x.Geometry(frame);
        x.Click(g.x + 60, (selected[0] + selected[1]) / 2);
        x.Key({"End"});
        // The Trash has no path to show in the caption.
        ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowTitle(frame) == "QvBrowser -[]"; }, 30000))
            << "the Trash is not selected: " << x.WindowTitle(frame);
        ASSERT_TRUE(settledRow(row)) << "the Trash's row is not lit";
    }

    // Empties the Trash as a user does from the folder tree: the Trash shown from the tree, its
    // row's menu (Shift+F10), Empty Trash, and yes. box: the box that then shows, when one is
    // awaited; else the question is awaited to close. Shots are named after name.
    void EmptyTrashFromTheTree(const std::string& name, WindowId* box) {
        std::array<int, 2> row {};
        ASSERT_NO_FATAL_FAILURE(ShowTheTrashFromTheTree(row));
        x.Key({"shift+F10"});
        const WindowId menu = WaitForNewWindow(browser->Pid(), {frame});
        ASSERT_NE(menu, 0u) << "no menu";
        Shot(name + "-menu");
        x.Key({"e"}); // &Empty Trash
        const WindowId question = WaitForNewWindow(browser->Pid(), {frame, menu});
        ASSERT_NE(question, 0u) << "no question";
        Shot(name + "-question");
        x.Key({"y"});
        if (box) {
            *box = WaitForNewWindow(browser->Pid(), {frame, menu, question});
            Shot(name + "-box");
        } else {
            ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "the question stays";
        }
    }

    // Gives the file list the focus with a click on its empty part below its items, and selects
    // its first item with Home, as a user does; waits until the item is lit.
    void SelectTheListsFirstItem() {
        const qvtest::RgbImage shot = x.SettledScreenshot(frame);
        // Down the window's right side the filter box, then the list, are the white parts taller
        // than a bevel's line.
        const int right = shot.width - 40;
        std::vector<std::array<int, 2>> white;
        for (int y = 0; y < shot.height; ++y) {
            const auto p = qvtest::PixelAt(shot, right, y);
            const bool lit = p[0] == 255 && p[1] == 255 && p[2] == 255;
            if (lit && (white.empty() || white.back()[1] != y)) white.push_back({y, y + 1});
            else if (lit) white.back()[1] = y + 1;
        }
        std::erase_if(white, [](const std::array<int, 2>& run) { return run[1] - run[0] < 8; });
        ASSERT_GE(white.size(), 2u) << "no list below the filter box";
        const std::array<int, 2> list = white[1];
        const qvtest::WindowGeometry client = x.ClientGeometry(frame);
        x.Click(client.x + right, client.y + list[1] - 5);
        x.Key({"Home"});
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const qvtest::RgbImage now = x.Screenshot(frame);
                for (int y = list[0]; y < list[1]; ++y)
                    if (IsHighlight(qvtest::PixelAt(now, now.width / 2, y))) return true;
                return false;
            },
            30000))
            << "no item of the list is selected";
    }

    void Shot(const std::string& name) { x.SaveScreenshot(qvtest::TestDir() / (name + ".png")); }

    // Delete on the list's first item, and Yes to moving it to the Trash, which refuses it: the
    // picture of the question whether to delete it permanently, and the windows up by then.
    void DeleteWhatTheTrashRefuses(const std::string& shots, qvtest::RgbImage& question, std::vector<WindowId>& up) {
        ASSERT_NO_FATAL_FAILURE(SelectTheListsFirstItem());
        x.Key({"Delete"});
        const WindowId ask = WaitForNewWindow(browser->Pid(), {frame});
        ASSERT_NE(ask, 0u) << "no question";
        x.Activate(ask);
        Shot(shots + "-ask");
        x.Key({"y"});
        const WindowId permanently = WaitForNewWindow(browser->Pid(), {frame, ask});
        ASSERT_NE(permanently, 0u) << "no question whether to delete it permanently";
        question = x.BoxPicture(permanently);
        Shot(shots + "-question");
        up = {frame, ask, permanently};
    }

    fs::path scene, home, config, data;
    std::unique_ptr<qvtest::ShortRuntimeDir> runtime;
    qvtest::XSession x;
    qvtest::XProcess* browser = nullptr;
    WindowId frame = 0;
};

} // namespace

TEST_F(TrashAttackEndToEnd, EmptyTrashFromTheTreePassesOverATrashFolderAimedAtTheUsersFiles) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    for (const Row& row : {Row {"attack", Attack::LinkedFiles, OwnItem::None}, Row {"attack-and-own-item", Attack::LinkedFiles, OwnItem::File},
                           Row {"team-disk-and-read-only-item", Attack::TeamSwap, OwnItem::ReadOnlyFolder}}) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(MakeHome(row.name));
        const std::map<fs::path, std::string> docs = {{home / "Docs" / "report.txt", "the user's report"},
                                                      {home / "Docs" / "letter.txt", "the user's letter"}};
        Folder(home / "Docs", kUser, 0755);
        for (const auto& [file, text] : docs) File(file, text, kUser);

        // The shared disk lies in the home folder, so that the browser lists it as a volume.
        const fs::path top = home / "shared";
        qvtest::SmallDisk disk(top);
        ASSERT_TRUE(disk.Mounted());
        // The user's trash folder there, as the other user left it.
        const fs::path planted = top / ".Trash-1001";
        const std::string plantedInfo = "[Trash Info]\nPath=x\nDeletionDate=2024-05-01T10:00:00\n";
        const std::map<fs::path, std::string> project = {{planted / "files" / "report.txt", "the project's report"},
                                                         {planted / "info" / "notes.txt", "the project's notes"}};
        std::string passedOver = "the trash folder " + planted.string() + " is passed over: ";
        if (row.attack == Attack::LinkedFiles) {
            ASSERT_EQ(::chmod(top.c_str(), 01777), 0);
            Folder(planted / "info", kOther, 0755);
            Own(planted, kOther, 0755);
            File(planted / "info" / "x.trashinfo", plantedInfo, kOther);
            fs::create_directory_symlink(home / "Docs", planted / "files");
            Own(planted / "files", kOther, 0);
            passedOver += "it belongs to another user";
        } else {
            ASSERT_NO_FATAL_FAILURE(MakeTeamDisk(top));
            for (const fs::path& f : {top / "project", top / "project" / "files", top / "project" / "info"}) Folder(f, kUser, 0755);
            for (const auto& [file, text] : project) File(top / "project" / file.parent_path().filename() / file.filename(), text, kUser);
            fs::rename(top / "project", planted);
            passedOver += "it could be replaced by other users: " + top.string() +
                          " may be written by other users (mode 2775; its group has members other than you)";
        }

        const fs::path homeTrash = data / "Trash";
        if (row.ownItem != OwnItem::None) {
            const std::string item = row.ownItem == OwnItem::File ? "old.txt" : "cache";
            for (const fs::path& f : {homeTrash, homeTrash / "files", homeTrash / "info"}) Folder(f, kUser, 0700);
            if (row.ownItem == OwnItem::File) {
                File(homeTrash / "files" / item, "trashed before", kUser);
            } else {
                // As build tools leave their caches: read-only all the way down.
                Folder(homeTrash / "files" / item / "mod", kUser, 0755);
                File(homeTrash / "files" / item / "mod" / "go.mod", "module", kUser);
                for (const fs::path& f : {homeTrash / "files" / item / "mod", homeTrash / "files" / item}) Own(f, kUser, 0555);
            }
            File(homeTrash / "info" / (item + ".trashinfo"),
                 "[Trash Info]\nPath=" + (home / item).string() + "\nDeletionDate=2024-05-01T10:00:00\n", kUser);
        }
        ASSERT_NO_FATAL_FAILURE(StartBrowser());
        // The first start shows the desktop, the tree's first row.
        WindowId box = 0;
        ASSERT_NO_FATAL_FAILURE(EmptyTrashFromTheTree(row.name, &box));

        // Nothing beyond the folder at the trash folder's place is touched, and nothing in it.
        EXPECT_EQ(Names(home / "Docs"), (std::vector<std::string> {"letter.txt", "report.txt"}));
        for (const auto& [file, text] : docs) EXPECT_EQ(ReadAll(file), text) << file;
        EXPECT_EQ(Names(planted), (std::vector<std::string> {"files", "info"}));
        if (row.attack == Attack::LinkedFiles) {
            EXPECT_EQ(Names(planted / "info"), std::vector<std::string> {"x.trashinfo"});
            EXPECT_EQ(ReadAll(planted / "info" / "x.trashinfo"), plantedInfo);
            EXPECT_TRUE(fs::is_symlink(planted / "files"));
            EXPECT_EQ(fs::read_symlink(planted / "files"), home / "Docs");
            for (const fs::path& p : {planted, planted / "info", planted / "files", planted / "info" / "x.trashinfo"})
                EXPECT_EQ(OwnerOf(p), kOther) << p;
        } else {
            for (const auto& [file, text] : project) EXPECT_EQ(ReadAll(file), text) << file;
        }
        if (row.ownItem != OwnItem::None) {
            EXPECT_TRUE(Names(homeTrash / "files").empty()) << "the user's own trash was not emptied";
            EXPECT_TRUE(Names(homeTrash / "info").empty());
        }
        EXPECT_NE(browser->Output().find(passedOver), std::string::npos) << browser->Output();

        ASSERT_NE(box, 0u) << "no box says that the Trash was not emptied";
        const qvtest::RgbImage shown = x.BoxPicture(box);
        x.Key({"Return"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "the box stays";
        x.Activate(frame);
        x.Key({"alt+f", "e"});
        EXPECT_EQ(browser->Wait(30000), 0) << browser->Output();
        EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();

        const qvtest::RgbImage expected = ExpectedBox("warning", "The Trash was not emptied completely: " + passedOver + ".",
                                                      std::string(row.name) + "-expected-box");
        EXPECT_TRUE(shown.width == expected.width && shown.height == expected.height && shown.rgb == expected.rgb)
            << "the box does not say what it should: see " << row.name << "-box.png beside " << row.name << "-expected-box.png";
    }
}

// A file on a team's disk cannot go to the Trash: no trash folder of the user's is made where
// another member could put one of the user's folders in its place. In the real qvbrowse the user
// selects the file, presses Delete and says yes to moving it to the Trash; the question that
// follows, whether to delete it permanently, names the reason, and its default answer, No, keeps
// the file.
TEST_F(TrashAttackEndToEnd, DeleteOnATeamDiskSaysWhyTheFileCannotGoToTheTrash) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    ASSERT_NO_FATAL_FAILURE(MakeHome("delete"));
    // In the home folder, so that the browser lists it as a volume.
    const fs::path top = home / "team", picture = top / "t.png";
    qvtest::SmallDisk disk(top);
    ASSERT_TRUE(disk.Mounted());
    ASSERT_NO_FATAL_FAILURE(MakeTeamDisk(top));
    File(picture, "the user's picture", kUser);
    ASSERT_NO_FATAL_FAILURE(SeedLastDir(top));
    ASSERT_NO_FATAL_FAILURE(StartBrowser());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowTitle(frame) == "QvBrowser -[" + top.string() + "]"; }, 30000))
        << x.WindowTitle(frame);

    qvtest::RgbImage shown;
    std::vector<WindowId> up;
    ASSERT_NO_FATAL_FAILURE(DeleteWhatTheTrashRefuses("delete", shown, up));
    x.Key({"Return"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "the question stays";
    EXPECT_EQ(ReadAll(picture), "the user's picture");
    EXPECT_FALSE(fs::exists(top / ".Trash-1001"));
    const std::string passedOver = "the trash folder " + (top / ".Trash-1001").string() +
                                   " is passed over: it could be replaced by other users: " + top.string() +
                                   " may be written by other users (mode 2775; its group has members other than you)";
    EXPECT_NE(browser->Output().find(passedOver), std::string::npos) << browser->Output();
    x.Activate(frame);
    x.Key({"alt+f", "e"});
    EXPECT_EQ(browser->Wait(30000), 0) << browser->Output();
    EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();

    const qvtest::RgbImage expected =
        ExpectedBox("question", "Cannot move “t.png” to the Trash: " + passedOver + ". Delete it permanently?", "delete-expected-question");
    EXPECT_TRUE(shown.width == expected.width && shown.height == expected.height && shown.rgb == expected.rgb)
        << "the question does not say what it should: see delete-question.png beside delete-expected-question.png";
}

// A folder with a disk of the user's mounted in it (a USB stick; here a memory disk). In the real
// qvbrowse the user selects it and presses Delete: the Trash refuses it, and the question whether
// to delete it permanently says why. Yes deletes all of it that is not on the disk, and a box names
// the disk, which stays whole, read-only folder and all. Put in the Trash by a program that does
// not look first, the folder takes the disk along; emptying the Trash from the tree leaves the disk
// whole and says so, and the folder stays in the Trash.
TEST_F(TrashAttackEndToEnd, ADiskMountedInAFolderIsNeverDeleted) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting a disk of the user's needs root";
    ASSERT_NO_FATAL_FAILURE(MakeHome("mounted"));
    const fs::path work = home / "work", project = work / "proj3", trash = data / "Trash";
    for (const fs::path& f : {work, project, project / "mnt"}) Folder(f, kUser, 0755);
    File(project / "notes.txt", "not on the disk", kUser);
    fs::path mountedAt = project / "mnt";
    ASSERT_EQ(::mount("tmpfs", mountedAt.c_str(), "tmpfs", 0, "size=1m,mode=0755,uid=1001,gid=1001"), 0) << "cannot mount here";
    // Wherever the disk went by the end.
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountedAt};
    const std::map<std::string, std::string> onTheDisk = {{"photos/w.jpg", "w"}, {"photos/ro/keep.jpg", "keep"}};
    for (const fs::path& f : {mountedAt / "photos", mountedAt / "photos" / "ro"}) Folder(f, kUser, 0755);
    for (const auto& [rel, text] : onTheDisk) File(mountedAt / rel, text, kUser);
    Own(mountedAt / "photos" / "ro", kUser, 0555);
    const auto diskIsWhole = [&] {
        for (const auto& [rel, text] : onTheDisk) EXPECT_EQ(ReadAll(mountedAt / rel), text) << rel;
        EXPECT_EQ(fs::status(mountedAt / "photos" / "ro").permissions(), static_cast<fs::perms>(0555));
    };
    const std::string seen = fs::canonical(mountedAt).string();
    ASSERT_NO_FATAL_FAILURE(SeedLastDir(work));
    ASSERT_NO_FATAL_FAILURE(StartBrowser());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowTitle(frame) == "QvBrowser -[" + work.string() + "]"; }, 30000))
        << x.WindowTitle(frame);

    qvtest::RgbImage shownQuestion;
    std::vector<WindowId> up;
    ASSERT_NO_FATAL_FAILURE(DeleteWhatTheTrashRefuses("mounted", shownQuestion, up));
    x.Key({"y"});
    const WindowId stays = WaitForNewWindow(browser->Pid(), up);
    ASSERT_NE(stays, 0u) << "no box says what stayed";
    const qvtest::RgbImage shownStays = x.BoxPicture(stays);
    Shot("mounted-stays");
    x.Key({"Return"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "the box stays";
    EXPECT_EQ(Names(project), std::vector<std::string> {"mnt"}) << "all that is not on the disk goes";
    diskIsWhole();
    const auto quit = [&] {
        x.Activate(frame);
        x.Key({"alt+f", "e"});
        EXPECT_EQ(browser->Wait(30000), 0) << browser->Output();
        EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();
    };
    quit();

    for (const fs::path& f : {trash, trash / "files", trash / "info"}) Folder(f, kUser, 0700);
    ASSERT_EQ(::rename(project.c_str(), (trash / "files" / "proj3").c_str()), 0);
    mountedAt = trash / "files" / "proj3" / "mnt";
    File(trash / "info" / "proj3.trashinfo", "[Trash Info]\nPath=" + project.string() + "\nDeletionDate=2024-05-01T10:00:00\n", kUser);
    // Started again, the browser has the tree's row of the folder last shown selected.
    ASSERT_NO_FATAL_FAILURE(StartBrowser());
    WindowId emptied = 0;
    ASSERT_NO_FATAL_FAILURE(EmptyTrashFromTheTree("mounted-empty", &emptied));
    ASSERT_NE(emptied, 0u) << "no box says that the Trash was not emptied";
    const qvtest::RgbImage shownEmptied = x.BoxPicture(emptied);
    x.Key({"Return"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "the box stays";
    diskIsWhole();
    EXPECT_EQ(Names(trash / "files" / "proj3"), std::vector<std::string> {"mnt"});
    EXPECT_EQ(Names(trash / "info"), std::vector<std::string> {"proj3.trashinfo"}) << "what stays is still listed";
    quit();

    const auto same = [](const qvtest::RgbImage& a, const qvtest::RgbImage& b) {
        return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
    };
    EXPECT_TRUE(same(shownQuestion, ExpectedBox("question", "Cannot move “proj3” to the Trash: it holds the mounted disk " + seen +
                                                                ". Delete it permanently?", "mounted-expected-question")))
        << "see mounted-question.png beside mounted-expected-question.png";
    EXPECT_TRUE(same(shownStays, ExpectedBox("warning", "Cannot delete “proj3”: it holds the mounted disk " + (project / "mnt").string() + ".",
                                             "mounted-expected-stays")))
        << "see mounted-stays.png beside mounted-expected-stays.png";
    EXPECT_TRUE(same(shownEmptied, ExpectedBox("warning", "The Trash was not emptied completely: “proj3” holds the mounted disk " +
                                                              mountedAt.string() + ".", "mounted-expected-empty")))
        << "see mounted-empty-box.png beside mounted-expected-empty.png";
}

// A picture in a Btrfs subvolume the user made in a folder of theirs (`btrfs subvolume create`, as
// snapshot and container tools do). In the real qvbrowse the user selects it, presses Delete and
// says yes: it goes to the subvolume's own trash folder, as the desktop's trash puts it there. The
// Trash, shown from the folder tree, lists it (copied from there, it is that entry), and Empty
// Trash from the tree's menu empties it, with no box.
TEST_F(TrashAttackEndToEnd, APictureInABtrfsSubvolumeIsTrashedListedAndEmptied) {
    if (::getuid() != 0) GTEST_SKIP() << "a disk of the user's is needed: run as root to mount one";
    ASSERT_NO_FATAL_FAILURE(MakeHome("subvolume"));
    // In the home folder, so that the browser lists it as a volume.
    const fs::path top = home / "btrfs", sub = top / "w1" / "sub", picture = sub / "x.png", trash = sub / ".Trash-1001";
    qvtest::TestDisk disk(qvtest::DiskKind::Btrfs, top);
    ASSERT_TRUE(disk.Mounted()) << disk.Why();
    Folder(top, kUser, 0755);
    Folder(top / "w1", kUser, 0755);
    const qvtest::CommandResult made = qvtest::Run({"/usr/bin/btrfs", "subvolume", "create", sub.string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Own(sub, kUser, 0755);
    File(picture, "the user's picture", kUser);
    ASSERT_NO_FATAL_FAILURE(SeedLastDir(sub));
    ASSERT_NO_FATAL_FAILURE(StartBrowser());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowTitle(frame) == "QvBrowser -[" + sub.string() + "]"; }, 30000))
        << x.WindowTitle(frame);

    ASSERT_NO_FATAL_FAILURE(SelectTheListsFirstItem());
    x.Key({"Delete"});
    const WindowId ask = WaitForNewWindow(browser->Pid(), {frame});
    ASSERT_NE(ask, 0u) << "no question";
    x.Activate(ask);
    Shot("subvolume-ask");
    x.Key({"y"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(trash / "files" / "x.png"); }, 30000)) << "not in the subvolume's trash";
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x.WindowsOf(browser->Pid()).size() == 1; }, 60000)) << "a box stays";
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_EQ(ReadAll(trash / "files" / "x.png"), "the user's picture");
    EXPECT_EQ(ReadAll(trash / "info" / "x.png.trashinfo").rfind("[Trash Info]\nPath=x.png\nDeletionDate=", 0), 0u);

    std::array<int, 2> trashRow {};
    ASSERT_NO_FATAL_FAILURE(ShowTheTrashFromTheTree(trashRow));
    ASSERT_NO_FATAL_FAILURE(SelectTheListsFirstItem());
    Shot("subvolume-listed");
    x.Key({"ctrl+c"});
    std::string copied;
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] {
            copied = x.Run({"/usr/bin/xclip", "-selection", "clipboard", "-t", "text/uri-list", "-o"}).out;
            return copied.find("file://" + (trash / "files" / "x.png").string()) != std::string::npos;
        },
        30000))
        << "the Trash does not list the entry; copied: " << copied;

    // Back to the tree's row of the Trash, and empty it from there.
    const qvtest::WindowGeometry g = x.Geometry(frame);
    x.Click(g.x + 60, (trashRow[0] + trashRow[1]) / 2);
    ASSERT_NO_FATAL_FAILURE(EmptyTrashFromTheTree("subvolume-empty", nullptr));
    Shot("subvolume-emptied");
    EXPECT_EQ(Names(trash / "files"), std::vector<std::string>());
    EXPECT_EQ(Names(trash / "info"), std::vector<std::string>());
    x.Activate(frame);
    x.Key({"alt+f", "e"});
    EXPECT_EQ(browser->Wait(30000), 0) << browser->Output();
    EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();
}
