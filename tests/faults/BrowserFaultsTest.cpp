// The real qvbrowse against what it meets at its worst: hostile files and a folder of broken
// ones stepped through with the keys (an empty preview each, no crash, and it answers), a broken
// settings store, and the working folders a crashed browser leaves behind.
#include "FaultSupport.h"

#include "platform/qt/Registry.h"

#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>

namespace fs = std::filesystem;
using namespace faulttest;
using qvtest::RgbImage;
using qvtest::WindowId;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\QvViewer\\QvBrowser");

using Colour = std::function<bool(int r, int g, int b)>;
const Colour kRed = [](int r, int g, int b) { return r > 200 && g < 60 && b < 60; };
// The empty preview's button face.
const Colour kFace = [](int r, int g, int b) { return r > 225 && r < 250 && r == g && g == b; };

std::string FolderTitle(const fs::path& folder) { return "QvBrowser -[" + folder.string() + "]"; }

class BrowserFaults : public ::testing::Test {
protected:
    void SetUp() override {
        x = std::make_unique<qvtest::XSession>();
    }

    void TearDown() override {
        x.reset();
    }

    // The folder the browser opens in, listing every file whatever its name.
    static void Remember(const fs::path& folder) {
        platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        reg.WriteString(QStringLiteral("LastDir"), QString::fromStdString(folder.string()));
        reg.WriteString(QStringLiteral("FilterText"), QStringLiteral("*"));
    }

    // Starts the browser and waits for its window with a title matching title.
    void Start(const std::function<bool(const std::string&)>& title) {
        browser = &x->Start({qvtest::ProgramPath("qvbrowse").string()});
        ASSERT_TRUE(qvtest::WaitUntil(
            [&] {
                const auto ids = x->WindowsOf(browser->Pid());
                win = ids.empty() ? 0 : ids.front();
                return win && title(x->WindowTitle(win));
            },
            60000))
            << (win ? x->WindowTitle(win) : std::string("no window")) << "\n" << browser->Output();
        x->Activate(win);
        MeasureMenu();
    }
    void Start(const fs::path& folder) {
        Start([&](const std::string& t) { return t == FolderTitle(folder); });
    }

    // The menu bar's height: the toolbar's groove is the first dark line below it.
    void MeasureMenu() {
        const RgbImage shot = x->Screenshot(win);
        menu = 0;
        for (int y = 5; y < 60 && !menu; ++y)
            if (qvtest::PixelAt(shot, shot.width - 60, y)[0] < 0xB0) menu = y;
        ASSERT_GT(menu, 0);
        width = shot.width;
    }
    int SplitterTop() const { return menu + 31; }

    // The share of pixels of a colour well inside a 200 x 150 picture at the preview's corner.
    double PreviewShare(const Colour& colour) const {
        const RgbImage shot = x->Screenshot(win);
        const int left = 15, top = SplitterTop() + 156 + 20, w = 120, h = 90;
        int hits = 0;
        for (int y = top; y < top + h; ++y)
            for (int x0 = left; x0 < left + w; ++x0) {
                const auto p = qvtest::PixelAt(shot, x0, y);
                hits += colour(p[0], p[1], p[2]) ? 1 : 0;
            }
        return double(hits) / (w * h);
    }
    ::testing::AssertionResult WaitForPreview(const std::function<bool()>& shows, const std::string& what,
                                              int timeoutMs = 30000) {
        if (qvtest::WaitUntil(shows, timeoutMs)) return ::testing::AssertionSuccess();
        x->SaveScreenshot(qvtest::TestDir() / "failed.png");
        return ::testing::AssertionFailure() << "the preview does not show " << what;
    }
    ::testing::AssertionResult WaitForPreview(const Colour& colour, const std::string& what, int timeoutMs = 30000) {
        return WaitForPreview([&] { return PreviewShare(colour) > 0.95; }, what, timeoutMs);
    }

    // A click beside the list's columns gives it the focus without choosing an item.
    void FocusList() {
        x->Xdotool({"mousemove", "--window", std::to_string(win), std::to_string(width - 40),
                    std::to_string(SplitterTop() + 70)});
        x->Xdotool({"click", "1"});
    }

