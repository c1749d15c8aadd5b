#include "platform/ProcessFolders.h"

#include "platform/RemoveTree.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {
constexpr char kLockName[] = ".lock";
constexpr int kLocklessGraceSeconds = 60;
constexpr std::size_t kIdLength = 32, kRandomLength = 6;

bool SameEntry(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// 32 lower-case hexadecimal digits (a machine or boot id, dashes dropped); empty when text is none.
std::string HexId(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    const bool hex = text.size() == kIdLength && std::all_of(text.begin(), text.end(), [](char c) {
                         return std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f');
                     });
    return hex ? text : std::string();
}

std::string FirstLine(const char* file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// This machine: its machine id, else its host name (characters other than letters, digits, "."
// and "-" made "_"); empty when neither is known.
const std::string& MachineTag() {
    static const std::string tag = [] {
        if (std::string id = HexId(FirstLine("/etc/machine-id")); !id.empty()) return id;
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) return std::string();
        std::string name = host;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
        return name.substr(0, 64);
    }();
    return tag;
}

const std::string& BootTag() {
    static const std::string tag = HexId(FirstLine("/proc/sys/kernel/random/boot_id"));
    return tag;
}

// Whose process a folder named PREFIX + rest belonged to, as far as its name tells.
enum class Whose { Unnamed, ThisBoot, EarlierBoot, OtherMachine };
Whose WhoseFolder(const std::string& rest) {
    // "<machine>-<boot>-XXXXXX", read from the end: a host name may hold "-" too.
    const std::size_t tail = 1 + kIdLength + 1 + kRandomLength;
    if (rest.size() <= tail || rest[rest.size() - kRandomLength - 1] != '-' || rest[rest.size() - tail] != '-')
        return Whose::Unnamed;
    const std::string boot = rest.substr(rest.size() - tail + 1, kIdLength);
    if (HexId(boot) != boot) return Whose::Unnamed;
    if (rest.substr(0, rest.size() - tail) != MachineTag()) return Whose::OtherMachine;
    // Without a boot id to compare with, an earlier boot cannot be told from this one.
    return boot == BootTag() || BootTag().empty() ? Whose::ThisBoot : Whose::EarlierBoot;
}

// The part of a folder's name that says whose it is: "<machine>-<boot>-", or nothing when this
// machine or boot cannot be named (such a folder is swept by its lock alone).
std::string MachineAndBootTag() {
    return MachineTag().empty() || BootTag().empty() ? std::string() : MachineTag() + "-" + BootTag() + "-";
}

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
// holding it, kNoLockFile for a folder without one that is surely dead, or kInUse when the
// folder is in use (or may be).
constexpr int kNoLockFile = -2, kInUse = -1;
int LockAbandoned(int dir, const struct stat& st, Whose whose) {
    const int fd = ::openat(dir, kLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const bool dead = errno == ENOENT && (whose == Whose::EarlierBoot ||
                                              std::time(nullptr) - st.st_mtime > kLocklessGraceSeconds);
        return dead ? kNoLockFile : kInUse;
    }
    // Held while the folder is of an earlier boot: another start sweeps it now, or the disk still
    // keeps the dead process's lock. A later start takes it.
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
                                       void (*atExit)(), ProcessFolderName naming) {
    const std::lock_guard guard(folder.mutex);
    if (!folder.path.empty()) return folder.path;
    const std::string name = prefix + (naming == ProcessFolderName::MachineAndBoot ? MachineAndBootTag() : "");
    for (const std::string& base : bases())
        if (MakeLockedFolder(base, name, folder)) break;
    if (folder.path.empty()) return folder.path;
    folder.owner = ::getpid();
    if (!std::exchange(folder.exitHooked, true)) std::atexit(atExit);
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
        const Whose whose = WhoseFolder(name.substr(std::strlen(prefix)));
        if (whose == Whose::OtherMachine) continue; // its locks may not reach here
        const int dir = ::openat(baseFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) continue;
        struct stat st {};
        const int lock = ::fstat(dir, &st) != 0 || st.st_uid != ::getuid() || (haveOwn && SameEntry(st, ownSt))
                             ? kInUse
                             : LockAbandoned(dir, st, whose);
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
