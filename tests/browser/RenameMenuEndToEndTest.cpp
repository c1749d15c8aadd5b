// The real qvbrowse under Xvfb: a name edited in place, in the file list and in the folder tree,
// and the edit ended in each way a user ends one: Return, Tab, Escape, a click on the other view,
// Alt+E, Alt+F, a click on a menu title. The name typed is kept, or refused by the name rule, or
// clashes with another entry, or is refused by the system (the folder turned read-only while the
// name was typed). In each row the browser lives, a box comes once where one is due and nowhere
// else, the entry on disk has the name it should, and a menu asked for opens. When a box is due
// too, the menu stays open and the box follows once it has closed.
//
// Each way in each view runs in a browser of its own. Menus that have never had the keys, as after
// a start: opening one by its key sends the editor a loss of focus and then takes the focus to the
// menu bar, and the second loss came while the first's box was up. Menus that have had the keys
// once, as after any use of them: opening one, also by a click on its title, takes the focus from
// the editor.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "platform/qt/Registry.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using qvtest::WindowGeometry;
using qvtest::WindowId;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

bool IsHighlight(const std::array<std::uint8_t, 3>& p) {
    return std::abs(p[0] - 48) < 12 && std::abs(p[1] - 140) < 12 && std::abs(p[2] - 198) < 12;
}

enum class View { List, Tree };
enum class Ending { Return, Tab, Escape, OtherView, AltE, AltF, MenuTitle };
enum class Outcome { Kept, RuleRefuses, Clashes, SystemRefuses };

// One way an edit ends, in one view, with menus that have never had the keys or have had them.
struct Way {
    View view;
    Ending ending;
    bool menusHadTheKeys;
};

const char* Name(View v) { return v == View::List ? "list" : "tree"; }
const char* Name(Ending e) {
    switch (e) {
    case Ending::Return: return "Return";
    case Ending::Tab: return "Tab";
    case Ending::Escape: return "Escape";
    case Ending::OtherView: return "a click on the other view";
    case Ending::AltE: return "Alt+E";
    case Ending::AltF: return "Alt+F";
    case Ending::MenuTitle: return "a click on the Edit menu's title";
    }
    return "";
}
const char* Name(Outcome o) {
    switch (o) {
    case Outcome::Kept: return "a good name";
    case Outcome::RuleRefuses: return "a name the rule refuses";
    case Outcome::Clashes: return "a name taken";
    case Outcome::SystemRefuses: return "a read-only folder";
    }
    return "";
}

