// The real qvbrowse under Xvfb with openbox, driven with xdotool and checked in screenshots and
// files: a folder of photographs and small pictures of one colour each, the filter, the
// preview road with the keys, full screen, the shell's verbs (and a paste with nowhere to paste),
// the viewer, one instance, a shown folder deleted from outside, and the settings kept across a
// restart.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "platform/qt/Registry.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using qvtest::RgbImage;
using qvtest::WindowId;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");
const char* const kPhotos = "/usr/share/backgrounds/mate/nature";

using Colour = std::function<bool(std::uint8_t r, std::uint8_t g, std::uint8_t b)>;
const Colour kRed = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
const Colour kBlue = [](int r, int g, int b) { return r < 60 && g < 60 && b > 200; };
const Colour kYellow = [](int r, int g, int b) { return r > 200 && g > 200 && b < 60; };
const Colour kGreen = [](int r, int g, int b) { return r < 60 && g > 200 && b < 60; };
// The empty preview's button face.
const Colour kFace = [](int r, int g, int b) { return r > 225 && r < 250 && r == g && g == b; };
const Colour kBlack = [](int r, int g, int b) { return r < 10 && g < 10 && b < 10; };

struct Area {
    int x, y, w, h;
};

// The share of an area's pixels that have a colour.
double Share(const RgbImage& shot, const Area& a, const Colour& colour) {
    int hits = 0;
    for (int y = a.y; y < a.y + a.h; ++y)
        for (int x = a.x; x < a.x + a.w; ++x) {
            const auto p = qvtest::PixelAt(shot, x, y);
            hits += colour(p[0], p[1], p[2]) ? 1 : 0;
        }
    return double(hits) / (a.w * a.h);
}

void Picture(const fs::path& file, const char* colour, int w = 200, int h = 150, const std::string& format = "") {
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h),
                                std::string("xc:") + colour, format + file.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

QString Q(const fs::path& p) { return QString::fromStdString(p.string()); }

class BrowserEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        pics = qvtest::TestDir() / "pics";
        fs::create_directories(pics / "B");
        Picture(pics / "1_red.png", "red");
        // Too short for any reader: a picture that cannot be shown.
        Picture(pics / "5_green.jpg", "lime");
        const std::string jpeg = ReadAll(pics / "5_green.jpg");
        std::ofstream(pics / "2_broken.jpg", std::ios::binary) << jpeg.substr(0, 20);
        // The classic header the bitmap reader knows, not ImageMagick's default V5 one.
        Picture(pics / "3_blue.bmp", "blue", 200, 150, "BMP3:");
        Picture(pics / "4 a b $c.png", "yellow");
        for (const char* photo : {"Aqua.jpg", "LadyBird.jpg"}) fs::copy_file(fs::path(kPhotos) / photo, pics / photo);
    }

    void TearDown() override {
        x.reset();
    }

    void SeedLastDir(const fs::path& folder) {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString("LastDir", Q(folder));
    }

    static std::string FolderTitle(const fs::path& folder) { return "QvBrowser -[" + folder.string() + "]"; }

    // Starts the browser and waits for its window named after folder.
    void Start(const fs::path& folder) {
        if (!x) x = std::make_unique<qvtest::XSession>();
        browser = &x->Start({qvtest::ProgramPath("qvbrowse").string()});
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const auto ids = x->WindowsOf(browser->Pid());
                win = ids.empty() ? 0 : ids.front();
                return win && x->WindowTitle(win) == FolderTitle(folder);
            },
            60000))
            << (win ? x->WindowTitle(win) : std::string("no window")) << "\n" << browser->Output();
        x->Activate(win);
        WaitUntilStill();
        Measure();
    }

    // The title comes before the window manager and the panes have settled the layout on a loaded
    // machine: clicks aimed at a control wait for two like pictures of the window.
    void WaitUntilStill() {
        std::vector<std::uint8_t> last;
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                auto now = x->Screenshot(win).rgb;
                const bool still = !now.empty() && now == last;
                last = std::move(now);
                return still;
            },
            30000));
    }

    // The client's corner (xdotool's position of a framed window is off by the frame) and the menu
    // bar's height: the toolbar's groove is the first dark line below it.
    void Measure() {
        const qvtest::WindowGeometry client = x->ClientGeometry(win);
        cx = client.x;
        cy = client.y;
        width = client.width;
        height = client.height;
        const RgbImage shot = x->Screenshot();
        menu = 0;
        for (int y = 5; y < 60 && !menu; ++y)
            if (qvtest::PixelAt(shot, cx + width - 60, cy + y)[0] < 0xB0) menu = y;
        ASSERT_GT(menu, 0);
    }
    int SplitterTop() const { return cy + menu + 31; }

    // Well inside a 200 x 150 picture shown at the preview's top-left (main bar at mainBar).
    Area PreviewArea(int mainBar = 156) const { return {cx + 15, SplitterTop() + mainBar + 20, 120, 90}; }
    bool PreviewShows(const Colour& colour, int mainBar = 156) {
        return Share(x->Screenshot(), PreviewArea(mainBar), colour) > 0.95;
    }
    ::testing::AssertionResult WaitForPreview(const Colour& colour, const char* what, int timeoutMs = 30000) {
        if (qvtest::WaitUntil([&] { return PreviewShows(colour); }, timeoutMs))
            return ::testing::AssertionSuccess();
        x->SaveScreenshot(qvtest::TestDir() / "failed.png");
        return ::testing::AssertionFailure() << "the preview does not show " << what;
    }

    // A click beside the list's columns gives it the focus without choosing an item.
    void FocusList() { x->Click(cx + width - 40, SplitterTop() + 70); }
    void ClickToolbar(int buttonX) { x->Click(cx + buttonX + 12, cy + menu + 4 + 12); }
    void Keys(const std::vector<std::string>& keys) { x->Key(keys); }

    // Waits for a box: a window of the browser's other than its main one; gives it the focus.
    void ActivateBox() {
        WindowId box = 0;
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                for (WindowId id : x->WindowsOf(browser->Pid()))
                    if (id != win) box = id;
                return box != 0;
            },
            60000));
        x->Activate(box);
    }

    // Waits for a paste's box and answers it: a refusal has only OK, while a question would have
    // "Replace" before its default "Skip", so the same keys replace there.
    void AnswerRefusal() {
        ASSERT_NO_FATAL_FAILURE(ActivateBox());
        x->SaveScreenshot(qvtest::TestDir() / "paste.png");
        Keys({"shift+Tab", "space"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowsOf(browser->Pid()).size() == 1; }, 60000));
    }

    std::string Title() { return x->WindowTitle(win); }
    void CloseAndWait() {
        x->Activate(win);
        Keys({"alt+F4"});
        ASSERT_EQ(browser->Wait(20000), 0) << browser->Output();
    }

    fs::path pics;
    qvtest::ShortRuntimeDir runtime;
    std::unique_ptr<qvtest::XSession> x;
    qvtest::XProcess* browser = nullptr;
    WindowId win = 0;
    int cx = 0, cy = 0, width = 0, height = 0, menu = 0;
};

} // namespace

TEST_F(BrowserEndToEnd, StartsInTheRememberedFolderOfPhotographs) {
    SeedLastDir(pics);
    Start(pics);
    x->SaveScreenshot(qvtest::TestDir() / "start.png");
    EXPECT_TRUE(PreviewShows(kFace));
    FocusList();
    // End moves without a preview (only the arrow and page keys show one); Up shows Aqua.jpg.
    Keys({"End", "Up"});
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            const RgbImage shot = x->Screenshot();
            return Share(shot, PreviewArea(), kFace) < 0.05;
        },
        30000));
    x->SaveScreenshot(qvtest::TestDir() / "photo.png");
}

TEST_F(BrowserEndToEnd, StepsWithKeysPastAPictureThatCannotBeRead) {
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    Keys({"Home"}); // the folder B: nothing to show
    Keys({"Down"});
    ASSERT_TRUE(WaitForPreview(kRed, "1_red.png"));
    Keys({"Down"});
    ASSERT_TRUE(WaitForPreview(kFace, "an empty preview for 2_broken.jpg"));
    EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u) << "no message box";
    Keys({"Down"});
    ASSERT_TRUE(WaitForPreview(kBlue, "3_blue.bmp"));
    Keys({"Down"});
    ASSERT_TRUE(WaitForPreview(kYellow, "4 a b $c.png"));
    Keys({"Up"});
    ASSERT_TRUE(WaitForPreview(kBlue, "3_blue.bmp after Up"));
    CloseAndWait();
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("FilterText").toStdString(), "*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle");
}

