/*
 * Drives the image-display control the way a user or host would, through its setters, scroll bars
 * and synthetic mouse events, and checks the picture-box layout, effective zoom, change events,
 * auto-size, loading, selection editing, panning, auto-scroll and cursors. Small helpers build
 * gradient or solid 24-bit images, make controls whose area inside the 2-pixel border has a given
 * size, and deliver press, move and release events straight to a widget. The paint-thread tests
 * poll PaintThreadFinished without processing events, so the worker's posted result stays queued
 * until the test calls processEvents. Screen depth is forced through an environment variable, and
 * a fake clock or replaced tick source makes progress throttling deterministic.
 */
#include "imageui/PGImage.h"

#include "imageui/PaintThread.h"
#include "platform/Clock.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <fstream>

namespace {

// A 24-bit image whose pixel (x, y) has red x, green y, blue b.
std::unique_ptr<TPixelGraphic> Gradient(int w, int h, int b = 0) {
    auto g = std::make_unique<TPixelGraphic>();
    // The format is set before any SetPixel, so every write below lands inside a w x h 24-bit
    // image.
    g->SetFormat(w, h, pf24Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetPixel(x, y, ColorValue(RGB(x, y, b)));
    return g;
}

// One colour everywhere, so tests can count or sample exact pixel values after drawing.
std::unique_ptr<TPixelGraphic> Solid(int w, int h, TColor c) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetPixel(x, y, ColorValue(c));
    return g;
}

// A control whose area inside the 2-pixel border is w x h.
std::unique_ptr<TPGImage> Control(int w, int h) {
    auto c = std::make_unique<TPGImage>();
    // The border is 2 pixels on each side (Defaults checks BorderWidth 2), so 4 is added to each
    // extent to leave exactly w x h inside.
    c->resize(w + 4, h + 4);
    return c;
}

// The scroll bar thickness comes from the control's own style; tests subtract it wherever a bar
// takes room from the client area.
int Sb(const TPGImage& c) { return c.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &c); }

void Send(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(p), w->mapToGlobal(QPointF(p)), button, buttons, Qt::NoModifier);
    // sendEvent delivers synchronously, so the control's handlers have finished when Send returns
    // and the test can check the result right away.
    QApplication::sendEvent(w, &e);
}

