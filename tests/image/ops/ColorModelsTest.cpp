/*
 * Checks the colour-model conversions against Python's colorsys and against fixed constants. A
 * Python child process prints a grid of colours with their HLS and HSV fractions. The main test
 * converts each grid colour both ways and compares the results within 1e-12. Smaller tests pin the
 * zero-saturation rule, hue wrap-round and the YCbCr and CMY formulas.
 */
#include "image/MessageTable.h"
#include "image/ops/ColorModels.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Python's colorsys over a colour grid: "r g b h l s hh ss vv" per line, fractions.
std::vector<std::array<double, 9>> ColorsysGrid() {
    // Nine steps per channel give 9 cubed, 729 lines; the steps include both ends and neighbouring
    // pairs such as 127 and 128.
    const char* script = R"(
import colorsys
steps = [0, 1, 37, 64, 127, 128, 200, 254, 255]
for r in steps:
    for g in steps:
        for b in steps:
            h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
            hh, ss, vv = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
            print(r, g, b, repr(h), repr(l), repr(s), repr(hh), repr(ss), repr(vv))
)";
    const auto res = qvtest::Run({"/usr/bin/python3", "-c", script});
    // EXPECT rather than ASSERT, so a failed run still returns whatever parsed; the size check in
    // the test then reports it.
    EXPECT_EQ(res.exitCode, 0) << res.err;
    std::vector<std::array<double, 9>> rows;
    std::istringstream in(res.out);
    std::array<double, 9> row;
    while (in >> row[0] >> row[1] >> row[2] >> row[3] >> row[4] >> row[5] >> row[6] >> row[7] >> row[8]) rows.push_back(row);
    return rows;
}

TEST(ColorModels, HLSAndHSVAgreeWithPythonColorsys) {
    const auto grid = ColorsysGrid();
    // Any count other than 729 means the script failed or its output was misread.
    ASSERT_EQ(grid.size(), 729u);
    for (const auto& g : grid) {
        const long double r = g[0] / 255.0L, gr = g[1] / 255.0L, b = g[2] / 255.0L;
        long double H, L, S;
        RGBToHLS(r, gr, b, H, L, S);
        SCOPED_TRACE(testing::Message() << g[0] << "," << g[1] << "," << g[2]);
        EXPECT_NEAR(static_cast<double>(L), g[4], 1e-12);
        EXPECT_NEAR(static_cast<double>(S), g[5], 1e-12);
        // colorsys reports hue 0 for greys, while RGBToHLS marks them HueUndefined; otherwise
        // degrees divided by 360 give colorsys's fraction.
        if (g[5] == 0)
            EXPECT_EQ(H, HueUndefined);
        else
            EXPECT_NEAR(static_cast<double>(H) / 360, g[3], 1e-12);
        long double R2, G2, B2;
        // The round trip passes HueUndefined back for greys, which HLSToRGB has to accept together
        // with zero saturation.
        HLSToRGB(H, L, S, R2, G2, B2);
        EXPECT_NEAR(static_cast<double>(R2), static_cast<double>(r), 1e-12);
        EXPECT_NEAR(static_cast<double>(G2), static_cast<double>(gr), 1e-12);
        EXPECT_NEAR(static_cast<double>(B2), static_cast<double>(b), 1e-12);

        long double V;
        RGBToHSV(r, gr, b, H, S, V);
        EXPECT_NEAR(static_cast<double>(V), g[8], 1e-12);
        EXPECT_NEAR(static_cast<double>(S), g[7], 1e-12);
        if (g[7] == 0)
            EXPECT_EQ(H, HueUndefined);
        else
            EXPECT_NEAR(static_cast<double>(H) / 360, g[6], 1e-12);
        HSVToRGB(H, S, V, R2, G2, B2);
        EXPECT_NEAR(static_cast<double>(R2), static_cast<double>(r), 1e-12);
        EXPECT_NEAR(static_cast<double>(G2), static_cast<double>(gr), 1e-12);
        EXPECT_NEAR(static_cast<double>(B2), static_cast<double>(b), 1e-12);
    }
}

// A defined hue with saturation 0 throws EPGSaturationHue, even hue 0; only HueUndefined yields a
// grey, here with every channel equal to L, 0.25.
TEST(ColorModels, ZeroSaturationWithAHueRaises) {
    long double r, g, b;
    try {
        HSVToRGB(120, 0, 0.5L, r, g, b);
        FAIL();
    } catch (const EPGSaturationHue& e) {
        EXPECT_EQ(e.Message(), "Saturation=0 and Hue defined");
    }
    EXPECT_THROW(HLSToRGB(0, 0.5L, 0, r, g, b), EPGSaturationHue);
    HLSToRGB(HueUndefined, 0.25L, 0, r, g, b);
    EXPECT_EQ(r, 0.25L);
    EXPECT_EQ(b, 0.25L);
}

// Hue 1110 is 30 plus three full turns and must give exactly the same channels, not just close
// ones.
TEST(ColorModels, HSVHueAtOrAbove360WrapsRound) {
    long double r1, g1, b1, r2, g2, b2;
    HSVToRGB(30, 1, 1, r1, g1, b1);
    HSVToRGB(30 + 3 * 360, 1, 1, r2, g2, b2);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(g1, g2);
    EXPECT_EQ(b1, b2);
}

// Pure red gives Y 0.299 and Cr 0.5; CMY is 255 minus each byte, so 10, 200, 255 become 245, 55, 0
// and convert back.
TEST(ColorModels, YCbCrConstants) {
    long double Y, Cb, Cr, R, G, B;
    RGBToYCbCr(1, 0, 0, Y, Cb, Cr);
    EXPECT_DOUBLE_EQ(static_cast<double>(Y), 0.299);
    EXPECT_DOUBLE_EQ(static_cast<double>(Cb), -0.169);
    EXPECT_DOUBLE_EQ(static_cast<double>(Cr), 0.5);
    YCbCrToRGB(0.5L, 0.1L, -0.2L, R, G, B);
    EXPECT_DOUBLE_EQ(static_cast<double>(R), 0.5 - 1.403 * 0.2);
    EXPECT_DOUBLE_EQ(static_cast<double>(G), 0.5 - 0.344 * 0.1 + 0.714 * 0.2);
    EXPECT_DOUBLE_EQ(static_cast<double>(B), 0.5 + 1.773 * 0.1);
    std::uint8_t c, m, y, r, g, b;
    RGBToCMY(10, 200, 255, c, m, y);
    EXPECT_EQ(c, 245);
    EXPECT_EQ(m, 55);
    EXPECT_EQ(y, 0);
    CMYToRGB(c, m, y, r, g, b);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(b, 255);
}

} // namespace