TEST_F(BrowserEndToEnd, FiltersTheList) {
    SeedLastDir(pics);
    Start(pics);
    // A mask typed into the filter box with Enter filters the list.
    x->Click(cx + 400, SplitterTop() + 12);
    Keys({"ctrl+a"});
    x->Type("*.png");
    Keys({"Return"});
    FocusList();
    Keys({"Home", "Down"});
    ASSERT_TRUE(WaitForPreview(kRed, "1_red.png"));
    // One step from red to yellow: the jpg and bmp files between them are filtered out.
    Keys({"Down"});
    ASSERT_TRUE(WaitForPreview(kYellow, "the next png"));
    CloseAndWait();
    platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    EXPECT_EQ(reg.ReadString("FilterText"), "*.png");
}

TEST_F(BrowserEndToEnd, FullScreenAndBack) {
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    Keys({"Home", "Down", "Down", "Down", "Down"});
    ASSERT_TRUE(WaitForPreview(kYellow, "4 a b $c.png"));
    Keys({"alt+v", "Return"});
    WindowId full = 0;
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            for (WindowId id : x->WindowsOf(browser->Pid()))
                if (id != win && x->Geometry(id).width == 1280) full = id;
            return full != 0;
        },
        60000));
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            const RgbImage shot = x->Screenshot();
            return Share(shot, {10, 10, 150, 100}, kYellow) > 0.95 && Share(shot, {600, 500, 600, 400}, kBlack) > 0.99;
        },
        30000));
    x->SaveScreenshot(qvtest::TestDir() / "fullscreen.png");
    // The window manager may show a title change after the picture.
    const auto showsFile = [&] { return Title() == (pics / "4 a b $c.png").string(); };
    EXPECT_TRUE(qvtest::WaitUntil(showsFile, 10000)) << Title();
    x->Click(640, 512);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowsOf(browser->Pid()).size() == 1; }, 60000));
    EXPECT_TRUE(qvtest::WaitUntil(showsFile, 10000)) << Title();
}

TEST_F(BrowserEndToEnd, CopiesAndDeletesFilesWithTheShell) {
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    Keys({"End", "Up", "Up"}); // 5_green.jpg
    ASSERT_TRUE(WaitForPreview(kGreen, "5_green.jpg"));
    Keys({"ctrl+c", "Home", "Return"}); // into B
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Title() == FolderTitle(pics / "B"); }, 30000)) << Title();
    FocusList();
    Keys({"ctrl+v"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return fs::exists(pics / "B" / "5_green.jpg"); }, 30000));
    EXPECT_EQ(ReadAll(pics / "B" / "5_green.jpg"), ReadAll(pics / "5_green.jpg"));

    Keys({"BackSpace"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Title() == FolderTitle(pics); }, 30000)) << Title();
    FocusList();
    Keys({"Home", "Down", "Down", "Down"}); // 3_blue.bmp
    ASSERT_TRUE(WaitForPreview(kBlue, "3_blue.bmp"));
    Keys({"Delete"});
    // The shell asks first.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowsOf(browser->Pid()).size() == 2; }, 60000));
    Keys({"Return"});
    const fs::path trash = qvtest::TestDir().parent_path() / "data" / "Trash";
    ASSERT_TRUE(qvtest::WaitUntil([&] { return !fs::exists(pics / "3_blue.bmp"); }, 30000));
    EXPECT_TRUE(fs::exists(trash / "files" / "3_blue.bmp"));
    EXPECT_NE(ReadAll(trash / "info" / "3_blue.bmp.trashinfo").find("Path=" + (pics / "3_blue.bmp").string()),
              std::string::npos);
}

