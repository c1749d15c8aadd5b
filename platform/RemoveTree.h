#pragma once
// Removing an entry with everything below it, without ever following a symbolic link: each folder
// is opened with O_NOFOLLOW and emptied through its handle. A link put in a folder's place while
// the removal runs (by anyone who may write in the folder above) is removed as a link, and what it
// leads to stays as it is. A removal never crosses into another disk: a folder (or file) where a
// disk is mounted stays whole, with everything on that disk.
#include "platform/Entries.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace platform {

// What a removal does with a folder of ours whose mode keeps us from emptying it (a copy of a
// read-only tree, a build tool's read-only cache in the trash): leaves it, and fails there; or
// gives it back read, write and search for us first, through its handle, and its mode back again
// when it still cannot be removed. Another user's folder is always left as it is.
enum class OwnFolders { AsTheyAre, MadeWritable };

// An entry as a removal meets it: its status and its identity.
struct MetEntry {
    struct stat st {};
    EntryId id;
};

// How a removal goes, and what it left.
struct Removal {
    OwnFolders own = OwnFolders::AsTheyAre;
    // When set, an entry goes, and a folder is given rights, only when accept takes it (rel: its
    // path below the removed entry, "" for that entry itself): what a command made itself, known
    // by identity. An entry it refuses stays, and so do the folders that hold it.
    std::function<bool(const std::string& rel, const MetEntry&)> accept;
    // Set by the removal: the first entry left whole because a disk is mounted there, and the
    // first one accept refused (each as rel).
    std::optional<std::string> mounted, refused;
    // Every entry that stays for a reason of its own (not for holding one that stays), in the
    // order met, with its errno: EBUSY where a disk is mounted, ESTALE where accept refused it.
    // The first kMaxLeft are kept; leftCount counts them all.
    struct Left {
        std::string rel;
        int err;
    };
    static constexpr std::size_t kMaxLeft = 100;
    std::vector<Left> left;
    std::size_t leftCount = 0;
};

// Removes name, in the folder open at dirFd, with all below it. 0, or the first errno met (what
// can be removed is removed all the same): EBUSY for a disk mounted below, ESTALE when accept
// refused the entry itself.
int RemoveTreeAt(int dirFd, const std::string& name, Removal& removal);
int RemoveTreeAt(int dirFd, const std::string& name, OwnFolders own = OwnFolders::AsTheyAre);
// Removes everything in the folder open at fd (a handle of any kind, O_PATH too); the folder
// itself stays. 0 or the first errno.
int EmptyFolder(int fd, Removal& removal);
int EmptyFolder(int fd, OwnFolders own = OwnFolders::AsTheyAre);
// The names in the folder open at fd, but "." and "..": 0, or the errno (with the names read so far).
int FolderNames(int fd, std::vector<std::string>& names);
// RemoveTreeAt for a path. The path's own last part is never followed, with or without a trailing
// "/"; the folders above it are (they are the caller's to trust).
int RemoveTree(const std::string& path, Removal& removal);
int RemoveTree(const std::string& path, OwnFolders own = OwnFolders::AsTheyAre);

// What a removal left of the entry at path because of a mounted disk, said of that entry:
// "holds the mounted disk PATH/REL", or "is a mounted disk"; empty when it left none.
std::string MountedText(const std::string& path, const Removal& removal);

} // namespace platform
