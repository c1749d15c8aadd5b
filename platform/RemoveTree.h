#pragma once
// Removing an entry with everything below it, without ever following a symbolic link: each folder
// is opened with O_NOFOLLOW and emptied through its handle. A link put in a folder's place while
// the removal runs (by anyone who may write in the folder above) is removed as a link, and what it
// leads to stays as it is.
#include <string>
#include <vector>

namespace platform {

// Removes name, in the folder open at dirFd, with all below it. 0, or the first errno met (what
// can be removed is removed all the same).
int RemoveTreeAt(int dirFd, const std::string& name);
// Removes everything in the folder open at fd; the folder itself stays. 0 or the first errno.
int EmptyFolder(int fd);
// The names in the folder open at fd, but "." and "..": 0, or the errno (with the names read so far).
int FolderNames(int fd, std::vector<std::string>& names);
// RemoveTreeAt for a path. The path's own last part is never followed, with or without a trailing
// "/"; the folders above it are (they are the caller's to trust).
int RemoveTree(const std::string& path);

} // namespace platform