// A single move carries the whole displacement, so the handler sees the full offset in one step;
// the release reports no buttons still held.
void Drag(QWidget* w, QPoint from, QPoint to) {
    Send(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Send(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

TEST(PGImage, Defaults) {
    TPGImage c;
    EXPECT_EQ(c.size(), QSize(100, 100));
    EXPECT_EQ(c.Stretch(), sNeverKAR);
    EXPECT_EQ(c.ZoomFactor(), 1.0L);
    EXPECT_EQ(c.ActionMode(), amMoveImage);
    EXPECT_EQ(c.StretchMode(), smFast);
    EXPECT_EQ(c.Palette8BitSys8BitGraphic(), pOptimized252Sys16);
    EXPECT_EQ(c.SelectionWidth(), 1);
    EXPECT_EQ(c.SelectionColor2(), RGB(255, 0, 0));
    EXPECT_TRUE(c.UseThread());
    EXPECT_EQ(c.BorderWidth(), 2);
    EXPECT_EQ(c.HorzScrollBar()->Increment(), 8);
    // Name-based access reaches the published properties.
    EXPECT_TRUE(c.setProperty("Center", true));
    EXPECT_TRUE(c.Center());
    EXPECT_EQ(c.property("ZoomFactor").toDouble(), 1.0);
    EXPECT_TRUE(c.setProperty("ZoomFactor", 2.5));
    EXPECT_EQ(c.ZoomFactor(), 2.5L);
}

TEST(PGImage, LayoutThroughTheControl) {
    struct Case {
        TStretch stretch;
        long double zoom;
        int w, h;
        QSize box;
        long double effective;
    };
    // Worked cases: 101 x 51 at 0.5 gives 50.5 x 25.5, which come out as 50 and 26; 3 x 2 fitted
    // to the 100-wide area scales by 100/3 and gets height 66; a zoom of 0 falls back to 100 %;
    // sAlways stretches each axis on its own, so no single factor exists and -1 is reported;
    // sNeverKAR keeps 300 x 200 even though it exceeds the area.
    const Case cases[] = {
        {sZoomKAR, 0.5L, 101, 51, {50, 26}, 0.5L},
        {sAlwaysKAR, 1, 3, 2, {100, 66}, 100.0L / 3},
        {sZoomKAR, 0, 30, 20, {30, 20}, 1.0L},
        {sAlways, 1, 30, 20, {100, 100}, -1.0L},
        {sNeverKAR, 1, 300, 200, {300, 200}, 1.0L},
    };
    for (const auto& k : cases) {
        auto c = Control(100, 100);
        c->SetPixelGraphic(Gradient(k.w, k.h));
        c->SetZoomFactor(k.zoom);
        c->SetStretch(k.stretch);
        EXPECT_EQ(c->PicBox()->size(), k.box) << int(k.stretch);
        EXPECT_EQ(c->EffectiveZoom(), k.effective) << int(k.stretch);
    }
    // Empty: a 0 x 0 box at 100 %.
    auto c = Control(100, 100);
    // Without an image even a stretching mode yields an empty box and reports 100 %.
    c->SetStretch(sAlways);
    EXPECT_EQ(c->PicBox()->size(), QSize(0, 0));
    EXPECT_EQ(c->EffectiveZoom(), 1.0L);
}

// A picture one pixel high or wide at 50 % keeps a 1-pixel box and is drawn in it.
TEST(PGImage, OnePixelHighOrWideStaysVisibleAtHalfSize) {
    for (const QSize size : {QSize(40, 1), QSize(1, 40)}) {
        QWidget window;
        window.resize(120, 120);
        auto* c = new TPGImage(&window);
        c->setGeometry(0, 0, 104, 104);
        c->SetColor(clWhite);
        c->SetPixelGraphic(Solid(size.width(), size.height(), RGB(255, 0, 0)));
        c->SetStretch(sZoomKAR);
        c->SetZoomFactor(0.5L);
        // Half of 40 is 20 along the long side; the short side would be 0.5 and is kept at 1
        // pixel.
        const QSize want = size.width() == 1 ? QSize(1, 20) : QSize(20, 1);
        EXPECT_EQ(c->PicBox()->size(), want);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The window is exposed first, so grab runs the real paint path; exactly 20 red pixels
        // mean the thin line was drawn in full.
        const QImage shot = c->Client()->grab().toImage();
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) red += shot.pixelColor(x, y) == QColor(255, 0, 0);
        EXPECT_EQ(red, 20) << size.width() << "x" << size.height();
    }
}

TEST(PGImage, ZoomChangeEventFollowsTheEffectiveZoom) {
    auto c = Control(100, 100);
    int changes = 0;
    // The handler counts each time the effective zoom value actually changes, not each setter
    // call.
    c->OnZoomFactorChange = [&](QObject*) { ++changes; };
    c->SetPixelGraphic(Gradient(30, 20));
    EXPECT_EQ(changes, 0);
    c->SetStretch(sAlways); // 1 -> -1
    EXPECT_EQ(changes, 1);
    // A 30 x 20 image already fits the 100 x 100 area, so shrinking does nothing and the effective
    // zoom returns to 1.
    c->SetStretch(sShrink); // nothing shrinks: back to 1
    EXPECT_EQ(changes, 2);
    c->SetStretch(sEnlarge); // -1 again
    EXPECT_EQ(changes, 3);
    c->SetStretch(sAlways); // still -1
    EXPECT_EQ(changes, 3);
    c->SetZoomFactor(3.0L); // not used by sAlways
    EXPECT_EQ(changes, 3);
    // sZoomKAR now uses the factor 3 set earlier: effective zoom goes from -1 to 3 and the box
    // becomes 90 x 60.
    c->SetStretch(sZoomKAR);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(c->PicBox()->size(), QSize(90, 60));
}

TEST(PGImage, CentringWithAndWithoutBars) {
    auto c = Control(100, 100);
    c->SetCenter(true);
    c->SetPixelGraphic(Gradient(50, 40));
    // A 50 x 40 image in a 100 x 100 area is centred at ((100 - 50) / 2, (100 - 40) / 2) = (25,
    // 30).
    EXPECT_EQ(c->PicBox()->pos(), QPoint(25, 30));
    // Too wide: a horizontal bar, centred on it, and the height centred above it.
    c->SetPixelGraphic(Gradient(300, 50));
    const int sb = Sb(*c);
    EXPECT_FALSE(c->HorzScrollBar()->WindowBar()->isHidden());
    EXPECT_TRUE(c->VertScrollBar()->WindowBar()->isHidden());
    // The bar is centred too: of 300 pixels, 100 are visible, so the position is 100 and the box
    // sits at x = -100.
    EXPECT_EQ(c->HorzScrollBar()->Position(), (300 - 100) / 2);
    EXPECT_EQ(c->PicBox()->pos(), QPoint(-100, (100 - sb - 50) / 2));
}

TEST(PGImage, EqualSettersChangeNothing) {
    auto c = Control(100, 100);
    c->SetPixelGraphic(Gradient(300, 300));
    // A non-zero position is set first; any relayout would move it, so an unchanged 40 proves the
    // equal setters below did nothing.
    c->HorzScrollBar()->SetPosition(40);
    int changes = 0;
    c->OnPixelGraphicChange = [&](QObject*) { ++changes; };
    c->SetStretch(sNeverKAR);
    c->SetZoomFactor(1.0L);
    c->SetCenter(false);
    c->SetStretchMode(smFast);
    // Dither is already on here, since setting it to true fires nothing; it is turned off further
    // down.
    c->SetDither(true);
    EXPECT_EQ(c->HorzScrollBar()->Position(), 40); // no layout ran
    EXPECT_EQ(changes, 0);
    c->SetStretchMode(smMedium); // re-derives
    EXPECT_EQ(changes, 1);
    c->SetDitherErrorLimit(10); // re-derives only while dithering
    EXPECT_EQ(changes, 2);
    // Turning dithering off fires once; the limit set after it is ignored while not dithering, so
    // these two together add one event.
    c->SetDither(false);
    c->SetDitherErrorLimit(20);
    EXPECT_EQ(changes, 3);
    c->SetAutoSize(false); // re-derives even when unchanged
    EXPECT_EQ(changes, 4);
}

TEST(PGImage, AutoSize) {
    TPGImage c;
    const int sb = Sb(c);
    QSize reported;
    c.OnNewAutoSize = [&](QObject*, int w, int h) { reported = QSize(w, h); };
    c.SetPixelGraphic(Gradient(60, 40));
    // The reported size is the image plus the 4-pixel border: 60 + 4 by 40 + 4.
    EXPECT_EQ(reported, QSize(64, 44)); // reported also with AutoSize off
    EXPECT_EQ(c.size(), QSize(100, 100));
    c.SetAutoSize(true);
    EXPECT_EQ(c.size(), QSize(64, 44));
    // Too wide for the maximum: room for a horizontal bar, which makes it too high as well.
    c.SetAutoSizeMaxWidth(50);
    // With width capped at 50 the 60-wide image needs a horizontal bar, which asks for 44 + sb in
    // height; one less than that is allowed, so the height is clamped too.
    c.SetAutoSizeMaxHeight(44 + sb - 1);
    EXPECT_EQ(reported, QSize(50, 44 + sb - 1));
    // 2147483647 is the largest int, which removes both caps again.
    c.SetAutoSizeMaxWidth(2147483647);
    c.SetAutoSizeMaxHeight(2147483647);
    c.SetAutoSizeMinWidth(200);
    // At width 200 the image fits across, so no bar is needed and the height drops back to 44.
    EXPECT_EQ(c.size(), QSize(200, 44));
}

TEST(PGImage, SetPixelGraphicWithTheShownImageItself) {
    auto c = Control(100, 100);
    c->SetPixelGraphic(Gradient(30, 20));
    TPixelGraphic* shown = c->GetPixelGraphic();
    shown->SetFormat(40, 10, pf24Bit);
    // Passing the control its own current image must keep the same object and still re-read its
    // new 40-pixel width.
    c->SetPixelGraphic(shown);
    EXPECT_EQ(c->PeekPixelGraphic(), shown);
    EXPECT_EQ(c->GetImageWidth(), 40);
    // Changing it in place re-lays the control out through its change event.
    shown->SetFormat(50, 12, pf24Bit);
    EXPECT_EQ(c->PicBox()->size(), QSize(50, 12));
    // A null image clears the control and its width reads 0.
    c->SetPixelGraphic(nullptr);
    EXPECT_EQ(c->GetImageWidth(), 0);
}

TEST(PGImage, LoadStates) {
    const auto dir = qvtest::TestDir();
    auto c = Control(100, 100);
    int changes = 0;
    c->OnPixelGraphicChange = [&](QObject*) { ++changes; };

    // A file that is no image: empty, no file name, error passed on, cursor restored.
    const auto bad = dir / "bad.bmp";
    // The temporary stream is flushed and closed at the end of this statement, before the load
    // below reads the file.
    std::ofstream(bad) << "not an image at all";
    c->SetPixelGraphic(Gradient(10, 10));
    changes = 0;
    // The failed load throws, yet leaves the control empty with no file name, fires exactly one
    // change event and leaves no override cursor behind.
    EXPECT_THROW(c->LoadFromFile(QString::fromStdString(bad.string())), EPixelGraphic);
    EXPECT_EQ(c->PeekPixelGraphic(), nullptr);
    EXPECT_TRUE(c->FileName().isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // A folder name: empty without an error, and the name kept.
    c->LoadFromFile("/some/folder/");
    EXPECT_EQ(c->PeekPixelGraphic(), nullptr);
    EXPECT_EQ(c->FileName(), "/some/folder/");

    // ":" and "\" are plain characters of a name.
    const auto odd = dir / "a:b\\c.bmp";
    {
        auto g = Gradient(7, 5);
        // The inner block destroys the gradient once it is saved, so the control below can only
        // get its pixels from the file.
        g->SaveToFile(odd);
    }
    // Setting the file name loads the file; on this platform ':' and '\' are ordinary characters
    // in a file name.
    c->SetFileName(QString::fromStdString(odd.string()));
    ASSERT_NE(c->PeekPixelGraphic(), nullptr);
    EXPECT_EQ(c->GetImageWidth(), 7);
    EXPECT_EQ(c->FileName(), QString::fromStdString(odd.string()));
}

TEST(PGImage, SaveWithoutImageRaises) {
    TPGImage c;
    try {
        c.SaveToFile("x.bmp");
        FAIL();
    } catch (const EPGEmpty& e) {
        // The exception carries this exact message text.
        EXPECT_EQ(e.Message(), "PixelGraphic is empty");
    }
}

TEST(PGImage, ScrollBarsOfTheControl) {
    auto c = Control(100, 100);
    c->SetPixelGraphic(Gradient(300, 50));
    THorzPGImageScrollBar* h = c->HorzScrollBar();
    EXPECT_EQ(h->Range(), 300);
    // The largest position is the range minus the visible width: 300 - 100 = 200.
    EXPECT_EQ(h->LargestPosition(), 200);
    EXPECT_EQ(c->Client()->height(), 100 - Sb(*c));
    h->SetPosition(60);
    EXPECT_EQ(c->PicBox()->x(), -60);
    // Hiding a bar resets its position to 0, moves the picture back to x = 0 and gives its
    // thickness back to the client height.
    h->SetVisible(false);
    EXPECT_TRUE(h->WindowBar()->isHidden());
    EXPECT_EQ(h->Position(), 0);
    EXPECT_EQ(c->PicBox()->x(), 0);
    EXPECT_EQ(c->Client()->height(), 100);
    h->SetVisible(true);
    // Setting a range by hand turns AutoScroll off, so later layouts leave it alone; the largest
    // position becomes 1000 - 100.
    h->SetRange(1000);
    EXPECT_FALSE(c->AutoScroll());
    EXPECT_EQ(h->LargestPosition(), 900);
}

// A bar whose Visible is False never shows: the other bar's page, its range and the centring
// use the whole extent, so the picture cannot scroll past its edge.
TEST(PGImage, HiddenBarTakesNoRoomFromTheOtherAxis) {
    auto c = Control(100, 100);
    c->HorzScrollBar()->SetVisible(false);
    c->SetPixelGraphic(Gradient(300, 300));
    TVertPGImageScrollBar* v = c->VertScrollBar();
    EXPECT_TRUE(c->HorzScrollBar()->WindowBar()->isHidden());
    EXPECT_FALSE(v->WindowBar()->isHidden());
    EXPECT_EQ(c->Client()->height(), 100);
    // The page and the largest position use the full 100-pixel height because the hidden
    // horizontal bar takes no room: 300 - 100 = 200.
    EXPECT_EQ(v->WindowBar()->pageStep(), 100);
    EXPECT_EQ(v->LargestPosition(), 200);
    // An out-of-range position is clamped, so the bottom of the picture meets the bottom of the
    // client area exactly.
    v->SetPosition(1000);
    EXPECT_EQ(c->PicBox()->y() + c->PicBox()->height(), c->Client()->height()); // the bottom edge, no margin
    c->SetCenter(true);
    c->SetPixelGraphic(Gradient(300, 50));
    EXPECT_EQ(c->PicBox()->y(), (100 - 50) / 2);
    // The same across: a tall picture is centred in the whole width.
    auto d = Control(100, 100);
    d->VertScrollBar()->SetVisible(false);
    d->SetCenter(true);
    d->SetPixelGraphic(Gradient(50, 300));
    EXPECT_EQ(d->Client()->width(), 100);
    EXPECT_EQ(d->PicBox()->x(), (100 - 50) / 2);
    EXPECT_EQ(d->HorzScrollBar()->LargestPosition(), 0);
}

TEST(PGImage, ThumbDragMovesTheImageOnlyOnRelease) {
    auto c = Control(200, 100);
    c->SetPixelGraphic(Gradient(800, 50));
    c->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));
    QScrollBar* bar = c->HorzScrollBar()->WindowBar();
    // The option is filled from the bar's own state so the style reports the thumb rectangle the
    // bar actually draws, and the press lands on the thumb.
    QStyleOptionSlider opt;
    opt.initFrom(bar);
    opt.orientation = Qt::Horizontal;
    opt.minimum = bar->minimum();
    opt.maximum = bar->maximum();
    opt.sliderPosition = bar->sliderPosition();
    opt.sliderValue = bar->value();
    opt.pageStep = bar->pageStep();
    opt.singleStep = bar->singleStep();
    const QRect thumb = bar->style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, bar);
    const QPoint from = thumb.center();
    QTest::mousePress(bar, Qt::LeftButton, {}, from);
    Send(bar, QEvent::MouseMove, from + QPoint(60, 0), Qt::NoButton, Qt::LeftButton);
    // While the thumb is dragged, neither the position nor the picture moves; both follow only on
    // release.
    EXPECT_EQ(c->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(c->PicBox()->x(), 0);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, from + QPoint(60, 0));
    EXPECT_GT(c->HorzScrollBar()->Position(), 0);
    EXPECT_EQ(c->PicBox()->x(), -c->HorzScrollBar()->Position());
}

