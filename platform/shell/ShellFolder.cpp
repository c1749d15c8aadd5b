// The namespace's folders: binding, enumeration, attributes, names, order and renaming.
#include "platform/shell/ShellFolder.h"

#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/Trash.h"
#include "platform/shell/Volumes.h"

#include <QCollator>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

// How far a walk of an item list has got: the folder kind and, for Desktop and FileSystem, its
// path; Computer and Trash keep an empty path.
struct Place {
    ShellFolder::Kind kind = ShellFolder::Kind::Desktop;
    std::string path;
};

// Follows the first count items of list from the desktop; false for a list that cannot name a place.
bool Walk(const ItemIdList& list, int count, Place& place) {
    // The desktop's path may be empty, and then File items directly under it are refused below.
    place = {ShellFolder::Kind::Desktop, DesktopFolderPath()};
    for (int i = 0; i < count; ++i) {
        const ShellItem item = list.Decode(i);
        switch (item.kind) {
        case ItemKind::Virtual:
            // Home, Computer and Trash are only valid directly under the desktop.
            if (place.kind != ShellFolder::Kind::Desktop) return false;
            if (item.folder == VirtualFolder::Home) place = {ShellFolder::Kind::FileSystem, HomePath()};
            else if (item.folder == VirtualFolder::Computer) place = {ShellFolder::Kind::Computer, {}};
            else place = {ShellFolder::Kind::Trash, {}};
            break;
        case ItemKind::Mount:
            // Mount items hold a full mount path, so they replace the path rather than extend it;
            // [Computer][Mount "/media/usb"][File "docs"] ends at "/media/usb/docs".
            if (place.kind != ShellFolder::Kind::Computer) return false;
            place = {ShellFolder::Kind::FileSystem, item.bytes};
            break;
        case ItemKind::File:
            // File items extend a Desktop or FileSystem path only; under Computer or Trash, or a
            // pathless desktop, the list names nothing.
            if (place.path.empty() || (place.kind != ShellFolder::Kind::FileSystem && place.kind != ShellFolder::Kind::Desktop))
                return false;
            place = {ShellFolder::Kind::FileSystem, JoinPath(place.path, item.bytes)};
            break;
        case ItemKind::TrashEntry:
            if (place.kind != ShellFolder::Kind::Trash) return false;
            // Trash entries carry their own full path in bytes.
            place = {ShellFolder::Kind::FileSystem, item.bytes};
            break;
        }
    }
    return true;
}

bool IsHiddenName(const std::string& name) { return !name.empty() && name[0] == '.'; }

bool IsFolderItem(const ShellItem& item) {
    return item.kind == ItemKind::Virtual || item.kind == ItemKind::Mount || item.IsDirectory();
}

bool WantItem(const ShellItem& item, unsigned flags) {
    // Picks the SHCONTF bit that matches the item: virtual, mount and directory items need
    // SHCONTF_FOLDERS, the rest SHCONTF_NONFOLDERS.
    return (flags & (IsFolderItem(item) ? SHCONTF_FOLDERS : SHCONTF_NONFOLDERS)) != 0;
}

// Seconds and nanoseconds combined into one count of nanoseconds since the epoch.
std::int64_t TimeNs(const struct timespec& ts) { return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec; }

// The item of entry name in the open folder dirFd; false when it vanished.
bool StatAt(int dirFd, const std::string& name, ShellItem& item) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::uint8_t flags = 0;
    if (S_ISLNK(st.st_mode)) {
        flags |= ifLink;
        struct stat target {};
        // A link whose target cannot be stat'd keeps its own stat, so a dangling link is a
        // non-directory with the link's size.
        if (::fstatat(dirFd, name.c_str(), &target, 0) == 0) st = target;
    }
    if (S_ISDIR(st.st_mode)) flags |= ifDirectory;
    // Folders carry zeros, so a folder whose contents change keeps its byte form.
    const bool dir = (flags & ifDirectory) != 0;
    item = ShellItem::File(name, flags, dir ? 0 : static_cast<std::uint64_t>(st.st_size), dir ? 0 : TimeNs(st.st_mtim));
    return true;
}

