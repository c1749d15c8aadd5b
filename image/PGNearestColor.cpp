// Fixed palettes, palette identities and the nearest-colour search of TPixelGraphic.
#include "image/PGraphic.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/Numbers.h"

namespace {

// The 16 pSys16 entries as 0xRRGGBB, in palette-index order. Both FixedPalettes and the pSys16
// branch of the nearest search index this array directly by palette index.
constexpr std::uint32_t kSys16Rgb[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
                                          0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// The 252 pSpecial252 entries as 0xRRGGBB, in palette-index order. The Special252Grid candidate
// lists store indexes into this order.
constexpr std::uint32_t kSpecial252Rgb[252] = {
0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x000040, 0x0000C0, 0x004000, 0x004040, 0x004080, 0x0040C0, 0x0040FF, 0x008040,
0x0080C0, 0x0080FF, 0x00C000, 0x00C040, 0x00C080, 0x00C0C0, 0x00C0FF, 0x00FF40, 0x00FF80, 0x00FFC0, 0x400000, 0x400040,
0x400080, 0x4000C0, 0x4000FF, 0x404000, 0x404040, 0x404080, 0x4040C0, 0x4040FF, 0x408000, 0x408040, 0x408080, 0x4080C0,
0x4080FF, 0x40C000, 0x40C040, 0x40C080, 0x40C0C0, 0x40C0FF, 0x40FF00, 0x40FF40, 0x40FF80, 0x40FFC0, 0x40FFFF, 0x800040,
0x8000C0, 0x8000FF, 0x804000, 0x804040, 0x804080, 0x8040C0, 0x8040FF, 0x808040, 0x8080C0, 0x8080FF, 0x80C000, 0x80C040,
0x80C080, 0x80C0C0, 0x80C0FF, 0x80FF00, 0x80FF40, 0x80FF80, 0x80FFC0, 0x80FFFF, 0xC00000, 0xC00040, 0xC00080, 0xC000C0,
0xC000FF, 0xC04000, 0xC04040, 0xC04080, 0xC040C0, 0xC040FF, 0xC08000, 0xC08040, 0xC08080, 0xC080C0, 0xC080FF, 0xC0C000,
0xC0C040, 0xC0C080, 0xC0C0FF, 0xC0FF00, 0xC0FF40, 0xC0FF80, 0xC0FFC0, 0xC0FFFF, 0xFF0040, 0xFF0080, 0xFF00C0, 0xFF4000,
0xFF4040, 0xFF4080, 0xFF40C0, 0xFF40FF, 0xFF8000, 0xFF8040, 0xFF8080, 0xFF80C0, 0xFF80FF, 0xFFC000, 0xFFC040, 0xFFC080,
0xFFC0C0, 0xFFC0FF, 0xFFFF40, 0xFFFF80, 0xFFFFC0, 0x202020, 0x606060, 0xA0A0A0, 0xE0E0E0, 0xFFE0FF, 0xE0E0FF, 0xE0FFFF,
0xE0FFE0, 0xFFFFE0, 0xFFE0E0, 0xFFC0E0, 0xE0C0FF, 0xC0E0FF, 0xC0FFE0, 0xE0FFC0, 0xFFE0C0, 0xE0C0E0, 0xC0C0E0, 0xC0E0E0,
0xC0E0C0, 0xE0E0C0, 0xE0C0C0, 0xFFA0C0, 0xFFA0E0, 0xFFA0FF, 0xE0A0FF, 0xC0A0FF, 0xA0A0FF, 0xA0C0FF, 0xA0E0FF, 0xA0FFFF,
0xA0FFE0, 0xA0FFC0, 0xA0FFA0, 0xC0FFA0, 0xE0FFA0, 0xFFFFA0, 0xFFE0A0, 0xFFC0A0, 0xFFA0A0, 0xE0A0C0, 0xE0A0E0, 0xC0A0E0,
0xA0A0E0, 0xA0C0E0, 0xA0E0E0, 0xA0E0C0, 0xA0E0A0, 0xC0E0A0, 0xE0E0A0, 0xE0C0A0, 0xE0A0A0, 0xFF80A0, 0xFF80E0, 0xE080FF,
0xA080FF, 0x80A0FF, 0x80E0FF, 0x80FFE0, 0x80FFA0, 0xA0FF80, 0xE0FF80, 0xFFE080, 0xFFA080, 0xC0A0C0, 0xA0A0C0, 0xA0C0C0,
0xA0C0A0, 0xC0C0A0, 0xC0A0A0, 0xE080A0, 0xE080C0, 0xE080E0, 0xC080E0, 0xA080E0, 0x8080E0, 0x80A0E0, 0x80C0E0, 0x80E0E0,
0x80E0C0, 0x80E0A0, 0x80E080, 0xA0E080, 0xC0E080, 0xE0E080, 0xE0C080, 0xE0A080, 0xE08080, 0xFF6080, 0xFF60A0, 0xFF60C0,
0xFF60E0, 0xFF60FF, 0xE060FF, 0xC060FF, 0xA060FF, 0x8060FF, 0x6060FF, 0x6080FF, 0x60A0FF, 0x60C0FF, 0x60E0FF, 0x60FFFF,
0x60FFE0, 0x60FFC0, 0x60FFA0, 0x60FF80, 0x60FF60, 0x80FF60, 0xA0FF60, 0xC0FF60, 0xE0FF60, 0xFFFF60, 0xFFE060, 0xFFC060,
0xFFA060, 0xFF8060, 0xFF6060, 0xC080A0, 0xA080C0, 0x80A0C0, 0x80C0A0, 0xA0C080, 0xC0A080, 0xE06080, 0xE060A0, 0xE060C0,
};

// pSys16: three candidate entries per 64-cell (R div 64, G div 64, B div 64).
constexpr std::uint8_t kSys16Candidates[64][3] = {
{0, 0, 0}, {4, 4, 4}, {4, 4, 4}, {12, 12, 12}, 
{2, 2, 2}, {6, 6, 6}, {6, 6, 6}, {6, 12, 12}, 
{2, 2, 2}, {6, 6, 6}, {6, 6, 6}, {6, 14, 14}, 
{10, 10, 10}, {6, 10, 10}, {6, 14, 14}, {14, 14, 14}, 
{1, 1, 1}, {5, 5, 5}, {5, 5, 5}, {5, 12, 12}, 
{3, 3, 3}, {8, 8, 8}, {8, 8, 8}, {8, 12, 12}, 
{3, 3, 3}, {8, 8, 8}, {8, 8, 8}, {7, 8, 14}, 
{3, 10, 10}, {8, 10, 10}, {7, 8, 14}, {7, 14, 14}, 
{1, 1, 1}, {5, 5, 5}, {5, 5, 5}, {5, 13, 13}, 
{3, 3, 3}, {8, 8, 8}, {8, 8, 8}, {7, 8, 13}, 
{3, 3, 3}, {8, 8, 8}, {7, 8, 8}, {7, 7, 7}, 
{3, 11, 11}, {7, 8, 11}, {7, 7, 7}, {7, 7, 7}, 
{9, 9, 9}, {5, 9, 9}, {5, 13, 13}, {13, 13, 13}, 
{3, 9, 9}, {8, 9, 9}, {7, 8, 13}, {7, 13, 13}, 
{3, 11, 11}, {7, 8, 11}, {7, 7, 7}, {7, 7, 7}, 
{11, 11, 11}, {7, 11, 11}, {7, 7, 7}, {7, 15, 15}, 
};

// Splits the packed value into bytes for RGB. For example, 0x804020 gives R 0x80, G 0x40 and B
// 0x20.
constexpr TColor FromRgb(std::uint32_t rrggbb) { return RGB(rrggbb >> 16, (rrggbb >> 8) & 0xFF, rrggbb & 0xFF); }

// Builds levels^3 entries with b varying fastest, so entry = r*levels^2 + g*levels + b. Each level
// is v*255/divisor rounded up. With levels 6 and divisor 5, v=1 gives (255+4)/5 = 51 and v=5 gives
// 255.
std::vector<TColor> Cube(int levels, int divisor) {
    std::vector<TColor> p;
    for (int r = 0; r < levels; ++r)
        for (int g = 0; g < levels; ++g)
            for (int b = 0; b < levels; ++b)
                p.push_back(RGB((r * 255 + divisor - 1) / divisor, (g * 255 + divisor - 1) / divisor,
                                (b * 255 + divisor - 1) / divisor));
    return p;
}

// Calls level once for each index 0..count-1, so entry i is the grey RGB(v, v, v) with v =
// level(i). Each value must stay within 0..255.
std::vector<TColor> Grays(int count, auto level) {
    std::vector<TColor> p;
    for (int i = 0; i < count; ++i) {
        const int v = level(i);
        p.push_back(RGB(v, v, v));
    }
    return p;
}

// Spreads 0..235 over 0..255. For i=0 the quotient is just below 0 and i=235 comes out just below
// 255, and both are rounded by platform::Round. For i=1 the quotient is about 1.085.
int Gray236Level(int i) { return int(platform::Round((255.0L * i - 0.0851063829787234L) / 235.0L)); }

// Holds each fixed palette at the slot of its TPaletteIdent value, built once by the constructor.
// The slots of pNone, pTrueColor and pUnknown stay empty.
struct FixedPalettes {
    std::vector<TColor> byIdent[pSpecial252 + 1];
    FixedPalettes() {
        byIdent[pBlackWhite] = {clBlack, clWhite};
        byIdent[pSysGray4] = {FromRgb(0x000000), FromRgb(0x808080), FromRgb(0xC0C0C0), FromRgb(0xFFFFFF)};
        for (std::uint32_t c : kSys16Rgb) byIdent[pSys16].push_back(FromRgb(c));
        // Levels 0, 85, 170 and 255.
        byIdent[pGray4] = Grays(4, [](int i) { return i * 255 / 3; });
        // Steps of 17, from 0 to 255.
        byIdent[pGray16] = Grays(16, [](int i) { return i * 255 / 15; });
        byIdent[pGray236] = Grays(236, Gray236Level);
        byIdent[pGray256] = Grays(256, [](int i) { return i; });
        // Levels (v * 255 + 3) div 4 and (v * 255 + 4) div 5.
        byIdent[pSpecial125] = Cube(5, 4);
        // Levels 0, 51, 102, 153, 204 and 255, the same steps the pSpecial216 search divides by.
        // The pSpecial125 cube above gives 0, 64, 128, 192 and 255.
        byIdent[pSpecial216] = Cube(6, 5);
        for (std::uint32_t c : kSpecial252Rgb) byIdent[pSpecial252].push_back(FromRgb(c));
    }
};

// Built on first use. A function-local static is initialised exactly once, even when several
// threads reach it together.
const FixedPalettes& Palettes() {
    static const FixedPalettes p;
    return p;
}

// Squared RGB distance, at most 3*255^2 = 195075, so int holds it. Comparing squares ranks the
// same as comparing distances.
inline int Dist2(TColor a, TColor b) {
    const int dr = GetRValue(a) - GetRValue(b), dg = GetGValue(a) - GetGValue(b), db = GetBValue(a) - GetBValue(b);
    return dr * dr + dg * dg + db * db;
}

// pGray236: the entry whose level is nearest to grey / 3, the lower index on ties; by grey 0..765.
const std::array<std::uint8_t, 766>& Gray236Answers() {
    // Compares 3*level with g instead of dividing g by 3, which keeps the test exact in integers.
    // The strict < keeps the lower index on ties. For example, g=4 gives d=4 for level 0, 1 for
    // level 1 and 2 for level 2, so the answer is 1.
    static const auto table = [] {
        std::array<std::uint8_t, 766> t{};
        for (int g = 0; g <= 765; ++g) {
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < 236; ++i) {
                const int d = std::abs(3 * Gray236Level(i) - g);
                if (d < bestD) bestD = d, best = i;
            }
            t[g] = std::uint8_t(best);
        }
        return t;
    }();
    return table;
}

// pSpecial252: candidate lists over a 9 x 9 x 9 grid of cells (channel (v + 16) div 32).
// A cell lists every entry that can be nearest to some colour of the cell, in index order,
// so the first strictly nearest candidate is the exact nearest entry (lowest index on ties).
// An entry is dropped when it is farther than the best worst case of the cell everywhere, or
// when a lower entry is at least as near at every corner of the cell (the difference of two
// squared distances is linear, so corners decide).
struct Special252Grid {
    // start[cell] to start[cell+1] bounds each cell's candidates. The last entry closes the range
    // of the final cell.
    std::vector<std::uint16_t> start; // 730 offsets into list
    std::vector<std::uint8_t> list;

