#pragma once
// Small builders and views of pixel images for the tests of the pixel-moving operations.
#include "image/PGraphic.h"

#include "tests/common/TestSupport.h"

#include <functional>
#include <memory>
#include <vector>

namespace opstest {

// A graphic of the given format; indexed ones get Palette and their pixels the index
// fn returns, 24-bit ones the colour fn returns.
inline std::unique_ptr<TPixelGraphic> Make(int w, int h, TPGPixelFormat f, const std::function<std::uint32_t(int, int)>& fn,
                                           const std::vector<TColor>& Palette = {}) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, f);
    if (f != pf24Bit) g->SetPaletteEntries(Palette);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) g->SetPixel(x, y, fn(x, y));
    g->DerivePaletteIdent();
    return g;
}

inline std::unique_ptr<TPixelGraphic> MakeRGB(int w, int h, const std::function<TColor(int, int)>& fn) {
    return Make(w, h, pf24Bit, [&](int x, int y) { return ColorValue(fn(x, y)); });
}

// Every pixel's colour, top-down, as TColor values.
inline std::vector<std::uint32_t> Colors(TPixelGraphic& g) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < g.GetHeight(); ++y)
        for (int x = 0; x < g.GetWidth(); ++x) out.push_back(ColorValue(g.GetPixelColor(x, y)));
    return out;
}

// The same as R, G, B bytes, comparable with the tools' decodes.
inline qvtest::RgbImage ToRgb(TPixelGraphic& g) {
    qvtest::RgbImage img;
    img.width = g.GetWidth();
    img.height = g.GetHeight();
    for (std::uint32_t c : Colors(g)) {
        img.rgb.push_back(GetRValue(TColor(c)));
        img.rgb.push_back(GetGValue(TColor(c)));
        img.rgb.push_back(GetBValue(TColor(c)));
    }
    return img;
}

} // namespace opstest
