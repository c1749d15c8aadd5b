// Targa codec: netpbm, ImageMagick and Pillow write the files, tgatoppm decodes them for
// comparison; our files are read back by tgatoppm and Pillow; hand-made files pin the rest.
#include "image/codecs/TGACodec.h"

#include "CodecTestSupport.h"

using namespace codectest;

namespace {

// Describes the 18-byte Targa header that TgaFile writes. The defaults give an uncompressed
// true-colour image (type 2) of 2 x 2 pixels at 24 bits, with no ID field and no colour map.
// Descriptor 0 is the bottom-up, left-to-right layout; the cases below set 0x20 for top-down and
// 0x10 for right-to-left.
struct TgaSpec {
    int idLength = 0, mapType = 0, imageType = 2, mapFirst = 0, mapLength = 0, mapEntrySize = 0;
    int width = 2, height = 2, depth = 24, descriptor = 0;
};

// Writes each header field in little-endian order into its byte slots, with the four origin bytes
// left at zero. `rest` must already hold the ID field, then the colour map, then the pixels, in
// file order. For example, trueWithMap puts 2 ID bytes and 6 bytes of 15-bit map entries in front
// of its 3 pixel bytes. Fields are cut to their low byte or bytes, so a width of 65536 cannot be
// written this way.
Bytes TgaFile(const TgaSpec& s, const Bytes& rest) {
    Bytes f = {std::uint8_t(s.idLength), std::uint8_t(s.mapType), std::uint8_t(s.imageType),
               std::uint8_t(s.mapFirst), std::uint8_t(s.mapFirst >> 8), std::uint8_t(s.mapLength),
               std::uint8_t(s.mapLength >> 8), std::uint8_t(s.mapEntrySize), 0, 0, 0, 0,
               std::uint8_t(s.width), std::uint8_t(s.width >> 8), std::uint8_t(s.height), std::uint8_t(s.height >> 8),
               std::uint8_t(s.depth), std::uint8_t(s.descriptor)};
    // reserve first: GCC 12 at -O2 warns falsely on an insert that grows an 18-byte vector
    f.reserve(f.size() + rest.size());
    f.insert(f.end(), rest.begin(), rest.end());
    return f;
}

// tgatoppm ignores the right-to-left bit; Pillow honours it, so it checks those files.
TEST(TgaCodec, DecodesLikeTgatoppmAndPillow) {
    const auto rose = MakeSourcePpm("rose.ppm");
    const auto rose200 = MakeSourcePpm("rose200.ppm", "-colors 200");
    const std::string r = Quote(rose), r200 = Quote(rose200);
    const std::string pillow = "/usr/bin/python3 -c \"import sys,io; from PIL import Image; b=io.BytesIO(); "
                               "Image.open(sys.argv[1]).save(b,'TGA',compression=sys.argv[2],orientation=int(sys.argv[3])); "
                               "sys.stdout.buffer.write(b.getvalue())\" ";
    const struct {
        std::string name, command;
        bool mirrored = false;
    } cases[] = {
        {"pamtotga rgb rle", "pamtotga " + r},
        {"pamtotga rgb plain", "pamtotga -norle " + r},
        {"pamtotga cmap rle", "pamtotga -cmap " + r200},
        {"pamtotga cmap plain", "pamtotga -cmap -norle " + r200},
        {"pamtotga mono", "pamtotga -mono " + r},
        {"imagemagick rle", "/usr/bin/convert " + r + " -compress RLE TGA:-"},
        {"imagemagick top-down", "/usr/bin/convert " + r + " -orient TopLeft TGA:-"},
        {"imagemagick right-to-left", "/usr/bin/convert " + r + " -orient BottomRight TGA:-", true},
        {"imagemagick right-to-left top-down", "/usr/bin/convert " + r + " -orient TopRight TGA:-", true},
        {"imagemagick right-to-left rle", "/usr/bin/convert " + r + " -orient TopRight -compress RLE TGA:-", true},
        {"imagemagick alpha", "/usr/bin/convert " + r + " -alpha on -channel A -fx 0.5 TGA:-"},
        {"imagemagick alpha rle", "/usr/bin/convert " + r + " -alpha on -compress RLE TGA:-"},
        {"imagemagick palette", "/usr/bin/convert " + r200 + " -type Palette TGA:-"},
        {"pillow rle top-down", pillow + r + " tga_rle 1"},
        {"pillow palette rle", pillow + Quote(qvtest::TestDir() / "p.png") + " tga_rle -1"},
    };
    // The "pillow palette rle" case reads p.png, so this file must exist before the loop runs.
    // Saving it as PNG8 with a palette makes Pillow write a colour-mapped Targa.
    Shell("/usr/bin/convert " + r200 + " -type Palette PNG8:" + Quote(qvtest::TestDir() / "p.png"));
    TTGAFileFormatReader reader;
    for (const auto& c : cases) {
        const auto file = qvtest::TestDir() / "f.tga";
        // The command's output goes through a file because tgatoppm and Pillow decode from a path,
        // while our reader gets the same bytes from memory.
        qvtest::WriteFileBytes(file, Shell(c.command));
        const Bytes bytes = qvtest::ReadFileBytes(file);
        std::unique_ptr<TPixelGraphic> g;
        ASSERT_NO_THROW(g = ReadWith(reader, bytes)) << c.name;
        // The mirrored cases are checked against Pillow and all the others against tgatoppm.
        ExpectSameImage(c.mirrored ? DecodeWithPillow(file) : DecodeWithNetpbm("tgatoppm", file), RgbOf(*g), c.name);
        ExpectEveryPrefixSafe(reader, bytes, c.name);
    }
}

TEST(TgaCodec, WrittenFilesReadBack) {
    const auto rose = MakeSourcePpm("rose.ppm");
    TPixelGraphic colour;
    colour.LoadFromFile(rose);
    TPixelGraphic mapped;
    mapped.SetFormat(5, 3, pf8Bit);
    // Three colours with indexes (x + y) % 3, so each row is the one above shifted by one and
    // every palette entry is used.
    mapped.SetPaletteEntries({RGB(1, 2, 3), RGB(200, 100, 50), RGB(0, 255, 9)});
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) mapped.SetPixel(x, y, std::uint32_t((x + y) % 3));
    TTGAFileFormatWriter writer;
    for (TPixelGraphic* g : {&colour, &mapped}) {
        const std::string what = g == &colour ? "24 bit" : "8 bit";
        const auto file = qvtest::TestDir() / "w.tga";
        qvtest::WriteFileBytes(file, WriteWith(writer, *g));
        ExpectSameImage(RgbOf(*g), DecodeWithNetpbm("tgatoppm", file), what + " tgatoppm");
        ExpectSameImage(RgbOf(*g), DecodeWithPillow(file), what + " Pillow");
    }
    // The colour map holds exactly the palette.
    const Bytes bytes = WriteWith(writer, mapped);
    EXPECT_EQ(bytes[1], 1);
    EXPECT_EQ(bytes[2], 1);
    EXPECT_EQ(bytes[5], 3);
    EXPECT_EQ(bytes[7], 24);
    EXPECT_EQ(bytes[16], 8);
    EXPECT_EQ(bytes.size(), 18u + 9u + 15u);
}

