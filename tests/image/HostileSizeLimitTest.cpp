// Size limits: a small file that declares an enormous image fails fast with the library's
// size or format error, and the process loading it stays small.
#include "HostileSupport.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Peak growth allowed for one load, 32 MiB expressed in KiB, compared with the helper's
// peak-growth-kib report.
constexpr std::int64_t PeakLimitKiB = 32 * 1024;

// Little-endian writers: Put32(b, 0x12345678) appends 78 56 34 12, the byte order that BMP, PCX,
// Targa and the II TIFF header use.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}
void Append(Bytes& b, std::initializer_list<std::uint8_t> bytes) { b.insert(b.end(), bytes); }

// The defaults describe a valid 1 × 1 24-bit uncompressed image; each case overrides only its
// hostile fields through designated initializers.
struct BmpHeader {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    int bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
    std::uint32_t bitsOffset = 0; // 0: right after the header and table
    int tableEntries = 0;
};

// File header, BITMAPINFOHEADER, grey table, then Data.
Bytes Bmp(const BmpHeader& h, const Bytes& data = {}) {
    // With the default offset the pixel data follows the 14-byte file header, the 40-byte info
    // header and 4 bytes per table entry: 256 entries give 54 + 1024 = 1078.
    const std::uint32_t off = h.bitsOffset ? h.bitsOffset : 54 + 4 * std::uint32_t(h.tableEntries);
    Bytes b = {'B', 'M'};
    Put32(b, 54 + 4 * h.tableEntries + std::uint32_t(data.size()));
    Put32(b, 0);
    Put32(b, off);
    Put32(b, 40);
    Put32(b, h.width);
    Put32(b, h.height);
    Put16(b, 1);
    Put16(b, std::uint32_t(h.bits));
    Put32(b, h.compression);
    Put32(b, h.sizeImage);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, h.clrUsed);
    Put32(b, 0);
    for (int i = 0; i < h.tableEntries; ++i) Append(b, {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// OS/2 file with BITMAPCOREHEADER.
Bytes Os2Bmp(std::uint16_t width, std::uint16_t height, int bits) {
    Bytes b = {'B', 'M'};
    // 26 is both the file size and the data offset: 14 header bytes plus the 12-byte core header,
    // with no table and no pixel data.
    Put32(b, 26);
    Put32(b, 0);
    Put32(b, 26);
    Put32(b, 12);
    Put16(b, width);
    Put16(b, height);
    Put16(b, 1);
    Put16(b, std::uint32_t(bits));
    return b;
}

struct LimitCase {
    std::string name;
    std::string extension;
    // Called when the test runs, not when the case table is initialised, so the external command
    // in JpegDeclaring only runs for the JPEG cases.
    std::function<Bytes()> make;
    // Declared sizes past the limit must be refused; other hostile fields only have to stay
    // small (a clamped table or a partial image is a fine answer).
    bool mustFail = true;
};

// Names each generated test after its case, so every case name must be a unique identifier made of
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; }

class SizeLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(SizeLimit, FailsFastWithSmallPeakMemory) {
    const LimitCase& c = GetParam();
    const auto file = qvtest::TestDir() / (c.name + "." + c.extension);
    const Bytes bytes = c.make();
    // Keeping the file under 4 KiB means any large allocation can only come from the sizes the
    // file declares.
    ASSERT_LT(bytes.size(), 4096u);
    qvtest::WriteFileBytes(file, bytes);

    // The load runs in a helper process, so a crash shows up here as a nonzero exit code instead
    // of ending the test binary.
    const hostile::Outcome o = hostile::Load(c.extension, file);
    ASSERT_EQ(o.exitCode, 0) << o.out << o.err.substr(0, 4000);
    // A refusal must be the library's size or format error; a result of "loaded" or "stream" fails
    // these cases.
    if (c.mustFail) EXPECT_TRUE(o.result == "size" || o.result == "format") << o.result << ": " << o.message;
    else EXPECT_NE(o.result, "") << o.out;
    EXPECT_GE(o.peakGrowthKiB, 0) << o.out;
    EXPECT_LT(o.peakGrowthKiB, PeakLimitKiB) << o.result << ": " << o.message;
}

// The first cases declare about 12 GiB (65535 × 65535 × 3 bytes) or 2^31 rows, and a negative
// height gives the top-down variant. The last three keep a 1 × 1 image but make the image size,
// the used colours or the pixel offset huge, and these need not fail.
const std::vector<LimitCase> BmpCases = {
    {"bmp_65535x65535_24bit", "bmp", [] { return Bmp({.width = 65535, .height = 65535}); }},
    {"bmp_2e31_rows_1bit", "bmp", [] { return Bmp({.height = 0x7FFFFFFF, .bits = 1, .tableEntries = 2}); }},
    {"bmp_2e31_rows_top_down", "bmp",
     [] { return Bmp({.height = std::uint32_t(-0x7FFFFFFF), .bits = 8, .tableEntries = 256}); }},
    {"bmp_rle8_65535x65535", "bmp",
     [] { return Bmp({.width = 65535, .height = 65535, .bits = 8, .compression = 1, .tableEntries = 256}, {0, 1}); }},
    {"bmp_bitfields_2e31_wide", "bmp",
     [] { return Bmp({.width = 0x7FFFFFFF, .height = 2, .bits = 32, .compression = 3}, Bytes(12, 0xFF)); }},
    {"bmp_os2_65535x65535", "bmp", [] { return Os2Bmp(65535, 65535, 24); }},
    {"bmp_rle8_size_image_4gib", "bmp",
     [] { return Bmp({.bits = 8, .compression = 1, .sizeImage = 0xFFFFFFFF, .tableEntries = 256}, {1, 7, 0, 1}); },
     false},
    {"bmp_colors_used_2e32", "bmp", [] { return Bmp({.bits = 8, .clrUsed = 0xFFFFFFFF}, {0, 0, 0, 0}); }, false},
    {"bmp_bits_offset_4gib", "bmp", [] { return Bmp({.bitsOffset = 0xFFFFFFFF}, {1, 2, 3, 0}); }, false},
};

INSTANTIATE_TEST_SUITE_P(Bmp, SizeLimit, ::testing::ValuesIn(BmpCases), CaseName);

// A real 8x8 JPEG from ImageMagick with its frame header's size replaced.
Bytes JpegDeclaring(std::uint16_t width, std::uint16_t height) {
    const auto src = qvtest::TestDir() / "small.jpg";
    qvtest::Run({"/usr/bin/convert", "-size", "8x8", "gradient:red-blue", src.string()});
    Bytes b = qvtest::ReadFileBytes(src);
    // Starts past the two-byte start-of-image marker; the bound i + 9 < size keeps i + 8, the last
    // byte written, inside the buffer.
    for (std::size_t i = 2; i + 9 < b.size(); ++i) {
        // In a SOF0 or SOF2 segment the marker is followed by a 2-byte length and a 1-byte
        // precision, so the big-endian height sits at i + 5 and the width at i + 7; only the first
        // frame header found is changed.
        if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC2)) {
            b[i + 5] = std::uint8_t(height >> 8);
            b[i + 6] = std::uint8_t(height);
            b[i + 7] = std::uint8_t(width >> 8);
            b[i + 8] = std::uint8_t(width);
            break;
        }
    }
    return b;
}

