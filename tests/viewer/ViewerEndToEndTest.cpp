// The real qvview under Xvfb with openbox, driven with xdotool: results are checked in the
// files it writes and in screenshots.
#include "../common/TestSupport.h"
#include "../common/XSession.h"
#include "ViewerTestSupport.h"

#include "platform/qt/Registry.h"
#include "viewer/ViewerSettings.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QTransform>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <tuple>

namespace fs = std::filesystem;
using qvtest::WaitUntil;
using qvtest::XSession;

namespace {

constexpr int kBlock = 20;
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// 8 x 6 blocks of 20 pixels, each block a colour of its own: easy to find on the screen and to
// check after scaling, cropping and lossy saving.
QImage Blocks() {
    QImage image(8 * kBlock, 6 * kBlock, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int bx = x / kBlock, by = y / kBlock;
            image.setPixel(x, y, qRgb(30 + bx * 28, 40 + by * 40, (bx * 5 + by * 3) % 8 * 30 + 10));
        }
    return image;
}

QImage ToQImage(const qvtest::RgbImage& rgb) {
    return QImage(rgb.rgb.data(), rgb.width, rgb.height, 3 * rgb.width, QImage::Format_RGB888)
        .convertToFormat(QImage::Format_RGB32);
}

// Where picture appears pixel for pixel on the screenshot; (-1, -1) when it does not.
QPoint Find(const QImage& screen, const QImage& picture) {
    const int w = picture.width(), h = picture.height();
    const auto row = [](const QImage& image, int y) { return reinterpret_cast<const QRgb*>(image.constScanLine(y)); };
    const QRgb first = row(picture, 0)[0];
    for (int y = 0; y + h <= screen.height(); ++y) {
        const QRgb* line = row(screen, y);
        for (int x = 0; x + w <= screen.width(); ++x) {
            if (line[x] != first) continue;
            int r = 0;
            while (r < h && std::equal(row(picture, r), row(picture, r) + w, row(screen, y + r) + x)) ++r;
            if (r == h) return {x, y};
        }
    }
    return {-1, -1};
}

QImage DecodeWithImageMagick(const fs::path& file) { return ToQImage(qvtest::DecodeWithImageMagick(file)); }

// One viewer in a private X session, with settings that keep it from asking anything at start.
class Viewer {
public:
    // activate: wait until the frame has the focus (not when a message box will take it first).
    explicit Viewer(const std::vector<std::string>& args = {}, bool activate = true) { Start(args, activate); }
    // The program started from another place.
    Viewer(fs::path programPath, const std::vector<std::string>& args) : program(std::move(programPath)) { Start(args); }

    qvtest::XProcess& Start(const std::vector<std::string>& args, bool activate = true) {
        viewertest::NoAssociationOffer();
        std::vector<std::string> argv{program.string()};
        argv.insert(argv.end(), args.begin(), args.end());
        process = &x.Start(argv);
        EXPECT_NE(x.WaitForWindow("^QvViewer"), 0u) << process->Output();
        // A message box may share the title: the frame is the largest window.
        frame = 0;
        int area = 0;
        for (auto w : x.Windows("^QvViewer")) {
            const auto g = x.Geometry(w);
            if (g.width * g.height > area) {
                area = g.width * g.height;
                frame = w;
            }
        }
        if (activate) x.Activate(frame);
        return *process;
    }

    QImage Screen() const { return ToQImage(x.Screenshot()); }

    // Keys for the menus, with the pointer out of their way (a menu item under it would be lit).
    void MenuKeys(const std::vector<std::string>& keys) const {
        // Without --sync: a pointer already in the corner would never report a move.
        x.Xdotool({"mousemove", "0", "0"});
        x.Key(keys);
    }

    // Waits until picture shows pixel for pixel; its top-left corner on the screen.
    QPoint WaitForPicture(const QImage& picture, int timeoutMs = 30000) {
        QPoint at(-1, -1);
        WaitUntil(
            [&] {
                at = Find(Screen(), picture);
                return at.x() >= 0;
            },
            timeoutMs);
        if (at.x() < 0) x.SaveScreenshot(qvtest::TestDir() / "missing-picture.png");
        return at;
    }

    // Types a full path into the file dialog that comes up with title and accepts it.
    void AnswerFileDialog(const std::string& title, const fs::path& path) {
        const auto dialog = x.WaitForWindow("^" + title + "$");
        ASSERT_NE(dialog, 0u) << "no dialog \"" << title << "\"";
        x.Activate(dialog);
        x.Key({"ctrl+a"});
        x.Type(path.string());
        x.Key({"Return"});
        EXPECT_TRUE(x.WaitForNoWindow("^" + title + "$", 60000));
        x.Activate(frame);
    }

    // The frame and a message box share the title "QvViewer": waits for the second window.
    qvtest::WindowId WaitForMessageBox(const std::string& title = "QvViewer") {
        qvtest::WindowId box = 0;
        WaitUntil(
            [&] {
                for (auto w : x.Windows("^" + title + "$"))
                    if (w != frame) box = w;
                return box != 0;
            },
            60000);
        return box;
    }

    // Answers the "TWAIN Error" boxes that come before the "Acquire Image" dialog shows; their
    // count. Stops early when the program has gone.
    int AnswerTwainErrors(int timeoutMs = 60000) {
        int errors = 0;
        for (;;) {
            qvtest::WindowId box = 0;
            const bool seen = WaitUntil(
                [&] {
                    const auto found = x.Windows("^TWAIN Error$");
                    box = found.empty() ? 0 : found.front();
                    return box || !x.Windows("^Acquire Image$").empty() || !process->Running();
                },
                timeoutMs);
            EXPECT_TRUE(seen) << "neither an error box nor the dialog came";
            if (!seen || !box) return errors;
            ++errors;
            x.Activate(box);
            x.Key({"Return"});
            const bool gone = WaitUntil(
                [&] {
                    const auto left = x.Windows("^TWAIN Error$");
                    return std::find(left.begin(), left.end(), box) == left.end();
                },
                60000);
            EXPECT_TRUE(gone) << "Return left the error box up";
            if (!gone) return errors;
        }
    }

    // File > Exit: the viewer ends with 0 and no sanitizer report.
    void ExitCleanly(int timeoutMs = 60000) {
        MenuKeys({"alt+f", "x"});
        EXPECT_EQ(process->Wait(timeoutMs), 0) << process->Output();
        EXPECT_EQ(process->Output().find("Sanitizer"), std::string::npos) << process->Output();
    }

