/*
 * Checks the colour filters: BeginFilter builds each filter's lookup tables, and FilterColor maps
 * one TColor through them. Fixed inputs pin negative, grey, brightness-contrast-gamma and a hue
 * turn. Other cases recompute the BCG table, run identity tables over a grid of colours, and set
 * single tables to show which channel each one drives.
 */
#include "image/ops/PGFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

TEST(ColorFilters, FixedCases) {
    TNegativeFilter negative;
    TGrayScaleFilter weighted(true), plain(false);
    TBCGFilter bcg;
    // BeginFilter runs after any table or setting changes and before FilterColor.
    bcg.BeginFilter(nullptr);
    THLSFilter hueTurn;
    // Shifting every hue entry by 128 of 256 turns the hue half way round.
    for (int i = 0; i < 256; ++i) hueTurn.T0[i] = static_cast<std::uint8_t>((i + 128) % 256);
    hueTurn.BeginFilter(nullptr);
    const struct {
        const char* what;
        TPGFilter* filter;
        TColor in, want;
    } cases[] = {
        {"negative of black", &negative, RGB(0, 0, 0), RGB(255, 255, 255)},
        {"negative", &negative, RGB(1, 128, 250), RGB(254, 127, 5)},
        {"weighted grey of red", &weighted, RGB(255, 0, 0), RGB(76, 76, 76)},
        {"plain grey of red", &plain, RGB(255, 0, 0), RGB(85, 85, 85)},
        {"default BCG adds 1 % brightness", &bcg, RGB(0, 255, 128), RGB(3, 255, 131)},
        {"hue table turned half way: red to cyan", &hueTurn, RGB(255, 0, 0), RGB(0, 255, 255)},
    };
    for (const auto& c : cases) {
        // Weighted grey of red is 76 and plain grey is 255 / 3 = 85. The base TPGFilter passes
        // colours unchanged and cannot filter palettes.
        EXPECT_EQ(ColorValue(c.filter->FilterColor(c.in)), ColorValue(c.want)) << c.what;
        EXPECT_TRUE(c.filter->CanFilterPalette()) << c.what;
    }
    EXPECT_FALSE(TPGFilter().CanFilterPalette());
    EXPECT_EQ(ColorValue(TPGFilter().FilterColor(RGB(1, 2, 3))), ColorValue(RGB(1, 2, 3)));
}

TEST(ColorFilters, BCGTable) {
    TBCGFilter f;
    f.Brightness = 0;
    f.Contrast = 2;
    f.Gamma = 0.5L;
    f.BeginFilter(nullptr);
    for (int i = 0; i < 256; i += 17) {
        // The expected entry applies the gamma curve, stretches contrast about 127.5, and is
        // clamped and rounded into 0..255. A step of 17 lands exactly on 255.
        long double e = (255 * std::pow(i / 255.0L, 0.5L) - 127.5L) * 2 + 127.5L;
        e = std::clamp(e, -1.0L, 256.0L);
        EXPECT_EQ(f.Table[i], std::clamp<long>(std::lrint(e), 0, 255)) << i;
    }
    EXPECT_EQ(f.Table[0], 0);
    EXPECT_EQ(f.Table[255], 255);
}

TEST(ColorFilters, BCGOnLuminanceKeepsGreysGrey) {
    TBCGFilter f;
    f.UseY = true;
    f.Brightness = 10;
    f.BeginFilter(nullptr);
    for (int v = 0; v < 256; v += 5) {
        const TColor out = f.FilterColor(RGB(v, v, v));
        // With UseY, greys stay within one level of the table and of each other across channels.
        EXPECT_NEAR(GetRValue(out), f.Table[v], 1) << v;
        EXPECT_NEAR(GetGValue(out), GetRValue(out), 1) << v;
        EXPECT_NEAR(GetBValue(out), GetRValue(out), 1) << v;
    }
}

// Identity tables: greys stay grey, colours come back within one level.
TEST(ColorFilters, IdentityTablesKeepColours) {
    THLSFilter hls;
    THSVFilter hsv;
    TRGBFilter rgb;
    TCMYFilter cmy;
    for (TPGFilter* f : std::initializer_list<TPGFilter*>{&hls, &hsv, &rgb, &cmy}) {
        f->BeginFilter(nullptr);
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 17)
                for (int b = 0; b < 256; b += 51) {
                    const TColor out = f->FilterColor(RGB(r, g, b));
                    EXPECT_LE(std::abs(GetRValue(out) - r), 1);
                    EXPECT_LE(std::abs(GetGValue(out) - g), 1);
                    EXPECT_LE(std::abs(GetBValue(out) - b), 1);
                }
        for (int v = 0; v < 256; ++v) {
            const TColor out = f->FilterColor(RGB(v, v, v));
            EXPECT_EQ(GetRValue(out), GetGValue(out));
            EXPECT_EQ(GetGValue(out), GetBValue(out));
        }
    }
}

TEST(ColorFilters, CMYTablesWorkOnInvertedChannels) {
    TCMYFilter f;
    f.T0.fill(0); // no cyan at all: red full
    // CMY tables act on 255 minus the channel, so cyan 0 gives red 255 while green and blue pass
    // through.
    EXPECT_EQ(ColorValue(f.FilterColor(RGB(10, 20, 30))), ColorValue(RGB(255, 20, 30)));
    TRGBFilter g;
    // RGB tables act on channels directly, so blue becomes 7.
    g.T2.fill(7);
    EXPECT_EQ(ColorValue(g.FilterColor(RGB(10, 20, 30))), ColorValue(RGB(10, 20, 7)));
}

TEST(ColorFilters, SaturationToZeroGivesGrey) {
    THSVFilter hsv;
    // Zeroing HSV's T1 and HLS's T2 is each expected to remove saturation.
    hsv.T1.fill(0);
    THLSFilter hls;
    hls.T2.fill(0);
    for (TPGFilter* f : std::initializer_list<TPGFilter*>{&hsv, &hls}) {
        const TColor out = f->FilterColor(RGB(200, 30, 90));
        EXPECT_EQ(GetRValue(out), GetGValue(out));
        EXPECT_EQ(GetGValue(out), GetBValue(out));
    }
    EXPECT_EQ(ColorValue(hsv.FilterColor(RGB(200, 30, 90))), ColorValue(RGB(200, 200, 200))); // value kept
}

} // namespace
