#pragma once
// Small files that several processes share (settings): lock-free whole-file reads, and updates
// made under an exclusive lock and published by atomic replacement, so no reader sees half a file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace platform {

// The file's bytes; nullopt when it does not exist. Raises EFOpenError when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path);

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
// is created (mode 0700) when missing. Raises platform::Exception family errors on failure.
void UpdateFile(const std::filesystem::path& path,
                const std::function<std::optional<std::string>(const std::string& current)>& change);

} // namespace platform
