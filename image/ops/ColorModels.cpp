/*
 * Converts colours between RGB and HSV, HLS, YCbCr and CMY. HSV and HLS compute hue with the same
 * sector formula. A grey input gives HueUndefined, and the reverse conversions accept zero
 * saturation only together with that marker. YCbCr uses fixed linear coefficients, and CMY is the
 * byte complement of RGB.
 */
#include "image/ops/ColorModels.h"

#include "image/MessageTable.h"

#include <algorithm>
#include <cmath>

namespace {

// Hue in degrees from the channel that holds the maximum; d = max - min > 0.
long double HueOf(long double R, long double G, long double B, long double max, long double d) {
    // Example: R=1, G=0.5, B=0 gives max 1 and d 1, so h = 0.5 and 30 degrees. R=1, G=0, B=0.5
    // gives -30 degrees, which wraps to 330.
    long double h;
    // When two channels tie for the maximum, the earlier test wins, so red takes precedence over
    // green and green over blue.
    if (R == max)
        h = (G - B) / d;
    else if (G == max)
        h = 2 + (B - R) / d;
    else
        h = 4 + (R - G) / d;
    h *= 60;
    if (h < 0) h += 360;
    return h;
}

// With zero saturation the colour is grey at the given level, but only if the hue is the undefined
// marker.
void GreyOrRaise(long double H, long double level, long double& R, long double& G, long double& B) {
    if (H != HueUndefined) throw EPGSaturationHue(PGText(40));
    R = G = B = level;
}

} // namespace

void RGBToHSV(long double R, long double G, long double B, long double& H, long double& S, long double& V) {
    const long double max = std::max({R, G, B});
    const long double min = std::min({R, G, B});
    V = max;
    // A black input (max 0) takes saturation 0, which avoids dividing by zero and marks the hue
    // undefined.
    S = max == 0 ? 0 : (max - min) / max;
    H = S == 0 ? HueUndefined : HueOf(R, G, B, max, max - min);
}

void HSVToRGB(long double H, long double S, long double V, long double& R, long double& G, long double& B) {
    if (S == 0) return GreyOrRaise(H, V, R, G, B);
    // Subtracting 360 is exact in extended precision, so fmodl equals repeated subtraction.
    if (H >= 360) H = std::fmod(H, 360.0L);
    // i is the 60-degree sector and f the position within it. For H=200, i=3 and f is about 0.33,
    // which gives (p, q, V).
    const int i = static_cast<int>(std::floor(H / 60));
    const long double f = H / 60 - i;
    const long double p = V * (1 - S);
    const long double q = V * (1 - S * f);
    const long double t = V * (1 - S * (1 - f));
    switch (i) {
    case 0: R = V, G = t, B = p; break;
    case 1: R = q, G = V, B = p; break;
    case 2: R = p, G = V, B = t; break;
    case 3: R = p, G = q, B = V; break;
    case 4: R = t, G = p, B = V; break;
    // Covers sector 5, from 300 up to 360 degrees.
    default: R = V, G = p, B = q; break;
    }
}

void RGBToHLS(long double R, long double G, long double B, long double& H, long double& L, long double& S) {
    const long double max = std::max({R, G, B});
    const long double min = std::min({R, G, B});
    L = (max + min) / 2;
    if (max == min) {
        S = 0;
        H = HueUndefined;
        return;
    }
    const long double d = max - min;
    // Pure red (1, 0, 0) gives L=0.5 and d=1, so S = 1/(1+0) = 1.
    S = L <= 0.5L ? d / (max + min) : d / (2 - max - min);
    H = HueOf(R, G, B, max, d);
}

namespace {
// Wraps the hue by at most one turn. It then follows a ramp: up over 0..60, flat at m2 to 180,
// down to 240, then m1.
long double HLSValue(long double m1, long double m2, long double h) {
    if (h > 360)
        h -= 360;
    else if (h < 0)
        h += 360;
    if (h < 60) return m1 + (m2 - m1) * h / 60;
    if (h < 180) return m2;
    if (h < 240) return m1 + (m2 - m1) * (240 - h) / 60;
    return m1;
}
} // namespace

void HLSToRGB(long double H, long double L, long double S, long double& R, long double& G, long double& B) {
    // m2 is the top of the ramp and m1 the bottom, and their mean is L.
    const long double m2 = L <= 0.5L ? L * (1 + S) : L + S - L * S;
    const long double m1 = 2 * L - m2;
    if (S == 0) return GreyOrRaise(H, L, R, G, B);
    // For H=0, L=0.5, S=1: m2=1 and m1=0. Red samples 120 and gets 1; green samples 0 and blue
    // samples -120 (wrapped to 240), and both get 0. The result is pure red.
    R = HLSValue(m1, m2, H + 120);
    G = HLSValue(m1, m2, H);
    B = HLSValue(m1, m2, H - 120);
}

void RGBToYCbCr(long double R, long double G, long double B, long double& Y, long double& Cb, long double& Cr) {
    // The luma weights sum to 1. The Cb and Cr coefficients each sum to 0, so a grey input gives
    // zero chroma.
    Y = 0.299L * R + 0.587L * G + 0.114L * B;
    Cb = -0.169L * R - 0.331L * G + 0.5L * B;
    Cr = 0.5L * R - 0.419L * G - 0.081L * B;
}

void YCbCrToRGB(long double Y, long double Cb, long double Cr, long double& R, long double& G, long double& B) {
    R = Y + 1.403L * Cr;
    G = Y - 0.344L * Cb - 0.714L * Cr;
    B = Y + 1.773L * Cb;
}

void RGBToCMY(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& C, std::uint8_t& M, std::uint8_t& Y) {
    // Plain byte complement; CMYToRGB below is its exact inverse.
    C = 255 - R;
    M = 255 - G;
    Y = 255 - B;
}

void CMYToRGB(std::uint8_t C, std::uint8_t M, std::uint8_t Y, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B) {
    R = 255 - C;
    G = 255 - M;
    B = 255 - Y;
}
