// BMP reader and writer: header rules, bit fields, RLE, the writer's layout, hostile input.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "image/codecs/BMPFileFormatReader.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first, as the BMP headers store every field; Put32 is two Put16 calls,
// low half first.
void Put16(Bytes& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// One test file; the defaults give a 1x1, 24-bit, uncompressed image with one plane and no table.
struct BmpSpec {
    std::int32_t width = 1;
    std::int32_t height = 1;
    int bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t clrUsed = 0;
    std::int64_t sizeImage = -1; // -1: size of data
    // Written right after the 40-byte header at 4 bytes each, and counted into the bits offset.
    std::vector<std::uint32_t> masks;
    Bytes table;             // raw colour table bytes
    Bytes gap;               // bytes between the table and the bits (bfOffBits points past them)
    Bytes data;
    std::uint16_t planes = 1;
};

// A BMP file with BITMAPINFOHEADER.
Bytes MakeBmp(const BmpSpec& s) {
    Bytes b = {'B', 'M'};
    // bfOffBits: 14-byte file header + 40-byte info header = 54, plus masks, table and gap; e.g. 3
    // masks and a 16-entry table give 54 + 12 + 64 = 130.
    const std::uint32_t off = 54 + std::uint32_t(4 * s.masks.size() + s.table.size() + s.gap.size());
    // bfSize covers the whole file.
    Put32(b, off + std::uint32_t(s.data.size()));
    Put32(b, 0);
    Put32(b, off);
    // biSize 40 selects BITMAPINFOHEADER.
    Put32(b, 40);
    // Width and height are written as their two's-complement bits, so a negative height reaches
    // the file unchanged.
    Put32(b, std::uint32_t(s.width));
    Put32(b, std::uint32_t(s.height));
    Put16(b, s.planes);
    Put16(b, std::uint32_t(s.bits));
    Put32(b, s.compression);
    Put32(b, s.sizeImage < 0 ? std::uint32_t(s.data.size()) : std::uint32_t(s.sizeImage));
    // Two zero resolution fields, then biClrUsed, then biClrImportant as zero.
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, s.clrUsed);
    Put32(b, 0);
    for (auto m : s.masks) Put32(b, m);
    b.insert(b.end(), s.table.begin(), s.table.end());
    b.insert(b.end(), s.gap.begin(), s.gap.end());
    b.insert(b.end(), s.data.begin(), s.data.end());
    return b;
}

// n entries stored as blue, green, red, reserved, each entry i being grey level i.
Bytes GreyTable(int n) {
    Bytes t;
    for (int i = 0; i < n; ++i) t.insert(t.end(), {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i), 0});
    return t;
}

void Load(TPixelGraphic& g, const Bytes& file) {
    platform::MemoryStream s(file);
    g.LoadFromStream(s);
}

// Returns the message of a platform::Exception, or an empty string when loading succeeds, so tests
// compare texts directly. Other exception types pass through.
std::string LoadError(const Bytes& file) {
    TPixelGraphic g;
    try {
        Load(g, file);
    } catch (const platform::Exception& e) {
        return e.Message();
    }
    return "";
}