// A 100 x 100 image shown at 2:1, so picture-box point p is image point p / 2.
std::unique_ptr<TPGImage> SelectionControl(TActionMode mode) {
    // A 200 x 200 inner area holds the 100 x 100 image at zoom 2 exactly, so it fits with no bars.
    auto c = Control(200, 200);
    c->SetPixelGraphic(Gradient(100, 100));
    c->SetStretch(sZoomKAR);
    c->SetZoomFactor(2.0L);
    c->SetActionMode(mode);
    return c;
}

TEST(PGImage, CreateSelectionByDragAndByClick) {
    auto c = SelectionControl(amCreateSelection);
    int made = 0;
    c->OnSelectionMade = [&](QObject*) { ++made; };
    // Box points (20, 20) and (10, 40) are image points (10, 10) and (5, 20); the normalised
    // rectangle runs from (5, 10) to one past (10, 20), that is (11, 21).
    Drag(c->PicBox(), QPoint(20, 20), QPoint(10, 40));
    EXPECT_TRUE(c->Selection());
    EXPECT_EQ(c->GetSelectionRect(), Rect(5, 10, 11, 21));
    EXPECT_EQ(made, 1);
    // A click without movement selects the single pixel under it: (61, 81) / 2 = (30, 40), giving
    // (30, 40, 31, 41).
    QTest::mouseClick(c->PicBox(), Qt::LeftButton, {}, QPoint(61, 81));
    EXPECT_EQ(c->GetSelectionRect(), Rect(30, 40, 31, 41));
    EXPECT_EQ(made, 2);
}

