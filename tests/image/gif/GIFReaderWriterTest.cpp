// The GIF reader and writer of the pixel image.
#include "GifTestUtil.h"

#include "image/FileFormatReaderWriter.h"
#include "image/MessageTable.h"
#include "image/PGraphic.h"
#include "image/gif/GIFBitmap.h"
#include "image/gif/GIFImage.h"
#include "image/gif/GIFReaderWriter.h"

#include "platform/Stream.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Runs ImageMagick twice, then gifsicle, in that order, because gifsicle joins the two frames the
// first two runs write. The result is a 20x15 red frame with a blue rectangle, followed by an 8x6
// lime frame placed at (4,5), with loop count 2 and delay 5. A failing tool is only recorded
// (EXPECT, not ASSERT), so the returned path may not exist.
fs::path Animated() {
    const fs::path d = qvtest::TestDir();
    auto p = [&](const char* n) { return (d / n).string(); };
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"/usr/bin/convert", "-size", "20x15", "xc:red", "-fill", "blue", "-draw", "rectangle 3,3 10,8", p("f1.gif")},
             {"/usr/bin/convert", "-size", "8x6", "xc:lime", p("f2.gif")},
             {"/usr/bin/gifsicle", "--loopcount=2", "-d", "5", p("f1.gif"), "--position", "4,5", p("f2.gif"), "-o",
              p("anim.gif")}}) {
        const auto r = qvtest::Run(argv);
        EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    return d / "anim.gif";
}

// Flattens the picture row by row into R, G, B bytes, the layout the ImageMagick and Pillow
// decodes are compared against; a 20x15 picture gives 900 bytes.
std::vector<std::uint8_t> Rgb(TPixelGraphic& g) {
    std::vector<std::uint8_t> out;
    for (int y = 0; y < g.GetHeight(); ++y)
        for (int x = 0; x < g.GetWidth(); ++x) {
            const TColor c = g.GetPixelColor(x, y);
            out.insert(out.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return out;
}

// Index 0 and index 1 must give the same result: the first frame composed on the 20-wide screen at
// 24 bits, with progress steps 10, 90 and 100 and exactly one start and one end. Index 2 is
// refused.
TEST(GifPgGif, ReadsTheComposedFirstFrame) {
    const fs::path file = Animated();
    const auto data = qvtest::ReadFileBytes(file);
    TGIFFileFormatReader reader;
    for (int index : {0, 1}) {
        TPixelGraphic g;
        std::vector<int> steps;
        int starts = 0, ends = 0;
        g.OnProgressStart = [&](TPixelGraphic*) { ++starts; };
        g.OnProgress = [&](TPixelGraphic*, int step, int, bool&) { steps.push_back(step); };
        g.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
        platform::ByteViewStream s(data.data(), data.size());
        reader.Read(s, g, index);
        EXPECT_EQ(g.GetBitCount(), 24);
        EXPECT_EQ(g.GetWidth(), 20);
        EXPECT_EQ(Rgb(g), qvtest::DecodeWithImageMagick(file, 0).rgb);
        EXPECT_EQ(steps, (std::vector<int>{10, 90, 100}));
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1);
    }
    TPixelGraphic g;
    platform::ByteViewStream s(data.data(), data.size());
    try {
        reader.Read(s, g, 2);
        ADD_FAILURE();
    } catch (const EPixelGraphic& e) {
        EXPECT_EQ(e.Message(), "Index > 1");
    }
}

TEST(GifPgGif, AbortLeavesTheGraphicAndErrorsPassThrough) {
    const auto data = qvtest::ReadFileBytes(Animated());
    TGIFFileFormatReader reader;
    TPixelGraphic g;
    g.SetFormat(3, 3, pf8Bit);
    // Aborting at step 90 must leave the graphic's earlier 3x3, 8-bit format in place.
    g.OnProgress = [](TPixelGraphic*, int step, int, bool& abort) { abort = step == 90; };
    platform::ByteViewStream s(data.data(), data.size());
    reader.Read(s, g, 0);
    EXPECT_EQ(g.GetWidth(), 3);
    EXPECT_EQ(g.GetBitCount(), 8);
    // A broken stream raises the GIF module's error; progress still ends.
    int ends = 0;
    // Clears the aborting handler so the broken stream below reaches the GIF module's own error.
    g.OnProgress = nullptr;
    g.OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    // A GIF89a signature followed by only two width bytes, so the header runs out mid-way.
    const std::vector<std::uint8_t> bad = {'G', 'I', 'F', '8', '9', 'a', 1, 0};
    platform::ByteViewStream b(bad.data(), bad.size());
    EXPECT_THROW(reader.Read(b, g, 0), GIFException);
    EXPECT_EQ(ends, 1);
}

TEST(GifPgGif, HugeLogicalScreenHitsTheSizeLimitBeforeComposing) {
    // One pixel on a 1000 x 1000 screen: the pixel store's limit must refuse it before the
    // composing bitmap of the screen's size is allocated.
    const fs::path d = qvtest::TestDir();
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"/usr/bin/convert", "-size", "1x1", "xc:red", (d / "dot.gif").string()},
             {"/usr/bin/gifsicle", "--logical-screen", "1000x1000", (d / "dot.gif").string(), "-o",
              (d / "screen.gif").string()}}) {
        const auto r = qvtest::Run(argv);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    const auto data = qvtest::ReadFileBytes(d / "screen.gif");
    // Both globals are saved and put back by hand. With both at 1 << 20 = 1,048,576 bytes, a
    // 1000x1000 screen at the 24 bits the reader produces needs 3,000,000 bytes and is refused.
    const std::int64_t savedImage = PGMaxImageBytes, savedBitmap = TGIFBitmap::MaxBytes;
    PGMaxImageBytes = TGIFBitmap::MaxBytes = 1 << 20;
    TPixelGraphic g;
    platform::ByteViewStream s(data.data(), data.size());
    EXPECT_THROW(TGIFFileFormatReader().Read(s, g, 0), EPGInvalidSize);
    PGMaxImageBytes = savedImage;
    TGIFBitmap::MaxBytes = savedBitmap;
    platform::ByteViewStream again(data.data(), data.size());
    // With the limits restored, the same bytes read fully at the screen's width of 1000, so the
    // refusal came only from the lowered limits.
    TGIFFileFormatReader().Read(again, g, 0);
    EXPECT_EQ(g.GetWidth(), 1000);
}

