#pragma once
// Octree colour quantizer and the optimised palettes built with it.
#include "image/gif/GIFBitmap.h"

#include <array>
#include <cstdint>
#include <memory>

class TDIBReader;

class TOctreeNode {
public:
    bool Leaf = false;
    std::uint64_t PixelCount = 0;
    std::uint64_t RedSum = 0, GreenSum = 0, BlueSum = 0;
    TOctreeNode* NextReducible = nullptr;
    std::array<std::unique_ptr<TOctreeNode>, 8> Children;
};

class TColorQuantizer {
public:
    // MaxColors >= 1; ColorBits in 1..8 is the depth of the leaves.
    TColorQuantizer(int MaxColors, int ColorBits);
    ~TColorQuantizer();
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    void AddColor(int Red, int Green, int Blue);
    // Every pixel of a 24-bit reader, rows in order, reducing as it goes.
    void ProcessImage(TDIBReader& Reader);
    int LeafCount() const { return leafCount_; }
    // The leaves depth-first, children in order 0..7; sum div count per channel.
    TGIFPalette ColorTable() const;

private:
    TOctreeNode* NewNode(int Level);
    bool ReduceTree();
    std::unique_ptr<TOctreeNode> root_;
    int leafCount_ = 0;
    std::array<TOctreeNode*, 9> reducible_{};
    int maxColors_;
    int colorBits_;
};

// A palette for the image: Colors entries (black where the tree had fewer leaves), or, with
// system colours, 256: the default palette's first ten, 236 quantized colours, its last ten.
TGIFPalette BuildOptimizedPalette(TDIBReader& Reader, int Colors, int ColorBits, bool WithSystemColors);
TGIFPalette BuildBitmapOptimizedPalette(TGIFBitmap& Bitmap, int Colors, int ColorBits, bool WithSystemColors);
