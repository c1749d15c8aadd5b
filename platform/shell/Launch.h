#pragma once
// Starting what the user opens: documents and folders through QDesktopServices (the user's
// default application), programs by argv through QProcess (never a shell), applications from
// their .desktop entries. A hook lets tests record instead of start.
#include <QMimeType>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

namespace platform::shell {

struct LaunchHook {
    std::function<bool(const QUrl& url)> openUrl;
    std::function<bool(const QString& program, const QStringList& args, const QString& workingDirectory)> start;
};
// Replaces the launcher; returns the previous hook (empty members use the real launcher).
LaunchHook SetLaunchHook(LaunchHook hook);

bool OpenUrl(const QUrl& url);
bool StartDetached(const QString& program, const QStringList& args, const QString& workingDirectory = {});

struct AppEntry {
    QString id;   // desktop id ("org.gnome.eog.desktop")
    QString name;
    QString icon; // theme icon name
};
// The applications that open a MIME type, the default first, hidden ones left out.
std::vector<AppEntry> ApplicationsFor(const QMimeType& type);

// The argv lists that run an Exec line with files: Exec is split by GLib's parser (not a shell);
// %f and %u start one process per file, %F and %U pass all; %i, %c, %k and %% are expanded,
// other codes dropped. Empty when Exec does not parse.
std::vector<QStringList> ExpandExec(const QString& exec, const std::vector<std::string>& paths, const QString& name,
                                    const QString& icon, const QString& location);
// Starts the application of a desktop id ("x.desktop") or of a .desktop file path with files.
bool LaunchApplication(const QString& idOrPath, const std::vector<std::string>& paths);

} // namespace platform::shell
