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

int EmptyFolderAt(int fd, int depth, OwnFolders own);

// Gives the folder open at fd (a handle of any kind, O_PATH too) read, write and search for us
// when it is ours and lacks any of them.
void GiveOwnerRights(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & S_IRWXU) == S_IRWXU)
        return;
    const mode_t mode = (st.st_mode & 07777) | S_IRWXU;
    // An O_PATH handle takes no fchmod; its /proc name leads to the folder itself, never to a name.
    if (::fchmod(fd, mode) != 0 && errno == EBADF) ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), mode);
}

// Opens the folder name in dirFd to empty it, never through a link. With MadeWritable, a folder
// of ours that we may not list or change is given the rights first: it is held by an O_PATH
// handle, which needs none, and opened again through it.
int OpenToEmpty(int dirFd, const std::string& name, OwnFolders own) {
    if (own == OwnFolders::AsTheyAre) return ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int held = ::openat(dirFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (held < 0) return -1;
    GiveOwnerRights(held);
    const int fd = ::openat(held, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int err = errno;
    ::close(held);
    errno = err;
    return fd;
}

int RemoveAt(int dirFd, const std::string& name, int depth, OwnFolders own) {
    if (::unlinkat(dirFd, name.c_str(), 0) == 0) return 0;
    if (errno == ENOENT) return 0;
    if (errno != EISDIR && errno != EPERM) return errno;
    if (depth >= kMaxDepth) return ENAMETOOLONG;
    const int fd = OpenToEmpty(dirFd, name, own);
    if (fd < 0) {
        // Replaced by a link or a file meanwhile: that goes as it is.
        if (errno == ELOOP || errno == ENOTDIR) return ::unlinkat(dirFd, name.c_str(), 0) == 0 ? 0 : errno;
        return errno == ENOENT ? 0 : errno;
    }
    int result = EmptyFolderAt(fd, depth + 1, own);
    ::close(fd);
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && result == 0) result = errno;
    return result;
}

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

namespace {

int EmptyFolderAt(int fd, int depth, OwnFolders own) {
    if (own == OwnFolders::MadeWritable) GiveOwnerRights(fd);
    std::vector<std::string> names;
    int result = FolderNames(fd, names);
    for (const std::string& n : names)
        if (const int err = RemoveAt(fd, n, depth, own); err != 0 && result == 0) result = err;
    return result;
}
} // namespace

int RemoveTreeAt(int dirFd, const std::string& name, OwnFolders own) { return RemoveAt(dirFd, name, 0, own); }

int EmptyFolder(int fd, OwnFolders own) { return EmptyFolderAt(fd, 0, own); }

int RemoveTree(const std::string& path, OwnFolders own) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::size_t slash = p.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name == "/") return EINVAL;
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) return errno == ENOENT ? 0 : errno;
    const int result = RemoveTreeAt(dirFd, name, own);
    ::close(dirFd);
    return result;
}

} // namespace platform
