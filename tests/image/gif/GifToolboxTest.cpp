// The GIF module's toolbox: text blocks, bit counts, look-ups, quantizer, dithering, reduction.
#include "image/gif/ColorLookup.h"
#include "image/gif/ColorQuantizer.h"
#include "image/gif/DIB.h"
#include "image/gif/DitherEngine.h"
#include "image/gif/GIFBitmap.h"
#include "image/gif/GIFException.h"
#include "image/gif/GIFPalettes.h"
#include "image/gif/GIFStreamUtils.h"
#include "image/gif/ReduceBitmapColors.h"

#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(GifToolbox, TextBlocks) {
    platform::MemoryStream s;
    // The 300 bytes split into sub-blocks of 255 and 45, the empty string writes nothing, and one
    // zero byte ends the list: 1 + 255 + 1 + 45 + 1 + 2 + 1 bytes.
    WriteTextBlocks(s, {std::string(300, 'x'), "", "ab"});
    const auto& d = s.Data();
    ASSERT_EQ(d.size(), 1 + 255 + 1 + 45 + 1 + 2 + 1u);
    EXPECT_EQ(d[0], 255);
    // Length bytes sit at 0, at 1 + 255 = 256 and at 256 + 1 + 45 = 302.
    EXPECT_EQ(d[256], 45);
    EXPECT_EQ(d[302], 2);
    EXPECT_EQ(d.back(), 0);
    s.SetPosition(0);
    // Reading is expected to replace the old contents, not append to them, and to give one string
    // per sub-block.
    std::vector<std::string> back = {"old"};
    ReadTextBlocks(s, back);
    EXPECT_EQ(back, (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x'), "ab"}));
    // A block is cut at its first zero byte; the end of the stream ends the list.
    const std::vector<std::uint8_t> raw = {3, 'a', 0, 'b', 2, 'c', 'd'};
    platform::ByteViewStream v(raw.data(), raw.size());
    ReadTextBlocks(v, back);
    EXPECT_EQ(back, (std::vector<std::string>{"a", "cd"}));
}

TEST(GifToolbox, ReadExactAndSizes) {
    const std::uint8_t raw[2] = {1, 2};
    platform::ByteViewStream v(raw, 2);
    std::uint8_t buf[3];
    try {
        // Only 2 bytes exist, so asking for 3 must throw.
        ReadExact(v, buf, 3);
        ADD_FAILURE();
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "Premature end of data");
    }
    // The expected counts are the fewest bits whose power of two reaches n, at least 1 for n of 1
    // and capped at 8, so 1000 still gives 8.
    for (auto [n, bits] : {std::pair{0, 0}, {1, 1}, {2, 1}, {3, 2}, {16, 4}, {17, 5}, {256, 8}, {1000, 8}})
        EXPECT_EQ(BitsForColorCount(n), bits) << n;
    // Width times bits per pixel is rounded up to the alignment in bits. 1 bit gives 4 bytes, 33
    // bits give 8, 5 * 24 = 120 bits give 16, and 3 * 4 = 12 bits at 16-bit alignment give 2.
    EXPECT_EQ(AlignedRowBytes(1, 1, 32), 4);
    EXPECT_EQ(AlignedRowBytes(33, 1, 32), 8);
    EXPECT_EQ(AlignedRowBytes(5, 24, 32), 16);
    EXPECT_EQ(AlignedRowBytes(3, 4, 16), 2);
}

