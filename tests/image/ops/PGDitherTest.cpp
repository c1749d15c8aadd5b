#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

std::unique_ptr<TPixelGraphic> Target(int w, int h, TPGPixelFormat f, TPaletteIdent ident) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, f);
    g->SetPaletteIdent(ident);
    return g;
}

std::vector<std::uint32_t> Indexes(TPixelGraphic& g) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < g.GetHeight(); ++y)
        for (int x = 0; x < g.GetWidth(); ++x) out.push_back(g.GetPixel(x, y));
    return out;
}

// An error limit of 0 passes no error on: the same as nearest-entry mapping.
TEST(PGDither, ZeroLimitIsNearestMapping) {
    std::mt19937 rng(9);
    auto src = MakeRGB(31, 19, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    for (TPaletteIdent ident : {pSpecial216, pSys16, pGray16, pSpecial252}) {
        const TPGPixelFormat f = ident == pSys16 || ident == pGray16 ? pf4Bit : pf8Bit;
        auto dithered = Target(31, 19, f, ident);
        dithered->SetDitherErrorLimitAuto(false);
        dithered->SetDitherErrorLimit(0);
        dithered->CopyRect(src.get());
        // Grey palettes dither the grey level GrayValue div 3, not the colour.
        const bool grey = ident == pGray16;
        auto greyed = MakeRGB(31, 19, [&](int x, int y) {
            const int g = GrayValue(src->GetPixelColor(x, y), true) / 3;
            return RGB(g, g, g);
        });
        auto plain = Target(31, 19, f, ident);
        plain->SetDither(false);
        plain->CopyRect(grey ? greyed.get() : src.get());
        EXPECT_EQ(Indexes(*dithered), Indexes(*plain)) << EnumName(ident);
        // With the automatic limit the result differs: errors do travel.
        auto autoLimit = Target(31, 19, f, ident);
        autoLimit->CopyRect(src.get());
        EXPECT_NE(Indexes(*autoLimit), Indexes(*plain)) << EnumName(ident);
    }
}

// Black and white from a grey ramp keeps the ramp's brightness.
TEST(PGDither, GreyRampKeepsItsMean) {
    auto ramp = MakeRGB(256, 64, [](int x, int) { return RGB(x, x, x); });
    auto bw = Target(256, 64, pf1Bit, pBlackWhite);
    bw->CopyRect(ramp.get());
    double total = 0;
    for (int band = 0; band < 256; band += 32) {
        double sum = 0, want = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = band; x < band + 32; ++x) sum += GetRValue(bw->GetPixelColor(x, y)), want += x;
        EXPECT_NEAR(sum / (32 * 64), want / (32 * 64), 10) << "band " << band;
        total += sum;
    }
    EXPECT_NEAR(total / (256 * 64), 127.5, 2);
}

// Even rows run left to right, odd rows right to left: the first pixel of a row takes the
// rounding, the error moves on in scanning direction. Grey 100 -> black, then 144 -> white ...
TEST(PGDither, SerpentineOrder) {
    auto src = MakeRGB(4, 2, [](int, int y) { return y == 0 ? RGB(0, 0, 0) : RGB(100, 100, 100); });
    auto bw = Target(4, 2, pf1Bit, pBlackWhite);
    bw->CopyRect(src.get());
    EXPECT_EQ(Indexes(*bw), (std::vector<std::uint32_t>{0, 0, 0, 0, /* right to left: */ 0, 0, 1, 0}));
    auto one = MakeRGB(4, 1, [](int, int) { return RGB(100, 100, 100); });
    auto bw1 = Target(4, 1, pf1Bit, pBlackWhite);
    bw1->CopyRect(one.get());
    EXPECT_EQ(Indexes(*bw1), (std::vector<std::uint32_t>{0, 1, 0, 0}));
}

// Colour palettes spread the error of each channel: a flat colour between two cube levels
// mixes them in proportion.
TEST(PGDither, ColourErrorSpreads) {
    auto src = MakeRGB(64, 64, [](int, int) { return RGB(25, 0, 0); }); // between levels 0 and 51
    auto cube = Target(64, 64, pf8Bit, pSpecial216);
    cube->SetDitherErrorLimitAuto(false);
    cube->SetDitherErrorLimit(255);
    cube->SetDitherErrorLimitSoft(false);
    cube->CopyRect(src.get());
    double sum = 0;
    for (std::uint32_t c : Colors(*cube)) sum += GetRValue(TColor(c));
    EXPECT_NEAR(sum / (64 * 64), 25, 1);
    EXPECT_EQ(GetGValue(cube->GetPixelColor(5, 5)), 0);
}

TEST(PGDither, TrueColourTargetsAndDitherOffStoreDirectly) {
    auto src = MakeRGB(3, 3, [](int x, int y) { return RGB(x * 80, y * 80, 33); });
    TPixelGraphic rgb;
    rgb.SetFormat(3, 3, pf24Bit);
    rgb.CopyRect(src.get());
    EXPECT_EQ(Colors(rgb), Colors(*src));
}

} // namespace
