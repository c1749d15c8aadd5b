/*
 * Builds an uncompressed, bottom-up Windows DIB (a 40-byte info header, a palette, then rows
 * padded to 4 bytes) from either one SANE frame or three one-colour frames. AssembleDib first
 * checks that all frames agree in width, rows and depth, then sizes the image with overflow checks
 * against a caller's limit, writes the header and palette, and copies each source row into its
 * flipped place. Along the way it turns RGB into BGR order, reduces 16-bit samples to 8 bits, and
 * sets line art's polarity by the vanilla flag.
 */
#include "platform/twain/SaneImage.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cstring>

namespace twain {

namespace {

// Little-endian, as the DIB header fields are stored.
void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    v[at] = std::uint8_t(x);
    v[at + 1] = std::uint8_t(x >> 8);
}
void Put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x) {
    Put16(v, at, std::uint16_t(x));
    Put16(v, at + 2, std::uint16_t(x >> 16));
}

int RowsOf(const TSaneFrame& f) {
    // Counts whole rows actually received, capped at params.lines when that is known. With 100
    // bytes per line and 250 bytes of data, this gives 2.
    const int bpl = f.params.bytes_per_line;
    if (bpl <= 0) return 0;
    const std::size_t read = f.data.size() / std::size_t(bpl);
    return f.params.lines >= 0 ? int(std::min<std::size_t>(read, std::size_t(f.params.lines))) : int(read);
}

// A negative lines means the height was unknown up front, so the rows received decide it.
int Rows(const TSaneFrame& f) { return f.params.lines >= 0 ? f.params.lines : RowsOf(f); }

// One sample of a row as 8 bits (16-bit samples are in host order: the high byte counts).
std::uint8_t Sample8(const std::uint8_t* row, int depth, int index) {
    if (depth == 16) {
        std::uint16_t v;
        std::memcpy(&v, row + 2 * index, 2);
        return std::uint8_t(v >> 8);
    }
    return row[index];
}

} // namespace

bool SaneFormatSupported(const SANE_Parameters& p) {
    switch (p.format) {
    case SANE_FRAME_GRAY: return p.depth == 1 || p.depth == 8 || p.depth == 16;
    case SANE_FRAME_RGB:
    case SANE_FRAME_RED:
    case SANE_FRAME_GREEN:
    case SANE_FRAME_BLUE: return p.depth == 8 || p.depth == 16;
    default: return false;
    }
}