TEST(BMPCodec, BitFieldPixels) {
    // With scaling on, a nonzero field of n < 8 bits becomes (v << (8 - n)) + 2^(8 - n), clipped
    // at 255, and 0 stays 0; e.g. 5-bit 1 gives 8 + 8 = 16. Wider fields keep their top 8 bits, so
    // 10-bit 0x200 gives 128.
    const struct {
        int bits;
        std::vector<std::uint32_t> masks;
        std::uint32_t pixel;
        TColor want;
        const char* why;
    } cases[] = {
        {16, {}, 0x7FFF, RGB(255, 255, 255), "5-bit 31 gives 248 + 8, clipped"},
        {16, {}, 0x0000, RGB(0, 0, 0), "0 stays 0"},
        {16, {}, 0x0421, RGB(16, 16, 16), "1 gives 8 + 8"},
        {32, {}, 0x00123456, RGB(0x12, 0x34, 0x56), "32-bit default masks"},
        {16, {0xF800, 0x07E0, 0x001F}, 0x07E0, RGB(0, 255, 0), "6-bit green 63: 252 + 4, clipped"},
        {16, {0xF800, 0x07E0, 0x001F}, 0x0020, RGB(0, 8, 0), "6-bit green 1: 4 + 4"},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FFFFFFF, RGB(255, 255, 255), "10-bit fields keep their top bits"},
        {32, {0x3FF00000, 0x000FFC00, 0x000003FF}, (0x200u << 20) | (0x100u << 10) | 0x3, RGB(128, 64, 0), "10-bit fields"},
        {32, {0, 0xFF00, 0xFF}, 0xFFFFFFFF, RGB(0, 255, 255), "a zero mask reads as 0"},
        {16, {0xF000, 0x0F00, 0x00F0}, 0x1230, RGB(0x20, 0x30, 0x40), "4-bit fields: v << 4 + 16"},
    };
    for (const auto& c : cases) {
        BmpSpec s;
        s.bits = c.bits;
        // With no masks, compression 0 uses the default layout, 5-5-5 for 16 bits and 8-8-8 for
        // 32; with masks it is 3 (BI_BITFIELDS).
        s.compression = c.masks.empty() ? 0 : 3;
        s.masks = c.masks;
        // Four bytes even for a 16-bit pixel: the extra two are the padding of the row to 4 bytes.
        Put32(s.data, c.pixel);
        TPixelGraphic g;
        Load(g, MakeBmp(s));
        EXPECT_EQ(g.GetPixelFormat(), pf24Bit);
        EXPECT_EQ(g.GetPixelColor(0, 0), c.want) << c.why << ": got " << std::hex << ColorValue(g.GetPixelColor(0, 0));
    }
    // Without scaling: plain shifts.
    ScaleBitFields16 = false;
    BmpSpec s;
    s.bits = 16;
    Put32(s.data, 0x7FFF);
    TPixelGraphic g;
    Load(g, MakeBmp(s));
    ScaleBitFields16 = true;
    // A plain shift: 31 << 3 = 248 in every channel.
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(248, 248, 248));
}

TEST(BMPCodec, TopDownRowsAreTurnedUpright) {
    BmpSpec s;
    s.width = 1;
    s.height = -2;
    // Height -2 means rows are stored top to bottom. Each 24-bit row is 3 bytes plus 1 pad, in
    // blue, green, red order, hence RGB(3,2,1).
    s.data = {1, 2, 3, 0, 4, 5, 6, 0};
    TPixelGraphic g;
    Load(g, MakeBmp(s));
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(3, 2, 1)); // first stored row at the top
    EXPECT_EQ(g.GetPixelColor(0, 1), RGB(6, 5, 4));
    // The same bytes read as 32-bit pixels, without padding, give the same first pixel.
    s.bits = 32;
    s.data = {1, 2, 3, 0, 4, 5, 6, 0};
    Load(g, MakeBmp(s));
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(3, 2, 1));
}

TEST(BMPCodec, RLE) {
    const struct {
        int bits, width, height;
        Bytes data;
        // Decoding begins at the bottom row, so the first data fills the last listed row; e.g.
        // three pixels of index 5, then end of line (0,0), then end of bitmap (0,1). Pixels never
        // written stay 0.
        std::vector<std::vector<int>> rows; // expected indexes, top row first
        const char* why;
    } cases[] = {
        {8, 4, 2, {3, 5, 0, 0, 0, 1}, {{0, 0, 0, 0}, {5, 5, 5, 0}}, "encoded run, end of line, end of bitmap"},
        {4, 4, 1, {0, 3, 0x12, 0x30, 2, 0x45, 0, 1}, {{1, 2, 3, 4}}, "RLE4 absolute run moves by 4, then a run"},
        {8, 4, 2, {0, 3, 7, 8, 9, 0, 1, 0xAA, 0, 1}, {{0, 0, 0, 0}, {7, 8, 9, 0xAA}}, "absolute run padded to even"},
        {8, 4, 3, {0, 2, 2, 1, 1, 6, 0, 1}, {{0, 0, 0, 0}, {0, 0, 6, 0}, {0, 0, 0, 0}}, "delta"},
        {8, 2, 1, {9, 1, 0, 1}, {{1, 1}}, "a run past the row end is clipped"},
        {8, 2, 2, {0, 0, 0, 0, 0, 0, 3, 4}, {{0, 0}, {0, 0}}, "end of lines past the top stop decoding"},
        {8, 2, 1, {0, 2, 250, 250, 1, 1}, {{0, 0}}, "a delta far outside writes nothing"},
        {8, 2, 1, {0, 200, 1}, {{1, 0}}, "an absolute run past the data reads zeros"},
        {8, 2, 1, {0, 2}, {{0, 0}}, "a delta without its two bytes ends"},
    };
    for (const auto& c : cases) {
        BmpSpec s;
        s.bits = c.bits;
        s.width = c.width;
        s.height = c.height;
        // BI_RLE8 is compression 1 and BI_RLE4 is 2.
        s.compression = c.bits == 8 ? 1 : 2;
        s.table = GreyTable(1 << c.bits);
        s.data = c.data;
        TPixelGraphic g;
        Load(g, MakeBmp(s));
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(g.GetPixel(x, y), std::uint32_t(c.rows[std::size_t(y)][std::size_t(x)]))
                    << c.why << " at " << x << "," << y;
    }
}

