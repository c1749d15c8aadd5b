/*
 * Checks the pixel store of TPixelGraphic. Each row is padded to a multiple of 4 bytes and rows
 * are stored bottom-up. 1-, 4-, 8- and 24-bit pixels are packed as listed before
 * PixelBytePositions. SetFormat always refills the store with the background, limits size, and
 * trims the palette to what the format allows. Further tests cover Assign, the OnChange and
 * OnProgress events with their change lock, and small numeric and enum helpers. Each test builds
 * its own graphic, and the one test that changes the global PGMaxImageBytes restores it.
 */
#include "image/PGraphic.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A default graphic has no pixels but is 24-bit true colour, so a reader that never calls
// SetFormat leaves it in that state.
TEST(PGraphicLayout, NewGraphicIsEmptyTrueColor) {
    TPixelGraphic g;
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetWidth(), 0);
    EXPECT_EQ(g.GetHeight(), 0);
    EXPECT_EQ(g.GetPixelFormat(), pf24Bit);
    EXPECT_EQ(g.GetPaletteIdent(), pTrueColor);
}

// Row bytes are the row's bits rounded up to whole 32-bit words: 33 one-bit pixels need 2 words (8
// bytes), and 5 24-bit pixels need 15 bytes, padded to 16. Image bytes are row bytes times height.
// A zero height still has a row size (10 * 3 = 30, padded to 32) but no image bytes, and the
// graphic counts as empty exactly when the image bytes are 0.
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

