#include "platform/LockedFile.h"

#include "platform/Exception.h"
#include "platform/Stream.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::optional<std::string> ReadWholeFile(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw EFOpenError("Cannot open file " + path.string());
    }
    // A replaced file keeps its old contents for whoever has it open, so the size holds.
    struct stat st {};
    std::string data;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) data.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == data.size()) data.resize(data.size() + 4096);
        const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            throw EReadError();
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    data.resize(got);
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
    const std::string prefix = "." + path.filename().string() + ".";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}
} // namespace

void UpdateFile(const std::filesystem::path& path,
                const std::function<std::optional<std::string>(const std::string& current)>& change) {
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    FileLock lock(std::filesystem::path(path.string() + ".lock"));
    RemoveAbandonedTemporaries(path);
    const std::optional<std::string> updated = change(ReadWholeFile(path).value_or(std::string()));
    if (!updated) return;
    AtomicFileWriter writer(path);
    writer.GetStream().WriteBuffer(updated->data(), updated->size());
    writer.Commit();
}

} // namespace platform