    fs::path program = qvtest::ProgramPath("qvview");
    XSession x{XSession::Options{kScreenWidth, kScreenHeight, true}};
    qvtest::XProcess* process = nullptr;
    qvtest::WindowId frame = 0;
};

// Opens "Image" (it has no mnemonic) from its neighbour "&View" and runs the item count steps
// up from the menu's end.
void ImageMenuFromTheEnd(Viewer& v, int up) {
    std::vector<std::string> keys{"alt+v", "Right"};
    keys.insert(keys.end(), std::size_t(up), "Up");
    keys.push_back("Return");
    v.MenuKeys(keys);
}

fs::path Dir() { return qvtest::TestDir(); }

TEST(ViewerEndToEnd, StartsWithAFileAndShowsIt) {
    const fs::path file = Dir() / "photo one.png";
    viewertest::WriteImage(file, Blocks());
    Viewer v({(Dir() / "photo").string(), "one.png"});
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0) << "the picture is not on the screen at 1:1";
    // The desktop's recent documents list it.
    const auto recent = qvtest::ReadFileBytes(fs::path(std::getenv("XDG_DATA_HOME")) / "recently-used.xbel");
    EXPECT_NE(std::string(recent.begin(), recent.end()).find("href=\"file://" + (Dir() / "photo%20one.png").string() + "\""),
              std::string::npos);
    // Zoom In, 2:1 (View, second item, first of its submenu): every pixel doubled.
    v.MenuKeys({"alt+v", "Down", "Right", "Return"});
    EXPECT_GE(v.WaitForPicture(Blocks().scaled(Blocks().size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation)).x(), 0);
    // Actual View (1:1).
    v.MenuKeys({"alt+v", "Down", "Down", "Down", "Return"});
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0);
    // Closing puts it at the head of the recent files.
    v.MenuKeys({"alt+f", "c"});
    ASSERT_TRUE(WaitUntil([] { return ReadRecentFiles()[0].toStdString() == (Dir() / "photo one.png").string(); }, 30000));
}

TEST(ViewerEndToEnd, OpensCropsAndSavesAsPngAndJpeg) {
    const fs::path file = Dir() / "in.bmp";
    viewertest::WriteImage(file, Blocks());
    Viewer v;
    v.x.Key({"ctrl+o"});
    v.AnswerFileDialog("Open", file);
    const QPoint at = v.WaitForPicture(Blocks());
    ASSERT_GE(at.x(), 0);
    EXPECT_EQ(ReadLastDir().toStdString(), Dir().string() + "/");

    // Image, Crop, then the area from (25, 15) to (94, 64): both corners are kept.
    ImageMenuFromTheEnd(v, 3);
    v.x.Drag(at.x() + 25, at.y() + 15, at.x() + 94, at.y() + 64);
    const QImage cropped = Blocks().copy(25, 15, 70, 50);
    EXPECT_GE(v.WaitForPicture(cropped).x(), 0);

    v.x.Key({"ctrl+s"});
    v.AnswerFileDialog("Save As", Dir() / "out.png");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dir() / "out.png"); }, 30000));
    EXPECT_EQ(DecodeWithImageMagick(Dir() / "out.png"), cropped);

    v.x.Key({"ctrl+s"});
    v.AnswerFileDialog("Save As", Dir() / "out.jpg");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dir() / "out.jpg"); }, 30000));
    EXPECT_EQ(qvtest::Run({"/usr/bin/identify", "-format", "%m %wx%h", (Dir() / "out.jpg").string()}).out, "JPEG 70x50");
    const QImage jpeg = DecodeWithImageMagick(Dir() / "out.jpg");
    // Lossy, but each block keeps its colour.
    for (int y = 0; y < 50; y += 10)
        for (int x = 0; x < 70; x += 10)
            EXPECT_LE(std::abs(qGreen(jpeg.pixel(x + 2, y + 2)) - qGreen(cropped.pixel(x + 2, y + 2))), 24) << x << "," << y;
}

TEST(ViewerEndToEnd, ClosingAModifiedWindowAsksAndEachAnswerHasItsOutcome) {
    const fs::path file = Dir() / "edit.bmp";
    viewertest::WriteImage(file, Blocks());
    const auto original = qvtest::ReadFileBytes(file);
    Viewer v({file.string()});
    QPoint at = v.WaitForPicture(Blocks());
    ASSERT_GE(at.x(), 0);
    const auto crop = [&] {
        ImageMenuFromTheEnd(v, 3);
        v.x.Drag(at.x() + 20, at.y() + 20, at.x() + 59, at.y() + 39);
        return v.WaitForPicture(Blocks().copy(20, 20, 40, 20)).x() >= 0;
    };
    ASSERT_TRUE(crop());
    const auto closeWith = [&](const std::string& key) {
        v.MenuKeys({"alt+f", "c"});
        const auto box = v.WaitForMessageBox();
        ASSERT_NE(box, 0u) << "no question";
        v.x.Activate(box);
        v.x.Key({key});
        EXPECT_TRUE(WaitUntil([&] { return v.x.Windows("^QvViewer$").size() == 1; }, 60000));
    };
    closeWith("Escape"); // Cancel: still open, file as it was
    EXPECT_GE(v.WaitForPicture(Blocks().copy(20, 20, 40, 20)).x(), 0);
    EXPECT_EQ(qvtest::ReadFileBytes(file), original);
    closeWith("alt+n"); // No: closed, file as it was
    EXPECT_TRUE(WaitUntil([&] { return Find(v.Screen(), Blocks().copy(20, 20, 40, 20)).x() < 0; }, 30000));
    EXPECT_EQ(qvtest::ReadFileBytes(file), original);

    v.x.Key({"ctrl+o"});
    v.AnswerFileDialog("Open", file);
    at = v.WaitForPicture(Blocks());
    ASSERT_TRUE(crop());
    closeWith("alt+y"); // Yes: saved in place, then closed
    ASSERT_TRUE(WaitUntil([&] { return qvtest::ReadFileBytes(file) != original; }, 30000));
    EXPECT_EQ(DecodeWithImageMagick(file), Blocks().copy(20, 20, 40, 20));
}

// The picture of file n: Blocks() with a band of its own colour at the top.
QImage Numbered(int n) {
    QImage image = Blocks();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, qRgb(250, 40 * n, 255 - 40 * n));
    return image;
}

