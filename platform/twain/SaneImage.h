#pragma once
// A scanned image as SANE delivers it (one frame, or a red, a green and a blue frame) turned into
// a packed device-independent bitmap: 1 bit for line art, 8-bit grey, 24-bit colour, rows
// bottom-up and padded to 4 bytes.
#include <sane/sane.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace twain {

struct TSaneFrame {
    SANE_Parameters params{};
    std::vector<std::uint8_t> data; // bytes_per_line * rows, as read
};

// Whether the frame kind and depth make a bitmap (colour line art does not).
bool SaneFormatSupported(const SANE_Parameters& p);
// The packed DIB, or nothing when the frames do not fit together or the image would pass the
// size limit. vanilla puts white at palette index 0 of a 1-bit image, else black. Rows missing at
// the end of a short frame stay black.
std::optional<std::vector<std::uint8_t>> AssembleDib(const std::vector<TSaneFrame>& frames, bool vanilla,
                                                     int dpi, std::uint64_t limit);

} // namespace twain
