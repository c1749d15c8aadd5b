#include "platform/Paths.h"

#include "platform/Exception.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Position of the last "." of the name part, or npos.
std::size_t ExtensionDot(const std::string& fileName) {
    const std::size_t i = fileName.find_last_of("./");
    return i != std::string::npos && fileName[i] == '.' ? i : std::string::npos;
}
} // namespace

std::string ExtractFileName(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    const std::size_t dot = ExtensionDot(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFilePath(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    return fileName.substr(0, ExtensionDot(fileName)) + ext;
}

std::string ProgramFileName() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

namespace {
constexpr char kTempPrefix[] = "qvviewer-tmp-";
constexpr char kSavesPrefix[] = "qvviewer-saves-";
constexpr char kLockName[] = ".lock";
constexpr int kLocklessGraceSeconds = 60;

// A folder of this process's own, locked while the process lives and removed when it ends.
struct ProcessFolder {
    std::once_flag once;
    std::string path; // with a trailing "/"; empty when none could be made
    int lock = -1;
    pid_t owner = 0;
};
ProcessFolder g_temp;  // working bitmaps
ProcessFolder g_saves; // records of atomic saves in progress
std::atomic<unsigned> g_saveRecords{0};

void RemoveProcessFolder(ProcessFolder& folder) {
    // A forked child that exits must not take its parent's folder with it.
    if (folder.path.empty() || ::getpid() != folder.owner) return;
    std::error_code ec;
    std::filesystem::remove_all(folder.path, ec);
    ::close(folder.lock);
}

// Where the folders go: $TMPDIR, then /tmp.
std::vector<std::string> TempBases() {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && *t) bases.emplace_back(t);
    if (bases.empty() || bases.front() != "/tmp") bases.emplace_back("/tmp");
    return bases;
}

// Makes a folder prefix + "XXXXXX" under base and locks its lock file. Empty when the folder
// cannot be made; a folder that a sweeper of another process removed between its making and its
// locking (it looked dead) is made afresh.
std::string MakeLockedFolder(const std::string& base, const char* prefix, int& lockFd) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string folder = base + "/" + prefix + "XXXXXX";
        // mkdtemp creates the folder exclusively, with mode 0700.
        if (!::mkdtemp(folder.data())) return std::string();
        const std::string lock = folder + "/" + kLockName;
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return std::string();
        struct stat held {}, named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && ::stat(lock.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
            lockFd = fd;
            return folder + "/";
        }
        ::close(fd);
    }
    return std::string();
}

// The process folder, made under the first base that allows it on first use.
const std::string& EnsureProcessFolder(ProcessFolder& folder, const std::vector<std::string>& bases,
                                       const char* prefix, void (*atExit)()) {
    std::call_once(folder.once, [&] {
        for (const std::string& base : bases) {
            folder.path = MakeLockedFolder(base, prefix, folder.lock);
            if (!folder.path.empty()) break;
        }
        if (folder.path.empty()) return;
        folder.owner = ::getpid();
        std::atexit(atExit);
    });
    return folder.path;
}

// Whether folder belongs to a process that has ended: nobody holds its lock, or it has no lock
// file and is older than the grace time.
bool IsAbandoned(const std::string& folder) {
    const std::string lock = folder + "/" + kLockName;
    const int fd = ::open(lock.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        return errno == ENOENT && ::lstat(folder.c_str(), &st) == 0 &&
               std::time(nullptr) - st.st_mtime > kLocklessGraceSeconds;
    }
    // The lock taken here is dropped with the descriptor; the folder is gone by then.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

// Whether name looks like an atomic save's temporary file: ".NAME.XXXXXX".
bool IsSaveTempName(const std::string& name) {
    return name.size() >= 9 && name[0] == '.' && name[name.size() - 7] == '.';
}

// Removes the unfinished entries a dead process's records point to: a save's file, or a file
// command's replacement in the making (a file, a link or a whole folder). Only entries of ours
// that carry a temporary name go, and a link goes itself, never what it leads to.
void RemoveRecordedFiles(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (!entry.is_symlink(ec)) continue;
        const std::filesystem::path file = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || !file.is_absolute() || !IsSaveTempName(file.filename().string())) continue;
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
        if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) ::unlink(file.c_str());
        else if (S_ISDIR(st.st_mode)) std::filesystem::remove_all(file, ec);
    }
}

// Removes the abandoned folders prefix* of our own under base (never through a link, never
// another user's), first calling beforeRemoval on each; returns how many went.
int RemoveAbandonedFolders(const std::string& base, const char* prefix, const ProcessFolder& own,
                           void (*beforeRemoval)(const std::string&)) {
    int removed = 0;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(base, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string folder = entry.path().string();
        if (!own.path.empty() && folder + "/" == own.path) continue;
        struct stat st {};
        if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
        if (!IsAbandoned(folder)) continue;
        if (beforeRemoval) beforeRemoval(folder);
        std::error_code removeError;
        if (std::filesystem::remove_all(folder, removeError) > 0 && !removeError) ++removed;
    }
    return removed;
}
} // namespace

