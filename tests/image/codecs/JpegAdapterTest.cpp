// The JPEG reader and writer, cross-checked with libjpeg-turbo's own tools (djpeg, cjpeg,
// jpegtran) and ImageMagick.
#include "image/codecs/JPEGAdapter.h"

#include "image/codecs/CLibSupport.h"
#include "image/PGraphic.h"
#include "platform/MessageBox.h"
#include "platform/Stream.h"
#include "tests/common/TestSupport.h"
#include "CodecTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using codectest::MessageOf;
using codectest::SettingGuard;
using codectest::RgbBytes;
using codectest::Info;

namespace fs = std::filesystem;

// A failed ASSERT here returns only from this helper, so the calling test goes on with whatever
// file exists.
void RunOk(const std::vector<std::string>& argv) {
    const auto r = qvtest::Run(argv);
    ASSERT_EQ(r.exitCode, 0) << argv[0] << ": " << r.err;
}

// A PPM of a photo-like picture (soft plasma with a sharp-edged box) of the given size.
fs::path SourcePpm(int width, int height, const std::string& name = "src.ppm") {
    // The fixed seed makes the plasma repeatable between runs. Every call with the same name
    // overwrites the file.
    const fs::path ppm = qvtest::TestDir() / name;
    RunOk({"/usr/bin/convert", "-seed", "7", "-size", std::to_string(width) + "x" + std::to_string(height),
           "plasma:red-blue", "-blur", "0x1.5", "-fill", "white", "-draw", "rectangle 3,3 20,9",
           "PPM:" + ppm.string()});
    return ppm;
}

// Runs cjpeg found on PATH, with the options placed before -outfile and the input. Reusing a name
// overwrites the earlier output.
fs::path Cjpeg(const fs::path& ppm, const std::vector<std::string>& options, const std::string& name = "src.jpg") {
    const fs::path jpg = qvtest::TestDir() / name;
    std::vector<std::string> argv = {"cjpeg"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {"-outfile", jpg.string(), ppm.string()});
    RunOk(argv);
    return jpg;
}