    // Returns the values v with (v+16)/32 == c. So c=0 covers 0..15, c=1 covers 16..47, and c=8
    // covers 240..255 after clamping.
    static void CellRange(int c, int& lo, int& hi) {
        lo = std::max(0, 32 * c - 16);
        hi = std::min(255, 32 * c + 15);
    }

    // Cells are visited with b fastest, so a cell's position is cr*81 + cg*9 + cb. This is the
    // same index NearestColorIndexSlow computes.
    Special252Grid() {
        const std::vector<TColor>& pal = Palettes().byIdent[pSpecial252];
        start.reserve(730);
        for (int cr = 0; cr < 9; ++cr)
            for (int cg = 0; cg < 9; ++cg)
                for (int cb = 0; cb < 9; ++cb) {
                    // The offset is recorded before AddCell appends, so it points at this cell's
                    // first candidate.
                    start.push_back(std::uint16_t(list.size()));
                    int lo[3], hi[3];
                    CellRange(cr, lo[0], hi[0]);
                    CellRange(cg, lo[1], hi[1]);
                    CellRange(cb, lo[2], hi[2]);
                    AddCell(pal, lo, hi);
                }
        // A closing offset, so start[728 + 1] exists for the last cell.
        start.push_back(std::uint16_t(list.size()));
    }