HResult EnumFolder(const std::string& path, unsigned flags, std::vector<ItemIdList>& items, const ShellFolder::EnumProgress& progress) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return FromErrno(errno);
    // The stream's descriptor lets each entry be stat'd relative to the open folder.
    const int fd = ::dirfd(dir.get());
    for (std::size_t read = 1;; ++read) {
        // Every 256th read, counting skipped entries, the callback gets the number of items kept
        // so far, which includes anything already in items.
        if (progress && read % 256 == 0 && !progress(items.size())) return FromErrno(ECANCELED);
        // readdir returns null both at the end and on error; errno is cleared first so 0 after
        // null means the end.
        errno = 0;
        const dirent* e = ::readdir(dir.get());
        if (!e) return errno ? FromErrno(errno) : S_OK;
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Dot-names count as hidden, as IsHiddenName defines.
        if (IsHiddenName(name) && !(flags & SHCONTF_INCLUDEHIDDEN)) continue;
        ShellItem item;
        // An entry removed between readdir and the stat is dropped without failing the
        // enumeration.
        if (StatAt(fd, name, item) && WantItem(item, flags)) items.push_back(ItemIdList::Of(item));
    }
}

QCollator& NameCollator() {
    // Qt's C locale collates by code points only (no numeric mode): sessions without a locale
    // sort as English ones do.
    // One per thread: a collator is not shared between threads.
    thread_local QCollator collator = [] {
        const QLocale system = QLocale::system();
        // With a numeric mode, "file2" sorts before "file10".
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        c.setNumericMode(true);
        return c;
    }();
    return collator;
}

// Collapses a difference to -1, 0 or 1.
int Sign(long long v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Virtual items first (Home, Computer, Trash), then the rest.
int Rank(const ShellItem& item) { return item.kind == ItemKind::Virtual ? static_cast<int>(item.folder) : 10; }

void ShowRefusal(QWidget* window, const QString& text) {
    // The window only decides whether the box is shown.
    if (window) ShowMessageBox(text.toStdString(), "Rename", MsgBoxButtons::OK);
}

} // namespace

std::string HomePath() { return platform::HomeFolder(); }

std::string DesktopFolderPath() {
    // The Qt path is turned back into raw bytes so it compares byte for byte with HomePath.
    const std::string desktop = EncodeName(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    struct stat st {};
    // An empty result leaves the desktop with only its virtual items.
    if (desktop.empty() || desktop == HomePath() || ::stat(desktop.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
    return desktop;
}

QString DecodeName(const std::string& bytes) { return QFile::decodeName(QByteArray::fromStdString(bytes)); }
std::string EncodeName(const QString& name) { return QFile::encodeName(name).toStdString(); }

std::string ItemPath(const ItemIdList& absolute) {
    Place place;
    // An empty (not nil) list walks zero items and yields the desktop folder's path.
    if (absolute.IsNil() || !Walk(absolute, absolute.Count(), place)) return {};
    return place.kind == ShellFolder::Kind::Computer || place.kind == ShellFolder::Kind::Trash ? std::string() : place.path;
}

bool StatItem(const std::string& path, const std::string& name, ShellItem& item) {
    // AT_FDCWD makes a relative path resolve against the current directory.
    if (!StatAt(AT_FDCWD, JoinPath(path, name), item)) return false;
    // StatAt named the item with the joined path; the item keeps only the entry name.
    item.bytes = name;
    return true;
}

bool HasSubfolder(const std::string& path) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    if (!dir) return false;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // d_type settles most entries without a stat.
        if (e->d_type == DT_DIR) return true;
        struct stat st {};
        // Entries of unknown type and links are stat'd through the link, so a link to a folder
        // counts.
        if ((e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) && ::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) == 0 &&
            S_ISDIR(st.st_mode))
            return true;
    }
    return false;
}