// dct selects libjpeg's inverse DCT method, "int" or "fast". -pnm writes PPM, or PGM for grey, to
// stdout.
qvtest::RgbImage Djpeg(const fs::path& jpg, const std::string& dct) {
    const auto r = qvtest::Run({"djpeg", "-dct", dct, "-pnm", jpg.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qvtest::ParsePnm(std::vector<std::uint8_t>(r.out.begin(), r.out.end()));
}

// b must be at least as long as a, because it is indexed by a's size. Example: an MSE of 1 gives
// 10*log10(65025), about 48.1 dB. Identical buffers make the MSE 0 and the result infinite.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    const double mse = sum / double(a.size());
    return 10 * std::log10(255.0 * 255.0 / mse);
}

void Load(TPixelGraphic& g, const fs::path& file) {
    // pgwaRaise turns every libjpeg warning into an exception, so a file that only warns also
    // fails these tests.
    g.SetReadWarningAction(pgwaRaise);
    g.LoadFromFile(file);
}

Info ReadInfoOf(const fs::path& file) {
    platform::FileStream stream(file, platform::FileMode::OpenRead);
    Info i;
    // Reads the header description without decoding pixels.
    TJPGFileFormatReader().ReadInfo(stream, 0, i.imageCount, i.bitCount, i.colors, i.height, i.width, i.remark,
                                    i.subFormat);
    return i;
}

TEST(JpegReader, DecodesExactlyLikeDjpeg) {
    const struct {
        int width, height;
        std::vector<std::string> options;
    } cases[] = {
        {67, 41, {"-sample", "2x2"}},              // 4:2:0, partial MCUs
        {64, 48, {"-sample", "1x1", "-quality", "95"}}, // 4:4:4
        {33, 70, {"-sample", "2x1", "-restart", "1"}},  // 4:2:2 with restart markers
        {67, 41, {"-grayscale"}},                  // grey stays 8-bit grey
        {67, 41, {"-progressive"}},
    };
    for (const auto& c : cases) {
        const fs::path jpg = Cjpeg(SourcePpm(c.width, c.height), c.options);
        TPixelGraphic g;
        Load(g, jpg);
        // Only the grey case starts with -grayscale, so the first option identifies it.
        const bool grey = c.options[0] == "-grayscale";
        EXPECT_EQ(g.GetPixelFormat(), grey ? pf8Bit : pf24Bit) << c.options[0];
        if (grey) {
            EXPECT_EQ(g.GetPaletteIdent(), pGray256);
        }
        const auto theirs = Djpeg(jpg, "int");
        ASSERT_EQ(g.GetWidth(), theirs.width);
        ASSERT_EQ(g.GetHeight(), theirs.height);
        // Byte equality holds only if the reader decodes with the same integer IDCT and upsampling
        // as djpeg -dct int.
        EXPECT_TRUE(RgbBytes(g) == theirs.rgb) << c.options[0];
        EXPECT_EQ(g.FileGamma(), DisplayGamma);
    }
}

TEST(JpegReader, FastReadMatchesDjpegFast) {
    const fs::path jpg = Cjpeg(SourcePpm(67, 41), {"-sample", "2x2"});
    TPixelGraphic g;
    // Must be set before loading. It selects the fast IDCT that djpeg -dct fast uses.
    g.SetFastJPGRead(true);
    Load(g, jpg);
    const auto fast = Djpeg(jpg, "fast");
    EXPECT_TRUE(RgbBytes(g) == fast.rgb);
    // Checks that the fast setting changes the pixels, so the match with djpeg fast is not an
    // accident.
    EXPECT_FALSE(RgbBytes(g) == Djpeg(jpg, "int").rgb); // the setting really changes the method
}

TEST(JpegReader, ReadInfoTexts) {
    const fs::path ppm = SourcePpm(40, 30);
    const fs::path baseline = Cjpeg(ppm, {});
    const fs::path progressive = qvtest::TestDir() / "progressive.jpg";
    // jpegtran rewrites the scans losslessly, so only the progressive flag differs from the
    // baseline file.
    RunOk({"jpegtran", "-progressive", "-outfile", progressive.string(), baseline.string()});
    const fs::path grey = Cjpeg(ppm, {"-grayscale"}, "grey.jpg");
    // ImageMagick stores CMYK as YCCK (Adobe transform 2); Pillow stores plain CMYK.
    const fs::path ycck = qvtest::TestDir() / "ycck.jpg";
    RunOk({"/usr/bin/convert", ppm.string(), "-colorspace", "CMYK", ycck.string()});
    const fs::path cmyk = qvtest::TestDir() / "cmyk.jpg";
    RunOk({"/usr/bin/python3", "-c",
           "import sys; from PIL import Image; Image.open(sys.argv[1]).convert('CMYK').save(sys.argv[2])",
           ppm.string(), cmyk.string()});
    const fs::path rgb = Cjpeg(ppm, {"-rgb"}, "rgb.jpg");
    const struct {
        fs::path file;
        int bitCount;
        const char* colors;
        const char* subFormat;
    } cases[] = {
        {baseline, 24, "16.7M", "JFIF, YCbCr"},
        {progressive, 24, "16.7M", "JFIF, YCbCr, Progressive"},
        {grey, 8, "256", "JFIF, GrayScale"},
        {cmyk, 32, "4294.9M", "Adope, CMYK"},
        {ycck, 32, "4294.9M", "Adope, YCbCrK"},
        {rgb, 24, "16.7M", "Adope, RGB"}, // no JFIF marker for RGB
    };
    for (const auto& c : cases) {
        const Info i = ReadInfoOf(c.file);
        EXPECT_EQ(i.imageCount, 1);
        EXPECT_EQ(i.width, 40);
        EXPECT_EQ(i.height, 30);
        EXPECT_EQ(i.bitCount, c.bitCount) << c.file;
        EXPECT_EQ(i.colors, c.colors) << c.file;
        EXPECT_EQ(i.subFormat, c.subFormat) << c.file;
        EXPECT_EQ(i.remark, "");
    }
    // Four components are described but not read; an RGB file reads like any other.
    TPixelGraphic g;
    // The four-component files that ReadInfo describes are refused on load with the same message.
    EXPECT_EQ(MessageOf([&] { Load(g, cmyk); }), "JPG: Not supported subformat");
    EXPECT_EQ(MessageOf([&] { Load(g, ycck); }), "JPG: Not supported subformat");
    Load(g, rgb);
    EXPECT_TRUE(RgbBytes(g) == Djpeg(rgb, "int").rgb);
}

TEST(JpegReader, IndexAndBrokenFiles) {
    const fs::path jpg = Cjpeg(SourcePpm(67, 41), {});
    platform::FileStream stream(jpg, platform::FileMode::OpenRead);
    TPixelGraphic g;
    // A JPEG holds a single image, so index 1 is refused.
    EXPECT_EQ(MessageOf([&] { TJPGFileFormatReader().Read(stream, g, 1); }), "JPG: Index invalid");

    const auto bytes = qvtest::ReadFileBytes(jpg);
    // Cuts range from 2 bytes, which leave just the start marker, to dropping the final 2 bytes.
    for (const std::size_t keep : {std::size_t(2), std::size_t(100), bytes.size() / 2, bytes.size() - 2}) {
        platform::MemoryStream truncated(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + long(keep)));
        g.SetReadWarningAction(pgwaRaise);
        EXPECT_EQ(MessageOf([&] { g.LoadFromStream(truncated); }).rfind("JPG: ", 0), 0u) << keep;
    }
    // Garbage after the signature is the library's error, whatever the warning action.
    std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
    platform::MemoryStream bad(garbage);
    g.SetReadWarningAction(pgwaIgnore);
    EXPECT_EQ(MessageOf([&] { g.LoadFromStream(bad); }).rfind("JPG: ", 0), 0u);
}

