// The PNG reader and writer, cross-checked with the PNG suite, ImageMagick, Pillow and
// pngcheck.
#include "image/codecs/PNGAdapter.h"

#include "image/PGraphic.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "tests/common/TestSupport.h"
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <zlib.h>

namespace {

using codectest::MessageOf;
using codectest::SettingGuard;
using codectest::RgbBytes;
using codectest::Info;

namespace fs = std::filesystem;

fs::path SuiteDir() { return qvtest::TestDataDir() / "pngsuite"; }

// Reads a big-endian 32-bit value, the byte order PNG uses for chunk lengths, IHDR sizes and gAMA;
// p must have four readable bytes.
std::uint32_t Be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The chunks of a PNG file by type, with their data.
std::multimap<std::string, std::vector<std::uint8_t>> Chunks(const std::vector<std::uint8_t>& bytes) {
    // Walks the chunks from offset 8, past the signature; each chunk takes 12 bytes beyond its
    // data (length, type, CRC). The key is the four-letter type and the value is the data without
    // the CRC, so repeated types such as several IDATs all stay.
    std::multimap<std::string, std::vector<std::uint8_t>> chunks;
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
        const std::uint32_t length = Be32(&bytes[pos]);
        // A chunk whose declared length runs past the end stops the walk, so a truncated file
        // yields the chunks before it instead of a read out of bounds.
        if (pos + 12 + length > bytes.size()) break;
        chunks.emplace(std::string(bytes.begin() + long(pos) + 4, bytes.begin() + long(pos) + 8),
                       std::vector<std::uint8_t>(bytes.begin() + long(pos) + 8, bytes.begin() + long(pos + 8 + length)));
        pos += 12 + length;
    }
    return chunks;
}

// A chunk inserted after IHDR, with its CRC.
void InsertAfterHeader(std::vector<std::uint8_t>& bytes, const char* type, const std::vector<std::uint8_t>& data) {
    // The length field is data.size() written big-endian: one byte of data gives 00 00 00 01.
    std::vector<std::uint8_t> chunk = {std::uint8_t(data.size() >> 24), std::uint8_t(data.size() >> 16),
                                       std::uint8_t(data.size() >> 8), std::uint8_t(data.size())};
    chunk.insert(chunk.end(), type, type + 4);
    chunk.insert(chunk.end(), data.begin(), data.end());
    // The CRC covers the type and the data but not the length field, hence the offset of 4.
    const uLong crc = crc32(0, chunk.data() + 4, uInt(chunk.size() - 4));
    chunk.insert(chunk.end(), {std::uint8_t(crc >> 24), std::uint8_t(crc >> 16), std::uint8_t(crc >> 8), std::uint8_t(crc)});
    // Offset 33 is just past IHDR (8 signature bytes, 12 chunk bytes and 13 IHDR data bytes), so
    // the new chunk comes before every other chunk.
    bytes.insert(bytes.begin() + 33, chunk.begin(), chunk.end());
}

int MaxDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Sizes that differ give 256, more than any byte difference, so every tolerance check fails.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
    return worst;
}

// ImageMagick's decode of the stored samples (it would otherwise take a gAMA of 1.0 for
// linear light and convert), flattened over a background when given.
qvtest::RgbImage Magick(const fs::path& file, const std::string& background = "") {
    // Every call writes the same file, so each result is parsed before the next call.
    const fs::path out = qvtest::TestDir() / "magick.ppm";
    std::vector<std::string> argv = {"/usr/bin/convert", file.string(), "-set", "colorspace", "sRGB"};
    // Flattening composes any alpha over the background, giving the colours a loader should
    // produce for a transparent file.
    if (!background.empty()) argv.insert(argv.end(), {"-background", background, "-flatten"});
    argv.insert(argv.end(), {"-depth", "8", "PPM:" + out.string()});
    const auto r = qvtest::Run(argv);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qvtest::ParsePnm(qvtest::ReadFileBytes(out));
}

Info ReadInfoOf(platform::Stream& stream) {
    Info i;
    TPNGFileFormatReader().ReadInfo(stream, 0, i.imageCount, i.bitCount, i.colors, i.height, i.width, i.remark,
                                    i.subFormat);
    return i;
}

