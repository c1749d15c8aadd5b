// What the control draws: offscreen renders of small fixtures, the full-screen form, and a
// screenshot of a real photo under Xvfb.
#include "imageui/FullScreenForm.h"
#include "imageui/PGImage.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <tuple>
#include <vector>

namespace {

// Four pure colours for the quad's pixels and a margin colour unlike any of them (and unlike
// black), so each pixel of a render can be told apart by Letter.
const TColor kR = RGB(255, 0, 0), kG = RGB(0, 255, 0), kB = RGB(0, 0, 255), kW = RGB(255, 255, 255);
const TColor kMargin = RGB(10, 20, 30);

// R G
// B W
std::unique_ptr<TPixelGraphic> Quad() {
    // Each pixel gets its own colour, so any flip, mirror or tiling shows up as a change in the
    // letter grid.
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(2, 2, pf24Bit);
    g->SetPixel(0, 0, ColorValue(kR));
    g->SetPixel(1, 0, ColorValue(kG));
    g->SetPixel(0, 1, ColorValue(kB));
    g->SetPixel(1, 1, ColorValue(kW));
    return g;
}

// A control with a 10 x 10 client area showing the quad at 2:1.
std::unique_ptr<TPGImage> QuadControl(bool center, TTiling tiling) {
    auto c = std::make_unique<TPGImage>();
    c->resize(14, 14);
    c->SetColor(kMargin);
    c->SetStretch(sZoomKAR);
    // At sZoomKAR with zoom 2 the 2 x 2 quad becomes a 4 x 4 box, and each source pixel covers 2 x
    // 2 screen pixels.
    c->SetZoomFactor(2.0L);
    c->SetCenter(center);
    c->SetTiling(tiling);
    c->SetPixelGraphic(Quad());
    return c;
}

// Any colour not in the table becomes '?', so a blended, scaled or unexpected pixel makes the
// comparison fail visibly instead of matching by chance.
char Letter(QRgb p) {
    const TColor c = RGB(qRed(p), qGreen(p), qBlue(p));
    if (c == kR) return 'R';
    if (c == kG) return 'G';
    if (c == kB) return 'B';
    if (c == kW) return 'W';
    if (c == kMargin) return 'M';
    return '?';
}

// Grabs the widget into a QImage and turns it into one string of letters per row, so a mismatch
// prints as a readable picture.
std::vector<std::string> Render(QWidget* w) {
    const QImage img = w->grab().toImage();
    std::vector<std::string> rows;
    for (int y = 0; y < img.height(); ++y) {
        std::string row;
        for (int x = 0; x < img.width(); ++x) row += Letter(img.pixel(x, y));
        rows.push_back(row);
    }
    return rows;
}

// Centred, the 4 x 4 box sits at (10 - 4) / 2 = 3 on both axes, which gives three margin rows and
// columns before it and three after.
TEST(PGImageRender, CentredWithMarginsAndFlip) {
    auto c = QuadControl(true, tNone);
    const std::vector<std::string> want = {
        "MMMMMMMMMM", "MMMMMMMMMM", "MMMMMMMMMM", "MMMRRGGMMM", "MMMRRGGMMM",
        "MMMBBWWMMM", "MMMBBWWMMM", "MMMMMMMMMM", "MMMMMMMMMM", "MMMMMMMMMM",
    };
    EXPECT_EQ(Render(c->Client()), want);
    // Flipping both ways swaps the quad's diagonals, so the top row of the box reads W B and the
    // bottom row reads G R.
    c->SetFlipHorizontal(true);
    c->SetFlipVertical(true);
    EXPECT_EQ(Render(c->Client())[3], "MMMWWBBMMM");
    EXPECT_EQ(Render(c->Client())[6], "MMMGGRRMMM");
}

TEST(PGImageRender, MirrorTilingAroundAnOffsetBox) {
    // The box sits at (3, 3): tile (-1, -1) covers the top-left corner, mirrored both ways.
    auto c = QuadControl(true, tMirror);
    // Each 4-pixel tile next to the box is its mirror image, so the box's edge rows repeat across
    // each seam: rows 2 and 3 are both G/R rows, and rows 6 and 7 are both W/B rows.
    const std::string w = "WBBBBWWWWB", g = "GRRRRGGGGR";
    const std::vector<std::string> want = {w, g, g, g, g, w, w, w, w, g};
    EXPECT_EQ(Render(c->Client()), want);
}

TEST(PGImageRender, RepeatAndOneAxisMirror) {
    // Not centred, so the box starts at (0, 0) and the tiles repeat every 4 pixels on both axes;
    // row 6 is the lower half of the second row of tiles.
    auto c = QuadControl(false, tRepeat);
    EXPECT_EQ(Render(c->Client())[0], "RRGGRRGGRR");
    EXPECT_EQ(Render(c->Client())[6], "BBWWBBWWBB");
    // Only the columns mirror: the tile at x = 4 reads G G R R, and the next one starts again with
    // R R.
    c->SetTiling(tMirrorHorizontal);
    EXPECT_EQ(Render(c->Client())[0], "RRGGGGRRRR");
    EXPECT_EQ(Render(c->Client())[4], "RRGGGGRRRR"); // rows repeat unmirrored
}

// A picture shrunk below a pixel keeps a 1 x 1 box rather than vanishing; tiled, that pixel
// fills the client area.
TEST(PGImageRender, PictureShrunkBelowAPixelKeepsOne) {
    auto c = QuadControl(false, tRepeat);
    // 2 x 0.1 = 0.2 per side would round to an empty box.
    c->SetZoomFactor(0.1L); // 0.2 rounds to 0
    EXPECT_EQ(c->PicBox()->size(), QSize(1, 1));
    const std::vector<std::string> rows = Render(c->Client());
    const char pixel = rows[0][0];
    // Which source pixel the 1 x 1 box shows is not pinned down here, only that it is one of the
    // quad's four colours.
    EXPECT_NE(std::string("RGBW").find(pixel), std::string::npos) << pixel;
    EXPECT_EQ(rows, std::vector<std::string>(10, std::string(10, pixel)));
}

TEST(PGImageRender, SelectionFrameStripesAndHandles) {
    auto c = std::make_unique<TPGImage>();
    // The client area is 4 pixels narrower, the same as the 14 x 10 pair above, so the 40 x 40
    // image fills it exactly at 1:1.
    c->resize(44, 44);
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(40, 40, pf24Bit);
    c->SetPixelGraphic(std::move(g)); // black
    c->SetActionMode(amMoveResizeCreateSelection);
    // Left 10, top 10, width 10, height 10: the selected pixels are 10..19 on both axes.
    c->SetSelectionBounds(10, 10, 10, 10);
    c->SetSelection(true);
    const QImage img = c->Client()->grab().toImage();
    auto colour = [&](int x, int y) { return RGB(qRed(img.pixel(x, y)), qGreen(img.pixel(x, y)), qBlue(img.pixel(x, y))); };
    // The frame lies one pixel outside the selection; phase (10 + 10) mod 8 = 4.
    for (int i = 9; i <= 20; ++i)
        for (const auto& [x, y] : {std::pair{i, 9}, std::pair{i, 20}, std::pair{9, i}, std::pair{20, i}}) {
            // Stripes run along diagonals with a period of 8: the pixels where (x + y - 4) mod 8
            // is 4 to 7 are red, and the rest are white.
            const bool second = (x + y - 4 + 8) % 8 >= 4;
            ASSERT_EQ(colour(x, y), second ? kR : kW) << x << "," << y;
        }
    // The selection's first pixel stays unpainted, and so does the pixel just outside the frame.
    EXPECT_EQ(colour(10, 10), clBlack);
    EXPECT_EQ(colour(8, 8), clBlack);
    // Top-left handle: the 5 x 5 box (2, 2) - (7, 7), framed.
    EXPECT_NE(colour(2, 2), clBlack);
    EXPECT_NE(colour(6, 4), clBlack);
    // The centre of the handle is black, so the handle is only an outline and is not filled.
    EXPECT_EQ(colour(4, 4), clBlack);
}

// ---- Full screen ----

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    // Builds the event with its global position and delivers it at once with sendEvent, so a move
    // can carry the held left button and the press, move and release arrive in order.
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Shows a form with an unfilled (black) w x h image and waits until it is exposed, so that clicks
// land on widgets with their real on-screen size.
std::unique_ptr<TAllScrFrm> ShownForm(int w, int h) {
    auto f = std::make_unique<TAllScrFrm>();
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    f->Image1->SetPixelGraphic(std::move(g));
    f->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    return f;
}

// Form defaults: 1:1 with no stretching, not centred, and black behind and around the picture.
TEST(AllScr, FormData) {
    TAllScrFrm f;
    EXPECT_EQ(f.objectName(), "AllScrFrm");
    EXPECT_EQ(f.windowTitle(), "AllScrFrm");
    EXPECT_EQ(f.Image1->Stretch(), sNeverKAR);
    EXPECT_FALSE(f.Image1->Center());
    EXPECT_EQ(f.Image1->Color(), clBlack);
    EXPECT_EQ(f.Image1->PicBoxColor(), clBlack);
}

TEST(AllScr, ClickOnMarginOrImageCloses) {
    auto f = ShownForm(50, 50);
    QWidget* client = f->Image1->Client();
    // The 50 x 50 image is not centred and sits at the left edge, so a client wider than 60 puts x
    // = width - 5 in the margin.
    ASSERT_GT(client->width(), 60);
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(client->width() - 5, client->height() - 5));
    EXPECT_FALSE(f->isVisible());

