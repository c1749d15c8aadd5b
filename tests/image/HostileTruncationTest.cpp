// Truncation sweep: every prefix of every fixture, for every reader, gives an error or a
// partial image of the whole file's geometry; never a crash, a hang or a large allocation.
#include "HostileSupport.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

// The 16 MiB (16 << 20 bytes) cap goes to Sweep as the helper's pixel-store limit. The 64 * 1024
// KiB (64 MiB) bound below is compared with the helper's measured peak growth, so a reader that
// allocates far beyond its store fails the test even without crashing.
constexpr std::int64_t SweepLimitBytes = std::int64_t(16) << 20;
constexpr std::int64_t SweepPeakLimitKiB = 64 * 1024;
constexpr int SecondsPerFile = 120; // a hang shows here; the loads themselves take far less

// One way of writing the fixture with ImageMagick: options and the output's format prefix.
struct Variant {
    // The options go after the gradient on the convert command line, so they act on the generated
    // image. The prefix is put before the output path and names the ImageMagick coder, so the
    // output's subtype does not depend on the file's extension.
    std::vector<std::string> options;
    std::string prefix;
};

// One parameter per reader. The name labels the test instance and is the stem of its fixture
// files. The extension is both the fixtures' suffix and the format Sweep loads them as.
struct SweepCase {
    std::string name;
    std::string extension;
    std::vector<Variant> variants;
    std::string suiteFolder; // under the test data folder; "" for none
};

// The instance name is used as the gtest parameter suffix, so every SweepCase needs a distinct
// name that is valid in a test name.
std::string CaseName(const ::testing::TestParamInfo<SweepCase>& info) { return info.param.name; }

// Small fixtures made at test time from one gradient, one per variant.
std::vector<fs::path> MakeFixtures(const SweepCase& c) {
    // Each variant writes its own file, numbered by position (bmp0.bmp, bmp1.bmp, ...), so
    // variants of one case never overwrite each other.
    std::vector<fs::path> files;
    int i = 0;
    for (const Variant& v : c.variants) {
        const fs::path out = qvtest::TestDir() / (c.name + std::to_string(i++) + "." + c.extension);
        // Every fixture starts from the same 11x7 red-to-blue gradient. This keeps files small
        // enough that PrefixLengths takes every prefix of most of them.
        std::vector<std::string> argv = {"/usr/bin/convert", "-size", "11x7", "gradient:red-blue"};
        argv.insert(argv.end(), v.options.begin(), v.options.end());
        argv.push_back(v.prefix + out.string());
        const auto r = qvtest::Run(argv);
        // EXPECT rather than ASSERT, so one failed variant does not stop the others. Only files
        // that exist afterwards are swept, so a failed convert drops its fixture instead of
        // passing Sweep a missing path.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (fs::exists(out)) files.push_back(out);
    }
    return files;
}

// Adds stored sample files for the case. An empty folder name or an absent directory yields
// nothing rather than a failure, so the sweep still runs on the generated fixtures alone.
std::vector<fs::path> SuiteFiles(const SweepCase& c) {
    std::vector<fs::path> files;
    if (c.suiteFolder.empty()) return files;
    const fs::path dir = qvtest::TestDataDir() / c.suiteFolder;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == "." + c.extension) files.push_back(e.path());
    // directory_iterator order is unspecified, so sorting keeps the order of the files, and of any
    // findings, the same from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

class TruncationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TruncationSweep, EveryPrefixGivesAnErrorOrAPartialImage) {
    // Fixtures can only be made with convert, so without it the whole case is skipped rather than
    // failed.
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is missing";
    const SweepCase& c = GetParam();
    std::vector<fs::path> files = MakeFixtures(c);
    const auto suite = SuiteFiles(c);
    files.insert(files.end(), suite.begin(), suite.end());
    // Fails when every convert failed and there is no suite folder, since a sweep over no files
    // would pass trivially.
    ASSERT_FALSE(files.empty());

    // One helper process sweeps all files of the case. Its exit code is 0 only when every prefix
    // gave an error or a partial image of the whole file's size. stderr is cut to 4000 characters
    // to keep a failure report readable.
    const hostile::Outcome o = hostile::Sweep(c.extension, files, SweepLimitBytes, SecondsPerFile);
    EXPECT_EQ(o.exitCode, 0) << o.out << o.err.substr(0, 4000);
    // peakGrowthKiB stays at its default of -1 unless it was measured, so this check catches a
    // helper whose memory use was never reported.
    EXPECT_GE(o.peakGrowthKiB, 0) << o.out;
    EXPECT_LT(o.peakGrowthKiB, SweepPeakLimitKiB) << o.out;
}