// ---- The suite ----

TEST(PngSuite, BrokenFilesRaise) {
    QV_REQUIRE_TESTDATA("pngsuite");
    int count = 0;
    for (const auto& entry : fs::directory_iterator(SuiteDir())) {
        const std::string name = entry.path().filename().string();
        if (name[0] != 'x') continue;
        ++count;
        platform::FileStream stream(entry.path(), platform::FileMode::OpenRead);
        TPixelGraphic g;
        g.SetReadWarningAction(pgwaIgnore); // errors, not warnings
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with "PNG: ".
        EXPECT_EQ(MessageOf([&] { TPNGFileFormatReader().Read(stream, g, 0); }).rfind("PNG: ", 0), 0u) << name;
    }
    // The count keeps the loop from silently testing fewer broken files than expected.
    EXPECT_EQ(count, 14);
}

TPGPixelFormat ExpectedFormat(int colorType, int depth) {
    if (colorType == 2 || colorType == 6) return pf24Bit;
    return depth == 1 ? pf1Bit : depth <= 4 ? pf4Bit : pf8Bit;
}

TEST(PngSuite, EveryOtherFileLoadsAsTheToolsSeeIt) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // Raw samples: the load's gamma correction is checked on its own below.
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    SettingGuard noFileBackground(PNGUseFileBackground, false);
    // 170 is level 2 of 0, 85, 170, 255 at 2 bits and 10 × 17 at 4 bits, so no grey depth rounds
    // it.
    const TColor background = RGB(170, 170, 170); // exact at every grey depth from 2 bits
    // ImageMagick's view of every file at once, flattened over the same background (which
    // leaves opaque files as they are).
    const fs::path magick = qvtest::TestDir() / "magick";
    // mogrify writes each result as magick/<name>.ppm, which the second loop reads back.
    fs::create_directory(magick);
    std::vector<std::string> argv = {"/usr/bin/mogrify", "-path", magick.string(), "-set", "colorspace", "sRGB",
                                     "-background", "rgb(170,170,170)", "-flatten", "-depth", "8", "-format", "ppm"};
    for (const auto& entry : fs::directory_iterator(SuiteDir()))
        if (entry.path().filename().string()[0] != 'x' && entry.path().extension() == ".png")
            argv.push_back(entry.path().string());
    const auto converted = qvtest::Run(argv);
    ASSERT_EQ(converted.exitCode, 0) << converted.err;
    int count = 0;
    for (const auto& entry : fs::directory_iterator(SuiteDir())) {
        const std::string name = entry.path().filename().string();
        if (name[0] == 'x' || entry.path().extension() != ".png") continue;
        ++count;
        // Suite names encode the image: in basn2c08.png, name[4] is '2', the colour type, and
        // characters 6 and 7, "08", are the bit depth.
        const int colorType = name[4] - '0';
        const int depth = std::stoi(name.substr(6, 2));
        const auto bytes = qvtest::ReadFileBytes(entry.path());
        const auto chunks = Chunks(bytes);
        TPixelGraphic g;
        // The file's own bKGD is switched off above, so transparent files are composed over this
        // colour.
        g.SetBackGroundColor(background);
        // Warnings raise here, so a suite file that only warns still fails the load.
        g.SetReadWarningAction(pgwaRaise);
        ASSERT_NO_THROW(g.LoadFromFile(entry.path())) << name;

        EXPECT_EQ(g.GetPixelFormat(), ExpectedFormat(colorType, depth)) << name;
        if (colorType == 0 || colorType == 4) {
            const TPaletteIdent grey = depth == 1 ? pBlackWhite : depth == 2 ? pGray4 : depth == 4 ? pGray16 : pGray256;
            EXPECT_EQ(g.GetPaletteIdent(), grey) << name;
        } else if (colorType == 3) {
            // A palette file keeps as many entries as PLTE holds, three bytes each.
            EXPECT_EQ(g.GetPaletteCount(), int(chunks.find("PLTE")->second.size() / 3)) << name;
        } else {
            EXPECT_EQ(g.GetPaletteIdent(), pTrueColor) << name;
        }

        // tRNS makes grey, RGB and palette files transparent as well; colour types 4 and 6 carry
        // alpha.
        const bool transparent = colorType >= 4 || chunks.count("tRNS");
        const auto gama = chunks.find("gAMA");
        // gAMA stores gamma times 100000, so 100000 is 1.0; a file without gAMA counts the same.
        const bool linearGamma = gama == chunks.end() || Be32(gama->second.data()) == 100000;
        if (transparent && !linearGamma) continue; // libpng composes in linear light, the tools do not
        const auto theirs =
            qvtest::ParsePnm(qvtest::ReadFileBytes(magick / entry.path().filename().replace_extension(".ppm")));
        ASSERT_EQ(g.GetWidth(), theirs.width) << name;
        ASSERT_EQ(g.GetHeight(), theirs.height) << name;
        // 16-bit samples: libpng keeps the high byte, ImageMagick rounds.
        const int tolerance = depth == 16 || transparent ? 1 : 0;
        EXPECT_LE(MaxDifference(RgbBytes(g), theirs.rgb), tolerance) << name;
    }
    // The count includes the files skipped above for transparency under a non-linear gamma, since
    // the increment comes before that skip.
    EXPECT_EQ(count, 161);
}

