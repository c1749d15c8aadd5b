// PCX reader: netpbm and ImageMagick write the files, pcxtoppm decodes them for comparison;
// hand-made files pin the edge cases and the errors.
#include "image/codecs/PCXReader.h"

#include "CodecTestSupport.h"

using namespace codectest;

namespace {

// The defaults describe a 4x2, 8-bit, single-plane, run-length encoded version 5 file.
struct PcxSpec {
    int version = 5, bitsPerPixel = 8, planes = 1, width = 4, height = 2, paletteInfo = 1, reserved = 0, encoding = 1;
    int bytesPerLine = -1; // -1: just enough for the width
    std::vector<std::uint8_t> palette16;
};

// A 128-byte header for the spec; the data and any trailer follow.
Bytes PcxFile(const PcxSpec& s, const Bytes& data, const Bytes& trailer = {}) {
    // Header offsets: 0 is the 10 marker, 1 the version, 2 the encoding, 3 bits per pixel, 8–11
    // the last x and y, 16–63 the 16-colour palette, 64 the reserved byte, 65 the planes, 66–67
    // bytes per line, and 68 the palette info; bytes 4–7 stay zero.
    Bytes f(128, 0);
    f[0] = 10;
    f[1] = std::uint8_t(s.version);
    f[2] = std::uint8_t(s.encoding);
    f[3] = std::uint8_t(s.bitsPerPixel);
    // The stored value is width − 1, little-endian: width 300 is written as 299, that is 0x2B,
    // 0x01.
    f[8] = std::uint8_t(s.width - 1);
    f[9] = std::uint8_t((s.width - 1) >> 8);
    f[10] = std::uint8_t(s.height - 1);
    f[11] = std::uint8_t((s.height - 1) >> 8);
    std::copy(s.palette16.begin(), s.palette16.end(), f.begin() + 16);
    f[64] = std::uint8_t(s.reserved);
    f[65] = std::uint8_t(s.planes);
    // By default the value is just enough for the width: 1-bit, 13 wide gives (13 + 7) / 8 = 2
    // bytes; other depths get width bytes.
    const int bpl = s.bytesPerLine >= 0 ? s.bytesPerLine : s.bitsPerPixel == 1 ? (s.width + 7) / 8 : s.width;
    f[66] = std::uint8_t(bpl);
    f[67] = std::uint8_t(bpl >> 8);
    f[68] = std::uint8_t(s.paletteInfo);
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), trailer.begin(), trailer.end());
    return f;
}

// Run-length data holding the bytes as they are (each byte of 192 or more as a run of one).
Bytes Rle(const Bytes& raw) {
    Bytes out;
    for (const std::uint8_t b : raw) {
        if (b >= 192) out.push_back(0xC1);
        out.push_back(b);
    }
    return out;
}

// Marker 12 followed by 256 RGB triples, where entry i is (255 − i, i, 7); index 200 is therefore
// (55, 200, 7).
Bytes GreyRampTrailer() {
    Bytes t{12};
    for (int i = 0; i < 256; ++i) t.insert(t.end(), {std::uint8_t(255 - i), std::uint8_t(i), 7});
    return t;
}

TEST(PcxReader, DecodesLikePcxtoppm) {
    const auto rose = MakeSourcePpm("rose.ppm");
    const auto rose200 = MakeSourcePpm("rose200.ppm", "-colors 200");
    const auto rose16 = MakeSourcePpm("rose16.ppm", "-colors 16");
    const auto two = MakeSourcePpm("two.ppm", "-crop 13x23+0+0 +repage -monochrome");
    const struct {
        std::string name, command;
    } cases[] = {
        {"24bit", "ppmtopcx -quiet -24bit " + Quote(rose)},
        {"8bit", "ppmtopcx -quiet -8bit " + Quote(rose200)},
        {"4planes", "ppmtopcx -quiet -planes=4 " + Quote(rose16)},
        {"1bit-13wide", "ppmtopcx -quiet " + Quote(two)},
        {"imagemagick", "/usr/bin/convert " + Quote(rose) + " PCX:-"},
        {"imagemagick-8bit", "/usr/bin/convert " + Quote(rose200) + " -type Palette PCX:-"},
    };
    TPCXFileFormatReader reader;
    // Each case is written to disk so pcxtoppm can decode it, read back, and checked both whole
    // and cut at every prefix.
    for (const auto& c : cases) {
        const auto file = qvtest::TestDir() / (c.name + ".pcx");
        qvtest::WriteFileBytes(file, Shell(c.command));
        const Bytes bytes = qvtest::ReadFileBytes(file);
        std::unique_ptr<TPixelGraphic> g;
        // ASSERT stops the whole test at the first case that fails to read.
        ASSERT_NO_THROW(g = ReadWith(reader, bytes)) << c.name;
        ExpectSameImage(DecodeWithNetpbm("pcxtoppm", file), RgbOf(*g), c.name);
        ExpectEveryPrefixSafe(reader, bytes, c.name);
    }
}

