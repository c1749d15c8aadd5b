// BMP files exchanged with tools no one here wrote: our files read by Pillow and ImageMagick,
// ImageMagick's BMP3 and netpbm's OS/2 bitmaps read by us.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// Turns a graphic into top-down RGB through GetPixelColor, so indexed pixels are resolved through
// their palette. The external decoders are then compared on colours, not on palette indices.
qvtest::RgbImage Pixels(TPixelGraphic& g) {
    qvtest::RgbImage im;
    im.width = g.GetWidth();
    im.height = g.GetHeight();
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            const TColor c = g.GetPixelColor(x, y);
            // Three bytes per pixel in R, G, B order, row after row. This is the layout of the P6
            // body that WritePpm writes and that ParsePnm returns.
            im.rgb.insert(im.rgb.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return im;
}

void WritePpm(const qvtest::RgbImage& im, const fs::path& path) {
    std::ofstream f(path, std::ios::binary);
    f << "P6\n" << im.width << " " << im.height << "\n255\n";
    f.write(reinterpret_cast<const char*>(im.rgb.data()), std::streamsize(im.rgb.size()));
}

// Pillow converts any BMP mode to RGB and saves it as PPM, which is parsed back. Every call writes
// the same pil.ppm, so each result replaces the last.
qvtest::RgbImage DecodeWithPillow(const fs::path& file) {
    const fs::path out = qvtest::TestDir() / "pil.ppm";
    const auto r = qvtest::Run({"/usr/bin/python3", "-c",
                                "import sys\nfrom PIL import Image\nImage.open(sys.argv[1]).convert('RGB').save(sys.argv[2], 'PPM')",
                                file.string(), out.string()});
    // EXPECT rather than ASSERT: a failed run is recorded, but parsing still goes ahead on
    // whatever pil.ppm holds.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qvtest::ParsePnm(qvtest::ReadFileBytes(out));
}

// A test picture in each format: odd widths so that rows are padded.
std::unique_ptr<TPixelGraphic> Picture(TPGPixelFormat format, int variant) {
    auto g = std::make_unique<TPixelGraphic>();
    // Widths 13 and 14 both force row padding. At 24 bits, 13 pixels take 39 bytes, padded to 40,
    // and 14 take 42, padded to 44. At 1 bit, 13 pixels fit in 2 bytes, padded to 4.
    g->SetFormat(13 + variant, 7, format);
    switch (format) {
    case pf1Bit:
        // Variant 0 uses a named palette and variant 1 uses explicit entries. The 4-bit list has
        // only 5 colours, so its table is shorter than 16.
        if (variant == 0) g->SetPaletteIdent(pBlackWhite);
        else g->SetPaletteEntries({RGB(200, 30, 40), RGB(10, 90, 250)});
        break;
    case pf4Bit:
        if (variant == 0) g->SetPaletteIdent(pSys16);
        else g->SetPaletteEntries({RGB(1, 2, 3), RGB(90, 80, 70), RGB(255, 0, 128), RGB(9, 200, 9), RGB(33, 66, 99)});
        break;
    case pf8Bit: g->SetPaletteIdent(variant == 0 ? pSpecial252 : pGray256); break;
    default: break;
    }
    // Pixel indices are taken modulo the palette count, so every pixel names an existing entry.
    // max(1, ...) keeps the modulo from dividing by zero. For example, with 5 entries, x=2 and y=1
    // give (14+3)%5 = 2.
    const int maxIndex = format == pf24Bit ? 0 : std::max(1, g->GetPaletteCount());
    for (int y = 0; y < g->GetHeight(); ++y)
        for (int x = 0; x < g->GetWidth(); ++x) {
            // Channel products stay below 256, so RGB never wraps. The largest x is 13, giving
            // 13*19 = 247, and the largest y is 6, giving 6*37 = 222.
            if (format == pf24Bit) g->SetPixel(x, y, ColorValue(RGB(x * 19, y * 37, (x * y * 7) & 255)));
            else g->SetPixel(x, y, std::uint32_t((x * 7 + y * 3) % maxIndex));
        }
    return g;
}

TEST(BMPCrossCheck, OurFilesReadByPillowAndImageMagick) {
    for (TPGPixelFormat format : {pf1Bit, pf4Bit, pf8Bit, pf24Bit})
        for (int variant = 0; variant < 2; ++variant) {
            SCOPED_TRACE("format " + std::to_string(format) + " variant " + std::to_string(variant));
            auto g = Picture(format, variant);
            const fs::path bmp = qvtest::TestDir() / "ours.bmp";
            g->SaveToFile(bmp);
            const qvtest::RgbImage want = Pixels(*g);
            const qvtest::RgbImage pil = DecodeWithPillow(bmp);
            EXPECT_EQ(pil.width, want.width);
            EXPECT_EQ(pil.rgb, want.rgb);
            const fs::path expected = qvtest::TestDir() / "expected.ppm";
            WritePpm(want, expected);
            // The AE metric counts differing pixels and prints that count on stderr. The "null:"
            // output discards the difference image, so the stderr text alone is checked.
            const auto r = qvtest::Run({"/usr/bin/compare", "-metric", "AE", bmp.string(), expected.string(), "null:"});
            EXPECT_EQ(r.err, "0");
            // And back through our reader.
            TPixelGraphic back;
            back.LoadFromFile(bmp);
            // Reading back must restore the same pixel format, not just the same colours.
            EXPECT_EQ(back.GetPixelFormat(), format);
            EXPECT_EQ(Pixels(back).rgb, want.rgb);
        }
}

TEST(BMPCrossCheck, ImageMagickBmp3FilesReadByUs) {
    const fs::path dir = qvtest::TestDir();
    const struct {
        std::vector<std::string> options;
        int bits;
    } cases[] = {
        {{"-type", "TrueColor"}, 24},
        {{"-colors", "16", "-type", "Palette"}, 4},
        {{"-colors", "16", "-type", "Palette", "-compress", "RLE"}, 8},
        {{"-colors", "200", "-type", "Palette"}, 8},
        {{"-monochrome"}, 1},
    };
    for (const auto& c : cases) {
        // &c - cases is the row's index, 0 to 4, so each case gets its own file from im0.bmp to
        // im4.bmp.
        const fs::path file = dir / ("im" + std::to_string(&c - cases) + ".bmp");
        std::vector<std::string> args = {"/usr/bin/convert", "-size", "37x23", "gradient:red-blue", "-swirl", "120"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        // The BMP3: prefix makes ImageMagick write its BMP version 3 variant.
        args.push_back("BMP3:" + file.string());
        // ASSERT ends the test here, because without the file there is nothing to load.
        ASSERT_EQ(qvtest::Run(args).exitCode, 0);
        SCOPED_TRACE(file.filename().string());
        TPixelGraphic g;
        g.LoadFromFile(file);
        EXPECT_EQ(g.GetBitCount(), c.bits);
        // The reference is ImageMagick's own decode of the same file, so the palette and
        // compression it chose do not affect the comparison.
        const qvtest::RgbImage want = qvtest::DecodeWithImageMagick(file);
        EXPECT_EQ(Pixels(g).rgb, want.rgb);
    }
}

TEST(BMPCrossCheck, NetpbmOs2FilesReadByUs) {
    const fs::path dir = qvtest::TestDir();
    for (int bpp : {1, 4, 8, 24}) {
        SCOPED_TRACE("bpp " + std::to_string(bpp));
        const fs::path ppm = dir / "src.ppm", bmp = dir / "os2.bmp";
        // Colours are reduced to 2, 16 or 256 (1 << bpp), so ppmtobmp can store the picture at
        // that depth. At 24 bits, 0 skips the -colors option.
        const int colors = bpp == 24 ? 0 : 1 << bpp;
        std::vector<std::string> make = {"/usr/bin/convert", "-size", "29x17", "gradient:yellow-navy", "-swirl", "90"};
        if (colors) make.insert(make.end(), {"-colors", std::to_string(colors)});
        make.insert(make.end(), {"-depth", "8", "PPM:" + ppm.string()});
        ASSERT_EQ(qvtest::Run(make).exitCode, 0);
        // Runs through sh for the output redirection. The paths are wrapped in single quotes.
        const auto r = qvtest::Run({"/bin/sh", "-c", "/usr/bin/ppmtobmp -os2 -bpp " + std::to_string(bpp) + " '" +
                                                         ppm.string() + "' > '" + bmp.string() + "'"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        TPixelGraphic g;
        g.LoadFromFile(bmp);
        EXPECT_EQ(g.GetBitCount(), bpp);
        std::string desc, colorsText, remark, sub;
        int count = 0, bits = 0, h = 0, w = 0;
        ASSERT_TRUE(GetGraphicFileInfo(bmp, 0, desc, count, bits, colorsText, h, w, remark, sub));
        EXPECT_EQ(sub, "OS/2");
        // The colours are already reduced to fit, so the pixels must equal the source PPM itself.
        EXPECT_EQ(Pixels(g).rgb, qvtest::ParsePnm(qvtest::ReadFileBytes(ppm)).rgb);
    }
}

} // namespace
