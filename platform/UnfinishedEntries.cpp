#include "platform/UnfinishedEntries.h"

#include "platform/Exception.h"
#include "platform/Paths.h"
#include "platform/ProcessFolders.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <type_traits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr char kPrefix[] = "qvviewer-unfinished-";
constexpr char kMagic[] = "QVU1";
constexpr std::size_t kMaxRecord = 3 * 4096 + 256;

ProcessFolder g_records;
std::atomic<unsigned> g_count{0};

// Where record folders go: the state folder, which a reboot keeps; the runtime folder when the
// state folder has no locks (some network homes).
std::vector<std::string> RecordBases() {
    std::vector<std::string> bases;
    for (std::string (*folder)() : {LogFolder, RuntimeFolder}) {
        try {
            bases.push_back(folder());
        } catch (const Exception&) {
        }
    }
    return bases;
}

enum Kind : char { kRemove = 'R', kAside = 'A' };

struct Record {
    char kind = kRemove;
    std::string path, target;
    std::uint64_t parentDev = 0, parentIno = 0;
    EntryId id;            // zero until known
    std::int64_t sec = 0, nsec = 0; // when an entry of unknown identity was about to be made
};

std::string Encode(const Record& r) {
    std::string out;
    for (const std::string& field : {std::string(kMagic), std::string(1, r.kind), r.path, std::to_string(r.parentDev),
                                     std::to_string(r.parentIno), std::to_string(r.id.dev), std::to_string(r.id.ino),
                                     std::to_string(r.sec), std::to_string(r.nsec), r.target}) {
        out += field;
        out += '\0';
    }
    return out;
}

bool Decode(const std::string& bytes, Record& r) {
    std::vector<std::string> f;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) return false;
        f.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (f.size() != 10 || f[0] != kMagic || f[1].size() != 1 || f[2].empty() || f[2][0] != '/') return false;
    const auto number = [](const std::string& s, auto& out) {
        char* end = nullptr;
        errno = 0;
        const unsigned long long v = std::strtoull(s.c_str(), &end, 10);
        out = static_cast<std::remove_reference_t<decltype(out)>>(v);
        return !s.empty() && *end == '\0' && errno == 0;
    };
    r.kind = f[1][0];
    r.path = f[2];
    r.target = f[9];
    return (r.kind == kRemove || (r.kind == kAside && !r.target.empty())) && number(f[3], r.parentDev) &&
           number(f[4], r.parentIno) && number(f[5], r.id.dev) && number(f[6], r.id.ino) && number(f[7], r.sec) &&
           number(f[8], r.nsec);
}

std::string ReadRecordFile(const std::string& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::string();
    std::string bytes(kMaxRecord + 1, '\0');
    std::size_t size = 0;
    for (ssize_t n; size < bytes.size() && (n = ::read(fd, bytes.data() + size, bytes.size() - size)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        size += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(size > kMaxRecord ? 0 : size);
    return bytes;
}

// Writes the record whole under file: a kill in the middle leaves the old one or none.
bool WriteRecordFile(const std::string& file, const Record& r, bool durable) {
    const std::string part = file + ".new", bytes = Encode(r);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ok = (!durable || ::fdatasync(fd) == 0) && ok;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(part.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return false;
    }
    return !durable || SyncFolder(file.substr(0, file.rfind('/')));
}

std::string DirPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The record of an entry at path: its folder's real path, every link resolved (the sweep must not
// follow a link re-pointed since), and that folder's identity.
bool Locate(const std::string& path, Record& r) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec || absolute.empty() || absolute.back() == '/') return false;
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(DirPart(absolute).c_str(), nullptr), &std::free);
    struct stat st {};
    if (!folder || ::stat(folder.get(), &st) != 0) return false;
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    r.path = std::string(folder.get()) + (std::string(folder.get()) == "/" ? "" : "/") + name;
    r.parentDev = st.st_dev;
    r.parentIno = st.st_ino;
    return true;
}

std::string Keep(Record r, bool durable) {
    const std::string& folder =
        EnsureProcessFolder(g_records, RecordBases, kPrefix, [] { RemoveEmptyProcessFolder(g_records); },
                            ProcessFolderName::MachineAndBoot);
    if (folder.empty()) return std::string();
    if (durable) {
        // The folder's own entry, once, so that a record on the disk can be found after a reboot.
        static std::once_flag synced;
        std::call_once(synced, [&] { SyncFolder(DirPart(folder.substr(0, folder.size() - 1))); });
    }
    const std::string file = folder + std::to_string(++g_count);
    return WriteRecordFile(file, r, durable) ? file : std::string();
}

