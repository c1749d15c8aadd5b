#include "platform/Numbers.h"

#include "platform/Exception.h"

#include <cfenv>
#include <cmath>
#include <limits>

namespace platform {

std::int64_t Round(long double x) {
    // nearbyintl honours the current rounding mode, which is round-to-nearest-even by default.
    const long double r = std::nearbyintl(x);
    // 2^63 is exact in long double; converting anything outside [-2^63, 2^63) is undefined.
    constexpr long double kLimit = 9223372036854775808.0L;
    if (!(r >= -kLimit && r < kLimit)) throw EInvalidOp();
    return static_cast<std::int64_t>(r);
}

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t num = static_cast<std::int64_t>(a) * b;
    std::int64_t q = num / c;
    const std::int64_t r = num % c;
    // Half away from zero: compare twice the remainder with the divisor.
    const std::int64_t r2 = r < 0 ? -r : r;
    const std::int64_t c2 = c < 0 ? -static_cast<std::int64_t>(c) : c;
    if (2 * r2 >= c2) q += ((num < 0) != (c < 0)) ? -1 : 1;
    // Like Windows, the most negative int is out of range too.
    if (q > std::numeric_limits<int>::max() || q < -std::numeric_limits<int>::max()) return -1;
    return static_cast<int>(q);
}

std::optional<std::uint64_t> CheckedMul(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

} // namespace platform
