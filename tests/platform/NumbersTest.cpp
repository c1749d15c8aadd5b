/*
 * These tests pin down the platform number helpers. Round works on long double and rounds ties to
 * even, and it raises EInvalidOp for NaN or anything outside the int64 range. MulDiv rounds half
 * away from zero and returns -1 on overflow or a zero divisor. CheckedMul and CheckedAdd return an
 * empty optional when an unsigned 64-bit result would overflow.
 */
#include "platform/Exception.h"
#include "platform/Numbers.h"

#include <gtest/gtest.h>

namespace {

TEST(Numbers, RoundTiesToEven) {
    const struct {
        long double x;
        std::int64_t want;
    } cases[] = {{0.5L, 0}, {1.5L, 2}, {2.5L, 2}, {-0.5L, 0}, {-1.5L, -2}, {-2.5L, -2}, {2.4999L, 2}, {2.5001L, 3}, {255.5L, 256},
                 // Ties beyond double precision: a detour through double would round these wrongly.
                 {4503599627370495.5L, 4503599627370496}, {4503599627370496.5L, 4503599627370496},
                 {-9007199254740993.5L, -9007199254740994}, {0.49999999999999999L, 0}};
    for (const auto& c : cases) EXPECT_EQ(platform::Round(c.x), c.want) << static_cast<double>(c.x);
}

TEST(Numbers, MulDivRoundsHalfAwayFromZero) {
    const struct {
        int a, b, c, want;
    } cases[] = {{1, 1, 2, 1},  {3, 1, 2, 2},  {5, 1, 2, 3},   {-1, 1, 2, -1}, {-5, 1, 2, -3},
                 {1, -5, 2, -3}, {5, 1, -2, -3}, {10, 10, 3, 33}, {7, 0, 3, 0},  {1, 1, 0, -1}};
    // Traced: 10*10/3 = 33.33 gives 33, 5*1/2 = 2.5 gives 3, -5*1/2 gives -3, and a zero divisor
    // gives -1.
    for (const auto& c : cases) EXPECT_EQ(platform::MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
}

TEST(Numbers, RoundOutOfRangeRaises) {
    // INT64_MIN is exact in long double, so it is in range. 2^63 is one past INT64_MAX, and
    // -9223372036854777856 lies below INT64_MIN.
    EXPECT_EQ(platform::Round(-9223372036854775808.0L), INT64_MIN);
    for (long double x : {9223372036854775808.0L, -9223372036854777856.0L, 1e30L, __builtin_nanl("")})
        EXPECT_THROW(platform::Round(x), platform::EInvalidOp) << static_cast<double>(x);
}

TEST(Numbers, MulDivOverflowGivesMinusOne) {
    // 2^30 * 8 = 2^33 does not fit in 32 bits.
    EXPECT_EQ(platform::MulDiv(1 << 30, 8, 1), -1);
    EXPECT_EQ(platform::MulDiv(INT32_MAX, 1, 1), INT32_MAX);
    EXPECT_EQ(platform::MulDiv(INT32_MIN, 1, 1), -1) << "Windows refuses the most negative int";
    // The most negative int is accepted as long as the quotient fits.
    EXPECT_EQ(platform::MulDiv(INT32_MIN, 1, 2), INT32_MIN / 2);
}

TEST(Numbers, CheckedArithmetic) {
    // 2^20 * 2^20 = 2^40 fits, while 2^33 * 2^33 = 2^66 does not.
    EXPECT_EQ(platform::CheckedMul(1u << 20, 1u << 20).value(), 1ull << 40);
    EXPECT_FALSE(platform::CheckedMul(1ull << 33, 1ull << 33).has_value());
    EXPECT_FALSE(platform::CheckedAdd(~0ull, 1).has_value());
}

} // namespace
