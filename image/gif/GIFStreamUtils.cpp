/*
 * Stream helpers for GIF blocks: exact reads that raise on a short stream, writing, reading and
 * skipping data sub-blocks, and two size calculations.
 */
#include "image/gif/GIFStreamUtils.h"

#include "image/gif/GIFException.h"

#include <algorithm>
#include <cstring>

void RaiseGIFError(const std::string& Text) { throw GIFException(Text); }

void WriteStreamByte(platform::Stream& Stream, std::uint8_t Value) { Stream.WriteBuffer(&Value, 1); }

std::uint8_t ReadStreamByte(platform::Stream& Stream) {
    std::uint8_t b;
    ReadExact(Stream, &b, 1);
    return b;
}

void ReadExact(platform::Stream& Stream, void* Buffer, std::size_t Size) {
    // A Size of 0 skips the read, so an empty request never fails.
    if (Size != 0 && Stream.Read(Buffer, Size) != Size) RaiseGIFError("Premature end of data");
}

void WriteTextBlocks(platform::Stream& Stream, const std::vector<std::string>& Strings) {
    for (const std::string& s : Strings) {
        // For example, a 600-byte string gives blocks of 255, 255 and 90 bytes.
        for (std::size_t pos = 0; pos < s.size(); pos += 255) {
            const std::size_t n = std::min<std::size_t>(255, s.size() - pos);
            WriteStreamByte(Stream, static_cast<std::uint8_t>(n));
            Stream.WriteBuffer(s.data() + pos, n);
        }
    }
    WriteStreamByte(Stream, 0);
}

void ReadTextBlocks(platform::Stream& Stream, std::vector<std::string>& Strings) {
    Strings.clear();
    char buf[255];
    std::uint8_t len;
    // A missing length byte ends the list quietly, while a short block body still raises through
    // ReadExact.
    while (Stream.Read(&len, 1) == 1 && len != 0) {
        ReadExact(Stream, buf, len);
        Strings.emplace_back(buf, strnlen(buf, len));
    }
}

void SkipDataBlocks(platform::Stream& Stream) {
    std::uint8_t buf[255];
    std::uint8_t len;
    while (Stream.Read(&len, 1) == 1 && len != 0) {
        // A short block body stops the skip without raising.
        if (Stream.Read(buf, len) != len) return;
    }
}

std::int64_t AlignedRowBytes(std::int64_t Width, int BitsPerPixel, int Alignment) {
    // Rounds the bit count up to a multiple of Alignment, which the mask needs to be a power of
    // two. For example, Width 10 at 4 bits with Alignment 32 is 40 bits, padded to 64, giving 8
    // bytes.
    return ((Width * BitsPerPixel + Alignment - 1) & ~static_cast<std::int64_t>(Alignment - 1)) / 8;
}

int BitsForColorCount(int N) {
    if (N <= 0) return 0;
    int i = 1;
    while (i < 8 && (1 << i) < N) ++i;
    return i;
}