TEST_F(BrowserEndToEnd, StartsTheViewerOnThePreviewedFile) {
    if (!fs::exists(qvtest::ProgramPath("qvview"))) GTEST_SKIP() << "qvview is not built";
    SeedLastDir(pics);
    // The viewer offers no file associations at its start.
    platform::TRegistry reg(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey("SOFTWARE\\Morlane\\QvZip", true));
    reg.WriteString("ShowAssocDialog", "1");
    Start(pics);
    FocusList();
    Keys({"Home", "Down", "Down", "Down", "Down"}); // a name with blanks and a "$"
    ASSERT_TRUE(WaitForPreview(kYellow, "4 a b $c.png"));
    Keys({"F9"});
    WindowId viewer = 0;
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            const auto ids = x->Windows("^QvViewer");
            viewer = ids.empty() ? 0 : ids.front();
            return viewer != 0;
        },
        60000));
    const pid_t viewerPid = std::atoi(x->Xdotool({"getwindowpid", std::to_string(viewer)}).out.c_str());
    ASSERT_GT(viewerPid, 0);
    const bool showsIt = qvtest::WaitUntil(
        [&] {
            const RgbImage shot = x->Screenshot(viewer);
            return Share(shot, {0, 0, shot.width, shot.height}, kYellow) * shot.width * shot.height > 100 * 80;
        },
        30000);
    x->SaveScreenshot(qvtest::TestDir() / "viewer.png");
    ::kill(viewerPid, SIGTERM);
    EXPECT_TRUE(showsIt) << "the viewer does not show the yellow picture";
}

TEST_F(BrowserEndToEnd, ASecondStartActivatesTheFirstAndEnds) {
    SeedLastDir(pics);
    Start(pics);
    x->Xdotool({"windowminimize", "--sync", std::to_string(win)});
    const fs::path store = qvtest::TestDir().parent_path() / "config" / "qvviewer" / "registry";
    const std::string machine = ReadAll(store / "HKEY_LOCAL_MACHINE.reg");
    const std::string user = ReadAll(store / "HKEY_CURRENT_USER.reg");

    auto& second = x->Start({qvtest::ProgramPath("qvbrowse").string()});
    EXPECT_EQ(second.Wait(30000), 0) << second.Output(); // it ends instead of waiting on the first
    EXPECT_TRUE(x->WindowsOf(second.Pid()).empty());
    EXPECT_EQ(ReadAll(store / "HKEY_LOCAL_MACHINE.reg"), machine);
    EXPECT_EQ(ReadAll(store / "HKEY_CURRENT_USER.reg"), user);
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] {
            const auto state = x->Run({"xprop", "-id", std::to_string(win), "_NET_WM_STATE"}).out;
            return state.find("_NET_WM_STATE_HIDDEN") == std::string::npos &&
                   x->Xdotool({"getwindowfocus"}).out.find(std::to_string(win)) != std::string::npos;
        },
        30000));
}

TEST_F(BrowserEndToEnd, MovesToTheParentWhenTheShownFolderIsDeleted) {
    Picture(pics / "B" / "red.png", "red");
    SeedLastDir(pics / "B");
    Start(pics / "B");
    fs::remove_all(pics / "B");
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Title() == FolderTitle(pics); }, 30000)) << Title();
    FocusList();
    Keys({"Home", "Down", "Up"}); // 1_red.png is first now that B is gone
    EXPECT_TRUE(WaitForPreview(kRed, "1_red.png in the parent"));
}

TEST_F(BrowserEndToEnd, KeepsItsLayoutAndSettingsAcrossARestart) {
    SeedLastDir(pics);
    Start(pics);
    ClickToolbar(54); // List
    // The main bar 40 pixels down.
    x->Drag(cx + 500, SplitterTop() + 157, cx + 500, SplitterTop() + 197);
    // Shift + right click on the toolbar's empty part: the other arrangement.
    x->Run({"xdotool", "mousemove", std::to_string(cx + 600), std::to_string(cy + menu + 15), "keydown", "shift", "click",
            "3", "keyup", "shift"});
    CloseAndWait();
    {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, false));
        EXPECT_EQ(reg.ReadString("ViewStyle"), "vsList");
        EXPECT_EQ(reg.ReadInteger("SplitterMain"), 196);
        EXPECT_EQ(reg.ReadString("SplitterPlace"), "ossEven");
        EXPECT_EQ(reg.ReadString("LastDir"), Q(pics));
        platform::TRegistry user(platform::HKEY_CURRENT_USER);
        ASSERT_TRUE(user.OpenKey("Software\\QvBrowser\\Common", false));
        EXPECT_FALSE(user.ReadString("FrameForm").isEmpty());
    }
    Start(pics);
    // Tree across the top, below the moved bar the preview on the left and the list on the right.
    x->Click(cx + width - 40, SplitterTop() + 196 + 3 + 60);
    Keys({"Home", "Down"});
    EXPECT_TRUE(qvtest::WaitUntil([&] { return PreviewShows(kRed, 196); }, 30000));
    x->SaveScreenshot(qvtest::TestDir() / "restart.png");
}