// A 3 x 2 frame (red, blue on a diagonal) made by ImageMagick, its logical screen set to 0 x 0,
// placed at (left, top).
fs::path ZeroScreenGif(const std::string& name, int left, int top) {
    const fs::path made = qvtest::TestDir() / (name + "-made.gif");
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", "3x2", "xc:red", "-fill", "blue", "-draw", "point 1,0",
                                "-draw", "point 2,1", made.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    auto bytes = qvtest::ReadFileBytes(made);
    // Bytes 6 to 9 are the logical screen's width and height, each 16-bit little-endian; zeroing
    // them gives a 0x0 screen.
    std::fill(bytes.begin() + 6, bytes.begin() + 10, 0);
    // Searches for the image separator from byte 13, past the fixed header.
    const auto descriptor = std::find(bytes.begin() + 13, bytes.end(), std::uint8_t(','));
    EXPECT_NE(descriptor, bytes.end());
    // Sets only the low bytes of the descriptor's left and top, so positions must stay below 256.
    descriptor[1] = std::uint8_t(left);
    descriptor[3] = std::uint8_t(top);
    const fs::path file = qvtest::TestDir() / (name + ".gif");
    qvtest::WriteFileBytes(file, bytes);
    return file;
}

TEST(GifPgGif, ScreenSmallerThanTheFirstFrameGrowsToHoldIt) {
    for (const auto& [left, top] : {std::pair{0, 0}, std::pair{2, 1}}) {
        const fs::path file = ZeroScreenGif("zero-" + std::to_string(left), left, top);
        // gifsicle's reading grows the screen as well: its copy says how far.
        const auto copy = qvtest::Run({"/bin/sh", "-c", "/usr/bin/gifsicle '" + file.string() + "' | /usr/bin/gifsicle --info"});
        ASSERT_EQ(copy.exitCode, 0) << copy.err;
        // The grown screen is the frame's far corner: (2,1) plus 3x2 gives "5x3", and (0,0) gives
        // "3x2".
        const std::string screen = std::to_string(left + 3) + "x" + std::to_string(top + 2);
        EXPECT_NE(copy.out.find("logical screen " + screen), std::string::npos) << copy.out;
        TPixelGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(std::to_string(g.GetWidth()) + "x" + std::to_string(g.GetHeight()), screen);
        // Pillow composes the frame on the grown screen, with the background colour around it.
        const auto pillow = qvtest::Run(
            {"/usr/bin/python3", "-c",
             "import sys; from PIL import Image; sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())",
             file.string()});
        ASSERT_EQ(pillow.exitCode, 0) << pillow.err;
        // Pillow's RGB bytes include the background around the frame, so this compares the whole
        // grown screen, not just the frame.
        EXPECT_EQ(Rgb(g), std::vector<std::uint8_t>(pillow.out.begin(), pillow.out.end())) << screen;
        if (left == 0) {
            EXPECT_EQ(Rgb(g), qvtest::DecodeWithImageMagick(file).rgb);
        }
    }
}

