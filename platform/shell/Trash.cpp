// The freedesktop trash, written and read in its published layout. A trash folder is used only
// while it passes the checks (a real folder of ours that no one else may write in, and so are its
// files/ and info/; a volume's shared .Trash a real folder with the sticky bit), and everything in
// it is then reached through handles opened from it down, never following a link: on a disk that
// others may write on, a trash folder of theirs, or a link in one, leads nowhere else.
#include "platform/shell/Trash.h"

#include "platform/Entries.h"
#include "platform/Exception.h"
#include "platform/FolderPrivacy.h"
#include "platform/Handle.h"
#include "platform/LockedFile.h"
#include "platform/Mounts.h"
#include "platform/Paths.h"
#include "platform/RemoveTree.h"
#include "platform/UnfinishedEntries.h"
#include "platform/shell/FolderRenames.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Volumes.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::shell {

namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
constexpr std::size_t kMaxInfoBytes = 64 * 1024;
// Why a folder is neither trashed nor restored where a rename would lose what it holds.
constexpr const char* kLosesRenamedFolders = "the disk loses what a folder holds when the folder is renamed";

// Where a trash folder is: the home trash, UID in a volume's shared .Trash, or its .Trash-UID.
enum class Place { Home, Shared, Own };
enum class Found { Absent, Refused, Usable };

// A trash folder that passed the checks, open with its files/ and info/ (either may be missing in
// one we did not make).
struct Trash {
    std::string path;
    std::string topdir; // what a relative Path= is relative to
    Handle folder, files, info;
};

// The top folder of a disk, or of a Btrfs subvolume: a folder on a device of its own that is no
// mount, which `btrfs subvolume create` makes in any folder of the user's. A trash folder sits at
// one of these or is the home trash.
struct Top {
    std::string path;
    bool subvolume = false;
    bool operator==(const Top&) const = default;
};

std::string UidText() { return std::to_string(::getuid()); }

std::string ErrorText(const std::string& path, int err) { return path + ": " + std::strerror(err); }