TEST(PngReader, TwoBitGreyWidensToFourBit) {
    QV_REQUIRE_TESTDATA("pngsuite");
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    TPixelGraphic g;
    g.LoadFromFile(SuiteDir() / "basn0g02.png");
    EXPECT_EQ(g.GetPixelFormat(), pf4Bit);
    EXPECT_EQ(g.GetPaletteIdent(), pGray4);
    std::uint32_t seen = 0;
    for (int y = 0; y < g.GetHeight(); ++y)
        for (int x = 0; x < g.GetWidth(); ++x) seen |= 1u << g.GetPixel(x, y);
    EXPECT_EQ(seen, 0xFu); // values 0-3 only, all of them
}

TEST(PngReader, GammaFromTheGamaChunkOnly) {
    QV_REQUIRE_TESTDATA("pngsuite");
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    TPixelGraphic g;
    g.LoadFromFile(SuiteDir() / "g25n2c08.png"); // gAMA 2.5
    // 0.4 is 1 / 2.5.
    EXPECT_NEAR(double(g.FileGamma()), 0.4, 1e-6);
    g.LoadFromFile(SuiteDir() / "z00n2c08.png");
    // Without gAMA the file gamma is the display gamma.
    EXPECT_EQ(g.FileGamma(), DisplayGamma);

    // An sRGB chunk alone is reported by libpng as a gamma; it must not be corrected.
    SettingGuard gamma(GammaCorrectionOnLoad, true);
    auto bytes = qvtest::ReadFileBytes(SuiteDir() / "z00n2c08.png");
    TPixelGraphic plain;
    plain.LoadFromFile(SuiteDir() / "z00n2c08.png");
    // The single data byte 0 is the rendering intent; InsertAfterHeader adds the length and CRC.
    InsertAfterHeader(bytes, "sRGB", {0});
    platform::MemoryStream stream(bytes);
    g.LoadFromStream(stream);
    EXPECT_EQ(g.FileGamma(), DisplayGamma);
    // Pixels identical to the file without sRGB show that no correction took place.
    EXPECT_TRUE(RgbBytes(g) == RgbBytes(plain));
    stream.SetPosition(0);
    // The remark lists ancillary chunks; this file has none, and the gamma libpng derives from
    // sRGB must not appear as one.
    EXPECT_EQ(ReadInfoOf(stream).remark, "");

    // A gAMA chunk is corrected on load (towards the display gamma).
    g.LoadFromFile(SuiteDir() / "g25n2c08.png");
    // After correction the samples are in the display gamma, so that is what the graphic reports.
    EXPECT_EQ(g.FileGamma(), DisplayGamma);
    TPixelGraphic raw;
    {
        SettingGuard off(GammaCorrectionOnLoad, false);
        raw.LoadFromFile(SuiteDir() / "g25n2c08.png");
    }
    EXPECT_FALSE(RgbBytes(g) == RgbBytes(raw));
}

