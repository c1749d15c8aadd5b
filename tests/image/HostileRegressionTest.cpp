// Every input a fuzz target once failed on (fuzz/corpus/<target>/regression-*), replayed in the
// sanitizer build of the tests: each prefix of each gives an error or a partial image, within
// the size limit and small peak memory.
#include "HostileSupport.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;

struct Target {
    const char* folder;
    const char* extension; // the reader choice the fuzz target makes
};

constexpr Target Targets[] = {{"bmp", "bmp"}, {"gif", "gif"}, {"jpeg", "jpg"}, {"png", "png"},
                              {"pcx", "pcx"}, {"pxm", "ppm"}, {"tga", "tga"}, {"tiff", "tif"}};

constexpr std::int64_t LimitBytes = std::int64_t(16) << 20;
constexpr std::int64_t PeakLimitKiB = 64 * 1024;

std::vector<fs::path> RegressionInputs(const fs::path& dir) {
    std::vector<fs::path> files;
    if (!fs::is_directory(dir)) return files;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("regression-", 0) == 0) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(FuzzRegressionInputs, EveryPrefixGivesAnErrorOrAPartialImage) {
    std::size_t replayed = 0;
    for (const Target& t : Targets) {
        const auto files = RegressionInputs(qvtest::SourceDir() / "fuzz" / "corpus" / t.folder);
        if (files.empty()) continue;
        replayed += files.size();
        const hostile::Outcome o = hostile::Sweep(t.extension, files, LimitBytes, 120);
        EXPECT_EQ(o.exitCode, 0) << t.folder << "\n" << o.out << o.err.substr(0, 4000);
        EXPECT_GE(o.peakGrowthKiB, 0) << t.folder << "\n" << o.out;
        EXPECT_LT(o.peakGrowthKiB, PeakLimitKiB) << t.folder << "\n" << o.out;
    }
    EXPECT_GT(replayed, 0u);
}

} // namespace