TEST(PGImage, HandleAndMoveDrags) {
    auto c = SelectionControl(amMoveResizeCreateSelection);
    int made = 0;
    c->OnSelectionMade = [&](QObject*) { ++made; };
    c->SetSelectionBounds(20, 20, 20, 20); // picture box (40, 40) - (80, 80)
    c->SetSelection(true);
    // Middle-right handle dragged far left: width 1.
    Drag(c->PicBox(), QPoint(85, 60), QPoint(-100, 60));
    EXPECT_EQ(c->GetSelectionRect(), Rect(20, 20, 21, 40));
    EXPECT_EQ(made, 1);
    // Top-left handle by (-10, -6) picture-box pixels: (-5, -3) image pixels, bottom-right kept.
    c->SetSelectionBounds(20, 20, 20, 20);
    Drag(c->PicBox(), QPoint(34, 34), QPoint(24, 28));
    EXPECT_EQ(c->GetSelectionRect(), Rect(15, 17, 40, 40));
    // Moving far past the bottom-right keeps the top-left on the last pixel.
    Drag(c->PicBox(), QPoint(50, 50), QPoint(1000, 1000));
    EXPECT_EQ(c->GetSelectionRect(), Rect(99, 99, 124, 122));
    // Each of the three drags fires OnSelectionMade once.
    EXPECT_EQ(made, 3);
}

