/*
 * Turns a result code into message text, taking errno-based codes back to their errno for the
 * system message.
 */
#include "platform/shell/HResult.h"

#include <cstring>

namespace platform::shell {

std::string HResultText(HResult hr) {
    switch (hr) {
    case S_OK: return "The operation completed successfully";
    case S_FALSE: return "The operation completed";
    case E_NOTIMPL: return "Not implemented";
    case E_NOINTERFACE: return "No such interface supported";
    case E_FAIL: return "Unspecified error";
    }
    // FromErrno puts kErrnoBase in the upper 16 bits, so the low 16 bits give back the errno:
    // kErrnoBase + 2 yields strerror(2).
    if ((hr & static_cast<HResult>(0xFFFF0000u)) == kErrnoBase) return std::strerror(hr & 0xFFFF);
    return "Unspecified error";
}

} // namespace platform::shell