TEST(PngReader, FileBackground) {
    QV_REQUIRE_TESTDATA("pngsuite");
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    const struct {
        const char* file;
        TColor background; // bKGD scaled from the file's depth
        const char* flatten;
    } cases[] = {
        {"tbyn3p08.png", RGB(255, 255, 0), "rgb(255,255,0)"},   // palette, tRNS, bKGD
        {"bgyn6a16.png", RGB(255, 255, 0), "rgb(255,255,0)"},   // 16-bit RGBA
        {"bgbn4a08.png", RGB(0, 0, 0), "rgb(0,0,0)"},           // grey+alpha
        {"bggn4a16.png", RGB(0xAB, 0xAB, 0xAB), "rgb(171,171,171)"}, // 16-bit grey+alpha, bKGD 0xAB84
        {"tbwn0g16.png", RGB(255, 255, 255), "rgb(255,255,255)"}, // 16-bit grey, tRNS
        {"tbbn0g04.png", RGB(0, 0, 0), "rgb(0,0,0)"},           // 4-bit grey, tRNS
    };
    for (const auto& c : cases) {
        TPixelGraphic g;
        g.SetBackGroundColor(RGB(1, 2, 3)); // unused: the file has its own
        g.LoadFromFile(SuiteDir() / c.file);
        EXPECT_EQ(g.GetBackGroundColor(), c.background) << c.file;
        // The tolerance of 1 allows for rounding differences when alpha is composed.
        EXPECT_LE(MaxDifference(RgbBytes(g), Magick(SuiteDir() / c.file, c.flatten).rgb), 1) << c.file;
    }
    // Without the setting the graphic's own background is used, also for 8-bit and palette files.
    SettingGuard own(PNGUseFileBackground, false);
    TPixelGraphic g;
    g.SetBackGroundColor(RGB(255, 255, 255));
    g.LoadFromFile(SuiteDir() / "tbyn3p08.png");
    EXPECT_LE(MaxDifference(RgbBytes(g), Magick(SuiteDir() / "tbyn3p08.png", "white").rgb), 1);
    g.SetFormat(0, 0, pf24Bit);
    g.SetBackGroundColor(RGB(255, 255, 255));
    g.LoadFromFile(SuiteDir() / "basn6a08.png");
    EXPECT_LE(MaxDifference(RgbBytes(g), Magick(SuiteDir() / "basn6a08.png", "white").rgb), 1);
}

TEST(PngReader, InterlacedProgressAndAbort) {
    QV_REQUIRE_TESTDATA("pngsuite");
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    TPixelGraphic plain;
    plain.LoadFromFile(SuiteDir() / "basn2c08.png");
    TPixelGraphic g;
    std::vector<int> steps;
    int ends = 0;
    g.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    g.OnProgress = [&](TPixelGraphic*, int step, int max, bool&) {
        // basi2c08 is 32 rows high and interlaced, so there is one step per row per Adam7 pass: 32
        // × 7 = 224 steps, numbered 0 to 223.
        EXPECT_EQ(max, 32 * 7);
        steps.push_back(step);
    };
    g.LoadFromFile(SuiteDir() / "basi2c08.png");
    EXPECT_EQ(steps.size(), 32u * 7);
    EXPECT_EQ(steps.back(), 32 * 7 - 1);
    EXPECT_TRUE(RgbBytes(g) == RgbBytes(plain));
    // The end callback fires once per load.
    EXPECT_EQ(ends, 1);

    // An abort stops without an error, after the current row, leaving the rest of the file.
    g.OnProgress = [&](TPixelGraphic*, int step, int, bool& abort) { abort = step == 40; };
    EXPECT_NO_THROW(g.LoadFromFile(SuiteDir() / "basi2c08.png"));
    EXPECT_FALSE(RgbBytes(g) == RgbBytes(plain));
    // The end callback still fires on an aborted load.
    EXPECT_EQ(ends, 2);
    // Aborting a 2-bit file leaves its samples as read (not widened).
    g.OnProgress = [&](TPixelGraphic*, int step, int, bool& abort) { abort = step == 31; };
    EXPECT_NO_THROW(g.LoadFromFile(SuiteDir() / "basn0g02.png"));
}