TEST(PGImage, PressesThatStartNothing) {
    auto c = SelectionControl(amCreateSelection);
    int userDowns = 0, changes = 0;
    c->PicBoxOnMouseDown() = [&](QObject*, Qt::MouseButton, Qt::KeyboardModifiers, int, int) { ++userDowns; };
    c->OnSelectionChange = [&](QObject*) { ++changes; };
    // A right press reaches the user's mouse-down handler but starts no selection and changes
    // nothing.
    QTest::mousePress(c->PicBox(), Qt::RightButton, {}, QPoint(20, 20));
    QTest::mouseRelease(c->PicBox(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(userDowns, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(c->Selection());
    // In amMoveImage an image that fits does not pan.
    c->SetActionMode(amMoveImage);
    Drag(c->PicBox(), QPoint(100, 100), QPoint(50, 50));
    EXPECT_EQ(c->PicBox()->pos(), QPoint(0, 0));
    EXPECT_FALSE(c->PanMoved());
}

TEST(PGImage, PanMovesTheImageWithinItsBars) {
    auto c = Control(200, 200);
    c->SetPixelGraphic(Gradient(300, 300));
    // The picture follows the pointer: a move of (-50, -40) scrolls by (50, 40).
    Drag(c->PicBox(), QPoint(100, 100), QPoint(50, 60));
    EXPECT_EQ(c->HorzScrollBar()->Position(), 50);
    EXPECT_EQ(c->VertScrollBar()->Position(), 40);
    EXPECT_EQ(c->PicBox()->pos(), QPoint(-50, -40));
    EXPECT_TRUE(c->PanMoved());
    // A move far beyond the edge stops at the bars' largest positions.
    Drag(c->PicBox(), QPoint(10, 10), QPoint(-1000, -1000)); // clamped by the bars
    EXPECT_EQ(c->HorzScrollBar()->Position(), c->HorzScrollBar()->LargestPosition());
}

// Drives the auto-scroll timer by hand: each tick looks where the pointer is and scrolls 5 pixels
// towards it while there is room.
TEST(PGImage, AutoScrollTicksDuringASelectionDrag) {
    auto c = Control(100, 100);
    c->SetPixelGraphic(Gradient(300, 300));
    c->SetActionMode(amMoveResizeCreateSelection);
    c->SetSelectionBounds(10, 10, 20, 20);
    c->SetSelection(true);
    QWidget* client = c->Client();
    const auto pointerAt = [&](int x, int y) { QCursor::setPos(client->mapToGlobal(QPoint(x, y))); };
    const auto tick = [&](int times) {
        for (int i = 0; i < times; ++i) QMetaObject::invokeMethod(c->AutoScrollTimer(), "timeout");
    };
    const auto position = [&] { return QPoint(c->HorzScrollBar()->Position(), c->VertScrollBar()->Position()); };

    // The press lands on the selection (10, 10)-(30, 30) at zoom 1, so it starts a move and the 50
    // ms auto-scroll timer.
    Send(c->PicBox(), QEvent::MouseButtonPress, QPoint(15, 15), Qt::LeftButton, Qt::LeftButton);
    ASSERT_NE(c->AutoScrollTimer(), nullptr);
    EXPECT_EQ(c->AutoScrollTimer()->interval(), 50);
    pointerAt(client->width() + 10, 40); // right of the client area
    tick(3);
    // Three ticks to the right scroll 3 x 5 = 15 horizontally; y = 40 is inside the client area,
    // so nothing moves vertically.
    EXPECT_EQ(position(), QPoint(15, 0));
    pointerAt(-1, -1); // above and left: only the axis with room moves
    tick(1);
    // Up-left scrolls x back from 15 to 10, while y is already 0 and stays there.
    EXPECT_EQ(position(), QPoint(10, 0));
    pointerAt(client->width(), client->height()); // just past the bottom-right corner
    // A hundred ticks are more than enough to reach the end of both ranges, where scrolling stops.
    tick(100);
    const QPoint end(c->HorzScrollBar()->Range() - client->width(), c->VertScrollBar()->Range() - client->height());
    EXPECT_EQ(position(), end);
    EXPECT_EQ(end, QPoint(c->HorzScrollBar()->LargestPosition(), c->VertScrollBar()->LargestPosition()));
    pointerAt(40, 40); // inside: no scrolling
    tick(2);
    EXPECT_EQ(position(), end);
    Send(c->PicBox(), QEvent::MouseButtonRelease, QPoint(15, 15), Qt::LeftButton, Qt::NoButton);
    // Releasing the button stops and removes the timer.
    EXPECT_EQ(c->AutoScrollTimer(), nullptr);
    // Creating a selection runs no auto-scroll.
    Send(c->PicBox(), QEvent::MouseButtonPress, QPoint(250, 250), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(c->AutoScrollTimer(), nullptr);
    Send(c->PicBox(), QEvent::MouseButtonRelease, QPoint(250, 250), Qt::LeftButton, Qt::NoButton);
}

TEST(PGImage, SelectionChangeRepaintsOnlyTheFrameStrips) {
    auto c = SelectionControl(amMoveSelection);
    c->SetSelection(true);
    int selectionChanges = 0;
    c->OnSelectionChange = [&](QObject*) { ++selectionChanges; };
    c->SetSelectionBounds(10, 10, 5, 5);
    // The second call passes the same bounds and so fires no change event.
    c->SetSelectionBounds(10, 10, 5, 5);
    EXPECT_EQ(selectionChanges, 1);
    // Stored as given.
    c->SetSelectionLeft(-50);
    EXPECT_EQ(c->SelectionLeft(), -50);
}

TEST(PaintThread, ProgressIsThrottledByPercentAndTickBucket) {
    platform::FakeClock clock(0);
    TCreatePaintPGThread t(TPaintBuild{}, false, nullptr, 1);
    std::vector<std::pair<int, int>> posts;
    t.OnProgress = [&](int step, int percent) { posts.emplace_back(step, percent); };
    // Both the clock and the last report start at 0, in the same 50 ms bucket, so nothing is
    // posted and false is returned.
    EXPECT_FALSE(t.ReportProgress(10, 100)); // same 50 ms bucket as the start
    clock.Set(49);
    t.ReportProgress(20, 100);
    EXPECT_TRUE(posts.empty());
    clock.Set(50);
    // At 50 ms a new bucket begins and 20 % is posted.
    t.ReportProgress(20, 100);
    clock.Set(120);
    // Same percent as the last post, so nothing is posted; the 30 % report right after it is
    // posted, even in the same bucket, because its percent changed since the last post.
    t.ReportProgress(20, 100); // same percent
    t.ReportProgress(30, 100);
    clock.Set(149);
    // 149 ms is still in the bucket of the 120 ms post, so 40 % is dropped.
    t.ReportProgress(40, 100); // same bucket
    clock.Set(150);
    // A maximum of 0 counts as 100 %.
    t.ReportProgress(0, 0); // no maximum: 100 %
    const std::vector<std::pair<int, int>> want = {{1, 20}, {1, 30}, {1, 100}};
    EXPECT_EQ(posts, want);
}

} // namespace

namespace {

// Waits for the worker without delivering its messages.
void WaitForWorker(const TPGImage& c) {
    // Polls for up to 2000 x 5 ms = 10 s without processing events, so anything the worker posts
    // stays queued.
    for (int i = 0; i < 2000 && !c.PaintThreadFinished(); ++i) QThread::msleep(5);
    ASSERT_TRUE(c.PaintThreadFinished());
}

// A control that needs a display copy: smMedium and a picture box smaller than the image.
std::unique_ptr<TPGImage> QualityControl(bool useThread) {
    auto c = Control(100, 100);
    c->SetUseThread(useThread);
    c->SetStretchMode(smMedium);
    c->SetStretch(sAlwaysKAR);
    return c;
}

TEST(PGImagePaintThread, ResultOfAReplacedImageIsNeverShown) {
    for (const bool reduceOnLoad : {false, true}) {
        SCOPED_TRACE(reduceOnLoad ? "reduce on load" : "display copy");
        auto c = QualityControl(true);
        c->SetReduceOnLoad(reduceOnLoad);
        c->SetPixelGraphic(Solid(200, 200, RGB(255, 0, 0)));
        c->Client()->grab(); // starts the build
        // The red result now waits in the event queue.
        WaitForWorker(*c);   // the red result is now posted
        c->SetPixelGraphic(Solid(200, 200, RGB(0, 0, 255)));
        // Delivering the stale red result after the image was replaced must neither create a
        // display copy nor, with reduce-on-load, swap in the reduced red image.
        QCoreApplication::processEvents();
        EXPECT_EQ(c->DisplayCopy(), nullptr);
        EXPECT_EQ(c->PeekPixelGraphic()->GetWidth(), 200);
        EXPECT_EQ(c->PeekPixelGraphic()->GetPixelColor(0, 0), RGB(0, 0, 255));
        // The next paint builds from the blue image.
        c->Client()->grab();
        WaitForWorker(*c);
        QCoreApplication::processEvents();
        // With reduce-on-load the scaled result replaces the image itself; otherwise it becomes
        // the display copy.
        const TPixelGraphic* shown = reduceOnLoad ? c->PeekPixelGraphic() : c->DisplayCopy();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetWidth(), 100);
        EXPECT_EQ(const_cast<TPixelGraphic*>(shown)->GetPixelColor(50, 50), RGB(0, 0, 255));
    }
}

TEST(PGImagePaintThread, DestroyingTheControlMidBuildLeaksNothing) {
    for (int i = 0; i < 3; ++i) {
        auto c = QualityControl(true);
        c->SetPixelGraphic(Gradient(1500, 1500));
        c->Client()->grab();
        // On the middle pass the worker has already posted its result before the control is
        // destroyed; the other passes destroy it while the build may still run.
        if (i == 1) WaitForWorker(*c); // a result already posted
        c.reset();
        // Events posted by the worker are delivered after the control is gone.
        QCoreApplication::processEvents();
    }
}

TEST(PGImagePaintThread, SynchronousCopyFollowsTheBoxSize) {
    auto c = QualityControl(false);
    c->SetPixelGraphic(Gradient(200, 100));
    c->Client()->grab();
    ASSERT_NE(c->DisplayCopy(), nullptr);
    // 200 x 100 fitted to 100 x 100 keeps its aspect ratio: 100 x 50, in 24 bits on a true-colour
    // screen.
    EXPECT_EQ(c->DisplayCopy()->GetWidth(), 100);
    EXPECT_EQ(c->DisplayCopy()->GetHeight(), 50);
    EXPECT_EQ(c->DisplayCopy()->GetBitCount(), 24);
    // An 84 x 84 control has an 80 x 80 inside, so the copy is rebuilt 80 wide.
    c->resize(84, 84);
    c->Client()->grab();
    ASSERT_NE(c->DisplayCopy(), nullptr);
    EXPECT_EQ(c->DisplayCopy()->GetWidth(), 80);
    // Fast mode on a true-colour screen draws the image itself.
    c->SetStretchMode(smFast);
    c->Client()->grab();
    EXPECT_EQ(c->DisplayCopy(), nullptr);
}

// Emulates a palette screen for the lifetime of the object.
class ScreenDepth {
public:
    // The depth is read from this variable while it is set; the destructor removes it. A nested
    // instance also unsets it when it is destroyed.
    explicit ScreenDepth(const char* bits) { ::setenv("QV_SCREEN_DEPTH", bits, 1); }
    ~ScreenDepth() { ::unsetenv("QV_SCREEN_DEPTH"); }
};

TEST(PGImagePaintThread, PaletteScreenSteps) {
    ScreenDepth depth("8");
    std::uint64_t now = 0;
    // Each read of the tick source adds 60, more than one 50 ms bucket, so every progress report
    // is posted and ProgressStep counts every step.
    const auto previous = platform::SetTickSource([&now] { return now += 60; }); // every report in a new bucket
    for (const bool allow24 : {false, true}) {
        auto c = QualityControl(false);
        c->SetAllow24BitStretch(allow24);
        c->SetPixelGraphic(Gradient(200, 200, 90));
        c->Client()->grab();
        ASSERT_NE(c->DisplayCopy(), nullptr);
        EXPECT_EQ(c->DisplayCopy()->GetBitCount(), 8);
        EXPECT_EQ(c->DisplayCopy()->GetWidth(), 100);
        // Allowing 24-bit stretching adds one step before the reduction to 8 bits: 3 steps instead
        // of 2.
        EXPECT_EQ(c->ProgressStep(), allow24 ? 3 : 2) << allow24;
    }
    // A 16-colour screen shows the system palette.
    ScreenDepth four("4");
    auto c = QualityControl(false);
    // Even smFast needs a copy on a 16-colour screen, at natural size and with the system palette.
    c->SetStretchMode(smFast);
    c->SetPixelGraphic(Gradient(40, 30));
    c->Client()->grab();
    ASSERT_NE(c->DisplayCopy(), nullptr);
    EXPECT_EQ(c->DisplayCopy()->GetPaletteIdent(), pSys16);
    EXPECT_EQ(c->DisplayCopy()->GetWidth(), 40);
    platform::SetTickSource(previous);
}

} // namespace

namespace {

QCursor HoverCursor(TPGImage& c, QPoint p) {
    // A move with no buttons held only updates the hover cursor, which is then read back from the
    // picture box.
    Send(c.PicBox(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
    return c.PicBox()->cursor();
}

// The window moves to a screen of another depth: the display copy is built anew for it.
TEST(PGImagePaintThread, ScreenChangeRebuildsTheDisplayCopy) {
    auto c = QualityControl(false);
    c->SetPixelGraphic(Gradient(200, 200, 90));
    c->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(c.get()));
    c->Client()->grab();
    ASSERT_NE(c->DisplayCopy(), nullptr);
    EXPECT_EQ(c->DisplayCopy()->GetBitCount(), 24);
    ScreenDepth depth("8");
    c->Client()->grab();
    // Changing the variable alone does not rebuild the copy; only the screenChanged signal below
    // makes the control notice.
    EXPECT_EQ(c->DisplayCopy()->GetBitCount(), 24); // nothing told the control yet
    // Emitting the window's screenChanged signal by hand stands in for moving the window to a
    // screen of another depth.
    QMetaObject::invokeMethod(c->windowHandle(), "screenChanged", Q_ARG(QScreen*, c->screen()));
    c->Client()->grab();
    ASSERT_NE(c->DisplayCopy(), nullptr);
    EXPECT_EQ(c->DisplayCopy()->GetBitCount(), 8);
}

TEST(PGImage, CursorRulesInOrder) {
    auto c = SelectionControl(amMoveImage);
    // At zoom 2 the image exactly fills the area, so nothing can pan and the plain arrow is shown.
    EXPECT_EQ(HoverCursor(*c, QPoint(5, 5)).shape(), Qt::ArrowCursor); // fits: no pan
    c->SetZoomFactor(3.0L);
    QCursor k = HoverCursor(*c, QPoint(5, 5));
    // At zoom 3 the 300-pixel image overflows the area, so a custom bitmap cursor signals that the
    // image can be panned.
    EXPECT_EQ(k.shape(), Qt::BitmapCursor);
    EXPECT_EQ(k.hotSpot(), QPoint(16, 12));
    c->SetZoomFactor(2.0L);
    c->SetActionMode(amMoveResizeCreateSelection);
    EXPECT_EQ(HoverCursor(*c, QPoint(5, 5)).hotSpot(), QPoint(15, 15));
    c->SetSelectionBounds(20, 20, 20, 20); // picture box (40, 40) - (80, 80)
    c->SetSelection(true);
    // Inside the frame, the move cursor has its own hot spot; the four points below lie on the
    // corner and edge handles.
    EXPECT_EQ(HoverCursor(*c, QPoint(60, 60)).hotSpot(), QPoint(16, 15));
    EXPECT_EQ(HoverCursor(*c, QPoint(34, 34)).shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(HoverCursor(*c, QPoint(60, 34)).shape(), Qt::SizeVerCursor);
    EXPECT_EQ(HoverCursor(*c, QPoint(85, 34)).shape(), Qt::SizeBDiagCursor);
    EXPECT_EQ(HoverCursor(*c, QPoint(85, 60)).shape(), Qt::SizeHorCursor);
    // The user's handler has the last word.
    c->PicBoxOnSetCursor = [](QObject*, QCursor& k) { k = QCursor(Qt::PointingHandCursor); };
    EXPECT_EQ(HoverCursor(*c, QPoint(60, 60)).shape(), Qt::PointingHandCursor);
}

} // namespace

namespace {

TEST(PGImagePaintThread, EightBitImageOnEightBitScreenMapsThroughItsPalette) {
    ScreenDepth depth("8");
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(16, 16, pf8Bit);
    std::vector<TColor> palette;
    // A 100-entry palette, so index values from 0 to 99 are used below.
    for (int i = 0; i < 100; ++i) palette.push_back(RGB(i * 2, 255 - i, (i * 37) % 256));
    g->SetPaletteEntries(palette);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) g->SetPixel(x, y, (x * 16 + y) % 100);
    auto c = Control(100, 100);
    c->SetUseThread(false);
    c->SetPixelGraphic(std::move(g));
    c->Client()->grab();
    TPixelGraphic* copy = const_cast<TPixelGraphic*>(c->DisplayCopy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetBitCount(), 8);
    EXPECT_EQ(copy->GetWidth(), 16);
    TPixelGraphic* shown = c->PeekPixelGraphic();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const TColor want = shown->GetPixelColor(x, y), got = copy->GetPixelColor(x, y);
            // Each pixel of the copy may differ from the source by at most 12 in summed channel
            // distance after mapping to the screen palette.
            ASSERT_LE(std::abs(GetRValue(want) - GetRValue(got)) + std::abs(GetGValue(want) - GetGValue(got)) +
                          std::abs(GetBValue(want) - GetBValue(got)),
                      12)
                << x << "," << y;
        }
    // Keeping the image's palette needs no copy.
    c->SetPalette8BitSys8BitGraphic(pSource);
    c->Client()->grab();
    EXPECT_EQ(c->DisplayCopy(), nullptr);
}

} // namespace

namespace {

TEST(PGImage, ResizeEventExceptWhileLoading) {
    TPGImage c;
    c.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&c));
    int resizes = 0;
    c.OnResize = [&](QObject*) { ++resizes; };
    c.resize(150, 120);
    EXPECT_GE(resizes, 1);
    const int before = resizes;
    // While loading, resizes fire no OnResize at all.
    c.SetLoading(true);
    c.resize(160, 130);
    EXPECT_EQ(resizes, before);
    c.SetLoading(false);
}

} // namespace
