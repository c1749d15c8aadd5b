#pragma once
// The desktop's list of recently used files, $XDG_DATA_HOME/recently-used.xbel, in the form GLib's
// bookmark file keeps it: an addition changes our own entry and leaves every other as it was.
#include <QString>

namespace platform {

// The list's file.
QString RecentDocumentsFile();

// Records that appName (started as program) opened the absolute path: an existing entry gets a
// new visit time and appName's count goes up; otherwise an entry with the file's MIME type is
// added. The file is replaced atomically. False when it holds something other than a bookmark
// list (it is then left alone) or cannot be written (said once a process on stderr, with the file
// and the reason).
bool AddToRecentDocuments(const QString& path, const QString& appName, const QString& program);

} // namespace platform
