#include "platform/ProcessFolders.h"

#include "platform/RemoveTree.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr char kLockName[] = ".lock";
constexpr int kLocklessGraceSeconds = 60;

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Makes a folder name + "XXXXXX" under base and locks its lock file. False when the folder
// cannot be made or locked (nothing is left behind then); a folder that a sweeper of another
// process removed between its making and its locking (it looked dead) is made afresh.
bool MakeLockedFolder(const std::string& base, const std::string& name, ProcessFolder& made) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string folder = base + "/" + name + "XXXXXX";
        // mkdtemp creates the folder exclusively, with mode 0700.
        if (!::mkdtemp(folder.data())) return false;
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const int fd = dir < 0 ? -1 : ::openat(dir, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (dir >= 0) ::close(dir);
            ::rmdir(folder.c_str());
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK) {
                // No locks on this file system: a folder nobody could tell from a dead one is no use.
                ::unlinkat(dir, kLockName, 0);
                ::rmdir(folder.c_str());
            }
            ::close(dir);
            if (error == EWOULDBLOCK) continue; // a sweeper took it for dead and removes it
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::fstatat(dir, kLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameEntry(held, named)) {
            made.base = base;
            made.name = folder.substr(base.size() + 1);
            made.path = folder + "/";
            made.dir = dir;
            made.lock = fd;
            return true;
        }
        ::close(fd);
        ::close(dir);
    }
    return false;
}

// Takes the lock of a folder (open at dir, st its status) whose process has ended: the descriptor
// holding it, kNoLockFile for an old folder without one, or kInUse when the
// folder is in use (or may be).
constexpr int kNoLockFile = -2, kInUse = -1;
int LockAbandoned(int dir, const struct stat& st) {
    const int fd = ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const bool old = errno == ENOENT && std::time(nullptr) - st.st_mtime > kLocklessGraceSeconds;
        return old ? kNoLockFile : kInUse;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return kInUse;
}

bool Removable(const ProcessFolder& folder) { return folder.dir >= 0 && ::getpid() == folder.owner; }

// Removes the folder's name while it still leads to the folder held (a link or another folder
// put there stays as it is). 0 or the errno.
int RemoveName(const ProcessFolder& folder) {
    const int base = ::open(folder.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return errno;
    struct stat held {}, named {};
    int result = ENOENT;
    if (::fstat(folder.dir, &held) == 0 && ::fstatat(base, folder.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameEntry(held, named))
        result = ::unlinkat(base, folder.name.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
    ::close(base);
    return result;
}

void Release(ProcessFolder& folder) {
    ::close(folder.lock);
    ::close(folder.dir);
    folder.lock = folder.dir = -1;
}

// Whether the folder open at dir holds its lock file alone.
bool HoldsOnlyLock(int dir) {
    const int own = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* list = own < 0 ? nullptr : ::fdopendir(own);
    if (!list) {
        if (own >= 0) ::close(own);
        return false;
    }
    bool only = true;
    while (const dirent* e = ::readdir(list))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0 && std::strcmp(e->d_name, kLockName) != 0)
            only = false;
    ::closedir(list);
    return only;
}
} // namespace

const std::string& EnsureProcessFolder(ProcessFolder& folder, std::vector<std::string> (*bases)(), const char* prefix,
                                       void (*atExit)()) {
    std::call_once(folder.once, [&] {
        for (const std::string& base : bases())
            if (MakeLockedFolder(base, prefix, folder)) break;
        if (folder.path.empty()) return;
        folder.owner = ::getpid();
        std::atexit(atExit);
    });
    return folder.path;
}

void RemoveProcessFolder(ProcessFolder& folder) {
    if (!Removable(folder)) return;
    EmptyFolder(folder.dir);
    RemoveName(folder);
    Release(folder);
}

void RemoveEmptyProcessFolder(ProcessFolder& folder) {
    // A record is any entry but the lock: kept, it is the next start's to carry out. Threads of
    // a process that exit() ends in the middle of their work may still be writing one.
    if (!Removable(folder) || !HoldsOnlyLock(folder.dir)) return;
    ::unlinkat(folder.dir, kLockName, 0);
    if (const int error = RemoveName(folder); error == ENOTEMPTY || error == EEXIST) {
        // A record came meanwhile: the folder stays, locked again for the rest of this process.
        const int fd = ::openat(folder.dir, kLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            ::close(folder.lock);
            folder.lock = fd;
        } else if (fd >= 0) {
            ::close(fd);
        }
        return;
    }
    Release(folder);
}

int SweepAbandonedFolders(const std::string& base, const char* prefix, const ProcessFolder& own,
                          bool (*sweep)(const std::string& folder)) {
    const int baseFd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return 0;
    struct stat ownSt {};
    const bool haveOwn = own.dir >= 0 && ::fstat(own.dir, &ownSt) == 0;
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const int dir = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        const int lock = ::fstat(dir, &st) != 0 || st.st_uid != ::getuid() || (haveOwn && SameEntry(st, ownSt))
                             ? kInUse
                             : LockAbandoned(dir, st);
        if (lock != kInUse && (!sweep || sweep(base + "/" + name))) {
            struct stat named {};
            if (::fstatat(baseFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(named, st) &&
                RemoveTreeAt(baseFd, name) == 0)
                ++removed;
        }
        if (lock >= 0) ::close(lock);
        ::close(dir);
    }
    ::close(baseFd);
    return removed;
}

} // namespace platform
