#pragma once
// Records of the entries a process keeps beside a user's files for a while: an atomic save's
// temporary file, a file command's copy in the making (a file, a link or a whole folder), an old
// entry stepped aside or swapped out of its place. A process killed half-way leaves its records;
// the next start (SweepUnfinishedEntries) finishes what they name, so that every user's entry is
// back at a visible name, whole, and nothing of ours stays hidden.
//
// A record is a small file in a locked folder of the process under $XDG_STATE_HOME/qvviewer (so a
// reboot after a crash keeps it), else under the runtime folder. It names the entry by its real
// path and by its device and inode, and the sweep touches only an entry that matches it.
#include <cstdint>
#include <string>

namespace platform {

// An entry's identity on its file system.
struct EntryId {
    std::uint64_t dev = 0, ino = 0;
};

// Records, before it is made, an entry about to be made at path with an exclusive create. After a
// kill the sweep removes it: once IdentifyUnfinishedFile has run, the entry of that identity;
// before, only a new and still empty entry made after the record. Returns the record to pass on
// (empty when no record could be kept; the work goes on unrecorded then).
std::string RecordUnfinishedFile(const std::string& path);
// Records that the entry now at the record's path is the one to remove.
void IdentifyUnfinishedFile(const std::string& record);
// Records an entry of a known identity that is to be removed, or will be once renamed to path.
std::string RecordUnfinishedFile(const std::string& path, EntryId id);
// Records that the entry id, at path now or once renamed there, is the old entry of target,
// stepped aside or swapped out of its place: after a kill the sweep removes it while target's name
// holds an entry, and puts it back at target when that name is empty. On the disk when it returns.
std::string RecordAsideEntry(const std::string& path, EntryId id, const std::string& target);
// Drops a record once what it names is gone or in its place.
void ForgetUnfinishedFile(const std::string& record);

// Carries out the records that ended processes left; a record whose folder is not there now (a
// disk not mounted) is kept for a later start. Returns how many record folders went.
int SweepUnfinishedEntries();

} // namespace platform
