// Drawing on the image control's canvas inside and outside its paint, checked on what the
// window really shows (the offscreen screen), not on a fresh render.
#include "imageui/PGImage.h"
#include "platform/qt/Application.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

const QColor kImage(0, 200, 0);
const QColor kInk(255, 0, 255);

std::unique_ptr<TPixelGraphic> Solid(int w, int h) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetPixel(x, y, ColorValue(RGB(0, 200, 0)));
    return g;
}

// A shown control whose client area is 96 x 96; the image is w x h at 1:1.
struct Shown {
    QWidget window;
    TPGImage* c;
    explicit Shown(int w = 96, int h = 96) {
        c = new TPGImage(&window);
        c->setGeometry(0, 0, 100, 100);
        c->SetPixelGraphic(Solid(w, h));
        window.resize(100, 100);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The colour on screen at a point of the client area.
    QColor OnScreen(QPoint p) const {
        const QImage shot = window.screen()->grabWindow(window.winId()).toImage();
        return shot.pixelColor(c->Client()->mapTo(&window, p));
    }
};

TEST(PGImageCanvas, DrawingOutsidePaintShowsAtTheNextPaintAndStaysUntilRepainted) {
    Shown s;
    int paints = 0;
    s.c->OnPainting = [&](QObject*) { ++paints; };
    s.c->GetCanvas().Handle().fillRect(QRect(10, 10, 5, 5), kInk);
    EXPECT_EQ(s.OnScreen(QPoint(12, 12)), kImage); // not before the event loop turns
    Shown::Settle();
    EXPECT_EQ(s.OnScreen(QPoint(12, 12)), kInk);
    EXPECT_EQ(s.OnScreen(QPoint(20, 20)), kImage);
    EXPECT_EQ(paints, 1); // one paint showed it, and it asked for no more
    // A repaint elsewhere leaves it; a repaint over it paints the image again.
    s.c->Client()->repaint(QRect(50, 50, 10, 10));
    EXPECT_EQ(s.OnScreen(QPoint(12, 12)), kInk);
    s.c->Client()->repaint(QRect(0, 0, 30, 30));
    EXPECT_EQ(s.OnScreen(QPoint(12, 12)), kImage);
}

TEST(PGImageCanvas, DrawingNotYetShownMovesWithScrollingAndGoesWithARepaint) {
    Shown s(300, 300);
    s.c->GetCanvas().Handle().fillRect(QRect(40, 40, 4, 4), kInk);
    s.c->HorzScrollBar()->SetPosition(10);
    Shown::Settle();
    EXPECT_EQ(s.OnScreen(QPoint(31, 41)), kInk);
    EXPECT_EQ(s.OnScreen(QPoint(41, 41)), kImage);
    // Drawn, then the control repaints itself before it was shown: it never appears.
    s.c->GetCanvas().Handle().fillRect(QRect(60, 60, 4, 4), kInk);
    s.c->SetFlipHorizontal(true);
    Shown::Settle();
    EXPECT_EQ(s.OnScreen(QPoint(61, 61)), kImage);
}

// Inside the paint events the canvas draws through the paint, in client coordinates also from
// the picture box's paint, and drawing there asks for no further paint.
TEST(PGImageCanvas, PaintHandlersDrawThroughThePaint) {
    Shown s(40, 40);
    s.c->SetCenter(true); // the picture box at (28, 28)
    int paints = 0;
    s.c->OnPaint = [&](QObject*) {
        ++paints;
        s.c->GetCanvas().Handle().fillRect(QRect(2, 2, 3, 3), kInk);
    };
    s.c->PicBoxOnPaint() = [&](QObject*) { s.c->GetCanvas().Handle().fillRect(QRect(30, 30, 3, 3), kInk); };
    s.c->Client()->update();
    Shown::Settle();
    EXPECT_EQ(s.OnScreen(QPoint(3, 3)), kInk);
    EXPECT_EQ(s.OnScreen(QPoint(31, 31)), kInk);
    EXPECT_EQ(s.OnScreen(QPoint(35, 35)), kImage);
    const int settled = paints;
    Shown::Settle();
    EXPECT_EQ(paints, settled);
}

// A paint handler that throws: the application reports it, and the canvas and the picture box's
// painter are free again for drawing outside paint.
TEST(PGImageCanvas, ThrowingPaintHandlersLeaveTheCanvasFree) {
    Shown s(40, 40);
    platform::Application* app = platform::Application::Instance();
    ASSERT_NE(app, nullptr);
    const auto previous = app->OnException;
    int caught = 0;
    app->OnException = [&](QObject*, const std::exception&) { ++caught; };
    s.c->OnPaint = [](QObject*) { throw std::runtime_error("paint"); };
    s.c->PicBoxOnPaint() = [](QObject*) { throw std::runtime_error("box"); };
    s.c->Client()->repaint();
    app->OnException = previous;
    EXPECT_EQ(caught, 2);
    EXPECT_EQ(s.c->PicBox()->Painter(), nullptr);
    s.c->OnPaint = nullptr;
    s.c->PicBoxOnPaint() = nullptr;
    s.c->GetCanvas().Handle().fillRect(QRect(60, 60, 4, 4), kInk);
    Shown::Settle();
    EXPECT_EQ(s.OnScreen(QPoint(61, 61)), kInk);
}

} // namespace
