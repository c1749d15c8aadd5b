// The public BMP suite: every "good" file loads and matches its reference rendering, or (header
// kinds this reader refuses) raises a "BMP: " error.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Selects how each suite file is judged.
enum class Expect {
    Exact,      // pixels equal the reference
    Scaled16,   // 16-bit channels: the reference re-quantised and scaled as this reader does
    Refused,    // raises EPGBMPFileFormatReader
};

// reference is nullptr only for Refused rows. why is shown in the failure trace.
struct SuiteCase {
    const char* file;
    const char* reference;
    Expect expect;
    const char* why;
};

// Must hold exactly one row for each .bmp in the good directory, which the test checks by count.
// Several files share one reference because they encode the same picture differently.
const SuiteCase kSuite[] = {
    {"pal1.bmp", "pal1.png", Expect::Exact, "1 bit"},
    {"pal1bg.bmp", "pal1bg.png", Expect::Exact, "1 bit, coloured palette"},
    {"pal1wb.bmp", "pal1.png", Expect::Exact, "1 bit, palette white first"},
    {"pal4.bmp", "pal4.png", Expect::Exact, "4 bits, 12 colours"},
    {"pal4gs.bmp", "pal4gs.png", Expect::Exact, "4 bits, greys"},
    {"pal4rle.bmp", "pal4.png", Expect::Exact, "RLE4"},
    {"pal8-0.bmp", "pal8.png", Expect::Exact, "biClrUsed 0 means 256"},
    {"pal8.bmp", "pal8.png", Expect::Exact, "8 bits, 252 colours"},
    {"pal8gs.bmp", "pal8gs.png", Expect::Exact, "8 bits, greys"},
    {"pal8nonsquare.bmp", "pal8nonsquare-e.png", Expect::Exact, "pixels as stored (resolution ignored)"},
    {"pal8os2.bmp", "pal8.png", Expect::Exact, "OS/2 core header, 3-byte table"},
    {"pal8rle.bmp", "pal8.png", Expect::Exact, "RLE8"},
    {"pal8topdown.bmp", "pal8.png", Expect::Exact, "negative height: top-down rows"},
    {"pal8v4.bmp", nullptr, Expect::Refused, "V4 header (108 bytes) is not read"},
    {"pal8v5.bmp", nullptr, Expect::Refused, "V5 header (124 bytes) is not read"},
    {"pal8w124.bmp", "pal8w124.png", Expect::Exact, "row padding"},
    {"pal8w125.bmp", "pal8w125.png", Expect::Exact, "row padding"},
    {"pal8w126.bmp", "pal8w126.png", Expect::Exact, "row padding"},
    {"rgb16-565.bmp", "rgb16-565.png", Expect::Scaled16, "5-6-5 bit fields"},
    {"rgb16-565pal.bmp", "rgb16-565.png", Expect::Scaled16, "5-6-5 with a colour table to skip"},
    {"rgb16.bmp", "rgb16.png", Expect::Scaled16, "5-5-5 default masks"},
    {"rgb16bfdef.bmp", "rgb16.png", Expect::Scaled16, "5-5-5 as explicit bit fields"},
    {"rgb24.bmp", "rgb24.png", Expect::Exact, "24 bits"},
    {"rgb24pal.bmp", "rgb24.png", Expect::Exact, "24 bits with a colour table to skip"},
    {"rgb32.bmp", "rgb24.png", Expect::Exact, "32 bits, default masks"},
    {"rgb32bf.bmp", "rgb24.png", Expect::Exact, "32 bits, bit fields"},
    {"rgb32bfdef.bmp", "rgb24.png", Expect::Exact, "32 bits, default masks as bit fields"},
};

// A channel of 'bits' bits read through the 16-bit rule: v << (8 - bits) plus the lowest
// aligned bit, 0 stays 0, clipped to 255.
int Scaled(int ref, int bits) {
    // Largest value of a 'bits'-bit channel: 31 for 5 bits, 63 for 6.
    const int maxv = (1 << bits) - 1;
    // Rounds the 8-bit reference to the nearest level, where +127 is half of 255. For example, ref
    // 200 with 5 bits gives (6200+127)/255 = 24.
    const int v = (ref * maxv + 127) / 255;
    // Continuing the example, 24 becomes 24<<3 plus 8, which is 200. Ref 255 gives 31<<3 plus 8,
    // which is 256, clipped to 255. Zero stays 0 rather than becoming 8.
    return v == 0 ? 0 : std::min(255, (v << (8 - bits)) + (1 << (8 - bits)));
}