TEST(GifPgGif, InfoAndRegistration) {
    const fs::path file = Animated();
    std::string description, colors, remark, sub;
    int count = 0, bits = 0, h = 0, w = 0;
    ASSERT_TRUE(GetGraphicFileInfo(file, 0, description, count, bits, colors, h, w, remark, sub));
    EXPECT_EQ(description, "GIF-Format");
    // The two-frame file reports a count of 1, and asking for index 2 below returns false.
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(colors, "256");
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 15);
    EXPECT_FALSE(GetGraphicFileInfo(file, 2, description, count, bits, colors, h, w, remark, sub));
    // Registered, unlisted, chosen by the sum of the first three bytes.
    const auto& readers = FileFormatReaders();
    const auto it = std::find_if(readers.begin(), readers.end(),
                                 [](const auto& r) { return r->ClassName() == "TGIFFileFormatReader"; });
    ASSERT_NE(it, readers.end());
    EXPECT_FALSE((*it)->Listed());
    // "GIF89a" plus zero padding; an empty name leaves the choice to the signature alone.
    const std::vector<std::uint8_t> head = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    platform::ByteViewStream s(head.data(), head.size());
    EXPECT_EQ(FindFileFormatReader(s, ""), it->get());
    // 'F'+'I'+'G' is 70+73+71 = 214, the same sum as "GIF", so this permuted signature is accepted
    // too.
    TPGSignatureHeader fig{};
    fig[0] = 'F';
    fig[1] = 'I';
    fig[2] = 'G';
    EXPECT_TRUE((*it)->CheckSignature(fig));
    TFileFormatWriter* writer = FindFileFormatWriter("GIF");
    ASSERT_NE(writer, nullptr);
    EXPECT_FALSE(writer->Listed());
    // The writer offers only the 256-colour resolution, so every save goes through a 256-colour
    // palette.
    EXPECT_TRUE(writer->CanWriteResolutions() == TPGColorResSet({pgcr256Colors}));
}

TEST(GifPgGif, WritesOneFrame87aThatOthersRead) {
    TPixelGraphic g;
    g.SetFormat(13, 7, pf8Bit);
    std::vector<TColor> pal;
    // Fills a full 256-entry palette so that every index written below exists.
    for (int i = 0; i < 256; ++i) pal.push_back(RGB(i, 255 - i, (i * 7) & 255));
    g.SetPaletteEntries(pal);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) g.SetPixel(x, y, std::uint32_t((x * 19 + y * 3) & 255));
    std::vector<int> steps;
    g.OnProgress = [&](TPixelGraphic*, int step, int, bool& abort) {
        steps.push_back(step);
        // The handler sets abort at every step, yet all four steps 10, 50, 90 and 100 must still
        // be reported and the file written whole.
        abort = true; // writers ignore it
    };
    const fs::path file = qvtest::TestDir() / "out.gif";
    {
        platform::MemoryStream s;
        TGIFFileFormatWriter().Write(s, g);
        s.SaveToFile(file);
    }
    EXPECT_EQ(steps, (std::vector<int>{10, 50, 90, 100}));
    const auto bytes = qvtest::ReadFileBytes(file);
    // A lone frame with no extensions is written as "GIF87a"; gifsicle must report one image and
    // no extension blocks.
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    const auto info = qvtest::Run({"/usr/bin/gifsicle", "--info", file.string()});
    EXPECT_NE(info.out.find("1 image"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find("extension"), std::string::npos) << info.out;
    // giftopnm's decode must match the source pixels exactly, so the palette and indexes survive
    // the save unchanged.
    EXPECT_EQ(giftest::DecodeWithGiftopnm(file), Rgb(g));
    // And back through our reader.
    TPixelGraphic back;
    platform::ByteViewStream s(bytes.data(), bytes.size());
    TGIFFileFormatReader().Read(s, back, 0);
    // Reading our own output back through our reader gives the same RGB bytes as the source.
    EXPECT_EQ(Rgb(back), Rgb(g));
}

} // namespace
