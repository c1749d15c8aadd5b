/*
 * Tests ReduceColors, which fills a target image's palette from the colours of a source image,
 * capped by a requested count and optionally followed by the fixed system colours. The
 * expectations come from two paths seen in the results: 24-bit sources give histogram cell
 * centres, while indexed sources with few colours keep their exact colours in octree order.
 * Palettes are turned into numeric values so whole vectors compare in one assertion. The cases
 * cover empty sources, abort by progress, targets that are their own source, format limits and
 * images large enough for colour sums to pass 32 bits.
 */
#include "image/ops/ReduceColors.h"
#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

using namespace opstest;

namespace {

// Converts to ColorValue numbers so EXPECT_EQ compares and prints palettes as plain values.
std::vector<std::uint32_t> Palette(const TPixelGraphic& g) {
    std::vector<std::uint32_t> out;
    for (TColor c : g.GetPalette()) out.push_back(ColorValue(c));
    return out;
}

// The pSys16 palette as values; every case that asks for system colours expects these as the
// palette's tail.
std::vector<std::uint32_t> SystemColours() {
    std::vector<std::uint32_t> out;
    for (TColor c : FixedPalette(pSys16)) out.push_back(ColorValue(c));
    return out;
}

TEST(ReduceColors, Cases) {
    auto white = MakeRGB(5, 5, [](int, int) { return RGB(255, 255, 255); });
    TPixelGraphic t;
    t.SetFormat(5, 5, pf4Bit);
    ReduceColors(&t, white.get(), 16, false);
    // White falls into a single histogram cell whose centre is the result: red 255/8 = 31, so
    // 31*8+4 = 252; green 255/4 = 63, so 63*4+2 = 254; blue as red.
    EXPECT_EQ(Palette(t), (std::vector<std::uint32_t>{ColorValue(RGB(252, 254, 252))}));

    auto two = MakeRGB(8, 8, [](int x, int y) { return RGB(x * 30, y * 30, (x ^ y) * 20); });
    t.SetFormat(8, 8, pf1Bit);
    ReduceColors(&t, two.get(), 2, false);
    // With 64 varied colours squeezed to two, only the bounds are pinned, not which colours win.
    EXPECT_LE(t.GetPaletteCount(), 2);
    EXPECT_GE(t.GetPaletteCount(), 1);

    t.SetFormat(8, 8, pf4Bit);
    ReduceColors(&t, two.get(), 16, true); // N = 0: the system colours alone
    EXPECT_EQ(Palette(t), SystemColours());
    // Besides the colours, the target's palette ident is set to the system palette.
    EXPECT_EQ(t.GetPaletteIdent(), pSys16);

    const std::vector<TColor> pal = {RGB(1, 2, 3), RGB(200, 10, 10), RGB(5, 250, 5), RGB(9, 9, 9)};
    // Only indices 0 to 2 are used, so palette entry 3, RGB(9,9,9), must not appear in the result.
    auto three = Make(6, 2, pf8Bit, [](int x, int) { return std::uint32_t(x % 3); }, pal);
    t.SetFormat(6, 2, pf8Bit);
    ReduceColors(&t, three.get(), 252, true);
    // Octree order puts children red*4 + green*2 + blue by the top bit: RGB(1,2,3) is child 0,
    // RGB(5,250,5) child 2, RGB(200,10,10) child 4.
    auto want = std::vector<std::uint32_t>{ColorValue(RGB(1, 2, 3)), ColorValue(RGB(5, 250, 5)), ColorValue(RGB(200, 10, 10))};
    const auto sys = SystemColours();
    want.insert(want.end(), sys.begin(), sys.end());
    EXPECT_EQ(Palette(t), want); // the exact three (in octree order), then the system colours

    TPixelGraphic empty;
    t.SetFormat(2, 2, pf8Bit);
    // A graphic with no format set still reduces, and yields the system colours alone.
    ReduceColors(&t, &empty, 252, true);
    EXPECT_EQ(Palette(t), SystemColours());
}

// Reduced palettes fit both the count asked and the target's format.
TEST(ReduceColors, NeverMoreThanAskedOrTheFormatHolds) {
    std::mt19937 rng(21);
    auto rgb = MakeRGB(64, 48, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    std::vector<TColor> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(ColorFromValue(rng() & 0xFFFFFF));
    auto indexed = Make(64, 48, pf8Bit, [&](int, int) { return rng() % 256; }, pal);
    // Three colours that part at the octree's root.
    auto split = Make(3, 1, pf8Bit, [](int x, int) { return std::uint32_t(x); }, {RGB(0, 0, 0), RGB(255, 0, 0), RGB(0, 255, 0)});
    // Every combination of three sources, three indexed formats, six counts and both system-colour
    // settings.
    for (TPixelGraphic* src : {rgb.get(), indexed.get(), split.get()})
        for (TPGPixelFormat f : {pf1Bit, pf4Bit, pf8Bit})
            for (int count : {1, 2, 16, 100, 252, 256})
                for (bool sys : {false, true}) {
                    TPixelGraphic t;
                    t.SetFormat(4, 4, f);
                    ReduceColors(&t, src, count, sys);
                    // The cap is the smaller of the count asked and what the target format can
                    // hold, even when system colours are requested.
                    EXPECT_LE(t.GetPaletteCount(), std::min(count, t.GetMaxPaletteCount()));
                    EXPECT_GE(t.GetPaletteCount(), 1);
                }
}

// An 8-bit picture of many colours reduced to a small count gets that count, as a 24-bit one
// does: the octree's root, listed first, must not swallow every colour.
TEST(ReduceColors, IndexedSourceGetsTheCountAsked) {
    std::mt19937 rng(3);
    std::vector<TColor> pal;
    for (int i = 0; i < 256; ++i) pal.push_back(ColorFromValue(rng() & 0xFFFFFF));
    // Each of the 256 entries is used exactly four times in 32*32 pixels; the 24-bit copy shows
    // the same colours.
    auto indexed = Make(32, 32, pf8Bit, [](int x, int y) { return std::uint32_t(y * 32 + x) % 256; }, pal);
    auto rgb = MakeRGB(32, 32, [&](int x, int y) { return pal[std::size_t((y * 32 + x) % 256)]; });
    for (TPGPixelFormat f : {pf1Bit, pf4Bit, pf8Bit})
        for (int count : {2, 3, 8, 16, 100})
            for (TPixelGraphic* src : {indexed.get(), rgb.get()}) {
                TPixelGraphic t;
                t.SetFormat(4, 4, f);
                ReduceColors(&t, src, count, false);
                EXPECT_EQ(t.GetPaletteCount(), std::min(count, t.GetMaxPaletteCount()))
                    << count << (src == rgb.get() ? " from 24 bits" : " from 8 bits");
            }
}

// 36 million uses of one entry: sums beyond 32 bits must still give the exact colour.
TEST(ReduceColors, LargeSingleColourImage) {
    TPixelGraphic big;
    big.SetFormat(6000, 6000, pf8Bit);
    big.SetPaletteEntries({RGB(17, 201, 99), RGB(250, 251, 252)});
    // Every byte is 1, so all 36,000,000 pixels use entry 1; its red sum alone, 250 * 36,000,000 =
    // 9,000,000,000, passes 2^32.
    std::memset(big.GetBits(), 1, std::size_t(big.GetImageBytes()));
    TPixelGraphic t;
    t.SetFormat(1, 1, pf8Bit);
    ReduceColors(&t, &big, 236, false);
    // Only the used entry comes back, exactly, and unused entry 0 is absent.
    EXPECT_EQ(Palette(t), (std::vector<std::uint32_t>{ColorValue(RGB(250, 251, 252))}));

    TPixelGraphic rgb;
    rgb.SetFormat(6000, 6000, pf24Bit);
    std::memset(rgb.GetBits(), 0xFF, std::size_t(rgb.GetImageBytes()));
    ReduceColors(&t, &rgb, 236, false);
    // All bytes 0xFF give white, and the count does not move the cell centre from the small white
    // case.
    EXPECT_EQ(Palette(t), (std::vector<std::uint32_t>{ColorValue(RGB(252, 254, 252))}));
}

TEST(ReduceColors, AbortBuildsFromTheRowsCounted) {
    auto src = MakeRGB(4, 4, [](int, int y) { return y == 0 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    TPixelGraphic t;
    t.SetFormat(4, 4, pf8Bit);
    int starts = 0;
    t.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
    // Aborting on the first progress call stops the row counting early.
    t.OnProgress = [](TPixelGraphic*, int, int, bool& abort) { abort = true; };
    ReduceColors(&t, src.get(), 16, false);
    EXPECT_EQ(starts, 1);
    // Only row 0, which is black, was counted: red 0*8+4 = 4, green 0*4+2 = 2, blue 4.
    EXPECT_EQ(Palette(t), (std::vector<std::uint32_t>{ColorValue(RGB(4, 2, 4))}));
}

} // namespace

namespace {

// The target may be the indexed source itself: its colours are read before its palette goes.
TEST(ReduceColors, SourceIsTheTarget) {
    auto g = Make(4, 1, pf8Bit, [](int x, int) { return std::uint32_t(x % 2); }, {RGB(10, 20, 30), RGB(40, 50, 60)});
    ReduceColors(g.get(), g.get(), 16, false);
    // Both exact colours survive in their order although the palette they were read through is
    // replaced.
    EXPECT_EQ(Palette(*g), (std::vector<std::uint32_t>{ColorValue(RGB(10, 20, 30)), ColorValue(RGB(40, 50, 60))}));
}

} // namespace
