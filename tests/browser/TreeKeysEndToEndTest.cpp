// The real qvbrowse under Xvfb: the folder tree walked with the keys and the mouse, the title
// following each move, and the folder the walk ends on remembered after the program closes; a
// node without a folder leaves the remembered one alone; a click after a drag selects; a file's
// menu opened just before the list follows the tree still sends that file; `*` on a large tree is
// stopped by Esc.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "platform/qt/Registry.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

bool IsHighlight(const std::array<std::uint8_t, 3>& p) {
    return std::abs(p[0] - 48) < 12 && std::abs(p[1] - 140) < 12 && std::abs(p[2] - 198) < 12;
}

// Home holds "other" and "pics" (A with A1, and B): the tree shows Desktop, Home, other, pics,
// Computer and Trash, pics selected at the start.
class TreeKeysEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        home = std::getenv("HOME");
        pics = home / "pics";
        for (const char* f : {"other", "pics/A/A1", "pics/B"}) fs::create_directories(home / f);
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("LastDir", Q(pics));
        // Without both splitter values the start would blank the remembered folder.
        reg.WriteInteger("SplitterMain", 156);
        reg.WriteInteger("Splitter2", 160);
    }

    void TearDown() override {
        x.reset();
    }

    static std::string Title(const fs::path& folder) { return "QvBrowser -[" + folder.string() + "]"; }

    // Starts the browser on pics and finds the selected row of the tree in a screenshot.
    void Start() {
        x = std::make_unique<qvtest::XSession>();
        browser = &x->Start({qvtest::ProgramPath("qvbrowse").string()});
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const auto ids = x->WindowsOf(browser->Pid());
                win = ids.empty() ? 0 : ids.front();
                return win && x->WindowTitle(win) == Title(pics);
            },
            60000))
            << browser->Output();
        x->Activate(win);
        FindSelectedRow();
    }

    // The highlighted band in the tree below the window's title: the row of pics. The title comes
    // before the panes have settled on a loaded machine, so the band must be found twice alike.
    void FindSelectedRow() {
        std::array<int, 3> last{};
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const std::array<int, 3> band = SelectedBand();
                const bool settled = band[1] - band[0] > 8 && band == last;
                last = band;
                return settled;
            },
            30000))
            << "no selected row in the tree";
        top = last[0];
        bottom = last[1];
        left = last[2];
    }
    // Top, bottom (exclusive) and left of the highlighted row crossing the column probeX of the
    // window (by default the tree's, right of its captions); zeros when there is none.
    std::array<int, 3> SelectedBand(int probeX = 130) const {
        const qvtest::WindowGeometry g = x->Geometry(win);
        const qvtest::RgbImage shot = x->Screenshot();
        const int probe = g.x + probeX;
        int t = 0, b = 0;
        for (int y = g.y + 60; y < g.y + g.height && !b; ++y) {
            const bool lit = IsHighlight(qvtest::PixelAt(shot, probe, y));
            if (lit && !t) t = y;
            if (!lit && t) b = y;
        }
        if (!b) return {};
        int l = probe;
        while (l > g.x && IsHighlight(qvtest::PixelAt(shot, l - 1, t))) --l;
        return {t, b, l};
    }
    int RowY(int rowsBelowPics) const { return (top + bottom) / 2 + rowsBelowPics * (bottom - top); }

    // Presses key and waits for the title of the folder it should select.
    ::testing::AssertionResult KeyTo(const std::string& key, const fs::path& folder) {
        x->Key({key});
        if (qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(folder); }, 30000)) return ::testing::AssertionSuccess();
        x->SaveScreenshot(qvtest::TestDir() / "failed.png");
        return ::testing::AssertionFailure() << key << " gave \"" << x->WindowTitle(win) << "\", not " << Title(folder);
    }

    std::string StoredFolderAfterClosing() {
        x->Activate(win);
        x->Key({"alt+F4"});
        EXPECT_EQ(browser->Wait(20000), 0) << browser->Output();
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(reg.OpenKey(kKey, false));
        return reg.ReadString("LastDir").toStdString();
    }

    qvtest::ShortRuntimeDir runtime;
    fs::path home, pics;
    std::unique_ptr<qvtest::XSession> x;
    qvtest::XProcess* browser = nullptr;
    qvtest::WindowId win = 0;
    int top = 0, bottom = 0, left = 0;
};

} // namespace

