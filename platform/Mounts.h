#pragma once
// Where disks are mounted, as this process sees them.
#include <string>
#include <vector>

namespace platform {

// The folders (and files) where something is mounted, from /proc/self/mountinfo; empty when it
// cannot be read.
std::vector<std::string> MountPoints();
// The first mount point that is path itself or lies below it (path written as the mount table
// writes it: absolute, every link resolved); empty when none is.
std::string MountAtOrBelow(const std::string& path);

} // namespace platform
