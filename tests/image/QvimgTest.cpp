// The qvimg driver as a black box: what it writes, what `info` prints, and how it fails.
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Qvimg() { return std::string(QV_BINARY_DIR) + "/bench/qvimg"; }

// A 24-bit picture with every channel varying, made by a tool no one here wrote.
fs::path MakeSource() {
    const fs::path src = qvtest::TestDir() / "src.ppm";
    const auto r = qvtest::Run({"/usr/bin/convert", "-size", "37x23", "gradient:red-blue", "-swirl", "90", "-depth",
                                "8", src.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return src;
}

class QvimgConvert : public testing::TestWithParam<const char*> {};

TEST_P(QvimgConvert, LosslessRoundTripMatchesImageMagick) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path src = MakeSource();
    const fs::path out = qvtest::TestDir() / (std::string("out.") + GetParam());
    const auto r = qvtest::Run({Qvimg(), "convert", src.string(), out.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto want = qvtest::DecodeWithImageMagick(src);
    const auto got = qvtest::DecodeWithImageMagick(out);
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.height, want.height);
    EXPECT_TRUE(got.rgb == want.rgb);
}

INSTANTIATE_TEST_SUITE_P(Formats, QvimgConvert, testing::Values("bmp", "png", "tif", "ppm"));

TEST(Qvimg, InfoPrintsOneFieldPerLine) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    const fs::path png = qvtest::TestDir() / "a.png";
    ASSERT_EQ(qvtest::Run({Qvimg(), "convert", MakeSource().string(), png.string()}).exitCode, 0);
    const auto r = qvtest::Run({Qvimg(), "info", png.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Width: 37\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Height: 23\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("BitCount: 24\n"), std::string::npos) << r.out;
}

TEST(Qvimg, FailureExitsOneWithTheExceptionTextAndKeepsTheOldFile) {
    const fs::path bad = qvtest::TestDir() / "bad.png";
    qvtest::WriteFileBytes(bad, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0});
    const fs::path out = qvtest::TestDir() / "keep.bmp";
    qvtest::WriteFileBytes(out, {'o', 'l', 'd'});
    const auto r = qvtest::Run({Qvimg(), "convert", bad.string(), out.string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(r.err.empty());
    EXPECT_EQ(qvtest::ReadFileBytes(out), (std::vector<std::uint8_t>{'o', 'l', 'd'}));

    const auto missing = qvtest::Run({Qvimg(), "convert", (qvtest::TestDir() / "none.bmp").string(), out.string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("none.bmp"), std::string::npos) << missing.err;
}

}  // namespace
