// The row path of the convolution (interior sums, a table of finished values, narrow or wide
// sums) must give exactly what the per-pixel definition gives, for every pixel.
#include "image/ops/ConvFilter.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

void ExpectRowsMatchPixels(TConvFilter& f, TPixelGraphic& src, const std::string& what) {
    f.BeginFilter(&src);
    std::vector<TColor> row(std::size_t(src.GetWidth()));
    for (int y = 0; y < src.GetHeight(); ++y) {
        f.FilterRow(y, row.data());
        for (int x = 0; x < src.GetWidth(); ++x)
            ASSERT_EQ(ColorValue(row[x]), ColorValue(f.FilterPixel(x, y))) << what << " at " << x << "," << y;
    }
    f.EndFilter();
}

TEST(ConvFilterRow, MatchesThePerPixelDefinition) {
    std::mt19937 rng(11);
    // Large enough for the table of finished values, and small enough that it is skipped.
    auto big = MakeRGB(200, 150, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    auto small = MakeRGB(9, 8, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    std::vector<TColor> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(ColorFromValue(rng() & 0xFFFFFF));
    auto indexed = Make(40, 30, pf8Bit, [&](int, int) { return rng() & 0xFF; }, palette);

    std::vector<std::pair<std::string, std::function<void(TConvFilter&)>>> kernels = {
        {"smooth", [](TConvFilter& f) { f.SetupSmooth(dsGaussian, false, 100, 1.4L); }},
        {"sharpen", [](TConvFilter& f) { f.SetupSharpen(dsGaussian, true, 10, 1.3L); }},
        {"detail", [](TConvFilter& f) { f.SetupDetail(dsTent, false, 75, 0.9L); }},
        {"contour", [](TConvFilter& f) { f.SetupContour(dsRect, true, true, 300, 1.0L); }},
        {"blur", [](TConvFilter& f) { f.SetupBlur(40, 3); }},
        // Sums beyond 32 bits, and a kernel summing to 0 (the raw sum is finished).
        {"wide", [](TConvFilter& f) {
             f.SetWidth(3), f.SetHeight(3), f.SetOffsetX(-1), f.SetOffsetY(-1);
             f.SetElement(1, 1, 1 << 30), f.SetElement(0, 1, -(1 << 29)), f.SetElement(2, 2, 1 << 29);
             f.SetFactor(1e-7L);
         }},
        {"zero sum", [](TConvFilter& f) {
             f.SetWidth(3), f.SetHeight(1), f.SetOffsetX(-1);
             f.SetElement(0, 0, -1), f.SetElement(2, 0, 1), f.SetBias(50);
         }},
    };
    for (auto& [name, setup] : kernels) {
        TConvFilter f;
        setup(f);
        ExpectRowsMatchPixels(f, *big, name + " big");
        ExpectRowsMatchPixels(f, *small, name + " small");
        ExpectRowsMatchPixels(f, *indexed, name + " indexed");
    }
}

} // namespace
