#include "platform/Paths.h"

#include "platform/Exception.h"
#include "platform/ProcessFolders.h"
#include "platform/UnfinishedEntries.h"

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

ProcessFolder g_temp; // working bitmaps

// Where the folders go: $TMPDIR, then /tmp.
std::vector<std::string> TempBases() {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && *t) bases.emplace_back(t);
    if (bases.empty() || bases.front() != "/tmp") bases.emplace_back("/tmp");
    return bases;
}
} // namespace

std::string PrivateTempFolder() {
    const std::string& folder =
        EnsureProcessFolder(g_temp, TempBases, kTempPrefix, [] { RemoveProcessFolder(g_temp); });
    if (folder.empty()) throw Exception("Cannot create a temporary folder");
    return folder;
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

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

int RemoveStalePrivateTempFolders(const std::string& base) {
    return SweepAbandonedFolders(base, kTempPrefix, g_temp, nullptr);
}

int RemoveStalePrivateTempFolders() {
    int removed = 0;
    for (const std::string& base : TempBases()) removed += RemoveStalePrivateTempFolders(base);
    return removed + SweepUnfinishedEntries();
}

} // namespace platform