    // minD[e] is the smallest and maxD[e] the largest squared distance from entry e to any point
    // of the box. bound is the least maxD, so every point has some entry within bound. An entry
    // whose minD exceeds bound is therefore never nearest there.
    void AddCell(const std::vector<TColor>& pal, const int lo[3], const int hi[3]) {
        auto ch = [](TColor c, int k) { return k == 0 ? GetRValue(c) : k == 1 ? GetGValue(c) : GetBValue(c); };
        const int n = int(pal.size());
        std::vector<long> minD(n), maxD(n);
        long bound = 1L << 40;
        for (int e = 0; e < n; ++e) {
            long mn = 0, mx = 0;
            for (int k = 0; k < 3; ++k) {
                const int v = ch(pal[e], k);
                // dIn is the distance from v to the interval [lo, hi], and 0 when v lies inside
                // it. dOut is the distance to the farther end.
                const int dIn = v < lo[k] ? lo[k] - v : v > hi[k] ? v - hi[k] : 0;
                const int dOut = std::max(std::abs(v - lo[k]), std::abs(v - hi[k]));
                mn += long(dIn) * dIn;
                mx += long(dOut) * dOut;
            }
            minD[e] = mn;
            maxD[e] = mx;
            bound = std::min(bound, mx);
        }
        for (int e = 0; e < n; ++e) {
            if (minD[e] > bound) continue;
            bool dominated = false;
            // Leaving pruned entries out as dominators can only keep extra candidates. It never
            // removes the true nearest entry.
            for (int f = 0; f < n && !dominated; ++f) {
                if (f == e || minD[f] > bound) continue;
                // d(e) - d(f) over the corners: e is never chosen when this is > 0 everywhere
                // (or >= 0 everywhere with f the lower index).
                long least = 1L << 40;
                for (int corner = 0; corner < 8; ++corner) {
                    long diff = 0;
                    for (int k = 0; k < 3; ++k) {
                        // Bit k of corner picks hi or lo on channel k, so corners 0..7 cover all
                        // eight box corners.
                        const int p = (corner >> k) & 1 ? hi[k] : lo[k];
                        const int de = p - ch(pal[e], k), df = p - ch(pal[f], k);
                        diff += long(de) * de - long(df) * df;
                    }
                    least = std::min(least, diff);
                }
                // least > 0 means f is strictly nearer at every corner, and so everywhere in the
                // box. least == 0 with f lower means e never wins outright and loses ties by
                // index.
                dominated = least > 0 || (least == 0 && f < e);
            }
            // Appended in ascending index order, which the strict < in the pSpecial252 lookup
            // relies on for lowest-index ties.
            if (!dominated) list.push_back(std::uint8_t(e));
        }
    }
};

const Special252Grid& Special252() {
    static const Special252Grid grid;
    return grid;
}

} // namespace

