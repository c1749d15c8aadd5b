/*
 * Drives both image-data encoders. Encode checks the pixels, sets the code sizes and the row walk,
 * and writes the code-size byte. It then lets the subclass's Compress emit codes through Output,
 * and finally adds the end code, the last partial byte, the final sub-block and the 0 terminator.
 */
#include "image/gif/GIFEncoder.h"

#include "image/gif/GIFException.h"
#include "image/gif/GIFStreamUtils.h"
#include "image/gif/LZWEncoder.h"
#include "image/gif/RLEEncoder.h"

#include <algorithm>

void TGIFEncoder::Encode(platform::Stream& Stream, const std::uint8_t* Pixels, int Width, int Height, bool Interlaced,
                         int ColorCount, int BitsPerPixel) {
    const std::size_t total = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    if (total != 0 && *std::max_element(Pixels, Pixels + total) >= ColorCount) RaiseGIFError("Color not in color table");
    // The initial code size is at least 2, so 1 bit per pixel still gives clear code 4, end code 5
    // and 3-bit codes.
    initialCodeSize_ = std::max(2, BitsPerPixel);
    codeSize_ = initialCodeSize_ + 1;
    clearCode_ = 1 << initialCodeSize_;
    endCode_ = clearCode_ + 1;
    width_ = Width;
    height_ = Height;
    pixels_ = Pixels;
    interlaced_ = Interlaced;
    pass_ = 0;
    row_ = -1;
    accumulator_ = 0;
    bitCount_ = 0;
    WriteStreamByte(Stream, static_cast<std::uint8_t>(initialCodeSize_));
    writer_ = std::make_unique<TGIFWriter>(Stream);
    if (total != 0) Compress();
    Output(endCode_);
    // Leftover bits go out as one last byte whose high bits are zero.
    if (bitCount_ > 0) writer_->PutByte(static_cast<std::uint8_t>(accumulator_));
    writer_->FlushBlock();
    writer_.reset();
    WriteStreamByte(Stream, 0);
}

const std::uint8_t* TGIFEncoder::NextRow() {
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    if (!interlaced_) {
        if (++row_ >= height_) return nullptr;
    } else if (row_ < 0) {
        row_ = 0;
    } else {
        row_ += kStep[pass_];
        while (row_ >= height_) {
            if (++pass_ == 4) return nullptr;
            row_ = kStart[pass_];
        }
    }
    return pixels_ + static_cast<std::size_t>(row_) * static_cast<std::size_t>(width_);
}

std::unique_ptr<TGIFEncoder> CreateGIFEncoder(int Compression) {
    if (Compression == 1) return std::make_unique<TRLEEncoder>();
    return std::make_unique<TLZWEncoder>();
}