// The working bitmaps of the viewers that run: one for each window.
int WorkingBitmaps() {
    int bitmaps = 0;
    for (const auto& folder : fs::directory_iterator(std::getenv("TMPDIR")))
        if (folder.path().filename().string().rfind("qvviewer-tmp-", 0) == 0)
            for (const auto& f : fs::directory_iterator(folder.path()))
                bitmaps += f.path().filename().string().rfind("qvviewtmp", 0) == 0;
    return bitmaps;
}

// A quarter turn to the right through Ctrl+R and the dialog's default.
void TurnRight(Viewer& v) {
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+r"});
    ASSERT_NE(v.x.WaitForWindow("^Rotate$"), 0u);
    v.x.Key({"Return"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Rotate$"));
}

QImage Turned(const QImage& image, int degrees) { return image.transformed(QTransform().rotate(degrees)); }

// File > Save (the fourth item of the window's File menu).
void SaveFromTheMenu(Viewer& v) {
    v.x.Activate(v.frame);
    v.MenuKeys({"alt+f", "Down", "Down", "Down", "Return"});
}

TEST(ViewerEndToEnd, AfterSaveAsTheWindowStandsForTheNewFile) {
    const fs::path a = Dir() / "a.bmp", b = Dir() / "b.png", bad = Dir() / "c.xyz";
    viewertest::WriteImage(a, Blocks());
    const auto original = qvtest::ReadFileBytes(a);
    Viewer v({a.string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    TurnRight(v);
    v.x.Key({"ctrl+s"});
    v.AnswerFileDialog("Save As", b);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(b); }, 30000));
    // Save writes the new file, and the first one stays as it was.
    TurnRight(v);
    SaveFromTheMenu(v);
    ASSERT_TRUE(WaitUntil([&] { return DecodeWithImageMagick(b) == Turned(Blocks(), 180); }, 30000));
    EXPECT_EQ(qvtest::ReadFileBytes(a), original);

    // A Save As that fails (no writer for the name) leaves the window on its file.
    v.x.Key({"ctrl+s"});
    v.AnswerFileDialog("Save As", bad);
    const auto box = v.WaitForMessageBox();
    ASSERT_NE(box, 0u) << "no error message";
    v.x.Activate(box);
    v.x.Key({"Return"});
    EXPECT_TRUE(WaitUntil([&] { return v.x.Windows("^QvViewer$").size() == 1; }, 60000));
    TurnRight(v);
    SaveFromTheMenu(v);
    ASSERT_TRUE(WaitUntil([&] { return DecodeWithImageMagick(b) == Turned(Blocks(), 270); }, 30000));
    EXPECT_FALSE(fs::exists(bad));
    EXPECT_EQ(qvtest::ReadFileBytes(a), original);

    // Delete removes that file; closing lists it in the recent files.
    v.x.Key({"ctrl+d"});
    const auto confirm = v.WaitForMessageBox("Confirm");
    ASSERT_NE(confirm, 0u);
    v.x.Activate(confirm);
    v.x.Key({"alt+y"});
    ASSERT_TRUE(WaitUntil([&] { return !fs::exists(b); }, 30000));
    EXPECT_EQ(qvtest::ReadFileBytes(a), original);
    EXPECT_TRUE(WaitUntil([&] { return ReadRecentFiles()[0].toStdString() == b.string(); }, 30000));
}

TEST(ViewerEndToEnd, SaveAsAsksBeforeReplacingAFile) {
    const fs::path a = Dir() / "a.bmp", existing = Dir() / "existing.png";
    viewertest::WriteImage(a, Blocks());
    viewertest::WriteImage(existing, Numbered(1));
    auto kept = qvtest::ReadFileBytes(existing);
    Viewer v({a.string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    qvtest::WindowId dialog = 0;
    // The question has the dialog's title: a second window of that name, focused while it is up.
    const auto asked = [&] {
        qvtest::WindowId box = 0;
        WaitUntil(
            [&] {
                for (auto w : v.x.Windows("^Save As$"))
                    if (w != dialog) box = w;
                return box != 0;
            },
            60000);
        if (box) v.x.Activate(box);
        return box != 0;
    };
    const auto declined = [&] {
        v.x.Key({"alt+n"});
        return WaitUntil([&] { return v.x.Windows("^Save As$").size() == 1; }, 60000);
    };
    const auto typeName = [&](const fs::path& name) {
        v.x.Activate(dialog);
        v.x.Key({"ctrl+a"});
        v.x.Type(name.string());
        v.x.Key({"Return"});
    };
    TurnRight(v);
    v.x.Key({"ctrl+s"});
    dialog = v.x.WaitForWindow("^Save As$");
    ASSERT_NE(dialog, 0u);
    typeName(existing);
    ASSERT_TRUE(asked()) << "no question";
    // No: the file stays as it was, and the dialog stays open.
    ASSERT_TRUE(declined());
    EXPECT_EQ(qvtest::ReadFileBytes(existing), kept);
    // Yes replaces it.
    typeName(existing);
    ASSERT_TRUE(asked());
    v.x.Key({"alt+y"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Save As$"));
    ASSERT_TRUE(WaitUntil([&] { return DecodeWithImageMagick(existing) == Turned(Blocks(), 90); }, 30000));

    // A name typed without its extension is asked about too: the type's extension makes it the
    // same file.
    kept = qvtest::ReadFileBytes(existing);
    TurnRight(v);
    v.x.Key({"ctrl+s"});
    dialog = v.x.WaitForWindow("^Save As$");
    ASSERT_NE(dialog, 0u);
    typeName(Dir() / "existing");
    ASSERT_TRUE(asked()) << "no question";
    ASSERT_TRUE(declined());
    v.x.Key({"Escape"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Save As$"));
    EXPECT_EQ(qvtest::ReadFileBytes(existing), kept);
}

// A picture of one colour on the screen, and the control around it: its black through the
// picture's middle and its single border, two pixels a side.
struct FitSeen {
    QRect picture; // empty when the colour is not on the screen
    QSize control;
};
constexpr int kBorder = 2;

FitSeen SeeFit(const QImage& screen, QRgb colour) {
    const auto near = [&](QRgb p) {
        return std::abs(qRed(p) - qRed(colour)) <= 2 && std::abs(qGreen(p) - qGreen(colour)) <= 2 &&
               std::abs(qBlue(p) - qBlue(colour)) <= 2;
    };
    FitSeen seen;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (near(screen.pixel(x, y))) seen.picture |= QRect(x, y, 1, 1);
    if (seen.picture.isEmpty()) return seen;
    const QPoint mid = seen.picture.center();
    const auto black = [&](int x, int y) { return screen.rect().contains(x, y) && qGray(screen.pixel(x, y)) == 0; };
    int left = 0, right = 0, top = 0, bottom = 0;
    while (black(seen.picture.left() - left - 1, mid.y())) ++left;
    while (black(seen.picture.right() + right + 1, mid.y())) ++right;
    while (black(mid.x(), seen.picture.top() - top - 1)) ++top;
    while (black(mid.x(), seen.picture.bottom() + bottom + 1)) ++bottom;
    seen.control = QSize(left + seen.picture.width() + right, top + seen.picture.height() + bottom) +
                   QSize(2 * kBorder, 2 * kBorder);
    return seen;
}

TEST(ViewerEndToEnd, FitToWindowLeavesAMarginOfEightPercentAndEachTriggerChangesIt) {
    // Wider than the window by far, and too wide for the first view: fitted on opening.
    constexpr int kWide = 2400, kHigh = 600;
    const QRgb colour = qRgb(60, 120, 180);
    QImage wide(kWide, kHigh, QImage::Format_RGB32);
    wide.fill(colour);
    viewertest::WriteImage(Dir() / "wide.bmp", wide);
    OpenViewerKey().WriteString("AutoSizeLI", "1");
    Viewer v({(Dir() / "wide.bmp").string()});
    FitSeen seen;
    const auto look = [&] { return seen = SeeFit(v.Screen(), colour), !seen.picture.isEmpty(); };
    // The width decides: the picture takes 92 % of it (not all of it less 8 % of the picture's
    // own width), centred, its height in proportion.
    const auto fitted = [&] {
        return look() && std::abs(seen.picture.width() - 0.92 * seen.control.width()) <= 1.5 &&
               std::abs(seen.picture.height() - 0.92 * seen.control.width() * kHigh / kWide) <= 1.5;
    };
    // At actual size the picture covers the whole control: no black beside it.
    const auto actualSize = [&] {
        return look() && seen.control == seen.picture.size() + QSize(2 * kBorder, 2 * kBorder) &&
               seen.picture.height() > 100;
    };
    const auto report = [&] {
        return testing::Message() << "picture " << seen.picture.width() << "x" << seen.picture.height() << " in "
                                  << seen.control.width() << "x" << seen.control.height();
    };
    ASSERT_TRUE(WaitUntil(fitted, 10000)) << report();
    v.x.SaveScreenshot(Dir() / "fitted.png");
    // Ctrl+F: off, the picture at its zoom again; on again; then the menu item, once.
    v.x.Key({"ctrl+f"});
    EXPECT_TRUE(WaitUntil(actualSize, 10000)) << report();
    v.x.SaveScreenshot(Dir() / "actual-size.png");
    v.x.Key({"ctrl+f"});
    EXPECT_TRUE(WaitUntil(fitted, 10000)) << report();
    v.MenuKeys({"alt+v", "Up", "Return"});
    EXPECT_TRUE(WaitUntil(actualSize, 10000)) << report();
}

// A PNG signature and nothing of a picture after it.
const std::string kBrokenPng = "\x89PNG\r\n\x1a\nnot a picture";
fs::path WriteBrokenPng() {
    const fs::path bad = Dir() / "bad.png";
    qvtest::WriteFileBytes(bad, std::vector<std::uint8_t>(kBrokenPng.begin(), kBrokenPng.end()));
    return bad;
}

// Corrupt data on the clipboard, and a disk that takes no screenshot nor a large resize: each
// shows its error and leaves no empty window (each window holds a working bitmap while it is open).
TEST(ViewerEndToEnd, APasteCaptureOrResizeThatFailsLeavesNoEmptyWindow) {
    Viewer v("/usr/bin/prlimit", {"--fsize=100000", "--", qvtest::ProgramPath("qvview").string()});
    const auto errorShownAndDismissed = [&] {
        const auto box = v.WaitForMessageBox();
        if (!box) return false;
        v.x.Activate(box);
        v.x.Key({"Return"});
        return WaitUntil([&] { return v.x.Windows("^QvViewer$").size() == 1; }, 60000);
    };
    const fs::path bad = WriteBrokenPng();
    // Started, not run: xclip stays behind to serve the clipboard.
    v.x.Start({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", bad.string()});
    ASSERT_TRUE(WaitUntil([&] { return v.x.Run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"}).out == kBrokenPng; },
                          30000));
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+v"});
    ASSERT_TRUE(errorShownAndDismissed()) << "no error message";
    EXPECT_EQ(WorkingBitmaps(), 0);
    // The frame's "Image", "Capture Screen...".
    v.x.Activate(v.frame);
    v.MenuKeys({"alt+e", "Right", "Return"});
    ASSERT_TRUE(errorShownAndDismissed()) << "no error message";
    EXPECT_EQ(WorkingBitmaps(), 0);

    // A resize ten times as wide: its new window cannot take the result, and only the window
    // with the picture stays.
    const fs::path small = Dir() / "small.bmp";
    viewertest::WriteImage(small, Blocks());
    v.x.Key({"ctrl+o"});
    v.AnswerFileDialog("Open", small);
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    ImageMenuFromTheEnd(v, 5);
    const auto resize = v.x.WaitForWindow("^Resize$");
    ASSERT_NE(resize, 0u);
    v.x.Activate(resize);
    v.x.Key({"Tab", "ctrl+a"});
    v.x.Type(std::to_string(10 * Blocks().width()));
    v.x.Key({"Return"});
    ASSERT_TRUE(errorShownAndDismissed()) << "no error message";
    EXPECT_EQ(WorkingBitmaps(), 1);
    EXPECT_TRUE(v.process->Running());
}

// The bytes in the working bitmaps of the viewers that run.
std::uintmax_t WorkingBitmapBytes() {
    std::uintmax_t bytes = 0;
    for (const auto& folder : fs::directory_iterator(std::getenv("TMPDIR")))
        if (folder.path().filename().string().rfind("qvviewer-tmp-", 0) == 0)
            for (const auto& f : fs::directory_iterator(folder.path())) bytes += fs::file_size(f.path());
    return bytes;
}

// A width the pixel image cannot hold is refused with an error before anything is done: no new
// window, nothing written, the picture as it was, and the viewer answers at once.
TEST(ViewerEndToEnd, AResizeThePixelImageCannotHoldIsRefusedBeforeAnyWork) {
    const fs::path file = Dir() / "p.bmp";
    viewertest::WriteImage(file, Blocks());
    Viewer v({file.string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    // 10 million columns of 120 rows take 3.6 GB; the second width lies past the int range.
    for (const char* width : {"9999999", "4294967396"}) {
        SCOPED_TRACE(width);
        ImageMenuFromTheEnd(v, 5);
        const auto resize = v.x.WaitForWindow("^Resize$");
        ASSERT_NE(resize, 0u);
        v.x.Activate(resize);
        v.x.Key({"Tab", "ctrl+a"});
        v.x.Type(width);
        v.x.Key({"Return"});
        const auto box = v.WaitForMessageBox();
        ASSERT_NE(box, 0u) << "the size was not refused";
        v.x.Activate(box);
        v.x.Key({"Return"});
        ASSERT_TRUE(WaitUntil([&] { return v.x.Windows("^QvViewer$").size() == 1; }, 60000));
        EXPECT_EQ(WorkingBitmaps(), 1) << "a new window";
        EXPECT_EQ(WorkingBitmapBytes(), 0u) << "the picture was written out before the refusal";
        v.x.Activate(v.frame);
    }
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0);
    v.ExitCleanly();
}

// A file that cannot be read, chosen in File > Open: its error, and then neither a window nor
// "Loading...Please Wait" stays; Exit then ends the viewer without a question.
TEST(ViewerEndToEnd, AnOpenThatFailsLeavesNoWindowAndExitAsksNothing) {
    const fs::path bad = WriteBrokenPng();
    Viewer v;
    // Panel 0 of the status bar, at the frame's bottom left.
    const auto statusPanel = [&] {
        const QImage frame = ToQImage(v.x.Screenshot(v.frame));
        return frame.copy(4, frame.height() - 16, 280, 12);
    };
    const QImage idle = statusPanel();
    v.MenuKeys({"alt+f", "o"});
    v.AnswerFileDialog("Open", bad);
    const auto box = v.WaitForMessageBox();
    ASSERT_NE(box, 0u) << "no error message";
    v.x.Activate(box);
    v.x.Key({"Return"});
    ASSERT_TRUE(WaitUntil([&] { return v.x.Windows("^QvViewer$").size() == 1; }, 60000));
    EXPECT_EQ(WorkingBitmaps(), 0) << "a window stayed";
    EXPECT_TRUE(WaitUntil([&] { return statusPanel() == idle; }, 30000)) << "the status bar still says something";
    v.x.Activate(v.frame);
    v.ExitCleanly();
}

// A scan that found no scanner, then Exit: SANE has ended before the program does. Its genesys
// backend is a C++ one, whose exit code needs its own statics still standing.
TEST(ViewerEndToEnd, ExitAfterAnAcquireThatFoundNoScannerEndsCleanly) {
    if (!fs::exists("/usr/lib/x86_64-linux-gnu/sane/libsane-genesys.so.1")) GTEST_SKIP() << "libsane1 missing";
    const fs::path sane = std::getenv("SANE_CONFIG_DIR");
    fs::create_directories(sane);
    std::ofstream(sane / "dll.conf") << "genesys\n";
    std::ofstream(sane / "genesys.conf") << "usb 0x04a9 0x2213\n";
    Viewer v;
    // File > "Acquire Image...": each setting the dialog asks about reports the missing source.
    v.MenuKeys({"alt+f", "Down", "Down", "Return"});
    EXPECT_GT(v.AnswerTwainErrors(20000), 0) << "a scanner was found";
    const auto dialog = v.x.WaitForWindow("^Acquire Image$");
    ASSERT_NE(dialog, 0u) << v.process->Output();
    v.x.Activate(dialog);
    v.x.Key({"Escape"});
    ASSERT_TRUE(v.x.WaitForNoWindow("^Acquire Image$"));
    v.x.Activate(v.frame);
    v.ExitCleanly();
}

// SANE as a user has it: every backend Debian installs, and no scanner. Each opening of the
// dialog reports the missing source, a scan tried in it too; the viewer lives on after each,
// opens a file, and ends cleanly.
TEST(ViewerEndToEnd, AcquiresWithEveryInstalledBackendAndNoScannerLeaveTheViewerWorking) {
    if (!fs::exists("/etc/sane.d/dll.conf")) GTEST_SKIP() << "libsane1 missing";
    fs::copy("/etc/sane.d", std::getenv("SANE_CONFIG_DIR"), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    viewertest::WriteImage(Dir() / "p.bmp", Blocks());
    Viewer v;
    for (const bool scan : {true, false}) {
        SCOPED_TRACE(scan ? "with a scan" : "without a scan");
        v.MenuKeys({"alt+f", "Down", "Down", "Return"});
        EXPECT_GT(v.AnswerTwainErrors(), 0) << "a scanner was found";
        ASSERT_TRUE(v.process->Running()) << v.process->Output();
        const auto dialog = v.x.WaitForWindow("^Acquire Image$");
        ASSERT_NE(dialog, 0u);
        if (scan) {
            // From "Select source" to "Acquire".
            v.x.Activate(dialog);
            v.x.Key({"Tab", "space"});
            ASSERT_NE(v.x.WaitForWindow("^TWAIN Error$", 60000), 0u) << v.process->Output();
            EXPECT_EQ(v.AnswerTwainErrors(), 1);
        }
        v.x.Activate(dialog);
        v.x.Key({"Escape"});
        ASSERT_TRUE(v.x.WaitForNoWindow("^Acquire Image$"));
        ASSERT_TRUE(v.process->Running()) << v.process->Output();
        const auto frames = v.x.Windows("^QvViewer$");
        ASSERT_NE(std::find(frames.begin(), frames.end(), v.frame), frames.end()) << "the frame is gone";
        v.x.Activate(v.frame);
    }
    v.x.Key({"ctrl+o"});
    v.AnswerFileDialog("Open", Dir() / "p.bmp");
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0);
    v.ExitCleanly();
}

// Without a scanner library the window's File menu offers no scanning, as the frame's does: the
// keys pass over both items.
TEST(ViewerEndToEnd, WithoutAScannerLibraryTheWindowOffersNoScanning) {
    ::setenv("QV_SANE_LIBRARY", "/nonexistent/libsane.so.1", 1);
    viewertest::WriteImage(Dir() / "p.bmp", Blocks());
    Viewer v({(Dir() / "p.bmp").string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    // From "&Open" past QvBrowser, Close, Save, Save As, Delete and "&Print" to "Print Setup...".
    v.MenuKeys({"alt+f", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"});
    const auto setup = v.x.WaitForWindow("^Print", 60000);
    ASSERT_NE(setup, 0u) << "the keys stopped on a scanning item";
    v.x.Activate(setup);
    v.x.Key({"Escape"});
    EXPECT_TRUE(v.x.WaitForNoWindow("^Print"));
}

// Preferences left with Esc or the close box keep what was stored, in the store and on the
// dialog; the program stores them only when OK confirms them.
TEST(ViewerEndToEnd, PreferencesLeftWithEscOrTheCloseBoxChangeNothing) {
    Viewer v;
    const auto autoFit = [] {
        platform::TRegistry reg = OpenViewerKey();
        return reg.ValueExists("AutoSizeLI") ? reg.ReadString("AutoSizeLI").toStdString() : "<none>";
    };
    // File, "Preferences..." (the last but one item without recent files).
    const auto open = [&] {
        v.x.Activate(v.frame);
        v.MenuKeys({"alt+f", "Up", "Up", "Return"});
        const auto dialog = v.x.WaitForWindow("^Preferences$");
        if (dialog) v.x.Activate(dialog);
        return dialog != 0;
    };
    const auto close = [&](const std::string& key) {
        v.x.Key({key});
        return v.x.WaitForNoWindow("^Preferences$", 60000);
    };
    // The first box, "Auto Fit To Window large images.", comes after the page tabs; the dialog
    // keeps the focus there from then on.
    ASSERT_TRUE(open());
    v.x.Key({"Tab", "space"});
    ASSERT_TRUE(close("Return"));
    ASSERT_EQ(autoFit(), "1") << "the keys did not reach the box";
    for (const char* leave : {"Escape", "alt+F4"}) {
        SCOPED_TRACE(leave);
        ASSERT_TRUE(open());
        v.x.Key({"space"});
        ASSERT_TRUE(close(leave));
        EXPECT_EQ(autoFit(), "1");
        // Shown again, the box is as stored: OK keeps it.
        ASSERT_TRUE(open());
        ASSERT_TRUE(close("Return"));
        EXPECT_EQ(autoFit(), "1");
    }
    // A value changed elsewhere meanwhile outlives the program's end.
    OpenViewerKey().WriteString("AutoSizeLI", "0");
    v.MenuKeys({"alt+f", "Up", "Return"});
    EXPECT_EQ(v.process->Wait(10000), 0) << v.process->Output();
    EXPECT_EQ(autoFit(), "0");
}

// A preference that was never stored takes its default without a word; only a stored value that
// does not fit its control is reported.
TEST(ViewerEndToEnd, AFreshProfileStartsQuietly) {
    Viewer v;
    EXPECT_EQ(v.process->Output().find("TIniOut"), std::string::npos) << v.process->Output();
    v.MenuKeys({"alt+f", "Up", "Return"});
    ASSERT_EQ(v.process->Wait(10000), 0) << v.process->Output();
    OpenViewerKey().WriteString("HotKey", "F12");
    v.Start({});
    EXPECT_NE(v.process->Output().find("TIniOut: item \"RadioGroup2;ItemIndex;;SOFTWARE\\QvViewer;HotKey;1;0\": the text "
                                       "does not convert"),
              std::string::npos)
        << v.process->Output();
}

TEST(ViewerEndToEnd, ASecondStartOpensItsFileInTheFirst) {
    fs::create_directories(Dir() / "elsewhere");
    const fs::path a = Dir() / "a.png", b = Dir() / "elsewhere/b.png", c = Dir() / "c.png", d = Dir() / "d.png";
    for (int n = 0; n < 4; ++n) viewertest::WriteImage(std::vector<fs::path>{a, b, c, d}[std::size_t(n)], Numbered(n));
    Viewer v({a.string()});
    ASSERT_GE(v.WaitForPicture(Numbered(0)).x(), 0);
    const auto startAnother = [&](const fs::path& folder, const std::string& name) {
        auto& p = v.x.Start({"/usr/bin/env", "-C", folder.string(), qvtest::ProgramPath("qvview").string(), name});
        return p.Wait(60000);
    };
    // A name relative to the folder the second was started in.
    EXPECT_EQ(startAnother(Dir() / "elsewhere", "b.png"), 0);
    EXPECT_GE(v.WaitForPicture(Numbered(1)).x(), 0);
    EXPECT_EQ(v.x.Windows("^QvViewer").size(), 1u) << "one frame";

    // A first instance that cannot answer: the name waits in the store until it runs again.
    v.process->Signal(SIGSTOP);
    EXPECT_EQ(startAnother(Dir(), "c.png"), 0);
    EXPECT_EQ(OpenViewerKey().ReadString("ToOpen").toStdString(), c.string() + " ");
    v.process->Signal(SIGCONT);
    EXPECT_GE(v.WaitForPicture(Numbered(2)).x(), 0);
    EXPECT_TRUE(WaitUntil([] { return OpenViewerKey().ReadString("ToOpen").isEmpty(); }, 30000));
    // Once a later hand-over is shown, everything before it has been handled: each window made
    // one working bitmap, so four files mean nothing opened twice.
    EXPECT_EQ(startAnother(Dir(), "d.png"), 0);
    EXPECT_GE(v.WaitForPicture(Numbered(3)).x(), 0);
    EXPECT_EQ(WorkingBitmaps(), 4);
}

TEST(ViewerEndToEnd, PlacementAndRecentFilesOutliveTheProgram) {
    const fs::path a = Dir() / "a.png", b = Dir() / "b.png";
    viewertest::WriteImage(a, Numbered(0));
    viewertest::WriteImage(b, Numbered(1));
    qvtest::WindowGeometry placed;
    {
        Viewer v({a.string()});
        ASSERT_GE(v.WaitForPicture(Numbered(0)).x(), 0);
        v.x.Key({"ctrl+o"});
        v.AnswerFileDialog("Open", b);
        ASSERT_GE(v.WaitForPicture(Numbered(1)).x(), 0);
        v.x.Xdotool({"windowmove", "--sync", std::to_string(v.frame), "40", "50"});
        v.x.Xdotool({"windowsize", "--sync", std::to_string(v.frame), "700", "520"});
        ASSERT_TRUE(WaitUntil([&] { return v.x.Geometry(v.frame).width == 700; }, 30000));
        placed = v.x.Geometry(v.frame);
        // File, Exit (the last item): both windows close, the first one first.
        v.MenuKeys({"alt+f", "Up", "Return"});
        EXPECT_EQ(v.process->Wait(10000), 0) << v.process->Output();
    }
    const TRecentFiles recent = ReadRecentFiles();
    EXPECT_EQ(recent[0].toStdString(), b.string());
    EXPECT_EQ(recent[1].toStdString(), a.string()) << "closing b forgot a";
    Viewer again;
    const auto g = again.x.Geometry(again.frame);
    EXPECT_EQ(std::tie(g.x, g.y, g.width, g.height), std::tie(placed.x, placed.y, placed.width, placed.height));
}

// The browser is the program "qvbrowse" beside the viewer, started without a shell.
TEST(ViewerEndToEnd, StartsTheBrowserBesideItself) {
    // A folder name that a shell would run a command from.
    const fs::path folder = Dir() / "bin$(touch shell-ran)";
    fs::create_directories(folder);
    std::error_code linked;
    fs::create_hard_link(qvtest::ProgramPath("qvview"), folder / "qvview", linked);
    if (linked) fs::copy_file(qvtest::ProgramPath("qvview"), folder / "qvview");
    const std::string script = "#!/bin/sh\necho \"$#\" > \"$0.started\"\n";
    qvtest::WriteFileBytes(folder / "qvbrowse", std::vector<std::uint8_t>(script.begin(), script.end()));
    fs::permissions(folder / "qvbrowse", fs::perms::owner_all);
    Viewer v(folder / "qvview", {});
    v.x.Key({"F9"});
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder / "qvbrowse.started"); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return qvtest::ReadFileBytes(folder / "qvbrowse.started").size() == 2; }, 30000));
    EXPECT_EQ(qvtest::ReadFileBytes(folder / "qvbrowse.started"), (std::vector<std::uint8_t>{'0', '\n'})) << "no arguments";
    EXPECT_FALSE(fs::exists("shell-ran"));
}

TEST(ViewerEndToEnd, AHostileFileIsReportedAndTheViewerStaysUsable) {
    // The first file of the BMP fuzz corpus that the image library refuses.
    fs::path hostile;
    std::vector<fs::path> corpus;
    for (const auto& e : fs::directory_iterator(qvtest::SourceDir() / "fuzz/corpus/bmp")) corpus.push_back(e.path());
    std::sort(corpus.begin(), corpus.end());
    for (const auto& f : corpus) {
        try {
            TPixelGraphic g;
            g.LoadFromFile(f);
        } catch (const std::exception&) {
            hostile = Dir() / "hostile.bmp";
            fs::copy_file(f, hostile);
            break;
        }
    }
    ASSERT_FALSE(hostile.empty());
    viewertest::WriteImage(Dir() / "good.png", Blocks());
    Viewer v({hostile.string()}, false);
    const auto box = v.WaitForMessageBox();
    ASSERT_NE(box, 0u) << "no error message";
    v.x.Activate(box);
    v.x.Key({"Return"});
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+o"});
    v.AnswerFileDialog("Open", Dir() / "good.png");
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0);
    EXPECT_TRUE(v.process->Running());
}

TEST(ViewerEndToEnd, AKilledViewerLeavesTheFileAndItsWorkingFolderIsSweptAtTheNextStart) {
    const fs::path file = Dir() / "keep.bmp";
    viewertest::WriteImage(file, Blocks());
    const auto original = qvtest::ReadFileBytes(file);
    const fs::path tmp = std::getenv("TMPDIR");
    const auto workingFolders = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(tmp))
            if (e.path().filename().string().rfind("qvviewer-tmp-", 0) == 0) ++n;
        return n;
    };
    {
        Viewer v({file.string()});
        const QPoint at = v.WaitForPicture(Blocks());
        ASSERT_GE(at.x(), 0);
        ImageMenuFromTheEnd(v, 3);
        v.x.Drag(at.x() + 10, at.y() + 10, at.x() + 49, at.y() + 49);
        ASSERT_GE(v.WaitForPicture(Blocks().copy(10, 10, 40, 40)).x(), 0);
        EXPECT_EQ(workingFolders(), 1);
        v.process->Signal(SIGKILL);
        v.process->Wait();
        EXPECT_EQ(qvtest::ReadFileBytes(file), original);
        EXPECT_EQ(workingFolders(), 1) << "a crash leaves its working folder";
        v.Start({});
        // The new viewer's own folder is made only when a window needs one.
        EXPECT_TRUE(WaitUntil([&] { return workingFolders() == 0; }, 30000));
    }
}

// A window of a second program that drags files as a file manager does (text/uri-list).
int DragSourceMain(const std::vector<std::string>& files) {
    int argc = 1;
    char name[] = "dragsource";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    class Source : public QWidget {
    public:
        QList<QUrl> urls;
    protected:
        void mousePressEvent(QMouseEvent*) override {
            auto* drag = new QDrag(this);
            auto* data = new QMimeData;
            data->setUrls(urls);
            drag->setMimeData(data);
            drag->exec(Qt::CopyAction);
        }
    } source;
    for (const auto& f : files) source.urls << QUrl::fromLocalFile(QString::fromStdString(f));
    source.setWindowTitle("qvtest drag source");
    source.setGeometry(900, 100, 200, 200);
    source.show();
    return app.exec();
}
const bool dragSourceRegistered = qvtest::RegisterHelper("drag-source", DragSourceMain);

TEST(ViewerEndToEnd, FilesDraggedFromAnotherProgramOpen) {
    const fs::path accepted = Dir() / "a.bmp.txt", refused = Dir() / "a.jpeg";
    viewertest::WriteImage(Dir() / "src.bmp", Blocks());
    fs::copy_file(Dir() / "src.bmp", accepted);
    fs::copy_file(Dir() / "src.bmp", refused);
    Viewer v;
    v.x.Start(qvtest::HelperCommand("drag-source", {refused.string(), accepted.string()}));
    const auto source = v.x.WaitForWindow("^qvtest drag source$");
    ASSERT_NE(source, 0u);
    const auto s = v.x.Geometry(source);
    const auto f = v.x.Geometry(v.frame);
    v.x.Drag(s.x + s.width / 2, s.y + s.height / 2, f.x + f.width / 2, f.y + f.height / 2);
    EXPECT_GE(v.WaitForPicture(Blocks()).x(), 0);
    v.x.Activate(v.frame);
    v.MenuKeys({"alt+f", "c"});
    ASSERT_TRUE(WaitUntil([&] { return ReadRecentFiles()[0].toStdString() == accepted.string(); }, 30000));
    EXPECT_TRUE(WaitUntil([&] { return Find(v.Screen(), Blocks()).x() < 0; }, 30000)) << "a second window was open";
}

TEST(ViewerEndToEnd, CopiesToAndPastesFromOtherPrograms) {
    viewertest::WriteImage(Dir() / "p.png", Blocks());
    Viewer v({(Dir() / "p.png").string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    v.x.Key({"ctrl+c"});
    // Another program reads the image as PNG.
    const fs::path copied = Dir() / "copied.png";
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto r = v.x.Run({"sh", "-c", "xclip -selection clipboard -t image/png -o > \"$0\"", copied.string()});
            std::error_code ec;
            return r.exitCode == 0 && fs::file_size(copied, ec) > 0;
        },
        30000));
    EXPECT_EQ(DecodeWithImageMagick(copied), Blocks());

    // Another program offers a PNG with transparency: pasted over white, in a new window.
    QImage transparent(40, 30, QImage::Format_ARGB32);
    transparent.fill(Qt::transparent);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 40; ++x) transparent.setPixel(x, y, qRgba(0, 0, 255, 255));
    transparent.save(QString::fromStdString((Dir() / "alpha.png").string()));
    // Started, not run: xclip stays behind to serve the clipboard.
    v.x.Start({"xclip", "-selection", "clipboard", "-t", "image/png", "-i", (Dir() / "alpha.png").string()});
    const auto alphaBytes = qvtest::ReadFileBytes(Dir() / "alpha.png");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto r = v.x.Run({"xclip", "-selection", "clipboard", "-t", "image/png", "-o"});
            return std::vector<std::uint8_t>(r.out.begin(), r.out.end()) == alphaBytes;
        },
        30000))
        << "xclip did not take the clipboard";
    v.x.Activate(v.frame);
    v.x.Key({"ctrl+v"});
    QImage expected(40, 30, QImage::Format_RGB32);
    expected.fill(Qt::white);
    for (int y = 10; y < 20; ++y)
        for (int x = 0; x < 40; ++x) expected.setPixel(x, y, qRgb(0, 0, 255));
    EXPECT_GE(v.WaitForPicture(expected).x(), 0);
}

TEST(ViewerEndToEnd, CapturesTheScreenIntoANewWindow) {
    Viewer v;
    v.x.Run({"xsetroot", "-solid", "#123456"});
    // With no window the frame's "Image" holds the capture alone.
    v.MenuKeys({"alt+e", "Right", "Return"});
    v.x.Key({"ctrl+s"});
    v.AnswerFileDialog("Save As", Dir() / "screen.png");
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(Dir() / "screen.png"); }, 30000));
    const QImage shot = DecodeWithImageMagick(Dir() / "screen.png");
    EXPECT_EQ(shot.size(), QSize(kScreenWidth, kScreenHeight));
    EXPECT_EQ(shot.pixel(kScreenWidth - 1, kScreenHeight - 1), qRgb(0x12, 0x34, 0x56));
}

