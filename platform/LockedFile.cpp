#include "platform/LockedFile.h"

#include "platform/Exception.h"
#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {
FileVersion VersionOf(const struct stat& st) {
    FileVersion v;
    v.device = st.st_dev;
    v.inode = st.st_ino;
    v.size = st.st_size;
    v.modified = st.st_mtim;
    v.changed = st.st_ctim;
    return v;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }
} // namespace

bool FileVersion::operator==(const FileVersion& other) const {
    return device == other.device && inode == other.inode && size == other.size && SameTime(modified, other.modified) &&
           SameTime(changed, other.changed);
}

std::optional<FileVersion> CurrentFileVersion(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return VersionOf(st);
}

namespace {
// A shared file opened for reading: only a regular file of at most kMaxSharedFileSize, looked at
// before it is opened (opening a FIFO waits for a writer, opening a device may do something of its
// own). fd is -1 when the file does not exist.
struct OpenedFile {
    int fd = -1;
    struct stat st {};
    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (fd >= 0) ::close(fd);
    }
};

std::string Limits() { return std::to_string(kMaxSharedFileSize >> 20) + " MB"; }

void OpenShared(const std::filesystem::path& path, OpenedFile& file) {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) return;
        throw EFOpenError("Cannot open file " + path.string());
    }
    if (!S_ISREG(named.st_mode)) throw EFOpenError("Cannot open file " + path.string() + " (not a regular file)");
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0) {
        if (errno == ENOENT) return;
        throw EFOpenError("Cannot open file " + path.string());
    }
    // A replaced file keeps its old contents for whoever has it open, so the size holds.
    if (::fstat(file.fd, &file.st) != 0 || !S_ISREG(file.st.st_mode))
        throw EFOpenError("Cannot open file " + path.string() + " (not a regular file)");
    if (static_cast<std::uint64_t>(file.st.st_size) > kMaxSharedFileSize)
        throw EFOpenError("Cannot open file " + path.string() + " (larger than " + Limits() + ")");
}

std::string ReadOpened(const std::filesystem::path& path, const OpenedFile& file) {
    std::string data(static_cast<std::size_t>(file.st.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        char probe[4096];
        // The size was known: reading on past it goes into a small buffer, so that the end is
        // found without moving the whole file's bytes to a larger one.
        const bool full = got == data.size();
        const ssize_t n = full ? ::read(file.fd, probe, sizeof probe) : ::read(file.fd, data.data() + got, data.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EReadError();
        }
        if (full) {
            // Grown while being read: still bounded.
            if (data.size() + static_cast<std::size_t>(n) > kMaxSharedFileSize)
                throw EFOpenError("Cannot open file " + path.string() + " (larger than " + Limits() + ")");
            data.append(probe, static_cast<std::size_t>(n));
        }
        got += static_cast<std::size_t>(n);
    }
    data.resize(got);
    return data;
}

} // namespace

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path, std::optional<FileVersion>* version) {
    if (version) version->reset();
    OpenedFile file;
    OpenShared(path, file);
    if (file.fd < 0) return std::nullopt;
    std::string data = ReadOpened(path, file);
    if (version) *version = VersionOf(file.st);
    return data;
}

FileLock::FileLock(const std::filesystem::path& lockPath) {
    fd_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw EFCreateError("Cannot create file " + lockPath.string());
    // flock belongs to the open file, so it also excludes other threads of this process, and the
    // kernel drops it when a holder dies.
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            throw EFOpenError("Cannot lock file " + lockPath.string());
        }
    }
}

FileLock::~FileLock() { ::close(fd_); }

InstanceLock::InstanceLock(const std::filesystem::path& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) throw EFCreateError("Cannot create file " + path.string());
    int rc;
    while ((rc = ::flock(fd_, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    held_ = rc == 0;
    if (!held_ && errno != EWOULDBLOCK) {
        ::close(fd_);
        throw EFOpenError("Cannot lock file " + path.string());
    }
}

InstanceLock::~InstanceLock() { ::close(fd_); }

namespace {
// Temporary files of writers that died before they could rename them. Only called under the
// lock, when no live writer can own one.
void RemoveAbandonedTemporaries(const std::filesystem::path& path) {
    const std::string prefix = TemporaryPrefix(path);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}
} // namespace

std::optional<FileVersion> UpdateFile(
    const std::filesystem::path& path,
    const std::function<std::optional<std::string>(const std::function<std::string()>& read,
                                                   const std::optional<FileVersion>& version)>& change) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    FileLock lock(std::filesystem::path(path.string() + ".lock"));
    RemoveAbandonedTemporaries(path);
    OpenedFile file;
    OpenShared(path, file);
    const std::optional<FileVersion> read = file.fd >= 0 ? std::optional<FileVersion>(VersionOf(file.st)) : std::nullopt;
    const std::optional<std::string> updated =
        change([&] { return file.fd >= 0 ? ReadOpened(path, file) : std::string(); }, read);
    if (!updated) return std::nullopt;
    if (updated->size() > kMaxSharedFileSize)
        throw ESharedFileFull("Cannot write file " + path.string() + " (it would be larger than " + Limits() + ")");
    AtomicFileWriter writer(path);
    writer.GetStream().WriteBuffer(updated->data(), updated->size());
    writer.Commit();
    // Still under the lock: no writer of ours can have replaced it since.
    return CurrentFileVersion(path);
}

void UpdateFile(const std::filesystem::path& path,
                const std::function<std::optional<std::string>(const std::string& current)>& change) {
    UpdateFile(path, [&](const std::function<std::string()>& read, const std::optional<FileVersion>&) { return change(read()); });
}

} // namespace platform