TEST_F(TreeKeysEndToEnd, WalksTheTreeAndRemembersTheFolderItEndsOn) {
    Start();
    // A click on "other" gives the tree the focus.
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    const std::vector<std::pair<std::string, fs::path>> walk = {
        {"Down", pics},         {"Right", pics},        {"Down", pics / "A"}, {"Right", pics / "A"}, {"Down", pics / "A/A1"},
        {"Left", pics / "A"},   {"Up", pics},           {"Down", pics / "A"}, {"Left", pics / "A"},  {"Left", pics},
        {"Up", home / "other"}, {"Down", pics},         {"Down", pics / "A"},
    };
    for (const auto& [key, folder] : walk) ASSERT_TRUE(KeyTo(key, folder));
    // The expand button of pics, clicked with A selected inside: the selection moves up to pics,
    // and the keys go on from there.
    x->Click(left + 19 + 9, RowY(0));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(pics); }, 30000)) << x->WindowTitle(win);
    ASSERT_TRUE(KeyTo("Up", home / "other"));
    ASSERT_TRUE(KeyTo("Down", pics));
    ASSERT_TRUE(KeyTo("Right", pics));
    ASSERT_TRUE(KeyTo("Down", pics / "A"));
    ASSERT_TRUE(KeyTo("Down", pics / "B"));
    EXPECT_EQ(StoredFolderAfterClosing(), (pics / "B").string());
}

TEST_F(TreeKeysEndToEnd, ANodeWithoutAFolderLeavesTheRememberedFolder) {
    Start();
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    // The desktop of a session without a desktop folder.
    ASSERT_TRUE(KeyTo("Home", fs::path()));
    EXPECT_EQ(StoredFolderAfterClosing(), pics.string());
}

// A press on "other" and a move shorter than the drag distance into the row below leaves "other"
// selected: the move is neither a drag nor a selecting sweep.
TEST_F(TreeKeysEndToEnd, AShortMoveFromANodeSelectsNoOther) {
    Start();
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    const int edge = top - 2; // the bottom of "other", the row above Pictures
    x->MoveMouse(left + 60, edge);
    x->Xdotool({"mousedown", "1"});
    x->Xdotool({"mousemove", "--sync", std::to_string(left + 60), std::to_string(edge + 5), "sleep", "0.2"});
    x->Xdotool({"mouseup", "1"});
    // The list follows a selection after its delay; give a wrong one the time to show.
    EXPECT_FALSE(qvtest::WaitUntil([&] { return x->WindowTitle(win) != Title(home / "other"); }, 1500)) << x->WindowTitle(win);
    EXPECT_TRUE(KeyTo("Down", pics));
}

// A short drag of "other" that ends on itself drops nothing, and the drag loop took the button's
// release: the next click still selects the node it hits, and the keys go on from there.
TEST_F(TreeKeysEndToEnd, AClickAfterADragSelectsTheClickedNode) {
    Start();
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    x->DragAndDrop(left + 40, RowY(-1), left + 80, RowY(-1));
    x->Click(left + 60, RowY(0));
    EXPECT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(pics); }, 30000)) << x->WindowTitle(win);
    EXPECT_TRUE(KeyTo("Up", home / "other"));
    EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u);
    EXPECT_TRUE(fs::is_directory(home / "other"));
}