HResult ParsePath(const std::string& path, ItemIdList& out) {
    out = {};
    if (path == "computer:///") return (out = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer))), S_OK;
    if (path == "trash:///") return (out = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash))), S_OK;
    if (path.empty() || path[0] != '/') return FromErrno(ENOENT);
    // Clean lexically: repeated and trailing '/', "." and "..".
    std::vector<std::string> parts;
    // Running to pos == size handles the last segment: "/a//b/../c/." leaves parts "a", "c" and
    // cleans to "/a/c".
    for (std::size_t pos = 0; pos <= path.size();) {
        const std::size_t end = std::min(path.find('/', pos), path.size());
        const std::string part = path.substr(pos, end - pos);
        if (part == "..") {
            // ".." at the root is dropped, so "/.." cleans to "/"; links are not consulted.
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string clean;
    for (const auto& p : parts) clean += "/" + p;
    // A path of only '/', "." and ".." cleans to the root.
    if (clean.empty()) clean = "/";

    const std::string home = HomePath();
    std::string base;
    ItemIdList list;
    // The '/' after home keeps "/home/u2" from matching a home of "/home/u"; a home of "/" is
    // skipped so not every path falls under Home.
    if (!home.empty() && home != "/" && (clean == home || clean.compare(0, home.size() + 1, home + "/") == 0)) {
        base = home;
        list = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Home));
    } else {
        base = "/";
        // The longest matching mount wins: with volumes "/media" and "/media/usb", "/media/usb/x"
        // gets base "/media/usb"; "/" is the fallback.
        for (const Volume& v : ListedVolumes())
            if (v.path.size() > base.size() && (clean == v.path || clean.compare(0, v.path.size() + 1, v.path + "/") == 0))
                base = v.path;
        list = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer)).Append(ShellItem::Mount(base));
    }
    struct stat st {};
    // The base itself is checked here; only the segments after it are added as items.
    if (::stat(base.c_str(), &st) != 0) return FromErrno(errno);
    std::string at = base;
    // Segment scanning starts just past the base and its '/'.
    std::size_t pos = base == "/" ? 1 : base.size() + 1;
    while (pos < clean.size()) {
        const std::size_t end = std::min(clean.find('/', pos), clean.size());
        const std::string name = clean.substr(pos, end - pos);
        ShellItem item;
        // Each segment is stat'd in turn, so the list's items carry current flags, size and time.
        if (!StatItem(at, name, item)) return FromErrno(errno ? errno : ENOENT);
        list = list.Append(item);
        at = JoinPath(at, name);
        pos = end + 1;
    }
    out = list;
    return S_OK;
}

ShellFolder::ShellFolder(Kind kind, ItemIdList pidl, std::string path)
    : kind_(kind), pidl_(std::move(pidl)), path_(std::move(path)) {}

std::shared_ptr<ShellFolder> ShellFolder::Desktop() {
    // The desktop's pidl is the empty list.
    return std::make_shared<ShellFolder>(Kind::Desktop, ItemIdList::Empty(), DesktopFolderPath());
}

HResult ShellFolder::Bind(const ItemIdList& absolute, std::shared_ptr<ShellFolder>& out) {
    out.reset();
    if (absolute.IsNilOrEmpty()) return (out = Desktop()), S_OK;
    Place place;
    // A list that cannot name a place fails with E_FAIL, not an errno.
    if (!Walk(absolute, absolute.Count(), place)) return E_FAIL;
    // Only file-system places are checked on disk: they must exist and be folders.
    if (place.kind == Kind::FileSystem) {
        struct stat st {};
        if (::stat(place.path.c_str(), &st) != 0) return FromErrno(errno);
        if (!S_ISDIR(st.st_mode)) return FromErrno(ENOTDIR);
    }
    // The folder keeps the absolute list it was bound from.
    out = std::make_shared<ShellFolder>(place.kind, absolute, place.path);
    return S_OK;
}

HResult ShellFolder::BindToObject(const ItemIdList& relative, std::shared_ptr<ShellFolder>& out) const {
    return Bind(pidl_.Concat(relative), out);
}

std::string ShellFolder::ChildPath(const ShellItem& item) const {
    switch (item.kind) {
    // Files under a folder without a path (Computer, Trash, a pathless desktop) have none either.
    case ItemKind::File: return path_.empty() ? std::string() : JoinPath(path_, item.bytes);
    case ItemKind::Mount:
    case ItemKind::TrashEntry: return item.bytes;
    // Computer and Trash have no single path.
    case ItemKind::Virtual: return item.folder == VirtualFolder::Home ? HomePath() : std::string();
    }
    return {};
}

