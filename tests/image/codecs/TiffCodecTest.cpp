// TIFF codec: libtiff's tools, netpbm and ImageMagick write the files, tifftopnm and Pillow
// decode them for comparison; our files in every writer option are read back by tifftopnm,
// Pillow and tiffinfo; hand-made directories pin the parser's rules and errors.
#include "image/codecs/TIFFCodec.h"

#include "CodecTestSupport.h"
#include "platform/MessageBox.h"

using namespace codectest;

namespace {

// Field type codes of TIFF directory entries, with their sizes given by `size` in MakeTiff.
enum : std::uint16_t { kByte = 1, kShort = 3, kLong = 4, kRational = 5 };

// One directory entry. Values are held as 32-bit numbers whatever the type; a RATIONAL value
// becomes its numerator, with denominator 1.
struct Field {
    std::uint16_t tag, type;
    std::vector<std::uint32_t> values;
};

// A TIFF with the pixel data right after the 8-byte header (so the first strip is at 8),
// then the directory, then the arrays that do not fit in an entry.
Bytes MakeTiff(bool motorola, const Bytes& data, std::vector<Field> fields) {
    Bytes out;
    // Writes the low `bytes` bytes of v, most significant first for "MM" and least significant
    // first for "II".
    auto put = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = motorola ? 8 * (bytes - 1 - i) : 8 * i;
            out.push_back(std::uint8_t(v >> shift));
        }
    };
    auto size = [](const Field& f) { return f.type == kByte ? 1 : f.type == kShort ? 2 : f.type == kRational ? 8 : 4; };
    out = motorola ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
    put(42, 2);
    // The directory offset points just past the pixel data, so the directory follows it.
    put(std::uint32_t(8 + data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    // First free offset after the directory: a 2-byte count, 12 bytes per entry and a 4-byte
    // next-directory offset. With Basic's 8 fields and 4 data bytes, that is 8 + 4 + 2 + 96 + 4 =
    // 114.
    std::uint32_t extra = std::uint32_t(out.size() + 2 + 12 * fields.size() + 4);
    put(std::uint32_t(fields.size()), 2);
    for (const Field& f : fields) {
        put(f.tag, 2);
        put(f.type, 2);
        put(std::uint32_t(f.values.size()), 4);
        const std::uint32_t bytes = std::uint32_t(f.values.size() * size(f));
        // Values longer than 4 bytes are stored out of line. Their offsets are handed out in field
        // order, which the second loop must follow when it writes the arrays.
        if (bytes > 4) {
            put(extra, 4);
            extra += bytes;
        } else {
            const std::size_t at = out.size();
            for (std::uint32_t v : f.values) put(v, size(f));
            // Pads inline values to the 4-byte value slot, left-justified. A single SHORT takes 2
            // bytes and 2 zero bytes.
            out.resize(at + 4, 0);
        }
    }
    // A next-directory offset of 0 ends the chain after one page.
    put(0, 4);
    // Appends the out-of-line arrays in the same order and with the same size test, so each lands
    // at the offset written for it above.
    for (const Field& f : fields) {
        if (f.values.size() * size(f) <= 4) continue;
        for (std::uint32_t v : f.values) {
            if (f.type == kRational) put(v, 4), put(1, 4);
            else put(v, size(f));
        }
    }
    return out;
}

// The usual fields of a one-strip image whose data starts at offset 8.
std::vector<Field> Basic(std::uint32_t width, std::uint32_t height, std::vector<std::uint32_t> bits, std::uint32_t photometric) {
    // The tags come in ascending order, and there is no StripByteCounts entry. SamplesPerPixel is
    // the number of BitsPerSample values, and RowsPerStrip equal to the height makes a single
    // strip at offset 8.
    return {{256, kLong, {width}},
            {257, kLong, {height}},
            {258, kShort, bits},
            {259, kShort, {1}},
            {262, kShort, {photometric}},
            {273, kLong, {8}},
            {277, kShort, {std::uint32_t(bits.size())}},
            {278, kLong, {height}}};
}

// Replaces the first entry with the same tag in place, or appends the entry and sorts by tag so
// the directory stays ascending. Callers that need a duplicate tag push it directly instead.
std::vector<Field> With(std::vector<Field> fields, const Field& f) {
    for (Field& e : fields)
        if (e.tag == f.tag) {
            e = f;
            return fields;
        }
    fields.push_back(f);
    std::sort(fields.begin(), fields.end(), [](const Field& a, const Field& b) { return a.tag < b.tag; });
    return fields;
}

// Removes every entry with the tag, leaving the rest in order.
std::vector<Field> Without(std::vector<Field> fields, std::uint16_t tag) {
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const Field& f) { return f.tag == tag; }), fields.end());
    return fields;
}

