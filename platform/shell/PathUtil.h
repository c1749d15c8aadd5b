#pragma once
// Raw-byte path helpers of the namespace (Linux names need not be UTF-8).
#include "platform/Entries.h"

#include <string>

namespace platform::shell {

// folder + "/" + name, without doubling the '/' of the root.
std::string JoinPath(const std::string& folder, const std::string& name);
// The part after the last '/'.
std::string BaseName(const std::string& path);
// The part before the last '/' ("/" for "/x").
std::string DirName(const std::string& path);
// Where path really is, every link resolved; path itself when that cannot be worked out.
std::string RealPath(const std::string& path);
using platform::RenameNoReplace;
// Whether the user may write into an entry by its mode and owner (root always may).
bool UserCanWrite(const std::string& path);
// The first free name for a new entry in folder: base + ext, then base + suffix(2) + ext, ...
std::string FreeName(const std::string& folder, const std::string& base, const std::string& ext,
                     std::string (*suffix)(int n));

} // namespace platform::shell
