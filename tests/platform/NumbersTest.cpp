#include "platform/Numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(Numbers, RoundTiesToEven) {
    const struct {
        long double x;
        std::int64_t want;
    } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {255.5L, 256}};
    for (const auto& c : cases) EXPECT_EQ(platform::Round(c.x), c.want) << static_cast<double>(c.x);
}

TEST(Numbers, MulDivRoundsHalfAwayFromZero) {
    const struct {
        int a, b, c, want;
    } cases[] = {{1, 1, 2, 1},  {3, 1, 2, 2},  {5, 1, 2, 3},   {-1, 1, 2, -1}, {-5, 1, 2, -3},
                 {1, -5, 2, -3}, {5, 1, -2, -3}, {10, 10, 3, 33}, {7, 0, 3, 0},  {1, 1, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(platform::MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Numbers, MulDivOverflowGivesMinusOne) { EXPECT_EQ(platform::MulDiv(1 << 30, 8, 1), -1); }

TEST(Numbers, CheckedArithmetic) {
    EXPECT_EQ(platform::CheckedMul(1u << 20, 1u << 20).value(), 1ull << 40);
    EXPECT_FALSE(platform::CheckedMul(1ull << 33, 1ull << 33).has_value());
    EXPECT_FALSE(platform::CheckedAdd(~0ull, 1).has_value());
}

} // namespace