HResult ShellFolder::EnumObjects(unsigned flags, std::vector<ItemIdList>& items, const EnumProgress& progress) const {
    // Results replace, not extend, the caller's vector.
    items.clear();
    switch (kind_) {
    case Kind::Desktop:
        if (flags & SHCONTF_FOLDERS)
            for (VirtualFolder f : {VirtualFolder::Home, VirtualFolder::Computer, VirtualFolder::Trash})
                items.push_back(ItemIdList::Of(ShellItem::Virtual(f)));
        // The virtual items come first; EnumFolder then appends the desktop folder's entries.
        return path_.empty() ? S_OK : EnumFolder(path_, flags, items, progress);
    case Kind::FileSystem:
        return EnumFolder(path_, flags, items, progress);
    case Kind::Computer:
        if (flags & SHCONTF_FOLDERS) {
            // The root is always listed first, then each listed volume; asking only for
            // non-folders yields nothing.
            items.push_back(ItemIdList::Of(ShellItem::Mount("/")));
            for (const Volume& v : ListedVolumes()) items.push_back(ItemIdList::Of(ShellItem::Mount(v.path)));
        }
        return S_OK;
    case Kind::Trash:
        // Trash entries are filtered by folder flag only; SHCONTF_INCLUDEHIDDEN and progress are
        // not used here.
        for (const ShellItem& item : TrashEntries())
            if (WantItem(item, flags)) items.push_back(ItemIdList::Of(item));
        return S_OK;
    }
    return S_OK;
}

std::uint32_t ShellFolder::ItemAttributes(const ShellItem& item, std::uint32_t mask, HResult& hr) const {
    // Bits every folder-like item shares.
    constexpr std::uint32_t folderBits = SFGAO_FOLDER | SFGAO_FILESYSANCESTOR;
    const std::string path = ChildPath(item);
    std::uint32_t a = 0;
    struct stat st {};
    // lstat lets a dangling link still validate; items without a path skip the check, and hr is
    // set only on failure.
    if ((mask & SFGAO_VALIDATE) && !path.empty() && ::lstat(path.c_str(), &st) != 0) {
        hr = FromErrno(errno);
        return 0;
    }
    switch (item.kind) {
    case ItemKind::Virtual:
        if (item.folder == VirtualFolder::Home)
            a = folderBits | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_DROPTARGET | SFGAO_CANLINK | SFGAO_HASPROPSHEET;
        else if (item.folder == VirtualFolder::Computer)
            a = folderBits | SFGAO_HASSUBFOLDER;
        else {
            // The trash is a folder and drop target; it reports subfolders only when asked and a
            // trashed entry is a directory.
            a = SFGAO_FOLDER | SFGAO_DROPTARGET;
            if (mask & SFGAO_HASSUBFOLDER)
                for (const ShellItem& e : TrashEntries()) a |= e.IsDirectory() ? SFGAO_HASSUBFOLDER : 0;
        }
        return a;
    case ItemKind::Mount:
        a = folderBits | SFGAO_FILESYSTEM | SFGAO_HASSUBFOLDER | SFGAO_CANLINK | SFGAO_HASPROPSHEET;
        // A mount the user cannot write is marked read-only instead of a drop target.
        a |= UserCanWrite(path) ? SFGAO_DROPTARGET : SFGAO_READONLY;
        // Every mount but the root counts as removable.
        if (path != "/") a |= SFGAO_REMOVABLE;
        return a;
    case ItemKind::TrashEntry:
        a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANDELETE | SFGAO_HASPROPSHEET;
        if (item.IsDirectory()) a |= folderBits | ((mask & SFGAO_HASSUBFOLDER) && HasSubfolder(path) ? SFGAO_HASSUBFOLDER : 0);
        return a;
    case ItemKind::File:
        break;
    }
    // Cheap bits come from the item itself; disk checks run only for the bits the mask asks for.
    a = SFGAO_FILESYSTEM | SFGAO_CANCOPY | SFGAO_CANLINK | SFGAO_HASPROPSHEET;
    if (item.IsDirectory()) a |= folderBits;
    if (item.IsLink()) a |= SFGAO_LINK;
    if (IsHiddenName(item.bytes)) a |= SFGAO_HIDDEN;
    if ((mask & SFGAO_HASSUBFOLDER) && item.IsDirectory()) {
        // Remote and removable drives are reported as having subfolders without opening them.
        const int drive = DriveType(path);
        if (drive == DRIVE_REMOTE || drive == DRIVE_REMOVABLE || HasSubfolder(path)) a |= SFGAO_HASSUBFOLDER;
    }
    if (mask & (SFGAO_READONLY | SFGAO_DROPTARGET)) {
        const bool writable = UserCanWrite(path);
        if (!writable) a |= SFGAO_READONLY;
        // An executable .desktop file accepts drops as well as a writable folder does.
        const bool desktopApp = !item.IsDirectory() && path.size() > 8 && path.compare(path.size() - 8, 8, ".desktop") == 0 &&
                                ::access(path.c_str(), X_OK) == 0;
        if ((item.IsDirectory() && writable) || desktopApp) a |= SFGAO_DROPTARGET;
    }
    if (mask & (SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE)) {
        struct stat parent {};
        // Moving, renaming and deleting depend on the containing folder; an empty path_ fails the
        // checks, so pathless folders never grant these bits.
        bool may = UserCanWrite(path_) && ::stat(path_.c_str(), &parent) == 0;
        // In a sticky folder only the owner of an entry (or of the folder) may move it.
        if (may && (parent.st_mode & S_ISVTX) && ::geteuid() != 0 && parent.st_uid != ::geteuid())
            may = ::lstat(path.c_str(), &st) == 0 && st.st_uid == ::geteuid();
        if (may) a |= SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE;
    }
    return a;
}