// Identities outside pBlackWhite..pSpecial252 get a shared empty vector, so comparing a palette
// with it matches only an empty palette.
const std::vector<TColor>& FixedPalette(TPaletteIdent Ident) {
    static const std::vector<TColor> none;
    return Ident >= pBlackWhite && Ident <= pSpecial252 ? Palettes().byIdent[Ident] : none;
}

// Cell must be in 0..728 (cr*81 + cg*9 + cb). Returns that cell's candidate indexes in ascending
// order.
std::vector<std::uint8_t> Special252CandidatesForTest(int Cell) {
    const Special252Grid& g = Special252();
    return std::vector<std::uint8_t>(g.list.begin() + g.start[Cell], g.list.begin() + g.start[Cell + 1]);
}

// ---- Enumeration names ----

namespace {
// Each table lists names in enum order, so a value indexes its name and Lookup turns a position
// back into the enum with E(i).
constexpr const char* kIdentNames[] = {"pNone",     "pTrueColor", "pUnknown",    "pBlackWhite", "pSysGray4",
                                       "pSys16",    "pGray4",     "pGray16",     "pGray236",    "pGray256",
                                       "pSpecial125", "pSpecial216", "pSpecial252", "pOptimized252Sys16", "pSource"};
constexpr const char* kWarningNames[] = {"pgwaIgnore", "pgwaOKBox", "pgwaOKCancelBox", "pgwaRaise"};
constexpr const char* kStretchNames[] = {"smFast", "smMedium", "smPrecise"};

// Matches the full length without regard to case, and the first match wins. For example, "PSYS16"
// gives pSys16, and an unknown name gives nullopt.
template <class E, std::size_t N>
std::optional<E> Lookup(const char* const (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        std::string_view n = names[i];
        if (n.size() == name.size() &&
            std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
            return E(i);
    }
    return std::nullopt;
}
} // namespace

// A value past the last name gives an empty string instead of reading beyond the table.
const char* EnumName(TPaletteIdent v) { return v <= pSource ? kIdentNames[v] : ""; }
const char* EnumName(TPGWarningAction v) { return v <= pgwaRaise ? kWarningNames[v] : ""; }
const char* EnumName(TStretchMode v) { return v <= smPrecise ? kStretchNames[v] : ""; }
template <>
std::optional<TPaletteIdent> EnumFromName<TPaletteIdent>(std::string_view name) {
    return Lookup<TPaletteIdent>(kIdentNames, name);
}
template <>
std::optional<TPGWarningAction> EnumFromName<TPGWarningAction>(std::string_view name) {
    return Lookup<TPGWarningAction>(kWarningNames, name);
}
template <>
std::optional<TStretchMode> EnumFromName<TStretchMode>(std::string_view name) {
    return Lookup<TStretchMode>(kStretchNames, name);
}

// The texts are consecutive from index 8, one per TPGColorRes value.
std::string ColorResText(TPGColorRes c) { return PGText(8 + int(c)); }

// ---- Palette identity ----

void TPixelGraphic::DerivePaletteIdent() {
    // An empty palette counts as grey because all_of is true on an empty range. A 24-bit image is
    // never grey.
    grayPalette_ = pixelFormat_ != pf24Bit &&
                   std::all_of(palette_.begin(), palette_.end(), [](TColor c) {
                       return GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c);
                   });
    // Rule order matters: four even greys are pGray4 before pSysGray4 is tried.
    static constexpr TPaletteIdent kOrder[] = {pBlackWhite, pGray4,      pSysGray4,   pGray16,    pGray236,
                                               pGray256,    pSys16,      pSpecial216, pSpecial125, pSpecial252};
    // This is the result when no fixed table matches. Every candidate table is non-empty, so an
    // empty palette keeps pTrueColor for 24 bits and pNone otherwise.
    TPaletteIdent ident = palette_.empty() ? (pixelFormat_ == pf24Bit ? pTrueColor : pNone) : pUnknown;
    // Vector equality, so size, order and every entry must match exactly.
    for (TPaletteIdent candidate : kOrder)
        if (palette_ == FixedPalette(candidate)) {
            ident = candidate;
            break;
        }
    // Only a real change marks the palette and cube as stale, so repeated calls keep the seeded
    // cube.
    if (ident != paletteIdent_) {
        paletteIdent_ = ident;
        paletteChanged_ = true;
        cacheStale_ = true;
    }
}

