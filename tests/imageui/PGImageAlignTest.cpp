// Aligned controls placed by hand in a parent, as on the forms the programs build in code.
#include "imageui/AllScr.h"
#include "imageui/PGImage.h"
#include "tests/common/TestSupport.h"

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

} // namespace
