#include "platform/UnfinishedEntries.h"

#include "platform/Exception.h"
#include "platform/FolderPrivacy.h"
#include "platform/Handle.h"
#include "platform/Paths.h"
#include "platform/ProcessFolders.h"
#include "platform/RemoveTree.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <memory>
#include <mutex>
#include <type_traits>
#include <cstring>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
constexpr char kPrefix[] = "qvviewer-unfinished-";
constexpr char kMagic[] = "QVU5";
constexpr char kMagicFourth[] = "QVU4"; // before what the disk keeps of an entry
constexpr char kMagicBefore[] = "QVU1";
constexpr char kMagicLast[] = "QVU2";     // before copies written back
constexpr char kMagicPrevious[] = "QVU3"; // before a save in place wrote its new content whole first
constexpr std::size_t kMaxRecord = 4 * 4096 + 512;

ProcessFolder g_records;
std::atomic<unsigned> g_count{0};

// Where record folders go: the state folder, which a reboot keeps; the runtime folder when the
// state folder has no locks (some network homes). why gets the first reason a folder gave for
// being passed over.
std::vector<std::string> RecordBases(std::string* why = nullptr) {
    std::vector<std::string> bases;
    for (std::string (*folder)() : {LogFolder, RuntimeFolder}) {
        try {
            bases.push_back(folder());
        } catch (const Exception& e) {
            if (why && why->empty()) *why = e.Message();
        }
    }
    return bases;
}

// What kept a record of ours in folder off the disk, in the user's words.
std::string WhyNotKept(int err, const std::string& folder) {
    if (err == ENOSPC || err == EDQUOT) return "the disk that holds " + folder + " is full";
    return std::strerror(err);
}

bool Say(std::string* why, const std::string& text) {
    if (why) *why = text;
    return false;
}

enum Kind : char { kRemove = 'R', kAside = 'A', kMoved = 'M', kBackup = 'B' };

struct Record {
    char kind = kRemove;
    std::string path;
    std::string target; // where an aside or a moved entry belongs, or what a backup is of
    std::uint64_t parentDev = 0, parentIno = 0;
    std::uint64_t parentFs = 0;     // the file system's own identity, where it has one (0: none)
    EntryId id;                     // inode 0 until known
    std::int64_t sec = 0, nsec = 0; // when an entry of unknown identity was about to be made
    EntryId targetId;               // a backup's file
    std::uint64_t targetFs = 0;     // the file system of its folder (0: none)
    std::string link;               // a backup's hidden link to its file (empty: none)
    std::string newPath;            // the file of the new content whole (empty: a record of before);
                                    // a moved entry's next name, where it is bound (empty: none yet)
    EntryId newId;
    std::uint64_t targetDirDev = 0, targetDirIno = 0; // the folder of a backup's file (0: unknown)
    std::int64_t parentType = 0; // the kind of file system of its folder (0: unknown)
};

std::string Encode(const Record& r) {
    std::string out;
    for (const std::string& field :
         {std::string(kMagic), std::string(1, r.kind), r.path, std::to_string(r.parentDev), std::to_string(r.parentIno),
          std::to_string(r.id.dev), std::to_string(r.id.ino), std::to_string(r.id.born ? 1 : 0),
          std::to_string(r.id.bornSec), std::to_string(r.id.bornNsec), std::to_string(r.sec), std::to_string(r.nsec),
          r.target, std::to_string(r.parentFs), std::to_string(r.targetId.dev), std::to_string(r.targetId.ino),
          std::to_string(r.targetId.born ? 1 : 0), std::to_string(r.targetId.bornSec), std::to_string(r.targetId.bornNsec),
          std::to_string(r.targetFs), r.link, r.newPath, std::to_string(r.newId.dev), std::to_string(r.newId.ino),
          std::to_string(r.newId.born ? 1 : 0), std::to_string(r.newId.bornSec), std::to_string(r.newId.bornNsec),
          std::to_string(r.targetDirDev), std::to_string(r.targetDirIno), std::to_string(r.id.kind), std::to_string(r.id.size),
          std::to_string(r.id.modifiedSec), std::to_string(r.id.modifiedNsec), std::to_string(r.parentType)}) {
        out += field;
        out += '\0';
    }
    return out;
}

// A path a record may leave empty: else absolute.
bool EmptyOrAbsolute(const std::string& path) { return path.empty() || path[0] == '/'; }

template <class T>
bool Number(const std::string& s, T& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    if constexpr (std::is_signed_v<T>) out = static_cast<T>(std::strtoll(s.c_str(), &end, 10));
    else out = static_cast<T>(std::strtoull(s.c_str(), &end, 10));
    return *end == '\0' && errno == 0;
}