TEST(GifToolbox, FixedLookups) {
    struct Case {
        TColorLookup* lookup;
        int r, g, b, index, out;
    };
    TNetscapeColorLookup cube;
    TGrayScaleLookup grey;
    TMonochromeLookup mono;
    // Cube indices are 36 r + 6 g + b in levels of 51. Values 128 up to 131 stay at level 2 (102),
    // while 150 goes to level 3 (153). The grey index is 77 R + 150 G + 29 B divided by 256.
    const Case cases[] = {
        {&cube, 128, 128, 128, 2 * 36 + 2 * 6 + 2, 102}, {&cube, 130, 0, 0, 72, 102}, {&cube, 131, 0, 0, 72, 102},
        {&cube, 150, 0, 0, 108, 153},                    {&cube, 255, 255, 255, 215, 255},
        {&grey, 100, 150, 200, (77 * 100 + 150 * 150 + 29 * 200) >> 8, (77 * 100 + 150 * 150 + 29 * 200) >> 8},
    };
    for (const Case& c : cases) {
        int r, g, b;
        EXPECT_EQ(c.lookup->NearestEntry(c.r, c.g, c.b, r, g, b), c.index) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(r, c.out);
    }
    int r, g, b;
    // 77 R + 150 G + 29 B against 32513.
    EXPECT_EQ(mono.NearestEntry(0, 216, 4, r, g, b), 1); // 32516
    EXPECT_EQ(mono.NearestEntry(0, 216, 0, r, g, b), 0); // 32400
    EXPECT_EQ(mono.NearestEntry(1, 216, 1, r, g, b), 0); // 32506
    EXPECT_EQ(mono.NearestEntry(1, 216, 2, r, g, b), 1); // 32535
}

TEST(GifToolbox, FastLookupTiesAndCellCache) {
    // Entries 0 and 1 are equally far from (10, 10, 10): the first wins.
    TFastColorLookup l({{0, 0, 0}, {20, 20, 20}, {200, 0, 0}});
    int r, g, b;
    EXPECT_EQ(l.NearestEntry(10, 10, 10, r, g, b), 0);
    // The cell of (16..23, 16..23, 16..23) was empty; the first query stores entry 1 there...
    EXPECT_EQ(l.NearestEntry(23, 23, 23, r, g, b), 1);
    // ...and a later colour of the same cell gets that answer even if 0 were nearer.
    EXPECT_EQ(l.NearestEntry(16, 16, 16, r, g, b), 1);
    EXPECT_EQ(r, 20);
    // A palette entry claims its own cell first.
    EXPECT_EQ(l.NearestEntry(202, 5, 3, r, g, b), 2);
}

// Fills a 24-bit bitmap row by row from pixels, which must hold w * h colours.
TGIFBitmap TrueColor(int w, int h, const std::vector<TGIFColor>& pixels) {
    TGIFBitmap bmp(w, h, TGIFPixelFormat::pf24bit);
    for (int i = 0; i < w * h; ++i) bmp.SetPixelColor(i % w, i / w, pixels[i]);
    return bmp;
}

TEST(GifToolbox, OctreeKeepsFewColoursAndMergesDeepest) {
    const std::vector<TGIFColor> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 10, 10}, {11, 10, 10}};
    TGIFBitmap bmp = TrueColor(5, 1, colors);
    TDIBReader reader(bmp, TGIFPixelFormat::pf24bit);
    TColorQuantizer q(8, 8);
    q.ProcessImage(reader);
    const TGIFPalette table = q.ColorTable();
    // Depth-first, children 0..7: the darks (child 0), blue (1), green (2), red (4).
    EXPECT_EQ(table, (TGIFPalette{{10, 10, 10}, {11, 10, 10}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));
    // Four colours: the two darks differ only in the lowest bit, so they merge first.
    TColorQuantizer q4(4, 8);
    TDIBReader reader2(bmp, TGIFPixelFormat::pf24bit);
    q4.ProcessImage(reader2);
    EXPECT_EQ(q4.ColorTable(), (TGIFPalette{{10, 10, 10}, {0, 0, 255}, {0, 255, 0}, {255, 0, 0}}));
}

