/*
 * Checks Rotate, Flip and Mirror of TPixelGraphic. Quarter turns, flips and mirrors of bitmap
 * suite files are compared with ImageMagick's convert, decoded from PPM. Small synthetic images
 * cover exact-angle detection, the 45 degree bounding box, flat colours under arbitrary angles,
 * in-place rotation, and the progress, change and abort callbacks. Tests needing the suite files
 * are guarded by QV_REQUIRE_TESTDATA.
 */
#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

// One true-colour file and 8-, 4- and 1-bit palette files.
const std::vector<std::string> kSuiteFiles = {"rgb24.bmp", "pal8.bmp", "pal4.bmp", "pal1.bmp"};

std::filesystem::path Suite(const std::string& name) { return qvtest::TestDataDir() / "bmpsuite" / "good" / name; }

// ImageMagick's rendering of the file after its operation, decoded to RGB.
qvtest::RgbImage Magick(const std::string& name, const std::vector<std::string>& op) {
    // Runs convert source, then the operation, then -depth 8 into a PPM in the test directory, and
    // decodes that file.
    const auto out = qvtest::TestDir() / ("magick-" + name + ".ppm");
    std::vector<std::string> argv = {"/usr/bin/convert", Suite(name).string()};
    argv.insert(argv.end(), op.begin(), op.end());
    argv.insert(argv.end(), {"-depth", "8", out.string()});
    const auto res = qvtest::Run(argv);
    // EXPECT, so a failed run still parses the output; the size assertions in ExpectSame then stop
    // the comparison.
    EXPECT_EQ(res.exitCode, 0) << res.err;
    return qvtest::ParsePnm(qvtest::ReadFileBytes(out));
}

// Sizes must match before the byte lists are compared, so a wrong shape is reported as such.
void ExpectSame(const qvtest::RgbImage& got, const qvtest::RgbImage& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    EXPECT_TRUE(got.rgb == want.rgb) << what;
}

TEST(PGRotate, QuarterTurnsMatchImageMagick) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    for (const auto& name : kSuiteFiles)
        for (int angle : {90, 180, 270, -90, 360}) {
            TPixelGraphic src, dst;
            src.LoadFromFile(Suite(name));
            // Resize is true, so the target takes the turned size, and 360 must reproduce the
            // source.
            dst.Rotate(true, &src, angle);
            ExpectSame(ToRgb(dst), Magick(name, {"-rotate", std::to_string(angle)}), name + " " + std::to_string(angle));
        }
}

// Our Flip is left-right (ImageMagick's -flop), our Mirror top-bottom (-flip); both work in place
// on raw values, so indexed images keep their palette.
TEST(PGRotate, FlipAndMirrorMatchImageMagick) {
    QV_REQUIRE_TESTDATA("bmpsuite");
    for (const auto& name : kSuiteFiles) {
        TPixelGraphic g;
        g.LoadFromFile(Suite(name));
        const auto palette = g.GetPalette();
        g.Flip();
        ExpectSame(ToRgb(g), Magick(name, {"-flop"}), name + " flip");
        g.Flip();
        g.Mirror();
        ExpectSame(ToRgb(g), Magick(name, {"-flip"}), name + " mirror");
        g.OnProgress = [](TPixelGraphic*, int, int, bool&) {}; // the column-by-column path
        g.Mirror();
        // Two further mirrors cancel out, so the image must still equal the single -flip result
        // and keep its palette.
        g.Mirror();
        ExpectSame(ToRgb(g), Magick(name, {"-flip"}), name + " mirror by columns");
        EXPECT_EQ(g.GetPalette(), palette);
    }
}

TEST(PGRotate, EdgeCases) {
    auto src = MakeRGB(3, 2, [](int x, int y) { return RGB(10 * x, 10 * y, 7); });
    TPixelGraphic r90, rm90, r270, r90005;
    r90.Rotate(true, src.get(), 90);
    ASSERT_EQ(r90.GetWidth(), 2);
    ASSERT_EQ(r90.GetHeight(), 3);
    // Turning 3 x 2 by 90 gives 2 x 3, and the source's top-left pixel ends at (1, 0).
    EXPECT_EQ(ColorValue(r90.GetPixelColor(1, 0)), ColorValue(src->GetPixelColor(0, 0)));
    rm90.Rotate(true, src.get(), -90);
    r270.Rotate(true, src.get(), 270);
    EXPECT_EQ(Colors(rm90), Colors(r270));
    // 90.005 degrees is treated as an exact quarter turn.
    r90005.Rotate(true, src.get(), 90.005L);
    EXPECT_EQ(Colors(r90005), Colors(r90));
    EXPECT_EQ(r90005.RotateInterpolation(), 1); // restored after the exact path

    // 45 degrees: the box of the turned corners; pixels outside stay at the background.
    auto red = MakeRGB(10, 10, [](int, int) { return RGB(255, 0, 0); });
    TPixelGraphic r45;
    int changes = 0;
    r45.OnChange = [&](TPixelGraphic*) { ++changes; };
    r45.Rotate(true, red.get(), 45);
    // One rotation raises exactly one change event.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(r45.GetWidth(), 16); // ceil(7.07) - floor(-7.07)
    EXPECT_EQ(r45.GetHeight(), 15); // ceil(14.14) - floor(0)
    // The box corners lie outside the turned square and keep background 0, while the centre (8, 7)
    // is red.
    EXPECT_EQ(ColorValue(r45.GetPixelColor(0, 0)), 0u);
    EXPECT_EQ(ColorValue(r45.GetPixelColor(15, 14)), 0u);
    EXPECT_EQ(ColorValue(r45.GetPixelColor(8, 7)), ColorValue(RGB(255, 0, 0)));
}