bool Matches(const struct stat& st, EntryId id) { return st.st_dev == id.dev && st.st_ino == id.ino; }

// An entry of unknown identity is ours only while it is as new as a kill could leave it: made
// after its record, and still empty.
bool FreshSince(const std::string& path, const struct stat& st, const Record& r) {
    const bool after = st.st_ctim.tv_sec > r.sec || (st.st_ctim.tv_sec == r.sec && st.st_ctim.tv_nsec >= r.nsec);
    if (!after) return false;
    if (S_ISREG(st.st_mode)) return st.st_size == 0;
    if (S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    return S_ISDIR(st.st_mode) && std::filesystem::is_empty(path, ec) && !ec;
}

void RemoveEntry(const std::string& path, const struct stat& st) {
    std::error_code ec;
    if (S_ISDIR(st.st_mode)) std::filesystem::remove_all(path, ec);
    else ::unlink(path.c_str());
}

// Puts the entry back at target, never over an entry that came there meanwhile.
void PutBack(const std::string& path, const std::string& target) {
    if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return;
    struct stat st {};
    if ((errno == EINVAL || errno == ENOSYS) && ::lstat(target.c_str(), &st) != 0 && errno == ENOENT)
        ::rename(path.c_str(), target.c_str());
}

// Carries out one record; false keeps it for a later start (its folder is not there now).
bool CarryOut(const Record& r) {
    struct stat parent {}, st {};
    if (::stat(DirPart(r.path).c_str(), &parent) != 0 || parent.st_dev != r.parentDev || parent.st_ino != r.parentIno)
        return false;
    if (::lstat(r.path.c_str(), &st) != 0 || st.st_uid != ::getuid()) return true;
    if (r.id.ino ? !Matches(st, r.id) : !FreshSince(r.path, st, r)) return true;
    if (r.kind == kAside) {
        struct stat target {};
        if (::lstat(r.target.c_str(), &target) != 0 && errno == ENOENT) return PutBack(r.path, r.target), true;
    }
    RemoveEntry(r.path, st);
    return true;
}

// The records of one ended process; true when none is left to keep.
bool SweepRecordFolder(const std::string& folder) {
    bool keep = false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().string(), name = entry.path().filename().string();
        if (name == ".lock") continue;
        Record r;
        const bool whole = name.size() < 4 || name.compare(name.size() - 4, 4, ".new") != 0;
        if (whole && Decode(ReadRecordFile(file), r) && !CarryOut(r)) keep = true;
        else ::unlink(file.c_str());
    }
    return !keep;
}
} // namespace

std::string RecordUnfinishedFile(const std::string& path) {
    Record r;
    if (!Locate(path, r)) return std::string();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now); // the clock file times are taken from
    r.sec = now.tv_sec;
    r.nsec = now.tv_nsec;
    return Keep(r, false);
}

void IdentifyUnfinishedFile(const std::string& record) {
    Record r;
    struct stat st {};
    if (record.empty() || !Decode(ReadRecordFile(record), r) || ::lstat(r.path.c_str(), &st) != 0) return;
    r.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    WriteRecordFile(record, r, false);
}

std::string RecordUnfinishedFile(const std::string& path, EntryId id) {
    Record r;
    r.id = id;
    return Locate(path, r) ? Keep(r, false) : std::string();
}

std::string RecordAsideEntry(const std::string& path, EntryId id, const std::string& target) {
    Record r;
    r.kind = kAside;
    r.id = id;
    Record t;
    if (!Locate(path, r) || !Locate(target, t)) return std::string();
    r.target = t.path;
    return Keep(r, true);
}

void ForgetUnfinishedFile(const std::string& record) {
    if (!record.empty()) ::unlink(record.c_str());
}

int SweepUnfinishedEntries() {
    int removed = 0;
    for (const std::string& base : RecordBases()) removed += SweepAbandonedFolders(base, kPrefix, g_records, SweepRecordFolder);
    return removed;
}

} // namespace platform
