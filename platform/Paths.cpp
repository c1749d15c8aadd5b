#include "platform/Paths.h"

#include "platform/Exception.h"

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

} // namespace platform