// Reads a record of this form, of the form before what the disk keeps of an entry (QVU4), before new
// content was written whole first (QVU3),
// before backups (QVU2), or before birth times and moved entries (QVU1).
bool Decode(const std::string& bytes, Record& r) {
    std::vector<std::string> f;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string::npos) return false;
        f.push_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    if (f.size() == 10 && f[0] == kMagicBefore) {
        // magic kind path parentDev parentIno dev ino sec nsec target
        f.insert(f.begin() + 7, {"0", "0", "0"});
        f.push_back("0");
        f[0] = kMagicLast;
    }
    if (f.size() == 14 && f[0] == kMagicLast) {
        f.insert(f.end(), {"0", "0", "0", "0", "0", "0"});
        f[0] = kMagicPrevious;
    }
    if (f.size() == 20 && f[0] == kMagicPrevious) {
        f.insert(f.end(), {"", "", "0", "0", "0", "0", "0", "0", "0"});
        f[0] = kMagicFourth;
    }
    if (f.size() == 29 && f[0] == kMagicFourth) {
        f.insert(f.end(), {"0", "0", "0", "0", "0"});
        f[0] = kMagic;
    }
    if (f.size() != 34 || f[0] != kMagic || f[1].size() != 1 || f[2].empty() || f[2][0] != '/') return false;
    r.kind = f[1][0];
    r.path = f[2];
    r.target = f[12];
    r.link = f[20];
    r.newPath = f[21];
    int born = 0, targetBorn = 0, newBorn = 0;
    const bool kindOk = r.kind == kRemove ||
                        ((r.kind == kAside || r.kind == kMoved || r.kind == kBackup) && !r.target.empty() && r.target[0] == '/');
    const bool ok = kindOk && Number(f[3], r.parentDev) && Number(f[4], r.parentIno) && Number(f[5], r.id.dev) &&
                    Number(f[6], r.id.ino) && Number(f[7], born) && Number(f[8], r.id.bornSec) &&
                    Number(f[9], r.id.bornNsec) && Number(f[10], r.sec) && Number(f[11], r.nsec) && Number(f[13], r.parentFs) &&
                    Number(f[14], r.targetId.dev) && Number(f[15], r.targetId.ino) && Number(f[16], targetBorn) &&
                    Number(f[17], r.targetId.bornSec) && Number(f[18], r.targetId.bornNsec) && Number(f[19], r.targetFs) &&
                    Number(f[22], r.newId.dev) && Number(f[23], r.newId.ino) && Number(f[24], newBorn) &&
                    Number(f[25], r.newId.bornSec) && Number(f[26], r.newId.bornNsec) && Number(f[27], r.targetDirDev) &&
                    Number(f[28], r.targetDirIno) && Number(f[29], r.id.kind) && Number(f[30], r.id.size) &&
                    Number(f[31], r.id.modifiedSec) && Number(f[32], r.id.modifiedNsec) && Number(f[33], r.parentType) &&
                    EmptyOrAbsolute(r.link) && EmptyOrAbsolute(r.newPath);
    r.id.born = born != 0;
    r.targetId.born = targetBorn != 0;
    r.newId.born = newBorn != 0;
    // Only an entry of known identity is ever put back, and only into a file of known identity.
    return ok && (r.kind == kRemove || r.id.ino != 0) && (r.kind != kBackup || r.targetId.ino != 0);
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

