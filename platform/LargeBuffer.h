#pragma once
// Memory for big pixel stores. A store of tens of megabytes is first touched by a reader or an
// operation page by page; with 4 KB pages those faults cost more than the pixel work itself,
// so big blocks are aligned and marked for transparent huge pages.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

struct LargeBufferFree {
    void operator()(std::uint8_t* p) const noexcept;
};
using LargeBuffer = std::unique_ptr<std::uint8_t[], LargeBufferFree>;

// Uninitialised; null when the memory is not there.
LargeBuffer AllocateLargeBuffer(std::size_t Size) noexcept;

} // namespace platform
