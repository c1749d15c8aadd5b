#include "platform/Entries.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

bool IdentifyEntryAt(int dirFd, const std::string& name, EntryId& id) {
    struct statx sx {};
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, STATX_INO | STATX_BTIME, &sx) != 0) return false;
    id = EntryId{};
    id.dev = makedev(sx.stx_dev_major, sx.stx_dev_minor); // as stat's st_dev
    id.ino = sx.stx_ino;
    id.born = (sx.stx_mask & STATX_BTIME) != 0;
    if (id.born) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    return true;
}

bool IdentifyEntry(const std::string& path, EntryId& id) { return IdentifyEntryAt(AT_FDCWD, path, id); }

bool SameEntry(const EntryId& a, const EntryId& b, bool sameDevice) {
    if (a.ino != b.ino || (sameDevice && a.dev != b.dev)) return false;
    return !(a.born && b.born) || (a.bornSec == b.bornSec && a.bornNsec == b.bornNsec);
}

int RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing target atomically.
    struct stat st {};
    if (::lstat(from.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode) && ::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    if (::lstat(to.c_str(), &st) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace platform
