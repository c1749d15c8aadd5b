#include "platform/Exception.h"

#include <cstring>

namespace platform {

// One byte back from the return address lies in the call itself, so the address names the line
// that made the exception rather than whatever follows it.
[[gnu::noinline]] Exception::Exception(std::string message)
    : message_(std::move(message)),
      address_(static_cast<const char*>(__builtin_extract_return_addr(__builtin_return_address(0))) - 1) {}

std::string WithReason(const std::string& text, int error) {
    return error == 0 ? text : text + ": " + std::strerror(error);
}

} // namespace platform
