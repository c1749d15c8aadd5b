// The filter dialogs' number rules as tables: value texts, hue wrap, logarithmic positions,
// the filter tables, and the unscaled form geometry.
#include "imageui/FilterDialogRules.h"

#include <gtest/gtest.h>

namespace {

// The zero position gets a prefix of its own instead of a sign, and the percent and degree forms
// differ only in their suffix; 180 shows that no clamping happens here.
TEST(FilterDialogRules, SignedValueTexts) {
    struct Case {
        int position;
        std::string percent, degree;
    };
    for (const Case& c : {Case{10, "+10%", "+10\xC2\xB0"}, Case{0, "\xC2\xB1" "0%", "\xC2\xB1" "0\xC2\xB0"},
                          Case{-10, "-10%", "-10\xC2\xB0"}, Case{180, "+180%", "+180\xC2\xB0"}}) {
        EXPECT_EQ(PercentText(c.position), c.percent);
        EXPECT_EQ(DegreeText(c.position), c.degree);
    }
}

// The separator is passed in rather than read from a locale, and two decimals are always written,
// so 2.5 becomes 2.50 and 5 becomes 5.00.
TEST(FilterDialogRules, TwoDecimalsUnderTwoSeparators) {
    struct Case {
        long double value;
        std::string dot, comma;
    };
    for (const Case& c : {Case{0.40L, "0.40", "0,40"}, Case{0.75L, "0.75", "0,75"}, Case{1.0L, "1.00", "1,00"},
                          Case{1.29L, "1.29", "1,29"}, Case{2.5L, "2.50", "2,50"}, Case{5.0L, "5.00", "5,00"},
                          Case{0.2L, "0.20", "0,20"}}) {
        EXPECT_EQ(TwoDecimalsText(c.value, "."), c.dot);
        EXPECT_EQ(TwoDecimalsText(c.value, ","), c.comma);
    }
}

// Hues are wrapped into -180..180 with both ends kept as they are: 200 - 360 = -160, 181 becomes
// -179 and 720 becomes 0. The input is 64-bit, so 2147483647 wraps without overflow: 2147483647 -
// 360 * 5965232 = 127.
TEST(FilterDialogRules, HueWrap) {
    struct Case {
        std::int64_t in;
        int out;
    };
    for (const Case& c : {Case{200, -160}, Case{-540, -180}, Case{540, 180}, Case{180, 180}, Case{-180, -180},
                          Case{181, -179}, Case{-181, 179}, Case{0, 0}, Case{720, 0}, Case{2147483647LL, 127}})
        EXPECT_EQ(WrapHue(c.in), c.out) << c.in;
}

// Positions are about 100 times the base-5 logarithm, clamped to -100..100: log5(2) = 0.43 gives
// 43 and log5(1.3) = 0.163 gives 16. Both 10 and 5 land on 100 and read back as 5, and 0.1 reads
// back as 0.2, so the values run from 0.2 to 5. The read-back value is rounded to hundredths, so
// 5^0.16 = 1.2937 reads back as 1.29.
TEST(FilterDialogRules, LogarithmicPositions) {
    struct Case {
        long double value;
        int position;
        long double readBack;
    };
    for (const Case& c : {Case{10, 100, 5.0L}, Case{0.1L, -100, 0.2L}, Case{1.3L, 16, 1.29L}, Case{1, 0, 1.0L},
                          Case{5, 100, 5.0L}, Case{0.2L, -100, 0.2L}, Case{2, 43, 2.0L}}) {
        EXPECT_EQ(LogPosition(c.value), c.position) << double(c.value);
        EXPECT_NEAR(double(LogPositionValue(c.position)), double(c.readBack), 1e-12) << double(c.value);
    }
    // The filter gets the unrounded factor.
    EXPECT_NEAR(double(LogPositionFactor(16)), 1.2937, 1e-4);
    // The value is clamped to the given range and then scaled by 100: 0.1 is raised to 0.4, giving
    // 40, and 9 is cut to 5, giving 500.
    EXPECT_EQ(HundredthsPosition(0.1L, 0.4L, 1.3L), 40);
    EXPECT_EQ(HundredthsPosition(0.75L, 0.4L, 1.3L), 75);
    EXPECT_EQ(HundredthsPosition(9, 0.5L, 5), 500);
}

// A shift of -50 moves each level down by 127 and stops at 0, so 200 becomes 73; a shift of 100
// takes even 0 to 255, and a shift of 0 gives the identity.
TEST(FilterDialogRules, ShiftAndHueTables) {
    const TFilterTable minus50 = ShiftTable(-50);
    EXPECT_EQ(minus50[0], 0);
    EXPECT_EQ(minus50[255], 128); // 255 - 127
    EXPECT_EQ(minus50[200], 73);
    const TFilterTable plus100 = ShiftTable(100);
    EXPECT_EQ(plus100[0], 255);
    EXPECT_EQ(ShiftTable(0)[77], 77);

    // Hue tables rotate the 256 levels, 90 degrees by 64 and both 180 and -180 by 128, so under
    // -180 the level 255 becomes 255 + 128 - 256 = 127.
    EXPECT_EQ(HueTable(0)[10], 10);
    // 180 degrees shift by 128: index 128 (hue 0) goes to 0 and wraps round.
    EXPECT_EQ(HueTable(180)[128], 0);
    EXPECT_EQ(HueTable(180)[0], 128);
    EXPECT_EQ(HueTable(-180)[0], 128);
    EXPECT_EQ(HueTable(-180)[255], 127);
    EXPECT_EQ(HueTable(90)[250], 58); // 250 + 64 - 256
}

// An enabled slider with the given caption column and a fixed value column 32 wide.
TFilterSlider Slider(int captionWidth) {
    TFilterSlider s;
    s.Enabled = true;
    s.CaptionWidth = captionWidth;
    s.ValueWidth = 32;
    return s;
}

// In every row the bevel top is the client height minus 46 (206 - 160, 165 - 119), and OK sits 95
// left of the centre and 12 below the bevel with size 85 x 24; for RGB this gives 456 / 2 - 95 =
// 133 and 160 + 12 = 172.
TEST(FilterDialogRules, FormGeometryTable) {
    struct Case {
        const char* name;
        TFilterFormShape shape;
        int width, height, bevelTop;
    };
    // Slider widths here are the caption columns the layout starts from, and the trailing default
    // TFilterSlider marks a third row that is not shown.
    TFilterFormShape rgb{{Slider(14), Slider(14), Slider(14)}, true, false, false, false};
    TFilterFormShape negative{{}, true, false, false, false};
    TFilterFormShape gray{{}, true, true, false, false};
    TFilterFormShape bcg{{Slider(55), Slider(55), Slider(55)}, true, false, true, true};
    TFilterFormShape sharpen{{Slider(75), Slider(75), TFilterSlider{}}, false, false, false, false};
    TFilterFormShape blur{{Slider(50), Slider(50), TFilterSlider{}}, false, false, false, false};
    TFilterFormShape contour{{Slider(75), Slider(75), TFilterSlider{}}, false, false, true, false};
    const Case cases[] = {
        {"RGB", rgb, 456, 206, 160},          {"Negative", negative, 220, 206, 160},
        {"Grayscale", gray, 220, 233, 187},   {"BCG", bcg, 497, 233, 187},
        {"Sharpen", sharpen, 367, 165, 119},  {"Blur", blur, 342, 165, 119},
        {"Contour", contour, 367, 188, 142},
    };
    for (const Case& c : cases) {
        const TFilterFormLayout l = LayoutFilterForm(c.shape);
        EXPECT_EQ(l.ClientWidth, c.width) << c.name;
        EXPECT_EQ(l.ClientHeight, c.height) << c.name;
        EXPECT_EQ(l.Bevel.Top, c.bevelTop) << c.name;
        EXPECT_EQ(l.OK, (TFormRect{c.width / 2 - 95, c.bevelTop + 12, 85, 24})) << c.name;
    }
    // For RGB the track bar starts at 10 + 14 = 24 and is 240 wide, the value label follows at 24
    // + 240 = 264, and ScaleRight ends where the value label begins: 264 - 80 = 184.
    const TFilterFormLayout l = LayoutFilterForm(rgb);
    EXPECT_EQ(l.Preview, (TFormRect{306, 12, 140, 140}));
    EXPECT_EQ(l.Sliders[1].TrackBar, (TFormRect{24, 60, 240, 32}));
    EXPECT_EQ(l.Sliders[2].Value, (TFormRect{264, 116, 32, 17}));
    EXPECT_EQ(l.Sliders[0].ScaleRight, (TFormRect{184, 42, 80, 17}));
    // The second radio button's left is the 10 margin plus the 75 caption column plus 112.
    const TFilterFormLayout c = LayoutFilterForm(contour);
    EXPECT_EQ(c.Radio1.Top, 115);
    EXPECT_EQ(c.Radio2.Left, 10 + 75 + 112);
    EXPECT_TRUE(c.Row3Caption);
    EXPECT_FALSE(LayoutFilterForm(sharpen).Row3Caption);
}

} // namespace
