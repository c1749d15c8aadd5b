#pragma once
// The LZW decoder of GIF image data.
#include "image/gif/GIFException.h"

#include "platform/Stream.h"

#include <cstdint>
#include <functional>
#include <string>

using TGIFWarningProc = std::function<void(TGIFSeverity Severity, const std::string& Text)>;

// Reads one frame's image data (code-size byte, data sub-blocks, terminator) into Pixels
// (Width x Height bytes, rows top-down; interlaced data is placed in pass order). Pixels
// the data does not reach keep Fill. Truncated or corrupt data ends the frame with a
// warning; a table chain longer than the table raises "Circular decoder table entry".
void DecodeGIFImageData(platform::Stream& Stream, std::uint8_t* Pixels, int Width, int Height, bool Interlaced,
                        std::uint8_t Fill, const TGIFWarningProc& Warning);

// Expands Code through the prefix/suffix table: pushes the suffixes (last byte first) onto
// Stack (room for 4097 bytes) and returns how many; First receives the chain's root byte.
// The walk is bounded at 4096 steps, so a circular table raises instead of looping.
int ExpandLZWCode(const std::uint16_t* Prefix, const std::uint8_t* Suffix, int Code, int Clear,
                  std::uint8_t* Stack, int& First);
