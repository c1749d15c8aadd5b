/*
 * Turns a special folder number into an item id list: XDG folders are parsed from their paths, the
 * desktop is the empty list, the trash and the computer are one virtual item each, and any other
 * number fails with E_FAIL.
 */
#include "platform/shell/SpecialFolders.h"

#include "platform/shell/ShellFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <cerrno>

namespace platform::shell {

namespace {

HResult ParseLocation(QStandardPaths::StandardLocation location, ItemIdList& out) {
    const QString path = QStandardPaths::writableLocation(location);
    // An empty writable location means no such folder is known; it fails with ENOENT instead of
    // parsing an empty path.
    if (path.isEmpty()) return FromErrno(ENOENT);
    return ParsePath(EncodeName(path), out);
}

} // namespace

std::string SendToFolderPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/qvviewer/SendTo";
    // mkpath also makes missing parents; its result is not checked here.
    QDir().mkpath(folder);
    return EncodeName(folder);
}

HResult SpecialFolderLocation(int csidl, ItemIdList& out) {
    // Cleared first, so a case that fails before writing out leaves it empty.
    out = {};
    switch (csidl) {
    case CSIDL_DESKTOP:
        out = ItemIdList::Empty();
        return S_OK;
    case CSIDL_PERSONAL:
        return ParseLocation(QStandardPaths::DocumentsLocation, out);
    case CSIDL_SENDTO:
        return ParsePath(SendToFolderPath(), out);
    case CSIDL_BITBUCKET:
        out = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash));
        return S_OK;
    case CSIDL_DESKTOPDIRECTORY: {
        const std::string desktop = DesktopFolderPath();
        return desktop.empty() ? FromErrno(ENOENT) : ParsePath(desktop, out);
    }
    case CSIDL_DRIVES:
        out = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer));
        return S_OK;
    case CSIDL_MYPICTURES:
        return ParseLocation(QStandardPaths::PicturesLocation, out);
    default:
        return E_FAIL;
    }
}

} // namespace platform::shell
