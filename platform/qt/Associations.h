#pragma once
// File associations the freedesktop way: a desktop entry for the program in
// $XDG_DATA_HOME/applications and its name first in the type's list under [Default Applications]
// of $XDG_CONFIG_HOME/mimeapps.list. Only the user's own files change; every other line of
// mimeapps.list stays as it was, malformed ones included, so removing an association brings back
// the default that was there before.
#include <QString>
#include <QStringList>

namespace platform {

// The desktop entry's file name ("qvviewer.desktop").
QString AssociationDesktopFileName();
// The MIME type associations use for an extension ("png" -> "image/png"); empty when unknown.
QString AssociationMimeType(const QString& extension);

// Whether the program is the type's default: the desktop entry exists, runs exactly this
// program, and comes first in the type's default list. Reads only.
bool IsAssociated(const QString& extension, const QString& programFile);
// Writes (or refreshes) the desktop entry and puts it first in the type's default list. Raises
// platform::Exception when a file cannot be written.
void MakeAssociation(const QString& extension, const QString& programFile);
// Takes the desktop entry out of the type's default list (the line goes when nothing is left).
// The desktop entry itself stays.
void RemoveAssociation(const QString& extension);

// The default applications of a type as mimeapps.list text lists them (for tests and checks).
QStringList DefaultApplications(const QString& mimeType);

} // namespace platform
