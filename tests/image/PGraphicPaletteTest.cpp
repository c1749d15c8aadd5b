/*
 * Checks the fixed palette tables and the colour matching of TPixelGraphic against separate
 * references: table entries spot-checked by index, a brute-force squared-distance search, grey
 * levels, and a rebuilt 32x64x32 seeding cube. DerivePaletteIdent must recognise each fixed table.
 * After SetPaletteEntry or SetPaletteEntries the identity reads pUnknown until DerivePaletteIdent
 * runs again. Several tests also rely on palette or weighting changes dropping any earlier answer
 * from NearestColorIndex.
 */
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"

#include <gtest/gtest.h>

namespace {

// Squared distance in plain, unweighted RGB; e.g. (10,0,0) against (7,4,0) gives 9 + 16 + 0 = 25.
int Dist2(TColor a, TColor b) {
    const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// Linear scan over every entry. Only a strictly smaller distance replaces best, so ties keep the
// lower index, the rule the candidate tables are checked against.
std::uint32_t BruteNearest(const std::vector<TColor>& pal, TColor c) {
    std::uint32_t best = 0;
    for (std::uint32_t i = 1; i < pal.size(); ++i)
        if (Dist2(pal[i], c) < Dist2(pal[best], c)) best = i;
    return best;
}

// Each case gives the table size and a few entries written as 0xRRGGBB. They are unpacked into
// RGB() by shifting, so the expected values read like hex colours.
TEST(PGraphicPalette, FixedTables) {
    const struct {
        TPaletteIdent ident;
        std::size_t count;
        std::vector<std::pair<int, std::uint32_t>> spot; // index, RRGGBB
    } cases[] = {
        {pBlackWhite, 2, {{0, 0x000000}, {1, 0xFFFFFF}}},
        {pSysGray4, 4, {{1, 0x808080}, {2, 0xC0C0C0}}},
        {pSys16, 16, {{1, 0x800000}, {7, 0xC0C0C0}, {9, 0xFF0000}, {14, 0x00FFFF}}},
        {pGray4, 4, {{1, 0x555555}, {2, 0xAAAAAA}}},
        {pGray16, 16, {{1, 0x111111}, {15, 0xFFFFFF}}},
        {pGray236, 236, {{0, 0x000000}, {1, 0x010101}, {117, 0x7F7F7F}, {235, 0xFFFFFF}}},
        {pGray256, 256, {{128, 0x808080}}},
        {pSpecial125, 125, {{1, 0x000040}, {31, 0x404040}, {124, 0xFFFFFF}}},
        {pSpecial216, 216, {{1, 0x000033}, {43, 0x333333}, {215, 0xFFFFFF}}},
        {pSpecial252, 252, {{16, 0x000040}, {125, 0x202020}, {251, 0xE060C0}}},
    };
    for (const auto& c : cases) {
        const auto& pal = FixedPalette(c.ident);
        // ASSERT rather than EXPECT: a wrong size ends the test before the spot indexes below can
        // read past the table.
        ASSERT_EQ(pal.size(), c.count) << EnumName(c.ident);
        for (auto [i, rgb] : c.spot)
            EXPECT_EQ(pal[std::size_t(i)], RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF)) << EnumName(c.ident) << " " << i;
    }
    // pGray236 level i is round((255 i - 0.0851...) / 235): check the ties-to-even points.
    const auto& g236 = FixedPalette(pGray236);
    for (int i = 0; i < 236; ++i) {
        // The red channel must lie within half a unit of the exact real value, so rounding either
        // way at a tie passes; e.g. i = 117 gives about 126.957, and the table holds 127.
        const long double exact = (255.0L * i - 0.0851063829787234L) / 235.0L;
        EXPECT_LE(std::abs((long double)GetRValue(g236[std::size_t(i)]) - exact), 0.5L) << i;
    }
    // The first 16 entries of pSpecial252 are the system colours.
    EXPECT_TRUE(std::equal(FixedPalette(pSys16).begin(), FixedPalette(pSys16).end(), FixedPalette(pSpecial252).begin()));
}

TEST(PGraphicPalette, DeriveRecognisesEveryFixedPalette) {
    for (TPaletteIdent ident : {pBlackWhite, pSysGray4, pSys16, pGray4, pGray16, pGray236, pGray256, pSpecial125,
                                pSpecial216, pSpecial252}) {
        TPixelGraphic g;
        g.SetFormat(1, 1, pf8Bit);
        g.SetPaletteEntries(FixedPalette(ident));
        EXPECT_EQ(g.GetPaletteIdent(), pUnknown);
        g.DerivePaletteIdent();
        EXPECT_EQ(g.GetPaletteIdent(), ident) << EnumName(ident);
        // Only the all-grey tables set the grey flag; pSys16 and the special cubes hold coloured
        // entries.
        const bool grey = ident == pBlackWhite || ident == pSysGray4 || ident == pGray4 || ident == pGray16 ||
                          ident == pGray236 || ident == pGray256;
        EXPECT_EQ(g.GetGrayPalette(), grey) << EnumName(ident);
        // One entry changed: no longer that identity.
        g.SetPaletteEntry(1, RGB(1, 2, 3));
        EXPECT_EQ(g.GetPaletteIdent(), pUnknown);
        // Deriving again shows the edited table matches no fixed table, not merely that the stored
        // identity was cleared.
        g.DerivePaletteIdent();
        EXPECT_EQ(g.GetPaletteIdent(), pUnknown) << EnumName(ident);
    }
}

TEST(PGraphicPalette, DeriveRuleOrderAndEmptyCases) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf24Bit);
    g.DerivePaletteIdent();
    EXPECT_EQ(g.GetPaletteIdent(), pTrueColor);
    // A 24-bit image that carries entries derives pUnknown, not pTrueColor, so present entries
    // outweigh the pixel format.
    g.SetPaletteEntries({RGB(5, 5, 5)});
    g.DerivePaletteIdent();
    EXPECT_EQ(g.GetPaletteIdent(), pUnknown);
    EXPECT_FALSE(g.GetGrayPalette()); // never for 24 bits
    g.SetFormat(1, 1, pf8Bit);
    // An indexed format with zero entries derives pNone, and lookup then throws EPGNoPalette
    // rather than returning an index.
    g.SetPaletteCount(0);
    g.DerivePaletteIdent();
    EXPECT_EQ(g.GetPaletteIdent(), pNone);
    EXPECT_THROW(g.NearestColorIndex(clWhite), EPGNoPalette);
}

