/*
 * Builds an octree over a 24-bit image's pixels, merging nodes whenever the leaves exceed the
 * colour budget, then reads one averaged colour per leaf as a palette. Each new interior node is
 * pushed on its level's reducible list, and ReduceTree pops from the deepest non-empty list, so
 * the children it merges are always leaves and the leaf count stays exact. The palette builders
 * wrap this and can frame the result with default system colours.
 */
#include "image/gif/ColorQuantizer.h"

#include "image/gif/DIB.h"
#include "image/gif/GIFPalettes.h"

#include <algorithm>

TColorQuantizer::TColorQuantizer(int MaxColors, int ColorBits)
    : maxColors_(std::max(1, MaxColors)), colorBits_(std::clamp(ColorBits, 1, 8)) {
    root_.reset(NewNode(0));
}

TColorQuantizer::~TColorQuantizer() = default;

TOctreeNode* TColorQuantizer::NewNode(int Level) {
    auto* node = new TOctreeNode;
    // Nodes at depth colorBits_ are leaves; every shallower one, the root included, goes on the
    // front of its level's list, so the newest node of a level is merged first.
    if (Level == colorBits_) {
        node->Leaf = true;
        ++leafCount_;
    } else {
        node->NextReducible = reducible_[Level];
        reducible_[Level] = node;
    }
    return node;
}

void TColorQuantizer::AddColor(int Red, int Green, int Blue) {
    TOctreeNode* node = root_.get();
    for (int level = 0; !node->Leaf; ++level) {
        const int shift = 7 - level;
        // One bit of each channel per level, top bit first: Red 200, Green 0, Blue 255 at level 0
        // give index 4 | 0 | 1 = 5.
        const int index = (((Red >> shift) & 1) << 2) | (((Green >> shift) & 1) << 1) | ((Blue >> shift) & 1);
        auto& child = node->Children[index];
        if (!child) child.reset(NewNode(level + 1));
        node = child.get();
    }
    ++node->PixelCount;
    node->RedSum += static_cast<unsigned>(Red);
    node->GreenSum += static_cast<unsigned>(Green);
    node->BlueSum += static_cast<unsigned>(Blue);
}

bool TColorQuantizer::ReduceTree() {
    // Starts at the leaves' parents and climbs; the loop stops at level 0, so the root is the last
    // node that can be merged, and false comes only when that list is empty too.
    int level = colorBits_ - 1;
    while (level > 0 && !reducible_[level]) --level;
    TOctreeNode* node = reducible_[level];
    if (!node) return false;
    reducible_[level] = node->NextReducible;
    int children = 0;
    for (auto& child : node->Children) {
        if (!child) continue;
        node->PixelCount += child->PixelCount;
        node->RedSum += child->RedSum;
        node->GreenSum += child->GreenSum;
        node->BlueSum += child->BlueSum;
        child.reset();
        ++children;
    }
    node->Leaf = true;
    // The node becomes one leaf and its children's leaves go: merging three leaves lowers the
    // count by two.
    leafCount_ += 1 - children;
    return true;
}

void TColorQuantizer::ProcessImage(TDIBReader& Reader) {
    TGIFBitmap& bmp = Reader.Bitmap();
    for (int y = 0; y < bmp.Height(); ++y) {
        const std::uint8_t* p = Reader.ScanLine(y);
        for (int x = 0; x < bmp.Width(); ++x, p += 3) {
            // The 24-bit reader's bytes run blue, green, red.
            AddColor(p[2], p[1], p[0]);
            // Reducing after each pixel keeps the leaves at or below maxColors_ as the image is
            // read, unless nothing is left to merge.
            while (leafCount_ > maxColors_ && ReduceTree()) {
            }
        }
    }
}

TGIFPalette TColorQuantizer::ColorTable() const {
    TGIFPalette table;
    std::vector<const TOctreeNode*> stack{root_.get()};
    while (!stack.empty()) {
        const TOctreeNode* node = stack.back();
        stack.pop_back();
        if (node->Leaf) {
            const auto n = node->PixelCount;
            table.push_back(n == 0 ? TGIFColor{}
                                   : TGIFColor{std::uint8_t(node->RedSum / n), std::uint8_t(node->GreenSum / n),
                                               std::uint8_t(node->BlueSum / n)});
            continue;
        }
        // Pushed from 7 down so child 0 is popped, and emitted, first.
        for (int i = 7; i >= 0; --i)
            if (node->Children[i]) stack.push_back(node->Children[i].get());
    }
    return table;
}

TGIFPalette BuildOptimizedPalette(TDIBReader& Reader, int Colors, int ColorBits, bool WithSystemColors) {
    // With system colours the Colors argument is not used: 236 quantized entries go between the
    // default palette's first ten entries and the rest of it.
    const int quantized = WithSystemColors ? 236 : Colors;
    TColorQuantizer q(quantized, ColorBits);
    q.ProcessImage(Reader);
    TGIFPalette colors = q.ColorTable();
    // Pads with black entries when the tree had fewer leaves than quantized, or drops the tail
    // otherwise.
    colors.resize(static_cast<std::size_t>(quantized));
    if (!WithSystemColors) return colors;
    const TGIFPalette& sys = DefaultPalette20();
    TGIFPalette p(sys.begin(), sys.begin() + 10);
    p.insert(p.end(), colors.begin(), colors.end());
    p.insert(p.end(), sys.begin() + 10, sys.end());
    return p;
}

TGIFPalette BuildBitmapOptimizedPalette(TGIFBitmap& Bitmap, int Colors, int ColorBits, bool WithSystemColors) {
    TDIBReader reader(Bitmap, TGIFPixelFormat::pf24bit);
    return BuildOptimizedPalette(reader, Colors, ColorBits, WithSystemColors);
}