// box holds pics (a.pbm and b.pbm, shown in the list), other and work (in the tree, work renamed).
class RenameMenuEndToEnd : public ::testing::TestWithParam<Way> {
protected:
    void SetUp() override {
        box = fs::path(std::getenv("HOME")) / "box";
        pics = box / "pics";
        for (const fs::path& f : {pics, box / "other", box / "work"}) fs::create_directories(f);
        for (const char* name : {"a.pbm", "b.pbm"}) qvtest::WriteFileBytes(pics / name, {'P', '1', ' ', '1', ' ', '1', ' ', '0', '\n'});
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("LastDir", QString::fromStdString(pics.string()));
        // Without both splitter values the start would blank the remembered folder.
        reg.WriteInteger("SplitterMain", 400);
        reg.WriteInteger("Splitter2", 160);
        // Root may write anywhere but on a read-only disk: box is bound onto itself, and the bind
        // turned read-only when the system is to refuse.
        if (::geteuid() == 0) {
            ASSERT_EQ(::mount(box.c_str(), box.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
            bound = true;
        }
    }

    void TearDown() override {
        x.reset();
        if (bound) ::umount2(box.c_str(), MNT_DETACH);
    }

    // Makes box and all in it read-only, or writable again.
    void ReadOnly(bool on) {
        if (bound) {
            ASSERT_EQ(::mount(nullptr, box.c_str(), nullptr, MS_REMOUNT | MS_BIND | (on ? MS_RDONLY : 0), nullptr), 0) << std::strerror(errno);
            return;
        }
        for (const fs::path& f : {box, pics}) fs::permissions(f, on ? fs::perms(0555) : fs::perms(0755));
    }

    void Start() {
        x = std::make_unique<qvtest::XSession>();
        browser = &x->Start({qvtest::ProgramPath("qvbrowse").string()});
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                win = 0;
                for (WindowId id : x->WindowsOf(browser->Pid()))
                    if (x->WindowTitle(id) == Title(pics)) win = id;
                return win != 0;
            },
            60000))
            << browser->Output();
        x->Activate(win);
        const WindowGeometry client = x->ClientGeometry(win);
        cx = client.x;
        cy = client.y;
        width = client.width;
        height = client.height;
    }

    static std::string Title(const fs::path& folder) { return "QvBrowser -[" + folder.string() + "]"; }

    // The browser's window other than its main one (a menu or a box); 0 when there is none.
    WindowId OtherWindow() const {
        for (WindowId id : x->WindowsOf(browser->Pid()))
            if (id != win) return id;
        return 0;
    }
    bool Shown(const WindowGeometry& menu) const {
        const WindowId id = OtherWindow();
        if (!id) return false;
        const WindowGeometry g = x->Geometry(id);
        return g.x == menu.x && g.y == menu.y && g.width == menu.width && g.height == menu.height;
    }
    ::testing::AssertionResult WaitFor(const std::string& what, const std::function<bool()>& cond) {
        if (qvtest::WaitUntil([&] { return !browser->Running() || cond(); }, 30000) && browser->Running())
            return ::testing::AssertionSuccess();
        x->SaveScreenshot(qvtest::TestDir() / "failed.png");
        return ::testing::AssertionFailure() << "no " << what << "; running: " << browser->Running() << "\n" << browser->Output();
    }
    ::testing::AssertionResult WaitForMenu(const WindowGeometry& menu) {
        return WaitFor("menu", [&] { return Shown(menu); });
    }
    ::testing::AssertionResult WaitForNoMenu() {
        return WaitFor("end of the menu", [&] { return OtherWindow() == 0; });
    }

    // A menu of the browser's: a window of its own other than a box.
    WindowId MenuWindow() const {
        for (WindowId id : x->WindowsOf(browser->Pid()))
            if (id != win && x->WindowTitle(id) != "Rename") return id;
        return 0;
    }
    // Opens the menu from its title, moves in it with a key and closes it: the menu has had the keys.
    void GiveTheKeys(const WindowGeometry& menu) {
        ASSERT_GT(menu.width, 0);
        x->Click(menu.x + 15, MenuBarY(menu));
        ASSERT_TRUE(WaitForMenu(menu));
        x->Key({"Down"});
        x->Key({"Escape"});
        ASSERT_TRUE(WaitForNoMenu());
    }
    int MenuBarY(const WindowGeometry& menu) const { return cy + (menu.y - cy) / 2; }
    // Opens each menu by its key, learns where it shows, and closes it.
    void LearnMenus() {
        for (const auto& [key, menu] : {std::pair{"alt+e", &editMenu}, std::pair{"alt+f", &fileMenu}}) {
            SCOPED_TRACE(key);
            x->Key({key});
            ASSERT_TRUE(WaitFor("menu", [&, menu = menu] {
                if (menu->width == 0)
                    if (const WindowId id = MenuWindow()) *menu = x->Geometry(id);
                return menu->width > 0 && Shown(*menu);
            }));
            x->Key({"Escape"});
            ASSERT_TRUE(WaitForNoMenu());
        }
    }
    // The tree moved to a folder below box, which the list then shows.
    void SelectInTree(const std::string& key, const fs::path& folder) {
        const std::array<int, 2> empty = Empty(View::Tree);
        x->Click(empty[0], empty[1]);
        x->Key({key});
        ASSERT_TRUE(WaitFor("folder selected", [&] { return x->WindowTitle(win) == Title(folder); }));
    }

    // The highlighted band crossing column probeX: {top, bottom}, or zeros.
    std::array<int, 2> SelectedBand(int probeX) const {
        const qvtest::RgbImage shot = x->Screenshot();
        int top = 0;
        for (int y = cy + 60; y < cy + height; ++y) {
            const bool lit = IsHighlight(qvtest::PixelAt(shot, probeX, y));
            if (lit && !top) top = y;
            if (!lit && top) return {top, y};
        }
        return {};
    }
    // Dark pixels (text) around the probe in the row of the editor.
    int DarkNearProbe(View v) const {
        const qvtest::RgbImage shot = x->Screenshot();
        int dark = 0;
        for (int y = editRow[0] + 2; y < editRow[1] - 2; ++y)
            for (int px = ProbeX(v) - 10; px <= ProbeX(v) + 10; ++px) {
                const auto p = qvtest::PixelAt(shot, px, y);
                dark += p[0] < 120 && p[1] < 120 && p[2] < 120 ? 1 : 0;
            }
        return dark;
    }
    // The list's names right of their short texts, and the tree's right of its captions.
    int ProbeX(View v) const { return v == View::List ? cx + 300 : cx + 130; }
    // Places with no item under them, one in each view.
    std::array<int, 2> Empty(View v) const {
        return v == View::List ? std::array<int, 2>{cx + width - 40, cy + 160} : std::array<int, 2>{cx + 60, cy + height - 200};
    }

    // Gives the view the focus, its item selected (the list's first, the tree's work as it is
    // named now), and opens the item's editor with F2; the editor selects the whole name, which
    // the next key replaces.
    ::testing::AssertionResult OpenEditor(View v) {
        const std::array<int, 2> empty = Empty(v);
        x->Click(empty[0], empty[1]);
        // The click clears the tree's selection, and leaves its current node: Space selects it.
        x->Key({v == View::List ? "Home" : "space"});
        std::array<int, 2> band{};
        if (!qvtest::WaitUntil([&] { return (band = SelectedBand(ProbeX(v)))[1] > 0; }, 30000)) {
            x->SaveScreenshot(qvtest::TestDir() / "failed.png");
            return ::testing::AssertionFailure() << "no selected row in the " << Name(v);
        }
        x->Key({"F2"});
        editRow = band;
        // The editor covers the name with its own background.
        if (!qvtest::WaitUntil([&] { return !IsHighlight(qvtest::PixelAt(x->Screenshot(), ProbeX(v), (band[0] + band[1]) / 2)); },
                               30000)) {
            x->SaveScreenshot(qvtest::TestDir() / "failed.png");
            return ::testing::AssertionFailure() << "no editor in the " << Name(v);
        }
        return ::testing::AssertionSuccess();
    }

    void End(View v, Ending e) {
        switch (e) {
        case Ending::Return: return x->Key({"Return"});
        case Ending::Tab: return x->Key({"Tab"});
        case Ending::Escape: return x->Key({"Escape"});
        case Ending::OtherView: {
            const std::array<int, 2> other = Empty(v == View::List ? View::Tree : View::List);
            return x->Click(other[0], other[1]);
        }
        case Ending::AltE: return x->Key({"alt+e"});
        case Ending::AltF: return x->Key({"alt+f"});
        case Ending::MenuTitle: return x->Click(editMenu.x + 15, MenuBarY(editMenu));
        }
    }

    // One row: the name of the view's item now, and the name it has afterwards.
    void Row(View v, Ending e, Outcome o, std::string& current, int row) {
        SCOPED_TRACE(std::string(Name(v)) + ", " + Name(o) + ", ended by " + Name(e));
        const fs::path folder = v == View::List ? pics : box;
        // A name refused by the system is long: typed into the editor, it reaches the probe, which
        // tells that the editor is open before the folder turns read-only.
        const std::string tail = o == Outcome::SystemRefuses ? std::to_string(row) + "-on-a-read-only-disk" : std::to_string(row);
        const std::string fresh = v == View::List ? "a" + tail + ".pbm" : "work" + tail;
        const std::string taken = v == View::List ? "b.pbm" : "other";
        ASSERT_TRUE(OpenEditor(v));
        // Whatever the last row ended with has been handled by now: its box came and went.
        ASSERT_TRUE(x->Windows("^Rename$").empty()) << "a box came late";
        const std::string typed = o == Outcome::RuleRefuses ? "bad/name" : o == Outcome::Clashes ? taken : fresh;
        x->Type(typed);
        if (o == Outcome::SystemRefuses) {
            ASSERT_TRUE(WaitFor("name typed", [&] { return DarkNearProbe(v) > 5; }));
            ASSERT_NO_FATAL_FAILURE(ReadOnly(true));
        }
        End(v, e);
        const bool menu = e == Ending::AltE || e == Ending::AltF || e == Ending::MenuTitle;
        const bool boxDue = e != Ending::Escape && o != Outcome::Kept;
        const bool renamed = e != Ending::Escape && o == Outcome::Kept;
        WindowGeometry& asked = e == Ending::AltF ? fileMenu : editMenu;
        if (menu) {
            // Where the menu shows is learnt the first time it opens.
            ASSERT_TRUE(WaitFor("menu", [&] {
                if (asked.width == 0)
                    if (const WindowId id = MenuWindow()) asked = x->Geometry(id);
                return (asked.width > 0 && Shown(asked)) || !x->Windows("^Rename$").empty();
            }));
            EXPECT_TRUE(Shown(asked)) << "a box came instead of the menu";
        }
        if (menu && Shown(asked)) {
            if (renamed) {
                // Kept while the menu is open, which stays open.
                ASSERT_TRUE(WaitFor("rename", [&] { return fs::exists(folder / fresh); }));
                EXPECT_TRUE(Shown(asked));
            }
            if (shots++ < 2) x->SaveScreenshot(qvtest::TestDir() / ("menu-" + std::to_string(row) + ".png"));
            x->Key({"Escape"});
        }
        if (boxDue) {
            const WindowId id = x->WaitForWindow("^Rename$", 60000);
            ASSERT_NE(id, 0u) << "no box; running: " << browser->Running() << "\n" << browser->Output();
            EXPECT_EQ(x->Windows("^Rename$").size(), 1u);
            if (boxShots++ < 3) x->SaveScreenshot(qvtest::TestDir() / ("box-" + std::to_string(row) + ".png"));
            x->Activate(id);
            x->Key({"Return"});
            ASSERT_TRUE(x->WaitForNoWindow("^Rename$", 30000));
            ASSERT_TRUE(qvtest::WaitUntil([&] { return !browser->Running() || x->ActiveWindow() == win; }, 30000));
            ASSERT_TRUE(browser->Running()) << "the browser died once the box was answered (exit " << browser->Wait(0) << ")\n"
                                            << browser->Output();
        }
        if (menu) {
            ASSERT_TRUE(WaitForNoMenu());
        }
        if (o == Outcome::SystemRefuses) {
            ASSERT_NO_FATAL_FAILURE(ReadOnly(false));
        }
        if (renamed) {
            ASSERT_TRUE(WaitFor("rename", [&] { return fs::exists(folder / fresh); }));
            EXPECT_FALSE(fs::exists(folder / current));
            current = fresh;
        } else {
            EXPECT_TRUE(fs::exists(folder / current));
            EXPECT_FALSE(fs::exists(folder / fresh));
        }
        EXPECT_TRUE(fs::exists(folder / taken));
        ASSERT_TRUE(browser->Running()) << "exit " << browser->Wait(0) << "\n" << browser->Output();
        // The sign of an editor closed inside Qt's commit, which a build that checks memory does
        // not reuse at once: the commit closing it again afterwards.
        ASSERT_EQ(browser->Output().find("editor that does not belong"), std::string::npos) << browser->Output();
        if (v == View::Tree && e == Ending::Tab) {
            // Tab went on to the next node, Computer: back to the folder.
            const std::array<int, 2> empty = Empty(View::Tree);
            x->Click(empty[0], empty[1]);
            x->Key({"Up"});
            ASSERT_TRUE(WaitFor("folder selected", [&] { return x->WindowTitle(win) == Title(box / current); }));
        }
    }

    fs::path box, pics;
    bool bound = false;
    qvtest::ShortRuntimeDir runtime;
    std::unique_ptr<qvtest::XSession> x;
    qvtest::XProcess* browser = nullptr;
    WindowId win = 0;
    int cx = 0, cy = 0, width = 0, height = 0;
    WindowGeometry editMenu, fileMenu;
    std::array<int, 2> editRow{};
    int shots = 0, boxShots = 0;
};

} // namespace

