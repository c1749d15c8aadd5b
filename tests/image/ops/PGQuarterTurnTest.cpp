// Exact quarter turns between 24-bit images take a row-wise path; every target pixel must be
// the source pixel the rotation formula names, or stay as it was when that lies outside the
// source rectangle.
#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

TEST(PGQuarterTurn, RowWiseCopyFollowsTheFormula) {
    std::mt19937 rng(7);
    auto src = MakeRGB(7, 5, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    struct Case {
        int dcx, dcy, sx, sy, sw, sh, scx, scy;
    };
    // Centres inside and outside, rectangles partly outside the source, targets that clip.
    const Case cases[] = {{0, 0, 0, 0, 7, 5, 0, 0},   {8, 0, 0, 0, 7, 5, 0, 0},  {4, 3, 0, 0, 7, 5, 3, 2},
                          {2, 6, 1, 1, 4, 3, 2, 2},   {-3, 9, -2, 1, 20, 2, 5, 1}, {5, -2, 3, -1, 3, 9, 0, 4}};
    const TColor background = RGB(1, 2, 3);
    static constexpr int c4[4] = {1, 0, -1, 0}, s4[4] = {0, 1, 0, -1};
    for (const Case& k : cases)
        for (int angle : {0, 90, 180, 270, -90, 450}) {
            TPixelGraphic dst;
            dst.SetBackGroundColor(background);
            dst.SetFormat(9, 8, pf24Bit);
            dst.RotateRect(k.dcx, k.dcy, src.get(), k.sh, k.sw, k.sy, k.sx, k.scy, k.scx, angle);
            const int q = ((angle / 90) % 4 + 4) % 4;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 9; ++x) {
                    const int dx = x - k.dcx, dy = y - k.dcy;
                    const int sx = dx * c4[q] + dy * s4[q] + k.scx, sy = -dx * s4[q] + dy * c4[q] + k.scy;
                    const bool inside = sx >= std::max(k.sx, 0) && sx < std::min(k.sx + k.sw, 7) &&
                                        sy >= std::max(k.sy, 0) && sy < std::min(k.sy + k.sh, 5);
                    const TColor want = inside ? src->GetPixelColor(sx, sy) : background;
                    ASSERT_EQ(ColorValue(dst.GetPixelColor(x, y)), ColorValue(want))
                        << "angle " << angle << " case " << (&k - cases) << " at " << x << "," << y;
                }
        }
}

TEST(PGQuarterTurn, ReportsEveryRowAndStopsOnAbort) {
    auto src = MakeRGB(6, 4, [](int x, int y) { return RGB(x * 40, y * 60, 9); });
    TPixelGraphic dst;
    dst.SetFormat(4, 6, pf24Bit);
    std::vector<std::pair<int, int>> steps;
    dst.OnProgress = [&](TPixelGraphic*, int s, int m, bool& abort) {
        steps.push_back({s, m});
        abort = s == 2;
    };
    dst.RotateRect(3, 0, src.get(), 4, 6, 0, 0, 0, 0, 90);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 5}, {1, 5}, {2, 5}}));
    // Rows 0..2 turned, the rest untouched (black).
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(ColorValue(dst.GetPixelColor(x, y)), y <= 2 ? ColorValue(src->GetPixelColor(y, 3 - x)) : 0u)
                << x << "," << y;
}

} // namespace
