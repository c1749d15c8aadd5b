// PBM/PGM/PPM codec: netpbm writes the files we read (plain and raw), netpbm and Pillow read
// the files we write; hand-made files pin the header rules and the errors.
#include "image/codecs/PxMCodec.h"

#include "CodecTestSupport.h"

using namespace codectest;

namespace {

// The string's bytes, without a terminating zero.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// 1-bit black and white, 8-bit grey or 24-bit test picture with every row different.
std::unique_ptr<TPixelGraphic> Picture(TPGPixelFormat format, int width = 29, int height = 7) {
    // v grows by 101 per row, so every row differs; for example, x = 1 and y = 0 give v = 37.
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(width, height, format);
    if (format == pf1Bit) g->SetPaletteIdent(pBlackWhite);
    if (format == pf8Bit) g->SetPaletteIdent(pGray256);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned v = unsigned(x * 37 + y * 101);
            // 1-bit pixels are 1 where (x + y) % 3 == 0, 8-bit pixels take the low byte of v, and
            // 24-bit ones get a colour built from v and x.
            g->SetPixel(x, y, format == pf1Bit ? (x + y) % 3 == 0 : format == pf8Bit ? v & 255 : ColorValue(RGB(v, v * 7, x * 9)));
        }
    return g;
}

TEST(PxmCodec, ReadsWhatNetpbmWrites) {
    const auto rose = MakeSourcePpm("rose.ppm");
    const std::string r = Quote(rose);
    const struct {
        std::string name, command;
    } cases[] = {
        {"P6", "cat " + r},
        {"P3", "pnmtoplainpnm " + r},
        {"P5", "ppmtopgm " + r},
        {"P2", "ppmtopgm " + r + " | pnmtoplainpnm"},
        {"P4", "ppmtopgm " + r + " | pgmtopbm -threshold"},
        {"P1 plain without spaces", "ppmtopgm " + r + " | pgmtopbm -threshold | pnmtoplainpnm"},
        {"P1 pamtopnm -plain", "ppmtopgm " + r + " | pgmtopbm -threshold | pamtopnm -plain"},
        {"P5 from ImageMagick", "/usr/bin/convert " + r + " -colorspace Gray PGM:-"},
    };
    TPxMFileFormatReader reader;
    for (const auto& c : cases) {
        // Each command's output is saved, and netpbm's own decode of it is the reference.
        const auto file = qvtest::TestDir() / "f.pnm";
        qvtest::WriteFileBytes(file, Shell(c.command));
        const Bytes bytes = qvtest::ReadFileBytes(file);
        std::unique_ptr<TPixelGraphic> g;
        ASSERT_NO_THROW(g = ReadWith(reader, bytes)) << c.name;
        ExpectSameImage(DecodeWithNetpbm("cat", file), RgbOf(*g), c.name);
        // Every prefix of the file is also read; this is limited to small files because each
        // prefix is a full read attempt.
        if (bytes.size() < 20000) ExpectEveryPrefixSafe(reader, bytes, c.name);
    }
}

TEST(PxmCodec, WrittenFilesReadBackInNetpbmAndPillow) {
    const struct {
        std::string ext;
        TPGPixelFormat format;
        std::string magicPlain, magicRaw;
    } cases[] = {
        {"pbm", pf1Bit, "P1", "P4"},
        {"pgm", pf8Bit, "P2", "P5"},
        {"ppm", pf24Bit, "P3", "P6"},
    };
    for (const bool binary : {false, true}) {
        // The scope puts the binary setting back after each pass.
        SettingScope<bool> setting(PxMWriteBinary, binary);
        for (const auto& c : cases) {
            auto g = Picture(c.format);
            TFileFormatWriter* writer = FindFileFormatWriter(c.ext);
            ASSERT_NE(writer, nullptr);
            const Bytes bytes = WriteWith(*writer, *g);
            const std::string what = c.ext + (binary ? " binary" : " plain");
            // The first two bytes are the magic number, which tells plain files from raw ones.
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 2), binary ? c.magicRaw : c.magicPlain) << what;
            const auto file = qvtest::TestDir() / ("w." + c.ext);
            qvtest::WriteFileBytes(file, bytes);
            const auto ours = RgbOf(*g);
            ExpectSameImage(ours, DecodeWithNetpbm("cat", file), what + " netpbm");
            ExpectSameImage(ours, DecodeWithPillow(file), what + " Pillow");
        }
    }
}

