#pragma once
// Records of the entries a process keeps beside a user's files for a while: an atomic save's
// temporary file, a file command's copy in the making (a file, a link or a whole folder), an old
// entry stepped aside or swapped out of its place, a moved entry on its way, the copy of a file's
// old content while the file is written in place (with its new content whole, and a link to the
// file). A process killed half-way leaves its records;
// the next start (SweepUnfinishedEntries) finishes what they name, so that every user's entry is
// back at a visible name, whole, and nothing of ours stays hidden.
//
// A record is a small file in a locked folder of the process under $XDG_STATE_HOME/qvviewer (so a
// reboot after a crash keeps it), else under the runtime folder. It names the entry by its real
// path, always a hidden name of ours (".NAME.XXXXXX"), and by its identity (platform/Entries.h).
// The sweep touches only an entry at such a name that matches its record: it never removes an
// entry at a visible name, and it drops no record while the entry it names is still hidden there.
// An entry it is to remove goes with all below it, never through a link: its folders of ours are
// given the rights to be emptied first (a copy of a read-only tree has its modes), while another
// user's folder in it stays as it is, and so does the record.
#include "platform/Entries.h"

#include <string>

namespace platform {

// Each call that keeps a record says, when it could not, why in *why (when given): "the disk that
// holds FOLDER is full", why no private folder can be used (as LogFolder() and RuntimeFolder()
// say), or the system's text for the error. A file command takes no step whose record could not be
// kept: without it a kill would leave the entry hidden for good. An atomic save goes on without
// one, as its temporary file hides, replaces and removes nothing until its one rename.

// Records, before it is made, an entry about to be made at path with an exclusive create. After a
// kill the sweep removes it: once IdentifyUnfinishedFile has run, the entry of that identity;
// before, only a new and still empty entry of our own made after the record. Returns the record to
// pass on; empty when none could be kept.
std::string RecordUnfinishedFile(const std::string& path, std::string* why = nullptr);
// Records that the entry now at the record's path is the one to remove. False when it could not
// be: the record still names an entry of unknown identity, which the sweep removes only while it
// is empty.
bool IdentifyUnfinishedFile(const std::string& record, std::string* why = nullptr);
// The same with the identity the maker took from its own handle on the entry, so that what is
// recorded is what it made, whatever is at the name by now.
bool IdentifyUnfinishedFile(const std::string& record, const EntryId& id, std::string* why = nullptr);
// Records that the entry id, at path now or once renamed there, is the old entry of target,
// stepped aside or swapped out of its place: after a kill the sweep puts it back at target when
// that name is empty, and removes it while target holds another entry. On the disk when it
// returns; empty when it could not be kept.
std::string RecordAsideEntry(const std::string& path, EntryId id, const std::string& target, std::string* why = nullptr);
// Records that the entry id, once renamed to path, is a user's entry on its way from home: after a
// kill the sweep puts it back at home, or beside home under a free name ("NAME (2)") when home has
// been taken meanwhile. Never removed. bound (when not empty) is the name it is renamed to next:
// found there as well (a rename left half-way by a disk without RENAME_NOREPLACE), it keeps that
// name only. On the disk when it returns; empty when it could not be kept.
std::string RecordMovedEntry(const std::string& path, EntryId id, const std::string& home, const std::string& bound,
                             std::string* why = nullptr);
// Turns a record into one whose entry is to be removed, wherever it was to go back to: its copy is
// whole in its new place. The record is replaced in one step. False when it could not be (the
// record is as it was then).
bool RecordRemoval(const std::string& record, std::string* why = nullptr);
// Turns the record of a file made by RecordUnfinishedFile and named by IdentifyUnfinishedFile into
// one of a whole copy of target's content (B), taken while target is the entry targetId, which is
// about to be written in place. It names too the hidden file that will hold the new content whole
// before any of it goes into target (newFile, made by RecordUnfinishedFile, of identity newId),
// and where a hidden link to target is about to be made (link; empty: none), through which the
// sweep reaches the file whatever happens to its names.
//
// After a kill the sweep finds the file (through the link while it is still ours, else at target
// while that is still the entry targetId) and judges what it holds: the old content or the new
// one whole need nothing; a strict part of the new one from its start (what the copy into it left)
// gets the old content back. Anything else was written by someone since, and stays: the old
// content goes beside target as "NAME (recovered).EXT", else into the trash as target. So does it
// when the file cannot be found (its names gone or taken, its folder renamed), and the file itself
// when the link was its last name. Then the copy, the new content's file and the link go. The
// record is replaced in one step and on the disk when it returns; false when it could not be (the
// record is as it was then).
bool RecordBackup(const std::string& record, const EntryId& targetId, const std::string& target,
                  const std::string& newFile, const EntryId& newId, const std::string& link, std::string* why = nullptr);
// This process's records folder, with a trailing "/", for such a copy that cannot be kept beside
// its file (a folder that takes no new file); empty, with why said, when there is none.
std::string UnfinishedEntriesFolder(std::string* why = nullptr);
// Drops a record once what it names is gone or in its place.
void ForgetUnfinishedFile(const std::string& record);

// Moves the entry at path into the desktop's trash as if it were original, the path of a user's
// file whose old content it holds; at says where it went. False, with why said, when no trash takes
// it. The shell layer lends it (platform::shell::LendTrashToSweep); without one the sweep puts such
// content beside the file only, and where it cannot, keeps the record for a start that has a trash.
using SweepTrash = bool (*)(const std::string& path, const std::string& original, std::string& at, std::string& why);
void SetSweepTrash(SweepTrash trash);

// Carries out the records that ended processes left; a record whose folder is not there now (a
// disk not mounted) is kept for a later start. Returns how many record folders went.
int SweepUnfinishedEntries();

} // namespace platform
