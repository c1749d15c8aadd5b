// The filter base and the per-colour logic of the colour filters.
#include "image/ops/PGFilter.h"

#include "image/PGraphic.h"
#include "image/ops/ColorModels.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

// Each BeginFilter override here calls this first, so FSource is set before the pixel methods read
// it; EndFilter sets it back to null.
void TPGFilter::BeginFilter(TPixelGraphic* Source) { FSource = Source; }
// The base turns every pixel black; FilterRow in the rows file calls this for each pixel unless a
// subclass overrides it.
TColor TPGFilter::FilterPixel(int, int) { return clBlack; }
void TPGFilter::EndFilter() { FSource = nullptr; }
bool TPGFilter::CanFilterPalette() { return false; }
TColor TPGFilter::FilterColor(TColor Color) { return Color; }

// Sizes the memo to 2^16 slots, all zero; Get tags a slot with key + 1, so a zeroed slot matches
// no colour whose key + 1 is nonzero.
void TPGColorMemo::Clear() { slots_.assign(std::size_t{1} << kBits, 0); }

namespace {

// Clamping before narrowing makes out-of-range values saturate instead of wrapping: 300 gives 255,
// -4 gives 0.
std::uint8_t ClampByte(std::int64_t v) { return static_cast<std::uint8_t>(std::clamp<std::int64_t>(v, 0, 255)); }

// round(255 * v) clamped to a byte.
std::uint8_t Level(long double v) { return ClampByte(platform::Round(255 * v)); }

// A 256-entry table read between entries: x in 0..255 (x = 255 reads the last entry alone).
long double Blend(const std::array<std::uint8_t, 256>& t, long double x) {
    const long double fl = std::floor(x);
    const int p = std::clamp(static_cast<int>(fl), 0, 255);
    // Without this, x = 255 would read t[256], one past the end.
    if (p >= 255) return t[255] / 255.0L;
    // The fraction between neighbouring entries, e.g. x = 10.25 gives (0.75 * t[10] + 0.25 *
    // t[11]) / 255.
    const long double f = x - p;
    return ((1 - f) * t[p] + f * t[p + 1]) / 255;
}

// The hue through the wrapping hue table (index 128 is hue 0); H is defined.
long double MapHue(const std::array<std::uint8_t, 256>& t, long double H) {
    // Degrees become table units, so H = 0 lands on 128; H = 180 gives 256, which wraps to 0.
    long double h = (H + 180) * 256 / 360;
    if (h >= 256) h -= 256;
    const int p = std::clamp(static_cast<int>(std::floor(h)), 0, 255);
    const long double f = h - p;
    const int a = t[p];
    // The last entry interpolates towards entry 0, because the table wraps.
    int e = t[p == 255 ? 0 : p + 1];
    // Interpolate the short way round the circle: with a = 250 and e = 5, e becomes 261, so the
    // blend runs from 250 to 261 instead of back down through 128.
    if (e - a > 128) e -= 256;
    if (a - e > 128) e += 256;
    // Back to degrees; an unwrapped e can push the result outside 0..360, so it is folded back
    // once.
    long double nh = ((1 - f) * a + f * e) * 360 / 256 - 180;
    if (nh < 0)
        nh += 360;
    else if (nh > 360)
        nh -= 360;
    return nh;
}

} // namespace

TColor TNegativeFilter::FilterColor(TColor Color) { return ColorFromValue(ColorValue(Color) ^ 0xFFFFFFu); }

TColor TGrayScaleFilter::FilterColor(TColor Color) {
    const int g = GrayValue(Color, FRGBWeighting) / 3;
    return RGB(g, g, g);
}

TBCGFilter::TBCGFilter() {
    for (int i = 0; i < 256; ++i) Table[i] = static_cast<std::uint8_t>(i);
}

void TBCGFilter::BeginFilter(TPixelGraphic* Source) {
    TPGFilter::BeginFilter(Source);
    for (int i = 0; i < 256; ++i) {
        const long double d = Power(i / 255.0L, Gamma);
        // Gamma first, then contrast about the midpoint 127.5, then brightness as a percent of
        // 255. With the defaults, i = 0 gives 2.55, stored as 3.
        long double e = (255 * d - 127.5L) * Contrast + 127.5L + Brightness * 255.0L / 100;
        e = std::clamp(e, -1.0L, 256.0L);
        Table[i] = ClampByte(platform::Round(e));
    }
    // The rebuilt table makes remembered colours stale.
    memo_.Clear();
}

TColor TBCGFilter::FilterColor(TColor Color) {
    // Without UseY, each channel indexes the table. With UseY, only 255 * Y goes through Blend,
    // which interpolates because Y is fractional.
    if (!UseY) return RGB(Table[GetRValue(Color)], Table[GetGValue(Color)], Table[GetBValue(Color)]);
    long double Y, Cb, Cr, R, G, B;
    RGBToYCbCr(GetRValue(Color) / 255.0L, GetGValue(Color) / 255.0L, GetBValue(Color) / 255.0L, Y, Cb, Cr);
    YCbCrToRGB(Blend(Table, 255 * Y), Cb, Cr, R, G, B);
    return RGB(Level(R), Level(G), Level(B));
}

TXXXFilter::TXXXFilter() {
    for (int i = 0; i < 256; ++i) T0[i] = T1[i] = T2[i] = static_cast<std::uint8_t>(i);
}

TColor TRGBFilter::FilterColor(TColor Color) {
    return RGB(T0[GetRValue(Color)], T1[GetGValue(Color)], T2[GetBValue(Color)]);
}

TColor TCMYFilter::FilterColor(TColor Color) {
    // The tables work on complements: R = 200 reads T0[55], and identity tables give 200 back.
    return RGB(255 - T0[255 - GetRValue(Color)], 255 - T1[255 - GetGValue(Color)], 255 - T2[255 - GetBValue(Color)]);
}

void THLSFilter::BeginFilter(TPixelGraphic* Source) {
    TPGFilter::BeginFilter(Source);
    // The tables may have changed since the last run, so the remembered colours are dropped.
    memo_.Clear();
}

TColor THLSFilter::FilterColor(TColor Color) {
    long double H, L, S, R, G, B;
    RGBToHLS(GetRValue(Color) / 255.0L, GetGValue(Color) / 255.0L, GetBValue(Color) / 255.0L, H, L, S);
    // MapHue needs a defined hue, so an undefined one passes through unchanged.
    if (H != HueUndefined) H = MapHue(T0, H);
    L = Blend(T1, 255 * L);
    S = Blend(T2, 255 * S);
    // A colour with zero saturation or no hue is made fully grey, so HLSToRGB never gets a hue
    // with zero saturation.
    if (S == 0 || H == HueUndefined) S = 0, H = HueUndefined;
    HLSToRGB(H, L, S, R, G, B);
    return RGB(Level(R), Level(G), Level(B));
}

void THSVFilter::BeginFilter(TPixelGraphic* Source) {
    TPGFilter::BeginFilter(Source);
    memo_.Clear();
}

TColor THSVFilter::FilterColor(TColor Color) {
    long double H, S, V, R, G, B;
    RGBToHSV(GetRValue(Color) / 255.0L, GetGValue(Color) / 255.0L, GetBValue(Color) / 255.0L, H, S, V);
    if (H != HueUndefined) H = MapHue(T0, H);
    S = Blend(T1, 255 * S);
    // This is done before V is mapped, because only S and H decide it.
    if (S == 0 || H == HueUndefined) S = 0, H = HueUndefined;
    V = Blend(T2, 255 * V);
    HSVToRGB(H, S, V, R, G, B);
    return RGB(Level(R), Level(G), Level(B));
}