    // Still running, alone on the screen (no message box) and without a sanitizer's report.
    void ExpectSound() {
        ASSERT_TRUE(browser->Running()) << browser->Output();
        EXPECT_EQ(x->WindowsOf(browser->Pid()).size(), 1u) << "a box besides the main window";
        const std::string output = browser->Output();
        EXPECT_EQ(output.find("Sanitizer"), std::string::npos) << output;
        EXPECT_EQ(output.find("runtime error"), std::string::npos) << output;
    }

    qvtest::ShortRuntimeDir runtime;
    std::unique_ptr<qvtest::XSession> x;
    qvtest::XProcess* browser = nullptr;
    WindowId win = 0;
    int menu = 0, width = 0;
};

} // namespace

TEST_F(BrowserFaults, PreviewsOfHostileFilesStayEmpty) {
    // Each hostile file lies between two red pictures, so every step shows a change to wait for.
    const fs::path folder = PictureDir() / "hostile";
    fs::create_directories(folder);
    const fs::path red = PictureDir() / "red.png";
    MakePlain(red, "red", 200, 150);
    const auto files = HostileFiles(SweepAll());
    char prefix[16];
    for (std::size_t i = 0; i <= files.size(); ++i) {
        std::snprintf(prefix, sizeof prefix, "%03zu-", i);
        fs::copy_file(red, folder / (std::string(prefix) + "a.png"));
        if (i < files.size())
            fs::copy_file(files[i], folder / (std::string(prefix) + "b-" + files[i].parent_path().filename().string() +
                                              "-" + files[i].filename().string()));
    }
    Remember(folder);
    Start(folder);
    FocusList();
    // Home makes the first item current without choosing it: down and up again choose it.
    x->Key({"Home", "Down", "Up"});
    ASSERT_TRUE(WaitForPreview(kRed, "the first picture"));
    int refused = 0;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        x->Key({"Down"});
        if (LibraryRefuses(file, pgwaIgnore)) {
            ++refused;
            ASSERT_TRUE(WaitForPreview(kFace, "an empty preview"));
        } else {
            // A file the library reads after all shows whatever it holds.
            ASSERT_TRUE(WaitForPreview([&] { return PreviewShare(kRed) < 0.5; }, "the file read"));
        }
        ExpectSound();
        x->Key({"Down"});
        ASSERT_TRUE(WaitForPreview(kRed, "the picture after it"));
    }
    ExpectSound();
    std::printf("hostile previews: %zu files stepped through, %d empty previews\n", files.size(), refused);
}

namespace {

// count pictures that cannot be read: JPEG, PNG, GIF and BMP files cut short at lengths spread
// over the whole file, garbage and empty files, named "NNNN.ext" to come before "zz-good.png".
void MakeBrokenPictures(const fs::path& folder, int count) {
    std::vector<std::vector<std::uint8_t>> whole;
    const std::vector<std::string> formats = {"jpg", "png", "gif", "bmp"};
    for (const std::string& format : formats) {
        const fs::path file = folder / ("whole." + format);
        MakePlain(file, "blue", 64, 48);
        whole.push_back(qvtest::ReadFileBytes(file));
        fs::remove(file);
    }
    char name[32];
    for (int i = 0; i < count; ++i) {
        const std::size_t kind = std::size_t(i) % (formats.size() + 2);
        const std::string& ext = formats[std::size_t(i / 7) % formats.size()];
        std::vector<std::uint8_t> bytes;
        if (kind < formats.size()) {
            // A cut anywhere short of the end, headers included.
            const auto& source = whole[kind];
            bytes.assign(source.begin(), source.begin() + std::ptrdiff_t((std::size_t(i) * 7919) % source.size()));
        } else if (kind == formats.size()) {
            for (int b = 0; b < 512; ++b) bytes.push_back(std::uint8_t((i + b) * 2654435761u >> 13));
        } // else: zero bytes
        std::snprintf(name, sizeof name, "%04d.%s", i, kind < formats.size() ? formats[kind].c_str() : ext.c_str());
        qvtest::WriteFileBytes(folder / name, bytes);
    }
}

} // namespace

