#include "image/ops/StretchSampling.h"

#include <gtest/gtest.h>

namespace {

// Each target column as {first, last, wFirst, wMiddle, wLast}.
std::vector<std::array<int, 5>> Records(TStretchKind kind, int dst, int src, int start = 0) {
    std::vector<std::array<int, 5>> out;
    for (const auto& s : BuildStretchAxis(kind, dst, src, start).samples)
        out.push_back({s.first, s.last, s.wFirst, s.wMiddle, s.wLast});
    return out;
}

TEST(StretchSampling, TinyRows) {
    using K = TStretchKind;
    EXPECT_EQ(Records(K::Fast, 8, 4), (std::vector<std::array<int, 5>>{{0, 0, 1, 0, 0}, {0, 0, 1, 0, 0}, {1, 1, 1, 0, 0},
                                                                      {1, 1, 1, 0, 0}, {2, 2, 1, 0, 0}, {2, 2, 1, 0, 0},
                                                                      {3, 3, 1, 0, 0}, {3, 3, 1, 0, 0}}));
    EXPECT_EQ(Records(K::Fast, 2, 4, 5), (std::vector<std::array<int, 5>>{{5, 5, 1, 0, 0}, {7, 7, 1, 0, 0}}));
    // Area average of pairs.
    EXPECT_EQ(Records(K::AreaAverage, 2, 4), (std::vector<std::array<int, 5>>{{0, 1, 2, 2, 2}, {2, 3, 2, 2, 2}}));
    EXPECT_EQ(BuildStretchAxis(K::AreaAverage, 2, 4, 0).divisor, 4);
    // 3 -> 2: the middle column is shared.
    EXPECT_EQ(Records(K::AreaAverage, 2, 3), (std::vector<std::array<int, 5>>{{0, 1, 2, 2, 1}, {1, 2, 1, 2, 2}}));
    // Interpolation 4 -> 8: edge pixels read the edge column alone, the others blend 3:1.
    EXPECT_EQ(Records(K::Interpolate, 8, 4), (std::vector<std::array<int, 5>>{{0, 0, 16, 0, 0}, {0, 1, 12, 0, 4},
                                                                             {0, 1, 4, 0, 12}, {1, 2, 12, 0, 4},
                                                                             {1, 2, 4, 0, 12}, {2, 3, 12, 0, 4},
                                                                             {2, 3, 4, 0, 12}, {3, 3, 16, 0, 0}}));
    EXPECT_EQ(BuildStretchAxis(K::Interpolate, 8, 4, 0).divisor, 16);
    // Interpolation 4 -> 2 hits the middle between two columns.
    EXPECT_EQ(Records(K::Interpolate, 2, 4), (std::vector<std::array<int, 5>>{{0, 1, 2, 0, 2}, {2, 3, 2, 0, 2}}));
    // Area average when enlarging 2 -> 3.
    EXPECT_EQ(Records(K::AreaAverage, 3, 2), (std::vector<std::array<int, 5>>{{0, 0, 2, 0, 0}, {0, 1, 1, 3, 1},
                                                                             {1, 1, 2, 0, 0}}));
    // Equal sizes always take one column.
    EXPECT_EQ(Records(K::Interpolate, 3, 3, 2), (std::vector<std::array<int, 5>>{{2, 2, 1, 0, 0}, {3, 3, 1, 0, 0},
                                                                                {4, 4, 1, 0, 0}}));
}

// Weights of every record add up to the divisor, and columns stay inside the source.
TEST(StretchSampling, WeightsSumToDivisor) {
    for (auto kind : {TStretchKind::Fast, TStretchKind::Interpolate, TStretchKind::AreaAverage})
        for (int dst = 1; dst < 40; ++dst)
            for (int src = 1; src < 40; ++src) {
                const auto axis = BuildStretchAxis(kind, dst, src, 3);
                for (const auto& s : axis.samples) {
                    const int sum = s.first == s.last ? s.wFirst : s.wFirst + s.wLast + (s.last - s.first - 1) * s.wMiddle;
                    ASSERT_EQ(sum, axis.divisor) << dst << " " << src;
                    ASSERT_GE(s.first, 3);
                    ASSERT_LE(s.last, 3 + src - 1);
                    ASSERT_GT(s.wFirst, 0);
                }
            }
}

} // namespace