TEST(TiffCodec, DecodesLikeTifftopnmAndPillow) {
    const auto rose = MakeSourcePpm("rose.ppm");
    const std::string r = Quote(rose);
    const auto plain = qvtest::TestDir() / "plain.tif";
    Shell("/usr/bin/convert " + r + " -compress None TIFF:" + Quote(plain));
    const std::string p = Quote(plain);
    const auto tmp = Quote(qvtest::TestDir() / "t.tif");
    // tiffcp writes only to a file, so its result is copied to stdout for Shell to capture.
    auto tiffcp = [&](const std::string& options, const std::string& source) {
        return "tiffcp " + options + " " + source + " " + tmp + " && cat " + tmp;
    };
    const std::string grey = "/usr/bin/convert " + r + " -colorspace Gray -depth 8 -compress None ";
    const struct {
        std::string name, command;
        bool cmyk = false; // tifftopnm and Pillow map CMYK multiplicatively: compare the samples
    } cases[] = {
        {"rgb imagemagick", "cat " + p},
        {"rgb none", tiffcp("-c none", p)},
        {"rgb packbits", tiffcp("-c packbits", p)},
        {"rgb 3 rows per strip", tiffcp("-c none -r 3", p)},
        {"rgb packbits big-endian", tiffcp("-c packbits -r 5 -B", p)},
        {"rgb little-endian", tiffcp("-L -r 1", p)},
        {"grey", grey + "TIFF:-"},
        {"grey min-is-white", grey + "-define tiff:photometric=min-is-white TIFF:-"},
        {"grey 4 bit", "/usr/bin/convert " + r + " -colorspace Gray -depth 4 -compress None TIFF:-"},
        {"bilevel", "/usr/bin/convert " + r + " -monochrome -compress None TIFF:-"},
        {"bilevel min-is-white",
         "/usr/bin/convert " + r + " -monochrome -compress None -define tiff:photometric=min-is-white TIFF:-"},
        {"bilevel packbits", "/usr/bin/convert " + r + " -monochrome -compress None PBM:- | pnmtotiff -packbits"},
        {"palette 8 bit", "/usr/bin/convert " + r + " -colors 200 -type Palette -compress None TIFF:-"},
        {"palette 4 bit", "/usr/bin/convert " + r + " -colors 16 PPM:- | pnmtotiff -indexbits 4"},
        {"palette 4 bit packbits", "/usr/bin/convert " + r + " -colors 16 PPM:- | pnmtotiff -indexbits 4 -packbits"},
        {"rgba", "/usr/bin/convert " + r + " -alpha opaque -compress None TIFF:-"},
        {"cmyk", "/usr/bin/convert " + r + " -colorspace CMYK -compress None TIFF:-", true},
        {"cmyk packbits big-endian", "/usr/bin/convert " + r + " -colorspace CMYK -compress None TIFF:- > " + tmp +
                                         " && tiffcp -c packbits -B " + tmp + " " + tmp + ".2 && cat " + tmp + ".2",
         true},
    };
    TTIFFileFormatReader reader;
    for (const auto& c : cases) {
        const auto file = qvtest::TestDir() / "f.tif";
        qvtest::WriteFileBytes(file, Shell(c.command));
        const Bytes bytes = qvtest::ReadFileBytes(file);
        std::unique_ptr<TPixelGraphic> g;
        ASSERT_NO_THROW(g = ReadWith(reader, bytes)) << c.name;
        ExpectSameImage(c.cmyk ? DecodeCmykWithPillow(file) : DecodeWithNetpbm("tifftopnm -quiet", file), RgbOf(*g), c.name);
        ExpectEveryPrefixSafe(reader, bytes, c.name);
    }
}

// Our pictures in every pixel format the writer stores.
struct Sample {
    std::string name;
    std::unique_ptr<TPixelGraphic> g;
};