// Down in the tree, then at once a right click on the file "same.png" in the list of "other": the
// list follows the tree to pics while the menu is open, and Send To still sends the file clicked,
// not the one of the same name in pics.
TEST_F(TreeKeysEndToEnd, SendToWhileTheListFollowsTheTreeSendsTheFileClicked) {
    const fs::path sent = home / "sent", sendTo = fs::path(std::getenv("XDG_DATA_HOME")) / "qvviewer/SendTo";
    fs::create_directories(sent);
    fs::create_directories(sendTo);
    fs::create_symlink(sent, sendTo / "Backup");
    for (const auto& [file, colour] : {std::pair{home / "other/same.png", "xc:red"}, std::pair{pics / "same.png", "xc:blue"}})
        ASSERT_EQ(qvtest::Run({"/usr/bin/convert", "-size", "20x20", colour, file.string()}).exitCode, 0);
    Start();
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    // The list's one row: a click on the list's empty part and Home select it.
    const qvtest::WindowGeometry g = x->Geometry(win);
    x->Click(g.x + g.width - 40, RowY(2));
    x->Key({"Home"});
    std::array<int, 3> file{};
    ASSERT_TRUE(qvtest::WaitUntil([&] { return (file = SelectedBand(300))[1] - file[0] > 8; }, 30000)) << "no selected file";
    const int fileY = (file[0] + file[1]) / 2, listLeft = file[2];
    // Below it the list of "other" is empty; the list of pics shows a folder there.
    const auto below = [&, rowBelow = file[1] + (file[1] - file[0]) / 2] {
        const qvtest::RgbImage shot = x->Screenshot();
        std::vector<std::array<std::uint8_t, 3>> pixels;
        for (int px = listLeft + 2; px < listLeft + 30; ++px) pixels.push_back(qvtest::PixelAt(shot, px, rowBelow));
        return pixels;
    };
    const auto empty = below();
    // The tree takes the focus back; its selection stays.
    x->Click(left + 60, RowY(-1));
    x->MoveMouse(listLeft + 40, fileY);
    // The program takes the key and the click in one go, so the menu opens before the tree's
    // delay has run out.
    browser->Signal(SIGSTOP);
    x->Key({"Down"});
    x->Xdotool({"click", "3"});
    browser->Signal(SIGCONT);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return below() != empty; }, 30000)) << "the list did not follow the tree";
    ASSERT_EQ(x->WindowsOf(browser->Pid()).size(), 2u) << "the menu is not open";
    x->Key({"n", "Down", "Return"}); // Se&nd To, its one entry "Backup"
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(sent / "same.png"); }, 30000));
    const auto bytes = qvtest::ReadFileBytes(sent / "same.png");
    EXPECT_TRUE(bytes == qvtest::ReadFileBytes(home / "other/same.png"))
        << (bytes == qvtest::ReadFileBytes(pics / "same.png") ? "pics' file was sent" : "neither file was sent");
}

// `*` on a folder of a large tree, then Esc: the window answers the next keys at once, and the
// last row above Computer is not the last folder of the tree, as it would be with all open.
TEST_F(TreeKeysEndToEnd, EscStopsStarOnALargeTree) {
    const fs::path big = pics / "big";
    const fs::path last = qvtest::MakeFolderTree(big, 3000);
    Start();
    x->Click(left + 60, RowY(-1));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == Title(home / "other"); }, 30000)) << x->WindowTitle(win);
    for (const auto& [key, folder] : std::vector<std::pair<std::string, fs::path>>{
             {"Down", pics}, {"Right", pics}, {"Down", pics / "A"}, {"Down", pics / "B"}, {"Down", big}})
        ASSERT_TRUE(KeyTo(key, folder));
    x->Key({"asterisk", "Escape"});
    ASSERT_TRUE(KeyTo("Up", pics / "B"));
    ASSERT_TRUE(KeyTo("Down", big));
    // Computer follows the last row of big's branch, and the Trash ends the tree.
    const std::string bigTitle = Title(big);
    x->Key({"End"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) != bigTitle; }, 30000));
    x->Key({"Up", "Up"});
    const std::string branch = bigTitle.substr(0, bigTitle.size() - 1);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win).rfind(branch, 0) == 0; }, 30000)) << x->WindowTitle(win);
    EXPECT_NE(x->WindowTitle(win), Title(last));
    EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u);
    // The stopped expansion leaves nothing behind that the exit trips over.
    x->Key({"alt+F4"});
    EXPECT_EQ(browser->Wait(20000), 0) << browser->Output();
    EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();
}
