// The real qvbrowse under Xvfb: a file's name edited in place while the menu bar's Edit menu is
// opened with Alt+E. The Edit menu had the keys on an earlier visit, so opening it again takes the
// focus from the name's editor, and the name is kept then: a refused name is told in a box, which
// must not come while the menu bar is still opening the menu. Afterwards Alt+E opens the Edit menu,
// and a good name is kept with the menu open.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "platform/qt/Registry.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using qvtest::WindowGeometry;
using qvtest::WindowId;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

bool IsHighlight(const std::array<std::uint8_t, 3>& p) {
    return std::abs(p[0] - 48) < 12 && std::abs(p[1] - 140) < 12 && std::abs(p[2] - 198) < 12;
}
bool IsDark(const std::array<std::uint8_t, 3>& p) { return p[0] < 120 && p[1] < 120 && p[2] < 120; }

class RenameMenuEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        pics = fs::path(std::getenv("HOME")) / "pics";
        fs::create_directories(pics);
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            const auto r = qvtest::Run({"/usr/bin/convert", "-size", "40x30", "xc:red", (pics / name).string()});
            ASSERT_EQ(r.exitCode, 0) << r.err;
        }
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("LastDir", QString::fromStdString(pics.string()));
        // Without both splitter values the start would blank the remembered folder.
        reg.WriteInteger("SplitterMain", 156);
        reg.WriteInteger("Splitter2", 160);
    }

    void TearDown() override { x.reset(); }

    void Start() {
        x = std::make_unique<qvtest::XSession>();
        browser = &x->Start({qvtest::ProgramPath("qvbrowse").string()});
        const std::string title = "QvBrowser -[" + pics.string() + "]";
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                win = 0;
                for (WindowId id : x->WindowsOf(browser->Pid()))
                    if (x->WindowTitle(id) == title) win = id;
                return win != 0;
            },
            60000))
            << browser->Output();
        x->Activate(win);
        const qvtest::WindowGeometry client = x->ClientGeometry(win);
        cx = client.x;
        cy = client.y;
        width = client.width;
        height = client.height;
    }

    // The browser's window other than its main one (a menu or a box); 0 when there is none.
    WindowId OtherWindow() const {
        for (WindowId id : x->WindowsOf(browser->Pid()))
            if (id != win) return id;
        return 0;
    }
    bool MenuOpen() const { return OtherWindow() != 0; }
    bool EditMenuShown() const {
        const WindowId id = OtherWindow();
        if (!id) return false;
        const WindowGeometry g = x->Geometry(id);
        return g.x == editMenu.x && g.y == editMenu.y && g.width == editMenu.width && g.height == editMenu.height;
    }
    ::testing::AssertionResult WaitForEditMenu() {
        if (qvtest::WaitUntil([&] { return !browser->Running() || EditMenuShown(); }, 30000) && browser->Running())
            return ::testing::AssertionSuccess();
        x->SaveScreenshot(qvtest::TestDir() / "failed.png");
        return ::testing::AssertionFailure() << "no Edit menu; running: " << browser->Running() << "\n" << browser->Output();
    }

    // The selected row of the list: the highlighted band crossing the name column right of the
    // short names. {top, bottom}, or zeros.
    std::array<int, 2> SelectedRow() const {
        const qvtest::RgbImage shot = x->Screenshot();
        int top = 0;
        for (int y = cy + 60; y < cy + height; ++y) {
            const bool lit = IsHighlight(qvtest::PixelAt(shot, probeX(), y));
            if (lit && !top) top = y;
            if (!lit && top) return {top, y};
        }
        return {};
    }
    int probeX() const { return cx + 300; }
    // The dark pixels of the name's cell in row (the name's text).
    int DarkInNameCell(const std::array<int, 2>& row) const {
        const qvtest::RgbImage shot = x->Screenshot();
        int dark = 0;
        for (int y = row[0] + 2; y < row[1] - 2; ++y)
            for (int px = cx + 185; px < probeX() + 40; ++px) dark += IsDark(qvtest::PixelAt(shot, px, y)) ? 1 : 0;
        return dark;
    }

    // Selects a.png, the first item, and opens its name's editor with F2; the editor selects the
    // whole name, which the next key replaces.
    void EditFirstName() {
        x->Click(cx + width - 40, cy + 160); // beside the items: the list takes the focus
        x->Key({"Home"});
        if (!qvtest::WaitUntil([&] { return SelectedRow()[1] > 0; }, 30000)) {
            x->SaveScreenshot(qvtest::TestDir() / "failed.png");
            FAIL() << "no selected row";
        }
        row = SelectedRow();
        x->Key({"F2"});
        // The editor covers the name's cell with its own background.
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] { return !IsHighlight(qvtest::PixelAt(x->Screenshot(), probeX(), (row[0] + row[1]) / 2)); }, 30000))
            << "no editor";
    }

    fs::path pics;
    qvtest::ShortRuntimeDir runtime;
    std::unique_ptr<qvtest::XSession> x;
    qvtest::XProcess* browser = nullptr;
    WindowId win = 0;
    int cx = 0, cy = 0, width = 0, height = 0;
    WindowGeometry editMenu;
    std::array<int, 2> row{};
};

} // namespace

TEST_F(RenameMenuEndToEnd, AltEWhileANameIsEditedKeepsTheNameAndOpensTheEditMenu) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Where the Edit menu shows: Alt+E opens it before anything else.
    x->Key({"alt+e"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return MenuOpen(); }, 30000));
    editMenu = x->Geometry(OtherWindow());
    x->Key({"Escape", "Escape"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !MenuOpen(); }, 30000));
    // The Edit menu opened with the mouse on its title, and a key moved in it: the menu has had
    // the keys, and takes them again at its next opening.
    x->Click(editMenu.x + 15, cy + (editMenu.y - cy) / 2);
    ASSERT_TRUE(WaitForEditMenu());
    x->Key({"Down"});
    x->Key({"Escape"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !MenuOpen(); }, 30000));

    // A name emptied in its editor, then Alt+E: the empty name is refused in a box.
    ASSERT_NO_FATAL_FAILURE(EditFirstName());
    x->Key({"Delete"});
    // Only the caret is left of the name's text.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return DarkInNameCell(row) < 20; }, 30000)) << "the name was not emptied";
    x->Key({"alt+e"});
    const WindowId box = x->WaitForWindow("^Rename$", 60000);
    ASSERT_NE(box, 0u) << browser->Output();
    x->SaveScreenshot(qvtest::TestDir() / "refused.png");
    x->Activate(box);
    x->Key({"Return"});
    ASSERT_TRUE(x->WaitForNoWindow("^Rename$", 30000));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !browser->Running() || x->ActiveWindow() == win; }, 30000));
    x->Key({"alt+e"});
    ASSERT_TRUE(WaitForEditMenu());
    x->SaveScreenshot(qvtest::TestDir() / "edit-menu.png");
    EXPECT_TRUE(fs::exists(pics / "a.png"));
    x->Key({"Escape", "Escape"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !MenuOpen(); }, 30000));

    // A good name is kept when Alt+E takes the focus, and the Edit menu stays open.
    ASSERT_NO_FATAL_FAILURE(EditFirstName());
    x->Type("renamed.png");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return DarkInNameCell(row) > 40; }, 30000)) << "the name was not typed";
    x->Key({"alt+e"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(pics / "renamed.png"); }, 30000)) << browser->Output();
    EXPECT_FALSE(fs::exists(pics / "a.png"));
    ASSERT_TRUE(WaitForEditMenu());
    x->SaveScreenshot(qvtest::TestDir() / "renamed.png");
}