// Inserts junk before the first marker of the given kind: libjpeg warns about extraneous
// bytes and reads on.
void PolluteBefore(std::vector<std::uint8_t>& bytes, std::uint8_t marker) {
    // Searches from byte 2, past the start marker, and pollutes only the first match. Each call
    // shifts all later bytes by 3.
    for (std::size_t i = 2; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == 0xFF && bytes[i + 1] == marker) {
            bytes.insert(bytes.begin() + long(i), {0x11, 0x22, 0x33});
            return;
        }
    }
    // A FAIL in a void helper records the failure and returns. The caller keeps running on the
    // unchanged bytes.
    FAIL() << "no marker " << int(marker);
}

std::vector<std::uint8_t> WithExtraneousBytes(const fs::path& jpg) {
    auto bytes = qvtest::ReadFileBytes(jpg);
    PolluteBefore(bytes, 0xDA); // SOS
    return bytes;
}

TEST(JpegReader, WarningActions) {
    const fs::path jpg = Cjpeg(SourcePpm(67, 41), {});
    const auto polluted = WithExtraneousBytes(jpg);
    // The hook records each box's text, caption and buttons and replies with answer. Changing
    // answer later changes the reply to every following box.
    int boxes = 0;
    std::string caption, text;
    platform::MsgBoxButtons buttons{};
    auto answer = platform::MsgBoxResult::OK;
    const auto previous = platform::SetMessageBoxHook(
        [&](const std::string& t, const std::string& c, platform::MsgBoxButtons b) {
            ++boxes;
            text = t;
            caption = c;
            buttons = b;
            return answer;
        });
    const auto expected = Djpeg(jpg, "int").rgb;
    // Each call uses a fresh stream and graphic. The pixels must equal djpeg's decode of the clean
    // file, so a warning never changes the image.
    auto read = [&](TPGWarningAction action) {
        platform::MemoryStream stream(polluted);
        TPixelGraphic g;
        g.SetReadWarningAction(action);
        g.LoadFromStream(stream);
        EXPECT_TRUE(RgbBytes(g) == expected);
    };
    // The order matters. The box count rises 0, 1, 2, 3, and the raise case reuses the text from
    // the earlier boxes. Cancel aborts the load, and pgwaRaise shows no box, so the count stays at
    // 3.
    EXPECT_EQ(MessageOf([&] { read(pgwaIgnore); }), "(no exception)");
    EXPECT_EQ(boxes, 0);
    EXPECT_EQ(MessageOf([&] { read(pgwaOKBox); }), "(no exception)");
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(caption, "JPG Warning");
    EXPECT_EQ(buttons, platform::MsgBoxButtons::OK);
    EXPECT_NE(text.find("extraneous bytes"), std::string::npos) << text;
    EXPECT_EQ(MessageOf([&] { read(pgwaOKCancelBox); }), "(no exception)");
    EXPECT_EQ(buttons, platform::MsgBoxButtons::OKCancel);
    answer = platform::MsgBoxResult::Cancel;
    EXPECT_EQ(MessageOf([&] { read(pgwaOKCancelBox); }), "JPG: Operation aborted on user request");
    EXPECT_EQ(MessageOf([&] { read(pgwaRaise); }), "JPG: " + text);
    EXPECT_EQ(boxes, 3);
    // ReadInfo raises on every warning.
    platform::MemoryStream stream(polluted);
    Info i;
    // ReadInfo has no warning action. It raises on the first warning and shows no box, so boxes
    // stays 3.
    EXPECT_EQ(MessageOf([&] {
                  TJPGFileFormatReader().ReadInfo(stream, 0, i.imageCount, i.bitCount, i.colors, i.height, i.width,
                                                  i.remark, i.subFormat);
              }),
              "JPG: " + text);
    EXPECT_EQ(boxes, 3);
    platform::SetMessageBoxHook(previous);
}

