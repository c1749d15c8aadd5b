// Types and icons: QMimeDatabase by extension and the icon theme, with Adwaita as fallback
// because bare X sessions name no theme.
#include "platform/shell/ItemInfo.h"

#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"
#include "platform/shell/Volumes.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <mutex>
#include <vector>

namespace platform::shell {

namespace {

const QString kGenericIcon = QStringLiteral("application-x-generic");

std::string ExtensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

struct ImageListState {
    ImageListState() {
        // Xvfb and bare X sessions name no theme; Qt fixes its theme at the first icon it loads,
        // so a fallback set later would not be looked at.
        if (QIcon::fallbackThemeName().isEmpty()) QIcon::setFallbackThemeName("Adwaita");
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName("Adwaita");
        // Platform plugins without a desktop theme (offscreen, minimal) search no XDG folders.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& dir : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, "icons", QStandardPaths::LocateDirectory))
            if (!paths.contains(dir)) paths << dir;
        QIcon::setThemeSearchPaths(paths);
        Add(kGenericIcon);
    }
    int Add(const QString& name) {
        names.push_back(name);
        icons.push_back(QIcon::fromTheme(name));
        index.insert(name, static_cast<int>(names.size()) - 1);
        return static_cast<int>(names.size()) - 1;
    }
    std::vector<QString> names;
    std::vector<QIcon> icons;
    QHash<QString, int> index;
};

ImageListState& ImageList() {
    static ImageListState state;
    return state;
}

// The first of a MIME type's icon names that the theme has.
QString ThemeIconOf(const QMimeType& mime) {
    ImageList(); // sets the fallback theme first
    for (const QString& name : {mime.iconName(), mime.genericIconName()})
        if (!name.isEmpty() && QIcon::hasThemeIcon(name)) return name;
    return kGenericIcon;
}

QString FileIconName(const std::string& name) {
    static QHash<QByteArray, QString> cache;
    const QByteArray ext = QByteArray::fromStdString(ExtensionOf(name));
    const auto it = cache.constFind(ext);
    if (it != cache.constEnd()) return *it;
    return cache[ext] = ThemeIconOf(MimeTypeForName(name));
}

QString FolderIconName(const std::string& path, bool open) {
    static const std::pair<QStandardPaths::StandardLocation, const char*> special[] = {
        {QStandardPaths::DocumentsLocation, "folder-documents"}, {QStandardPaths::DownloadLocation, "folder-download"},
        {QStandardPaths::MusicLocation, "folder-music"},         {QStandardPaths::PicturesLocation, "folder-pictures"},
        {QStandardPaths::MoviesLocation, "folder-videos"}};
    const QString text = QFile::decodeName(QByteArray::fromStdString(path));
    if (text != QFile::decodeName(QByteArray::fromStdString(HomePath())))
        for (const auto& [location, icon] : special)
            if (QStandardPaths::writableLocation(location) == text) return icon;
    return open ? "folder-open" : "folder";
}

QString MountIconName(const std::string& path) {
    if (path == "/") return "drive-harddisk";
    switch (DriveType(path)) {
    case DRIVE_REMOVABLE: return "drive-removable-media";
    case DRIVE_CDROM: return "media-optical";
    case DRIVE_REMOTE: return "folder-remote";
    default: return "drive-harddisk";
    }
}

} // namespace

QMimeType MimeTypeForName(const std::string& name) {
    // Shared by the GUI thread and the list's background fill, which sorts by type.
    static std::mutex mutex;
    static QHash<QByteArray, QMimeType> cache;
    static const QMimeDatabase db;
    const QByteArray ext = QByteArray::fromStdString(ExtensionOf(name));
    std::lock_guard lock(mutex);
    const auto it = cache.constFind(ext);
    if (it != cache.constEnd()) return *it;
    return cache[ext] = db.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(name)),
                                           QMimeDatabase::MatchExtension);
}

QString FileTypeText(const ShellItem& item) {
    static const QMimeDatabase db;
    if (item.IsDirectory()) {
        static const QString folder = db.mimeTypeForName("inode/directory").comment();
        return folder;
    }
    // Comments are looked up in translations each time: one per extension is enough (sorting by
    // type asks for every item many times). One cache per thread: the list sorts off the GUI thread.
    thread_local QHash<QByteArray, QString> cache;
    const std::string name = item.kind == ItemKind::TrashEntry ? BaseName(item.bytes) : item.bytes;
    const QByteArray ext = QByteArray::fromStdString(ExtensionOf(name));
    const auto it = cache.constFind(ext);
    if (it != cache.constEnd()) return *it;
    return cache[ext] = MimeTypeForName(name).comment();
}

QString IconName(const ItemIdList& absolute, bool open) {
    if (absolute.IsNil()) return kGenericIcon;
    if (absolute.IsEmpty()) return "user-desktop";
    const ShellItem item = absolute.LastItem();
    switch (item.kind) {
    case ItemKind::Virtual:
        if (item.folder == VirtualFolder::Home) return "user-home";
        if (item.folder == VirtualFolder::Computer) return "computer";
        return TrashEntries().empty() ? "user-trash" : "user-trash-full";
    case ItemKind::Mount:
        return MountIconName(item.bytes);
    case ItemKind::TrashEntry:
        return item.IsDirectory() ? QString("folder") : FileIconName(BaseName(item.bytes));
    case ItemKind::File:
        return item.IsDirectory() ? FolderIconName(ItemPath(absolute), open) : FileIconName(item.bytes);
    }
    return kGenericIcon;
}

int SystemImageList::IndexOf(const QString& iconName) {
    auto& list = ImageList();
    const auto it = list.index.constFind(iconName);
    return it != list.index.constEnd() ? *it : list.Add(iconName);
}

QIcon SystemImageList::Icon(int index) {
    auto& list = ImageList();
    if (index < 0 || index >= static_cast<int>(list.icons.size())) index = 0;
    return list.icons[static_cast<std::size_t>(index)];
}

QString SystemImageList::Name(int index) {
    auto& list = ImageList();
    if (index < 0 || index >= static_cast<int>(list.names.size())) return {};
    return list.names[static_cast<std::size_t>(index)];
}

int SystemImageList::Count() { return static_cast<int>(ImageList().names.size()); }

QIcon SystemImageList::Overlay(int overlay) {
    ImageList();
    if (overlay == kOverlayShare) return QIcon::fromTheme("emblem-shared");
    if (overlay == kOverlayLink) return QIcon::fromTheme("emblem-symbolic-link");
    return {};
}

int IconIndex(const ItemIdList& absolute, bool open) { return SystemImageList::IndexOf(IconName(absolute, open)); }

} // namespace platform::shell
