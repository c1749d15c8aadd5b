/*
 * Identifies entries on Linux disks and moves their contents and names. StatusAt fills both a stat
 * structure and an EntryId from one statx call, and the identify helpers and comparisons build on
 * it. For disks that NumbersMadeUp flags, SameOnDisk and SameAtBothLooks fall back to birth time,
 * size, modification time and NoEarlierThan's two-second slack. ContentCopy keeps its offsets
 * between calls so that CopyContent can loop over its steps. RenameToFreeName retries
 * RenameNoReplace over numbered names.
 */
#include "platform/Entries.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {

bool StatusAt(int dirFd, const std::string& name, struct stat& st, EntryId& id, Mounted* mounted) {
    struct statx sx {};
    // With an empty name, AT_EMPTY_PATH makes statx describe dirFd itself.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
    st = {};
    st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.st_ino = sx.stx_ino;
    st.st_mode = sx.stx_mode;
    st.st_nlink = sx.stx_nlink;
    st.st_uid = sx.stx_uid;
    st.st_gid = sx.stx_gid;
    st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
    st.st_size = static_cast<off_t>(sx.stx_size);
    st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
    st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
    st.st_atim = {sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec};
    st.st_mtim = {sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec};
    st.st_ctim = {sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec};
    id = EntryId{};
    id.dev = st.st_dev;
    id.ino = sx.stx_ino;
    // The kernel leaves STATX_BTIME out of stx_mask when the file system keeps no birth time. The
    // birth fields then stay 0 and born is false.
    id.born = (sx.stx_mask & STATX_BTIME) != 0;
    id.kind = sx.stx_mode & S_IFMT;
    id.size = static_cast<std::int64_t>(sx.stx_size);
    id.modifiedSec = sx.stx_mtime.tv_sec;
    id.modifiedNsec = sx.stx_mtime.tv_nsec;
    if (id.born) {
        id.bornSec = sx.stx_btime.tv_sec;
        id.bornNsec = sx.stx_btime.tv_nsec;
    }
    // The mask tells whether the kernel reports the mount-root bit at all. Without it the answer
    // is Unknown rather than No.
    if (mounted)
        *mounted = !(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) ? Mounted::Unknown
                   : (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT)     ? Mounted::Yes
                                                                     : Mounted::No;
    return true;
}

bool IdentifyEntryAt(int dirFd, const std::string& name, EntryId& id) {
    struct stat st {};
    return StatusAt(dirFd, name, st, id);
}

bool IdentifyEntry(const std::string& path, EntryId& id) { return IdentifyEntryAt(AT_FDCWD, path, id); }

bool SameEntry(const EntryId& a, const EntryId& b, bool sameDevice) {
    if (a.ino != b.ino || (sameDevice && a.dev != b.dev)) return false;
    // Birth times decide only when both sides know one. Otherwise the inode, and the device when
    // required, alone decide.
    return !(a.born && b.born) || (a.bornSec == b.bornSec && a.bornNsec == b.bornNsec);
}

namespace {
bool MadeUpBy(long type) {
    // An overlay over layers on two disks numbers its folders itself, afresh each time.
    constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kFuse = 0x65735546, kOverlay = 0x794c7630;
    return type == kMsdos || type == kExfat || type == kFuse || type == kOverlay;
}
} // namespace

bool NumbersMadeUp(int fd) {
    struct statfs st {};
    return ::fstatfs(fd, &st) == 0 && MadeUpBy(static_cast<long>(st.f_type));
}

bool NumbersMadeUp(const std::string& path) {
    struct statfs st {};
    return ::statfs(path.c_str(), &st) == 0 && MadeUpBy(static_cast<long>(st.f_type));
}

bool SameOnDisk(const EntryId& now, const EntryId& recorded, const timespec& since) {
    // A record with kind 0 skips the kind check and can never match by size and time, only by a
    // change since it was recorded.
    if (recorded.kind != 0 && now.kind != recorded.kind) return false;
    if (now.born && recorded.born) return now.bornSec == recorded.bornSec && now.bornNsec == recorded.bornNsec;
    const bool asRecorded = recorded.kind != 0 && now.size == recorded.size && now.modifiedSec == recorded.modifiedSec &&
                            now.modifiedNsec == recorded.modifiedNsec;
    // For example, a copy that is still growing has a new size. Its modification time at or after
    // since still makes it ours.
    return asRecorded || NoEarlierThan(now.modifiedSec, now.modifiedNsec, since);
}

bool SameAtBothLooks(const EntryId& a, const EntryId& b, bool numbersMadeUp) {
    if (SameEntry(a, b)) return true;
    // Without made-up numbers, a different inode is always another entry.
    if (!numbersMadeUp || a.kind != b.kind) return false;
    if (a.born && b.born) return a.bornSec == b.bornSec && a.bornNsec == b.bornNsec;
    return a.size == b.size && a.modifiedSec == b.modifiedSec && a.modifiedNsec == b.modifiedNsec;
}