bool IsRealDirectory(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes folder (and missing parents) with mode; true when it is then a real folder.
bool MakeFolders(const std::string& path, mode_t mode) {
    struct stat st {};
    if (IsRealDirectory(path, st)) return true;
    if (path.empty() || path == "/") return false;
    if (!MakeFolders(DirName(path), 0700)) return false;
    return (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) && IsRealDirectory(path, st);
}

// Opens name in the folder open at dirFd (path: its path, for the line) when it is a private
// folder of ours, without following a link; makes it first (mode 0700) when make is set.
// Absent with why set when it could not be made.
Found OpenPrivate(int dirFd, const char* name, const std::string& path, bool make, Handle& out, std::string& why) {
    const int made = !make || ::mkdirat(dirFd, name, 0700) == 0 ? 0 : errno;
    Handle fd(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd) {
        const int err = errno;
        if (err == ENOENT) {
            if (made != 0 && made != EEXIST) why = "no trash folder can be made at " + ErrorText(path, made);
            return Found::Absent;
        }
        const bool known = ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        why = known ? NotPrivateFolder(path, st) : std::string();
        if (why.empty()) why = ErrorText(path, err);
        return Found::Refused;
    }
    if (::fstat(fd.Get(), &st) != 0) {
        why = ErrorText(path, errno);
        return Found::Refused;
    }
    why = NotPrivateFolder(path, st);
    if (!why.empty()) return Found::Refused;
    out = std::move(fd);
    return Found::Usable;
}

// Opens the trash folder name in the folder open at dirFd, with its files/ and info/, into t.
Found OpenTrashAt(int dirFd, const std::string& name, Trash& t, bool make, std::string& why) {
    const Found found = OpenPrivate(dirFd, name.c_str(), t.path, make, t.folder, why);
    if (found != Found::Usable) return found;
    if (OpenPrivate(t.folder.Get(), "files", t.path + "/files", make, t.files, why) == Found::Refused ||
        OpenPrivate(t.folder.Get(), "info", t.path + "/info", make, t.info, why) == Found::Refused)
        return Found::Refused;
    return Found::Usable;
}

// The shared .Trash of the volume open at topFd, when it is a real folder with the sticky bit (no
// one else may then rename or replace what is ours in it). Absent when nothing of ours can be in it.
Found OpenShared(int topFd, const std::string& top, Handle& out, std::string& why) {
    const std::string path = JoinPath(top, ".Trash");
    Handle fd(::openat(topFd, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd) {
        // A link may lead to a folder of ours that we must not use; a file holds nothing of ours.
        if (::fstatat(topFd, ".Trash", &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return Found::Absent;
        why = path + " is a symbolic link";
        return Found::Refused;
    }
    if (::fstat(fd.Get(), &st) != 0) return Found::Absent;
    if ((st.st_mode & S_ISVTX) == 0) {
        struct stat mine {};
        if (::fstatat(fd.Get(), UidText().c_str(), &mine, AT_SYMLINK_NOFOLLOW) != 0) return Found::Absent;
        why = path + " has no sticky bit (mode " + ModeText(st.st_mode) + ")";
        return Found::Refused;
    }
    out = std::move(fd);
    return Found::Usable;
}

bool Exists(int dirFd, const std::string& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// Why others could rename the trash folder at path away and put another folder of the user's in
// its place: a folder from the one that holds it up to the disk's top folder (above, nearest
// first, each open with its path) is another user's, or others may write in it without the
// sticky bit. Empty when none is.
std::string WhyReplaceable(const std::string& path, const std::vector<std::pair<int, std::string>>& above) {
    for (const auto& [fd, at] : above) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) return ErrorText(at, errno);
        if (const std::string why = OthersMayRenameIn(at, st); !why.empty()) return ReplaceableReason(path, why);
    }
    return std::string();
}

// Whether a disk is mounted at the folder at path (mounted: what StatusAt said of it); where the
// system does not say, the mount table does.
bool MountedAt(const std::string& path, Mounted mounted) {
    if (mounted != Mounted::Unknown) return mounted == Mounted::Yes;
    const std::vector<std::string> points = MountPoints();
    return std::find(points.begin(), points.end(), path) != points.end();
}

// The top of the disk or subvolume that holds the folder at real (a real path): the first folder
// on the way up that is a mount point, or whose parent is on another device. Judged by folders
// alone: a file on an overlay shows the device of the layer that holds it. False with errno set.
bool TopOf(const std::string& real, Top& top) {
    std::string at = real;
    struct stat st {};
    EntryId id;
    Mounted mounted = Mounted::Unknown;
    if (!StatusAt(AT_FDCWD, at, st, id, &mounted)) return false;
    for (;;) {
        if (at == "/" || MountedAt(at, mounted)) {
            top = {at, false};
            return true;
        }
        const std::string up = DirName(at);
        struct stat upSt {};
        Mounted upMounted = Mounted::Unknown;
        if (!StatusAt(AT_FDCWD, up, upSt, id, &upMounted)) return false;
        if (upSt.st_dev != st.st_dev) {
            top = {at, true};
            return true;
        }
        at = up;
        mounted = upMounted;
    }
}

// A top folder open, with the folders that others must not be able to rename it in: for a
// subvolume, each from the one that holds it up to its disk's top, nearest first, with its path.
// A disk's top is a mount point, which no one renames.
struct OpenTop {
    Handle fd;
    std::vector<std::pair<Handle, std::string>> above;
};

// Opens the top of the subvolume at path through handles from its disk's top down, never
// following a link; false when it is no longer a subvolume's top.
bool OpenSubvolumeTop(const std::string& path, OpenTop& out) {
    if (path.size() < 2 || path[0] != '/') return false;
    std::vector<std::string> names;
    std::string at = path;
    for (;;) {
        names.push_back(BaseName(at));
        at = DirName(at);
        struct stat st {};
        EntryId id;
        Mounted mounted = Mounted::Unknown;
        if (!StatusAt(AT_FDCWD, at, st, id, &mounted) || !S_ISDIR(st.st_mode)) return false;
        if (at == "/" || MountedAt(at, mounted)) break;
    }
    Handle folder(::open(at.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    std::vector<std::pair<Handle, std::string>> above;
    struct stat parent {};
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        Handle next(::openat(folder.Get(), name->c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next || ::fstat(folder.Get(), &parent) != 0) return false;
        const std::string below = JoinPath(at, *name);
        above.emplace_back(std::move(folder), at);
        folder = std::move(next);
        at = below;
    }
    struct stat st {};
    EntryId id;
    Mounted mounted = Mounted::Unknown;
    if (!StatusAt(folder.Get(), std::string(), st, id, &mounted) || MountedAt(path, mounted) || st.st_dev == parent.st_dev)
        return false;
    std::reverse(above.begin(), above.end());
    out.fd = std::move(folder);
    out.above = std::move(above);
    return true;
}

bool OpenTopFolder(const Top& top, OpenTop& out) {
    if (top.subvolume) return OpenSubvolumeTop(top.path, out);
    out.fd = Handle(::open(top.path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return static_cast<bool>(out.fd);
}

// Opens (make: makes) the trash folder at place into t; top is the volume's top folder. A trash
// folder on a volume is used only where no one else can put another folder in its place.
Found OpenTrash(Place place, const Top& top, bool make, Trash& t, std::string& why) {
    if (place == Place::Home) {
        t.path = HomeTrashPath();
        t.topdir = DirName(t.path);
        if (make && !MakeFolders(t.topdir, 0700)) {
            why = "no trash folder can be made at " + ErrorText(t.path, errno);
            return Found::Absent;
        }
        // The folders above the home trash are the user's own to lay out.
        const Handle parent(::open(t.topdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        return parent ? OpenTrashAt(parent.Get(), BaseName(t.path), t, make, why) : Found::Absent;
    }
    t.topdir = top.path;
    OpenTop opened;
    const bool topOpen = OpenTopFolder(top, opened);
    const int topFd = opened.fd.Get();
    std::vector<std::pair<int, std::string>> above = {{topFd, top.path}};
    for (const auto& [fd, at] : opened.above) above.emplace_back(fd.Get(), at);
    if (place == Place::Own) {
        const std::string name = ".Trash-" + UidText();
        t.path = JoinPath(top.path, name);
        if (!topOpen || (!make && !Exists(topFd, name))) return Found::Absent;
        why = WhyReplaceable(t.path, above);
        return why.empty() ? OpenTrashAt(topFd, name, t, make, why) : Found::Refused;
    }
    t.path = JoinPath(top.path, ".Trash") + "/" + UidText();
    if (!topOpen) return Found::Absent;
    Handle shared;
    const Found found = OpenShared(topFd, top.path, shared, why);
    if (found != Found::Usable) return found;
    const bool exists = Exists(shared.Get(), UidText());
    if (!make && !exists) return Found::Absent;
    above.insert(above.begin(), {shared.Get(), JoinPath(top.path, ".Trash")});
    why = WhyReplaceable(t.path, above);
    // Nothing of ours is there to pass over: the volume's .Trash-UID is tried next.
    if (!why.empty()) return exists ? Found::Refused : Found::Absent;
    return OpenTrashAt(shared.Get(), UidText(), t, make, why);
}

// The line for a trash folder passed over, said once on stderr and the caller's to show.
std::string PassOver(const std::string& trash, const std::string& why) {
    const bool itself = why.compare(0, trash.size() + 1, trash + " ") == 0;
    std::string line = "the trash folder " + trash + " is passed over: " + (itself ? "it" + why.substr(trash.size()) : why);
    SayOnce(line);
    return line;
}

// Where trash folders may be, besides the home trash, is one rule for every call: at the top of a
// local disk mounted where Computer lists disks (an overlay there too: a container's root the user
// mounted holds files as any disk does), and at the top of a Btrfs subvolume in those places. A
// network disk may not answer, and a system disk holds nothing of the user's.
constexpr const char* kListedPlaces = "in the home folder or below /media, /run/media or /mnt";

// Why no trash folder may be on the disk mounted at m; empty when one may.
std::string WhyNoTrashOn(const Mount& m) {
    const std::string disk = "no trash folder is kept on its disk " + m.root;
    if (!InListedPlace(m.root)) return disk + ", which is not mounted " + kListedPlaces;
    if (DriveTypeOf(m.fileSystem, m.device, m.root) == DRIVE_REMOTE) return disk + ", a network disk";
    if (IsSystemFileSystem(m.fileSystem) && m.fileSystem != "overlay")
        return disk + ", a system disk (" + m.fileSystem.toStdString() + ")";
    return std::string();
}

// Why no trash folder may be at top; empty when one may.
std::string WhyNoTrashAt(const Top& top) {
    if (top.subvolume)
        return InListedPlace(top.path) ? std::string()
                                       : "no trash folder is kept in its Btrfs subvolume " + top.path + ", which is not " + kListedPlaces;
    const std::optional<Mount> mount = MountAt(top.path);
    return mount ? WhyNoTrashOn(*mount) : "no trash folder is kept on its disk " + top.path + ", which the system does not list";
}

// A subvolume's top is in no mount table: those that Move to Trash used are noted in the state
// folder, a percent-encoded path a line, for the Trash to find them again.
constexpr const char* kSubvolumesName = "trash-subvolumes";

std::vector<std::string> NotedSubvolumes() {
    std::vector<std::string> out;
    try {
        const std::optional<std::string> text = ReadWholeFile(TrashSubvolumesFile());
        std::istringstream lines(text.value_or(std::string()));
        for (std::string line, path; std::getline(lines, line);)
            if (PercentDecode(line, path) && path.size() > 1 && path[0] == '/') out.push_back(path);
    } catch (const platform::Exception&) {
        // No state folder, or a file that cannot be read: nothing is noted.
    }
    return out;
}

// Notes path among the subvolumes' tops. A noted top whose folder is there without it has gone
// and is left out; one whose disk is away is kept. False, with why, when it cannot be noted.
bool NoteSubvolume(const std::string& path, std::string& why) {
    try {
        UpdateFile(TrashSubvolumesFile(), [&](const std::string& current) -> std::optional<std::string> {
            std::istringstream lines(current);
            std::string kept;
            bool known = false, dropped = false;
            for (std::string line, noted; std::getline(lines, line);) {
                if (!PercentDecode(line, noted) || noted.empty()) continue;
                struct stat st {};
                if (noted != path && ::lstat(noted.c_str(), &st) != 0 && errno == ENOENT && ::lstat(DirName(noted).c_str(), &st) == 0) {
                    dropped = true;
                    continue;
                }
                known = known || noted == path;
                kept += line + "\n";
            }
            if (known && !dropped) return std::nullopt;
            return known ? kept : kept + PercentEncodePath(path) + "\n";
        });
        return true;
    } catch (const platform::Exception& e) {
        why = "the subvolume " + path + " cannot be noted for the Trash to list what goes there: " + e.Message();
        return false;
    }
}

// Every top folder that may hold trash folders by the rule: those of the disks, then the noted
// subvolumes that still are such tops.
std::vector<Top> TrashTops() {
    std::vector<Top> tops;
    for (const Mount& m : Mounts())
        if (WhyNoTrashOn(m).empty()) tops.push_back({m.root, false});
    for (const std::string& path : NotedSubvolumes()) {
        const Top top {path, true};
        const bool known = std::any_of(tops.begin(), tops.end(), [&](const Top& t) { return t.path == path; });
        OpenTop opened;
        if (!known && WhyNoTrashAt(top).empty() && OpenSubvolumeTop(path, opened)) tops.push_back(top);
    }
    return tops;
}

// Whether the rule allows trash folders at top.path, as TrashTops would give it; sets whether it
// is a subvolume's.
bool AllowedTop(Top& top) {
    if (const std::optional<Mount> mount = MountAt(top.path)) {
        top.subvolume = false;
        return WhyNoTrashOn(*mount).empty();
    }
    const std::vector<std::string> noted = NotedSubvolumes();
    OpenTop opened;
    top.subvolume = true;
    return std::find(noted.begin(), noted.end(), top.path) != noted.end() && WhyNoTrashAt(top).empty() &&
           OpenSubvolumeTop(top.path, opened);
}

// Every trash folder that is there and passes the checks: the home trash, then those at the tops
// the rule allows. Each one passed over adds its line to refused.
std::vector<Trash> OpenTrashes(std::vector<std::string>& refused) {
    std::vector<Trash> out;
    const auto add = [&](Place place, const Top& top) {
        Trash t;
        std::string why;
        const Found found = OpenTrash(place, top, false, t, why);
        if (found == Found::Usable) out.push_back(std::move(t));
        else if (found == Found::Refused) refused.push_back(PassOver(t.path, why));
    };
    add(Place::Home, {});
    for (const Top& top : TrashTops()) {
        add(Place::Shared, top);
        add(Place::Own, top);
    }
    return out;
}

// The trash folder of an entry (a path TRASH/files/NAME that TrashEntries gave), checked and open
// with its files/ and info/, and NAME. A trash folder passed over fails with EPERM and its line;
// one where the rule allows none, with ENOENT and why.
HResult OpenTrashOf(const std::string& entryPath, Trash& t, std::string& name, std::string* why) {
    const std::string files = DirName(entryPath), trash = DirName(files);
    name = BaseName(entryPath);
    if (BaseName(files) != "files" || name.empty() || name == "." || name == "..") return FromErrno(EINVAL);
    Place place;
    Top top;
    if (trash == HomeTrashPath()) {
        place = Place::Home;
    } else if (BaseName(trash) == ".Trash-" + UidText()) {
        place = Place::Own;
        top.path = DirName(trash);
    } else if (BaseName(trash) == UidText() && BaseName(DirName(trash)) == ".Trash") {
        place = Place::Shared;
        top.path = DirName(DirName(trash));
    } else {
        return FromErrno(EINVAL);
    }
    if (place != Place::Home && !AllowedTop(top)) {
        if (why) *why = "the trash folder " + trash + " is not one the Trash lists";
        return FromErrno(ENOENT);
    }
    std::string reason;
    switch (OpenTrash(place, top, false, t, reason)) {
    case Found::Usable: return t.files && t.info ? S_OK : FromErrno(ENOENT);
    case Found::Absent: return FromErrno(ENOENT);
    case Found::Refused: break;
    }
    const std::string line = PassOver(t.path, reason);
    if (why) *why = line;
    return FromErrno(EPERM);
}

// A trash name for name that leaves room for the info suffix and a number within NAME_MAX.
std::string TrashBaseName(std::string name) {
    const std::size_t room = NAME_MAX - std::char_traits<char>::length(kInfoSuffix) - 8;
    if (name.size() > room) {
        name.resize(room);
        // Do not leave half a UTF-8 sequence at the end.
        while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
        if (!name.empty() && static_cast<unsigned char>(name.back()) >= 0xC0) name.pop_back();
    }
    return name;
}

std::string LocalTimeText() {
    return QDateTime::currentDateTime().toString("yyyy-MM-ddTHH:mm:ss").toStdString();
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Claims a free name in t: creates info/NAME.trashinfo exclusively; returns NAME, or empty with err set.
std::string ClaimInfoFile(const Trash& t, const std::string& base, Handle& fd, int& err) {
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        struct stat st {};
        if (::fstatat(t.files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
        fd = Handle(::openat(t.info.Get(), (name + kInfoSuffix).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) return name;
        if (errno != EEXIST) break;
    }
    err = errno ? errno : EEXIST;
    return {};
}

// Reads info/NAME.trashinfo of t: a regular file, never through a link.
bool ReadInfoAt(const Trash& t, const std::string& name, TrashInfo& info) {
    const Handle fd(::openat(t.info.Get(), (name + kInfoSuffix).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    QByteArray data(kMaxInfoBytes, Qt::Uninitialized);
    qsizetype size = 0;
    while (size < data.size()) {
        const ssize_t n = ::read(fd.Get(), data.data() + size, static_cast<std::size_t>(data.size() - size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        size += n;
    }
    if (size == 0) return false;
    data.resize(size);
    bool inGroup = false, havePath = false;
    for (const QByteArray& raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup) continue;
        if (line.startsWith("Path=")) {
            std::string path;
            if (!PercentDecode(line.mid(5).toStdString(), path) || path.empty()) return false;
            info.originalPath = path[0] == '/' ? path : JoinPath(t.topdir, path);
            havePath = true;
        } else if (line.startsWith("DeletionDate=")) {
            info.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
    return havePath;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The entry an info file's name is of ("NAME.trashinfo"); empty when it is no info file's name.
std::string EntryOfInfo(const std::string& infoName) {
    const std::size_t suffix = std::char_traits<char>::length(kInfoSuffix);
    const bool info = infoName.size() > suffix && infoName.compare(infoName.size() - suffix, suffix, kInfoSuffix) == 0;
    return info ? infoName.substr(0, infoName.size() - suffix) : std::string();
}

// Removes every entry of t, each info file only once its entry is gone, and the info files whose
// entry is gone already. A line for each entry that stays goes to stays. 0 or the first errno.
int EmptyTrashFolder(const Trash& t, std::vector<std::string>& stays) {
    int first = 0;
    const auto failed = [&](int err, const std::string& line) {
        if (first == 0) first = err;
        stays.push_back(line + ": " + std::strerror(err));
    };
    std::vector<std::string> names;
    if (t.files) {
        if (const int e = FolderNames(t.files.Get(), names); e != 0) failed(e, t.path + "/files cannot be read");
        for (const std::string& name : names) {
            Removal removal;
            removal.own = OwnFolders::MadeWritable;
            if (const int e = RemoveTreeAt(t.files.Get(), name, removal); e != 0) {
                TrashInfo info;
                const std::string shown = "“" + (ReadInfoAt(t, name, info) ? BaseName(info.originalPath) : name) + "”";
                if (const std::string mounted = MountedText(t.path + "/files/" + name, removal); !mounted.empty()) {
                    if (first == 0) first = e;
                    stays.push_back(shown + " " + mounted);
                } else {
                    failed(e, shown + " cannot be deleted");
                }
                continue;
            }
            if (t.info) ::unlinkat(t.info.Get(), (name + kInfoSuffix).c_str(), 0);
        }
    }
    if (t.info) {
        names.clear();
        if (const int e = FolderNames(t.info.Get(), names); e != 0) failed(e, t.path + "/info cannot be read");
        for (const std::string& name : names) {
            const std::string entry = EntryOfInfo(name);
            if (!entry.empty() && t.files && Exists(t.files.Get(), entry)) continue;
            if (const int e = RemoveTreeAt(t.info.Get(), name); e != 0) failed(e, t.path + "/info/" + name + " cannot be deleted");
        }
    }
    ::unlinkat(t.folder.Get(), "directorysizes", 0);
    return first;
}

} // namespace

std::string HomeTrashPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return JoinPath(data, "Trash");
    return HomePath() + "/.local/share/Trash";
}

std::vector<std::string> TrashVolumes() {
    std::vector<std::string> out;
    for (const Top& top : TrashTops()) out.push_back(top.path);
    return out;
}

std::string TrashSubvolumesFile() { return LogFolder() + "/" + kSubvolumesName; }

std::vector<std::string> TrashPlaces(const std::vector<std::string>& volumes) {
    std::vector<std::string> places = {HomeTrashPath()};
    for (const std::string& top : volumes) {
        places.push_back(JoinPath(top, ".Trash") + "/" + UidText());
        places.push_back(JoinPath(top, ".Trash-" + UidText()));
    }
    return places;
}

std::vector<std::string> TrashFolders() {
    std::vector<std::string> refused, out;
    for (const Trash& t : OpenTrashes(refused)) out.push_back(t.path);
    return out;
}

std::string PercentEncodePath(const std::string& bytes) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool PercentDecode(const std::string& text, std::string& bytes) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

bool ReadTrashInfo(const std::string& entryPath, TrashInfo& info) {
    Trash t;
    std::string name;
    return Succeeded(OpenTrashOf(entryPath, t, name, nullptr)) && ReadInfoAt(t, name, info);
}

std::vector<ShellItem> TrashEntries() {
    std::vector<ShellItem> out;
    std::vector<std::string> refused;
    for (const Trash& t : OpenTrashes(refused)) {
        if (!t.files || !t.info) continue;
        std::vector<std::string> names;
        FolderNames(t.info.Get(), names);
        for (const std::string& infoName : names) {
            const std::string name = EntryOfInfo(infoName);
            struct stat st {};
            if (name.empty() || ::fstatat(t.files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            out.push_back(ShellItem::Trash(t.path + "/files/" + name, S_ISDIR(st.st_mode) ? ifDirectory : 0));
        }
    }
    return out;
}

namespace {
// Moves path into the trash of the disk or subvolume that holds its folder, as MoveToTrash; the
// .trashinfo names original when given (what the entry holds is that file's), else path itself.
// at gets the entry's path in the trash.
HResult TrashAs(const std::string& path, const std::string* original, std::string* at, std::string* why) {
    const std::string item = WithoutTrailingSlash(path);
    const std::string name = BaseName(item), folder = DirName(item);
    if (name.empty() || name == "." || name == ".." || name == "/") return FromErrno(EINVAL);
    const Handle from(::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!from || ::fstatat(from.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return FromErrno(errno);
    const auto refuse = [&](int err, const std::string& reason) {
        if (why) *why = reason;
        return FromErrno(err);
    };
    // A disk mounted in a folder would move into the trash with it, where it could never be
    // emptied.
    const std::string realFolder = RealPath(folder.empty() ? "." : folder), real = JoinPath(realFolder, name);
    if (const std::string mounted = MountAtOrBelow(real); !mounted.empty())
        return refuse(EBUSY, mounted == real ? "it is a mounted disk" : "it holds the mounted disk " + mounted);
    // The trash of the disk or subvolume that holds the entry's folder: a link goes to the trash
    // of the one that holds the link, not of what it leads to.
    Top top, homeTop;
    if (!TopOf(realFolder, top)) return FromErrno(errno);
    Trash t;
    std::string reason, line;
    const Found home = OpenTrash(Place::Home, {}, true, t, reason);
    std::string homeFolder = t.topdir;
    while (homeFolder.size() > 1 && !TopOf(RealPath(homeFolder), homeTop)) homeFolder = DirName(homeFolder);
    const bool homeTrash = top == homeTop;
    if (homeTrash) {
        // What the home trash would hold goes nowhere else.
        if (home == Found::Refused) return refuse(EPERM, PassOver(t.path, reason));
        if (home == Found::Absent || !t.files || !t.info)
            return refuse(EXDEV, reason.empty() ? "the trash folder " + t.path + " cannot be used" : reason);
    } else {
        if (home == Found::Refused) PassOver(t.path, reason);
        if (const std::string no = WhyNoTrashAt(top); !no.empty()) return refuse(EXDEV, no);
        bool found = false;
        for (Place place : {Place::Shared, Place::Own}) {
            t = Trash();
            reason.clear();
            const Found f = OpenTrash(place, top, true, t, reason);
            if (f == Found::Refused) line = PassOver(t.path, reason);
            if ((found = f == Found::Usable && t.files && t.info)) break;
        }
        if (!found) {
            if (!line.empty()) return refuse(EPERM, line);
            return refuse(EXDEV, reason.empty() ? "no trash folder can be made in " + top.path : reason);
        }
        // The Trash finds a subvolume's trash folder only where it was noted.
        if (top.subvolume && !NoteSubvolume(top.path, reason)) return refuse(EIO, reason);
    }
    struct stat tst {}, fst {};
    if (::fstat(t.files.Get(), &tst) != 0 || ::fstat(from.Get(), &fst) != 0 || tst.st_dev != fst.st_dev)
        return refuse(EXDEV, "the trash folder " + t.path + " is on another disk than " + realFolder);
    // The trash itself, or anything inside it, is not trashed again.
    if (item == t.path || item.compare(0, t.path.size() + 1, t.path + "/") == 0) return FromErrno(EINVAL);
    if (S_ISDIR(st.st_mode) && !KeepsRenamedFolders(from.Get())) return refuse(EXDEV, kLosesRenamedFolders);
    Handle info;
    int err = 0;
    const std::string entry = ClaimInfoFile(t, TrashBaseName(original ? BaseName(*original) : name), info, err);
    if (entry.empty()) return FromErrno(err);
    const std::string& shown = original ? *original : real;
    std::string recorded = original ? *original : item;
    if (!homeTrash && top.path != "/" && shown.compare(0, top.path.size() + 1, top.path + "/") == 0)
        recorded = shown.substr(top.path.size() + 1);
    const std::string text = "[Trash Info]\nPath=" + PercentEncodePath(recorded) + "\nDeletionDate=" + LocalTimeText() + "\n";
    const std::string infoName = entry + kInfoSuffix;
    const bool written = WriteAll(info.Get(), text);
    info = Handle();
    if (!written) {
        ::unlinkat(t.info.Get(), infoName.c_str(), 0);
        return FromErrno(EIO);
    }
    if (const int e = RenameNoReplaceAt(from.Get(), name, t.files.Get(), entry); e != 0) {
        ::unlinkat(t.info.Get(), infoName.c_str(), 0);
        // An overlay moves no folder of its lower layer (a container's image) but by copying it.
        return e == EXDEV ? refuse(e, "the disk cannot move it into the trash folder " + t.path + ": " + std::strerror(e)) : FromErrno(e);
    }
    if (at) *at = t.path + "/files/" + entry;
    return S_OK;
}

// The sweep's way into the trash (platform/UnfinishedEntries.h).
bool TrashForSweep(const std::string& path, const std::string& original, std::string& at, std::string& why) {
    const HResult hr = TrashAs(path, &original, &at, &why);
    if (Failed(hr) && why.empty()) why = HResultText(hr);
    return Succeeded(hr);
}
} // namespace

HResult MoveToTrash(const std::string& path, std::string* why) { return TrashAs(path, nullptr, nullptr, why); }

void LendTrashToSweep() { platform::SetSweepTrash(TrashForSweep); }

HResult RestoreFromTrash(const std::string& entryPath, std::string* why) {
    Trash t;
    std::string name;
    if (const HResult hr = OpenTrashOf(entryPath, t, name, why); Failed(hr)) return hr;
    TrashInfo info;
    if (!ReadInfoAt(t, name, info)) return FromErrno(ENOENT);
    const std::string target = WithoutTrailingSlash(info.originalPath);
    const std::string to = BaseName(target), folder = DirName(target);
    if (to.empty() || to == "." || to == ".." || to == "/") return FromErrno(EINVAL);
    if (!MakeFolders(folder, 0777)) return FromErrno(errno ? errno : ENOENT);
    const Handle dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return FromErrno(errno);
    if (struct stat st {}; ::fstatat(t.files.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                           !KeepsRenamedFolders(t.files.Get())) {
        if (why) *why = kLosesRenamedFolders;
        return FromErrno(EXDEV);
    }
    if (const int e = RenameNoReplaceAt(t.files.Get(), name, dir.Get(), to); e != 0) return FromErrno(e);
    ::unlinkat(t.info.Get(), (name + kInfoSuffix).c_str(), 0);
    return S_OK;
}

HResult DeleteFromTrash(const std::string& entryPath, std::string* why) {
    Trash t;
    std::string name;
    if (const HResult hr = OpenTrashOf(entryPath, t, name, why); Failed(hr)) return hr;
    // What the user trashed is the user's to delete, read-only folders of theirs too; its info
    // goes only with it, so that what stays is still listed.
    Removal removal;
    removal.own = OwnFolders::MadeWritable;
    if (const int e = RemoveTreeAt(t.files.Get(), name, removal); e != 0) {
        if (why && removal.mounted) *why = "it " + MountedText(entryPath, removal);
        return FromErrno(e);
    }
    ::unlinkat(t.info.Get(), (name + kInfoSuffix).c_str(), 0);
    return S_OK;
}

HResult RemoveRecursively(const std::string& path, std::string* why) {
    Removal removal;
    const int err = platform::RemoveTree(path, removal);
    if (err != 0 && why && removal.mounted) *why = "it " + MountedText(WithoutTrailingSlash(path), removal);
    return err ? FromErrno(err) : S_OK;
}

HResult EmptyTrash(std::string* why) {
    int first = 0;
    std::vector<std::string> lines;
    for (const Trash& t : OpenTrashes(lines))
        if (const int e = EmptyTrashFolder(t, lines); e != 0 && first == 0) first = e;
    if (lines.empty()) return S_OK;
    if (why) {
        why->clear();
        for (const std::string& line : lines) *why += (why->empty() ? "" : "\n") + line;
    }
    return FromErrno(first != 0 ? first : EPERM);
}

} // namespace platform::shell