TEST(BMPCodec, LongRLEStreamDecodesCompletely) {
    // 300 rows of 256 pixels, each row its own absolute run: more than 65,535 bytes.
    BmpSpec s;
    s.bits = 8;
    s.width = 256;
    s.height = 300;
    s.compression = 1;
    s.table = GreyTable(256);
    // Each row: an absolute run (0, 255, 255 bytes of x + y, one pad byte to an even length), a
    // one-pixel run of value y, then end of line.
    for (int y = 0; y < 300; ++y) {
        s.data.insert(s.data.end(), {0, 255});
        for (int x = 0; x < 255; ++x) s.data.push_back(std::uint8_t(x + y));
        s.data.push_back(0); // pad
        s.data.insert(s.data.end(), {1, std::uint8_t(y)});
        s.data.insert(s.data.end(), {0, 0});
    }
    s.data.insert(s.data.end(), {0, 1});
    // Over 65,535 bytes, so decoding must carry on past a 16-bit length.
    ASSERT_GT(s.data.size(), 65535u);
    TPixelGraphic g;
    Load(g, MakeBmp(s));
    // The top row is y = 299: pixel 0 is 299 mod 256 = 43, and pixel 255 comes from the one-pixel
    // run of y.
    EXPECT_EQ(g.GetPixel(0, 0), std::uint32_t(std::uint8_t(299))); // last stored row is the top
    EXPECT_EQ(g.GetPixel(255, 0), 299u % 256);
    // The bottom row is y = 0, so pixel 10 is 10 + 0.
    EXPECT_EQ(g.GetPixel(10, 299), 10u);
}