std::optional<std::vector<std::uint8_t>> AssembleDib(const std::vector<TSaneFrame>& frames, bool vanilla, int dpi,
                                                     std::uint64_t limit) {
    if (frames.empty()) return std::nullopt;
    const SANE_Parameters& p0 = frames[0].params;
    const int width = p0.pixels_per_line;
    // The height comes from the first frame; every other frame must match it, its width and its
    // depth.
    const int height = Rows(frames[0]);
    if (width <= 0 || height <= 0) return std::nullopt;
    for (const TSaneFrame& f : frames)
        if (!SaneFormatSupported(f.params) || f.params.pixels_per_line != width || Rows(f) != height ||
            f.params.depth != p0.depth)
            return std::nullopt;
    // Separate RED, GREEN and BLUE frames arrive in three passes, one per colour.
    const bool threePass = p0.format != SANE_FRAME_GRAY && p0.format != SANE_FRAME_RGB;
    if (threePass && frames.size() != 3) return std::nullopt;
    if (!threePass && frames.size() != 1) return std::nullopt;
    // Each line must hold width × depth × channels bits. An 8-bit RGB frame 100 pixels wide needs
    // at least 300 bytes per line.
    if (std::int64_t(p0.bytes_per_line) * 8 < std::int64_t(width) * p0.depth * (p0.format == SANE_FRAME_RGB ? 3 : 1))
        return std::nullopt;

    const bool gray = p0.format == SANE_FRAME_GRAY;
    const int bits = gray ? (p0.depth == 1 ? 1 : 8) : 24;
    const int colours = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    // Rows are padded to a multiple of 4 bytes. At 24 bits, a width of 10 gives (240+31)/32 = 8
    // units of 4, so 32 bytes; at 1 bit it gives 4 bytes.
    const auto stride = platform::CheckedMul((std::uint64_t(width) * bits + 31) / 32, 4);
    const auto imageBytes = stride ? platform::CheckedMul(*stride, std::uint64_t(height)) : std::nullopt;
    // An overflowing size and one above limit both fail. The limit applies to the pixel data only,
    // not the header.
    if (!imageBytes || *imageBytes > limit) return std::nullopt;
    // Each palette entry takes 4 bytes: 48 bytes of header for 1-bit, 1064 for 8-bit, and 40 for
    // 24-bit, which has no palette.
    const std::size_t header = 40 + 4 * std::size_t(colours);
    std::vector<std::uint8_t> dib(header + *imageBytes);

    Put32(dib, 0, 40);
    Put32(dib, 4, std::uint32_t(width));
    // A positive height marks the rows as bottom-up. Offset 16 (compression) stays zero from the
    // vector's zero fill.
    Put32(dib, 8, std::uint32_t(height));
    Put16(dib, 12, 1);
    Put16(dib, 14, std::uint16_t(bits));
    Put32(dib, 20, std::uint32_t(*imageBytes));
    // Dots per inch become pixels per metre, so 300 dpi gives 11811.
    const std::uint32_t ppm = std::uint32_t(platform::Round(dpi / 0.0254L));
    Put32(dib, 24, ppm);
    Put32(dib, 28, ppm);
    Put32(dib, 32, std::uint32_t(colours));
    for (int i = 0; i < colours; ++i) {
        // SANE's line art has 1 for black; chocolate images put black at index 0.
        const std::uint8_t v = colours == 2 ? ((i == 0) == vanilla ? 255 : 0) : std::uint8_t(i);
        dib[std::size_t(40 + 4 * i)] = dib[std::size_t(41 + 4 * i)] = dib[std::size_t(42 + 4 * i)] = v;
    }

    std::uint8_t* bitsOut = dib.data() + header;
    for (int y = 0; y < height; ++y) {
        // Source row y lands at height-1-y, because the DIB stores rows bottom-up.
        std::uint8_t* out = bitsOut + std::size_t(height - 1 - y) * *stride;
        const auto rowOf = [&](const TSaneFrame& f) -> const std::uint8_t* {
            const std::size_t at = std::size_t(y) * std::size_t(f.params.bytes_per_line);
            // A row beyond the data received gives null, and its output row is left zero-filled.
            return at + std::size_t(f.params.bytes_per_line) <= f.data.size() ? f.data.data() + at : nullptr;
        };
        if (bits == 1) {
            const std::uint8_t* row = rowOf(frames[0]);
            if (!row) continue;
            const int bytes = (width + 7) / 8;
            for (int i = 0; i < bytes; ++i) out[i] = vanilla ? row[i] : std::uint8_t(~row[i]);
            // Clears the pad bits of the last byte. For a width of 10, 10 % 8 is 2, so the mask
            // 0xC0 keeps the top two bits.
            if (width % 8) out[bytes - 1] &= std::uint8_t(0xFF << (8 - width % 8));
        } else if (bits == 8) {
            const std::uint8_t* row = rowOf(frames[0]);
            if (!row) continue;
            for (int x = 0; x < width; ++x) out[x] = Sample8(row, p0.depth, x);
        } else if (!threePass) {
            const std::uint8_t* row = rowOf(frames[0]);
            if (!row) continue;
            for (int x = 0; x < width; ++x) {
                // The DIB stores each pixel as B, G, R, while SANE delivers R, G, B, so the first
                // and third samples swap.
                out[3 * x + 2] = Sample8(row, p0.depth, 3 * x);
                out[3 * x + 1] = Sample8(row, p0.depth, 3 * x + 1);
                out[3 * x] = Sample8(row, p0.depth, 3 * x + 2);
            }
        } else {
            for (const TSaneFrame& f : frames) {
                const std::uint8_t* row = rowOf(f);
                if (!row) continue;
                // These are channel offsets within a BGR pixel: red goes to byte 2 and green to
                // byte 1; any other frame fills byte 0.
                const int channel = f.params.format == SANE_FRAME_RED ? 2 : f.params.format == SANE_FRAME_GREEN ? 1 : 0;
                for (int x = 0; x < width; ++x) out[3 * x + channel] = Sample8(row, p0.depth, x);
            }
        }
    }
    return dib;
}

} // namespace twain