HResult ShellFolder::GetAttributesOf(const std::vector<ItemIdList>& items, std::uint32_t& attrs) const {
    // All bits start set and each item ANDs in its own, so the result is what every item shares;
    // an empty list leaves attrs unchanged.
    std::uint32_t common = 0xFFFFFFFFu;
    for (const ItemIdList& rel : items) {
        if (rel.IsNil()) return E_FAIL;
        const int n = rel.Count();
        if (n == 0) {
            // An empty relative list means the folder itself, which only the desktop describes.
            if (kind_ != Kind::Desktop) return E_FAIL;
            common &= SFGAO_FOLDER | SFGAO_HASSUBFOLDER | SFGAO_FILESYSANCESTOR |
                      (path_.empty() ? 0 : SFGAO_FILESYSTEM | SFGAO_DROPTARGET);
            continue;
        }
        // For a deeper item, its parent is bound and asked, with the same mask, about the last
        // item.
        if (n > 1) {
            std::shared_ptr<ShellFolder> parent;
            if (const HResult hr = BindToObject(rel.First(n - 1), parent); Failed(hr)) return hr;
            // A copy, because the nested call ANDs its result into the value it gets.
            std::uint32_t one = attrs;
            if (const HResult hr = parent->GetAttributesOf({rel.Last()}, one); Failed(hr)) return hr;
            common &= one;
            continue;
        }
        HResult hr = S_OK;
        // The requested bits are passed on as the mask, so costly checks run only when asked for.
        const std::uint32_t one = ItemAttributes(rel.Decode(0), attrs, hr);
        if (Failed(hr)) return hr;
        common &= one;
    }
    // Limits the answer to the bits the caller asked for.
    attrs &= common;
    return S_OK;
}

QString ShellFolder::ItemName(const ShellItem& item) const {
    switch (item.kind) {
    case ItemKind::Virtual:
        return item.folder == VirtualFolder::Home ? "Home" : item.folder == VirtualFolder::Computer ? "Computer" : "Trash";
    case ItemKind::Mount: {
        if (item.bytes == "/") return "File System";
        // A labelled volume shows its label; otherwise the last segment, so "/media/usb" shows
        // "usb".
        for (const Volume& v : ListedVolumes())
            if (v.path == item.bytes && !v.label.isEmpty()) return v.label;
        return DecodeName(BaseName(item.bytes));
    }
    case ItemKind::File:
        return DecodeName(item.bytes);
    case ItemKind::TrashEntry: {
        TrashInfo info;
        // A trash entry shows the base name of its original path, or of its own path when the info
        // cannot be read.
        return DecodeName(BaseName(ReadTrashInfo(item.bytes, info) ? info.originalPath : item.bytes));
    }
    }
    return {};
}

HResult ShellFolder::GetDisplayNameOf(const ItemIdList& item, unsigned flags, QString& name) const {
    name.clear();
    if (item.IsNil()) return E_FAIL;
    // The absolute list is walked to check it and to get the file-system path for parsing names.
    const ItemIdList absolute = pidl_.Concat(item);
    Place place;
    if (!Walk(absolute, absolute.Count(), place)) return E_FAIL;
    // Only the desktop itself has an empty absolute list; its parsing name is its folder path,
    // possibly empty.
    if (absolute.IsEmpty()) {
        name = (flags & SHGDN_FORPARSING) ? DecodeName(path_) : QString("Desktop");
        return S_OK;
    }
    const ShellItem last = absolute.LastItem();
    // Only SHGDN_FORPARSING changes the result; other flags give the same display name.
    if (!(flags & SHGDN_FORPARSING)) {
        name = ItemName(last);
    } else if (last.kind == ItemKind::Virtual && last.folder != VirtualFolder::Home) {
        name = last.folder == VirtualFolder::Computer ? "computer:///" : "trash:///";
    } else {
        // Home, mounts, files and trash entries parse as their walked path.
        name = DecodeName(place.path);
    }
    return S_OK;
}