TEST(GifToolbox, OptimizedPaletteWithSystemColours) {
    std::vector<TGIFColor> px;
    for (int i = 0; i < 64; ++i) px.push_back({std::uint8_t(i * 4), std::uint8_t(255 - i * 4), 7});
    TGIFBitmap bmp = TrueColor(8, 8, px);
    // With system colours on, the first and last 10 entries of DefaultPalette20 frame the table.
    // The image colours start at entry 10, and entries left unused before 246 are black.
    const TGIFPalette p = BuildBitmapOptimizedPalette(bmp, 256, 8, true);
    ASSERT_EQ(p.size(), 256u);
    const TGIFPalette& sys = DefaultPalette20();
    EXPECT_TRUE(std::equal(sys.begin(), sys.begin() + 10, p.begin()));
    EXPECT_TRUE(std::equal(sys.begin() + 10, sys.end(), p.begin() + 246));
    EXPECT_EQ(p[10], px[0]);
    EXPECT_EQ(p[245], TGIFColor{}); // unused entries are black
    const TGIFPalette small = BuildBitmapOptimizedPalette(bmp, 16, 8, false);
    EXPECT_EQ(small.size(), 16u);
}

TEST(GifToolbox, FloydSteinbergHalfToneAndSerpentine) {
    TMonochromeLookup mono;
    const int w = 64, h = 64;
    TFloydSteinbergEngine fs(w, mono);
    int ones = 0, r, g, b;
    for (int y = 0; y < h; ++y) {
        for (int i = 0; i < w; ++i) ones += fs.ProcessPixel(128, 128, 128, r, g, b);
        fs.NextRow();
    }
    // Mid grey on black and white should come out about half ones, within w * h / 50 = 81 of 2048.
    EXPECT_NEAR(ones, w * h / 2, w * h / 50);
    // Rows alternate direction and restart at the matching end.
    TDitherEngine plain(5, mono);
    EXPECT_EQ(plain.Column(), 0);
    plain.ProcessPixel(0, 0, 0, r, g, b);
    EXPECT_EQ(plain.Column(), 1);
    plain.NextRow();
    EXPECT_EQ(plain.Direction(), -1);
    EXPECT_EQ(plain.Column(), 4);
    plain.NextRow();
    EXPECT_EQ(plain.Column(), 0);
}

// Error spreading visible on a tiny fixture: one row of 100-grey on black/white.
TEST(GifToolbox, FloydSteinbergSpreadsErrorAhead) {
    TMonochromeLookup mono;
    TFloydSteinbergEngine fs(4, mono);
    int r, g, b;
    std::vector<int> row;
    for (int i = 0; i < 4; ++i) row.push_back(fs.ProcessPixel(100, 100, 100, r, g, b));
    // 100 -> 0 (err 100); next 100 + (700 + 8) / 16 = 144 -> 1 (err -111); 100 - 48 = 52 -> 0; ...
    EXPECT_EQ(row, (std::vector<int>{0, 1, 0, 0}));
    fs.NextRow();
    // Second row runs right to left and takes the spread errors: column 3 first.
    EXPECT_EQ(fs.Column(), 3);
}

TEST(GifToolbox, ReduceBitmapColorsPerReduction) {
    std::vector<TGIFColor> px;
    for (int i = 0; i < 12 * 7; ++i) px.push_back({std::uint8_t(i * 3), std::uint8_t(i * 5), std::uint8_t(i * 7)});
    TGIFBitmap src = TrueColor(12, 7, px);
    // The expected palette size for each reduction value from 0 to 8; reduction 0 gives an empty
    // bitmap.
    const std::size_t sizes[] = {0, 20, 256, 4, 2, 256, 216, 32, 256};
    for (int reduction = 0; reduction <= 8; ++reduction) {
        for (int dither : {0, 1}) {
            auto out = ReduceBitmapColors(src, reduction, dither, 5);
            SCOPED_TRACE(reduction);
            EXPECT_EQ(out->Palette().size(), sizes[reduction]);
            if (reduction == 0) {
                EXPECT_TRUE(out->Empty());
                continue;
            }
            EXPECT_EQ(out->Width(), 12);
            EXPECT_EQ(out->PixelFormat(), TGIFPixelFormat::pf8bit);
            for (int y = 0; y < 7; ++y)
                for (int x = 0; x < 12; ++x) EXPECT_LT(out->PixelIndex(x, y), sizes[reduction]);
        }
    }
    // Cube lookup without dithering is exact per pixel; dither mode 2 leaves zeros.
    auto cube = ReduceBitmapColors(src, 6, 0, 8);
    int r, g, b;
    TNetscapeColorLookup l;
    // Pixel (5, 3) is px[3 * 12 + 5] = px[41].
    EXPECT_EQ(cube->PixelIndex(5, 3), unsigned(l.NearestEntry(px[41].Red, px[41].Green, px[41].Blue, r, g, b)));
    auto none = ReduceBitmapColors(src, 6, 2, 8);
    EXPECT_EQ(none->PixelIndex(5, 3), 0u);
    // ReductionBits is clamped to 1..8.
    EXPECT_EQ(ReduceBitmapColors(src, 7, 0, 12)->Palette().size(), 256u);
    EXPECT_EQ(ReduceBitmapColors(src, 7, 0, 0)->Palette().size(), 2u);
    // The source is left as it was.
    EXPECT_EQ(src.PixelFormat(), TGIFPixelFormat::pf24bit);
}