TEST(PngReader, ReadInfoTexts) {
    QV_REQUIRE_TESTDATA("pngsuite");
    const struct {
        const char* file;
        int bitCount;
        const char* colors;
        const char* subFormat;
        const char* remark;
    } cases[] = {
        {"basn0g01.png", 1, "2", "GrayScale", "(gama)"},
        {"basn0g02.png", 2, "4", "GrayScale", "(gama)"},
        {"basn3p04.png", 4, "16", "palette", "(gama, sbit, plte)"},
        {"basn3p08.png", 8, "256", "palette", "(gama, plte)"},
        {"basn0g16.png", 16, "64K?", "GrayScale", "(gama)"},
        {"basn2c08.png", 24, "16.7M", "RGB", "(gama)"},
        {"basn6a08.png", 32, "16.7M?", "RGB, alpha", "(gama)"},
        {"basi6a16.png", 64, "?", "RGB, alpha, interlaced", "(gama)"},
        {"basi4a08.png", 16, "64K?", "GrayScale, alpha, interlaced", "(gama)"},
        {"tbyn3p08.png", 8, "256", "palette", "(gama, plte, trns, bkgd)"},
        {"ccwn3p08.png", 8, "256", "palette", "(gama, chrm, plte)"},
        {"cdfn2c08.png", 24, "16.7M", "RGB", "(gama, sbit, phys)"},
        {"cm0n0g04.png", 4, "16", "GrayScale", "(gama, time)"},
        {"ch1n3p04.png", 4, "16", "palette", "(gama, sbit, plte, hist)"},
        {"z00n2c08.png", 24, "16.7M", "RGB", ""},
    };
    for (const auto& c : cases) {
        platform::FileStream stream(SuiteDir() / c.file, platform::FileMode::OpenRead);
        const Info i = ReadInfoOf(stream);
        EXPECT_EQ(i.imageCount, 1);
        // cdfn2c08 is the only case that is not 32 pixels wide.
        EXPECT_EQ(i.width, std::string(c.file) == "cdfn2c08.png" ? 8 : 32);
        EXPECT_EQ(i.height, 32);
        // bitCount is channels times depth: basi6a16 has four 16-bit channels, 64 bits, and
        // basi4a08 has grey and alpha at 8 bits, 16.
        EXPECT_EQ(i.bitCount, c.bitCount) << c.file;
        EXPECT_EQ(i.colors, c.colors) << c.file;
        EXPECT_EQ(i.subFormat, c.subFormat) << c.file;
        EXPECT_EQ(i.remark, c.remark) << c.file;
    }
    // A warning (a bad checksum of an ancillary chunk) raises, whatever the box would say.
    {
        auto damaged = qvtest::ReadFileBytes(SuiteDir() / "ccwn2c08.png");
        damaged[53 + 8] ^= 0xFF; // in the cHRM data
        platform::MemoryStream stream(damaged);
        // ReadInfo raises on the warning, yet the same bytes load when warnings are ignored.
        EXPECT_EQ(MessageOf([&] { ReadInfoOf(stream); }).rfind("PNG: ", 0), 0u);
        TPixelGraphic g;
        g.SetReadWarningAction(pgwaIgnore);
        // The stream is rewound so that the load starts at the signature again.
        stream.SetPosition(0);
        EXPECT_NO_THROW(g.LoadFromStream(stream));
    }
    // oFFs: a chunk none of the suite's basic files has.
    auto bytes = qvtest::ReadFileBytes(SuiteDir() / "z00n2c08.png");
    // oFFs data is two big-endian 32-bit offsets, 5 and 7 here, followed by a one-byte unit.
    InsertAfterHeader(bytes, "oFFs", {0, 0, 0, 5, 0, 0, 0, 7, 0});
    platform::MemoryStream stream(bytes);
    EXPECT_EQ(ReadInfoOf(stream).remark, "(offs)");
}

