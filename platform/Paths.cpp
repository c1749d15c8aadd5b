#include "platform/Paths.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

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
std::once_flag g_tempOnce;
std::string g_tempFolder;
pid_t g_tempOwner = 0;

void RemoveTempFolder() {
    // A forked child that exits must not take its parent's folder with it.
    if (g_tempFolder.empty() || ::getpid() != g_tempOwner) return;
    std::error_code ec;
    std::filesystem::remove_all(g_tempFolder, ec);
}

std::string MakeTempFolder() {
    for (const char* var : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* base = std::getenv(var);
        if (!base || !*base) continue;
        std::string tmpl = std::string(base) + "/qvviewer-XXXXXX";
        // mkdtemp creates the folder exclusively, with mode 0700.
        if (::mkdtemp(tmpl.data())) return tmpl + "/";
    }
    std::string tmpl = "/tmp/qvviewer-XXXXXX";
    if (::mkdtemp(tmpl.data())) return tmpl + "/";
    return std::string();
}
} // namespace

std::string PrivateTempFolder() {
    std::call_once(g_tempOnce, [] {
        g_tempFolder = MakeTempFolder();
        if (g_tempFolder.empty()) return;
        g_tempOwner = ::getpid();
        std::atexit(RemoveTempFolder);
    });
    if (g_tempFolder.empty()) throw Exception("Cannot create a temporary folder");
    return g_tempFolder;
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

std::string RuntimeFolder() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg == '/') return xdg;
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/qvviewer-" + std::to_string(::getuid());
    // A folder someone else made in a shared place could be theirs to watch: only our own,
    // private, real folder is used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw Exception("Cannot create folder " + folder);
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0)
        throw Exception("Unsafe runtime folder " + folder);
    return folder;
}

} // namespace platform