TEST(BMPSuite, GoodFilesLoadOrAreRefusedAsListed) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    const auto dir = qvtest::TestDataDir() / "bmpsuite";
    // ASSERT, because directory_iterator on a missing path would throw.
    ASSERT_TRUE(std::filesystem::exists(dir / "good")) << dir;
    std::size_t listed = 0;
    // The bool comparison adds 1 for each .bmp and 0 for any other file.
    for (const auto& entry : std::filesystem::directory_iterator(dir / "good")) listed += entry.path().extension() == ".bmp";
    EXPECT_EQ(listed, std::size(kSuite)) << "a suite file has no row in the table";

    for (const SuiteCase& c : kSuite) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.why);
        TPixelGraphic g;
        // A refused file must throw EPGBMPFileFormatReader with a message that starts with "BMP:
        // ". rfind(..., 0) == 0 is the prefix test. Loading without a throw is a failure, and any
        // other exception type escapes and fails the test.
        if (c.expect == Expect::Refused) {
            try {
                g.LoadFromFile(dir / "good" / c.file);
                ADD_FAILURE() << "loaded";
            } catch (const EPGBMPFileFormatReader& e) {
                EXPECT_EQ(e.Message().rfind("BMP: ", 0), 0u) << e.Message();
            }
            continue;
        }
        ASSERT_NO_THROW(g.LoadFromFile(dir / "good" / c.file));
        const auto ref = qvtest::DecodeWithImageMagick(dir / "reference" / c.reference);
        ASSERT_EQ(g.GetWidth(), ref.width);
        ASSERT_EQ(g.GetHeight(), ref.height);
        // The file name decides whether green has 6 bits (565) or 5.
        const bool is565 = std::string(c.file).find("565") != std::string::npos;
        int mismatches = 0;
        for (int y = 0; y < ref.height; ++y)
            for (int x = 0; x < ref.width; ++x) {
                // Computed in size_t so the index cannot overflow int.
                const std::uint8_t* p = &ref.rgb[3 * (std::size_t(y) * std::size_t(ref.width) + std::size_t(x))];
                TColor want = RGB(p[0], p[1], p[2]);
                if (c.expect == Expect::Scaled16)
                    want = RGB(Scaled(p[0], 5), Scaled(p[1], is565 ? 6 : 5), Scaled(p[2], 5));
                const TColor got = g.GetPixelColor(x, y);
                // Every mismatch is counted, but only the first three are printed.
                if (got != want && ++mismatches <= 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " got " << std::hex << ColorValue(got) << " want "
                                  << ColorValue(want);
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST(BMPSuite, ReadInfoDescribesSuiteFiles) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    const auto dir = qvtest::TestDataDir() / "bmpsuite" / "good";
    const struct {
        const char* file;
        const char* subFormat;
        const char* colors;
        int bits, width, height;
    } cases[] = {
        {"pal1.bmp", "Windows, RGB", "2", 1, 127, 64},
        {"pal4rle.bmp", "Windows, RLE4", "16", 4, 127, 64},
        {"pal8rle.bmp", "Windows, RLE8", "256", 8, 127, 64},
        {"pal8topdown.bmp", "Windows, RGB, Top-Down", "256", 8, 127, -64},
        {"pal8os2.bmp", "OS/2", "256", 8, 127, 64},
        {"rgb16-565.bmp", "Windows", "64K", 16, 127, 64},
        {"rgb32.bmp", "Windows, RGB", "16.7M", 32, 127, 64},
    };
    for (const auto& c : cases) {
        std::string desc, colors, remark, sub;
        int count = 0, bits = 0, h = 0, w = 0;
        // Index 0 asks for the file's first image.
        ASSERT_TRUE(GetGraphicFileInfo(dir / c.file, 0, desc, count, bits, colors, h, w, remark, sub)) << c.file;
        EXPECT_EQ(desc, "Bitmap");
        EXPECT_EQ(count, 1);
        EXPECT_EQ(sub, c.subFormat) << c.file;
        EXPECT_EQ(colors, c.colors) << c.file;
        EXPECT_EQ(bits, c.bits) << c.file;
        EXPECT_EQ(w, c.width) << c.file;
        EXPECT_EQ(h, c.height) << c.file;
        EXPECT_EQ(remark, "");
    }
    std::string desc, colors, remark, sub;
    int count = 0, bits = 0, h = 0, w = 0;
    // Refused header kinds make GetGraphicFileInfo return false rather than throw, and so does
    // index 1 for a file with one image.
    EXPECT_FALSE(GetGraphicFileInfo(dir / "pal8v5.bmp", 0, desc, count, bits, colors, h, w, remark, sub));
    EXPECT_FALSE(GetGraphicFileInfo(dir / "pal8.bmp", 1, desc, count, bits, colors, h, w, remark, sub));
}

} // namespace