TEST(JpegReader, OnlyTheFirstWarningIsShown) {
    // Two polluted spots: a box for the first only.
    auto bytes = qvtest::ReadFileBytes(Cjpeg(SourcePpm(67, 41), {}));
    // DHT is polluted first. The SOS search then runs over the shifted bytes and still finds the
    // right marker.
    PolluteBefore(bytes, 0xC4); // DHT
    PolluteBefore(bytes, 0xDA); // SOS
    int boxes = 0;
    const auto previous = platform::SetMessageBoxHook([&](auto&&...) {
        ++boxes;
        return platform::MsgBoxResult::OK;
    });
    platform::MemoryStream stream(bytes);
    TPixelGraphic g;
    g.SetReadWarningAction(pgwaOKBox);
    g.LoadFromStream(stream);
    EXPECT_EQ(boxes, 1);
    platform::SetMessageBoxHook(previous);
}

TEST(JpegReader, ProgressAndAbort) {
    const fs::path jpg = Cjpeg(SourcePpm(67, 41), {});
    const auto expected = Djpeg(jpg, "int").rgb;
    TPixelGraphic g;
    std::vector<int> steps;
    int starts = 0, ends = 0;
    g.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
    g.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    g.OnProgress = [&](TPixelGraphic*, int step, int max, bool&) {
        // One step per decoded row: max is the height, 41, and steps run from 0 to 40.
        EXPECT_EQ(max, 41);
        steps.push_back(step);
    };
    Load(g, jpg);
    ASSERT_EQ(steps.size(), 41u);
    EXPECT_EQ(steps.front(), 0);
    EXPECT_EQ(steps.back(), 40);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);

    // Aborting stops without an error and keeps the rows already read.
    g.OnProgress = [&](TPixelGraphic*, int step, int, bool& abort) { abort = step == 9; };
    EXPECT_NO_THROW(Load(g, jpg));
    const auto rgb = RgbBytes(g);
    const std::size_t tenRows = 10 * 67 * 3;
    EXPECT_TRUE(std::equal(rgb.begin(), rgb.begin() + long(tenRows), expected.begin()));
    // The remaining rows differ, which shows that decoding really stopped.
    EXPECT_FALSE(std::equal(rgb.begin(), rgb.end(), expected.begin()));
    // The end notification fires on abort too.
    EXPECT_EQ(ends, 2);
}

TEST(JpegReader, HugeDeclaredSizeIsRefusedBeforeAllocation) {
    const fs::path jpg = Cjpeg(SourcePpm(16, 16), {"-progressive"});
    auto bytes = qvtest::ReadFileBytes(jpg);
    // Patch the frame header (SOF2) to 65000 x 65000.
    for (std::size_t i = 2; i + 9 < bytes.size(); ++i) {
        // In the SOF2 segment, bytes i+2 and i+3 are the length and i+4 is the precision. i+5 and
        // i+6 hold the big-endian height, and i+7 and i+8 the width.
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xC2) {
            bytes[i + 5] = bytes[i + 7] = 0xFD;
            bytes[i + 6] = bytes[i + 8] = 0xE8;
            break;
        }
    }
    platform::MemoryStream stream(bytes);
    TPixelGraphic g;
    g.SetReadWarningAction(pgwaIgnore);
    // The size check throws EPGInvalidSize before any pixel buffer is allocated.
    EXPECT_THROW(g.LoadFromStream(stream), EPGInvalidSize);
}