TEST_F(BrowserFaults, StepsThroughAThousandBrokenPictures) {
    const fs::path folder = PictureDir() / "broken";
    fs::create_directories(folder);
    MakeBrokenPictures(folder, 1000);
    MakePlain(folder / "zz-good.png", "red", 200, 150);
    Remember(folder);
    Start(folder);
    FocusList();
    x->Key({"Home", "Down", "Up"});
    // The key held down: a press for every file and more, as fast as the X server takes them.
    std::vector<std::string> presses{"key", "--delay", "1"};
    presses.insert(presses.end(), 1010, "Down");
    x->Xdotool(presses);
    // The program may still be working through the queued key events.
    ASSERT_TRUE(WaitForPreview(kRed, "the good picture after the broken ones", 90000));
    ExpectSound();
    // It still answers: back to the last broken file and forward again.
    x->Key({"Up"});
    ASSERT_TRUE(WaitForPreview(kFace, "an empty preview for the last broken file"));
    x->Key({"Down"});
    ASSERT_TRUE(WaitForPreview(kRed, "the good picture again"));
    ExpectSound();
}

TEST_F(BrowserFaults, StartsWithDefaultsOverABrokenStoreAndBrowses) {
    const fs::path home = std::getenv("HOME");
    MakePlain(home / "a.png", "red", 200, 150);
    fs::copy_file(home / "a.png", home / "b.png");
    for (const auto& c : kStoreBreaks) {
        SCOPED_TRACE(c.how);
        BreakStore(c.how);
        // No remembered folder: the desktop, whose first item is the home folder.
        Start([](const std::string& t) { return t == "QvBrowser -[]"; });
        ExpectSound();
        FocusList();
        x->Key({"Home", "Down", "Up", "Return"});
        ASSERT_TRUE(qvtest::WaitUntil([&] { return x->WindowTitle(win) == FolderTitle(home); }, 30000))
            << x->WindowTitle(win);
        x->Key({"Home", "Down"});
        ASSERT_TRUE(WaitForPreview(kRed, "b.png"));
        ExpectSound();
        x->Key({"alt+F4"});
        EXPECT_EQ(browser->Wait(30000), 0) << browser->Output();
        if (c.writable) {
            // The home folder was stored over the broken file, for the next start to come back to.
            platform::TRegistry reg(platform::HKEY_LOCAL_MACHINE);
            ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
            EXPECT_EQ(reg.ReadString(QStringLiteral("LastDir")).toStdString(), home.string());
        }
    }
}

namespace {

// The programs' private working folders under the runtime, state and temporary folders.
std::set<fs::path> WorkingFolders(const fs::path& runtime) {
    std::set<fs::path> found;
    std::error_code ec;
    const fs::path state = fs::path(std::getenv("XDG_STATE_HOME")) / "qvviewer";
    for (const fs::path& base : {runtime, state, fs::path(std::getenv("TMPDIR"))})
        for (const auto& e : fs::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("qvviewer-unfinished-", 0) == 0 || name.rfind("qvviewer-tmp-", 0) == 0) found.insert(e.path());
        }
    return found;
}

} // namespace

TEST_F(BrowserFaults, TheNextStartRemovesTheFoldersOfAKilledBrowser) {
    const fs::path folder = PictureDir() / "plain";
    fs::create_directories(folder);
    MakePlain(folder / "a.png", "red", 200, 150);
    Remember(folder);
    // The test's own folder (from writing the settings) belongs to a live process and must stay.
    const std::set<fs::path> before = WorkingFolders(runtime.Path());
    // Without stored splitter positions the start writes the settings (a blank folder), so the
    // browser has a folder of its own to leave behind.
    Start(folder);
    std::set<fs::path> left;
    ASSERT_TRUE(qvtest::WaitUntil(
        [&] {
            left.clear();
            for (const fs::path& f : WorkingFolders(runtime.Path()))
                if (!before.count(f)) left.insert(f);
            return !left.empty();
        },
        30000))
        << "the browser made no working folder";
    browser->Signal(SIGKILL);
    browser->Wait();
    for (const fs::path& f : left) EXPECT_TRUE(fs::exists(f)) << f << " went with the killed browser";

    Start([](const std::string& t) { return t.rfind("QvBrowser -[", 0) == 0; });
    EXPECT_TRUE(qvtest::WaitUntil(
        [&] {
            for (const fs::path& f : left)
                if (fs::exists(f)) return false;
            return true;
        },
        30000))
        << "the killed browser's folders are still there";
    for (const fs::path& f : before) EXPECT_TRUE(fs::exists(f)) << f << " of a live process was removed";
    ExpectSound();
}
