/*
 * Builds the fixed palettes as vectors of RGB entries: the generated ones are made fresh on each
 * call, while the two system tables are function-local statics built once and returned by
 * reference.
 */
#include "image/gif/GIFPalettes.h"

namespace {
TGIFPalette Greys(std::initializer_list<int> levels) {
    TGIFPalette p;
    for (int v : levels) p.push_back({std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)});
    return p;
}
} // namespace

TGIFPalette CreateCubePalette216() {
    TGIFPalette p;
    p.reserve(216);
    // Each channel steps 0..5 times 51, so 5 maps to 255 and the cube spans the full range.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) p.push_back({std::uint8_t(r * 51), std::uint8_t(g * 51), std::uint8_t(b * 51)});
    return p;
}

TGIFPalette CreateGray256Palette() {
    TGIFPalette p(256);
    for (int i = 0; i < 256; ++i) p[i] = {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)};
    return p;
}

TGIFPalette CreateBlackWhitePalette() { return Greys({0, 255}); }

TGIFPalette CreateGray4Palette() { return Greys({0, 128, 192, 255}); }

// The static colours, the colour cube and a ramp of greys the cube lacks.
TGIFPalette CreateScreenHalftonePalette() {
    const TGIFPalette& sys = DefaultPalette20();
    // The ten dark static colours come first, then the 216 cube colours, greys up to 246 entries
    // and the ten light static colours, 256 in all.
    TGIFPalette p(sys.begin(), sys.begin() + 10);
    const TGIFPalette cube = CreateCubePalette216();
    p.insert(p.end(), cube.begin(), cube.end());
    // The list holds 226 entries when the ramp starts, so i runs 1..20: i = 1 gives 255/21 = 12
    // and i = 20 gives 242.
    for (int i = 1; p.size() < 246; ++i) {
        const auto v = std::uint8_t(i * 255 / 21);
        p.push_back({v, v, v});
    }
    p.insert(p.end(), sys.begin() + 10, sys.end());
    return p;
}

const TGIFPalette& DefaultPalette20() {
    static const TGIFPalette p = {
        {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
        {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
        {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
        {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
    };
    return p;
}

const TGIFPalette& SystemPalette16() {
    static const TGIFPalette p = {
        {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0}, {0, 0, 128},   {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},  {255, 255, 0},
        {0, 0, 255},   {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    return p;
}