namespace {

// Byte positions of pixels per format: rows bottom-up, 1-bit MSB first, 4-bit high nibble
// first, 24-bit blue, green, red.
TEST(PGraphicLayout, PixelBytePositions) {
    // Worked offsets: 1-bit 16x2 has 4-byte rows, so top row 0 lies at offset 4 and pixel (9,1)
    // sits in byte 9 / 8 = 1 of the first stored row, at bit 7 - 1 = 6, giving 0x40. 4-bit (2,0)
    // is byte 4 + 2 / 2 = 5. 24-bit 2x2 has 8-byte rows, so (1,0) starts at 8 + 1 * 3 = 11.
    const struct {
        TPGPixelFormat format;
        int width, height, x, y;
        std::uint32_t value;
        std::int64_t offset;        // byte offset in the store
        std::vector<std::uint8_t> bytes; // bytes from offset on
    } cases[] = {
        {pf1Bit, 16, 2, 0, 0, 1, 4, {0x80}},         // top row is the last stored row
        {pf1Bit, 16, 2, 9, 1, 1, 1, {0x40}},         // bottom row first; bit 7 - x mod 8
        {pf4Bit, 3, 2, 0, 1, 0xA, 0, {0xA0}},        // even x: high nibble
        {pf4Bit, 3, 2, 1, 1, 0x5, 0, {0x05}},        // odd x: low nibble
        {pf4Bit, 3, 2, 2, 0, 0x7, 5, {0x70}},
        {pf8Bit, 5, 3, 4, 0, 200, 2 * 8 + 4, {200}},
        {pf24Bit, 2, 2, 1, 0, ColorValue(RGB(1, 2, 3)), 8 + 3, {3, 2, 1}},
    };
    for (const auto& c : cases) {
        TPixelGraphic g;
        g.SetFormat(c.width, c.height, c.format);
        g.SetPixel(c.x, c.y, c.value);
        const std::uint8_t* bits = g.GetBits();
        std::vector<std::uint8_t> got(bits + c.offset, bits + c.offset + c.bytes.size());
        EXPECT_EQ(got, c.bytes) << "format " << int(c.format) << " at " << c.x << "," << c.y;
        EXPECT_EQ(g.GetPixel(c.x, c.y), c.value);
        // Nothing else was touched.
        int nonZero = 0;
        // Counts nonzero bytes over the whole store. The count only matches when a fresh SetFormat
        // leaves every other byte zero and SetPixel touches nothing beyond its own bits.
        for (std::int64_t i = 0; i < g.GetImageBytes(); ++i) nonZero += bits[i] != 0;
        EXPECT_EQ(nonZero, int(std::count_if(c.bytes.begin(), c.bytes.end(), [](auto b) { return b != 0; })));
    }
}

// The same graphic is reformatted in each step. Values are cut to the format's width: a 4-bit
// store keeps 0x1F as 0xF, and an 8-bit store keeps 0x1FF as 0xFF.
TEST(PGraphicLayout, SetPixelKeepsOnlyTheFormatsBits) {
    TPixelGraphic g;
    g.SetFormat(4, 1, pf1Bit);
    g.SetPixel(0, 0, 1);
    g.SetPixel(0, 0, 2); // anything but 1 clears
    EXPECT_EQ(g.GetPixel(0, 0), 0u);
    g.SetFormat(4, 1, pf4Bit);
    g.SetPixel(1, 0, 0x1F);
    EXPECT_EQ(g.GetPixel(1, 0), 0xFu);
    g.SetFormat(4, 1, pf8Bit);
    g.SetPixel(1, 0, 0x1FF);
    EXPECT_EQ(g.GetPixel(1, 0), 0xFFu);
}

// With range checking off, a read outside the image gives 9 here, the value this background gray
// yields under pGray256, and a write outside is ignored without error. Turning range checking on
// makes both directions throw EPGXYIndexOutOfRange, whose text is record 1 of the message table.
TEST(PGraphicLayout, OutsideAccessIsSilentUnlessRangeChecked) {
    TPixelGraphic g;
    g.SetFormat(2, 2, pf8Bit);
    g.SetPaletteIdent(pGray256);
    g.SetBackGroundColor(RGB(9, 9, 9));
    EXPECT_EQ(g.GetPixel(-1, 0), 9u);
    g.SetPixel(2, 0, 1);
    g.SetRangeCheck(true);
    try {
        g.GetPixel(-1, 0);
        FAIL();
    } catch (const EPGXYIndexOutOfRange& e) {
        EXPECT_EQ(e.Message(), PGText(1));
    }
    EXPECT_THROW(g.SetPixel(0, 2, 1), EPGXYIndexOutOfRange);
}

// The second SetFormat has the same size and format but still overwrites the black pixel with the
// background. A 3-pixel 24-bit row uses 9 bytes padded to 12, and byte 9 is padding, which the
// fill leaves at zero. Four calls give two change events, so adding an event to SetBackGroundColor
// or SetPixel breaks the count.
TEST(PGraphicLayout, SetFormatAlwaysFillsWithBackground) {
    TPixelGraphic g;
    int changes = 0;
    g.OnChange = [&](TPixelGraphic*) { ++changes; };
    g.SetFormat(3, 2, pf24Bit);
    g.SetBackGroundColor(RGB(10, 20, 30));
    g.SetPixel(0, 0, 0);
    g.SetFormat(3, 2, pf24Bit); // unchanged size still clears
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(g.GetPixelColor(x, y), RGB(10, 20, 30));
    // Padding stays zero.
    EXPECT_EQ(g.GetScanLine(0)[9], 0);
    EXPECT_EQ(changes, 2);
    g.SetFormat(0, 10, pf8Bit);
    EXPECT_TRUE(g.GetEmpty());
    EXPECT_EQ(g.GetImageBytes(), 0);
}

// 70000 x 70000 x 3 bytes is about 14.7 GB, and 0x7FFFFFFF squared must be refused without
// wrapping around. After each refusal the 4x4 8-bit format is still in place. With PGMaxImageBytes
// at 1000, 100x100 8-bit (10000 bytes) throws while 100x10 (exactly 1000) passes, so the limit is
// inclusive.
TEST(PGraphicLayout, SizeErrors) {
    TPixelGraphic g;
    EXPECT_THROW(g.SetFormat(-1, 1, pf8Bit), EPGInvalidSize);
    EXPECT_THROW(g.SetFormat(1, -1, pf8Bit), EPGInvalidSize);
    // Above the store limit: refused before anything changes.
    g.SetFormat(4, 4, pf8Bit);
    EXPECT_THROW(g.SetFormat(70000, 70000, pf24Bit), EPGInvalidSize);
    EXPECT_THROW(g.SetFormat(0x7FFFFFFF, 0x7FFFFFFF, pf24Bit), EPGInvalidSize);
    EXPECT_EQ(g.GetWidth(), 4);
    EXPECT_EQ(g.GetPixelFormat(), pf8Bit);
    const std::int64_t saved = PGMaxImageBytes;
    PGMaxImageBytes = 1000;
    EXPECT_THROW(g.SetFormat(100, 100, pf8Bit), EPGInvalidSize);
    EXPECT_NO_THROW(g.SetFormat(100, 10, pf8Bit));
    PGMaxImageBytes = saved;
    EXPECT_THROW(PixelFormatFromBitCount(16), EPGInvalidBitCountNum);
    EXPECT_EQ(PixelFormatFromBitCount(4), pf4Bit);
}

// Setting pGray256 under 8 bits and then switching to 4 bits trims the palette to 16 entries, and
// SetPaletteCount clamps to that maximum as well. Moving to 24 bits drops the palette and the
// ident becomes pTrueColor. GetPaletteEntry then returns the index itself as the colour.
TEST(PGraphicLayout, PaletteCountFollowsFormat) {
    TPixelGraphic g;
    g.SetFormat(2, 2, pf8Bit);
    g.SetPaletteIdent(pGray256);
    g.SetFormat(2, 2, pf4Bit); // truncated to the 4-bit maximum
    EXPECT_EQ(g.GetPaletteCount(), 16);
    g.SetPaletteCount(300); // clamped
    EXPECT_EQ(g.GetPaletteCount(), 16);
    g.SetFormat(2, 2, pf24Bit);
    EXPECT_EQ(g.GetPaletteCount(), 0);
    EXPECT_EQ(g.GetPaletteIdent(), pTrueColor);
    EXPECT_EQ(g.GetPaletteEntry(5), TColor(5));
}

// With two entries, pixel value 200 still reads a colour (entry 0's here) instead of throwing,
// while asking for entry 200 directly does throw. Once the count is 0, pixels read black and
// writing an entry throws EPGNoPalette.
TEST(PGraphicLayout, PixelsBeyondThePaletteReadThePaddedTable) {
    TPixelGraphic g;
    g.SetFormat(2, 1, pf8Bit);
    g.SetPaletteEntries({RGB(1, 2, 3), RGB(4, 5, 6)});
    g.SetPixel(1, 0, 200);
    EXPECT_EQ(g.GetPixelColor(1, 0), RGB(1, 2, 3)); // entry 0
    EXPECT_THROW(g.GetPaletteEntry(200), EPGInvalidPaletteIndex);
    g.SetPaletteCount(0);
    EXPECT_EQ(g.GetPixelColor(1, 0), clBlack);
    EXPECT_THROW(g.SetPaletteEntry(0, clWhite), EPGNoPalette);
}

// Assign copies pixels, palette ident and count, Dither, StretchMode and FileGamma. FastJPGRead is
// set on the source but reads false on the target. The target keeps its own OnChange handler,
// which fires once for the whole Assign. Assign(nullptr) resets the target to an empty 24-bit
// graphic.
TEST(PGraphicLayout, AssignCopiesPixelsPaletteAndSettingsButNotEvents) {
    TPixelGraphic a;
    a.SetFormat(3, 3, pf4Bit);
    a.SetPaletteIdent(pSys16);
    a.SetPixel(2, 1, 9);
    a.SetDither(false);
    a.SetFastJPGRead(true);
    a.SetStretchMode(smFast);
    a.SetFileGamma(2.2L);
    TPixelGraphic b;
    int changes = 0;
    b.OnChange = [&](TPixelGraphic*) { ++changes; };
    b.Assign(&a);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.GetPixel(2, 1), 9u);
    EXPECT_EQ(b.GetPaletteIdent(), pSys16);
    EXPECT_EQ(b.GetPaletteCount(), 16);
    EXPECT_FALSE(b.Dither());
    EXPECT_FALSE(b.FastJPGRead());
    EXPECT_EQ(b.StretchMode(), smFast);
    EXPECT_EQ(b.FileGamma(), 2.2L);
    b.Assign(nullptr);
    EXPECT_TRUE(b.GetEmpty());
    EXPECT_EQ(b.GetPixelFormat(), pf24Bit);
}