TEST(JpegReader, MutatedFilesFailCleanly) {
    // Random damage anywhere: a clean load or an image-library or stream exception, never a
    // crash or a leak (the sanitizers watch).
    const auto original = qvtest::ReadFileBytes(Cjpeg(SourcePpm(40, 24), {"-progressive"}));
    std::uint32_t seed = 12345;
    // A fixed-seed linear congruential generator, so every run damages the same bytes.
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int round = 0; round < 1000; ++round) {
        auto bytes = original;
        // Damages 1 to 4 bytes, never the first two. The top byte of a draw is the new value.
        for (int k = 0; k < 1 + round % 4; ++k) bytes[2 + next() % (bytes.size() - 2)] = std::uint8_t(next() >> 24);
        // Every fifth round also truncates, to between 2 and size-1 bytes.
        if (round % 5 == 0) bytes.resize(2 + next() % (bytes.size() - 2));
        platform::MemoryStream stream(bytes);
        TPixelGraphic g;
        // Alternates the warning actions, so both the warning path and the raising path meet
        // damage.
        g.SetReadWarningAction(round % 2 ? pgwaIgnore : pgwaRaise);
        try {
            g.LoadFromStream(stream);
        } catch (const platform::Exception&) {
        }
    }
}

// ---- Writer ----

std::vector<std::uint8_t> Write(TPixelGraphic& g) {
    platform::MemoryStream out;
    TJPGFileFormatWriter().Write(out, g);
    return out.TakeData();
}

TEST(JpegWriter, MatchesCjpegAndDecodesElsewhere) {
    const fs::path ppm = SourcePpm(67, 41);
    TPixelGraphic g;
    // The cjpeg-decoded image serves as a 24-bit source. The block below saves its exact pixels so
    // that cjpeg encodes the same input.
    g.LoadFromFile(Cjpeg(ppm, {"-quality", "100", "-sample", "1x1"})); // any 24-bit source will do
    const fs::path source = qvtest::TestDir() / "source.ppm";
    {
        // The exact pixels we encode, as a PPM for cjpeg.
        const auto rgb = RgbBytes(g);
        std::string header = "P6\n67 41\n255\n";
        std::vector<std::uint8_t> file(header.begin(), header.end());
        file.insert(file.end(), rgb.begin(), rgb.end());
        qvtest::WriteFileBytes(source, file);
    }
    const fs::path ours = qvtest::TestDir() / "ours.jpg";
    qvtest::WriteFileBytes(ours, Write(g));
    // Quality 80, floating-point DCT, baseline: what cjpeg writes with the same settings.
    const fs::path theirs = Cjpeg(source, {"-quality", "80", "-dct", "float", "-baseline"}, "theirs.jpg");
    // Byte equality holds only while the writer's defaults match these cjpeg options.
    EXPECT_TRUE(qvtest::ReadFileBytes(ours) == qvtest::ReadFileBytes(theirs));

    const auto original = RgbBytes(g);
    const double djpegPsnr = Psnr(original, Djpeg(ours, "int").rgb);
    const double magickPsnr = Psnr(original, qvtest::DecodeWithImageMagick(ours).rgb);
    // For quality 80 the PSNR must lie between 30 and 45 dB, and ImageMagick's decode must be
    // within 1 dB of djpeg's.
    EXPECT_GT(djpegPsnr, 30.0);
    EXPECT_LT(djpegPsnr, 45.0);
    EXPECT_NEAR(magickPsnr, djpegPsnr, 1.0);
    EXPECT_EQ(ReadInfoOf(ours).subFormat, "JFIF, YCbCr");
}