namespace {

bool IsHighlight(const std::array<std::uint8_t, 3>& p) {
    return std::abs(p[0] - 48) < 12 && std::abs(p[1] - 140) < 12 && std::abs(p[2] - 198) < 12;
}

// The highlighted bands (top, bottom) down a column of the list, from the top.
std::vector<std::pair<int, int>> LitRows(const RgbImage& shot, int x, int from, int to) {
    std::vector<std::pair<int, int>> rows;
    int top = 0;
    for (int y = from; y < to; ++y) {
        const bool lit = IsHighlight(qvtest::PixelAt(shot, x, y));
        if (lit && !top) top = y;
        if (!lit && top) rows.emplace_back(std::exchange(top, 0), y);
    }
    return rows;
}

} // namespace

// Cut x.png/x.png and paste it beside its folder x.png: the folder holds the file, so it is never
// replaced; the paste says why instead of asking, and every file stays as it was.
TEST_F(BrowserEndToEnd, PasteNeverReplacesTheFolderThatHoldsTheFile) {
    const fs::path holder = pics / "x.png";
    fs::create_directories(holder);
    Picture(holder / "x.png", "red");
    Picture(holder / "y.png", "blue");
    const std::string x1 = ReadAll(holder / "x.png"), y1 = ReadAll(holder / "y.png");
    SeedLastDir(holder);
    Start(holder);
    FocusList();
    Keys({"Home", "ctrl+x", "BackSpace"}); // x.png cut, and up to pics
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Title() == FolderTitle(pics); }, 30000)) << Title();
    FocusList();
    Keys({"ctrl+v"});
    ASSERT_NO_FATAL_FAILURE(AnswerRefusal());
    EXPECT_EQ(ReadAll(holder / "x.png"), x1);
    EXPECT_EQ(ReadAll(holder / "y.png"), y1);
}

// A link copied from b/links and pasted into b, where the picture it leads to is: pasting would
// put the link in the picture's place and lose it, so the paste says so instead of asking.
TEST_F(BrowserEndToEnd, PastingALinkOntoThePictureItLeadsToKeepsThePicture) {
    const fs::path b = pics / "B", links = b / "links";
    fs::create_directories(links);
    Picture(b / "photo.png", "red");
    fs::create_symlink(b / "photo.png", links / "photo.png");
    const std::string before = ReadAll(b / "photo.png");
    SeedLastDir(links);
    Start(links);
    FocusList();
    Keys({"Home", "ctrl+c", "BackSpace"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return Title() == FolderTitle(b); }, 30000)) << Title();
    FocusList();
    Keys({"ctrl+v"});
    ASSERT_NO_FATAL_FAILURE(AnswerRefusal());
    EXPECT_FALSE(fs::is_symlink(b / "photo.png"));
    EXPECT_EQ(ReadAll(b / "photo.png"), before);
    EXPECT_TRUE(fs::is_symlink(links / "photo.png"));
    CloseAndWait();
}

// F2 and Return on a name that is not UTF-8 keep its bytes; a file made afterwards still shows;
// F2 and a typed name rename.
TEST_F(BrowserEndToEnd, RenamesInPlaceOnlyWhatTheUserChanged) {
    const fs::path raw = pics / "0\xff.png";
    Picture(raw, "blue");
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    // Past the folder B to the file of the odd name (which the preview cannot name, so shows nothing).
    Keys({"Home", "Down", "F2", "Return"});
    Picture(pics / "zz.png", "red");
    // New files come at the end of the list.
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            Keys({"End", "Up", "Down"}); // End alone shows no preview
            return PreviewShows(kRed);
        },
        30000))
        << "zz.png never showed";
    EXPECT_TRUE(fs::exists(raw));
    EXPECT_FALSE(fs::exists(pics / "0\xef\xbf\xbd.png"));
    Keys({"F2", "ctrl+a"});
    x->Type("renamed.png");
    Keys({"Return"});
    EXPECT_TRUE(qvtest::WaitUntil([&] { return fs::exists(pics / "renamed.png"); }, 30000));
    EXPECT_FALSE(fs::exists(pics / "zz.png"));
}

