#include "image/ops/ReduceColors.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace reduce_detail;

THistogram Histogram(const std::vector<std::pair<TColor, int>>& colours) {
    THistogram h(kHistogramCells, 0);
    for (const auto& [c, n] : colours) {
        auto& cell = h[(GetRValue(c) / 8) * 2048 + (GetGValue(c) / 4) * 32 + GetBValue(c) / 8];
        cell = static_cast<std::uint16_t>(std::min(65535, cell + n));
    }
    return h;
}

std::vector<std::uint32_t> Values(const std::vector<TColor>& p) {
    std::vector<std::uint32_t> v;
    for (TColor c : p) v.push_back(ColorValue(c));
    return v;
}

TEST(MedianCut, OneColourGivesItsCellCentre) {
    EXPECT_EQ(Values(MedianCut(Histogram({{RGB(255, 255, 255), 9}}), 16)), Values({RGB(252, 254, 252)}));
    EXPECT_EQ(Values(MedianCut(Histogram({{RGB(0, 0, 0), 65535}}), 236)), Values({RGB(4, 2, 4)}));
}

TEST(MedianCut, SplitsAlongTheWidestAxisAndWeighsByCount) {
    // Black and white: the green term (63 * 12) is the widest, the cut parts them.
    const auto two = MedianCut(Histogram({{RGB(0, 0, 0), 1}, {RGB(255, 255, 255), 1}}), 2);
    EXPECT_EQ(Values(two), Values({RGB(4, 2, 4), RGB(252, 254, 252)}));
    // One box for two colours: the count-weighted mean of the cell centres, rounded.
    const auto one = MedianCut(Histogram({{RGB(0, 0, 0), 3}, {RGB(8, 0, 0), 1}}), 1);
    EXPECT_EQ(Values(one), Values({RGB(6, 2, 4)}));
}

TEST(MedianCut, NeverMoreThanAsked) {
    std::mt19937 rng(5);
    std::vector<std::pair<TColor, int>> colours;
    for (int i = 0; i < 5000; ++i) colours.push_back({ColorFromValue(rng() & 0xFFFFFF), 1 + int(rng() % 70000)});
    const auto h = Histogram(colours);
    for (int n : {1, 2, 3, 16, 100, 236, 256, 300}) EXPECT_LE(MedianCut(h, n).size(), std::min(n, 256)) << n;
    EXPECT_EQ(MedianCut(h, 236).size(), 236u);
}

TEST(Octree, FewColoursStayExact) {
    const std::vector<std::pair<TColor, std::uint64_t>> three = {
        {RGB(10, 20, 30), 5}, {RGB(200, 100, 0), 1}, {RGB(0, 0, 255), 7}};
    const auto p = Octree(three, 236);
    ASSERT_EQ(p.size(), 3u);
    // Leaves come depth-first, children in order red*4 + green*2 + blue.
    EXPECT_EQ(Values(p), Values({RGB(10, 20, 30), RGB(0, 0, 255), RGB(200, 100, 0)}));
}

TEST(Octree, HugeCountsKeepExactMeans) {
    // 6000 x 6000 uses of one colour: sums pass 2^32.
    EXPECT_EQ(Values(Octree({{RGB(255, 254, 253), 36000000ull}}, 16)), Values({RGB(255, 254, 253)}));
    const auto p = Octree({{RGB(255, 255, 255), 36000000ull}, {RGB(254, 255, 255), 36000000ull}}, 1);
    EXPECT_EQ(Values(p), Values({RGB(254, 255, 255)}));
}

// Three colours that part at the root give no reducible node; the result must still fit.
TEST(Octree, NeverMoreThanAsked) {
    // Only the root has more than one child: its two children with the smallest colour sums
    // (black and red) merge, and green stays.
    EXPECT_EQ(Values(Octree({{RGB(0, 0, 0), 1}, {RGB(255, 0, 0), 1}, {RGB(0, 255, 0), 1}}, 2)),
              Values({RGB(127, 0, 0), RGB(0, 255, 0)}));
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<std::pair<TColor, std::uint64_t>> colours;
        const int n = 1 + int(rng() % 256);
        for (int i = 0; i < n; ++i) colours.push_back({ColorFromValue(rng() & 0xFFFFFF), 1 + rng() % 1000});
        for (int want : {1, 2, 16, 236}) {
            // Never more than asked, nor fewer while the colours last.
            const auto p = Octree(colours, want);
            EXPECT_EQ(p.size(), static_cast<std::size_t>(std::min(want, n)));
        }
    }
}

} // namespace
