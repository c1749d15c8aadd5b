#pragma once
// Images made in memory for the micro-benchmarks: smooth gradients with some texture, so
// that codecs and colour reduction see realistic rather than flat data.
#include "image/PGraphic.h"

#include <memory>

namespace qvbench {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

inline std::unique_ptr<TPixelGraphic> MakePhoto(int w = kWidth, int h = kHeight) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetReadWarningAction(pgwaIgnore);
    g->SetSaveColorResWarningAction(pgwaIgnore);
    g->SetFormat(w, h, pf24Bit);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = g->GetScanLine(y);
        for (int x = 0; x < w; ++x) {
            const unsigned noise = (unsigned(x) * 2654435761u ^ unsigned(y) * 40503u) >> 28;
            row[3 * x + 0] = std::uint8_t(x * 255 / w + noise);
            row[3 * x + 1] = std::uint8_t(y * 255 / h);
            row[3 * x + 2] = std::uint8_t((x + y) * 127 / (w + h) + 64 + noise);
        }
    }
    return g;
}

}  // namespace qvbench
