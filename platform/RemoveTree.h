#pragma once
// Removing an entry with everything below it, without ever following a symbolic link: each folder
// is opened with O_NOFOLLOW and emptied through its handle. A link put in a folder's place while
// the removal runs (by anyone who may write in the folder above) is removed as a link, and what it
// leads to stays as it is.
#include <string>
#include <vector>

namespace platform {

// What a removal does with a folder of ours whose mode keeps us from emptying it (a copy of a
// read-only tree, a build tool's read-only cache in the trash): leaves it, and fails there; or
// gives it back read, write and search for us first, through its handle. Another user's folder
// is always left as it is.
enum class OwnFolders { AsTheyAre, MadeWritable };

// Removes name, in the folder open at dirFd, with all below it. 0, or the first errno met (what
// can be removed is removed all the same).
int RemoveTreeAt(int dirFd, const std::string& name, OwnFolders own = OwnFolders::AsTheyAre);
// Removes everything in the folder open at fd; the folder itself stays. 0 or the first errno.
int EmptyFolder(int fd, OwnFolders own = OwnFolders::AsTheyAre);
// The names in the folder open at fd, but "." and "..": 0, or the errno (with the names read so far).
int FolderNames(int fd, std::vector<std::string>& names);
// RemoveTreeAt for a path. The path's own last part is never followed, with or without a trailing
// "/"; the folders above it are (they are the caller's to trust).
int RemoveTree(const std::string& path, OwnFolders own = OwnFolders::AsTheyAre);

} // namespace platform
