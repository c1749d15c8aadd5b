#include "platform/ProcessFolders.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
constexpr char kLockName[] = ".lock";
constexpr int kLocklessGraceSeconds = 60;

// Makes a folder prefix + "XXXXXX" under base and locks its lock file. Empty when the folder
// cannot be made or locked (nothing is left behind then); a folder that a sweeper of another
// process removed between its making and its locking (it looked dead) is made afresh.
std::string MakeLockedFolder(const std::string& base, const char* prefix, int& lockFd) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string folder = base + "/" + prefix + "XXXXXX";
        // mkdtemp creates the folder exclusively, with mode 0700.
        if (!::mkdtemp(folder.data())) return std::string();
        const std::string lock = folder + "/" + kLockName;
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            ::rmdir(folder.c_str());
            return std::string();
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK) continue; // a sweeper took it for dead and removes it
            // No locks on this file system: a folder nobody could tell from a dead one is no use.
            ::unlink(lock.c_str());
            ::rmdir(folder.c_str());
            return std::string();
        }
        struct stat held {}, named {};
        if (::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
            held.st_dev == named.st_dev) {
            lockFd = fd;
            return folder + "/";
        }
        ::close(fd);
    }
    return std::string();
}

// Takes the lock of a folder whose process has ended: the descriptor holding it, kNoLockFile for an
// old folder without one, or -1 when the folder is in use (or may be).
constexpr int kNoLockFile = -2;
int LockAbandoned(const std::string& folder) {
    const std::string lock = folder + "/" + kLockName;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        const bool old = errno == ENOENT && ::lstat(folder.c_str(), &st) == 0 &&
                         std::time(nullptr) - st.st_mtime > kLocklessGraceSeconds;
        return old ? kNoLockFile : -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    ::close(fd);
    return -1;
}
} // namespace

const std::string& EnsureProcessFolder(ProcessFolder& folder, std::vector<std::string> (*bases)(), const char* prefix,
                                       void (*atExit)()) {
    std::call_once(folder.once, [&] {
        for (const std::string& base : bases()) {
            folder.path = MakeLockedFolder(base, prefix, folder.lock);
            if (!folder.path.empty()) break;
        }
        if (folder.path.empty()) return;
        folder.owner = ::getpid();
        std::atexit(atExit);
    });
    return folder.path;
}

void RemoveProcessFolder(ProcessFolder& folder) {
    if (folder.path.empty() || ::getpid() != folder.owner) return;
    std::error_code ec;
    std::filesystem::remove_all(folder.path, ec);
    ::close(folder.lock);
}

int SweepAbandonedFolders(const std::string& base, const char* prefix, const ProcessFolder& own,
                          bool (*sweep)(const std::string& folder)) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string folder = entry.path().string();
        if (!own.path.empty() && folder + "/" == own.path) continue;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        const int lock = LockAbandoned(folder);
        if (lock == -1) continue;
        if (!sweep || sweep(folder)) {
            std::error_code removeError;
            if (std::filesystem::remove_all(folder, removeError) > 0 && !removeError) ++removed;
        }
        if (lock >= 0) ::close(lock);
    }
    return removed;
}

} // namespace platform
