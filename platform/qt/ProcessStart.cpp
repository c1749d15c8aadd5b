/*
 * Starts programs detached, or hands a target to the desktop's URL handler. ShellOpen chooses
 * between the two: first an executable path, then a lookup on PATH, then OpenDocument.
 */
#include "platform/qt/ProcessStart.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

bool StartProgram(const QString& program, const QStringList& args, const QString& workingFolder) {
    if (program.isEmpty()) return false;
    return QProcess::startDetached(program, args, workingFolder);
}

bool OpenDocument(const QString& target) {
    if (target.isEmpty()) return false;
    const QFileInfo file(target);
    // An existing absolute path becomes a file URL directly. Anything else, such as a link or a
    // relative name, is left to QUrl::fromUserInput to interpret.
    const QUrl url = file.isAbsolute() && file.exists() ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool ShellOpen(const QString& target) {
    const QFileInfo file(target);
    if (file.isFile() && file.isExecutable() && target.contains('/')) return StartProgram(file.absoluteFilePath());
    if (!target.contains('/')) {
        const QString found = QStandardPaths::findExecutable(target);
        if (!found.isEmpty()) return StartProgram(found);
    }
    return OpenDocument(target);
}

} // namespace platform
