#pragma once
// Optimised palettes: median cut for true-colour sources, an octree over the used entries
// for indexed ones, optionally followed by the 16 system colours.
#include "platform/Types.h"

#include <cstdint>
#include <utility>
#include <vector>

class TPixelGraphic;

// Gives the indexed Target a palette of at most Count colours for Source; with
// AddSystemColors Count - 16 are computed and the system colours follow. Only the palette
// changes; CopyRect maps the pixels afterwards.
void ReduceColors(TPixelGraphic* Target, TPixelGraphic* Source, int Count, bool AddSystemColors);

namespace reduce_detail {

// 32 x 64 x 32 cells (red R div 8, green G div 4, blue B div 8; cell r * 2048 + g * 32 + b)
// of counters that stop at 65535.
using THistogram = std::vector<std::uint16_t>;
constexpr int kHistogramCells = 32 * 64 * 32;

// At most N colours from a non-empty histogram.
std::vector<TColor> MedianCut(const THistogram& histogram, int N);
// At most N colours from (colour, use count) pairs with non-zero counts, in index order.
std::vector<TColor> Octree(const std::vector<std::pair<TColor, std::uint64_t>>& colours, int N);

} // namespace reduce_detail
