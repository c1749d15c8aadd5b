// The freedesktop trash, written and read in its published layout.
#include "platform/shell/Trash.h"

#include "platform/RemoveTree.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Volumes.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::shell {

namespace {

constexpr const char* kInfoSuffix = ".trashinfo";
constexpr std::size_t kMaxInfoBytes = 64 * 1024;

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

// A usable trash folder with files/ and info/: a real folder that we own.
bool PrepareTrash(const std::string& trash) {
    struct stat st {};
    if (!MakeFolders(trash, 0700) || !IsRealDirectory(trash, st) || st.st_uid != ::geteuid()) return false;
    return MakeFolders(trash + "/files", 0700) && MakeFolders(trash + "/info", 0700);
}

std::string UidText() { return std::to_string(::geteuid()); }

// The trash of the volume whose top folder is topdir: $topdir/.Trash/$uid when the shared
// .Trash is a sticky real folder, else $topdir/.Trash-$uid. Empty when neither can be used.
std::string TopdirTrash(const std::string& topdir, bool create) {
    struct stat st {};
    const std::string shared = JoinPath(topdir, ".Trash");
    if (IsRealDirectory(shared, st) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + UidText();
        if (create ? PrepareTrash(mine) : IsRealDirectory(mine, st)) return mine;
    }
    const std::string own = JoinPath(topdir, ".Trash-" + UidText());
    if (create ? PrepareTrash(own) : IsRealDirectory(own, st)) return own;
    return {};
}

std::string MountPointOf(const std::string& path) {
    const QStorageInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    return info.isValid() ? QFile::encodeName(info.rootPath()).toStdString() : std::string("/");
}

// The folder a relative Path= of a trash is relative to.
std::string TopdirOf(const std::string& trash) {
    const std::string parent = DirName(trash);
    if (BaseName(parent) == ".Trash") return DirName(parent);
    return parent;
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

// Claims a free name in trash: creates info/NAME.trashinfo exclusively; returns NAME, or empty with err set.
std::string ClaimInfoFile(const std::string& trash, const std::string& base, int& fd, int& err) {
    for (int n = 1; n < 100000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        struct stat st {};
        if (::lstat((trash + "/files/" + name).c_str(), &st) == 0) continue;
        fd = ::open((trash + "/info/" + name + kInfoSuffix).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) return name;
        if (errno != EEXIST) break;
    }
    err = errno ? errno : EEXIST;
    return {};
}

std::string InfoPathOf(const std::string& entryPath) {
    const std::string trash = DirName(DirName(entryPath));
    return trash + "/info/" + BaseName(entryPath) + kInfoSuffix;
}

} // namespace

std::string HomeTrashPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return JoinPath(data, "Trash");
    return HomePath() + "/.local/share/Trash";
}

std::vector<std::string> TrashFolders() {
    std::vector<std::string> out;
    struct stat st {};
    if (IsRealDirectory(HomeTrashPath(), st)) out.push_back(HomeTrashPath());
    for (const Volume& v : ListedVolumes()) {
        if (v.driveType == DRIVE_REMOTE) continue;
        for (const std::string& t : {v.path + "/.Trash/" + UidText(), JoinPath(v.path, ".Trash-" + UidText())})
            if (IsRealDirectory(t, st)) out.push_back(t);
    }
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
    // Raw-byte paths: QFile cannot open names that are not valid UTF-8.
    const int fd = ::open(InfoPathOf(entryPath).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    QByteArray data(kMaxInfoBytes, Qt::Uninitialized);
    const ssize_t n = ::read(fd, data.data(), kMaxInfoBytes);
    ::close(fd);
    if (n <= 0) return false;
    data.resize(n);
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
            info.originalPath = path[0] == '/' ? path : JoinPath(TopdirOf(DirName(DirName(entryPath))), path);
            havePath = true;
        } else if (line.startsWith("DeletionDate=")) {
            info.deletionDate = QDateTime::fromString(QString::fromLatin1(line.mid(13)), Qt::ISODate);
        }
    }
    return havePath;
}

std::vector<ShellItem> TrashEntries() {
    std::vector<ShellItem> out;
    for (const std::string& trash : TrashFolders()) {
        std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir((trash + "/info").c_str()), ::closedir);
        if (!dir) continue;
        const std::string suffix = kInfoSuffix;
        while (const dirent* e = ::readdir(dir.get())) {
            std::string name = e->d_name;
            if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            name.resize(name.size() - suffix.size());
            const std::string path = trash + "/files/" + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            out.push_back(ShellItem::Trash(path, S_ISDIR(st.st_mode) ? ifDirectory : 0));
        }
    }
    return out;
}

HResult MoveToTrash(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return FromErrno(errno);
    std::string trash = HomeTrashPath();
    struct stat tst {};
    const bool homeTrash = PrepareTrash(trash) && ::stat(trash.c_str(), &tst) == 0 && tst.st_dev == st.st_dev;
    std::string topdir;
    if (!homeTrash) {
        topdir = MountPointOf(path);
        trash = TopdirTrash(topdir, true);
        if (trash.empty()) return FromErrno(EXDEV);
    }
    // The trash itself, or anything inside it, is not trashed again.
    if (path == trash || path.compare(0, trash.size() + 1, trash + "/") == 0) return FromErrno(EINVAL);
    int fd = -1, err = 0;
    const std::string name = ClaimInfoFile(trash, TrashBaseName(BaseName(path)), fd, err);
    if (name.empty()) return FromErrno(err);
    std::string recorded = path;
    if (!homeTrash && topdir != "/" && path.compare(0, topdir.size() + 1, topdir + "/") == 0)
        recorded = path.substr(topdir.size() + 1);
    const std::string text = "[Trash Info]\nPath=" + PercentEncodePath(recorded) + "\nDeletionDate=" + LocalTimeText() + "\n";
    const std::string infoPath = trash + "/info/" + name + kInfoSuffix;
    const bool written = WriteAll(fd, text);
    ::close(fd);
    if (!written) {
        ::unlink(infoPath.c_str());
        return FromErrno(EIO);
    }
    if (const int e = RenameNoReplace(path, trash + "/files/" + name); e != 0) {
        ::unlink(infoPath.c_str());
        return FromErrno(e);
    }
    return S_OK;
}

HResult RestoreFromTrash(const std::string& entryPath) {
    TrashInfo info;
    if (!ReadTrashInfo(entryPath, info)) return FromErrno(ENOENT);
    if (!MakeFolders(DirName(info.originalPath), 0777)) return FromErrno(errno ? errno : ENOENT);
    if (const int e = RenameNoReplace(entryPath, info.originalPath); e != 0) return FromErrno(e);
    ::unlink(InfoPathOf(entryPath).c_str());
    return S_OK;
}

HResult DeleteFromTrash(const std::string& entryPath) {
    const HResult hr = RemoveRecursively(entryPath);
    if (Succeeded(hr)) ::unlink(InfoPathOf(entryPath).c_str());
    return hr;
}

HResult RemoveRecursively(const std::string& path) {
    const int err = platform::RemoveTree(path);
    return err ? FromErrno(err) : S_OK;
}

HResult EmptyTrash() {
    HResult result = S_OK;
    for (const std::string& trash : TrashFolders()) {
        for (const char* sub : {"/files", "/info"}) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator(trash + sub, ec)) {
                const HResult hr = RemoveRecursively(entry.path().native());
                if (Failed(hr)) result = hr;
            }
        }
        ::unlink((trash + "/directorysizes").c_str());
    }
    return result;
}

} // namespace platform::shell