TEST(PxmCodec, WriterTextLayout) {
    auto g = Picture(pf24Bit, 2, 2);
    g->SetPixel(0, 0, ColorValue(RGB(1, 22, 255)));
    TFileFormatWriter* writer = FindFileFormatWriter("ppm");
    const Bytes bytes = WriteWith(*writer, *g);
    const std::string text(bytes.begin(), bytes.end());
    // P3, the size and maxval 255 each end with a line feed, then come the first pixel's three
    // values.
    EXPECT_EQ(text.substr(0, 16), "P3\n2 2\n255\n1 22 ");
    // One space between numbers, a line feed after the last of each row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    auto bw = Picture(pf1Bit, 3, 1);
    bw->SetPixel(0, 0, 0), bw->SetPixel(1, 0, 1), bw->SetPixel(2, 0, 0);
    const Bytes pbm = WriteWith(*FindFileFormatWriter("pbm"), *bw);
    // With pBlackWhite, index 0 is black and PBM writes black as 1, so pixels 0, 1, 0 become 1 0
    // 1.
    EXPECT_EQ(std::string(pbm.begin(), pbm.end()), "P1\n3 1\n1 0 1\n");
}

TEST(PxmCodec, WriterGoesThroughThePalette) {
    // An 8-bit image whose palette is not the grey ramp still writes grey values.
    TPixelGraphic g;
    g.SetFormat(2, 1, pf8Bit);
    g.SetPaletteEntries({RGB(10, 10, 10), RGB(200, 200, 200)});
    g.SetPixel(0, 0, 1);
    const Bytes pgm = WriteWith(*FindFileFormatWriter("pgm"), g);
    // Pixel 0 is index 1, grey 200, and pixel 1 is index 0, grey 10: the values come from the
    // palette colours, not from the indexes.
    EXPECT_EQ(std::string(pgm.begin(), pgm.end()), "P2\n2 1\n255\n200 10\n");
    // A 1-bit image with white as entry 0.
    TPixelGraphic bw;
    bw.SetFormat(2, 1, pf1Bit);
    bw.SetPaletteEntries({clWhite, clBlack});
    bw.SetPixel(1, 0, 1);
    const Bytes pbm = WriteWith(*FindFileFormatWriter("pbm"), bw);
    // Index 0 is white here and is written as 0; index 1 is black and is written as 1.
    EXPECT_EQ(std::string(pbm.begin(), pbm.end()), "P1\n2 1\n0 1\n");
}

TEST(PxmCodec, WriterErrors) {
    auto colour = Picture(pf24Bit, 2, 2);
    auto grey = Picture(pf8Bit, 2, 2);
    TPixelGraphic empty;
    empty.SetFormat(0, 3, pf24Bit);
    // Each writer takes only its own format: grey into PBM, colour into PGM and grey into PPM all
    // fail, and a zero width gives the shared message.
    const struct {
        std::string ext;
        TPixelGraphic* g;
        std::string error;
    } cases[] = {
        {"pbm", grey.get(), "PBM: Invalid color resolution"},
        {"pgm", colour.get(), "PGM: Invalid color resolution"},
        {"ppm", grey.get(), "PPM: Invalid color resolution"},
        {"ppm", &empty, "PBM, PGM, PPM: Width = 0 or Height = 0"},
    };
    for (const auto& c : cases) {
        try {
            WriteWith(*FindFileFormatWriter(c.ext), *c.g);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << c.error;
        } catch (const EPGPxMFileFormatWriter& e) {
            EXPECT_EQ(e.Message(), c.error);
        }
    }
}

TEST(PxmCodec, HeaderAndValueRules) {
    // Samples scale by value × 255 / maxval, rounded down: 7 × 255 / 15 = 119, 32768 × 255 / 65535
    // = 127.5 gives 127, and 50 (0x32) with maxval 100 gives 127. Values above maxval clamp to
    // 255, as 11 and the long number do with maxval 10. In ASCII data a # starts a comment that
    // runs to the line end, while in binary data 0x23 is a plain sample. P4 packs 8 pixels per
    // byte, high bit first, with 1 as black, so width 9 takes two bytes per row.
    const struct {
        std::string name, file;
        int x, y;
        TColor want;
    } cases[] = {
        {"maxval 15: 15 is white", "P2 2 1 15 15 7", 0, 0, RGB(255, 255, 255)},
        {"maxval 15: 7 is 119", "P2 2 1 15 15 7", 1, 0, RGB(119, 119, 119)},
        {"maxval 65535 in ASCII", "P2 1 1 65535 32768", 0, 0, RGB(127, 127, 127)},
        {"values above maxval clamp", "P3 1 1 10 11 5 99999999999999999999999", 0, 0, RGB(255, 127, 255)},
        {"comment between height and maxval", "P2 1 1 # about\n# more\n255 42", 0, 0, RGB(42, 42, 42)},
        {"comment in ASCII data", "P2 2 1 255 1 #2 3\n 9", 1, 0, RGB(9, 9, 9)},
        {"plain P1 digits are pixels", "P1 4 1\n0101", 1, 0, clBlack},
        {"plain P1 digits are pixels", "P1 4 1\n0101", 2, 0, clWhite},
        {"binary 0x23 is a pixel", "P5 2 1 255\n#\x05", 0, 0, RGB(35, 35, 35)},
        {"binary maxval 100", "P5 1 1 100\n\x32", 0, 0, RGB(127, 127, 127)},
        {"P4 1 is black", "P4 9 1\n\x80\x80", 0, 0, clBlack},
        {"P4 second byte", "P4 9 1\n\x80\x80", 8, 0, clBlack},
        {"P4 0 is white", "P4 9 1\n\x80\x80", 1, 0, clWhite},
        {"no final line feed", "P2 1 1 255 77", 0, 0, RGB(77, 77, 77)},
    };
    TPxMFileFormatReader reader;
    for (const auto& c : cases) {
        std::unique_ptr<TPixelGraphic> g;
        ASSERT_NO_THROW(g = ReadWith(reader, Text(c.file))) << c.name;
        EXPECT_EQ(g->GetPixelColor(c.x, c.y), c.want) << c.name;
    }
    // P4 rows keep 1 = white in the image.
    auto g = ReadWith(reader, Text("P4 9 1\n\x80\x80"));
    EXPECT_EQ(g->GetPaletteIdent(), pBlackWhite);
    // Stored inverted: 0x80 becomes 0x7F. The second byte keeps only pixel 8, black and so 0, with
    // its unused bits cleared.
    EXPECT_EQ(g->GetScanLine(0)[0], 0x7F);
    EXPECT_EQ(g->GetScanLine(0)[1], 0x00);
}

