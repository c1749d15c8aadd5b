/*
 * Implements the memory blocks behind TW_HANDLE and the double-to-FIX32 conversion. Each block
 * starts with a size header, and TwainLock returns the zeroed bytes just past it, so TwainSize
 * reads back what TwainAlloc stored.
 */
#include "platform/twain/TwainTypes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace twain {

namespace {

// A block is its size followed by the data, aligned for any item.
struct alignas(std::max_align_t) TBlockHeader {
    std::size_t size;
};

TBlockHeader* Header(TW_HANDLE h) { return static_cast<TBlockHeader*>(h); }

} // namespace

TW_FIX32 DoubleToFix32(double v) {
    // Rounds to the nearest 1/65536. For example, 1.5 gives 98304, which splits into Whole 1 and
    // Frac 32768, and -1.5 gives Whole -2 and Frac 32768.
    const std::int32_t value = std::int32_t(std::lround(v * 65536.0));
    return {TW_INT16(value >> 16), TW_UINT16(value & 0xFFFF)};
}

TW_HANDLE TwainAlloc(std::size_t size) {
    void* p = std::calloc(1, sizeof(TBlockHeader) + size);
    if (!p) return nullptr;
    Header(p)->size = size;
    return p;
}

void TwainFree(TW_HANDLE handle) { std::free(handle); }

std::size_t TwainSize(TW_HANDLE handle) { return handle ? Header(handle)->size : 0; }

void* TwainLock(TW_HANDLE handle) { return handle ? Header(handle) + 1 : nullptr; }

} // namespace twain