// Files written with ppmtopcx -packed must be rejected rather than misread.
TEST(PcxReader, PackedPixelFilesAreAnUnknownSubformat) {
    const auto rose16 = MakeSourcePpm("rose16.ppm", "-colors 16");
    TPCXFileFormatReader reader;
    EXPECT_EQ(ReadError(reader, Shell("ppmtopcx -quiet -packed " + Quote(rose16))), "PCX: Unknown subformat");
}

TEST(PcxReader, FormatsAndPalettes) {
    std::vector<std::uint8_t> headerColours(48);
    // Header colour entry i is i × 5, so entry 1 is (15, 20, 25).
    for (int i = 0; i < 48; ++i) headerColours[i] = std::uint8_t(i * 5);
    PcxSpec v3;
    // Four 1-bit planes on an 8-pixel line give 16 colours with one byte per plane line.
    v3.version = 3, v3.bitsPerPixel = 1, v3.planes = 4, v3.width = 8, v3.height = 1, v3.palette16 = headerColours;
    PcxSpec v5 = v3;
    v5.version = 5;
    PcxSpec grey16 = v5;
    grey16.paletteInfo = 2;
    PcxSpec grey256;
    // An 8-bit file with palette info 2 is read as 256 greys even though it has no trailer.
    grey256.paletteInfo = 2, grey256.width = 2, grey256.height = 1;
    PcxSpec bw;
    bw.bitsPerPixel = 1, bw.width = 13, bw.height = 1;
    // Pixel x takes bit (7 − x) of plane k as its bit k. For x = 0, the bits from F0, CC and AA
    // are set, giving 1 + 2 + 4 = 7.
    const Bytes planes = Rle({0xF0, 0xCC, 0xAA, 0x0F}); // pixel x: bits of planes 0..3

    const struct {
        std::string name;
        Bytes file;
        int bits;
        TPaletteIdent ident;
    } cases[] = {
        {"version 3 takes the system colours", PcxFile(v3, planes), 4, pSys16},
        {"version 5 takes the header colours", PcxFile(v5, planes), 4, pUnknown},
        {"grey 16", PcxFile(grey16, planes), 4, pGray16},
        {"grey 256", PcxFile(grey256, {1, 2}), 8, pGray256},
        {"black and white", PcxFile(bw, Rle({0xFF, 0xFF})), 1, pBlackWhite},
    };
    TPCXFileFormatReader reader;
    for (const auto& c : cases) {
        auto g = ReadWith(reader, c.file);
        g->DerivePaletteIdent();
        EXPECT_EQ(g->GetBitCount(), c.bits) << c.name;
        EXPECT_EQ(g->GetPaletteIdent(), c.ident) << c.name;
    }
    // Plane k gives bit k of the pixel.
    auto g = ReadWith(reader, PcxFile(v5, planes));
    // For x = 4, the bits from CC, AA and 0F are set, giving 2 + 4 + 8 = 14.
    const std::uint32_t want[8] = {7, 3, 5, 1, 14, 10, 12, 8};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g->GetPixel(x, 0), want[x]) << x;
    EXPECT_EQ(g->GetPaletteEntry(1), RGB(15, 20, 25));
    // Bits past the width are cleared.
    g = ReadWith(reader, PcxFile(bw, Rle({0xFF, 0xFF})));
    // A 13-pixel line keeps only 5 bits of its second byte, so 0xFF reads back as 0xF8.
    EXPECT_EQ(g->GetScanLine(0)[1], 0xF8);
}

TEST(PcxReader, TrailerPalette) {
    PcxSpec s;
    s.width = 2, s.height = 1;
    TPCXFileFormatReader reader;
    auto g = ReadWith(reader, PcxFile(s, Rle({0, 200}), GreyRampTrailer()));
    // Pixel 1 holds index 200, which the trailer ramp maps to (55, 200, 7).
    EXPECT_EQ(g->GetPixelColor(1, 0), RGB(55, 200, 7));
    Bytes wrongMarker = GreyRampTrailer();
    // Any marker byte other than 12 before the trailer palette makes the file an unknown
    // subformat.
    wrongMarker[0] = 13;
    EXPECT_EQ(ReadError(reader, PcxFile(s, Rle({0, 200}), wrongMarker)), "PCX: Unknown subformat");
    // Too short to hold a palette behind the header: the seek would land before the data.
    EXPECT_EQ(ReadError(reader, PcxFile(s, Rle({0, 200}))), "PCX: Unknown subformat");
}

