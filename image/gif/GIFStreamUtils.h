#pragma once
// Byte, exact-read and data-sub-block helpers the GIF reader and writer share.
#include "platform/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void WriteStreamByte(platform::Stream& Stream, std::uint8_t Value);
// Raises "Premature end of data" at the end of the stream.
std::uint8_t ReadStreamByte(platform::Stream& Stream);
// Fewer than Size bytes raise "Premature end of data".
void ReadExact(platform::Stream& Stream, void* Buffer, std::size_t Size);

// Each string becomes sub-blocks of at most 255 bytes; one 0 byte ends the list.
// An empty string writes no block (a 0-length block would end the list early).
void WriteTextBlocks(platform::Stream& Stream, const std::vector<std::string>& Strings);
// Clears the list, then reads blocks until a 0 length or the end of the stream; each block
// becomes one string, cut at its first zero byte.
void ReadTextBlocks(platform::Stream& Stream, std::vector<std::string>& Strings);
// Skips data sub-blocks up to and including the terminator (or the end of the stream).
void SkipDataBlocks(platform::Stream& Stream);

// Bytes of a row of Width pixels at BitsPerPixel, padded to Alignment bits.
std::int64_t AlignedRowBytes(std::int64_t Width, int BitsPerPixel, int Alignment);
// 0 for 0, else the least i in 1..8 with 2^i >= N (at most 8).
int BitsForColorCount(int N);