TEST(PngReader, IndexBrokenAndHugeFiles) {
    QV_REQUIRE_TESTDATA("pngsuite");
    TPixelGraphic g;
    platform::FileStream good(SuiteDir() / "basn0g08.png", platform::FileMode::OpenRead);
    // Index 1 asks for a second image, and a PNG file holds only index 0.
    EXPECT_EQ(MessageOf([&] { TPNGFileFormatReader().Read(good, g, 1); }), "PNG: Index invalid");

    const auto bytes = qvtest::ReadFileBytes(SuiteDir() / "basn2c08.png");
    // Cut points: 8 keeps only the signature, 40 keeps IHDR (ending at 33) and the start of the
    // next chunk, half cuts through the data, and size - 12 drops just the 12-byte IEND chunk.
    for (const std::size_t keep : {std::size_t(8), std::size_t(40), bytes.size() / 2, bytes.size() - 12}) {
        platform::MemoryStream truncated(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(keep)));
        EXPECT_EQ(MessageOf([&] { g.LoadFromStream(truncated); }).rfind("PNG: ", 0), 0u) << keep;
    }
    auto corrupt = bytes;
    corrupt[bytes.size() / 2] ^= 0x55; // inside IDAT: its CRC no longer matches
    platform::MemoryStream corrupted(corrupt);
    EXPECT_EQ(MessageOf([&] { g.LoadFromStream(corrupted); }).rfind("PNG: ", 0), 0u);

    // A header declaring 999999 x 999999 pixels: refused before anything is allocated.
    auto huge = qvtest::ReadFileBytes(SuiteDir() / "basn0g08.png");
    // Offsets 16 and 20 are the IHDR width and height, and each is set to 999999.
    for (int i = 16; i < 24; i += 4) {
        huge[i] = 0x00;
        huge[i + 1] = 0x0F;
        huge[i + 2] = 0x42;
        huge[i + 3] = 0x3F;
    }
    // The IHDR CRC is recomputed over the type and the 13 data bytes (17 bytes from offset 12) and
    // stored from offset 29, so the checksum passes and the size check is what refuses the file.
    const uLong crc = crc32(0, huge.data() + 12, 17);
    for (int k = 0; k < 4; ++k) huge[29 + k] = std::uint8_t(crc >> (24 - 8 * k));
    platform::MemoryStream hugeStream(huge);
    EXPECT_THROW(g.LoadFromStream(hugeStream), EPGInvalidSize);
}

TEST(PngReader, ChunksDeclaringHugeLengthsFailCleanly) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // libpng allocates such a chunk's declared length before it reads it; the reader's
    // allocator refuses the block (the fuzz corpus holds the input that found this).
    const auto original = qvtest::ReadFileBytes(SuiteDir() / "basn0g01.png");
    for (const char* type : {"sPLT", "tEXt", "zTXt", "iTXt", "pCAL", "sCAL", "eXIf"}) {
        auto bytes = original;
        InsertAfterHeader(bytes, type, {'k', 0, 0, 0});
        // Offsets 33 to 36 are the inserted chunk's length field. It now claims far more than the
        // file holds, while only the four real data bytes follow.
        for (int k = 0; k < 4; ++k) bytes[33 + k] = std::uint8_t(0x4E6E6B28u >> (24 - 8 * k)); // 1.3 GB
        // Both warning actions must fail with a PNG message, so the refusal does not depend on
        // warnings being raised.
        for (const auto action : {pgwaIgnore, pgwaRaise}) {
            platform::MemoryStream stream(bytes);
            TPixelGraphic g;
            g.SetReadWarningAction(action);
            EXPECT_EQ(MessageOf([&] { g.LoadFromStream(stream); }).rfind("PNG: ", 0), 0u) << type;
        }
    }
}

// Recomputes every chunk's CRC (as far as the lengths still make sense).
void MendChecksums(std::vector<std::uint8_t>& bytes) {
    for (std::size_t pos = 8; pos + 12 <= bytes.size();) {
        // The length is held in 64 bits so that pos + 12 + length cannot wrap before the bound
        // check.
        const std::uint64_t length = Be32(&bytes[pos]);
        // The walk stops at the first chunk whose length runs past the end, so chunks after a
        // damaged length keep their old CRCs.
        if (pos + 12 + length > bytes.size()) return;
        const uLong crc = crc32(0, &bytes[pos + 4], uInt(length + 4));
        for (int k = 0; k < 4; ++k) bytes[pos + 8 + length + k] = std::uint8_t(crc >> (24 - 8 * k));
        pos += 12 + length;
    }
}