TEST(PGraphicPalette, SetPaletteIdentOnSmallFormatKeepsModelConsistent) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf4Bit);
    g.SetPaletteIdent(pSpecial252); // cut to 16 entries: the system colours
    // SetPaletteIdent keeps only the 2^4 entries a 4-bit format can index, and the reported
    // identity is that of the kept entries.
    EXPECT_EQ(g.GetPaletteCount(), 16);
    EXPECT_EQ(g.GetPaletteIdent(), pSys16);
}

// Unweighted matching on tables whose nearest entry has a closed form. The trailing comments give
// the sum R+G+B that decides the grey tables.
TEST(PGraphicPalette, NearestClosedForms) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf8Bit);
    g.SetPaletteIdent(pBlackWhite);
    g.SetRGBWeighting(false);
    // Black and white split the sum range 0..765 between 382 and 383.
    EXPECT_EQ(g.NearestColorIndex(RGB(127, 127, 128)), 0u); // grey 382
    EXPECT_EQ(g.NearestColorIndex(RGB(127, 128, 128)), 1u); // grey 383
    g.SetPaletteIdent(pSpecial125);
    // Red is the slowest index, 25 entries per level. 223 falls to red level 3 (index 75), and 224
    // reaches level 4 (index 100).
    EXPECT_EQ(g.NearestColorIndex(RGB(224, 0, 0)), 100u); // 224 counts as 225
    EXPECT_EQ(g.NearestColorIndex(RGB(223, 0, 0)), 75u);
    g.SetPaletteIdent(pSpecial216);
    // Green 26 still falls to level 0 while blue 27 reaches level 1, and red 255 takes the top
    // level 5: 5*36 + 0*6 + 1 = 181.
    EXPECT_EQ(g.NearestColorIndex(RGB(255, 26, 27)), 5u * 36 + 0 * 6 + 1);
    g.SetPaletteIdent(pSysGray4);
    // Splits on the sum: 192/193 between entries 0 and 1, 670/671 between entries 2 and 3, and 480
    // stays on entry 1.
    EXPECT_EQ(g.NearestColorIndex(RGB(64, 64, 64)), 0u);  // grey 192
    EXPECT_EQ(g.NearestColorIndex(RGB(64, 64, 65)), 1u);  // 193
    EXPECT_EQ(g.NearestColorIndex(RGB(160, 160, 160)), 1u); // 480
    EXPECT_EQ(g.NearestColorIndex(RGB(224, 223, 223)), 2u); // 670
    EXPECT_EQ(g.NearestColorIndex(RGB(224, 224, 223)), 3u);
    g.SetPaletteIdent(pGray256);
    // With weighting off, the grey level is the sum over three: (10 + 11 + 12) / 3 = 11.
    EXPECT_EQ(g.NearestColorIndex(RGB(10, 11, 12)), 11u);
    g.SetFormat(1, 1, pf24Bit);
    // In a 24-bit image the returned value is the colour value itself, with no palette involved.
    EXPECT_EQ(g.NearestColorIndex(RGB(10, 11, 12)), ColorValue(RGB(10, 11, 12)));
}

