#include "platform/LargeBuffer.h"

#include <cstdlib>
#include <sys/mman.h>

namespace platform {

namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
// Below this the faults are few and the rounding up would waste more than it saves.
constexpr std::size_t kHugeThreshold = 4 * kHugePage;
} // namespace

void LargeBufferFree::operator()(std::uint8_t* p) const noexcept { std::free(p); }

LargeBuffer AllocateLargeBuffer(std::size_t Size) noexcept {
    if (Size < kHugeThreshold) return LargeBuffer(static_cast<std::uint8_t*>(std::malloc(Size ? Size : 1)));
    const std::size_t rounded = (Size + kHugePage - 1) / kHugePage * kHugePage;
    if (rounded < Size) return nullptr;
    void* p = std::aligned_alloc(kHugePage, rounded);
    // Advice only: without huge pages the block still works.
    if (p) madvise(p, rounded, MADV_HUGEPAGE);
    return LargeBuffer(static_cast<std::uint8_t*>(p));
}

} // namespace platform