TEST(TgaCodec, FourBitImagesAreSavedThroughTheConversion) {
    // The writer takes 8 and 24 bits only: saving a 4-bit image goes through the framework's
    // conversion and keeps every colour.
    TPixelGraphic g;
    g.SetFormat(6, 4, pf4Bit);
    g.SetPaletteEntries({RGB(0, 0, 0), RGB(250, 10, 10), RGB(10, 250, 10), RGB(10, 10, 250)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) g.SetPixel(x, y, std::uint32_t((x + 2 * y) % 4));
    // Saving goes through a colour-resolution change, so the warning action is set to ignore to
    // keep it from stopping the save.
    g.SetSaveColorResWarningAction(pgwaIgnore);
    const auto file = qvtest::TestDir() / "four.tga";
    g.SaveToFile(file);
    TPixelGraphic back;
    back.LoadFromFile(file);
    // Either result of the conversion is accepted, as long as the colours survive.
    EXPECT_TRUE(back.GetBitCount() == 8 || back.GetBitCount() == 24) << back.GetBitCount();
    ExpectSameImage(RgbOf(g), RgbOf(back), "4 bit saved as Targa");
    ExpectSameImage(RgbOf(g), DecodeWithNetpbm("tgatoppm", file), "4 bit, tgatoppm");
}

TEST(TgaCodec, WriterRefusesSizesTheHeaderCannotHold) {
    TPixelGraphic wide;
    // 65536 is one more than the 16-bit width field can hold.
    wide.SetFormat(65536, 1, pf24Bit);
    TTGAFileFormatWriter writer;
    try {
        WriteWith(writer, wide);
        ADD_FAILURE();
    } catch (const EPixelGraphic& e) {
        EXPECT_EQ(e.Message(), "TGA: Invalid size of TPixelGraphic");
    }
}

TEST(TgaCodec, EdgeCases) {
    // Rows of 2 x 2 24-bit pixels, bottom row first in the file.
    const Bytes bottomUp = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // The same picture with the rows swapped; with the top-down bit set it must decode exactly
    // like bottomUp.
    const Bytes topDown = {7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6};
    TgaSpec plain;
    TgaSpec top = plain;
    top.descriptor = 0x20;
    TgaSpec rle = plain;
    rle.imageType = 10;
    TgaSpec mirrored = plain;
    mirrored.descriptor = 0x10;
    TgaSpec bits16 = plain;
    bits16.depth = 16;
    bits16.width = 1;
    bits16.height = 1;
    TgaSpec bits32 = plain;
    bits32.depth = 32;
    bits32.width = 1;
    bits32.height = 1;
    TgaSpec grey = plain;
    grey.imageType = 3, grey.depth = 8, grey.width = 1, grey.height = 1;
    TgaSpec map16 = plain;
    // Two 16-bit map entries and two 8-bit pixels (0 and 1) in one row; the data bytes are the map
    // followed by the indexes.
    map16.mapType = 1, map16.imageType = 1, map16.depth = 8, map16.mapLength = 2, map16.mapEntrySize = 16;
    map16.width = 2, map16.height = 1;
    TgaSpec map15 = map16;
    map15.mapEntrySize = 15;
    TgaSpec mapFrom5 = map16;
    // Its two 24-bit entries fill slots 5 and 6, so the palette has 5 + 2 = 7 entries.
    mapFrom5.mapFirst = 5, mapFrom5.mapEntrySize = 24;
    TgaSpec trueWithMap = plain;
    // Two ID bytes and a map of three 15-bit entries, neither of which a true-colour image uses,
    // come before the single pixel.
    trueWithMap.mapType = 1, trueWithMap.mapLength = 3, trueWithMap.mapEntrySize = 15, trueWithMap.idLength = 2;
    trueWithMap.width = 1, trueWithMap.height = 1;

    const struct {
        std::string name;
        Bytes file;
        int x, y;
        TColor want;
    } cases[] = {
        {"bottom-up top row", TgaFile(plain, bottomUp), 0, 0, RGB(9, 8, 7)},
        {"top-down twin", TgaFile(top, topDown), 0, 0, RGB(9, 8, 7)},
        {"top-down twin bottom row", TgaFile(top, topDown), 1, 1, RGB(6, 5, 4)},
        // One run of 3 pixels spans both rows, then one literal.
        {"run across rows: bottom row", TgaFile(rle, {0x82, 1, 2, 3, 0x00, 9, 9, 9}), 1, 1, RGB(3, 2, 1)},
        {"run across rows: top row", TgaFile(rle, {0x82, 1, 2, 3, 0x00, 9, 9, 9}), 0, 0, RGB(3, 2, 1)},
        {"run across rows: literal", TgaFile(rle, {0x82, 1, 2, 3, 0x00, 9, 9, 9}), 1, 0, RGB(9, 9, 9)},
        {"right-to-left", TgaFile(mirrored, bottomUp), 0, 1, RGB(6, 5, 4)},
        {"16 bit", TgaFile(bits16, {0xFF, 0x7F}), 0, 0, RGB(248, 248, 248)},
        {"16 bit red", TgaFile(bits16, {0x00, 0x7C}), 0, 0, RGB(248, 0, 0)},
        {"32 bit ignores alpha", TgaFile(bits32, {1, 2, 3, 0}), 0, 0, RGB(3, 2, 1)},
        {"8 bit without a map is grey", TgaFile(grey, {77}), 0, 0, RGB(77, 77, 77)},
        {"16-bit map entry 0x7FFF", TgaFile(map16, {0xFF, 0x7F, 0x1F, 0x00, 0, 1}), 0, 0, RGB(248, 248, 248)},
        {"16-bit map entry 0x001F", TgaFile(map16, {0xFF, 0x7F, 0x1F, 0x00, 0, 1}), 1, 0, RGB(0, 0, 248)},
        {"15-bit map entries", TgaFile(map15, {0x00, 0x03, 0x1F, 0x00, 0, 1}), 0, 0, RGB(0, 192, 0)},
        {"map from index 5", TgaFile(mapFrom5, {1, 2, 3, 4, 5, 6, 5, 6}), 1, 0, RGB(6, 5, 4)},
        {"map from index 5: slots below are black", TgaFile(mapFrom5, {1, 2, 3, 4, 5, 6, 0, 5}), 0, 0, clBlack},
        {"15-bit map skipped on true colour", TgaFile(trueWithMap, {0, 0, 1, 1, 2, 2, 3, 3, 10, 20, 30}), 0, 0,
         RGB(30, 20, 10)},
    };
    TTGAFileFormatReader reader;
    for (const auto& c : cases) {
        std::unique_ptr<TPixelGraphic> g;
        ASSERT_NO_THROW(g = ReadWith(reader, c.file)) << c.name;
        EXPECT_EQ(g->GetPixelColor(c.x, c.y), c.want) << c.name;
    }
    auto g = ReadWith(reader, TgaFile(grey, {77}));
    EXPECT_EQ(g->GetPaletteIdent(), pGray256);
    g = ReadWith(reader, TgaFile(mapFrom5, {1, 2, 3, 4, 5, 6, 5, 6}));
    EXPECT_EQ(g->GetPaletteCount(), 7);
}

TEST(TgaCodec, Errors) {
    TgaSpec plain;
    // Copies the default spec and applies one change. The default 12 zero bytes are exactly the
    // pixel data of a 2 x 2 24-bit image, so only the changed field can cause the error.
    auto with = [&](auto change, const Bytes& rest = Bytes(12, 0)) {
        TgaSpec s = plain;
        change(s);
        return TgaFile(s, rest);
    };
    const std::string unsupported = "TGA: Not supported subformat", end = "TGA: Unexpected end of file";
    const struct {
        std::string name;
        Bytes file;
        std::string error;
    } cases[] = {
        {"depth 15", with([](TgaSpec& s) { s.depth = 15; }), unsupported},
        {"image type 0", with([](TgaSpec& s) { s.imageType = 0; }), unsupported},
        {"image type 32", with([](TgaSpec& s) { s.imageType = 32; }), unsupported},
        {"map entry size 8",
         with([](TgaSpec& s) { s.depth = 8, s.imageType = 1, s.mapType = 1, s.mapLength = 1, s.mapEntrySize = 8; }),
         unsupported},
        {"width 0", with([](TgaSpec& s) { s.width = 0; }), "TGA: Width = 0 or Height = 0"},
        {"height 0", with([](TgaSpec& s) { s.height = 0; }), "TGA: Width = 0 or Height = 0"},
        {"short header", Bytes(10, 0), end},
        {"short plain data", with([](TgaSpec&) {}, Bytes(11, 0)), end},
        {"short run-length data", with([](TgaSpec& s) { s.imageType = 10; }, {0x83, 1, 2}), end},
        {"short map", with([](TgaSpec& s) { s.depth = 8, s.imageType = 1, s.mapType = 1, s.mapLength = 300, s.mapEntrySize = 24; }), end},
        {"huge", with([](TgaSpec& s) { s.width = 65535, s.height = 65535, s.depth = 32; }), "Invalid size of TPixelGraphic"},
    };
    TTGAFileFormatReader reader;
    for (const auto& c : cases) EXPECT_EQ(ReadError(reader, c.file), c.error) << c.name;
    // A Targa holds one image, so index 1 is refused.
    EXPECT_EQ(ReadError(reader, TgaFile(plain, Bytes(12, 0)), 1), "TGA: Index invalid");
    try {
        // Image type 4 is refused by the info path with its own message, unlike types 0 and 32,
        // which Read reports as an unsupported subformat.
        InfoOf(reader, with([](TgaSpec& s) { s.imageType = 4; }));
        ADD_FAILURE();
    } catch (const EPGTGAFileFormatReader& e) {
        EXPECT_EQ(e.Message(), "TGA: Invalid value for ImageType");
    }
}

TEST(TgaCodec, InfoTexts) {
    const struct {
        int type, depth;
        std::string colors, remark, subFormat;
    } cases[] = {
        {1, 8, "256", "Uncompressed", "Color-mapped"},
        {2, 16, "65536", "Uncompressed", "True-color"},
        {3, 8, "256", "Uncompressed", "\"Black-and-white\""},
        {9, 8, "256", "Run-length encoded", "Color-mapped"},
        {10, 24, "16.7M", "Run-length encoded", "True-color"},
        {10, 32, "16.7M ?", "Run-length encoded", "True-color"},
        {11, 8, "256", "Run-length encoded", "\"Black-and-white\""},
    };
    TTGAFileFormatReader reader;
    for (const auto& c : cases) {
        TgaSpec s;
        s.imageType = c.type, s.depth = c.depth, s.width = 640, s.height = 480;
        // No pixel data follows: the info comes from the header alone.
        const Info i = InfoOf(reader, TgaFile(s, {}));
        EXPECT_EQ(i.width, 640);
        EXPECT_EQ(i.height, 480);
        EXPECT_EQ(i.bitCount, c.depth);
        EXPECT_EQ(i.imageCount, 1);
        EXPECT_EQ(i.colors, c.colors) << c.type;
        EXPECT_EQ(i.remark, c.remark) << c.type;
        EXPECT_EQ(i.subFormat, c.subFormat) << c.type;
    }
}

TEST(TgaCodec, ChosenByExtensionOnly) {
    // Targa has no signature, so these valid bytes are matched by extension only. The case does
    // not matter, and "dat" must not lead to the Targa reader; another reader may still be
    // returned.
    const Bytes file = TgaFile(TgaSpec{}, Bytes(12, 0));
    for (const auto& [ext, want] : {std::pair<std::string, bool>{"tga", true}, {"TGA", true}, {"dat", false}}) {
        platform::ByteViewStream s(file.data(), file.size());
        TFileFormatReader* r = FindFileFormatReader(s, ext);
        EXPECT_EQ(r != nullptr && r->Extension() == "tga", want) << ext;
    }
}

} // namespace