// Every sample is 45 x 21 pixels, and each pixel is filled from v = 13x + 29y + xy. Indexed
// formats store v modulo the palette size, so every index is valid. At (1,1), v = 43, which gives
// index 1 with two colours and index 3 with ten.
std::vector<Sample> WriterSamples() {
    std::vector<Sample> out;
    auto make = [&](const std::string& name, TPGPixelFormat format, auto palette) {
        auto g = std::make_unique<TPixelGraphic>();
        g->SetFormat(45, 21, format);
        palette(*g);
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 45; ++x) {
                const unsigned v = unsigned(x * 13 + y * 29 + x * y);
                g->SetPixel(x, y, format == pf24Bit ? ColorValue(RGB(v, v * 3, v * 7)) : v % unsigned(g->GetPaletteCount()));
            }
        g->DerivePaletteIdent();
        out.push_back({name, std::move(g)});
    };
    make("black and white", pf1Bit, [](TPixelGraphic& g) { g.SetPaletteIdent(pBlackWhite); });
    make("16 greys", pf4Bit, [](TPixelGraphic& g) { g.SetPaletteIdent(pGray16); });
    make("16 system colours", pf4Bit, [](TPixelGraphic& g) { g.SetPaletteIdent(pSys16); });
    make("10 colours", pf4Bit, [](TPixelGraphic& g) {
        std::vector<TColor> p;
        for (int i = 0; i < 10; ++i) p.push_back(RGB(i * 20, 255 - i * 7, i * i));
        g.SetPaletteEntries(p);
    });
    make("256 greys", pf8Bit, [](TPixelGraphic& g) { g.SetPaletteIdent(pGray256); });
    make("216 colours", pf8Bit, [](TPixelGraphic& g) { g.SetPaletteIdent(pSpecial216); });
    make("true colour", pf24Bit, [](TPixelGraphic&) {});
    return out;
}

// One instance per compression and byte order, so that they run side by side.
class TiffWriterOptions : public testing::TestWithParam<std::tuple<int, bool>> {};

TEST_P(TiffWriterOptions, WrittenFilesReadBack) {
    auto samples = WriterSamples();
    const auto [compression, motorola] = GetParam();
    // Compression and byte order hold for the whole test; k and w below are declared for each
    // combination of CMYK and min-is-white.
    SettingScope<int> c(TIFFCompression, compression);
    SettingScope<bool> m(TIFFMotorola, motorola);
    for (const bool cmyk : {false, true}) {
        for (const bool minIsWhite : {false, true}) {
            SettingScope<bool> k(TIFFWriteCMYK, cmyk);
            SettingScope<bool> w(TIFFMinIsWhite, minIsWhite);
            for (auto& s : samples) {
                const int bits = s.g->GetBitCount();
                // Options that do not touch a format are covered once.
                if ((cmyk && bits != 24) || (minIsWhite && bits == 24)) continue;
                const std::string what = s.name + (compression == 1 ? " none" : " packbits") + (motorola ? " MM" : " II") +
                                         (cmyk ? " cmyk" : "") + (minIsWhite ? " min-is-white" : "");
                TTIFFileFormatWriter writer;
                const auto file = qvtest::TestDir() / "w.tif";
                qvtest::WriteFileBytes(file, WriteWith(writer, *s.g));
                const auto want = RgbOf(*s.g);
                if (cmyk) {
                    ExpectSameImage(want, DecodeCmykWithPillow(file), what + " Pillow");
                } else {
                    ExpectSameImage(want, DecodeWithNetpbm("tifftopnm -quiet", file), what + " tifftopnm");
                    ExpectSameImage(want, DecodeWithPillow(file), what + " Pillow");
                }
                // tiffinfo must exit 0 with nothing on stderr, which rejects any libtiff warning
                // about our tags. Its report must name the compression that was set.
                const auto info = qvtest::Run({"tiffinfo", file.string()});
                EXPECT_EQ(info.exitCode, 0) << what;
                EXPECT_EQ(info.err, "") << what;
                EXPECT_NE(info.out.find(compression == 1 ? "Compression Scheme: None" : "Compression Scheme: PackBits"),
                          std::string::npos)
                    << what;
                TTIFFileFormatReader reader;
                // A fresh reader also reads our own file back.
                ExpectSameImage(want, RgbOf(*ReadWith(reader, qvtest::ReadFileBytes(file))), what + " ours");
            }
        }
    }
}

// Four instances: no compression and PackBits (32773), each in both byte orders.
INSTANTIATE_TEST_SUITE_P(TiffCodec, TiffWriterOptions,
                         testing::Combine(testing::Values(1, 32773), testing::Bool()));