// ---- Nearest colour ----

std::uint32_t TPixelGraphic::NearestColorIndexSlow(TColor Color) {
    // Each fixed identity is answered with closed-form arithmetic or a precomputed candidate list.
    // Any other palette uses the cube or a full scan.
    const int r = GetRValue(Color), g = GetGValue(Color), b = GetBValue(Color);
    std::uint32_t answer = 0;
    switch (paletteIdent_) {
    case pNone: throw EPGNoPalette(PGText(2));
    case pTrueColor: answer = ColorValue(Color); break;
    // Grey runs 0..765. Values 0..382 give 0 and 383..765 give 1, which splits at the midpoint
    // 382.5.
    case pBlackWhite: answer = (GrayValue(Color, rgbWeighting_) + 1) / 384; break;
    case pSysGray4: {
        const int grey = GrayValue(Color, rgbWeighting_);
        answer = grey <= 192 ? 0 : grey <= 480 ? 1 : grey <= 670 ? 2 : 3;
        break;
    }
    // Scaled by 3 the levels are 0, 255, 510 and 765. Adding 127 splits at the midpoints, so g=127
    // gives 0 and g=128 gives 1.
    case pGray4: answer = (GrayValue(Color, rgbWeighting_) + 127) / 255; break;
    // The scaled levels step by 51. g=25 gives 0 and g=26 gives 1.
    case pGray16: answer = (GrayValue(Color, rgbWeighting_) + 25) / 51; break;
    case pGray236: answer = Gray236Answers()[GrayValue(Color, rgbWeighting_)]; break;
    // Level i scaled by 3 is 3i. g=1 gives 0 and g=2 gives 1, because 2 is 1 away from 3 and 2
    // away from 0.
    case pGray256: answer = (GrayValue(Color, rgbWeighting_) + 1) / 3; break;
    case pSpecial125: {
        // (v+31)/64 picks the nearer of 0, 64, 128, 192 and 255, with ties going to the lower
        // level. The last gap is only 63 wide, so v=224 (31 from 255, 32 from 192) is raised to
        // 225 to reach level 4.
        auto level = [](int v) { return ((v == 224 ? 225 : v) + 31) / 64; };
        answer = level(r) * 25 + level(g) * 5 + level(b);
        break;
    }
    // (v+24)/51 rounds to the nearest multiple of 51. v=25 gives 0 and v=26 gives 1, and the index
    // follows the Cube order r*36 + g*6 + b.
    case pSpecial216: answer = (r + 24) / 51 * 36 + (g + 24) / 51 * 6 + (b + 24) / 51; break;
    case pSys16: {
        // The cell (r/64)*16 + (g/64)*4 + b/64 lies in 0..63, matching the kSys16Candidates
        // layout. Repeated candidates are skipped, and the strict < keeps the earlier one on ties.
        const std::uint8_t* c = kSys16Candidates[(r / 64) * 16 + (g / 64) * 4 + b / 64];
        answer = c[0];
        int best = Dist2(Color, FromRgb(kSys16Rgb[c[0]]));
        for (int i = 1; i < 3; ++i)
            if (c[i] != c[i - 1]) {
                const int d = Dist2(Color, FromRgb(kSys16Rgb[c[i]]));
                if (d < best) best = d, answer = c[i];
            }
        break;
    }
    case pSpecial252: {
        const Special252Grid& grid = Special252();
        // The same cell order as the Special252Grid constructor. best starts above the largest
        // possible distance (195075), so the first candidate is always taken.
        const int cell = ((r + 16) / 32) * 81 + ((g + 16) / 32) * 9 + (b + 16) / 32;
        const TColor* table = Palettes().byIdent[pSpecial252].data();
        int best = 1 << 30;
        for (int i = grid.start[cell]; i < grid.start[cell + 1]; ++i) {
            const int d = Dist2(Color, table[grid.list[i]]);
            if (d < best) best = d, answer = grid.list[i];
        }
        break;
    }
    // Covers pUnknown and any identity without its own case.
    default: answer = useColorCache_ ? NearestInCube(Color) : NearestExhaustive(Color); break;
    }
    // Reached only on success. pNone throws first and leaves the previous pair as it was.
    lastColor_ = Color;
    lastAnswer_ = answer;
    paletteChanged_ = false;
    return answer;
}

