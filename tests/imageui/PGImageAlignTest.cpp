// Aligned controls placed by hand in a parent, as on the forms the programs build in code.
#include "imageui/FullScreenForm.h"
#include "imageui/PGImage.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PGImageAlign, EdgesFirstThenTheClientTakesTheRest) {
    QWidget parent;
    parent.resize(200, 100);
    auto* top = new QWidget(&parent);
    top->resize(10, 20);
    auto* left = new QWidget(&parent);
    left->resize(30, 10);
    auto* image = new TPGImage(&parent);
    auto* bottom = new QWidget(&parent);
    bottom->resize(10, 15);
    platform::SetAlign(*top, alTop);
    platform::SetAlign(*left, alLeft);
    platform::SetAlign(*bottom, alBottom);
    image->SetAlign(alClient);
    parent.show(); // a hidden widget hears of its size only when shown
    EXPECT_EQ(image->Align(), alClient);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 200, 20));
    EXPECT_EQ(bottom->geometry(), QRect(0, 85, 200, 15));
    EXPECT_EQ(left->geometry(), QRect(0, 20, 30, 65));
    EXPECT_EQ(image->geometry(), QRect(30, 20, 170, 65));
    // The parent grows; a strip is hidden: the others follow.
    parent.resize(300, 200);
    EXPECT_EQ(image->geometry(), QRect(30, 20, 270, 165));
    top->hide();
    EXPECT_EQ(image->geometry(), QRect(30, 0, 270, 185));
    EXPECT_EQ(left->geometry(), QRect(0, 0, 30, 185));
}

TEST(PGImageAlign, FullScreenFormImageFillsTheForm) {
    TAllScrFrm f;
    f.setWindowState(Qt::WindowNoState);
    f.resize(640, 480);
    f.show();
    EXPECT_EQ(f.Image1->Align(), alClient);
    EXPECT_EQ(f.Image1->geometry(), QRect(0, 0, 640, 480));
}

// Controls placed on the display control lie in its client area, are aligned in the whole
// scrolled area and move with the picture.
TEST(PGImageAlign, ControlsOnTheDisplayControlScrollWithThePicture) {
    QWidget window;
    window.resize(200, 200);
    auto* c = new TPGImage(&window);
    c->setGeometry(0, 0, 104, 104); // 100 x 100 inside the border
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(300, 250, pf24Bit);
    c->SetPixelGraphic(std::move(g));
    auto* top = new QLabel("top", c);
    top->resize(10, 15);
    platform::SetAlign(*top, alTop);
    auto* left = new QLabel("left", c);
    left->resize(12, 10);
    platform::SetAlign(*left, alLeft);
    auto* fixed = new QLabel("fixed", c);
    fixed->setGeometry(10, 20, 30, 12);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();

    for (QLabel* l : {top, left, fixed}) {
        EXPECT_EQ(l->parentWidget(), c->Client()) << l->text().toStdString();
        EXPECT_TRUE(l->isVisible()) << l->text().toStdString();
    }
    // The scrolled area is as large as the picture box.
    EXPECT_EQ(fixed->pos(), QPoint(10, 20));
    EXPECT_EQ(top->geometry(), QRect(0, 0, 300, 15));
    EXPECT_EQ(left->geometry(), QRect(0, 15, 12, 235));

    c->HorzScrollBar()->SetPosition(50);
    c->VertScrollBar()->SetPosition(30);
    EXPECT_EQ(c->PicBox()->pos(), QPoint(-50, -30));
    EXPECT_EQ(fixed->pos(), QPoint(-40, -10));
    EXPECT_EQ(top->geometry(), QRect(-50, -30, 300, 15));
    // Aligning again (a strip shown or hidden) keeps to the scrolled area.
    top->hide();
    EXPECT_EQ(left->geometry(), QRect(-50, -30, 12, 250));
    top->show();
    EXPECT_EQ(left->geometry(), QRect(-50, -15, 12, 235));
    // A larger picture widens the area.
    auto wide = std::make_unique<TPixelGraphic>();
    wide->SetFormat(400, 250, pf24Bit);
    c->SetPixelGraphic(std::move(wide));
    EXPECT_EQ(top->width(), 400);
}

} // namespace