// Grey palettes answer the entry nearest the grey level.
TEST(PGraphicPalette, NearestGreyPalettesMatchTheirLevels) {
    for (TPaletteIdent ident : {pGray4, pGray16, pGray236, pGray256}) {
        TPixelGraphic g;
        g.SetFormat(1, 1, pf8Bit);
        g.SetPaletteIdent(ident);
        g.SetRGBWeighting(false);
        const auto& pal = FixedPalette(ident);
        for (int grey = 0; grey <= 765; ++grey) {
            // Spreads the sum over the three channels so it is exact; e.g. grey = 5 gives RGB(2,
            // 2, 1).
            const TColor c = RGB(grey / 3 + (grey % 3 > 0), grey / 3 + (grey % 3 > 1), grey / 3);
            ASSERT_EQ(GrayValue(c, false), grey);
            const std::uint32_t got = g.NearestColorIndex(c);
            // No entry is strictly nearer to grey / 3.
            const int d = std::abs(3 * GetRValue(pal[got]) - grey);
            // Distances are compared as 3*entry against the sum to stay in integers. The +1 lets
            // the chosen entry be one sum unit farther, so a tie may round either way.
            for (const TColor e : pal) ASSERT_GE(std::abs(3 * GetRValue(e) - grey) + 1, d) << EnumName(ident) << grey;
        }
    }
}

// The pSpecial252 candidate lists give exactly the brute-force nearest entry (lowest index on
// ties): every colour of a 1-in-3 lattice plus all cell boundaries.
TEST(PGraphicPalette, Special252CandidatesAreExact) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf8Bit);
    g.SetPaletteIdent(pSpecial252);
    const auto& pal = FixedPalette(pSpecial252);
    std::vector<int> levels;
    for (int v = 0; v < 256; v += 3) levels.push_back(v);
    // Adds the values on both sides of each cell edge between 32c+15 and 32c+16; e.g. c = 1 adds
    // 15, 16, 47 and 48. Values below 0 or above 255 are dropped.
    for (int c = 0; c < 9; ++c)
        for (int v : {32 * c - 17, 32 * c - 16, 32 * c + 15, 32 * c + 16})
            if (v >= 0 && v < 256) levels.push_back(v);
    std::size_t total = 0;
    // Adds up the list sizes over the 9 x 9 x 9 = 729 cells.
    for (int cell = 0; cell < 729; ++cell) total += Special252CandidatesForTest(cell).size();
    EXPECT_LT(total, 729u * 16); // a short list per cell, not the whole table
    for (int r : levels)
        for (int gr : levels)
            for (int b : levels) {
                const TColor c = RGB(r, gr, b);
                ASSERT_EQ(g.NearestColorIndex(c), BruteNearest(pal, c)) << r << "," << gr << "," << b;
            }
}

TEST(PGraphicPalette, Sys16UsesItsCandidateTable) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf4Bit);
    g.SetPaletteIdent(pSys16);
    // The cell numbers in the comments fit r*16 + g*4 + b with four bands per channel: white is
    // 3,3,3, which gives 63, and (250,10,10) is 3,0,0, which gives 48.
    EXPECT_EQ(g.NearestColorIndex(RGB(255, 255, 255)), 15u); // cell 63: 7, 15, 15
    // Light grey 200 is nearer entry 7 (0xC0C0C0) than white entry 15.
    EXPECT_EQ(g.NearestColorIndex(RGB(200, 200, 200)), 7u);
    EXPECT_EQ(g.NearestColorIndex(RGB(0, 0, 0)), 0u);
    EXPECT_EQ(g.NearestColorIndex(RGB(250, 10, 10)), 9u); // cell 48: 9 9 9
}