// With the stored preference "Hot Key" F12, "Capture Screen..." arms the key and one press captures.
TEST(ViewerEndToEnd, AnArmedHotKeyCapturesOnce) {
    {
        platform::TRegistry reg = OpenViewerKey();
        reg.WriteString("ActivateUsing", "1");
        reg.WriteString("HotKey", "3");
    }
    Viewer v;
    // Everything typed before the open dialog has been handled once it shows.
    const auto settled = [&] {
        v.x.Key({"ctrl+o"});
        const auto dialog = v.x.WaitForWindow("^Open$");
        v.x.Activate(dialog);
        v.x.Key({"Escape"});
        EXPECT_TRUE(v.x.WaitForNoWindow("^Open$"));
        v.x.Activate(v.frame);
        return WorkingBitmaps();
    };
    // The frame's "Image" (its first item) arms the key.
    v.MenuKeys({"alt+e", "Right", "Return"});
    EXPECT_EQ(settled(), 0) << "captured before the key";
    v.x.Key({"F12"});
    ASSERT_TRUE(WaitUntil([] { return WorkingBitmaps() == 1; }, 30000));
    v.x.Key({"F12"}); // disarmed: nothing
    ImageMenuFromTheEnd(v, 2); // the window's "&Capture Screen..."
    EXPECT_EQ(settled(), 1);
    v.x.Key({"F12"});
    ASSERT_TRUE(WaitUntil([] { return WorkingBitmaps() == 2; }, 30000));
    EXPECT_EQ(settled(), 2);
}