TEST(PcxReader, RunsStopAtTheLineEnd) {
    PcxSpec s;
    s.paletteInfo = 2, s.width = 3, s.height = 2;
    // A run of 5 on a 3-byte line: the rest is dropped and the next line starts fresh.
    TPCXFileFormatReader reader;
    // C5 9 expands to five 9s; only three fit on the first line, and the second line decodes 1, 2,
    // 3 from the bytes that follow.
    auto g = ReadWith(reader, PcxFile(s, {0xC5, 9, 1, 2, 3}));
    EXPECT_EQ(g->GetPixel(2, 0), 9u);
    EXPECT_EQ(g->GetPixel(0, 1), 1u);
    EXPECT_EQ(g->GetPixel(2, 1), 3u);
}

TEST(PcxReader, Errors) {
    PcxSpec ok;
    ok.paletteInfo = 2, ok.width = 2, ok.height = 1;
    // Each error case copies the valid spec, changes one thing, and writes two data bytes.
    auto with = [&](auto change) {
        PcxSpec s = ok;
        change(s);
        return PcxFile(s, {1, 2});
    };
    const std::string unknown = "PCX: Unknown subformat";
    const struct {
        std::string name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"palette info 3", with([](PcxSpec& s) { s.paletteInfo = 3; }), unknown},
        {"reserved byte", with([](PcxSpec& s) { s.reserved = 1; }), unknown},
        {"encoding 0", with([](PcxSpec& s) { s.encoding = 0; }), unknown},
        {"1 bit, 3 planes", with([](PcxSpec& s) { s.bitsPerPixel = 1, s.planes = 3; }), unknown},
        {"8 bits, 4 planes", with([](PcxSpec& s) { s.planes = 4; }), unknown},
        {"2 bits", with([](PcxSpec& s) { s.bitsPerPixel = 2; }), unknown},
        {"bytes per line below the width", with([](PcxSpec& s) { s.bytesPerLine = 1; }), unknown},
        {"no bytes per line", with([](PcxSpec& s) { s.bytesPerLine = 0, s.width = 1; }), unknown},
        {"no planes", with([](PcxSpec& s) { s.planes = 0; }), unknown},
        {"data ends early", PcxFile(ok, {1}), "PCX: Unexpected end of file"},
        {"header only", Bytes(100, 10), "PCX: Unexpected end of file"},
        {"huge", with([](PcxSpec& s) { s.planes = 3, s.width = 65535, s.height = 65535, s.bytesPerLine = 65535; }),
         "Invalid size of TPixelGraphic"},
    };
    TPCXFileFormatReader reader;
    for (const auto& c : cases) EXPECT_EQ(ReadError(reader, c.file), c.error) << c.name;
    // Index 1 is past the only image, so reading it raises this message.
    EXPECT_EQ(ReadError(reader, PcxFile(ok, {1, 2}), 1), "PCX: Index invalid");
    EXPECT_THROW(InfoOf(reader, PcxFile(ok, {1, 2}), 1), EPGPCXFileFormatReader);
    // The catch checks the message text: InfoOf words its invalid-index error differently from the
    // read path.
    try {
        InfoOf(reader, PcxFile(ok, {1, 2}), 1);
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "PCX: Invalid value for Index");
    }
}

TEST(PcxReader, InfoTexts) {
    const struct {
        int version, bits, planes;
        std::string colors, subFormat;
    } cases[] = {
        {0, 1, 1, "2", "Version 2.5 (0)"},
        {2, 1, 4, "16", "Version 2.8 (2) with Palette"},
        {3, 8, 1, "256", "Version 2.8 (3) without Palette"},
        {5, 8, 3, "16.7M", "Version 3.0 (5)"},
    };
    TPCXFileFormatReader reader;
    // Only the header is needed for info, so no image data is written; the colour count is 2^(bits
    // × planes), shown as 16.7M for 24 bits.
    for (const auto& c : cases) {
        PcxSpec s;
        s.version = c.version, s.bitsPerPixel = c.bits, s.planes = c.planes, s.width = 300, s.height = 200;
        const Info i = InfoOf(reader, PcxFile(s, {}));
        EXPECT_EQ(i.width, 300);
        EXPECT_EQ(i.height, 200);
        EXPECT_EQ(i.bitCount, c.bits * c.planes);
        EXPECT_EQ(i.colors, c.colors);
        EXPECT_EQ(i.subFormat, c.subFormat);
        TPGSignatureHeader h{};
        // The signature check is fed the first h.size() bytes of the same header.
        std::copy_n(PcxFile(s, {}).begin(), h.size(), h.begin());
        EXPECT_TRUE(reader.CheckSignature(h)) << c.version;
        // Version byte 4 must fail the signature check for every case.
        h[1] = 4;
        EXPECT_FALSE(reader.CheckSignature(h)) << c.version;
    }
}

} // namespace
