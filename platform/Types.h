#pragma once
// Class-library value types shared by every layer: colours, points and rectangles.
#include <cstdint>

// A colour as red + 256 * green + 65536 * blue (0x00BBGGRR); never a Qt QRgb.
enum class TColor : std::uint32_t {};

constexpr TColor RGB(unsigned r, unsigned g, unsigned b) {
    return TColor((r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16));
}
constexpr std::uint32_t ColorValue(TColor c) { return static_cast<std::uint32_t>(c); }
constexpr TColor ColorFromValue(std::uint32_t v) { return TColor(v); }
constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(ColorValue(c)); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>(ColorValue(c) >> 8); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>(ColorValue(c) >> 16); }

constexpr TColor clBlack = RGB(0, 0, 0);
constexpr TColor clWhite = RGB(255, 255, 255);

struct TPoint {
    int X = 0;
    int Y = 0;
    friend constexpr bool operator==(const TPoint&, const TPoint&) = default;
};

// Left and top inclusive, right and bottom exclusive.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    constexpr int Width() const { return Right - Left; }
    constexpr int Height() const { return Bottom - Top; }
    friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int x, int y) { return TPoint{x, y}; }
constexpr TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
