#pragma once
// Rounding and overflow-checked size arithmetic shared by all layers.
#include <cstdint>
#include <optional>

namespace platform {

// The class library's Round: to the nearest integer, ties to even; EInvalidOp when the result
// does not fit in 64 bits or x is not a number.
std::int64_t Round(long double x);

// Windows MulDiv: a * b / c in 64 bits, rounded half away from zero; -1 when c is 0
// or the result lies outside -2147483647..2147483647.
int MulDiv(int a, int b, int c);

// Overflow-checked arithmetic for sizes that come from files.
std::optional<std::uint64_t> CheckedMul(std::uint64_t a, std::uint64_t b);
std::optional<std::uint64_t> CheckedAdd(std::uint64_t a, std::uint64_t b);

} // namespace platform