// The reflected CRC-32 that PNG chunks carry, computed bit by bit without a lookup table.
std::uint32_t Crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t c = 0xFFFFFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        c ^= p[i];
        // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is XORed in only for set bits, without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

void PutBE32(Bytes& b, std::uint32_t v) { Append(b, {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)}); }

// The length field counts only the data, while the CRC covers the type and the data, which is why
// start is taken after the length is written.
void PngChunk(Bytes& b, const char* type, const Bytes& data) {
    PutBE32(b, std::uint32_t(data.size()));
    const std::size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    PutBE32(b, Crc32(b.data() + start, b.size() - start));
}

// Signature, IHDR with the given size, one IDAT holding an empty zlib stream, IEND.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colorType) {
    Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    PutBE32(ihdr, width);
    PutBE32(ihdr, height);
    // Bit depth and colour type, then zero compression, filter and interlace methods, giving the
    // 13-byte IHDR body.
    Append(ihdr, {depth, colorType, 0, 0, 0});
    PngChunk(b, "IHDR", ihdr);
    PngChunk(b, "IDAT", {0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01});
    PngChunk(b, "IEND", {});
    return b;
}

// At 16-bit RGB, 65535 × 65535 declares about 24 GiB; the 2^31 cases make a single dimension alone
// enormous.
const std::vector<LimitCase> JpegPngCases = {
    {"jpeg_65535x65535", "jpg", [] { return JpegDeclaring(65535, 65535); }},
    {"jpeg_65500x65500", "jpg", [] { return JpegDeclaring(65500, 65500); }},
    {"png_65535x65535_rgb16", "png", [] { return PngDeclaring(65535, 65535, 16, 2); }},
    {"png_2e31_rows", "png", [] { return PngDeclaring(1, 0x7FFFFFFF, 8, 0); }},
    {"png_2e31_wide", "png", [] { return PngDeclaring(0x7FFFFFFF, 1, 8, 6); }},
};

INSTANTIATE_TEST_SUITE_P(JpegPng, SizeLimit, ::testing::ValuesIn(JpegPngCases), CaseName);

// A PCX header: 8 bits per pixel, the given planes and bytes per line; no data.
Bytes Pcx(std::uint16_t xMax, std::uint16_t yMax, int planes, std::uint16_t bytesPerLine) {
    Bytes b = {0x0A, 5, 1, 8};
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, xMax);
    Put16(b, yMax);
    Put16(b, 72);
    Put16(b, 72);
    // Zero-fills up to offset 65, where the plane count goes; the final resize pads the result to
    // the 128-byte header.
    b.resize(65, 0);
    b.push_back(std::uint8_t(planes));
    Put16(b, bytesPerLine);
    Put16(b, 1);
    b.resize(128, 0);
    return b;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// An 18-byte Targa header for an uncompressed true-colour image.
