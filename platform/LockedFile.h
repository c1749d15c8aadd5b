#pragma once
// Small files that several processes share (settings): lock-free whole-file reads, and updates
// made under an exclusive lock and published by atomic replacement, so no reader sees half a file.
#include "platform/Exception.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>
#include <time.h>

namespace platform {

// Shared files are small: a larger one is not read at all (it reads as unreadable).
constexpr std::uint64_t kMaxSharedFileSize = 64u << 20;

// An update whose result would pass kMaxSharedFileSize: written, the file could no longer be read.
class ESharedFileFull : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

// What stat tells of a file's contents: a file replaced (another inode) or rewritten (size, times)
// has another version.
struct FileVersion {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};
    bool operator==(const FileVersion& other) const;
};

// The file's bytes; nullopt when it does not exist. Only regular files (links followed) of at most
// kMaxSharedFileSize are read: anything else raises EFOpenError, as does a file that cannot be read,
// without ever blocking on a FIFO or a device. version, when given, receives the version of the
// bytes read (nullopt when the file does not exist).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::optional<FileVersion>* version = nullptr);
// The file's current version; nullopt when it does not exist or cannot be looked at.
std::optional<FileVersion> CurrentFileVersion(const std::filesystem::path& path);

// An exclusive lock on lockPath (created when missing), held for the object's lifetime. It blocks
// until granted, excludes other threads as well as other processes, and dies with the process.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& lockPath);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

// A non-blocking single-instance lock: flock(LOCK_EX|LOCK_NB) on path (created 0600, O_CLOEXEC so
// that programs we start do not inherit it). Held() is false when another process holds it; the
// kernel frees it when the holder exits or crashes.
class InstanceLock {
public:
    explicit InstanceLock(const std::filesystem::path& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    bool Held() const { return held_; }

private:
    int fd_ = -1;
    bool held_ = false;
};

// Under the lock file path + ".lock": reads path (empty when missing), asks change for the new
// contents and atomically replaces path with them; nullopt from change writes nothing. The folder
// is created (mode 0700) when missing. Raises platform::Exception family errors on failure, and
// ESharedFileFull, with the file left as it was, when the new contents are too large to be read.
void UpdateFile(const std::filesystem::path& path,
                const std::function<std::optional<std::string>(const std::string& current)>& change);
// The same for callers that keep what they read: change gets the version of the file (nullopt
// when it does not exist) and reads its contents through read only if it needs them; returns the
// version of the file written, nullopt when nothing was.
std::optional<FileVersion> UpdateFile(
    const std::filesystem::path& path,
    const std::function<std::optional<std::string>(const std::function<std::string()>& read,
                                                   const std::optional<FileVersion>& version)>& change);

} // namespace platform