// Writes the record whole under file: a kill in the middle leaves the old one or none. 0 or the
// errno.
int WriteRecordFile(const std::string& file, const Record& r, bool durable) {
    const std::string part = file + ".new", bytes = Encode(r);
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    int err = n == static_cast<ssize_t>(bytes.size()) ? 0 : n < 0 ? errno : ENOSPC;
    if (err == 0 && durable && ::fdatasync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(part.c_str(), file.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(part.c_str());
        return err;
    }
    return !durable || SyncFolder(file.substr(0, file.rfind('/'))) ? 0 : errno;
}

// Reads the record kept in file. 0 or the errno.
int ReadRecord(const std::string& file, Record& r) {
    if (file.empty()) return ENOENT;
    errno = 0;
    const std::string bytes = ReadRecordFile(file);
    if (bytes.empty()) return errno ? errno : EINVAL;
    return Decode(bytes, r) ? 0 : EINVAL;
}

std::string DirPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NamePart(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Whether the name is of the form every hidden entry of ours has: ".NAME.XXXXXX".
bool HiddenName(const std::string& name) {
    constexpr std::size_t kSuffix = 6;
    if (name.size() < kSuffix + 3 || name[0] != '.' || name[name.size() - kSuffix - 1] != '.') return false;
    for (std::size_t i = name.size() - kSuffix; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// The identity of the file system a folder is on, which a disk keeps when it is mounted again
// (ext4, XFS and Btrfs derive it from their UUID); 0 when it has none.
std::uint64_t FileSystemId(const std::string& folder) {
    struct statfs st {};
    if (::statfs(folder.c_str(), &st) != 0) return 0;
    std::uint32_t parts[2];
    static_assert(sizeof parts == sizeof st.f_fsid);
    std::memcpy(parts, &st.f_fsid, sizeof parts);
    return (std::uint64_t(parts[0]) << 32) | parts[1];
}

// The record of an entry at path: its folder's real path, every link resolved (the sweep must not
// follow a link re-pointed since), and that folder's identity. 0 or the errno.
int Locate(const std::string& path, Record& r) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).lexically_normal().string();
    if (ec) return ec.value();
    if (absolute.empty() || absolute.back() == '/') return EINVAL;
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(DirPart(absolute).c_str(), nullptr), &std::free);
    struct stat st {};
    if (!folder || ::stat(folder.get(), &st) != 0) return errno;
    const std::string name = absolute.substr(absolute.rfind('/') + 1);
    r.path = std::string(folder.get()) + (std::string(folder.get()) == "/" ? "" : "/") + name;
    r.parentDev = st.st_dev;
    r.parentIno = st.st_ino;
    r.parentFs = FileSystemId(folder.get());
    struct statfs fs {};
    r.parentType = ::statfs(folder.get(), &fs) == 0 ? static_cast<std::int64_t>(fs.f_type) : 0;
    return 0;
}

// What the bases said at the last try to make the records folder.
std::string g_basesWhy;
std::vector<std::string> g_basesTried;

std::vector<std::string> NotedRecordBases() {
    g_basesWhy.clear(); // a try again says what is wrong now
    return g_basesTried = RecordBases(&g_basesWhy);
}

// This process's records folder, made on first use; empty, with why said, when none can be made
// now (a later call tries again).
const std::string& RecordFolder(std::string* why) {
    static std::mutex mutex;
    const std::lock_guard guard(mutex);
    const std::string& folder = EnsureProcessFolder(g_records, NotedRecordBases, kPrefix,
                                                    [] { RemoveEmptyProcessFolder(g_records); },
                                                    ProcessFolderName::MachineAndBoot);
    const int err = errno; // of the last base tried
    if (!folder.empty()) return folder;
    if (g_basesTried.empty()) Say(why, g_basesWhy);
    else if (err != 0) Say(why, WhyNotKept(err, g_basesTried.back()));
    else Say(why, "no folder for them can be made in " + g_basesTried.back());
    return folder;
}

// The records folder's own entry, once, so that a record on the disk can be found after a reboot.
void SyncRecordFolderEntry(const std::string& folder) {
    static std::once_flag synced;
    std::call_once(synced, [&] { SyncFolder(DirPart(folder.substr(0, folder.size() - 1))); });
}

std::string Keep(const Record& r, bool durable, std::string* why) {
    const std::string& folder = RecordFolder(why);
    if (folder.empty()) return std::string();
    if (durable) SyncRecordFolderEntry(folder);
    const std::string file = folder + std::to_string(++g_count);
    if (const int err = WriteRecordFile(file, r, durable); err != 0) {
        ::unlink(file.c_str()); // renamed in, but not on the disk
        Say(why, WhyNotKept(err, g_records.base));
        return std::string();
    }
    return file;
}

// An entry of unknown identity is ours only while it is as new as a kill could leave it: made
// after its record and still empty. Its owner says nothing: a disk mounted by root for everyone
// (FAT, NTFS, CIFS) shows every entry as root's.
bool FreshSince(const std::string& path, const struct stat& st, const Record& r) {
    if (!NoEarlierThan(st.st_ctim.tv_sec, st.st_ctim.tv_nsec, timespec{static_cast<time_t>(r.sec), static_cast<long>(r.nsec)}))
        return false;
    if (S_ISREG(st.st_mode)) return st.st_size == 0;
    if (S_ISLNK(st.st_mode)) return true;
    std::error_code ec;
    return S_ISDIR(st.st_mode) && std::filesystem::is_empty(path, ec) && !ec;
}

// Removes the entry at path when ours says it is still the one of the record, never following a
// link and never crossing into another disk: a folder is emptied through a handle whose identity
// was checked, with its folders of ours given their rights back first when own says so. False when
// it could not be removed.
bool RemoveEntry(const std::string& path, const std::function<bool(const EntryId&)>& ours, OwnFolders own) {
    const int dir = ::open(DirPart(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return false;
    Removal removal;
    removal.own = own;
    removal.accept = [&](const std::string& rel, const MetEntry& met) { return !rel.empty() || ours(met.id); };
    const int err = RemoveTreeAt(dir, NamePart(path), removal);
    ::close(dir);
    // Another entry at the name is not ours to remove: the record is done with.
    return err == 0 || (removal.refused && removal.refused->empty());
}

bool RemoveEntry(const std::string& path, const EntryId& id, bool sameDevice, OwnFolders own) {
    return RemoveEntry(path, [&](const EntryId& met) { return SameEntry(met, id, sameDevice); }, own);
}

timespec RecordTime(const Record& r) { return {static_cast<time_t>(r.sec), static_cast<long>(r.nsec)}; }

// Where a record's folder stands at the sweep. It is there when the folder at its path is the one
// recorded; on a disk that makes its numbers up, when it is a folder on a disk of the recorded
// kind (plugged in again, its folders are numbered afresh). The disk is the same one by device or
// by the file system's own identity; on such a disk, by its path and kind: what was ours on it is
// then known by what the disk keeps of it (SameOnDisk).
struct FolderNow {
    bool there = false, sameDevice = false, sameDisk = false, madeUp = false;
};

FolderNow LocateFolder(const Record& r) {
    FolderNow f;
    const std::string folder = DirPart(r.path);
    struct stat parent {};
    if (::stat(folder.c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) return f;
    struct statfs fs {};
    f.madeUp = NumbersMadeUp(folder);
    f.sameDevice = parent.st_dev == r.parentDev;
    const bool sameKind = f.madeUp && r.parentType != 0 && ::statfs(folder.c_str(), &fs) == 0 &&
                          static_cast<std::int64_t>(fs.f_type) == r.parentType;
    if (parent.st_ino == r.parentIno) {
        f.there = true;
        f.sameDisk = f.sameDevice || (r.parentFs != 0 && FileSystemId(folder) == r.parentFs) || sameKind;
    } else if (sameKind) {
        f.there = f.sameDisk = true;
    }
    return f;
}

// Whether the entry found at the record's name (now) is the one it names: by number on a disk that
// keeps its own, by what the disk keeps of it on one that makes numbers up.
bool Recognised(const Record& r, const FolderNow& f, const EntryId& now, bool sameDevice) {
    return f.madeUp ? SameOnDisk(now, r.id, RecordTime(r)) : SameEntry(now, r.id, sameDevice);
}

// An entry at a hidden name of ours that a record names, on a disk that makes its numbers up, that
// cannot be shown to be the recorded one: it stays where it is, at a visible name, and is named.
// An entry that belongs somewhere goes there when that name is empty, else beside it ("NAME (2)");
// a copy in the making, or one to remove, becomes "NAME (recovered)".
bool ShowUnproven(const Record& r) {
    const std::string hidden = NamePart(r.path);
    std::string at;
    int err = 0;
    if (r.kind == kAside || r.kind == kMoved) {
        err = RenameToFreeName(r.path, r.target, at);
    } else {
        // ".NAME.XXXXXX" is NAME's.
        const std::string name = hidden.size() > 8 ? hidden.substr(1, hidden.size() - 8) : hidden, folder = DirPart(r.path);
        err = EEXIST;
        for (int n = 1; n < 1000 && err == EEXIST; ++n) {
            at = folder;
            if (folder != "/") at += '/';
            at.append(name).append(" (recovered");
            if (n > 1) at.append(" ").append(std::to_string(n));
            at += ')';
            err = RenameNoReplace(r.path, at);
        }
    }
    if (err != 0) return false;
    SayOnce(r.path + " was left by a file command that did not finish, and cannot be told apart from another entry on its disk: " +
            "it is now " + at);
    return true;
}

// Whether the file at path has the name at as well, a moment after a rename there that a disk
// without RENAME_NOREPLACE makes as a link and an unlink: a kill between the two leaves both. Both
// must count more than one name: a disk that makes its numbers up may show two files with one
// number when it drops and reads an entry in between the two looks.
bool TwoNamesOfOne(const std::string& path, const std::string& at) {
    struct stat a {}, b {};
    EntryId here, there;
    return !at.empty() && StatusAt(AT_FDCWD, path, a, here) && !S_ISDIR(a.st_mode) && a.st_nlink > 1 &&
           StatusAt(AT_FDCWD, at, b, there) && b.st_nlink > 1 && SameEntry(here, there);
}

// An aside or a moved entry back at a visible name: at home when it is empty; when home holds
// another entry, an aside entry (replaced there) goes and a moved one is put beside it. A rename
// into an empty name destroys nothing, so the owner and the device number need not match.
bool PutBack(const Record& r, const FolderNow& f, bool sameDisk, bool sameDevice) {
    const int err = RenameNoReplace(r.path, r.target);
    if (err == 0) return true;
    if (err == EEXIST && TwoNamesOfOne(r.path, r.target)) return ::unlink(r.path.c_str()) == 0;
    std::string at;
    if (r.kind == kMoved) return RenameToFreeName(r.path, r.target, at) == 0;
    return err == EEXIST && sameDisk &&
           RemoveEntry(r.path, [&](const EntryId& met) { return Recognised(r, f, met, sameDevice); }, OwnFolders::AsTheyAre);
}

// ---- A file written in place: the copy of its old content (B), its new content whole (N) and a
// hidden link to it (L), all named by one record.

SweepTrash g_trash = nullptr;

// Whether the disk of a recorded folder is mounted now: the nearest folder there is on the way up
// is on it (by device, or by the file system's own identity once it was mounted again). A folder
// renamed or gone leaves its disk there; a disk not mounted leaves its mount point on another.
bool DiskThere(const std::string& folder, std::uint64_t dev, std::uint64_t fs) {
    for (std::string at = folder;; at = DirPart(at)) {
        struct stat st {};
        if (::stat(at.c_str(), &st) == 0) return st.st_dev == dev || (fs != 0 && FileSystemId(at) == fs);
        if (at == "/" || errno != ENOENT) return false;
    }
}

// Whether the entry open at fd, found in folder, is the file a backup was taken of: by its identity
// on the disk it was on (a disk mounted again gives it another device number).
// On a disk that makes its numbers up, a file at its name there, born when it was where the disk
// keeps birth times: what it holds then tells whether our copy into it was cut short (only then is
// the old content written back), and anything else is kept as it is.
bool IsBackedUpFile(const Record& r, int fd, const std::string& folder) {
    EntryId now;
    if (!IdentifyEntryAt(fd, std::string(), now)) return false;
    if (NumbersMadeUp(fd))
        return now.kind == S_IFREG && (!now.born || !r.targetId.born || (now.bornSec == r.targetId.bornSec && now.bornNsec == r.targetId.bornNsec));
    return (now.dev == r.targetId.dev || (r.targetFs != 0 && FileSystemId(folder) == r.targetFs)) && SameEntry(now, r.targetId, false);
}

constexpr int kOpenFlags = O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;

// The entry at path open for reading and writing (for reading only where it may not be written)
// when it is the file a backup was taken of; never through a link.
Handle OpenBackedUpFile(const Record& r, const std::string& path) {
    if (path.empty()) return Handle();
    Handle fd(::open(path.c_str(), O_RDWR | kOpenFlags));
    if (!fd && (errno == EACCES || errno == EPERM || errno == EROFS)) fd = Handle(::open(path.c_str(), O_RDONLY | kOpenFlags));
    return fd && IsBackedUpFile(r, fd.Get(), DirPart(path)) ? std::move(fd) : Handle();
}

// The file a backup was taken of: through the hidden link while it is still ours (whatever became
// of the file's names), else at its path while that is still the file.
Handle FindBackedUpFile(const Record& r, bool& viaLink) {
    Handle fd = OpenBackedUpFile(r, r.link);
    viaLink = static_cast<bool>(fd);
    return viaLink ? std::move(fd) : OpenBackedUpFile(r, r.target);
}

// The entry at path open for reading while it is the entry id (a copy of ours); none else.
Handle OpenOurs(const std::string& path, const EntryId& id, bool sameDevice) {
    if (path.empty()) return Handle();
    Handle fd(::open(path.c_str(), O_RDONLY | kOpenFlags));
    EntryId now;
    return fd && IdentifyEntryAt(fd.Get(), std::string(), now) && SameEntry(now, id, sameDevice) ? std::move(fd) : Handle();
}

// Reads up to count bytes at offset: fewer only at the end; -1 with errno set.
ssize_t ReadAt(int fd, char* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// How what the file open at fd holds stands to what the file open at other holds.
enum class Likeness {
    Same,
    Beginning, // a strict beginning of it (nothing too)
    Other,
    Unread,
};

Likeness Compare(int fd, int other) {
    constexpr std::size_t kStep = 1 << 16;
    const std::unique_ptr<char[]> a(new char[kStep]), b(new char[kStep]);
    for (off_t at = 0;;) {
        const ssize_t n = ReadAt(fd, a.get(), kStep, at), m = ReadAt(other, b.get(), kStep, at);
        if (n < 0 || m < 0) return Likeness::Unread;
        if (n > m || std::memcmp(a.get(), b.get(), static_cast<std::size_t>(n)) != 0) return Likeness::Other;
        if (n < m) return Likeness::Beginning;
        if (n == 0) return Likeness::Same;
        at += n;
    }
}

enum class Holds {
    Old,     // the old content whole
    New,     // the new content whole
    Torn,    // what a copy into it cut short left: a strict part of the new content, or of the old
             // one (a write-back cut short)
    Changed, // anything else: what someone wrote since
    Unread,
};

// What the file open at fd holds, beside the old content (open at old) and the new one whole (open
// at made; -1 when it is not there). A record of before (no new content whole: its save wrote the
// file itself) takes anything but the old content for its save's.
Holds WhatItHolds(int fd, int old, int made, bool before) {
    const Likeness toOld = Compare(fd, old);
    if (toOld == Likeness::Same || toOld == Likeness::Unread) return toOld == Likeness::Same ? Holds::Old : Holds::Unread;
    if (made < 0) return before ? Holds::Torn : Holds::Changed;
    const Likeness toNew = Compare(fd, made);
    if (toNew == Likeness::Same || toNew == Likeness::Unread) return toNew == Likeness::Same ? Holds::New : Holds::Unread;
    return toNew == Likeness::Beginning || toOld == Likeness::Beginning ? Holds::Torn : Holds::Changed;
}

// "NAME (recovered).EXT", then "NAME (recovered 2).EXT", ..., beside path.
std::string RecoveredName(const std::string& path, int n) {
    const std::string folder = DirPart(path), name = NamePart(path);
    const std::size_t dot = name.rfind('.');
    const bool split = dot != std::string::npos && dot > 0;
    const std::string stem = split ? name.substr(0, dot) : name, ext = split ? name.substr(dot) : std::string();
    const std::string number = n > 1 ? " " + std::to_string(n) : std::string();
    return folder + (folder == "/" ? "" : "/") + stem + " (recovered" + number + ")" + ext;
}

// Copies what the file open at from holds, and its permissions, into the file open at to, synced;
// 0 or the errno.
int CopyFile(int from, int to) {
    int err = CopyContent(from, to);
    struct stat st {};
    if (err == 0 && ::fstat(from, &st) == 0) (void)::fchmod(to, st.st_mode & 0777);
    if (err == 0 && ::fdatasync(to) != 0) err = errno;
    return err;
}

// A whole copy of what the file open at from holds, synced, at no name yet in folder; -1 with
// errno set (EOPNOTSUPP and the like where the disk makes no such file).
int AnonymousCopy(int from, const std::string& folder) {
    Handle fd(::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (!fd) return -1;
    const int err = CopyFile(from, fd.Get());
    if (err == 0) return fd.Release();
    errno = err;
    return -1;
}

// A whole copy of what the file open at from holds at the new name at, where the disk makes no file
// without a name: what a failed copy made goes again. 0 or the errno (EEXIST: the name is taken).
int CopyToNewName(int from, const std::string& at) {
    Handle fd(::open(at.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) return errno;
    const int err = CopyFile(from, fd.Get());
    EntryId made, there;
    if (err != 0 && IdentifyEntryAt(fd.Get(), std::string(), made) && IdentifyEntry(at, there) && SameEntry(made, there))
        ::unlink(at.c_str());
    return err;
}

// Puts the file at path (open at fd) beside target under the first free visible name "NAME
// (recovered).EXT": renamed there, else (another disk) as a copy that shows up whole. moved says
// whether the file itself went; at, where. False when the folder is not there or takes neither.
bool PutBeside(const std::string& path, int fd, const std::string& target, std::string& at, bool& moved) {
    struct stat st {};
    if (::stat(DirPart(target).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    Handle copy;
    bool named = false; // the disk makes no file without a name: each copy is made at its name
    for (int n = 1; n < 1000; ++n) {
        at = RecoveredName(target, n);
        int err = RenameNoReplace(path, at);
        moved = err == 0;
        if (err == EXDEV) {
            if (!copy && !named) {
                copy = Handle(AnonymousCopy(fd, DirPart(target)));
                named = !copy && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
                if (!copy && !named) return false;
            }
            const std::string self = "/proc/self/fd/" + std::to_string(copy.Get());
            err = named ? CopyToNewName(fd, at)
                        : ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, at.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
        }
        if (err != EEXIST) return err == 0;
    }
    return false;
}

// Puts the old content (the copy at r.path, open at old) where the user finds it: beside the file's
// path under a visible name, else in the trash as the file; one line says where, after what (what
// befell the file). False when neither takes it: the record stays for a later start.
bool PutOldContentAside(const Record& r, int old, const std::string& what) {
    const std::string said = "a save of " + r.target + " was cut short, and " + what;
    std::string at, why;
    bool moved = false;
    if (PutBeside(r.path, old, r.target, at, moved)) {
        SayOnce(said + ": its old content is now " + at);
        return true;
    }
    if (g_trash && g_trash(r.path, r.target, at, why)) {
        SayOnce(said + ": its old content is now in the Trash, as " + at);
        return true;
    }
    SayOnce(said + ": its old content waits in " + r.path + " for a start that can put it in the Trash" +
         (why.empty() ? std::string() : " (" + why + ")"));
    return false;
}

// The file's last name is our hidden link (every other was removed since): the file (its old
// content back in it when oldIn) goes to the trash as target, else beside target under a visible
// name. False when neither takes it.
bool KeepLastName(const Record& r, int file, bool oldIn) {
    const std::string said = "a save of " + r.target + " was cut short, and every name of the file was removed since: ";
    const std::string holding = oldIn ? ", with its old content" : "";
    std::string at, why;
    bool moved = false;
    if (g_trash && g_trash(r.link, r.target, at, why)) {
        SayOnce(said + "it is now in the Trash" + holding + ", as " + at);
        return true;
    }
    if (PutBeside(r.link, file, r.target, at, moved)) {
        if (!moved) ::unlink(r.link.c_str()); // its copy is whole beside target
        SayOnce(said + "it is now " + at + holding);
        return true;
    }
    return false;
}

// Removes the entry at path while it is the entry id; true when it is gone, or another's stands there.
bool RemoveIfOurs(const std::string& path, const EntryId& id, bool sameDevice) {
    struct stat st {};
    if (path.empty() || (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)) return true;
    return RemoveEntry(path, id, sameDevice, OwnFolders::AsTheyAre);
}

// The folder of a backup's file, renamed since within the folder that held it (the common rename of
// a folder in place), where it is now; empty when it is still at its path or cannot be found. What
// is found there is known by identity all the same.
std::string RenamedFolder(const Record& r) {
    const std::string folder = DirPart(r.target);
    struct stat st {};
    if (r.targetDirIno == 0 || (::stat(folder.c_str(), &st) == 0 && st.st_ino == r.targetDirIno && st.st_dev == r.targetDirDev))
        return std::string();
    const std::string up = DirPart(folder);
    const Handle dir(::open(up.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::vector<std::string> names;
    if (!dir || FolderNames(dir.Get(), names) != 0) return std::string();
    for (const std::string& name : names)
        if (::fstatat(dir.Get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
            st.st_ino == r.targetDirIno && st.st_dev == r.targetDirDev)
            return up + (up == "/" ? "" : "/") + name;
    return std::string();
}

// The record with the paths in the file's folder moved to where that folder is now.
Record Followed(const Record& r) {
    const std::string now = RenamedFolder(r);
    if (now.empty()) return r;
    Record moved = r;
    const std::string was = DirPart(r.target);
    for (std::string* path : {&moved.target, &moved.link, &moved.path, &moved.newPath})
        if (!path->empty() && DirPart(*path) == was) *path = now + "/" + NamePart(*path);
    return moved;
}

// Carries out a backup's record: the file gets its old content back where our own copy into it was
// cut short, and keeps whatever else it holds; the old content is never lost. False keeps the
// record for a later start: a disk is not mounted, or no place took what had to go.
bool RecoverBackup(const Record& recorded) {
    const Record r = Followed(recorded);
    const std::string folder = DirPart(r.path);
    struct stat parent {};
    const bool there = ::stat(folder.c_str(), &parent) == 0 && parent.st_ino == r.parentIno;
    if (!there && !DiskThere(folder, r.parentDev, r.parentFs)) return false; // its disk is not mounted now
    // A disk mounted again gets another device number; a file system with an identity of its own
    // is still known by it, and its folders keep their inodes.
    const bool sameDevice = there && parent.st_dev == r.parentDev;
    if (there && !sameDevice && (r.parentFs == 0 || FileSystemId(folder) != r.parentFs)) return false;
    const Handle old = OpenOurs(r.path, r.id, sameDevice), made = OpenOurs(r.newPath, r.newId, sameDevice);
    bool viaLink = false;
    const Handle file = FindBackedUpFile(r, viaLink);
    if (!file && !DiskThere(DirPart(r.target), r.targetId.dev, r.targetFs)) return false;
    // A copy kept beside the file, in a folder moved since where it cannot be followed.
    if (!there)
        SayOnce("a save of " + r.target + " was cut short, and the folder " + folder + " that held its old content was moved: " +
                "the old content is the hidden file " + NamePart(r.path) + " in it");
    // The new content's file goes only in the save's clean-up, once the file holds that content
    // whole (or its old one again), or here: gone, the save had finished, and whatever the file
    // holds now is its own.
    struct stat gone {};
    const bool finished = !made && !r.newPath.empty() && ::lstat(r.newPath.c_str(), &gone) != 0 && errno == ENOENT;
    if (old && !file && !finished && !PutOldContentAside(r, old.Get(), "the file is not there now")) return false;
    bool oldIn = false; // the file holds its old content
    if (old && file) {
        switch (finished ? Holds::New : WhatItHolds(file.Get(), old.Get(), made.Get(), r.newPath.empty())) {
        case Holds::Unread: return false;
        case Holds::Old: oldIn = true; break;
        case Holds::New: break;
        case Holds::Torn: {
            int err = CopyContent(old.Get(), file.Get());
            if (err == 0 && ::fdatasync(file.Get()) != 0) err = errno;
            oldIn = err == 0;
            if (err == 0) break;
            if (!PutOldContentAside(r, old.Get(), "the file cannot take its old content back")) return false;
            break;
        }
        case Holds::Changed:
            // Written by someone since the kill: a user who edited the file after the crash expects
            // the edit to stay, so the old content goes beside it, never over it.
            if (!PutOldContentAside(r, old.Get(), "the file was written into since")) return false;
            break;
        }
    }
    struct stat st {};
    if (file && viaLink && ::fstat(file.Get(), &st) == 0 && st.st_nlink == 1) {
        if (!KeepLastName(r, file.Get(), oldIn)) return false;
    } else if (file && viaLink) {
        RemoveIfOurs(r.link, r.targetId, false);
    }
    return RemoveIfOurs(r.newPath, r.newId, sameDevice) && (!there || RemoveIfOurs(r.path, r.id, sameDevice));
}

// A copy made at its own visible name (on a disk that loses a renamed folder's content) whose
// command ended before it was whole stays, as cp leaves one: the user is told.
bool SayUnfinishedInPlace(const Record& r) {
    const FolderNow f = LocateFolder(r);
    EntryId now;
    if (f.there && r.kind == kRemove && r.id.ino != 0 && IdentifyEntry(r.path, now) && Recognised(r, f, now, f.sameDevice))
        SayOnce(r.path + " was being copied when the program copying it ended, and may not be whole");
    return true;
}

// Carries out one record; false keeps it for a later start. claimed says that a record of a
// user's entry on its way names the same hidden entry (a move's, beside a Replace's, which name it
// before and after an exchange).
bool CarryOut(const Record& r, bool claimed) {
    if (!HiddenName(NamePart(r.path))) return SayUnfinishedInPlace(r);
    if (r.kind == kBackup) return RecoverBackup(r);
    // A disk mounted again gets another device number; a file system with an identity of its own
    // is still known by it, and its folders keep their inodes.
    const FolderNow f = LocateFolder(r);
    if (!f.there) return false; // its disk is not mounted now
    struct stat st {};
    EntryId now;
    if (::lstat(r.path.c_str(), &st) != 0 || !IdentifyEntry(r.path, now)) return errno == ENOENT;
    if (r.kind == kMoved && TwoNamesOfOne(r.path, r.newPath)) return ::unlink(r.path.c_str()) == 0;
    // Never another's entry for ours: one that is not shown to be it is left as it is, or, where
    // the disk's numbers prove nothing, shown at a visible name.
    const auto unproven = [&] { return !f.madeUp || ShowUnproven(r); };
    // Where the disk makes its numbers up, nothing may tell whose the entry is: it is not
    // removed, but shown at a visible name (where it belongs, where that is free).
    if (claimed && f.madeUp) return ShowUnproven(r);
    if (r.kind != kRemove) return Recognised(r, f, now, false) ? PutBack(r, f, f.sameDisk, f.sameDevice) : unproven();
    if (!f.sameDisk) return false;
    // An entry of ours to remove (a copy in the making, or a moved source whose copy is whole): the
    // copy may have given its folders their own modes already.
    const OwnFolders own = OwnFolders::MadeWritable;
    const auto recognised = [&](const EntryId& met) { return Recognised(r, f, met, f.sameDevice); };
    if (r.id.ino != 0) return recognised(now) ? RemoveEntry(r.path, recognised, own) : unproven();
    const auto stillIt = [&](const EntryId& met) { return SameAtBothLooks(met, now, f.madeUp); };
    return FreshSince(r.path, st, r) ? RemoveEntry(r.path, stillIt, own) : unproven();
}

// The records of one ended process; true when none is left to keep.
bool SweepRecordFolder(const std::string& folder) {
    std::vector<std::pair<std::string, Record>> records;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string file = entry.path().string(), name = entry.path().filename().string();
        if (name[0] == '.') continue; // the lock, and copies of files written in place, which their records name
        Record r;
        const bool whole = name.size() < 4 || name.compare(name.size() - 4, 4, ".new") != 0;
        if (whole && Decode(ReadRecordFile(file), r)) records.emplace_back(file, std::move(r));
        else ::unlink(file.c_str());
    }
    // A user's entry on its way home goes first: where two records name one entry, it is the one
    // that puts it back at a name of the user's.
    const auto rank = [](const Record& r) { return r.kind == kMoved ? 0 : r.kind == kAside ? 1 : 2; };
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) { return rank(a.second) < rank(b.second); });
    std::set<std::string> onTheirWay;
    for (const auto& [file, r] : records)
        if (r.kind == kMoved) onTheirWay.insert(r.path);
    bool keep = false;
    for (const auto& [file, r] : records) {
        if (!CarryOut(r, r.kind != kMoved && onTheirWay.count(r.path) != 0)) keep = true;
        else ::unlink(file.c_str());
    }
    return !keep;
}
} // namespace

std::string RecordUnfinishedFile(const std::string& path, std::string* why) {
    Record r;
    if (const int err = Locate(path, r); err != 0) return Say(why, std::strerror(err)), std::string();
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now); // the clock file times are taken from
    r.sec = now.tv_sec;
    r.nsec = now.tv_nsec;
    return Keep(r, false, why);
}

bool IdentifyUnfinishedFile(const std::string& record, std::string* why) {
    Record r;
    if (const int err = ReadRecord(record, r); err != 0) return Say(why, std::strerror(err));
    EntryId id;
    if (!IdentifyEntry(r.path, id)) return Say(why, std::strerror(errno));
    return IdentifyUnfinishedFile(record, id, why);
}

bool IdentifyUnfinishedFile(const std::string& record, const EntryId& id, std::string* why) {
    Record r;
    if (const int err = ReadRecord(record, r); err != 0) return Say(why, std::strerror(err));
    r.id = id;
    if (const int err = WriteRecordFile(record, r, false); err != 0) return Say(why, WhyNotKept(err, g_records.base));
    return true;
}

namespace {
// A record of an entry that belongs at home: an aside or a moved one.
std::string RecordBelonging(Kind kind, const std::string& path, EntryId id, const std::string& home, const std::string& bound,
                            std::string* why) {
    Record r, h, b;
    r.kind = kind;
    r.id = id;
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    r.sec = now.tv_sec;
    r.nsec = now.tv_nsec;
    int err = Locate(path, r);
    if (err == 0) err = Locate(home, h);
    if (err == 0 && !bound.empty()) err = Locate(bound, b);
    if (err != 0) return Say(why, std::strerror(err)), std::string();
    r.target = h.path;
    r.newPath = b.path;
    return Keep(r, true, why);
}
} // namespace

std::string RecordAsideEntry(const std::string& path, EntryId id, const std::string& target, std::string* why) {
    return RecordBelonging(kAside, path, id, target, std::string(), why);
}

std::string RecordMovedEntry(const std::string& path, EntryId id, const std::string& home, const std::string& bound, std::string* why) {
    return RecordBelonging(kMoved, path, id, home, bound, why);
}

bool RecordRemoval(const std::string& record, std::string* why) {
    Record r;
    if (const int err = ReadRecord(record, r); err != 0) return Say(why, std::strerror(err));
    r.kind = kRemove;
    if (const int err = WriteRecordFile(record, r, true); err != 0) return Say(why, WhyNotKept(err, g_records.base));
    return true;
}

bool RecordBackup(const std::string& record, const EntryId& targetId, const std::string& target,
                  const std::string& newFile, const EntryId& newId, const std::string& link, std::string* why) {
    Record r, t, n, l;
    int err = ReadRecord(record, r);
    if (err == 0 && (r.id.ino == 0 || newId.ino == 0)) err = EINVAL;
    if (err == 0) err = Locate(target, t);
    if (err == 0) err = Locate(newFile, n);
    if (err == 0 && !link.empty()) err = Locate(link, l);
    if (err != 0) return Say(why, std::strerror(err));
    r.kind = kBackup;
    r.target = t.path;
    r.targetId = targetId;
    r.targetFs = t.parentFs;
    r.newPath = n.path;
    r.newId = newId;
    r.link = l.path;
    r.targetDirDev = t.parentDev;
    r.targetDirIno = t.parentIno;
    SyncRecordFolderEntry(record.substr(0, record.rfind('/') + 1));
    err = WriteRecordFile(record, r, true);
    return err == 0 || Say(why, WhyNotKept(err, g_records.base));
}

std::string UnfinishedEntriesFolder(std::string* why) { return RecordFolder(why); }

void ForgetUnfinishedFile(const std::string& record) {
    if (!record.empty()) ::unlink(record.c_str());
}

void SetSweepTrash(SweepTrash trash) { g_trash = trash; }

int SweepUnfinishedEntries() {
    int removed = 0;
    for (const std::string& base : RecordBases()) removed += SweepAbandonedFolders(base, kPrefix, g_records, SweepRecordFolder);
    return removed;
}

} // namespace platform
