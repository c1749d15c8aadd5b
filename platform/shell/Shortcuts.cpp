// Shortcut resolution through realpath and GLib's key-file and argv parsers (never a shell).
#include "platform/shell/Shortcuts.h"

#include "platform/shell/ShellFolder.h"

#include <gio/gio.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace platform::shell {

namespace {

// Releases strings GLib allocated, through g_free.
struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

struct KeyFileDeleter {
    void operator()(GKeyFile* k) const { g_key_file_free(k); }
};

constexpr const char* kGroup = "Desktop Entry";

QString LocaleString(GKeyFile* kf, const char* key) {
    // The value for the current locale, else the plain key; a missing key gives an empty string.
    GString_ value(g_key_file_get_locale_string(kf, kGroup, key, nullptr, nullptr));
    return value ? QString::fromUtf8(value.get()) : QString();
}

std::string PlainString(GKeyFile* kf, const char* key) {
    GString_ value(g_key_file_get_string(kf, kGroup, key, nullptr));
    return value ? std::string(value.get()) : std::string();
}

// Target and arguments of a .desktop file.
HResult DesktopTarget(const std::string& path, ShortcutInfo& info) {
    std::unique_ptr<GKeyFile, KeyFileDeleter> kf(g_key_file_new());
    // Any load or parse failure is reported as EINVAL.
    if (!g_key_file_load_from_file(kf.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return FromErrno(EINVAL);
    const std::string type = PlainString(kf.get(), "Type");
    if (type == "Link") {
        // The URL must convert to a local file name; other URLs fail with EINVAL.
        GString_ local(g_filename_from_uri(PlainString(kf.get(), "URL").c_str(), nullptr, nullptr));
        if (!local) return FromErrno(EINVAL);
        info.targetPath = local.get();
    } else if (type == "Application") {
        gchar** argv = nullptr;
        gint argc = 0;
        // Exec is split by GLib's shell-quoting rules without running a shell; at least the
        // program name is needed.
        if (!g_shell_parse_argv(PlainString(kf.get(), "Exec").c_str(), &argc, &argv, nullptr) || argc < 1)
            return FromErrno(EINVAL);
        // The program is looked up in PATH; the remaining arguments are joined with single spaces.
        GString_ program(g_find_program_in_path(argv[0]));
        for (gint i = 1; i < argc; ++i) info.arguments += (i > 1 ? " " : "") + QString::fromUtf8(argv[i]);
        // argv is freed before the missing-program check can return.
        g_strfreev(argv);
        if (!program) return FromErrno(ENOENT);
        info.targetPath = program.get();
    } else {
        return FromErrno(EINVAL);
    }
    info.description = LocaleString(kf.get(), "Comment");
    // Comment is preferred, Name the fallback.
    if (info.description.isEmpty()) info.description = LocaleString(kf.get(), "Name");
    info.iconPath = PlainString(kf.get(), "Icon");
    info.workingDirectory = PlainString(kf.get(), "Path");
    return S_OK;
}

} // namespace

bool IsDesktopEntryName(const std::string& path) {
    return path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0;
}

HResult ResolveShortcut(const std::string& path, ShortcutInfo& info, bool wantList) {
    info = ShortcutInfo();
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FromErrno(errno);
    // A symbolic link resolves through every link to its final target.
    if (S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
        if (!real) return FromErrno(errno);
        info.targetPath = real.get();
    } else if (IsDesktopEntryName(path)) {
        if (const HResult hr = DesktopTarget(path, info); Failed(hr)) return hr;
    } else {
        return FromErrno(EINVAL);
    }
    info.showCommand = 1;
    info.resolved = '?';
    // An item list is built only when asked; a target ParsePath cannot reach fails the whole call.
    if (wantList)
        if (const HResult hr = ParsePath(info.targetPath, info.targetPidl); Failed(hr)) return hr;
    // The target must exist; only its directory bit is carried into the attributes.
    if (::stat(info.targetPath.c_str(), &st) != 0) return FromErrno(errno);
    info.targetAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    return S_OK;
}

} // namespace platform::shell
