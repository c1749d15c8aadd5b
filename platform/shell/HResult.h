#pragma once
// Result codes of namespace calls, in the Windows shape the shell controls test for.
#include <cstdint>
#include <string>

namespace platform::shell {

using HResult = std::int32_t;

constexpr HResult S_OK = 0;
constexpr HResult S_FALSE = 1;
constexpr HResult E_NOTIMPL = static_cast<HResult>(0x80004001u);
constexpr HResult E_NOINTERFACE = static_cast<HResult>(0x80004002u);
constexpr HResult E_FAIL = static_cast<HResult>(0x80004005u);
// errno failures: kErrnoBase + errno.
constexpr HResult kErrnoBase = static_cast<HResult>(0x80FF0000u);

inline bool Succeeded(HResult hr) { return hr >= 0; }
inline bool Failed(HResult hr) { return hr < 0; }
inline HResult FromErrno(int err) { return kErrnoBase + (err & 0xFFFF); }

// The system message of a code ("No such file or directory", "Unspecified error").
std::string HResultText(HResult hr);

} // namespace platform::shell
