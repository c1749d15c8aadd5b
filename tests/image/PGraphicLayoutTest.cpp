#include "image/PGraphic.h"

#include <gtest/gtest.h>

namespace {

TEST(PGraphicLayout, NewGraphicIsEmptyTrueColor) {
    TPixelGraphic g;
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetWidth(), 0);
    EXPECT_EQ(g.GetHeight(), 0);
    EXPECT_EQ(g.GetPixelFormat(), pf24Bit);
    EXPECT_EQ(g.GetPaletteIdent(), pTrueColor);
}

TEST(PGraphicLayout, RowAndImageBytes) {
    const struct {
        int width, height;
        TPGPixelFormat format;
        int rowBytes;
        std::int64_t imageBytes;
        int maxPalette;
    } cases[] = {
        {1, 1, pf1Bit, 4, 4, 2},      {32, 2, pf1Bit, 4, 8, 2},     {33, 2, pf1Bit, 8, 16, 2},
        {3, 5, pf4Bit, 4, 20, 16},    {9, 1, pf4Bit, 8, 8, 16},     {4, 3, pf8Bit, 4, 12, 256},
        {5, 3, pf8Bit, 8, 24, 256},   {1, 2, pf24Bit, 4, 8, 0},     {5, 2, pf24Bit, 16, 32, 0},
        {0, 10, pf8Bit, 0, 0, 256},   {10, 0, pf24Bit, 32, 0, 0},
    };
    for (const auto& c : cases) {
        TPixelGraphic g;
        g.SetFormat(c.width, c.height, c.format);
        EXPECT_EQ(g.GetRowBytes(), c.rowBytes) << c.width << "x" << c.height << " format " << int(c.format);
        EXPECT_EQ(g.GetImageBytes(), c.imageBytes) << c.width << "x" << c.height;
        EXPECT_EQ(g.GetMaxPaletteCount(), c.maxPalette);
        EXPECT_EQ(g.GetEmpty(), c.imageBytes == 0);
    }
}

} // namespace