TEST_P(RenameMenuEndToEnd, KeepsOrRefusesTheNameOnceAndOpensTheMenuAskedFor) {
    const Way& way = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start());
    if (way.menusHadTheKeys) {
        ASSERT_NO_FATAL_FAILURE(LearnMenus());
        ASSERT_NO_FATAL_FAILURE(GiveTheKeys(editMenu));
        ASSERT_NO_FATAL_FAILURE(GiveTheKeys(fileMenu));
    }
    std::string name = way.view == View::List ? "a.pbm" : "work";
    // work is the sibling below pics, where the browser starts.
    if (way.view == View::Tree) {
        ASSERT_NO_FATAL_FAILURE(SelectInTree("Down", box / name));
    }
    int row = 0;
    for (const Outcome o : {Outcome::RuleRefuses, Outcome::Clashes, Outcome::SystemRefuses, Outcome::Kept})
        ASSERT_NO_FATAL_FAILURE(Row(way.view, way.ending, o, name, ++row));
    // The last row's box, had it come late, would be up by the time an editor opens again.
    ASSERT_TRUE(OpenEditor(way.view));
    EXPECT_TRUE(x->Windows("^Rename$").empty());
    x->Key({"Escape"});
    x->SaveScreenshot(qvtest::TestDir() / "end.png");
}

