#include "imageui/PGSelection.h"

#include <gtest/gtest.h>

namespace {

using D = TPGDragState;

TEST(PGSelection, PressPermissionTable) {
    // mode, selection on, press inside it, image larger than the client, handle under the press
    const struct {
        TActionMode mode;
        bool sel, inside, mayPan;
        D handle, want;
    } cases[] = {
        {amMoveImage, false, false, true, D::None, D::Pan},
        {amMoveImage, false, false, false, D::None, D::None}, // an image that fits does not pan
        {amMoveImage, true, true, true, D::None, D::Pan},
        {amMoveResizeCreateSelection, true, true, true, D::None, D::MoveSelection},
        {amMoveResizeCreateSelection, true, false, true, D::TopLeft, D::TopLeft},
        {amMoveResizeCreateSelection, false, false, true, D::TopLeft, D::Create}, // no handles without a selection
        {amMoveResizeCreateSelection, true, false, false, D::None, D::Create},
        {amMoveSelection, true, true, true, D::None, D::MoveSelection},
        {amMoveSelection, true, false, true, D::BottomRight, D::None},
        {amMoveSelection, false, true, true, D::None, D::None},
        {amMoveSelectionMoveImage, true, true, true, D::None, D::MoveSelection},
        {amMoveSelectionMoveImage, true, false, true, D::None, D::Pan},
        {amMoveSelectionMoveImage, true, false, false, D::MiddleLeft, D::None},
        {amCreateSelection, true, true, true, D::TopLeft, D::Create},
        {amCreateSelection, false, false, false, D::None, D::Create},
        {amNone, true, true, true, D::TopLeft, D::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PressDragState(c.mode, c.sel, c.inside, c.mayPan, c.handle), c.want)
            << "mode " << int(c.mode) << " sel " << c.sel << " inside " << c.inside << " pan " << c.mayPan;
}

TEST(PGSelection, HandleBandsAreRightExclusive) {
    const TRect s = Rect(20, 30, 41, 51); // centre 30, 40
    const struct {
        int x, y;
        D want;
    } cases[] = {
        {12, 22, D::TopLeft},     {16, 26, D::TopLeft},    {17, 26, D::None},       {11, 22, D::None},
        {28, 22, D::TopCenter},   {32, 26, D::TopCenter},  {33, 22, D::None},       {44, 22, D::TopRight},
        {48, 26, D::TopRight},    {49, 22, D::None},       {12, 38, D::MiddleLeft}, {48, 42, D::MiddleRight},
        {12, 54, D::BottomLeft},  {30, 58, D::BottomCenter}, {44, 54, D::BottomRight}, {30, 40, D::None},
    };
    for (const auto& c : cases) EXPECT_EQ(HandleAt(s, Point(c.x, c.y)), c.want) << c.x << "," << c.y;
    EXPECT_EQ(HandleBox(s, D::BottomRight), Rect(44, 54, 49, 59));
}

TEST(PGSelection, CreationIncludesBothCorners) {
    EXPECT_EQ(CreateSelection(Point(10, 10), Point(5, 20)), (TPGSelectionBounds{5, 10, 6, 11}));
    EXPECT_EQ(CreateSelection(Point(7, 3), Point(7, 3)), (TPGSelectionBounds{7, 3, 1, 1}));
    // Unclamped: a drag past the image keeps what the mouse said.
    EXPECT_EQ(CreateSelection(Point(2, 2), Point(-4, 500)), (TPGSelectionBounds{-4, 2, 7, 499}));
}

TEST(PGSelection, HandleAndMoveDrags) {
    const TPGSelectionBounds s{10, 10, 20, 20};
    const int w = 100, h = 80;
    auto drag = [&](D state, TPoint press, TPoint to) {
        return DragSelection(state, s, to, GrabOffset(state, s, press), w, h);
    };
    // A right handle dragged far to the left leaves a width of 1.
    EXPECT_EQ(drag(D::MiddleRight, Point(32, 20), Point(-50, 20)), (TPGSelectionBounds{10, 10, 1, 20}));
    // A left handle dragged past the right edge keeps the right edge, width 1.
    EXPECT_EQ(drag(D::MiddleLeft, Point(8, 20), Point(90, 20)), (TPGSelectionBounds{29, 10, 1, 20}));
    // Top-left by (-3, -4): the bottom-right corner stays.
    EXPECT_EQ(drag(D::TopLeft, Point(8, 8), Point(5, 4)), (TPGSelectionBounds{7, 6, 23, 24}));
    EXPECT_EQ(drag(D::BottomCenter, Point(20, 32), Point(0, 42)), (TPGSelectionBounds{10, 10, 20, 30}));
    EXPECT_EQ(drag(D::TopCenter, Point(20, 8), Point(90, 50)), (TPGSelectionBounds{10, 29, 20, 1}));
    // Moving far past the bottom-right stops with the top-left on the last pixel.
    EXPECT_EQ(drag(D::MoveSelection, Point(15, 15), Point(5000, 5000)), (TPGSelectionBounds{99, 79, 20, 20}));
    // Past the top-left one column and one row stay on the image.
    EXPECT_EQ(drag(D::MoveSelection, Point(15, 15), Point(-5000, -5000)), (TPGSelectionBounds{-19, -19, 20, 20}));
    EXPECT_EQ(drag(D::MoveSelection, Point(15, 15), Point(25, 17)), (TPGSelectionBounds{20, 12, 20, 20}));
}

TEST(PGSelection, CoordinatesCutTowardZero) {
    EXPECT_EQ(PicBoxToImage(7, 100, 400), 1);
    EXPECT_EQ(PicBoxToImage(-7, 100, 400), -1); // not -2
    EXPECT_EQ(PicBoxToImage(5, 100, 0), 0);
    EXPECT_EQ(ImageToPicBox(3, 100, 1000), 30);
    EXPECT_EQ(ImageToPicBox(3, 0, 1000), 0);
    // 6000 x 10:1 zoom does not overflow.
    EXPECT_EQ(PicBoxToImage(59999, 6000, 60000), 5999);
    EXPECT_EQ(ImageToPicBox(5999, 6000, 60000), 59990);
}

TEST(PGSelection, FrameStripesFollowTheSelection) {
    // Phase 0: the first four diagonals take colour 1, the next four colour 2.
    EXPECT_FALSE(FramePixelIsColor2(0, 0, 0));
    EXPECT_FALSE(FramePixelIsColor2(3, 0, 0));
    EXPECT_TRUE(FramePixelIsColor2(4, 0, 0));
    EXPECT_TRUE(FramePixelIsColor2(7, 0, 0));
    EXPECT_TRUE(FramePixelIsColor2(0, 0, 1)); // each phase moves the stripes by one pixel
    for (int i = 0; i < 8; ++i)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_EQ(FramePixelIsColor2(x, y, i), FramePixelIsColor2(x + 1, y, (i + 1) % 8));
    EXPECT_EQ(FramePhase(3, 10, 20), 1);
    EXPECT_EQ(FramePhase(0, -3, -2), 3); // never negative
}

} // namespace
