#include "platform/RemoveTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Each level below holds one open folder: deeper trees are left (ENAMETOOLONG) rather than run out
// of descriptors or stack.
constexpr int kMaxDepth = 256;

// Sets the mode of the entry open at fd, a handle of any kind: an O_PATH handle takes no fchmod,
// and its /proc name leads to the entry itself, never to a name.
void SetMode(int fd, mode_t mode) {
    if (::fchmod(fd, mode) != 0 && errno == EBADF) ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
}

// Gives the folder open at fd (st) read, write and search for us when it is ours and lacks any
// of them; the mode it had, to give back should it stay, or none when it was left as it was.
std::optional<mode_t> GiveOwnerRights(int fd, const struct stat& st) {
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU) return std::nullopt;
    SetMode(fd, (st.st_mode & 07777) | S_IRWXU);
    return st.st_mode & 07777;
}

std::string Below(const std::string& rel, const std::string& name) { return rel.empty() ? name : rel + "/" + name; }

class Remover {
public:
    explicit Remover(Removal& removal) : r_(removal) {}

    // Removes name in the folder open at dirFd (on device parentDev), rel below the removed entry.
    int Remove(int dirFd, const std::string& name, const std::string& rel, dev_t parentDev, int depth) {
        MetEntry met;
        Mounted mounted = Mounted::Unknown;
        if (!r_.accept) {
            // Most entries are files: one call each.
            if (::unlinkat(dirFd, name.c_str(), 0) == 0) return 0;
            if (errno == ENOENT) return 0;
            if (errno != EISDIR && errno != EPERM && errno != EBUSY) return Stays(rel, errno);
        }
        if (!StatusAt(dirFd, name, met.st, met.id, &mounted)) return errno == ENOENT ? 0 : Stays(rel, errno);
        // Another disk is told by its mount: a Btrfs subvolume shows a device of its own and goes
        // like any folder, as a file on an overlay shows its lower disk's. Where the system does
        // not say, a folder on another device than its parent is taken for a mount.
        if (mounted == Mounted::Yes || (mounted == Mounted::Unknown && S_ISDIR(met.st.st_mode) && met.st.st_dev != parentDev))
            return LeftMounted(rel);
        if (r_.accept && !r_.accept(rel, met)) return Refused(rel);
        if (!S_ISDIR(met.st.st_mode)) {
            if (::unlinkat(dirFd, name.c_str(), 0) == 0 || errno == ENOENT) return 0;
            return Stays(rel, errno);
        }
        return RemoveFolder(dirFd, name, rel, met, depth);
    }

    // Removes everything in the folder open at fd (st), rel below the removed entry.
    int Empty(int fd, const std::string& rel, const struct stat& st, int depth) {
        std::vector<std::string> names;
        int result = FolderNames(fd, names);
        if (result != 0) Stays(rel, result);
        for (const std::string& n : names)
            if (const int err = Remove(fd, n, Below(rel, n), st.st_dev, depth); err != 0 && result == 0) result = err;
        return result;
    }

    // EmptyFolder: the folder open at fd is given rights first, and its mode back when it is not emptied.
    int EmptyOpen(int fd) {
        MetEntry met;
        if (!StatusAt(fd, std::string(), met.st, met.id)) return errno;
        if (r_.accept && !r_.accept(std::string(), met)) return Refused(std::string());
        const std::optional<mode_t> before = r_.own == OwnFolders::MadeWritable ? GiveOwnerRights(fd, met.st) : std::nullopt;
        const int result = Empty(fd, std::string(), met.st, 0);
        if (result != 0 && before) SetMode(fd, *before);
        return result;
    }

private:
    int LeftMounted(const std::string& rel) {
        if (!r_.mounted) r_.mounted = rel;
        return Stays(rel, EBUSY);
    }
    int Refused(const std::string& rel) {
        if (!r_.refused) r_.refused = rel;
        return Stays(rel, ESTALE);
    }
    // Notes an entry that stays for a reason of its own.
    int Stays(const std::string& rel, int err) {
        if (r_.left.size() < Removal::kMaxLeft) r_.left.push_back({rel, err});
        ++r_.leftCount;
        return err;
    }

    // Removes the folder name (met) in dirFd through a handle of its own, which must be the entry
    // met: one put in its place meanwhile is another's, or a link, and is removed as one only
    // when nothing was asked of what goes.
    int RemoveFolder(int dirFd, const std::string& name, const std::string& rel, const MetEntry& met, int depth) {
        if (depth >= kMaxDepth) return Stays(rel, ENAMETOOLONG);
        // An O_PATH handle needs no rights on the folder, so that one of ours closed to us can be
        // given them.
        const int held = ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        MetEntry now;
        if (held < 0 || !StatusAt(held, std::string(), now.st, now.id) ||
            !SameAtBothLooks(now.id, met.id, NumbersMadeUp(held))) {
            const int err = held < 0 ? errno : ESTALE;
            if (held >= 0) ::close(held);
            if (err == ENOENT) return 0;
            if (r_.accept) return Refused(rel);
            // Replaced by a link or a file meanwhile: that goes as it is.
            if (err == ELOOP || err == ENOTDIR) return ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 0 : Stays(rel, errno);
            return Stays(rel, err);
        }
        const std::optional<mode_t> before = r_.own == OwnFolders::MadeWritable ? GiveOwnerRights(held, now.st) : std::nullopt;
        const int fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int result = fd < 0 ? Stays(rel, errno) : Empty(fd, rel, now.st, depth + 1);
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            // Not emptied, it stays for what it holds; emptied, for a reason of its own.
            if (result == 0) result = Stays(rel, errno);
            // A folder that stays keeps the mode it had.
            if (before) SetMode(held, *before);
        }
        if (fd >= 0) ::close(fd);
        ::close(held);
        return result;
    }

    Removal& r_;
};

} // namespace

// Read through a handle of its own, so that fd's own position is left as it is.
int FolderNames(int fd, std::vector<std::string>& names) {
    const int own = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return errno;
    DIR* dir = ::fdopendir(own);
    if (!dir) {
        const int err = errno;
        ::close(own);
        return err;
    }
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    const int err = errno;
    ::closedir(dir);
    return err;
}

int RemoveTreeAt(int dirFd, const std::string& name, Removal& removal) {
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0) return errno;
    return Remover(removal).Remove(dirFd, name, std::string(), folder.st_dev, 0);
}

int RemoveTreeAt(int dirFd, const std::string& name, OwnFolders own) {
    Removal removal;
    removal.own = own;
    return RemoveTreeAt(dirFd, name, removal);
}

int EmptyFolder(int fd, Removal& removal) { return Remover(removal).EmptyOpen(fd); }

int EmptyFolder(int fd, OwnFolders own) {
    Removal removal;
    removal.own = own;
    return EmptyFolder(fd, removal);
}

int RemoveTree(const std::string& path, Removal& removal) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return EINVAL;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno == ENOENT ? 0 : errno;
    const int result = RemoveTreeAt(dirFd, name, removal);
    ::close(dirFd);
    return result;
}

int RemoveTree(const std::string& path, OwnFolders own) {
    Removal removal;
    removal.own = own;
    return RemoveTree(path, removal);
}

std::string MountedText(const std::string& path, const Removal& removal) {
    if (!removal.mounted) return std::string();
    if (removal.mounted->empty()) return "is a mounted disk";
    return "holds the mounted disk " + path + "/" + *removal.mounted;
}

} // namespace platform