    // Reassigning the pointer destroys the form closed above before a fresh one is shown.
    f = ShownForm(50, 50);
    QTest::mouseClick(f->Image1->PicBox(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(f->isVisible());

    // Without an image (the callers load only a file that exists) the black screen still closes.
    f = std::make_unique<TAllScrFrm>();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    client = f->Image1->Client();
    EXPECT_EQ(client->grab().toImage().pixel(5, 5), qRgb(0, 0, 0));
    QTest::mouseClick(client, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f->isVisible());
}

// A 4000 x 3000 image is larger than the screen, so a drag pans it: moving 100 pixels left scrolls
// the horizontal bar to 100.
TEST(AllScr, PanDoesNotCloseEscDoes) {
    auto f = ShownForm(4000, 3000);
    QWidget* box = f->Image1->PicBox();
    Send(box, QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton, Qt::LeftButton);
    Send(box, QEvent::MouseMove, QPoint(200, 250), Qt::NoButton, Qt::LeftButton);
    Send(box, QEvent::MouseButtonRelease, QPoint(200, 250), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->Image1->HorzScrollBar()->Position(), 100);
    // A click without moving still closes.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_FALSE(f->isVisible());

    f = ShownForm(50, 50);
    QTest::keyClick(f.get(), Qt::Key_Escape);
    EXPECT_FALSE(f->isVisible());
}

// ---- Real photos under Xvfb ----

std::filesystem::path Artifact(const char* name) { return std::filesystem::path(QV_BINARY_DIR) / "artifacts" / name; }

// The child run under Xvfb saves these files, and the parent run reads them back.
const char* const kRoseShot = "pgimage-xvfb.png";
const char* const kPhotoShot = "pgimage-photo-xvfb.png";
// A photograph Debian ships (mate-backgrounds): a ladybird near (1790, 800), with a white spot
// on its back near (1844, 763).
const std::filesystem::path kPhoto = "/usr/share/backgrounds/mate/nature/LadyBird.jpg";

// The file fitted, at 1:1 and at 4:1 with a selection, side by side in a real X11 window; the
// 1:1 view is scrolled so that focus (image pixels) lies in its middle, the 4:1 view so that
// the selection does.
void ShootThreeViews(const std::filesystem::path& file, QPoint focus, const TRect& selection, const char* artifact) {
    // Each view is a fixed 260 x 200, centred and smoothly scaled (smMedium): the first fits the
    // image, the second shows it at 1:1, and the third at 4:1.
    QWidget window;
    window.setWindowTitle("TPGImage");
    auto* layout = new QHBoxLayout(&window);
    std::vector<TPGImage*> views;
    auto add = [&](TStretch stretch, long double zoom) {
        auto* c = new TPGImage(&window);
        c->setFixedSize(260, 200);
        c->SetStretch(stretch);
        c->SetZoomFactor(zoom);
        c->SetCenter(true);
        c->SetStretchMode(smMedium);
        c->LoadFromFile(QString::fromStdString(file.string()));
        layout->addWidget(c);
        views.push_back(c);
        return c;
    };
    add(sAlwaysKAR, 1);
    add(sNeverKAR, 1);
    TPGImage* zoomed = add(sZoomKAR, 4);
    zoomed->SetActionMode(amMoveResizeCreateSelection);
    zoomed->SetSelectionBounds(selection.Left, selection.Top, selection.Width(), selection.Height());
    zoomed->SetSelection(true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The centre of the selection in image pixels.
    const QPoint selectionCentre((selection.Left + selection.Right) / 2, (selection.Top + selection.Bottom) / 2);
    // Sets each bar so that image point × zoom minus half the client area lies at the left or top
    // edge, which puts the point in the middle; the fitted view has nothing to scroll.
    for (auto [c, at, z] : {std::tuple(views[1], focus, 1), std::tuple(zoomed, selectionCentre, 4)}) {
        c->HorzScrollBar()->SetPosition(at.x() * z - c->Client()->width() / 2);
        c->VertScrollBar()->SetPosition(at.y() * z - c->Client()->height() / 2);
    }
    // Quality copies come from the paint threads: wait until each view that needs one has it.
    const auto ready = [&] {
        for (TPGImage* c : views) {
            // A view whose box differs from the image size is scaled and must wait for its display
            // copy; the 1:1 view needs none.
            const bool scaled = c->PicBox()->size() != QSize(c->GetImageWidth(), c->GetImageHeight());
            if (scaled && !c->DisplayCopy()) return false;
        }
        return true;
    };
    ASSERT_TRUE(QTest::qWaitFor(ready, 120000));
    QTest::qWait(300); // the last copies reach the screen
    // Grabs from the screen rather than from the widget, so the file shows what the X server
    // actually displays.
    const QPixmap shot = window.screen()->grabWindow(window.winId());
    std::filesystem::create_directories(Artifact(artifact).parent_path());
    ASSERT_TRUE(shot.save(QString::fromStdString(Artifact(artifact).string())));
}

void ShootUnderX11() {
    const auto rose = qvtest::TestDir() / "rose.bmp";
    // ImageMagick's built-in rose: image, written as a BMP3 file, gives a small fixture that needs
    // no shipped file.
    ASSERT_EQ(qvtest::Run({"/usr/bin/convert", "rose:", "BMP3:" + rose.string()}).exitCode, 0);
    // Rect takes left, top, right and bottom, so the selection is 20 x 16 image pixels.
    ShootThreeViews(rose, QPoint(35, 23), Rect(24, 8, 44, 24), kRoseShot);
    ShootThreeViews(kPhoto, QPoint(1790, 800), Rect(1830, 752, 1858, 774), kPhotoShot);
}

TEST(PGImageScreenshot, RealPhotoAtFitOneToOneAndFourToOne) {
    // Inside the Xvfb child the platform is xcb, so only the shots are taken; the parent run goes
    // on below.
    if (QGuiApplication::platformName() == "xcb") return ShootUnderX11();
    if (!qvtest::HaveTool("/usr/bin/xvfb-run") || !qvtest::HaveTool("/usr/bin/convert"))
        GTEST_SKIP() << "xvfb-run or ImageMagick missing";
    if (!std::filesystem::exists(kPhoto)) GTEST_SKIP() << "mate-backgrounds is not installed";
    std::error_code ec;
    // Old artifacts are removed so that a child that saves nothing cannot pass on stale files.
    for (const char* name : {kRoseShot, kPhotoShot}) std::filesystem::remove(Artifact(name), ec);
    const auto self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Re-runs this same test binary under a 1024 x 400, 24-bit virtual screen, with leak detection
    // off and only this test selected.
    const auto r = qvtest::Run({"/usr/bin/xvfb-run", "-a", "-s", "-screen 0 1024x400x24", "/usr/bin/env",
                                "QT_QPA_PLATFORM=xcb", "ASAN_OPTIONS=detect_leaks=0", self,
                                "--gtest_filter=PGImageScreenshot.RealPhotoAtFitOneToOneAndFourToOne"});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    for (const char* name : {kRoseShot, kPhotoShot}) {
        const QImage shot(QString::fromStdString(Artifact(name).string()));
        // Each shot must be at least three views wide.
        EXPECT_GE(shot.width(), 3 * 260) << name;
    }
    // The fitted photo is mostly the meadow's green, whatever the scaling did.
    const QImage shot(QString::fromStdString(Artifact(kPhotoShot).string()));
    int green = 0, total = 0;
    // Samples every fourth pixel inside the first, fitted view, and counts a pixel as green when
    // green beats both red and blue.
    for (int y = 60; y < 140; y += 4)
        for (int x = 40; x < 220; x += 4, ++total) {
            const QColor c = shot.pixelColor(x, y);
            green += c.green() > c.red() && c.green() > c.blue();
        }
    EXPECT_GT(green, total / 2);
}

} // namespace
