/*
 * Decides from HowLongSettingsLast whether the user must be told that settings will not last, and
 * builds the text. Notice returns the text, or nothing when settings last or the session was
 * already told. TellWhenSettingsDoNotLast then defers the box until the event loop runs.
 */
#include "platform/qt/SettingsNotice.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/qt/Application.h"

#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr char kToldMark[] = "/.told-settings-last-until-logout";

std::string Reasons(const std::vector<std::string>& why) {
    std::string text;
    // Each reason goes on its own bullet line after a line break.
    for (const std::string& line : why) text += "\n\u2022 " + line;
    return text;
}

// The text to show now; empty when there is nothing to tell, or it has been told.
std::string Notice() {
    std::string folder;
    std::vector<std::string> why;
    switch (HowLongSettingsLast(folder, why)) {
    case SettingsLife::Lasting: return std::string();
    case SettingsLife::UntilLogout: {
        // The mark goes with the settings at logout: the next session is told again.
        const int fd = ::open((folder + kToldMark).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // O_EXCL makes creation fail with EEXIST when the mark is already there, meaning this
        // session was told. Any other failure still shows the notice, just without leaving a mark.
        if (fd < 0 && errno == EEXIST) return std::string();
        if (fd >= 0) ::close(fd);
        return "Your settings are kept only until you log out.\n\nSettings are kept only in a folder that no other "
               "user can change, and your usual folders are not such folders:" +
               Reasons(why) + "\n\nUntil this is mended, your settings are kept in " + folder +
               ", which is emptied when you log out.";
    }
    // No mark is made here, so this notice returns at every start.
    case SettingsLife::NotKept:
        return "Your settings cannot be kept.\n\nSettings are kept only in a folder that no other user can change, "
               "and no such folder can be used:" +
               Reasons(why) + "\n\nThe program starts with its default settings, and the changes you make are not kept.";
    }
    // Reached only for a SettingsLife value that none of the cases names.
    return std::string();
}
} // namespace

void TellWhenSettingsDoNotLast() {
    const std::string text = Notice();
    if (text.empty()) return;
    // A zero-delay timer fires only once the event loop runs. The text is captured by value
    // because the local is gone by then.
    QTimer::singleShot(0, [text] {
        // Without an Application instance the box gets an empty title.
        const QString title = Application::Instance() ? Application::Instance()->Title() : QString();
        ShowMessageBox(text, title.toStdString(), MsgBoxButtons::OK);
    });
}

} // namespace platform
