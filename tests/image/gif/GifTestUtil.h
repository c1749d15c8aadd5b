#pragma once
// Helpers the GIF tests share: hand-built GIF streams and decodes by outside tools.
#include "image/gif/GIFBitmap.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace giftest {

struct Frame {
    int width = 0, height = 0;
    bool interlaced = false;
    TGIFPalette palette;            // local table (padded to a power of two when written)
    std::vector<std::uint8_t> pixels;
};

// A GIF89a stream of one frame with a local table, encoded with the given compression.
std::vector<std::uint8_t> EncodeSingleFrameGif(const Frame& f, int compression);

// RGB bytes (top-down) of a frame through its palette.
std::vector<std::uint8_t> ToRgb(const Frame& f);

// Decodes frame N of a GIF with an outside decoder into RGB bytes; empty on failure.
std::vector<std::uint8_t> DecodeWithGiftopnm(const std::filesystem::path& file, int image = 0);
std::vector<std::uint8_t> DecodeWithImageMagick(const std::filesystem::path& file, int image = 0);
// gifsicle re-encodes with its own decoder and encoder; giftopnm then reads its output.
std::vector<std::uint8_t> DecodeThroughGifsicle(const std::filesystem::path& file);
// Pillow decodes each file (first frame) to RGB; one process for the whole list.
std::vector<std::vector<std::uint8_t>> DecodeWithPillow(const std::vector<std::filesystem::path>& files);

std::uint32_t Lcg(std::uint32_t& state);

} // namespace giftest