namespace {

// Menus that never had the keys are opened by their keys alone: a click on a title then leaves
// the edit open while the menu is, a way that comes once the menus have had the keys.
std::vector<Way> Ways() {
    std::vector<Way> ways;
    for (const View v : {View::List, View::Tree}) {
        for (const Ending e : {Ending::AltE, Ending::AltF}) ways.push_back({v, e, false});
        for (const Ending e : {Ending::Return, Ending::Tab, Ending::Escape, Ending::OtherView, Ending::AltE, Ending::AltF,
                               Ending::MenuTitle})
            ways.push_back({v, e, true});
    }
    return ways;
}

void PrintTo(const Way& w, std::ostream* os) {
    *os << Name(w.view) << ", ended by " << Name(w.ending) << (w.menusHadTheKeys ? "" : ", menus that never had the keys");
}

// "Tree_AltE_MenusNeverHadTheKeys", "List_MenuTitle".
std::string WayName(const ::testing::TestParamInfo<Way>& info) {
    const Way& w = info.param;
    const char* endings[] = {"Return", "Tab", "Escape", "OtherView", "AltE", "AltF", "MenuTitle"};
    return std::string(w.view == View::List ? "List_" : "Tree_") + endings[static_cast<int>(w.ending)] +
           (w.menusHadTheKeys ? "" : "_MenusNeverHadTheKeys");
}

} // namespace

INSTANTIATE_TEST_SUITE_P(EveryWayAnEditEnds, RenameMenuEndToEnd, ::testing::ValuesIn(Ways()), WayName);