TEST(PxmCodec, ReadErrors) {
    const std::string prefix = "PBM, PGM, PPM: ";
    // Binary maxvals above 255, such as 256 and 65535, are refused, though ASCII data accepts
    // 65535 above. "past int" has a width beyond the range of int and fails the same size check as
    // the huge one.
    const struct {
        std::string name, file, error;
    } cases[] = {
        {"not P", "Q6 1 1 255\n...", prefix + "Not a PBM, PGM, PPM file"},
        {"kind 7", "P7 1 1 255\n...", prefix + "Unknown subformat"},
        {"width 0", "P2 0 1 255 ", prefix + "Not supported subformat"},
        {"maxval 0", "P2 1 1 0 0", prefix + "Not supported subformat"},
        {"binary maxval 256", "P5 1 1 256\n\x01\x01", prefix + "Not supported subformat"},
        {"binary maxval 65535", "P5 1 1 65535\n\x01\x01", prefix + "Not supported subformat"},
        {"data ends early", "P6 2 1 255\n\x01\x02\x03", prefix + "Unexpected end of file"},
        {"header ends early", "P3 2 ", prefix + "Unexpected end of file"},
        {"huge", "P6 99999 99999 255\n", "Invalid size of TPixelGraphic"},
        {"past int", "P4 99999999999999999999 1\n", "Invalid size of TPixelGraphic"},
    };
    TPxMFileFormatReader reader;
    for (const auto& c : cases) EXPECT_EQ(ReadError(reader, Text(c.file)), c.error) << c.name;
    // Reading index 1 fails with one message, and asking InfoOf for it fails with another.
    EXPECT_EQ(ReadError(reader, Text("P2 1 1 255 0"), 1), "PxM: Index invalid");
    try {
        InfoOf(reader, Text("P2 1 1 255 0"), 1);
        ADD_FAILURE();
    } catch (const EPGPxMFileFormatReader& e) {
        EXPECT_EQ(e.Message(), prefix + "Invalid value for Index");
    }
}

TEST(PxmCodec, InfoAndSignatures) {
    const struct {
        std::string file, subFormat, colors;
        int bits;
        std::string reader; // the registered reader whose signature takes it
    } cases[] = {
        {"P1 3 2\n", "ASCII", "2", 1, "pbm"},      {"P2 3 2 255\n", "ASCII", "256", 8, "pgm"},
        {"P3 3 2 255\n", "ASCII", "16.7M", 24, "ppm"}, {"P4 3 2\n", "Binary", "2", 1, "pbm"},
        {"P5 3 2 255\n", "Binary", "256", 8, "pgm"},   {"P6 3 2 255\n", "Binary", "16.7M", 24, "ppm"},
    };
    for (const auto& c : cases) {
        const Bytes bytes = Text(c.file);
        platform::ByteViewStream s(bytes.data(), bytes.size());
        // The lookup goes by content alone: the magic number decides which of the three registered
        // readers takes the file.
        TFileFormatReader* reader = FindFileFormatReader(s, "");
        ASSERT_NE(reader, nullptr) << c.file;
        EXPECT_EQ(reader->Extension(), c.reader);
        // ASCII is P1 to P3 and Binary is P4 to P6; the colours follow the bits: 1 gives 2, 8
        // gives 256 and 24 gives 16.7M.
        const Info i = InfoOf(*reader, bytes);
        EXPECT_EQ(i.width, 3);
        EXPECT_EQ(i.height, 2);
        EXPECT_EQ(i.bitCount, c.bits);
        EXPECT_EQ(i.colors, c.colors);
        EXPECT_EQ(i.subFormat, c.subFormat);
    }
}

} // namespace