TEST(PngReader, MutatedFilesFailCleanly) {
    QV_REQUIRE_TESTDATA("pngsuite");
    // Random damage after the signature: a clean load or an image-library exception, never a
    // crash or a leak (the sanitizers watch). Most rounds mend the checksums so that the
    // damage reaches the decoder instead of stopping at the chunk's CRC.
    const auto original = qvtest::ReadFileBytes(SuiteDir() / "basi3p02.png");
    std::uint32_t seed = 54321;
    // A fixed-seed linear congruential generator damages the same bytes on every run, so a failure
    // can be reproduced.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 1000; ++round) {
        auto bytes = original;
        // Rounds overwrite 1 to 4 bytes in turn and never touch the 8-byte signature, so the
        // damage lands in the chunks.
        for (int k = 0; k < 1 + round % 4; ++k) bytes[8 + next() % (bytes.size() - 8)] = std::uint8_t(next() >> 24);
        // Two rounds in three mend the CRCs; the third leaves the damage to be caught as CRC
        // errors.
        if (round % 3 != 0) MendChecksums(bytes);
        // Every fifth round is also cut to between 8 and size - 1 bytes, after any mending.
        if (round % 5 == 0) bytes.resize(8 + next() % (bytes.size() - 8));
        platform::MemoryStream stream(bytes);
        TPixelGraphic g;
        g.SetReadWarningAction(round % 2 ? pgwaIgnore : pgwaRaise);
        // A load may succeed or throw a platform::Exception; any other exception escapes and fails
        // the test.
        try {
            g.LoadFromStream(stream);
        } catch (const platform::Exception&) {
        }
    }
}

// ---- Writer ----

struct PillowView {
    std::string mode;
    std::vector<std::uint8_t> rgb;
};

