#pragma once
// An entry on the disk as the file commands and their records know it: its identity, which a
// rename keeps and a new entry never repeats, and a rename that never replaces.
#include <cstdint>
#include <memory>
#include <string>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace platform {

// Device and inode, and the birth time where the file system keeps one: an inode number freed
// and given to a new entry at once (ext4 does) comes back with another birth time.
struct EntryId {
    std::uint64_t dev = 0, ino = 0;
    std::int64_t bornSec = 0;
    std::uint32_t bornNsec = 0;
    bool born = false; // whether the birth time is known
    // What the disk keeps of the entry whatever number it shows: its kind (S_IFMT), size and time
    // of modification, when it was identified.
    std::uint32_t kind = 0;
    std::int64_t size = 0, modifiedSec = 0;
    std::uint32_t modifiedNsec = 0;
};

// Whether a disk is mounted at an entry (a bind mount of a folder or a file too); Unknown where the
// system does not say (Linux before 5.8). A Btrfs subvolume has a device number of its own but is
// no mount: it goes with the folder that holds it.
enum class Mounted { No, Yes, Unknown };

// The status and identity of name in the folder open at dirFd, or (empty name) of the entry open
// at dirFd, never following a link; mounted (when given) says whether a disk is mounted there.
// False with errno set.
bool StatusAt(int dirFd, const std::string& name, struct stat& st, EntryId& id, Mounted* mounted = nullptr);
// The identity of the entry at path itself (a link is not followed); false with errno set.
bool IdentifyEntry(const std::string& path, EntryId& id);
// The same for name in the folder open at dirFd, or (empty name) for the entry open at dirFd.
bool IdentifyEntryAt(int dirFd, const std::string& name, EntryId& id);
// Whether a and b are one entry: the same inode and, where both know it, the same birth time; the
// device must match too unless sameDevice is false (a disk mounted again gets another number).
bool SameEntry(const EntryId& a, const EntryId& b, bool sameDevice = true);

// Whether the disk that holds the entry open at fd (a handle of any kind) makes its inode numbers
// up each time it reads an entry in, so that a number names an entry only while the system holds
// it: FAT and exFAT, FUSE disks (whose programs number entries as they look them up), and overlays
// (which number their folders so where the layers lie on two disks). After its
// disk was plugged in again, or the system dropped its caches, an entry there has another number,
// and its old one may name another entry.
bool NumbersMadeUp(int fd);
bool NumbersMadeUp(const std::string& path);
// Whether now, the entry found at a name of ours on such a disk, is the entry recorded there: by
// what the disk itself keeps, never by its number. Of the same kind and, where the disk keeps birth
// times, born at the same time (to the disk's own grain); else with the size and time of
// modification recorded, or changed at or after since (when it was recorded: our own hand, as a
// copy in the making is filled and an entry being removed is emptied).
bool SameOnDisk(const EntryId& now, const EntryId& recorded, const timespec& since);
// Whether two looks a moment apart met one entry: by SameEntry, or, on a disk that makes its
// numbers up (the system may drop the entry between the looks and number it afresh), by what the
// disk keeps: the same kind and birth time where both know it, else the same size and time of
// modification.
bool SameAtBothLooks(const EntryId& a, const EntryId& b, bool numbersMadeUp);

// Whether a time a disk gave an entry (sec, nsec) may have been given at since or later. Disks keep
// times coarsely and cut them down: FAT keeps a change to 2 s and a birth to 10 ms, exFAT both to
// 10 ms. Taken for since itself, a time up to 2 s earlier passes.
bool NoEarlierThan(std::int64_t sec, std::int64_t nsec, const timespec& since);

// Copies a file's bytes from one handle to another, from their starts, a step at a time: in the
// kernel where it can (a clone on Btrfs and XFS), else (between some disks, on FUSE disks) through
// a buffer of its own, made once for every file it copies. Neither handle's position moves.
class ContentCopy {
public:
    // Starts again at the start of two files, which may lie on other disks.
    void Restart() {
        in_ = out_ = 0;
        inKernel_ = true;
    }
    // Copies the next part: the bytes copied, 0 at the end, or -1 with errno set (EINTR: again).
    ssize_t Step(int from, int to);

private:
    loff_t in_ = 0, out_ = 0;
    bool inKernel_ = true;
    std::unique_ptr<char[]> buffer_; // not zero-filled
};

// Makes the file open at to hold what the file open at from holds, from their starts: to is cut
// to nothing first, and neither position moves. 0 or the errno.
int CopyContent(int from, int to);

// rename() that never replaces an existing target: 0, or the errno (EEXIST when the target exists).
int RenameNoReplace(const std::string& from, const std::string& to);
// The same for names in the folders open at fromDir and toDir (AT_FDCWD for paths); neither name
// is followed when it is a link.
int RenameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);
// Renames the entry at from to to or, when that name is taken, to the first free "NAME (2)",
// "NAME (3)", ... beside it (a file keeps its extension last); beside from when to's folder is
// gone. Where it went in at. 0 or the errno.
int RenameToFreeName(const std::string& from, const std::string& to, std::string& at);

} // namespace platform