// The tags of our file as tiffdump lists them.
std::string Dump(const Bytes& bytes) {
    const auto file = qvtest::TestDir() / "d.tif";
    qvtest::WriteFileBytes(file, bytes);
    const auto r = qvtest::Run({"tiffdump", file.string()});
    EXPECT_EQ(r.exitCode, 0);
    return r.out;
}

TEST(TiffCodec, WriterLayout) {
    TTIFFileFormatWriter writer;
    TPixelGraphic line;
    line.SetFormat(10, 1, pf24Bit);
    std::string dump = Dump(WriteWith(writer, line));
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<1>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 1<"), std::string::npos) << dump;

    TPixelGraphic big;
    big.SetFormat(2000, 2000, pf24Bit);
    dump = Dump(WriteWith(writer, big));
    // A 2000-pixel row is 6000 bytes, and 5 rows (30000 bytes) is the most under the 32767-byte
    // strip size also used below. That gives 2000 / 5 = 400 strip offsets.
    EXPECT_NE(dump.find("RowsPerStrip (278) LONG (4) 1<5>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("StripOffsets (273) LONG (4) 400<"), std::string::npos) << dump;
    EXPECT_NE(dump.find("XResolution (282) RATIONAL (5) 1<300>"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ResolutionUnit (296) SHORT (3) 1<2>"), std::string::npos) << dump;

    SettingScope<bool> mm(TIFFMotorola, true);
    const Bytes bytes = WriteWith(writer, line);
    // 'M', 'M', then 42 as a big-endian SHORT, which is 0 followed by '*'.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), std::string("MM\0*", 4));
    // Strips start at even offsets.
    TPixelGraphic odd;
    // One-byte rows make the first strip 32767 bytes, an odd length, so the next strip would start
    // at an odd offset unless the writer pads it.
    odd.SetFormat(1, 40000, pf8Bit); // strips of 32767 bytes
    odd.SetPaletteIdent(pGray256);
    const Bytes oddBytes = WriteWith(writer, odd);
    platform::ByteViewStream s(oddBytes.data(), oddBytes.size());
    const TTIFFDirectory d = TIFFReadDirectory(s, 0);
    ASSERT_GT(d.StripOffsets.size(), 1u);
    for (std::uint32_t o : d.StripOffsets) EXPECT_EQ(o % 2, 0u) << o;
}

TEST(TiffCodec, WriterErrors) {
    TTIFFileFormatWriter writer;
    TPixelGraphic g;
    g.SetFormat(2, 2, pf24Bit);
    // 5 is LZW, which the writer does not write.
    SettingScope<int> c(TIFFCompression, 5);
    try {
        WriteWith(writer, g);
        ADD_FAILURE();
    } catch (const EPGTIFFileFormatWriter& e) {
        EXPECT_EQ(e.Message(), "TIFF: Internal Error");
    }
}

TEST(TiffCodec, PackBitsRoundTrip) {
    const std::vector<Bytes> rows = {
        {}, {7}, {1, 1}, {1, 2, 2, 3}, {5, 5, 5, 5, 5}, Bytes(300, 9), {1, 2, 3, 3, 4, 4, 4, 5, 6, 6},
    };
    std::vector<Bytes> all = rows;
    Bytes mixed;
    // Mixes runs of 42 with literal bytes taken from i, so literal and run packets alternate with
    // irregular lengths.
    for (int i = 0; i < 1000; ++i) mixed.push_back(std::uint8_t((i * 7919) % 13 < 5 ? 42 : i));
    all.push_back(mixed);
    for (const Bytes& row : all) {
        Bytes packed;
        PackBitsEncodeRow(row.data(), row.size(), packed);
        Bytes back(row.size());
        platform::ByteViewStream s(packed.data(), packed.size());
        // The end callback throws, so a decoder that reads past the packed bytes fails the round
        // trip.
        TBufferedReader in(s, 16, [] { throw EPixelGraphic("end"); });
        ASSERT_TRUE(PackBitsDecodeRow(in, back.data(), back.size()));
        EXPECT_EQ(back, row);
        // The decoder must stop exactly at the end of the packed data: no packet may be left
        // unread.
        EXPECT_EQ(in.TryByte(), -1) << "packets left over";
    }
}

TEST(TiffCodec, DirectoryRules) {
    TTIFFileFormatReader reader;
    // Big-endian, two strips whose SHORT offsets sit in the entry itself.
    {
        // Big-endian, 2 x 2 8-bit grey, one row per strip. The two SHORT offsets (8 and 10) fill
        // the 4 bytes of the entry itself, so row 0 holds 1, 2 and row 1 holds 3, 4.
        const auto f = MakeTiff(true, {1, 2, 3, 4}, With(With(Basic(2, 2, {8}, 1), {273, kShort, {8, 10}}), {278, kLong, {1}}));
        auto g = ReadWith(reader, f);
        EXPECT_EQ(g->GetPixelColor(1, 0), RGB(2, 2, 2));
        EXPECT_EQ(g->GetPixelColor(0, 1), RGB(3, 3, 3));
    }
    // A single strip without RowsPerStrip, and with 2^32-1.
    for (const auto& fields : {Without(Basic(2, 2, {8}, 1), 278), With(Basic(2, 2, {8}, 1), {278, kLong, {0xFFFFFFFF}})}) {
        auto g = ReadWith(reader, MakeTiff(false, {1, 2, 3, 4}, fields));
        EXPECT_EQ(g->GetPixelColor(1, 1), RGB(4, 4, 4));
    }
    // Absent Compression, SamplesPerPixel, BitsPerSample, PlanarConfiguration: 1-bit, uncompressed.
    {
        // A 9-pixel row needs 2 bytes. 0x80 sets only the first bit, which under WhiteIsZero makes
        // pixel 0 black; pixel 8 is the first bit of the zero second byte, so it is white.
        auto fields = Without(Without(Without(Basic(9, 1, {1}, 0), 259), 277), 258);
        auto g = ReadWith(reader, MakeTiff(false, {0x80, 0x00}, fields));
        EXPECT_EQ(g->GetBitCount(), 1);
        EXPECT_EQ(g->GetPixelColor(0, 0), clBlack); // WhiteIsZero
        EXPECT_EQ(g->GetPixelColor(8, 0), clWhite);
    }
    // The last of two equal tags wins.
    {
        auto fields = Basic(2, 1, {8}, 1);
        // Appended without sorting, so the directory holds Photometric 1 and then Photometric 0.
        // The later one (WhiteIsZero) turns value 0 white.
        fields.push_back({262, kShort, {0}});
        auto g = ReadWith(reader, MakeTiff(false, {0, 255}, fields));
        EXPECT_EQ(g->GetPixelColor(0, 0), clWhite);
    }
    // A 4-bit colour map longer than 16 entries gives 16; entries come from their thirds.
    {
        std::vector<std::uint32_t> map(3 * 20);
        // Red, green and blue each take 20 values: red 256i, green 512i and full blue.
        for (int i = 0; i < 20; ++i) map[i] = 256u * i, map[20 + i] = 512u * i, map[40 + i] = 65535;
        // 0x3F holds index 3 in its high nibble and index 15 in its low one. Entry 15 reads red
        // 3840 / 256 = 15, green 7680 / 256 = 30 and blue 255, each from its own 20-value third
        // even though only 16 entries are kept.
        auto g = ReadWith(reader, MakeTiff(false, {0x3F}, With(Basic(2, 1, {4}, 3), {320, kShort, map})));
        EXPECT_EQ(g->GetPaletteCount(), 16);
        EXPECT_EQ(g->GetPixelColor(1, 0), RGB(15, 30, 255));
    }
    // BYTE BitsPerSample and LONG width are read as numbers.
    {
        // A one-byte BitsPerSample of 8 fits in the entry's value field.
        auto g = ReadWith(reader, MakeTiff(false, {9}, With(Basic(1, 1, {8}, 1), {258, kByte, {8}})));
        EXPECT_EQ(g->GetPixelColor(0, 0), RGB(9, 9, 9));
    }
}

TEST(TiffCodec, MultiPageFiles) {
    const auto rose = MakeSourcePpm("rose.ppm");
    const auto grey = qvtest::TestDir() / "grey.tif";
    const auto both = qvtest::TestDir() / "both.tif";
    Shell("/usr/bin/convert " + Quote(rose) + " -compress None TIFF:" + Quote(qvtest::TestDir() / "rgb.tif"));
    Shell("/usr/bin/convert " + Quote(rose) + " -colorspace Gray -depth 8 -compress None TIFF:" + Quote(grey));
    Shell("tiffcp " + Quote(qvtest::TestDir() / "rgb.tif") + " " + Quote(grey) + " " + Quote(both));
    const Bytes bytes = qvtest::ReadFileBytes(both);
    TTIFFileFormatReader reader;
    // By default only the first directory is read, so page 2 is refused even though the file has
    // it.
    EXPECT_EQ(ReadError(reader, bytes, 1), "TIFF: Index invalid");
    SettingScope<bool> scan(TIFFScanAllIFDs, true);
    // With every directory scanned, index 1 is the grey page appended by tiffcp.
    auto g = ReadWith(reader, bytes, 1);
    ExpectSameImage(DecodeWithNetpbm("tifftopnm -quiet", grey), RgbOf(*g), "page 2");
    EXPECT_EQ(ReadError(reader, bytes, 2), "TIFF: Index invalid");
    // A chain that loops is cut at the longest chain followed.
    Bytes loop = MakeTiff(false, {5}, Basic(1, 1, {8}, 1));
    // The last four bytes are the next-directory field of the only directory.
    const std::size_t next = loop.size() - 4; // the next-directory field: point it at itself
    // The one data byte puts that directory at offset 8 + 1.
    const std::uint32_t self = 8 + 1;
    for (int i = 0; i < 4; ++i) loop[next + i] = std::uint8_t(self >> (8 * i));
    EXPECT_EQ(ReadError(reader, loop, 1), "TIFF: Index invalid");
    // The looping chain still leaves page 0 readable; its first sample is 5.
    EXPECT_EQ(RgbOf(*ReadWith(reader, loop, 0)).rgb[0], 5);
}

TEST(TiffCodec, StripCountMismatchFollowsTheWarningAction) {
    // One strip holding two rows while RowsPerStrip says one row per strip.
    const Bytes one = MakeTiff(false, {1, 2}, With(Basic(1, 2, {8}, 1), {278, kLong, {1}}));
    // 1 x 3 pixels need three strips, and only two offsets point at the two data bytes.
    const Bytes two = MakeTiff(false, {1, 2}, With(With(Basic(1, 3, {8}, 1), {278, kLong, {1}}), {273, kLong, {8, 9}}));
    const std::string text = "TIFF: NumStripOffsets<>(ImageLength+RowsPerStrip-1) div RowsPerStrip";
    int boxes = 0;
    platform::MsgBoxResult answer = platform::MsgBoxResult::OK;
    platform::MsgBoxButtons shown = platform::MsgBoxButtons::OK;
    // Every message box goes to this hook, which counts it, records its buttons and returns
    // `answer`. The previous hook is kept and restored at the end.
    auto old = platform::SetMessageBoxHook([&](const std::string& t, const std::string& caption, platform::MsgBoxButtons b) {
        EXPECT_EQ(t, text);
        EXPECT_EQ(caption, "TIFF-Warning");
        ++boxes;
        shown = b;
        return answer;
    });
    const struct {
        TPGWarningAction action;
        platform::MsgBoxResult answer;
        bool reads;
        int boxes;
        platform::MsgBoxButtons buttons;
    } cases[] = {
        {pgwaIgnore, platform::MsgBoxResult::OK, true, 0, platform::MsgBoxButtons::OK},
        {pgwaOKBox, platform::MsgBoxResult::OK, true, 1, platform::MsgBoxButtons::OK},
        {pgwaOKCancelBox, platform::MsgBoxResult::OK, true, 1, platform::MsgBoxButtons::OKCancel},
        {pgwaOKCancelBox, platform::MsgBoxResult::Cancel, false, 1, platform::MsgBoxButtons::OKCancel},
        {pgwaRaise, platform::MsgBoxResult::OK, false, 0, platform::MsgBoxButtons::OK},
    };
    TTIFFileFormatReader reader;
    for (const auto& c : cases) {
        boxes = 0;
        answer = c.answer;
        TPixelGraphic g;
        g.SetReadWarningAction(c.action);
        platform::ByteViewStream s(one.data(), one.size());
        std::string error;
        try {
            reader.Read(s, g, 0);
        } catch (const EPGTIFFileFormatReader& e) {
            error = e.Message();
        }
        EXPECT_EQ(error, c.reads ? "" : text) << int(c.action);
        EXPECT_EQ(boxes, c.boxes) << int(c.action);
        if (c.boxes) {
            EXPECT_EQ(shown, c.buttons) << int(c.action);
        }
        if (c.reads) {
            // Row 1 shows 2, so the second row is taken from the one strip.
            EXPECT_EQ(g.GetPixelColor(0, 1), RGB(2, 2, 2));
        }
    }
    boxes = 0;
    // With ReadError's default handling, the three-row file is refused with the same text and
    // without a box.
    EXPECT_EQ(ReadError(reader, two), text);
    EXPECT_EQ(boxes, 0);
    platform::SetMessageBoxHook(old);
}

TEST(TiffCodec, Errors) {
    const auto basic = Basic(2, 1, {8}, 1);
    auto file = [&](std::vector<Field> fields, const Bytes& data = {1, 2}) { return MakeTiff(false, data, fields); };
    // A strip that starts at the last byte of the file.
    const std::uint32_t last = std::uint32_t(file(basic).size() - 1);
    // An array whose values would lie past the end of the stream.
    Bytes arrayPastEnd = file(With(basic, {273, kLong, std::vector<std::uint32_t>(400, 8)}));
    arrayPastEnd.resize(arrayPastEnd.size() - 1000);
    const struct {
        std::string name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        {"not a TIFF", Bytes{'I', 'I', 43, 0, 8, 0, 0, 0}, "TIFF: Not a TIF file"},
        {"short header", Bytes{'M', 'M', 0, 42, 0}, "TIFF: Unexpected end of file"},
        {"planar 2", file(With(basic, {284, kShort, {2}})), "TIFF: PlanarConfiguration invalid"},
        {"2 samples", file(With(With(basic, {277, kShort, {2}}), {258, kShort, {8, 8}})), "TIFF: Invalid SamplesPerPixel"},
        {"bits count", file(With(basic, {258, kShort, {8, 8, 8}})), "TIFF: Invalid count of SamplesPerPixel"},
        {"4-bit RGB", file(Basic(2, 1, {4}, 2)), "TIFF: Invalid SamplesPerPixel"},
        {"16-bit grey", file(Basic(2, 1, {16}, 1)), "TIFF: Invalid SamplesPerPixel"},
        {"YCbCr", file(Basic(2, 1, {8, 8, 8}, 6)), "TIFF: Invalid SamplesPerPixel"},
        {"no RowsPerStrip, 2 strips", file(With(Without(basic, 278), {273, kLong, {8, 9}})), "TIFF: Invalid RowsPerStrip"},
        {"palette without a map", file(Basic(2, 1, {8}, 3)), "TIFF: ColorMap invalid"},
        {"photometric 4", file(Basic(2, 1, {4}, 4)), "TIFF: Invalid SamplesPerPixel"},
        {"field type RATIONAL", file(With(basic, {256, kRational, {2}})), "TIFF: Unsupported field Type: 5"},
        {"CCITT", file(With(basic, {259, kShort, {2}})), "TIFF: Unsupported compression CCITT 1D"},
        {"Group 3", file(With(basic, {259, kShort, {3}})), "TIFF: Unsupported compression Group 3 Fax"},
        {"Group 4", file(With(basic, {259, kShort, {4}})), "TIFF: Unsupported compression Group 4 Fax"},
        {"LZW", file(With(basic, {259, kShort, {5}})), "TIFF: Unsupported compression LZW"},
        {"JPEG", file(With(basic, {259, kShort, {6}})), "TIFF: Unsupported compression JPEG"},
        {"deflate", file(With(basic, {259, kShort, {8}})), "TIFF: Unsupported compression 8"},
        {"strip past the end", file(With(basic, {273, kLong, {5000}})), "TIFF: Unexpected end of file"},
        {"short strip", file(With(basic, {273, kLong, {last}})), "TIFF: Unexpected end of file"},
        {"array past the end", arrayPastEnd, "TIFF: Unexpected end of file"},
        {"huge", file(Basic(100000, 100000, {8, 8, 8}, 2)), "Invalid size of TPixelGraphic"},
        {"width past int", file(Basic(0xFFFFFFFF, 1, {8}, 1)), "Invalid size of TPixelGraphic"},
        {"packbits overrun in row 1",
         file(With(With(Basic(2, 2, {8}, 1), {259, kShort, {32773}}), {278, kLong, {2}}), {1, 5, 5, 0x7F, 1}),
         "TIFF (PackBits): Invalid count of bytes in row 1"},
        {"packbits run overrun in row 0", file(With(basic, {259, kShort, {32773}}), {0xFD, 1}),
         "TIFF (PackBits): Invalid count of bytes in row 0"},
    };
    TTIFFileFormatReader reader;
    for (const auto& c : cases) EXPECT_EQ(ReadError(reader, c.bytes), c.error) << c.name;
    // An entry count or array count of billions is refused before anything is allocated.
    Bytes huge = file(basic);
    // The directory starts after the 8-byte header and the 2 data bytes.
    const std::size_t ifd = 8 + 2;
    // Skips the 2-byte entry count and five 12-byte entries to reach StripOffsets (273), the sixth
    // tag in Basic's order.
    const std::size_t stripEntry = ifd + 2 + 5 * 12;
    // Sets the entry's count to 0x3FFFFFFF little-endian. Its LONG values would need about 4 GiB,
    // far past the stream.
    huge[stripEntry + 4] = 0xFF, huge[stripEntry + 5] = 0xFF, huge[stripEntry + 6] = 0xFF, huge[stripEntry + 7] = 0x3F;
    EXPECT_EQ(ReadError(reader, huge), "TIFF: Unexpected end of file");
    EXPECT_EQ(ReadError(reader, file(basic), 1), "TIFF: Index invalid");
}

TEST(TiffCodec, InfoTexts) {
    const struct {
        bool motorola;
        std::uint32_t compression, photometric;
        std::vector<std::uint32_t> bits;
        std::string subFormat, remark, colors;
        int bitCount;
    } cases[] = {
        {false, 1, 1, {8}, "I, Uncompr., BlackIsZero", "", "256", 8},
        {true, 32773, 0, {1}, "M, PackBits, WhiteIsZero", "", "2", 1},
        {false, 5, 2, {8, 8, 8}, "I, LZW, RGB", "(Unsupported compression)", "16.7 M", 24},
        {false, 2, 0, {1}, "I, CCITT 1D, WhiteIsZero", "(Unsupported compression)", "2", 1},
        {false, 3, 0, {1}, "I, Group 3 F., WhiteIsZero", "(Unsupported compression)", "2", 1},
        {false, 4, 0, {1}, "I, Group 4 F., WhiteIsZero", "(Unsupported compression)", "2", 1},
        {true, 6, 2, {8, 8, 8}, "M, JPEG, RGB", "(Unsupported compression)", "16.7 M", 24},
        {false, 8, 3, {4}, "I, , RGB Palette", "", "16", 4},
        {false, 1, 5, {8, 8, 8, 8}, "I, Uncompr., CMYK", "", "16.7 M", 32},
    };
    TTIFFileFormatReader reader;
    for (const auto& c : cases) {
        // Only the directory is given, with no pixel data, so every case is described from its
        // tags.
        const Bytes f = MakeTiff(c.motorola, {}, With(Basic(640, 480, c.bits, c.photometric), {259, kShort, {c.compression}}));
        const Info i = InfoOf(reader, f);
        EXPECT_EQ(i.width, 640);
        EXPECT_EQ(i.height, 480);
        EXPECT_EQ(i.bitCount, c.bitCount) << c.subFormat;
        EXPECT_EQ(i.colors, c.colors) << c.subFormat;
        EXPECT_EQ(i.subFormat, c.subFormat);
        EXPECT_EQ(i.remark, c.remark) << c.subFormat;
    }
    // An LZW file from ImageMagick: described, but not read.
    const auto rose = MakeSourcePpm("rose.ppm");
    const Bytes lzw = Shell("/usr/bin/convert " + Quote(rose) + " -compress LZW TIFF:-");
    // An LZW file made by ImageMagick is still described.
    EXPECT_EQ(InfoOf(reader, lzw).subFormat, "I, LZW, RGB");
    EXPECT_EQ(ReadError(reader, lzw), "TIFF: Unsupported compression LZW");
    // Signatures of both byte orders, through the registry.
    for (const Bytes& b : {MakeTiff(false, {0}, Basic(1, 1, {8}, 1)), MakeTiff(true, {0}, Basic(1, 1, {8}, 1))}) {
        platform::ByteViewStream s(b.data(), b.size());
        TFileFormatReader* r = FindFileFormatReader(s, "");
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Description(), "Tagged Image File Format");
    }
}

} // namespace
