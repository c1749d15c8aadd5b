#pragma once
// The formats in which item lists travel between programs: our item ID list array (for drags
// inside the application), file URIs (text/uri-list, RFC 2483), the clipboard forms file
// managers read for cut and copy, and plain text.
#include "platform/shell/ItemIdList.h"

#include <QByteArray>

#include <string>
#include <vector>

class QMimeData;

namespace platform::shell {

constexpr const char* kShellIdListArrayMime = "application/x-qvviewer-shell-idlist-array";
constexpr const char* kUriListMime = "text/uri-list";
constexpr const char* kGnomeCopiedFilesMime = "x-special/gnome-copied-files";
constexpr const char* kKdeCutSelectionMime = "application/x-kde-cutselection";
constexpr const char* kPlainTextMime = "text/plain";

// The item ID list array: 32-bit count n, n + 1 32-bit offsets from the block start (the
// parent's absolute list, then each item's relative list), the parent's list, the items' lists.
QByteArray BuildIdListArray(const ItemIdList& parent, const std::vector<ItemIdList>& items);
// False unless every offset lies inside the block and every list is valid and ends inside it.
bool ParseIdListArray(const QByteArray& block, ItemIdList& parent, std::vector<ItemIdList>& items);

// "file://" + the path's bytes, every byte outside the unreserved set and '/' percent-encoded.
std::string FileUri(const std::string& path);
// One file URI per path, each followed by CRLF.
QByteArray BuildUriList(const std::vector<std::string>& paths);
// The local paths of a uri-list's file: URIs (raw bytes); comments and other URIs are skipped.
std::vector<std::string> ParseUriList(const QByteArray& data);
// A local path of one file: URI; false for anything else.
bool LocalPathOfUri(const std::string& uri, std::string& path);

// "copy" or "cut", then one URI per line, "\n"-joined.
QByteArray BuildGnomeCopiedFiles(bool cut, const std::vector<std::string>& paths);
bool ParseGnomeCopiedFiles(const QByteArray& data, bool& cut, std::vector<std::string>& paths);

// Files offered on the clipboard by a cut or copy: uri-list, the GNOME and KDE cut marks,
// plain text (paths, "\n") and, when an array is given, the item ID list array.
QMimeData* NewClipboardData(bool cut, const std::vector<std::string>& paths, const QByteArray& idListArray);
// Files a paste finds on the clipboard: from x-special/gnome-copied-files, else text/uri-list
// with application/x-kde-cutselection; file: URIs only.
bool ReadClipboardFiles(const QMimeData* data, bool& cut, std::vector<std::string>& paths);

} // namespace platform::shell
