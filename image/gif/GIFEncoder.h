#pragma once
// Common part of the GIF image-data encoders: code packing into sub-blocks and the row walk
// (interlaced frames in pass order 0, 4, 2, 1 with steps 8, 8, 4, 2).
#include "image/gif/GIFWriter.h"

#include "platform/Stream.h"

#include <cstdint>
#include <memory>

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;
    // Writes the initial code size (the table's bit count, at least 2), the codes as data
    // sub-blocks and the terminator. A pixel not below ColorCount raises "Color not in color
    // table" before anything is written.
    void Encode(platform::Stream& Stream, const std::uint8_t* Pixels, int Width, int Height, bool Interlaced,
                int ColorCount, int BitsPerPixel);

protected:
    // Codes for every pixel, from the clear code on; the base writes the end code after it.
    virtual void Compress() = 0;

    void Output(int Code) {
        accumulator_ |= static_cast<std::uint64_t>(Code) << bitCount_;
        bitCount_ += codeSize_;
        while (bitCount_ >= 8) {
            writer_->PutByte(static_cast<std::uint8_t>(accumulator_));
            accumulator_ >>= 8;
            bitCount_ -= 8;
        }
    }
    // The next row in walk order, or nullptr after the last.
    const std::uint8_t* NextRow();

    int width_ = 0, height_ = 0;
    int initialCodeSize_ = 0, codeSize_ = 0;
    int clearCode_ = 0, endCode_ = 0;

private:
    std::unique_ptr<TGIFWriter> writer_;
    std::uint64_t accumulator_ = 0;
    int bitCount_ = 0;
    const std::uint8_t* pixels_ = nullptr;
    bool interlaced_ = false;
    int pass_ = 0, row_ = -1;
};

// Picks the encoder for a compression setting: 0 LZW, 1 run-length.
std::unique_ptr<TGIFEncoder> CreateGIFEncoder(int Compression);
