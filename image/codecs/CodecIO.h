#pragma once
// Helpers the PCX, PxM, Targa and TIFF codecs share: a bounded read window over a stream
// whose end raises the codec's own error, and the byte shuffles their row loops need.
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Reads a stream through a fixed-size window so that hot loops take bytes from memory, not
// from a virtual call per byte. Running out of data calls the codec's end handler, which
// raises; the reader never hands out bytes that the stream did not give.
class TBufferedReader {
public:
    using EndHandler = void (*)();

    TBufferedReader(platform::Stream& stream, std::size_t windowSize, EndHandler onEnd);

    std::uint8_t Byte() {
        if (cur_ == end_) Refill();
        return *cur_++;
    }
    // The next byte, or -1 at the end of the stream.
    int TryByte() {
        if (cur_ == end_ && !TryRefill()) return -1;
        return *cur_++;
    }
    // Exactly count bytes into dest; the window is drained first, larger rests go straight
    // to the stream.
    void Read(void* dest, std::size_t count);
    // Skips count bytes (a skip past the end shows at the next read).
    void Skip(std::int64_t count);
    // The stream position of the next byte this reader hands out.
    std::int64_t Position();
    // Moves to an absolute stream position, dropping the window.
    void Seek(std::int64_t position);

private:
    std::size_t Available() const { return static_cast<std::size_t>(end_ - cur_); }
    void Refill();
    bool TryRefill();

    platform::Stream& stream_;
    std::vector<std::uint8_t> window_;
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    EndHandler onEnd_;
};

// Copies count pixels of three bytes, exchanging the first and the third byte of each
// (RGB <-> BGR). srcStep and dstStep are the pixel strides in bytes (3 or 4).
void CopySwapRB(const std::uint8_t* src, std::size_t srcStep, std::uint8_t* dst, std::size_t dstStep,
                std::size_t count);

// Clears the bits of a 1-bit row's last byte that lie beyond width pixels.
inline void ClearTailBits(std::uint8_t* row, std::int64_t width) {
    if (width % 8 != 0) row[width / 8] &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
}

// Little- and big-endian loads of file fields.
inline std::uint16_t LoadLE16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t LoadLE32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint16_t LoadBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
inline std::uint32_t LoadBE32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

// A width or height from a file as the pixel image takes it; values past its int range raise
// the pixel image's own size error.
int CheckedDimension(std::uint64_t value);

// 2 to the power of bits in decimal, exact for any bit count (colour-count texts).
std::string PowerOfTwoText(unsigned bits);