bool NoEarlierThan(std::int64_t sec, std::int64_t nsec, const timespec& since) {
    constexpr std::int64_t kCoarsest = 2;
    // For example, with since = 100.5 s, from is 98: 98.6 s and 99 s pass, 98.4 s and 97 s fail.
    const std::int64_t from = since.tv_sec - kCoarsest;
    return sec > from || (sec == from && nsec >= since.tv_nsec);
}

ssize_t ContentCopy::Step(int from, int to) {
    constexpr std::size_t kStep = 1 << 20;
    if (inKernel_) {
        const ssize_t n = ::copy_file_range(from, &in_, to, &out_, kStep, 0);
        // These errors mean the kernel cannot copy between these handles, so every later step uses
        // the buffer until Restart. Any other error, EINTR included, goes back to the caller with
        // no offset moved.
        if (n >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)) return n;
        inKernel_ = false;
    }
    // The buffer is made on first need and kept across Restart.
    if (!buffer_) buffer_.reset(new char[kStep]);
    const ssize_t n = ::pread(from, buffer_.get(), kStep, in_);
    if (n <= 0) return n;
    for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::pwrite(to, buffer_.get() + done, static_cast<std::size_t>(n - done), out_ + done);
        // EINTR is retried here because the bytes already read would otherwise be lost.
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A full disk writes part of it first, then nothing.
            if (w == 0) errno = ENOSPC;
            return -1;
        }
        done += w;
    }
    // The offsets move only once the whole chunk is written, so a failed step leaves them at the
    // chunk's start.
    in_ += n;
    out_ += n;
    return n;
}

int CopyContent(int from, int to) {
    // Truncating first means a longer destination keeps no tail past the copied bytes.
    if (::ftruncate(to, 0) != 0) return errno;
    ContentCopy copy;
    for (;;) {
        const ssize_t n = copy.Step(from, to);
        if (n == 0) return 0;
        // On EINTR the loop just repeats the step from the offsets it kept.
        if (n < 0 && errno != EINTR) return errno;
    }
}

int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the flag is unsupported. Any other error, EEXIST included, is final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without RENAME_NOREPLACE: a hard link refuses an existing target atomically.
    struct stat st {};
    if (::fstatat(fromDir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // Folders cannot be hard-linked. linkat fails with EEXIST when the target exists, and then the
    // check below refuses. The result of unlinking the old name is not checked.
    if (!S_ISDIR(st.st_mode) && ::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
        ::unlinkat(fromDir, from.c_str(), 0);
        return 0;
    }
    // The target is checked, then renamed plainly; this pair is not atomic.
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str()) == 0 ? 0 : errno;
}

int RenameNoReplace(const std::string& from, const std::string& to) { return RenameNoReplaceAt(AT_FDCWD, from, AT_FDCWD, to); }

int RenameToFreeName(const std::string& from, const std::string& to, std::string& at) {
    const auto slash = [](const std::string& path) { return path.rfind('/'); };
    // For example, to = "docs/a.txt" gives folder "docs" and name "a.txt"; a to without a slash
    // gives folder ".".
    std::string folder = slash(to) == std::string::npos ? "." : to.substr(0, slash(to));
    const std::string name = to.substr(slash(to) + 1);
    struct stat st {};
    const std::size_t dot = name.rfind('.');
    // The extension is split off only for a non-folder whose dot is not first: ".bashrc" and a
    // folder "x.d" keep the whole name as stem.
    const bool split = ::lstat(from.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && dot != std::string::npos && dot > 0;
    const std::string stem = split ? name.substr(0, dot) : name, ext = split ? name.substr(dot) : std::string();
    at = to;
    for (int n = 1; n < 10000; ++n) {
        const int err = RenameNoReplace(from, at);
        if (err == 0) return 0;
        const std::string fromFolder = slash(from) == std::string::npos ? "." : from.substr(0, slash(from));
        // ENOENT while from still exists means to's folder is gone. Numbering restarts beside
        // from, and n = 0 makes the next try the plain name there.
        if (err == ENOENT && folder != fromFolder && ::lstat(from.c_str(), &st) == 0) {
            folder = fromFolder;
            n = 0;
        } else if (err != EEXIST) {
            return err;
        }
        // For example, n = 1 gives "docs/a (2).txt" and n = 2 gives "docs/a (3).txt".
        at = folder + "/" + stem + (n > 0 ? " (" + std::to_string(n + 1) + ")" : std::string()) + ext;
    }
    // Reached after every name up to "(10000)" was taken.
    return EEXIST;
}

} // namespace platform