// A short drag of the folder B that ends on B itself: no drop, no error box, and the list takes
// keys and clicks as before. The drag loop swallowed the button's release, and the list must not
// go on selecting as if the button were still down.
// A press on an item and a move shorter than the drag distance that crosses into the next row
// neither drags nor sweeps a selection over both rows.
TEST_F(BrowserEndToEnd, AShortMoveFromAnItemSelectsNoSecondRow) {
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    Keys({"Home"}); // the folder B
    std::vector<std::pair<int, int>> rows;
    const auto litFrom = [&](int top, int bottom) {
        return qvtest::WaitUntil(
            [&] {
                rows = LitRows(x->Screenshot(), cx + 340, SplitterTop(), SplitterTop() + 150);
                return rows.size() == 1 && (top < 0 || (std::abs(rows[0].first - top) <= 1 && std::abs(rows[0].second - bottom) <= 1));
            },
            30000);
    };
    ASSERT_TRUE(litFrom(-1, -1));
    const int top = rows[0].first, bottom = rows[0].second, height = bottom - top;
    ASSERT_GT(height, 8);
    x->MoveMouse(cx + 220, bottom - 2);
    x->Xdotool({"mousedown", "1"});
    x->Xdotool({"mousemove", "--sync", std::to_string(cx + 220), std::to_string(bottom + 4), "sleep", "0.2"});
    x->Xdotool({"mouseup", "1"});
    EXPECT_TRUE(litFrom(top, bottom)) << rows.size() << " bands lit, the first " << (rows.empty() ? 0 : rows[0].second - rows[0].first)
                                      << " pixels high where a row is " << height;
    // The keys go on from B alone.
    Keys({"Down"});
    EXPECT_TRUE(WaitForPreview(kRed, "1_red.png"));
    EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u);
}

TEST_F(BrowserEndToEnd, AFolderDraggedOntoItselfIsNotDropped) {
    SeedLastDir(pics);
    Start(pics);
    FocusList();
    Keys({"Home"}); // the folder B
    std::vector<std::pair<int, int>> rows;
    // Exactly one row lit, the one at y when y is given.
    const auto oneRowLit = [&](int y) {
        return qvtest::WaitUntil(
            [&] {
                rows = LitRows(x->Screenshot(), cx + 340, SplitterTop(), SplitterTop() + 150);
                return rows.size() == 1 && rows[0].second - rows[0].first > 8 && rows[0].second - rows[0].first < 40 &&
                       (y < 0 || (rows[0].first <= y && y < rows[0].second));
            },
            30000);
    };
    ASSERT_TRUE(oneRowLit(-1));
    const int top = rows[0].first, height = rows[0].second - rows[0].first;
    const int row = top + height / 2;
    x->DragAndDrop(cx + 220, row, cx + 260, row);
    // Down moves to 1_red.png alone.
    Keys({"Down"});
    EXPECT_TRUE(WaitForPreview(kRed, "1_red.png"));
    EXPECT_TRUE(oneRowLit(row + height)) << rows.size() << " bands lit";
    // One click on 3_blue.bmp, two rows further down, selects it alone.
    x->Click(cx + 260, row + 3 * height);
    EXPECT_TRUE(WaitForPreview(kBlue, "3_blue.bmp"));
    EXPECT_TRUE(oneRowLit(row + 3 * height)) << rows.size() << " bands lit";
    EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u);
    EXPECT_TRUE(fs::is_directory(pics / "B"));
}

// With no Desktop folder and a last folder gone, the browser starts at the desktop, which has no
// folder to paste into: Ctrl+V says so in an error box, and after OK the program goes on and ends
// as usual. An error that unwinds through Qt's shortcut and action code leaks there, which the
// sanitizer build reports at the end with exit status 1.
TEST_F(BrowserEndToEnd, APasteWithNowhereToPasteIsReportedAndTheProgramEndsCleanly) {
    ASSERT_FALSE(fs::exists(fs::path(std::getenv("HOME")) / "Desktop"));
    SeedLastDir(pics / "gone");
    Start("");
    Keys({"ctrl+v"});
    ActivateBox();
    x->SaveScreenshot(qvtest::TestDir() / "error.png");
    Keys({"Return"});
    ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowsOf(browser->Pid()).size() == 1; }, 60000));
    CloseAndWait();
    EXPECT_EQ(browser->Output().find("Sanitizer"), std::string::npos) << browser->Output();
}
