#include "platform/shell/FolderRenames.h"

#include "platform/Entries.h"
#include "platform/Handle.h"
#include "platform/RemoveTree.h"
#include "platform/UnfinishedEntries.h"

#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform::shell {

namespace {

constexpr decltype(statfs::f_type) kFuse = 0x65735546;

std::string FolderPath(int dirFd) {
    char path[4096];
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(dirFd)).c_str(), path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string ProbeName() {
    static std::mt19937 random{std::random_device{}()};
    char name[32];
    std::snprintf(name, sizeof name, ".qvviewer-probe.%06x", static_cast<unsigned>(random() & 0xFFFFFFu));
    return name;
}

// A recorded hidden name free in the folder; its record, or empty when none can be kept.
std::string RecordedName(int dirFd, const std::string& folder, std::string& name) {
    struct stat st {};
    do name = ProbeName();
    while (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0);
    return RecordUnfinishedFile(folder + "/" + name);
}

// Renames a new folder holding one file in the folder open at dirFd and looks whether the file is
// still in it. 1 or 0; -1 when it could not be tried.
int Probe(int dirFd) {
    const std::string folder = FolderPath(dirFd);
    if (folder.empty()) return -1;
    // Both names are recorded before the folder is made: where the disk makes its numbers up, a
    // record knows its entry by times no earlier than its own.
    std::string first, second;
    const std::string firstRecord = RecordedName(dirFd, folder, first);
    if (firstRecord.empty()) return -1;
    std::string secondRecord = RecordedName(dirFd, folder, second);
    while (!secondRecord.empty() && second == first) {
        ForgetUnfinishedFile(secondRecord);
        secondRecord = RecordedName(dirFd, folder, second);
    }
    if (secondRecord.empty() || ::mkdirat(dirFd, first.c_str(), 0700) != 0) {
        ForgetUnfinishedFile(secondRecord);
        ForgetUnfinishedFile(firstRecord);
        return -1;
    }
    EntryId id;
    IdentifyEntryAt(dirFd, first, id);
    IdentifyUnfinishedFile(firstRecord, id);
    int result = -1;
    if (const Handle inside(::openat(dirFd, first.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)); inside) {
        // Closed at once: a FUSE disk keeps a file removed while open under a hidden name of its own.
        if (Handle(::openat(inside.Get(), "f", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600))) {
            if (IdentifyUnfinishedFile(secondRecord, id) && RenameNoReplaceAt(dirFd, first, dirFd, second) == 0) {
                std::vector<std::string> names;
                const Handle renamed(::openat(dirFd, second.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                result = renamed && FolderNames(renamed.Get(), names) == 0 && names == std::vector<std::string>{"f"} ? 1 : 0;
                RemoveTreeAt(dirFd, second);
            }
        }
    }
    RemoveTreeAt(dirFd, first);
    ForgetUnfinishedFile(secondRecord);
    ForgetUnfinishedFile(firstRecord);
    return result;
}

} // namespace

bool KeepsRenamedFolders(int dirFd) {
    struct statfs fs {};
    struct stat st {};
    if (::fstatfs(dirFd, &fs) != 0 || fs.f_type != kFuse || ::fstat(dirFd, &st) != 0) return true;
    static std::mutex mutex;
    static std::map<dev_t, bool> known;
    const std::lock_guard guard(mutex);
    if (const auto it = known.find(st.st_dev); it != known.end()) return it->second;
    const int result = Probe(dirFd);
    if (result < 0) return true;
    return known[st.st_dev] = result == 1;
}

} // namespace platform::shell