PillowView ReadWithPillow(const fs::path& file) {
    // The script prints the mode and a line feed, flushes so that this text comes before the
    // binary data, then writes the pixels converted to 8-bit RGB.
    const auto r = qvtest::Run({"/usr/bin/python3", "-c",
                                "import sys\n"
                                "from PIL import Image\n"
                                "im = Image.open(sys.argv[1])\n"
                                "sys.stdout.write(im.mode + '\\n'); sys.stdout.flush()\n"
                                "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n",
                                file.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const auto eol = r.out.find('\n');
    // The mode ends at the first line feed, and the remaining bytes are the pixel data.
    return {r.out.substr(0, eol), std::vector<std::uint8_t>(r.out.begin() + long(eol) + 1, r.out.end())};
}

TEST(PngWriter, RoundTripsEveryPixelFormat) {
    QV_REQUIRE_TESTDATA("pngsuite");
    SettingGuard noGamma(GammaCorrectionOnLoad, false);
    // 4-bit grey is written as a 4-bit palette image (colour type 3), and so is 1-bit black and
    // white, so Pillow opens both as mode P.
    const struct {
        const char* source;
        TPGPixelFormat format;
        TPaletteIdent ident; // pUnknown: keep the source's palette
        int colorType, depth;
        const char* pillowMode;
    } cases[] = {
        {"basn2c08.png", pf24Bit, pTrueColor, 2, 8, "RGB"},
        {"basn0g08.png", pf8Bit, pGray256, 0, 8, "L"},
        {"basn3p08.png", pf8Bit, pUnknown, 3, 8, "P"},
        {"basn3p04.png", pf4Bit, pUnknown, 3, 4, "P"},
        {"basn0g04.png", pf4Bit, pGray16, 3, 4, "P"},
        {"basn0g01.png", pf1Bit, pBlackWhite, 3, 1, "P"},
    };
    for (const auto& c : cases) {
        TPixelGraphic g;
        g.LoadFromFile(SuiteDir() / c.source);
        ASSERT_EQ(g.GetPixelFormat(), c.format) << c.source;
        if (c.ident != pUnknown) {
            ASSERT_EQ(g.GetPaletteIdent(), c.ident) << c.source;
        }
        g.SetFileGamma(1.8L);
        std::vector<int> steps;
        g.OnProgress = [&](TPixelGraphic*, int step, int max, bool& abort) {
            // The 32 rows give steps 0 to 31.
            EXPECT_EQ(max, 31);
            steps.push_back(step);
            abort = true; // writers ignore it
        };
        const fs::path file = qvtest::TestDir() / "out.png";
        {
            // The block ends the stream's life before other programs open the file.
            platform::FileStream out(file, platform::FileMode::Create);
            TPNGFileFormatWriter().Write(out, g);
        }
        EXPECT_EQ(steps.size(), 32u);
        const auto check = qvtest::Run({"pngcheck", file.string()});
        EXPECT_EQ(check.exitCode, 0) << c.source << ": " << check.out;
        const auto bytes = qvtest::ReadFileBytes(file);
        // Offsets 24 and 25 are IHDR's bit depth and colour type: 8 signature bytes, 8 for length
        // and type, then 8 for width and height.
        EXPECT_EQ(bytes[24], c.depth) << c.source;
        EXPECT_EQ(bytes[25], c.colorType) << c.source;
        const auto chunks = Chunks(bytes);
        EXPECT_EQ(chunks.count("PLTE"), c.colorType == 3 ? 1u : 0u);
        ASSERT_EQ(chunks.count("gAMA"), 1u);
        // 100000 / 1.8 = 55555.6, which rounds to 55556.
        EXPECT_EQ(Be32(chunks.find("gAMA")->second.data()), 55556u); // 1 / 1.8
        const PillowView pillow = ReadWithPillow(file);
        EXPECT_EQ(pillow.mode, c.pillowMode) << c.source;
        EXPECT_TRUE(pillow.rgb == RgbBytes(g)) << c.source;
        TPixelGraphic back;
        back.LoadFromFile(file);
        EXPECT_EQ(back.GetPixelFormat(), c.format) << c.source;
        // Reading the file back must give the same pixel format that was written.
        EXPECT_TRUE(RgbBytes(back) == RgbBytes(g)) << c.source;
    }
}

TEST(PngWriter, GammaSettingAndFailures) {
    TPixelGraphic g;
    g.SetFormat(5, 3, pf24Bit);
    {
        SettingGuard noGamma(PNGWriteGamma, false);
        platform::MemoryStream out;
        TPNGFileFormatWriter().Write(out, g);
        // With PNGWriteGamma off, no gAMA chunk is written.
        EXPECT_EQ(Chunks(out.Data()).count("gAMA"), 0u);
    }
    class FullStream : public platform::MemoryStream {
    public:
        bool raise = false;
        // Returning 0 without throwing reports a short write; with raise set, the stream's own
        // exception is thrown instead.
        std::size_t Write(const void*, std::size_t) override {
            if (raise) throw platform::EWriteError();
            return 0;
        }
    } full;
    // A short write becomes the writer's own PNG error.
    EXPECT_EQ(MessageOf([&] { TPNGFileFormatWriter().Write(full, g); }), "PNG: Write Error");
    full.raise = true;
    // A stream exception passes through as it is, not turned into a PNG error.
    EXPECT_THROW(TPNGFileFormatWriter().Write(full, g), platform::EWriteError);
}

TEST(PngRegistry, ReaderAndWriter) {
    QV_REQUIRE_TESTDATA("pngsuite");
    platform::FileStream stream(SuiteDir() / "basn0g08.png", platform::FileMode::OpenRead);
    // An empty name makes the lookup choose the reader by the file's contents.
    TFileFormatReader* reader = FindFileFormatReader(stream, "");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Extension(), "png");
    EXPECT_EQ(reader->Description(), "Portable Network Graphics");
    // The writer is found by "PNG" in capitals, while the reader reports "png".
    TFileFormatWriter* writer = FindFileFormatWriter("PNG");
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->Listed());
    EXPECT_EQ(writer->CanWriteResolutions(), TPGColorResSet(0xFF));
}

} // namespace
