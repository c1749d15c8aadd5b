/*
 * Runs before Qt starts. PrepareDisplay takes the platform from the command line or
 * QT_QPA_PLATFORM, setting that variable to xcb when neither gives one. When xcb alone is meant,
 * it probes the display with a short-lived xcb connection. The two Settle functions write HOME and
 * XDG_RUNTIME_DIR, so that Qt reads the folders decided here. When no runtime folder can be had, a
 * message filter is put in front of the handler that was installed.
 */
#include "platform/qt/StartupChecks.h"

#include "platform/Exception.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {

namespace {
// The value of a Qt option ("-platform NAME" or "--platform NAME"); empty when not given.
QByteArray QtOption(int argc, char** argv, const char* name) {
    // Both dash spellings are accepted. The option needs a following argument, so a "-platform" in
    // last place counts as not given.
    const QByteArray single = QByteArray("-") + name, dashed = QByteArray("--") + name;
    for (int i = 1; i + 1 < argc; ++i)
        if (argv[i] == single || argv[i] == dashed) return argv[i + 1];
    return QByteArray();
}

// Whether the platform text (a ";"-separated list of fallbacks, each with ":"-options) names xcb alone.
bool OnlyXcb(const QByteArray& platforms) {
    // "xcb:opt;wayland" fails at "wayland" and "xcb" passes; an empty entry never equals "xcb", so
    // it also fails.
    for (const QByteArray& entry : platforms.split(';'))
        if (entry.split(':').front().trimmed() != "xcb") return false;
    return true;
}

QtMessageHandler g_previousHandler = nullptr;

// Swallows only QStandardPaths warnings that mention the runtime folder; every other message goes
// on to the handler this one replaced.
void DropRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths: ")) &&
        (message.contains(QLatin1String("XDG_RUNTIME_DIR")) || message.contains(QLatin1String("runtime directory"))))
        return;
    if (g_previousHandler) g_previousHandler(type, context, message);
}
} // namespace

std::string PrepareDisplay(int argc, char** argv) {
    QByteArray platform = QtOption(argc, argv, "platform");
    if (platform.isEmpty()) {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
        platform = qgetenv("QT_QPA_PLATFORM");
    }
    if (!OnlyXcb(platform)) return std::string();
    QByteArray display = QtOption(argc, argv, "display");
    if (display.isEmpty()) display = qgetenv("DISPLAY");
    if (display.isEmpty()) return "no display found (DISPLAY is not set)";
    // xcb_connect returns a connection object even on failure, so the error is read from it, and
    // xcb_disconnect frees it in both cases.
    xcb_connection_t* connection = xcb_connect(display.constData(), nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reached) return "no display found (cannot connect to X display " + display.toStdString() + ")";
    return std::string();
}

void SettleHomeFolder() {
    const std::string home = HomeFolder();
    if (!home.empty() && qgetenv("HOME") != QByteArray::fromStdString(home)) qputenv("HOME", QByteArray::fromStdString(home));
}

void SettleRuntimeFolder() {
    try {
        const std::string folder = RuntimeFolder();
        if (qgetenv("XDG_RUNTIME_DIR") != QByteArray::fromStdString(folder))
            qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    } catch (const Exception&) {
        // The replaced handler is kept in g_previousHandler so the filter can forward what it does
        // not drop.
        if (!g_previousHandler) g_previousHandler = qInstallMessageHandler(DropRuntimeFolderWarnings);
    }
}

} // namespace platform