// A reference of the cube seeding: radius 0..4, entries in order, surface cells claimed.
std::vector<int> ReferenceCube(const std::vector<TColor>& pal) {
    // 65536 cells = 32 red x 64 green x 32 blue; -1 marks a cell that no entry has claimed.
    std::vector<int> cube(65536, -1);
    // Radius is the outer loop, so every entry claims its distance-0 cell before any entry claims
    // distance-1 cells. Within one radius the lower entry wins, because a claimed cell is never
    // overwritten.
    for (int radius = 0; radius <= 4; ++radius)
        for (std::size_t e = 0; e < pal.size(); ++e) {
            // Red and blue are divided by 8 and green by 4; e.g. RGB(200,10,10) lies in cell (25,
            // 2, 1).
            const int cr = GetRValue(pal[e]) / 8, cg = GetGValue(pal[e]) / 4, cb = GetBValue(pal[e]) / 8;
            for (int r = 0; r < 32; ++r)
                for (int gg = 0; gg < 64; ++gg)
                    for (int b = 0; b < 32; ++b) {
                        // Chebyshev distance, so each radius is the hollow surface of a cube
                        // around the entry's cell.
                        const int d = std::max({std::abs(r - cr), std::abs(gg - cg), std::abs(b - cb)});
                        // Cell index r*2048 + g*32 + b, since 2048 = 64 x 32.
                        int& cell = cube[r * 2048 + gg * 32 + b];
                        if (d == radius && cell < 0) cell = int(e);
                    }
        }
    return cube;
}

TEST(PGraphicPalette, UnknownPaletteCacheFollowsTheSeedingRule) {
    std::vector<TColor> pal = {RGB(200, 10, 10), RGB(10, 200, 10), RGB(10, 10, 200), RGB(128, 128, 128),
                               RGB(130, 130, 130), RGB(0, 0, 0), RGB(255, 255, 255)};
    TPixelGraphic g;
    g.SetFormat(1, 1, pf8Bit);
    g.SetPaletteEntries(pal);
    TPixelGraphic plain;
    plain.SetFormat(1, 1, pf8Bit);
    plain.SetPaletteEntries(pal);
    // plain has the cache off and must match brute force everywhere. g keeps the cache and is held
    // to the seeding rule.
    plain.SetUseColorCache(false);
    const std::vector<int> cube = ReferenceCube(pal);
    for (int r = 0; r < 256; r += 5)
        for (int gg = 0; gg < 256; gg += 3)
            for (int b = 0; b < 256; b += 5) {
                const TColor c = RGB(r, gg, b);
                const int seeded = cube[(r / 8) * 2048 + (gg / 4) * 32 + b / 8];
                const std::uint32_t exact = BruteNearest(pal, c);
                ASSERT_EQ(plain.NearestColorIndex(c), exact);
                // Cells farther than radius 4 from every entry have no reference value and are
                // checked only on plain.
                if (seeded >= 0) {
                    ASSERT_EQ(g.NearestColorIndex(c), std::uint32_t(seeded)) << r << "," << gg << "," << b;
                }
            }
    // A palette change reseeds the cube.
    g.SetPaletteEntry(0, RGB(0, 0, 255));
    // The new entry 0 equals the query exactly, so 0 is the only right answer after the cube is
    // seeded again.
    EXPECT_EQ(g.NearestColorIndex(RGB(0, 0, 255)), 0u);
}

TEST(PGraphicPalette, LastAnswerIsForgottenWhenThePaletteChanges) {
    TPixelGraphic g;
    g.SetFormat(1, 1, pf8Bit);
    g.SetPaletteEntries({RGB(0, 0, 0), RGB(255, 255, 255)});
    // The first query gives 1. The edits below keep the query the same but change its answer.
    EXPECT_EQ(g.NearestColorIndex(RGB(250, 250, 250)), 1u);
    g.SetPaletteEntry(1, RGB(0, 0, 1));
    g.SetPaletteEntry(0, RGB(255, 255, 255));
    // After the swap, entry 1 is RGB(0,0,1), so a remembered answer of 1 would now be wrong.
    EXPECT_EQ(g.NearestColorIndex(RGB(250, 250, 250)), 0u);
    g.SetPaletteIdent(pGray256);
    g.SetRGBWeighting(false);
    // Unweighted grey of pure red is 255 / 3 = 85.
    EXPECT_EQ(g.NearestColorIndex(RGB(255, 0, 0)), 85u);
    g.SetRGBWeighting(true);
    // Same colour and same palette, but the weighting flag alone changes the answer, so the flag
    // must also drop the remembered result.
    EXPECT_EQ(g.NearestColorIndex(RGB(255, 0, 0)), 76u);
}

TEST(PGraphicPalette, BackgroundThroughThePalette) {
    TPixelGraphic g;
    g.SetFormat(2, 2, pf4Bit);
    g.SetPaletteIdent(pSys16);
    g.SetBackGroundColor(RGB(0, 0, 250));
    // The background is stored as the nearest index: blue 250 maps to entry 12, and the colour
    // read back is that entry's RGB(0,0,255), not the value requested.
    EXPECT_EQ(g.BackGroundValue(), 12u);
    EXPECT_EQ(g.GetBackGroundColor(), RGB(0, 0, 255));
    g.Clear();
    // Clear fills every pixel with the background index.
    EXPECT_EQ(g.GetPixel(1, 1), 12u);
}

} // namespace