ShellFolder::CompareKey ShellFolder::KeyOf(int column, const ItemIdList& list) const {
    CompareKey key;
    const int n = list.Count();
    key.items.reserve(static_cast<std::size_t>(n));
    key.names.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        key.items.push_back(list.Decode(i));
        // Every level is named by this folder's ItemName, matching what CompareKeys compares.
        key.names.push_back(ItemName(key.items.back()));
    }
    // Type text is worked out only for column 2 in file-system-backed folders; otherwise it stays
    // empty.
    if (column == 2 && n > 0 && (kind_ == Kind::FileSystem || kind_ == Kind::Desktop)) key.type = FileTypeText(key.items[0]);
    return key;
}

int ShellFolder::CompareKeys(int column, const CompareKey& ka, const CompareKey& kb) const {
    const std::size_t na = ka.items.size(), nb = kb.items.size();
    // Lists compare level by level; the first level that differs decides.
    for (std::size_t i = 0; i < na && i < nb; ++i) {
        const ShellItem &a = ka.items[i], &b = kb.items[i];
        // Virtual items rank by their enum value ahead of all else, which ranks 10.
        int r = Sign(Rank(a) - Rank(b));
        // b minus a, so a folder against a file gives -1 and comes first.
        if (r == 0) r = Sign(int(IsFolderItem(b)) - int(IsFolderItem(a)));
        // Column keys apply only to the first level in file-system-backed folders.
        if (r == 0 && i == 0 && (kind_ == Kind::FileSystem || kind_ == Kind::Desktop)) {
            // Folders carry size and time 0, so among folders these columns tie and names decide.
            if (column == 1) r = a.size < b.size ? -1 : a.size > b.size ? 1 : 0;
            else if (column == 2) r = Sign(NameCollator().compare(ka.type, kb.type));
            else if (column == 3) r = Sign(a.mtimeNs - b.mtimeNs);
        }
        if (r == 0) r = Sign(NameCollator().compare(ka.names[i], kb.names[i]));
        // Bytes break collation ties such as "a" and "A", so 0 comes only from identical names.
        if (r == 0) r = Sign(a.bytes.compare(b.bytes));
        if (r != 0) return r;
    }
    // When every shared level ties, the shorter list, an ancestor, comes first.
    return Sign(static_cast<long long>(na) - static_cast<long long>(nb));
}

int ShellFolder::CompareIDs(int column, const ItemIdList& a, const ItemIdList& b) const {
    // Each call decodes and names both lists anew.
    return CompareKeys(column, KeyOf(column, a), KeyOf(column, b));
}

HResult ShellFolder::SetNameOf(QWidget* window, const ItemIdList& item, const QString& newName, ItemIdList& newItem) const {
    newItem = {};
    // Only direct children of a folder with a path can be renamed.
    if (item.Count() != 1 || path_.empty()) return E_FAIL;
    const ShellItem old = item.Decode(0);
    // Virtual, mount and trash items are not renamed.
    if (old.kind != ItemKind::File) return E_NOTIMPL;
    // The name's own text is the same name: its bytes stay, though the text may not carry them.
    const std::string name = newName == DecodeName(old.bytes) ? old.bytes : EncodeName(newName);
    const QString head = QString("Cannot rename “%1” to “%2”: ").arg(DecodeName(old.bytes), newName);
    // Refused before the disk is touched, failing with EINVAL.
    if (!IsValidEntryName(name)) {
        ShowRefusal(window, head + "a name cannot be empty, “.” or “..”, or contain “/”.");
        return FromErrno(EINVAL);
    }
    // An unchanged name skips the rename but still returns a freshly stat'd item.
    if (name != old.bytes) {
        // A nonzero result is taken as an errno value, shown through strerror and returned.
        if (const int e = RenameNoReplace(JoinPath(path_, old.bytes), JoinPath(path_, name)); e != 0) {
            ShowRefusal(window, head + QString::fromLocal8Bit(std::strerror(e)) + ".");
            return FromErrno(e);
        }
    }
    ShellItem renamed;
    // The stat after renaming gives the new item current flags, size and time.
    if (!StatItem(path_, name, renamed)) return FromErrno(errno ? errno : ENOENT);
    newItem = ItemIdList::Of(renamed);
    return S_OK;
}

} // namespace platform::shell
