#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

std::vector<int> RedRow(TPixelGraphic& g) {
    std::vector<int> out;
    for (int x = 0; x < g.GetWidth(); ++x) out.push_back(GetRValue(g.GetPixelColor(x, 0)));
    return out;
}

// A 4-pixel row scaled to 2 and to 8 pixels in each mode.
TEST(PGStretch, TinyRowsInEachMode) {
    auto src = MakeRGB(4, 1, [](int x, int) { return RGB(std::array{0, 100, 200, 60}[x], 0, 0); });
    const struct {
        TStretchMode mode;
        int width;
        std::vector<int> want;
    } cases[] = {
        {smPrecise, 2, {50, 130}},                            // area average of pairs
        {smMedium, 2, {50, 130}},                             // interpolation half way
        {smFast, 2, {0, 200}},                                // drops pixels
        {smFast, 8, {0, 0, 100, 100, 200, 200, 60, 60}},      // repeats pixels
        {smPrecise, 8, {0, 25, 75, 125, 175, 165, 95, 60}},   // interpolation 3:1
        {smMedium, 8, {0, 0, 100, 100, 200, 200, 60, 60}},    // area average of one pixel
        {smPrecise, 3, {25, 150, 95}},                        // (0*3+100)/4, (100*2+200*2)/4, (200+60*3)/4
    };
    for (const auto& c : cases) {
        TPixelGraphic dst;
        dst.SetFormat(c.width, 1, pf24Bit);
        dst.SetStretchMode(c.mode);
        dst.CopyRect(src.get());
        EXPECT_EQ(RedRow(dst), c.want) << EnumName(c.mode) << " -> " << c.width;
    }
}

// Integer ratios of area averaging keep the image's mean exactly when the block sums divide.
TEST(PGStretch, AreaAverageOfBlocks) {
    std::mt19937 rng(11);
    auto src = MakeRGB(12, 9, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    TPixelGraphic dst;
    dst.SetFormat(4, 3, pf24Bit);
    dst.CopyRect(src.get());
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            int sum = 0;
            // Column sums are divided first (truncating), then the rows.
            int total = 0;
            for (int j = 0; j < 3; ++j) {
                sum = 0;
                for (int i = 0; i < 3; ++i) sum += GetGValue(src->GetPixelColor(3 * x + i, 3 * y + j)) * 3;
                total += (sum / 9) * 3;
            }
            EXPECT_EQ(GetGValue(dst.GetPixelColor(x, y)), total / 9) << x << "," << y;
        }
}

TEST(PGStretch, RectanglesClipAndLeaveTheRest) {
    auto src = MakeRGB(4, 4, [](int x, int y) { return RGB(x * 50, y * 50, 9); });
    auto dst = MakeRGB(6, 6, [](int, int) { return RGB(1, 2, 3); });
    // Source rectangle reaching past the source: those target pixels stay.
    dst->StretchRect(-1, 1, src.get(), 2, 3, 2, 2, 4, 6);
    const auto untouched = [&](int x, int y) { return ColorValue(dst->GetPixelColor(x, y)) == ColorValue(RGB(1, 2, 3)); };
    for (int x = 0; x < 6; ++x) {
        EXPECT_TRUE(untouched(x, 0));
        EXPECT_TRUE(untouched(x, 5));
    }
    for (int y = 1; y < 5; ++y) {
        EXPECT_FALSE(untouched(0, y)) << y; // reads source columns 2 and 3
        EXPECT_TRUE(untouched(3, y)) << y;  // would read column 4, past the source
        EXPECT_TRUE(untouched(4, y)) << y;
    }
    // Equal sizes copy exactly, also between overlapping parts of the same image.
    auto g = MakeRGB(5, 5, [](int x, int y) { return RGB(x, y, x * y); });
    auto ref = MakeRGB(5, 5, [](int x, int y) { return RGB(x, y, x * y); });
    g->CopyRectUnscaled(1, 1, g.get(), 0, 0, 4, 4);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            EXPECT_EQ(ColorValue(g->GetPixelColor(x, y)), ColorValue(ref->GetPixelColor(x - 1, y - 1)));
    EXPECT_EQ(ColorValue(g->GetPixelColor(0, 0)), ColorValue(RGB(0, 0, 0)));
    // Scaled self-copy reads the original pixels too.
    auto s = MakeRGB(4, 1, [](int x, int) { return RGB(x * 10, 0, 0); });
    s->SetStretchMode(smFast);
    s->StretchRect(0, 0, s.get(), 1, 2, 0, 2, 1, 4);
    EXPECT_EQ(RedRow(*s), (std::vector<int>{20, 20, 30, 30}));
}

TEST(PGStretch, IndexedSourcesReadThroughThePalette) {
    const std::vector<TColor> palette = {RGB(0, 0, 0), RGB(200, 100, 50)};
    // Index 3 is past the palette: it reads as entry 0.
    auto src = Make(4, 2, pf4Bit, [](int x, int) { return std::uint32_t(x == 3 ? 3 : x & 1); }, palette);
    TPixelGraphic dst;
    dst.SetFormat(4, 2, pf24Bit);
    dst.CopyRect(src.get());
    EXPECT_EQ(Colors(dst)[1], ColorValue(RGB(200, 100, 50)));
    EXPECT_EQ(Colors(dst)[3], 0u);
}

TEST(PGStretch, ProgressAndAbort) {
    auto src = MakeRGB(8, 8, [](int, int) { return RGB(255, 255, 255); });
    TPixelGraphic dst;
    dst.SetFormat(4, 4, pf24Bit);
    std::vector<std::pair<int, int>> steps;
    dst.OnProgress = [&](TPixelGraphic*, int s, int m, bool& abort) {
        steps.push_back({s, m});
        abort = s == 1;
    };
    dst.CopyRect(src.get());
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}}));
    EXPECT_EQ(ColorValue(dst.GetPixelColor(3, 1)), ColorValue(RGB(255, 255, 255)));
    EXPECT_EQ(ColorValue(dst.GetPixelColor(0, 2)), 0u);
}

} // namespace