// Between BeginChange and EndChange no OnChange fires. EndChange then fires exactly one event for
// the two changes. Progress reports false when no handler is set; otherwise it returns the abort
// flag the handler sets, here true only for step 2.
TEST(PGraphicLayout, ProgressAndChangeLock) {
    TPixelGraphic g;
    int changes = 0;
    g.OnChange = [&](TPixelGraphic* s) {
        EXPECT_EQ(s, &g);
        ++changes;
    };
    g.BeginChange();
    g.SetFormat(2, 2, pf24Bit);
    g.Clear();
    EXPECT_EQ(changes, 0);
    g.EndChange();
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(g.Progress(1, 2));
    g.OnProgress = [](TPixelGraphic*, int step, int, bool& abort) { abort = step == 2; };
    EXPECT_FALSE(g.Progress(1, 2));
    EXPECT_TRUE(g.Progress(2, 2));
}

// GrayValue works on a 0 to 765 scale (three times 255): pure white is 765 in both modes, and pure
// red is 228 in the weighted mode. Power gives 0 for zero to a negative power instead of infinity.
// Floor and Ceil round towards minus and plus infinity. PointInRect excludes the right edge.
// EnumFromName gives an empty optional for an unknown name.
TEST(PGraphicLayout, SmallRoutines) {
    EXPECT_EQ(GrayValue(RGB(255, 0, 0), true), 228);
    EXPECT_EQ(GrayValue(RGB(255, 255, 255), true), 765);
    EXPECT_EQ(GrayValue(RGB(255, 255, 255), false), 765);
    EXPECT_EQ(Power(0, -1), 0);
    EXPECT_EQ(Power(5, 0), 1);
    EXPECT_EQ(Power(1, 1e6L), 1);
    EXPECT_EQ(Power(4, 0.5L), 2);
    EXPECT_EQ(Floor(-0.5L), -1);
    EXPECT_EQ(Ceil(-0.5L), 0);
    EXPECT_TRUE(PointInRect(Point(0, 0), Rect(0, 0, 1, 1)));
    EXPECT_FALSE(PointInRect(Point(1, 0), Rect(0, 0, 1, 1)));
    EXPECT_EQ(IntMin(3, -2), -2);
    EXPECT_EQ(IntMax(3, -2), 3);
    EXPECT_STREQ(EnumName(pSpecial252), "pSpecial252");
    EXPECT_EQ(EnumFromName<TPGWarningAction>("pgwaOKCancelBox"), pgwaOKCancelBox);
    EXPECT_EQ(EnumFromName<TStretchMode>("smMedium"), smMedium);
    EXPECT_FALSE(EnumFromName<TPaletteIdent>("pBogus").has_value());
}

} // namespace