TEST(ViewerEndToEnd, WallpaperWithoutADesktopIsTheRootPixmap) {
    viewertest::WriteImage(Dir() / "wall.png", Blocks());
    Viewer v({(Dir() / "wall.png").string()});
    ASSERT_GE(v.WaitForPicture(Blocks()).x(), 0);
    // Image, "Set as the Windows Wallpaper..." (the last item), "Tile".
    v.MenuKeys({"alt+v", "Right", "Up", "Right", "Return"});
    // "NAME(PIXMAP): pixmap id # 0x..." names the same pixmap in both properties.
    const auto pixmapOf = [&](const char* property) {
        const std::string out = v.x.Run({"xprop", "-root", property}).out;
        const auto hash = out.find("# ");
        return hash == std::string::npos ? std::string() : out.substr(hash + 2);
    };
    ASSERT_TRUE(WaitUntil([&] { return !pixmapOf("_XROOTPMAP_ID").empty(); }, 30000));
    EXPECT_EQ(pixmapOf("ESETROOT_PMAP_ID"), pixmapOf("_XROOTPMAP_ID"));
    platform::TRegistry desktop(platform::HKEY_CURRENT_USER);
    ASSERT_TRUE(desktop.OpenKey("Control Panel\\Desktop", false));
    EXPECT_EQ(desktop.ReadString("TileWallpaper"), "1");
    // Tiled from the screen's top left: the bottom-right corner shows the block it falls on.
    const QImage root = v.Screen();
    const QPoint corner(kScreenWidth - 1, kScreenHeight - 1);
    EXPECT_EQ(root.pixel(corner), Blocks().pixel(corner.x() % Blocks().width(), corner.y() % Blocks().height()));
}

} // namespace
