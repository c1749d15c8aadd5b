// Launching through QDesktopServices, QProcess and GIO's application database.
#include "platform/shell/Launch.h"

#include "platform/shell/DataFormats.h"
#include "platform/shell/ShellFolder.h"

#include <QDesktopServices>
#include <QFile>
#include <QProcess>

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

namespace platform::shell {

namespace {

// A function-local static: the hook starts empty, so the real launchers are used until
// SetLaunchHook fills it.
LaunchHook& Hook() {
    static LaunchHook hook;
    return hook;
}

QString Utf8(const char* s) { return s ? QString::fromUtf8(s) : QString(); }

// Replaces the field codes inside one Exec argument for one set of files.
QStringList ExpandArgument(const QString& arg, const std::vector<std::string>& files, const QString& name,
                           const QString& icon, const QString& location) {
    auto pathsOf = [&] {
        QStringList out;
        for (const auto& f : files) out << QFile::decodeName(QByteArray::fromStdString(f));
        return out;
    };
    auto urisOf = [&] {
        QStringList out;
        // FileUri's bytes are taken as Latin-1.
        for (const auto& f : files) out << QString::fromLatin1(FileUri(f));
        return out;
    };
    // Whole-argument codes that expand to several arguments (or none).
    if (arg == "%F") return pathsOf();
    if (arg == "%U") return urisOf();
    // A whole-argument %i becomes two arguments, or none when there is no icon.
    if (arg == "%i") return icon.isEmpty() ? QStringList() : QStringList{"--icon", icon};
    QString out;
    for (int i = 0; i < arg.size(); ++i) {
        // A '%' as the argument's last character is kept literally.
        if (arg[i] != '%' || i + 1 == arg.size()) {
            out += arg[i];
            continue;
        }
        const QChar code = arg[++i];
        // Any other code, such as %d, adds nothing and so is dropped.
        if (code == '%') out += '%';
        else if (code == 'f' || code == 'F') out += pathsOf().join(' ');
        else if (code == 'u' || code == 'U') out += urisOf().join(' ');
        else if (code == 'c') out += name;
        else if (code == 'k') out += location;
    }
    // The result may be one empty string, for example "%f" with no files; ExpandExec removes it.
    return {out};
}

} // namespace

LaunchHook SetLaunchHook(LaunchHook hook) {
    // The old hook is moved out before the new one is stored, so the caller can put it back later.
    LaunchHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

bool OpenUrl(const QUrl& url) {
    // Each member is checked on its own, so a hook can replace only one of the two launchers.
    if (Hook().openUrl) return Hook().openUrl(url);
    return QDesktopServices::openUrl(url);
}

bool StartDetached(const QString& program, const QStringList& args, const QString& workingDirectory) {
    if (Hook().start) return Hook().start(program, args, workingDirectory);
    return QProcess::startDetached(program, args, workingDirectory);
}

std::vector<AppEntry> ApplicationsFor(const QMimeType& type) {
    std::vector<AppEntry> out;
    const QByteArray mime = type.name().toUtf8();
    // The default application is looked up only for its id, which decides which entry goes first;
    // FALSE means it need not support URIs.
    GAppInfo* fallback = g_app_info_get_default_for_type(mime.constData(), FALSE);
    const QString defaultId = fallback ? Utf8(g_app_info_get_id(fallback)) : QString();
    if (fallback) g_object_unref(fallback);
    GList* all = g_app_info_get_all_for_type(mime.constData());
    for (GList* l = all; l; l = l->next) {
        auto* info = static_cast<GAppInfo*>(l->data);
        if (!g_app_info_should_show(info)) continue;
        GIcon* gicon = g_app_info_get_icon(info);
        QString icon;
        // Only themed icons give a name; other icon kinds leave the icon empty.
        if (gicon && G_IS_THEMED_ICON(gicon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(gicon));
            if (names && names[0]) icon = Utf8(names[0]);
        }
        AppEntry e{Utf8(g_app_info_get_id(info)), Utf8(g_app_info_get_name(info)), icon};
        if (e.id == defaultId) out.insert(out.begin(), e);
        else out.push_back(e);
    }
    // Frees the list and drops the reference each element holds.
    g_list_free_full(all, g_object_unref);
    return out;
}

std::vector<QStringList> ExpandExec(const QString& exec, const std::vector<std::string>& paths, const QString& name,
                                    const QString& icon, const QString& location) {
    gchar** argv = nullptr;
    gint argc = 0;
    // A parse error or an empty Exec line gives no argv lists.
    if (!g_shell_parse_argv(exec.toUtf8().constData(), &argc, &argv, nullptr) || argc < 1) return {};
    QStringList words;
    for (gint i = 0; i < argc; ++i) words << Utf8(argv[i]);
    g_strfreev(argv);
    // The test is case-sensitive, so %F and %U keep a single batch. Example: "viewer %f" with
    // files a and b gives ["viewer","a"] and ["viewer","b"].
    const bool perFile = words.join(' ').contains("%f") || words.join(' ').contains("%u");
    std::vector<std::vector<std::string>> batches;
    // With no files there is one empty batch, so per-file codes expand to nothing and the program
    // still starts once.
    if (perFile && !paths.empty())
        for (const auto& p : paths) batches.push_back({p});
    else
        batches.push_back(paths);
    std::vector<QStringList> out;
    for (const auto& files : batches) {
        QStringList args;
        for (const QString& w : words) args << ExpandArgument(w, files, name, icon, location);
        // This drops arguments that expanded to nothing; a list left empty is skipped.
        args.removeAll(QString());
        if (!args.isEmpty()) out.push_back(args);
    }
    return out;
}

bool LaunchApplication(const QString& idOrPath, const std::vector<std::string>& paths) {
    // A leading '/' marks a .desktop file path, encoded as file-name bytes; anything else is a
    // desktop id.
    const QByteArray key = idOrPath.startsWith('/') ? QFile::encodeName(idOrPath) : idOrPath.toUtf8();
    GDesktopAppInfo* info = idOrPath.startsWith('/') ? g_desktop_app_info_new_from_filename(key.constData())
                                                     : g_desktop_app_info_new(key.constData());
    if (!info) return false;
    const QString exec = Utf8(g_app_info_get_commandline(G_APP_INFO(info)));
    const QString name = Utf8(g_app_info_get_name(G_APP_INFO(info)));
    // This is the .desktop file's location, used for %k.
    const QString location = QFile::decodeName(g_desktop_app_info_get_filename(info));
    gchar* iconName = g_desktop_app_info_get_string(info, "Icon");
    const QString icon = Utf8(iconName);
    g_free(iconName);
    gchar* path = g_desktop_app_info_get_string(info, "Path");
    const QString workingDirectory = Utf8(path);
    g_free(path);
    g_object_unref(info);
    bool ok = true;
    // Every argv list is started even after one fails; ok ends false if any start failed. args[0]
    // is the program, and each list here has at least one element.
    for (const QStringList& args : ExpandExec(exec, paths, name, icon, location)) ok = StartDetached(args[0], args.mid(1), workingDirectory) && ok;
    return ok;
}

} // namespace platform::shell
