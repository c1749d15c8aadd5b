#pragma once
// Colour-model conversions used by the colour filters. Channels are fractions 0..1 in
// extended precision; hues are degrees, with HueUndefined standing for "no hue".
#include <cstdint>

constexpr long double HueUndefined = 1e10L;

void RGBToHSV(long double R, long double G, long double B, long double& H, long double& S, long double& V);
// S = 0 with a defined hue raises EPGSaturationHue.
void HSVToRGB(long double H, long double S, long double V, long double& R, long double& G, long double& B);
void RGBToHLS(long double R, long double G, long double B, long double& H, long double& L, long double& S);
// S = 0 with a defined hue raises EPGSaturationHue.
void HLSToRGB(long double H, long double L, long double S, long double& R, long double& G, long double& B);
void RGBToYCbCr(long double R, long double G, long double B, long double& Y, long double& Cb, long double& Cr);
void YCbCrToRGB(long double Y, long double Cb, long double Cr, long double& R, long double& G, long double& B);
void RGBToCMY(std::uint8_t R, std::uint8_t G, std::uint8_t B, std::uint8_t& C, std::uint8_t& M, std::uint8_t& Y);
void CMYToRGB(std::uint8_t C, std::uint8_t M, std::uint8_t Y, std::uint8_t& R, std::uint8_t& G, std::uint8_t& B);