Bytes Tga(std::uint16_t width, std::uint16_t height) {
    // Width and height land at offsets 12 and 14, then 24 bits per pixel and a zero descriptor
    // complete the 18 bytes.
    Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Put16(b, width);
    Put16(b, height);
    Append(b, {24, 0});
    return b;
}

// One 12-byte directory entry whose value is stored inline in its last four bytes.
struct TiffEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

// A little-endian TIFF with one directory at offset 8 and no data.
Bytes Tiff(const std::vector<TiffEntry>& entries) {
    Bytes b = {'I', 'I', 42, 0};
    Put32(b, 8);
    Put16(b, std::uint32_t(entries.size()));
    for (const TiffEntry& e : entries) {
        Put16(b, e.tag);
        Put16(b, e.type);
        Put32(b, e.count);
        Put32(b, e.value);
    }
    // A zero next-directory offset ends the chain. Nine entries make a file of 8 + 2 + 9 × 12 + 4
    // = 122 bytes, so offsets such as 200 point past its end.
    Put32(b, 0);
    return b;
}

constexpr std::uint16_t kShort = 3, kLong = 4;

// A PCX maximum coordinate of 65534 with a zero minimum gives the 65535 width and height that the
// case name states; the PBM and PGM headers declare 2^31 rows and 2^32 − 1 columns.
const std::vector<LimitCase> CodecCases = {
    {"pcx_65535x65535_rgb", "pcx", [] { return Pcx(65534, 65534, 3, 65534); }},
    {"pcx_bytes_per_line_0", "pcx", [] { return Pcx(99, 99, 1, 0); }},
    {"ppm_65535x65535", "ppm", [] { return Text("P6\n65535 65535\n255\n"); }},
    {"pbm_2e31_rows", "pbm", [] { return Text("P4\n1 2147483648\n"); }},
    {"pgm_2e32_wide", "pgm", [] { return Text("P5\n4294967295 1\n255\n"); }},
    {"tga_65535x65535", "tga", [] { return Tga(65535, 65535); }},
    {"tiff_65535x65535_rgb", "tif",
     [] {
         return Tiff({{256, kLong, 1, 65535}, {257, kLong, 1, 65535}, {258, kShort, 1, 8}, {259, kShort, 1, 1},
                      {262, kShort, 1, 1}, {273, kLong, 1, 200}, {277, kShort, 1, 1}, {278, kLong, 1, 65535},
                      {279, kLong, 1, 100}});
     }},
    {"tiff_strip_count_2e32", "tif",
     [] {
         // Two entries declare 0xFFFFFFFF values each, inside a 122-byte file.
         return Tiff({{256, kLong, 1, 1}, {257, kLong, 1, 1}, {258, kShort, 1, 8}, {259, kShort, 1, 1},
                      {262, kShort, 1, 1}, {273, kLong, 0xFFFFFFFF, 200}, {277, kShort, 1, 1}, {278, kLong, 1, 1},
                      {279, kLong, 0xFFFFFFFF, 300}});
     }},
};

INSTANTIATE_TEST_SUITE_P(Codecs, SizeLimit, ::testing::ValuesIn(CodecCases), CaseName);

// A GIF89a screen with a 2-entry global table and Frames frames of the given size (0 x 0
// takes the screen's size), each holding only a clear and an end code.
Bytes Gif(std::uint16_t screenWidth, std::uint16_t screenHeight, int frames, std::uint16_t width,
          std::uint16_t height) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, screenWidth);
    Put16(b, screenHeight);
    Append(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    for (int i = 0; i < frames; ++i) {
        Append(b, {',', 0, 0, 0, 0});
        Put16(b, width);
        Put16(b, height);
        Append(b, {0, 2, 1, 0x2C, 0});
    }
    // The trailer byte ends the stream after the last frame.
    b.push_back(';');
    return b;
}

// One 8192 × 8192 frame is 2^26 pixels; 200 of them come to over 13 × 10^9 pixels in all.
const std::vector<LimitCase> GifCases = {
    {"gif_screen_65535x65535", "gif", [] { return Gif(65535, 65535, 1, 1, 1); }},
    {"gif_full_screen_frame_65535x65535", "gif", [] { return Gif(65535, 65535, 1, 0, 0); }},
    {"gif_frame_65535x65535_on_small_screen", "gif", [] { return Gif(1, 1, 1, 65535, 65535); }},
    // Each frame passes on its own; together they are far past the budget.
    {"gif_200_full_screen_frames_8192", "gif", [] { return Gif(8192, 8192, 200, 0, 0); }},
    {"gif_200_frames_8192_on_small_screen", "gif", [] { return Gif(16, 16, 200, 8192, 8192); }},
};

INSTANTIATE_TEST_SUITE_P(Gif, SizeLimit, ::testing::ValuesIn(GifCases), CaseName);

} // namespace