TEST(GifToolbox, LargeBitmapReduces) {
    TGIFBitmap big(1000, 600, TGIFPixelFormat::pf24bit);
    for (int y = 0; y < 600; ++y) {
        // Each row is 1000 * 3 = 3000 bytes, and the values x + y wrap modulo 256 into a gradient.
        std::uint8_t* row = big.ScanLine(y);
        for (int x = 0; x < 3000; ++x) row[x] = std::uint8_t(x + y);
    }
    auto out = ReduceBitmapColors(big, 8, 1, 8);
    EXPECT_EQ(out->Width(), 1000);
    EXPECT_EQ(out->Height(), 600);
    std::set<unsigned> used;
    // Sampling every 7th pixel of row 300 should find more than 20 distinct indices.
    for (int x = 0; x < 1000; x += 7) used.insert(out->PixelIndex(x, 300));
    EXPECT_GT(used.size(), 20u);
}

TEST(GifToolbox, BitmapFormatsAndScanLines) {
    TGIFBitmap bmp(10, 3, TGIFPixelFormat::pf4bit);
    bmp.SetPalette(CreateGray4Palette());
    bmp.SetPixelIndex(9, 2, 3);
    bmp.SetPixelIndex(8, 2, 2);
    // 10 pixels at 4 bits are 40 bits, or 5 bytes, padded to 8 by 32-bit alignment.
    EXPECT_EQ(bmp.RowBytes(), 8);
    // Pixels 8 and 9 share byte 4 with the even pixel in the high nibble, giving 0x23.
    EXPECT_EQ(bmp.ScanLine(2)[4], 0x23);
    try {
        bmp.ScanLine(3);
        ADD_FAILURE();
    } catch (const GIFInvalidGraphicOperation& e) {
        EXPECT_EQ(e.Message(), "Scan line index out of range");
    }
    // Conversion maps the indices through the grey palette: 3 becomes white and 2 becomes (192,
    // 192, 192).
    bmp.SetPixelFormat(TGIFPixelFormat::pf24bit);
    EXPECT_EQ(bmp.PixelColor(9, 2), (TGIFColor{255, 255, 255}));
    EXPECT_EQ(bmp.PixelColor(8, 2), (TGIFColor{192, 192, 192}));
    TDIBReader view(bmp, TGIFPixelFormat::pf24bit);
    // Byte 27 = 9 * 3 is the first channel of pixel 9.
    EXPECT_EQ(view.ScanLine(2)[27], 255);
    // At 3 bytes per pixel this size is far too large, so construction throws.
    EXPECT_THROW(TGIFBitmap(70000, 70000, TGIFPixelFormat::pf24bit), GIFOutOfMemory);
    TGIFBitmap one(9, 1, TGIFPixelFormat::pf1bit);
    one.SetPixelIndex(8, 0, 1);
    // 1-bit rows put the first pixel in the high bit, so pixel 8 is the top bit of byte 1.
    EXPECT_EQ(one.ScanLine(0)[1], 0x80);
}

} // namespace