std::string PrivateTempFolder() {
    const std::string& folder =
        EnsureProcessFolder(g_temp, TempBases(), kTempPrefix, [] { RemoveProcessFolder(g_temp); });
    if (folder.empty()) throw Exception("Cannot create a temporary folder");
    return folder;
}

std::string RecordUnfinishedFile(const std::string& path) {
    std::vector<std::string> bases;
    try {
        bases.push_back(RuntimeFolder());
    } catch (const Exception&) {
        return std::string();
    }
    const std::string& folder =
        EnsureProcessFolder(g_saves, bases, kSavesPrefix, [] { RemoveProcessFolder(g_saves); });
    if (folder.empty()) return std::string();
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    const std::string record = folder + std::to_string(++g_saveRecords);
    if (ec || ::symlink(absolute.c_str(), record.c_str()) != 0) return std::string();
    return record;
}

void ForgetUnfinishedFile(const std::string& record) {
    if (!record.empty()) ::unlink(record.c_str());
}

namespace {
// The folder made with mode 0700 when missing (parents too).
std::string EnsurePrivateFolder(const std::string& folder) {
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        ::chmod(folder.c_str(), 0700);
    }
    return folder;
}

std::string ConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config";
}
} // namespace

std::string WindowsFolder() { return EnsurePrivateFolder(ConfigHome() + "/qvviewer"); }

std::string LogFolder() {
    const char* xdg = std::getenv("XDG_STATE_HOME");
    const char* home = std::getenv("HOME");
    const std::string base = xdg && *xdg == '/' ? std::string(xdg) : std::string(home && *home ? home : "/tmp") + "/.local/state";
    return EnsurePrivateFolder(base + "/qvviewer");
}

std::string SystemFolder() {
    WindowsFolder();
    return EnsurePrivateFolder(ConfigHome() + "/qvviewer/system");
}

namespace {
// Why st (of folder) is no private folder of ours; empty when it is: a folder of our own that
// nobody else may enter.
std::string UnsafeFolderReason(const std::string& folder, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::getuid()) return folder + " belongs to another user";
    if ((st.st_mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return folder + " is open to other users (mode " + mode + ")";
    }
    return std::string();
}

std::string MissingFolderReason(const std::string& folder, int error) {
    return folder + (error == ENOENT || error == ENOTDIR ? " does not exist" : " cannot be looked at");
}
} // namespace

std::string RuntimeFolder() {
    std::string refused;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        // The session's own folder may be reached through a link; what it leads to must be ours.
        struct stat st {};
        if (*xdg != '/') refused = "XDG_RUNTIME_DIR " + std::string(xdg) + " is not an absolute path";
        else if (::stat(xdg, &st) != 0) refused = "XDG_RUNTIME_DIR " + MissingFolderReason(xdg, errno);
        else if (const std::string why = UnsafeFolderReason(xdg, st); !why.empty()) refused = "XDG_RUNTIME_DIR " + why;
        else return xdg;
    }
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/qvviewer-" + std::to_string(::getuid());
    const std::string before = refused.empty() ? std::string() : refused + "; ";
    // A folder someone else made in a shared place could be theirs to watch: only our own,
    // private, real folder is used (never through a link).
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        const int error = errno;
        throw Exception(before + "cannot create " + folder + ": " + std::strerror(error));
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        const int error = errno;
        throw Exception(before + MissingFolderReason(folder, error));
    }
    if (const std::string why = UnsafeFolderReason(folder, st); !why.empty()) throw Exception(before + why);
    if (!refused.empty()) {
        static std::atomic<bool> warned {false}; // once: every lock and socket asks again
        if (!warned.exchange(true))
            std::fprintf(stderr, "%s: %s: using %s\n", ExtractFileName(ProgramFileName()).c_str(), refused.c_str(),
                         folder.c_str());
    }
    return folder;
}

int RemoveStalePrivateTempFolders(const std::string& base) {
    return RemoveAbandonedFolders(base, kTempPrefix, g_temp, nullptr);
}

int RemoveStalePrivateTempFolders() {
    int removed = 0;
    for (const std::string& base : TempBases()) removed += RemoveStalePrivateTempFolders(base);
    try {
        removed += RemoveAbandonedFolders(RuntimeFolder(), kSavesPrefix, g_saves, RemoveRecordedFiles);
    } catch (const Exception&) {
        // No safe runtime folder: no records could have been kept there either.
    }
    return removed;
}

} // namespace platform