// One instance per reader. In the pxm case PGM and PBM data are written to .ppm files and loaded
// as "ppm", so one extension exercises all three Netpbm kinds; "-compress none" gives their
// plain-text forms. The bmp and png cases also sweep the files of their suite folders.
INSTANTIATE_TEST_SUITE_P(
    Readers, TruncationSweep,
    ::testing::Values(SweepCase{"bmp",
                                "bmp",
                                {{{}, "BMP3:"},
                                 {{"-type", "palette"}, "BMP3:"},
                                 {{"-colors", "16", "-type", "palette"}, "BMP3:"},
                                 {{"-compress", "RLE", "-type", "palette"}, "BMP3:"},
                                 {{"-monochrome"}, "BMP3:"},
                                 {{"-define", "bmp:subtype=RGB565"}, "BMP:"},
                                 {{"-alpha", "on"}, "BMP:"},
                                 {{}, "BMP2:"}},
                                "bmpsuite/good"},
                      SweepCase{"jpeg",
                                "jpg",
                                {{{}, "JPG:"},
                                 {{"-colorspace", "gray"}, "JPG:"},
                                 {{"-interlace", "JPEG"}, "JPG:"},
                                 {{"-colorspace", "CMYK"}, "JPG:"},
                                 {{"-define", "jpeg:restart-interval=1"}, "JPG:"}},
                                ""},
                      SweepCase{"png",
                                "png",
                                {{{}, "PNG24:"},
                                 {{"-type", "palette"}, "PNG8:"},
                                 {{"-alpha", "on"}, "PNG32:"},
                                 {{"-interlace", "PNG"}, "PNG:"},
                                 {{"-depth", "16"}, "PNG48:"}},
                                "pngsuite"},
                      SweepCase{"pcx",
                                "pcx",
                                {{{}, "PCX:"},
                                 {{"-type", "palette"}, "PCX:"},
                                 {{"-colors", "16", "-type", "palette"}, "PCX:"},
                                 {{"-monochrome"}, "PCX:"},
                                 {{"-colorspace", "gray"}, "PCX:"}},
                                ""},
                      SweepCase{"pxm",
                                "ppm",
                                {{{"-depth", "8"}, "PPM:"},
                                 {{"-depth", "8", "-compress", "none"}, "PPM:"},
                                 {{"-depth", "8", "-colorspace", "gray"}, "PGM:"},
                                 {{"-depth", "8", "-colorspace", "gray", "-compress", "none"}, "PGM:"},
                                 {{"-monochrome"}, "PBM:"},
                                 {{"-monochrome", "-compress", "none"}, "PBM:"}},
                                ""},
                      SweepCase{"tga",
                                "tga",
                                {{{}, "TGA:"},
                                 {{"-compress", "RLE"}, "TGA:"},
                                 {{"-type", "palette"}, "TGA:"},
                                 {{"-type", "palette", "-compress", "RLE"}, "TGA:"},
                                 {{"-colorspace", "gray"}, "TGA:"},
                                 {{"-alpha", "on"}, "TGA:"}},
                                ""},
                      SweepCase{"tiff",
                                "tif",
                                {{{}, "TIFF:"},
                                 {{"-compress", "RLE"}, "TIFF:"},
                                 {{"-type", "palette"}, "TIFF:"},
                                 {{"-monochrome"}, "TIFF:"},
                                 {{"-colorspace", "gray", "-compress", "RLE"}, "TIFF:"},
                                 {{"-endian", "MSB"}, "TIFF:"},
                                 {{"-define", "tiff:rows-per-strip=2"}, "TIFF:"}},
                                ""},
                      SweepCase{"gif",
                                "gif",
                                {{{}, "GIF:"},
                                 {{"-interlace", "GIF"}, "GIF:"},
                                 {{"-monochrome"}, "GIF:"},
                                 {{"-transparent", "red"}, "GIF:"},
                                 // Three frames with their own tables, looping.
                                 {{"(", "+clone", "-negate", ")", "(", "+clone", "-flip", "-colors", "8", ")", "-set",
                                   "delay", "5", "-loop", "0"},
                                  "GIF:"},
                                 // Small frames placed inside the screen, for each disposal.
                                 {{"(", "-size", "4x3", "xc:green", "-set", "page", "+2+3", ")", "(", "-size", "3x5",
                                   "xc:yellow", "-set", "page", "+7+1", ")", "-set", "dispose", "Previous"},
                                  "GIF:"},
                                 {{"(", "-size", "4x3", "xc:green", "-set", "page", "+2+3", ")", "-set", "dispose",
                                   "Background", "-interlace", "GIF"},
                                  "GIF:"}},
                                ""}),
    CaseName);

// Pins the shape of PrefixLengths. A 300-byte file gives 300 lengths ending at 299. A 100000-byte
// file has 2047 at index 2047 and ends at 99999, and fewer than 600 entries are allowed beyond the
// first 2048.
TEST(TruncationSweepLengths, SmallFilesEveryPrefixLargeFilesHeadersThenSpacedCuts) {
    const auto small = hostile::PrefixLengths(300);
    ASSERT_EQ(small.size(), 300u);
    EXPECT_EQ(small.back(), 299u);
    const auto large = hostile::PrefixLengths(100000);
    EXPECT_EQ(large[2047], 2047u);
    EXPECT_EQ(large.back(), 99999u);
    EXPECT_LT(large.size(), 2048u + 600u);
}

} // namespace
