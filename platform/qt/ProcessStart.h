#pragma once
// Starting programs and opening documents, the stand-in for WinExec and ShellExecute: programs
// are started from an argument list (never through a shell), documents and links go to the
// desktop's handler (xdg-open through QDesktopServices).
#include <QString>
#include <QStringList>

namespace platform {

// Starts program with args, detached; false when it could not be started.
bool StartProgram(const QString& program, const QStringList& args = {}, const QString& workingFolder = {});
// Opens a document path or a link (http:, mailto:, file:) with the desktop's handler; false
// when no handler could be started.
bool OpenDocument(const QString& target);
// ShellExecute's "open" of target: an executable file, or a program name found on PATH, is
// started without arguments; anything else is opened as a document or link.
bool ShellOpen(const QString& target);

} // namespace platform
