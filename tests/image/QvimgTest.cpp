// The qvimg driver as a black box: what it writes, what `info` prints, and how it fails.
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Path of the built driver. Every test runs it as a separate process and checks exit code, stdout
// and stderr.
std::string Qvimg() { return std::string(QV_BINARY_DIR) + "/bench/qvimg"; }

// A 24-bit picture with every channel varying, made by a tool no one here wrote.
fs::path MakeSource() {
    // Writes src.ppm into the per-test directory. EXPECT, not ASSERT, because gtest's ASSERT
    // cannot be used in a function that returns a value; a failed run shows up in the caller's
    // later checks.
    const fs::path src = qvtest::TestDir() / "src.ppm";
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", "37x23", "gradient:red-blue", "-swirl", "90", "-depth",
                                "8", src.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return src;
}

// The parameter is the output file extension, which picks the format that qvimg writes.
class QvimgConvert : public testing::TestWithParam<const char*> {};

TEST_P(QvimgConvert, LosslessRoundTripMatchesImageMagick) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path src = MakeSource();
    const fs::path out = qvtest::TestDir() / (std::string("out.") + GetParam());
    // Both files are decoded with ImageMagick, so only the pixels are compared, never the file
    // bytes; any lossy step fails the rgb comparison.
    const auto r = qvtest::Run({Qvimg(), "convert", src.string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto want = qvtest::DecodeWithImageMagick(src);
    const auto got = qvtest::DecodeWithImageMagick(out);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

INSTANTIATE_TEST_SUITE_P(Formats, QvimgConvert, testing::Values("bmp", "png", "tif", "ppm"));

// Operations whose result is fixed by the pixels alone, against the same operation in ImageMagick.
struct OpCase {
    const char* name;
    std::vector<std::string> ours;
    std::vector<std::string> imageMagick;
};

class QvimgOp : public testing::TestWithParam<OpCase> {};

TEST_P(QvimgOp, MatchesImageMagick) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path src = MakeSource();
    const fs::path ours = qvtest::TestDir() / "ours.bmp", theirs = qvtest::TestDir() / "theirs.ppm";
    // The op arguments follow the input and output paths, while ImageMagick takes its options
    // between its input and output.
    std::vector<std::string> cmd{Qvimg(), "op", src.string(), ours.string()};
    cmd.insert(cmd.end(), GetParam().ours.begin(), GetParam().ours.end());
    const auto r = qvtest::Run(cmd);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> im{"/usr/bin/convert", src.string()};
    im.insert(im.end(), GetParam().imageMagick.begin(), GetParam().imageMagick.end());
    im.push_back(theirs.string());
    ASSERT_EQ(qvtest::Run(im).exitCode, 0);
    const auto want = qvtest::DecodeWithImageMagick(theirs);
    const auto got = qvtest::DecodeWithImageMagick(ours);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

// flip is compared with -flop and mirror with -flip, so flip here is left-right and mirror
// top-bottom in ImageMagick terms. Each instance is named by its OpCase::name.
INSTANTIATE_TEST_SUITE_P(Ops, QvimgOp,
                         testing::Values(OpCase{"Flip", {"flip"}, {"-flop"}}, OpCase{"Mirror", {"mirror"}, {"-flip"}},
                                         OpCase{"Rotate90", {"rotate", "90"}, {"-rotate", "90"}},
                                         OpCase{"RotateMinus90", {"rotate", "-90", "bilinear"}, {"-rotate", "270"}},
                                         OpCase{"Rotate180", {"rotate", "180"}, {"-rotate", "180"}},
                                         OpCase{"Negative", {"negative"}, {"-negate"}}),
                         [](const testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// A wrong name or argument is a usage error (2) found before the input is read; a set-up the
// library refuses is a failure (1) with its text. Neither writes the output.
TEST(Qvimg, OpArgumentErrors) {
    // The input file does not exist in any case, so exit code 2 shows arguments are checked before
    // reading. The last case passes parsing, and its text names TConvFilter.Width, not the missing
    // file, so the filter set-up is refused before the input is opened.
    const struct {
        std::vector<std::string> op;
        int exitCode;
        const char* text;
    } cases[] = {
        {{"spin"}, 2, "usage"},
        {{"rotate"}, 2, "usage"},
        {{"rotate", "ninety"}, 2, "usage"},
        {{"rotate", "90", "cubic"}, 2, "usage"},
        {{"flip", "twice"}, 2, "usage"},
        {{"stretch", "0", "10", "fast"}, 2, "usage"},
        {{"stretch", "10", "10", "best"}, 2, "usage"},
        {{"reduce", "257"}, 2, "usage"},
        {{"reduce", "16", "diffuse"}, 2, "usage"},
        {{"bcg", "0", "1"}, 2, "usage"},
        {{"smooth", "0"}, 2, "usage"},
        {{"sharpen", "50", "-1"}, 2, "usage"},
        {{"blur", "100", "2", "gaussian"}, 2, "usage"},
        {{"blur", "100", "60"}, 1, "TConvFilter.Width"},
    };
    const fs::path out = qvtest::TestDir() / "out.bmp";
    for (const auto& c : cases) {
        std::vector<std::string> cmd{Qvimg(), "op", (qvtest::TestDir() / "missing.ppm").string(), out.string()};
        cmd.insert(cmd.end(), c.op.begin(), c.op.end());
        const auto r = qvtest::Run(cmd);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.op[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.text), std::string::npos) << r.err;
        // No failing case may create the output file.
        EXPECT_FALSE(fs::exists(out)) << c.op[0];
    }
}

TEST(Qvimg, RepeatRunsTheOperationAndPrintsTheMedian) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path out = qvtest::TestDir() / "out.bmp";
    // --repeat comes before the subcommand and applies to the whole op.
    const auto r = qvtest::Run({Qvimg(), "--repeat", "3", "op", MakeSource().string(), out.string(), "rotate", "90"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("median: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(3 runs)"), std::string::npos) << r.out;
    // Every run starts again from the file: a quarter turn, not three.
    const fs::path turned = qvtest::TestDir() / "turned.ppm";
    // The reference turns the original source once, so equal pixels prove the file written holds a
    // single quarter turn.
    ASSERT_EQ(qvtest::Run({"/usr/bin/convert", (qvtest::TestDir() / "src.ppm").string(), "-rotate", "90", turned.string()}).exitCode, 0);
    EXPECT_TRUE(qvtest::DecodeWithImageMagick(out).rgb == qvtest::DecodeWithImageMagick(turned).rgb);
}

// Checked with netpbm, not ImageMagick: ImageMagick 6.9 stores Targa rows top-down under a
// bottom-left origin and reads them the same way, so it sees a correct file upside down
// (Pillow and tgatoppm agree with us and disagree with it).
TEST(Qvimg, TargaRoundTripMatchesNetpbm) {
    if (!qvtest::HaveTool("/usr/bin/convert") || !qvtest::HaveTool("/usr/bin/tgatoppm")) GTEST_SKIP() << "tools missing";
    const fs::path src = MakeSource();
    const fs::path tga = qvtest::TestDir() / "out.tga", back = qvtest::TestDir() / "back.ppm";
    const auto r = qvtest::Run({Qvimg(), "convert", src.string(), tga.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // tgatoppm writes to stdout, so a shell redirects it into back.ppm, with the paths
    // single-quoted.
    const auto decoded = qvtest::Run({"/bin/sh", "-c", "/usr/bin/tgatoppm '" + tga.string() + "' > '" + back.string() + "'"});
    ASSERT_EQ(decoded.exitCode, 0) << decoded.err;
    const auto want = qvtest::DecodeWithImageMagick(src);
    // back.ppm is parsed directly, keeping ImageMagick out of the Targa decode.
    const auto got = qvtest::ParsePnm(qvtest::ReadFileBytes(back));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

TEST(Qvimg, InfoPrintsOneFieldPerLine) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path png = qvtest::TestDir() / "a.png";
    ASSERT_EQ(qvtest::Run({Qvimg(), "convert", MakeSource().string(), png.string()}).exitCode, 0);
    const auto r = qvtest::Run({Qvimg(), "info", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Each field is searched together with its newline, so each value must end its line exactly.
    EXPECT_NE(r.out.find("Width: 37\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Height: 23\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BitCount: 24\n"), std::string::npos) << r.out;
}

TEST(Qvimg, FailureExitsOneWithTheExceptionTextAndKeepsTheOldFile) {
    const fs::path bad = qvtest::TestDir() / "bad.png";
    // A PNG signature followed by three zero bytes: recognised as PNG but far too short to decode.
    qvtest::WriteFileBytes(bad, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
    const fs::path out = qvtest::TestDir() / "keep.bmp";
    // Known bytes, so the test can show that a failed convert leaves the existing file untouched.
    qvtest::WriteFileBytes(out, {'o', 'l', 'd'});
    const auto r = qvtest::Run({Qvimg(), "convert", bad.string(), out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(qvtest::ReadFileBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    // A missing input also exits with 1, and the message names the file.
    const auto missing = qvtest::Run({Qvimg(), "convert", (qvtest::TestDir() / "none.bmp").string(), out.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.bmp"), std::string::npos) << missing.err;
}

}  // namespace