// Bilinear rotation of a flat image stays flat inside, and nearest sampling copies values.
TEST(PGRotate, AnyAngleKeepsFlatColours) {
    auto flat = MakeRGB(40, 30, [](int, int) { return RGB(90, 150, 210); });
    // Both sampling modes, 0 and 1, are tried; the centre (20, 15) lies inside the turned image
    // and keeps the flat colour.
    for (std::uint8_t interpolation : {0, 1}) {
        TPixelGraphic dst;
        dst.SetFormat(40, 30, pf24Bit); // without Resize the target keeps its size
        dst.SetRotateInterpolation(interpolation);
        dst.Rotate(false, flat.get(), 17.5L);
        EXPECT_EQ(dst.GetWidth(), 40);
        EXPECT_EQ(ColorValue(dst.GetPixelColor(20, 15)), ColorValue(RGB(90, 150, 210)));
    }
}

// The source may be the target itself.
TEST(PGRotate, InPlace) {
    auto g = MakeRGB(5, 3, [](int x, int y) { return RGB(x * 40, y * 60, 1); });
    TPixelGraphic ref;
    ref.Rotate(true, g.get(), 90);
    // Rotating an image into itself must equal rotating it into a separate graphic.
    g->Rotate(true, g.get(), 90);
    EXPECT_EQ(Colors(*g), Colors(ref));
}

// Flipping a single column changes nothing, yet start, end and change each fire once, with one
// progress step per row (0 to 3, maximum 3).
TEST(PGFlip, OneColumnStillReports) {
    auto g = MakeRGB(1, 4, [](int, int y) { return RGB(y, y, y); });
    const auto before = Colors(*g);
    std::vector<std::pair<int, int>> steps;
    int starts = 0, ends = 0, changes = 0;
    g->OnProgressStart = [&](TPixelGraphic*) { ++starts; };
    g->OnProgressEnd = [&](TPixelGraphic*) { ++ends; };
    g->OnProgress = [&](TPixelGraphic*, int s, int m, bool&) { steps.push_back({s, m}); };
    g->OnChange = [&](TPixelGraphic*) { ++changes; };
    g->Flip();
    EXPECT_EQ(Colors(*g), before);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}, {3, 3}}));
}

TEST(PGFlip, AbortLeavesFinishedRowsAndColumns) {
    std::mt19937 rng(3);
    for (TPGPixelFormat f : {pf1Bit, pf4Bit, pf8Bit, pf24Bit}) {
        // Largest pixel value: palette size minus 1 for indexed formats, 0xFFFFFF for 24 bits.
        const int max = f == pf24Bit ? 0xFFFFFF : TPixelGraphic::MaxPaletteCountOf(f) - 1;
        std::vector<TColor> palette;
        for (int i = 0; i <= max && f != pf24Bit; ++i) palette.push_back(ColorFromValue(rng() & 0xFFFFFF));
        auto g = Make(7, 5, f, [&](int, int) { return rng() % (max + 1); }, palette);
        const auto before = Colors(*g);
        // Abort at step 1, so each operation finishes only its first two lines.
        g->OnProgress = [](TPixelGraphic*, int step, int, bool& abort) { abort = step == 1; };
        g->Flip(); // rows 0 and 1 reversed
        g->Mirror(); // columns 0 and 1 reversed
        const auto after = Colors(*g);
        // For example, pixel (0, 0) gets sy = 4 and sx = 0 (row 4 was never flipped), so it holds
        // the old (0, 4).
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const int sy = x < 2 ? 4 - y : y;      // Mirror swapped columns 0 and 1 only
                const int sx = sy < 2 ? 6 - x : x;     // Flip reversed rows 0 and 1 only
                EXPECT_EQ(after[y * 7 + x], before[sy * 7 + sx]) << int(f) << " " << x << "," << y;
            }
    }
}

} // namespace