TEST(JpegWriter, GreyAndSettings) {
    TPixelGraphic g;
    g.SetFormat(50, 20, pf8Bit);
    g.SetPaletteIdent(pGray256);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x) g.SetPixel(x, y, std::uint32_t((x * 5 + y * 3) & 0xFF));
    const fs::path file = qvtest::TestDir() / "grey.jpg";
    qvtest::WriteFileBytes(file, Write(g));
    EXPECT_EQ(ReadInfoOf(file).subFormat, "JFIF, GrayScale");
    const auto r = qvtest::Run({"djpeg", "-pnm", file.string()});
    // P5 shows djpeg decoded a single-channel (greyscale) file.
    EXPECT_EQ(r.out.rfind("P5", 0), 0u);
    EXPECT_GT(Psnr(RgbBytes(g), qvtest::ParsePnm(std::vector<std::uint8_t>(r.out.begin(), r.out.end())).rgb), 35.0);

    // Progressive and quality are library settings.
    {
        // The guards restore both library settings at the end of the block, so later tests see the
        // defaults.
        SettingGuard progressive(JPGProgressive, true);
        SettingGuard quality(JPGQuality, 30);
        qvtest::WriteFileBytes(file, Write(g));
        EXPECT_EQ(ReadInfoOf(file).subFormat, "JFIF, GrayScale, Progressive");
        const auto low = qvtest::DecodeWithImageMagick(file);
        EXPECT_LT(Psnr(RgbBytes(g), low.rgb), 35.0);
        // identify's %Q reports the quality stored in the file.
        const auto q = qvtest::Run({"/usr/bin/identify", "-format", "%Q", file.string()});
        EXPECT_EQ(q.out, "30");
    }
}

TEST(JpegWriter, RefusesOtherFormatsAndReportsProgress) {
    TPixelGraphic g;
    g.SetFormat(8, 8, pf8Bit);
    g.SetPaletteIdent(pSpecial216);
    // The writer itself accepts only 256 greys and true colour. A non-grey 8-bit palette and 4
    // bits are both refused.
    EXPECT_EQ(MessageOf([&] { Write(g); }), "JPG: Invalid value for BitCount");
    g.SetFormat(8, 8, pf4Bit);
    EXPECT_EQ(MessageOf([&] { Write(g); }), "JPG: Invalid value for BitCount");

    // Saving through the framework converts such an image first.
    g.SetFormat(8, 8, pf8Bit);
    g.SetPaletteIdent(pSpecial216);
    g.SetSaveColorResWarningAction(pgwaIgnore);
    platform::MemoryStream out;
    // The framework converts the image to a writable resolution first. The resolution warning is
    // ignored so the save does not stop.
    g.SaveToFileStream(out, "jpg");
    EXPECT_GT(out.Size(), 100);

    g.SetFormat(30, 12, pf24Bit);
    std::vector<int> steps;
    g.OnProgress = [&](TPixelGraphic*, int step, int max, bool& abort) {
        EXPECT_EQ(max, 12);
        steps.push_back(step);
        // Writers ignore abort: all 12 rows are still reported.
        abort = true; // ignored by writers
    };
    const auto bytes = Write(g);
    EXPECT_EQ(steps.size(), 12u);
    EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
}

TEST(JpegWriter, StreamFailures) {
    // A short write is the library's write error; a raising stream keeps its own exception.
    class FullStream : public platform::MemoryStream {
    public:
        bool raise = false;
        std::size_t Write(const void*, std::size_t) override {
            if (raise) throw platform::EWriteError();
            return 0;
        }
    } full;
    TPixelGraphic g;
    g.SetFormat(300, 300, pf24Bit);
    EXPECT_EQ(MessageOf([&] { TJPGFileFormatWriter().Write(full, g); }).rfind("JPG: ", 0), 0u);
    full.raise = true;
    EXPECT_THROW(TJPGFileFormatWriter().Write(full, g), platform::EWriteError);
}

TEST(JpegRegistry, ReadersAndWriters) {
    const fs::path jpg = Cjpeg(SourcePpm(20, 10), {});
    platform::FileStream stream(jpg, platform::FileMode::OpenRead);
    TFileFormatReader* reader = FindFileFormatReader(stream, "");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Extension(), "jif"); // the first JPEG reader in extension order
    EXPECT_EQ(reader->Description(), "JPEG (JFIF compliant)");
    for (const char* ext : {"jpg", "jpeg", "jif"}) {
        TFileFormatWriter* writer = FindFileFormatWriter(ext);
        ASSERT_NE(writer, nullptr) << ext;
        // All three extensions find a writer, but only "jpg" is listed.
        EXPECT_EQ(writer->Listed(), std::string(ext) == "jpg");
        EXPECT_EQ(writer->CanWriteResolutions(), TPGColorResSet({pgcr256Grays, pgcrTrueColor}));
    }
    EXPECT_NO_THROW(clib::CheckLibraryVersions());
}

} // namespace