TEST(BMPCodec, HeaderErrors) {
    auto withHeader = [](auto edit) {
        BmpSpec s;
        edit(s);
        return LoadError(MakeBmp(s));
    };
    const struct {
        std::string got;
        std::string want;
    } cases[] = {
        {withHeader([](BmpSpec& s) { s.planes = 2; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biPlanes")},
        {withHeader([](BmpSpec& s) { s.bits = 2; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biBitCount")},
        {withHeader([](BmpSpec& s) { s.compression = 1; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biCompression")},
        {withHeader([](BmpSpec& s) { s.bits = 8, s.compression = 1, s.height = -1, s.table = GreyTable(256); }),
         "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biCompression")},
        {withHeader([](BmpSpec& s) { s.bits = 24, s.compression = 3; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biCompression")},
        {withHeader([](BmpSpec& s) { s.compression = 4; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biCompression")},
        {withHeader([](BmpSpec& s) { s.width = -1; }), PGText(22)},
        {withHeader([](BmpSpec& s) { s.height = INT32_MIN; }), "BMP: " + PGTextFmt(7, "BitmapInfoHeader.biHeight")},
        {withHeader([](BmpSpec& s) { s.width = 0x7FFFFFFF, s.height = 0x7FFFFFFF; }), PGTextFmt(27, "TPixelGraphic")},
        {withHeader([](BmpSpec& s) { s.width = 200000, s.height = -200000, s.bits = 1, s.table = GreyTable(2); }),
         PGTextFmt(27, "TPixelGraphic")},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
    Bytes v5 = MakeBmp(BmpSpec{});
    // Byte 14 is biSize; 124 is the version-5 header size, rejected with a message naming the two
    // header kinds accepted.
    v5[14] = 124;
    EXPECT_EQ(LoadError(v5), "BMP: " + PGTextFmt(27, "BitmapInfoHeader/BitmapCoreHeader"));
    TPixelGraphic g;
    platform::MemoryStream s(MakeBmp(BmpSpec{}));
    TBMPFileFormatReader reader;
    try {
        // Calling the reader directly with image index 1 is refused, and the message names Index.
        reader.Read(s, g, 1);
        FAIL();
    } catch (const EPGBMPFileFormatReader& e) {
        EXPECT_EQ(e.Message(), "BMP: " + PGTextFmt(7, "Index"));
    }
}

TEST(BMPCodec, ColourTables) {
    // biClrUsed above 2^bits: the surplus entries are skipped, the bits found after them.
    BmpSpec s;
    s.bits = 1;
    s.width = 8;
    s.clrUsed = 5;
    s.table = GreyTable(5);
    // Eight one-bit pixels, high bit first: 0x80 sets only pixel 0, then 3 bytes pad the row to 4.
    s.data = {0x80, 0, 0, 0};
    TPixelGraphic g;
    Load(g, MakeBmp(s));
    // The count is capped at 2^1 = 2, though the file lists 5.
    EXPECT_EQ(g.GetPaletteCount(), 2);
    EXPECT_EQ(g.GetPixel(0, 0), 1u);
    EXPECT_EQ(g.GetPixel(1, 0), 0u);
    // A huge biClrUsed on a short file: no huge allocation, the table is short.
    s.clrUsed = 0xFFFFFFFF;
    s.table = GreyTable(2);
    // A huge count on a two-entry table: the load only has to finish without a fatal failure,
    // whatever it reports.
    EXPECT_NO_FATAL_FAILURE(LoadError(MakeBmp(s)));
    s.bits = 24;
    s.clrUsed = 0xFFFFFFFF;
    // At 24 bits the same huge count leaves loading with no error at all.
    EXPECT_EQ(LoadError(MakeBmp(s)), "");
    // 8 bits with 3 entries: the identity and count follow the file.
    BmpSpec p;
    p.bits = 8;
    p.clrUsed = 3;
    // Entries are blue, green, red, reserved, so entry 2 is pure blue.
    p.table = {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0};
    p.data = {2, 0, 0, 0};
    Load(g, MakeBmp(p));
    EXPECT_EQ(g.GetPaletteCount(), 3);
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(0, 0, 255));
    // Three entries match no fixed table, so the identity stays pUnknown.
    EXPECT_EQ(g.GetPaletteIdent(), pUnknown);
}

TEST(BMPCodec, BitsOffsetIsHonouredWhenPlausible) {
    BmpSpec s;
    // bfOffBits points past the six gap bytes, and the reader follows it.
    s.gap = {9, 9, 9, 9, 9, 9};
    s.data = {1, 2, 3, 0};
    TPixelGraphic g;
    Load(g, MakeBmp(s));
    EXPECT_EQ(g.GetPixelColor(0, 0), RGB(3, 2, 1));
    // An offset inside the header or past the end: the bits follow the table.
    for (std::uint32_t off : {10u, 100000u}) {
        BmpSpec plain;
        plain.data = {1, 2, 3, 0};
        Bytes file = MakeBmp(plain);
        // Overwrites the low three bytes of bfOffBits at offset 10; 10 falls inside the headers
        // and 100000 past the end, and both are ignored.
        file[10] = std::uint8_t(off), file[11] = std::uint8_t(off >> 8), file[12] = std::uint8_t(off >> 16);
        Load(g, file);
        EXPECT_EQ(g.GetPixelColor(0, 0), RGB(3, 2, 1)) << off;
    }
}

TEST(BMPCodec, WriterLayout) {
    TPixelGraphic g;
    g.SetFormat(3, 2, pf4Bit);
    g.SetPaletteIdent(pSys16);
    g.SetPixel(0, 0, 9);
    platform::MemoryStream s;
    g.SaveToFileStream(s, ".BMP");
    const Bytes& b = s.Data();
    auto le32 = [&](std::size_t i) { return b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (std::uint32_t(b[i + 3]) << 24); };
    // 118 = 54 header bytes + 16 entries x 4. Each 3-pixel 4-bit row takes 2 bytes padded to 4, so
    // two rows make 8.
    ASSERT_EQ(b.size(), 118u + 8);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(le32(2), 118u + 8);   // bfSize
    EXPECT_EQ(le32(10), 118u);      // bfOffBits
    EXPECT_EQ(le32(14), 40u);
    EXPECT_EQ(le32(34), 8u);        // biSizeImage
    EXPECT_EQ(le32(46), 16u);       // biClrUsed
    EXPECT_EQ(b[54 + 4 * 9 + 2], 0xFF); // entry 9 red
    // Pixel data at 118 begins with the bottom row, so row 0 sits at 118 + 4, and index 9 in the
    // high nibble gives 0x90.
    EXPECT_EQ(b[118 + 4], 0x90);    // top row stored last, pixel 0 in the high nibble
    EXPECT_EQ(g.GetBMPFileSize(), 118 + 8 + 4);
}

TEST(BMPCodec, IndexedImageWithoutPaletteWritesAFullTable) {
    TPixelGraphic g;
    g.SetFormat(2, 1, pf8Bit);
    g.SetPixel(1, 0, 7);
    platform::MemoryStream s;
    g.SaveToStream(s);
    // 54 header bytes + a 256 x 4 table + one 2-pixel row padded to 4.
    EXPECT_EQ(s.Size(), 54 + 1024 + 4);
    s.SetPosition(0);
    TPixelGraphic back;
    back.LoadFromStream(s);
    EXPECT_EQ(back.GetPixel(1, 0), 7u);
}

TEST(BMPCodec, FormDataAndClipboardRoundTrip) {
    TPixelGraphic g;
    g.SetFormat(5, 3, pf8Bit);
    g.SetPaletteIdent(pSpecial216);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) g.SetPixel(x, y, std::uint32_t(x * 40 + y));
    platform::MemoryStream s;
    // Data framed by other bytes: ReadData must consume exactly what WriteData wrote, leaving the
    // stream at 'z'.
    s.WriteBuffer("xy", 2);
    g.WriteData(s);
    s.WriteBuffer("z", 1);
    s.SetPosition(2);
    TPixelGraphic back;
    back.ReadData(s);
    char z = 0;
    s.ReadBuffer(&z, 1);
    EXPECT_EQ(z, 'z');
    EXPECT_EQ(back.GetPaletteIdent(), pSpecial216);
    // Pixel (4,2) was set to 4*40 + 2 = 162.
    EXPECT_EQ(back.GetPixel(4, 2), 162u);

    std::uint32_t format = 0;
    std::vector<std::uint8_t> dib;
    g.SaveToClipboardFormat(format, dib);
    EXPECT_EQ(format, TPixelGraphic::CF_DIB);
    // The clipboard DIB has no 14-byte file header: 40 info bytes, a 216 x 4 table, and 3 rows of
    // 5 bytes each padded to 8, so 24.
    EXPECT_EQ(dib.size(), 40u + 4 * 216 + 24);
    TPixelGraphic clip;
    clip.LoadFromClipboardFormat(TPixelGraphic::CF_DIB, dib.data(), dib.size());
    EXPECT_EQ(clip.GetPixel(4, 2), 162u);
    EXPECT_EQ(clip.GetPaletteIdent(), pSpecial216);
    try {
        clip.LoadFromClipboardFormat(1 /* CF_TEXT */, dib.data(), dib.size());
        FAIL();
    } catch (const EPGUnknownClipboardFormat& e) {
        EXPECT_EQ(e.Message(), PGText(4));
    }
    // Empty data is refused with the same exception type as a wrong format.
    EXPECT_THROW(clip.LoadFromClipboardFormat(TPixelGraphic::CF_DIB, nullptr, 0), EPGUnknownClipboardFormat);
}

TEST(BMPCodec, ProgressEventsAndAbort) {
    BmpSpec s;
    s.width = 100;
    s.height = 100;
    // 100 rows of 300 bytes; a 24-bit row of 100 pixels needs no padding.
    s.data.assign(300 * 100, 0x7F);
    int starts = 0, ends = 0, steps = 0;
    TPixelGraphic g;
    g.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
    g.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    g.OnProgress = [&](TPixelGraphic*, int step, int max, bool& abort) {
        EXPECT_EQ(max, 10);
        EXPECT_EQ(step, ++steps);
        // Setting abort at step 3 stops reading after three of the ten steps, yet the end event
        // still fires once.
        abort = step == 3;
    };
    Load(g, MakeBmp(s));
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(GetRValue(g.GetPixelColor(0, 99)), 0x7F); // first pieces read (bottom rows)
    EXPECT_EQ(GetRValue(g.GetPixelColor(0, 0)), 0);      // the rest left as it was
}

// Every prefix of a few small files: an error or a (partial) image, never a crash or a hang.
TEST(BMPCodec, TruncationAtEveryOffset) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    const auto dir = qvtest::TestDataDir() / "bmpsuite" / "good";
    for (const char* name : {"pal4rle.bmp", "pal8os2.bmp", "rgb16-565.bmp", "pal1.bmp"}) {
        const Bytes file = qvtest::ReadFileBytes(dir / name);
        // Every prefix length up to 1200 bytes, then every 97th. Any platform::Exception is
        // accepted; the test fails only on a crash or a hang.
        for (std::size_t n = 0; n < file.size(); n += (n < 1200 ? 1 : 97)) {
            platform::ByteViewStream s(file.data(), n);
            TPixelGraphic g;
            try {
                g.LoadFromStream(s);
            } catch (const platform::Exception&) {
            }
        }
    }
}

// Hostile RLE: runs overrunning the image and the buffer, deltas far outside, a declared size
// far beyond the file.
TEST(BMPCodec, HostileRLEStaysInBounds) {
    BmpSpec s;
    s.bits = 4;
    s.width = 3;
    s.height = 2;
    s.compression = 2;
    s.table = GreyTable(16);
    // Runs of 255 pixels overrun a 3x2 image, a delta goes 200 rows out, and biSizeImage far
    // exceeds the file. Loading must succeed with no message.
    s.data = {255, 0x12, 0, 255, 0x34, 0, 2, 200, 0, 0, 255, 0x56, 0, 254};
    s.sizeImage = 0xFFFFFFF0;
    EXPECT_EQ(LoadError(MakeBmp(s)), "");
    // The same bytes are read again as RLE8 with a 256-entry table.
    s.bits = 8;
    s.compression = 1;
    s.table = GreyTable(256);
    EXPECT_EQ(LoadError(MakeBmp(s)), "");
}

} // namespace

namespace {

// Random byte changes in the headers and data of small files: errors or images, never a crash,
// a hang or a huge allocation (the store limit is lowered so that no case allocates much).
TEST(BMPCodec, MutatedFilesAreHandled) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    const auto dir = qvtest::TestDataDir() / "bmpsuite" / "good";
    const std::int64_t savedLimit = PGMaxImageBytes;
    // A 4 MiB cap keeps any mutated header from allocating much; the old value is restored after
    // the loop.
    PGMaxImageBytes = 1 << 22;
    std::uint32_t seed = 12345;
    // Linear congruential generator with a fixed seed, so every run makes the same edits.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const char* name : {"pal4rle.bmp", "pal8rle.bmp", "rgb16-565.bmp", "pal8os2.bmp", "rgb32bf.bmp"}) {
        const Bytes original = qvtest::ReadFileBytes(dir / name);
        for (int round = 0; round < 400; ++round) {
            Bytes file = original;
            const int edits = 1 + int(next() % 4);
            for (int e = 0; e < edits; ++e) {
                // Mostly the first 70 bytes (headers, masks), sometimes anywhere.
                const std::size_t limit = next() % 4 ? std::min<std::size_t>(70, file.size()) : file.size();
                // The new byte is the top 8 bits of the next generator value.
                file[next() % limit] = std::uint8_t(next() >> 24);
            }
            platform::ByteViewStream s(file.data(), file.size());
            TPixelGraphic g;
            try {
                g.LoadFromStream(s);
            } catch (const platform::Exception&) {
            }
        }
    }
    PGMaxImageBytes = savedLimit;
}

} // namespace