// Returns the lowest index among equal distances, and 0 for an empty palette.
std::uint32_t TPixelGraphic::NearestExhaustive(TColor Color) const {
    std::uint32_t best = 0;
    int bestD = 1 << 30;
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const int d = Dist2(Color, palette_[i]);
        if (d < bestD) bestD = d, best = std::uint32_t(i);
    }
    return best;
}

namespace {
// r and b take 5 bits and g takes 6, so the index fills 0..65535 with no gaps. For example, (31,
// 63, 31) gives 63488 + 2016 + 31 = 65535.
constexpr int CubeCell(int r, int g, int b) { return r * 2048 + g * 32 + b; }
} // namespace

// Seeds the 32 x 64 x 32 answer cube: for radius 0 to 4, each entry in order claims the free
// cells on the surface of the cube of that radius around its own cell.
void TPixelGraphic::SeedColorCube() {
    // Allocated once and reused on every reseed. One bit per cell marks a filled cell: 65536 bits
    // = 1024 words.
    if (!cube_) {
        cube_ = std::make_unique<std::uint8_t[]>(65536);
        cubeFilled_ = std::make_unique<std::uint64_t[]>(65536 / 64);
    }
    // Only the filled bits are cleared. Old cube_ bytes stay but are not read until their bit is
    // set again.
    std::memset(cubeFilled_.get(), 0, 65536 / 8);
    // The first claim wins. A cell belongs to the entry whose own cell is nearest in per-axis cell
    // steps (at most 4), with the lower index winning at equal steps.
    auto claim = [&](int r, int g, int b, std::uint8_t index) {
        const int cell = CubeCell(r, g, b);
        std::uint64_t& word = cubeFilled_[cell >> 6];
        const std::uint64_t bit = std::uint64_t(1) << (cell & 63);
        if (!(word & bit)) {
            word |= bit;
            cube_[cell] = index;
        }
    };
    // Capped at 256 because the cube stores indexes as bytes.
    const int n = std::min<int>(int(palette_.size()), 256);
    for (int radius = 0; radius <= 4; ++radius)
        for (int e = 0; e < n; ++e) {
            // Uses the same divisions as NearestInCube, so both agree on each entry's own cell.
            const int cr = GetRValue(palette_[e]) / 8, cg = GetGValue(palette_[e]) / 4, cb = GetBValue(palette_[e]) / 8;
            for (int r = std::max(0, cr - radius); r <= std::min(31, cr + radius); ++r)
                for (int g = std::max(0, cg - radius); g <= std::min(63, cg + radius); ++g) {
                    // When r or g is at the radius the whole b range lies on the shell. Otherwise
                    // only the two b ends do.
                    const bool onFace = std::abs(r - cr) == radius || std::abs(g - cg) == radius;
                    // Inside the r/g faces only the two b faces lie on the surface.
                    if (onFace) {
                        for (int b = std::max(0, cb - radius); b <= std::min(31, cb + radius); ++b)
                            claim(r, g, b, std::uint8_t(e));
                    } else {
                        if (cb - radius >= 0) claim(r, g, cb - radius, std::uint8_t(e));
                        // At radius 0 both b faces are the same cell.
                        if (radius > 0 && cb + radius <= 31) claim(r, g, cb + radius, std::uint8_t(e));
                    }
                }
        }
    cacheStale_ = false;
}

// The first lookup after a palette change reseeds the cube. Cells left unfilled (beyond radius 4)
// get the exact answer for the first colour seen in them, and later colours in the same cell reuse
// it.
std::uint32_t TPixelGraphic::NearestInCube(TColor Color) {
    if (cacheStale_) SeedColorCube();
    const int cell = CubeCell(GetRValue(Color) / 8, GetGValue(Color) / 4, GetBValue(Color) / 8);
    std::uint64_t& word = cubeFilled_[cell >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (cell & 63);
    if (!(word & bit)) {
        cube_[cell] = std::uint8_t(NearestExhaustive(Color));
        word |= bit;
    }
    return cube_[cell];
}
