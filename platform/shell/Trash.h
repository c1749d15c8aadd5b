#pragma once
// The freedesktop trash: $XDG_DATA_HOME/Trash for the home volume, $topdir/.Trash/$uid or
// $topdir/.Trash-$uid on other volumes, each with files/ and info/NAME.trashinfo, so that any
// file manager can list and restore what we trash (and we what they trash).
//
// Where a trash folder may be is one rule for every call: the home trash; and at the top of a local
// disk mounted in the home folder or below /media, /run/media or /mnt (an overlay too), or of a
// Btrfs subvolume there (a folder on a device of its own that is no mount). What is on a disk
// elsewhere, a network disk or a system one is not trashed, and the call says why.
//
// A trash folder is used only while it is a real folder of ours that no one else may write in, as
// are its files/ and info/; $topdir/.Trash/$uid only while $topdir/.Trash is a real folder with the
// sticky bit. One that is not is passed over: one line on stderr (once a process) says which and
// why, nothing in it is touched, and a call that needed it fails with EPERM, giving that line in
// why when asked. What is in a trash is reached through handles opened from the checked folder
// down, never through a link.
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <QDateTime>

#include <string>
#include <vector>

namespace platform::shell {

// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash).
std::string HomeTrashPath();
// The top folders that may hold trash folders: those of the disks the rule allows, then those of
// the subvolumes MoveToTrash used that still are subvolumes' tops the rule allows (no mount table
// lists them: they are noted in TrashSubvolumesFile).
std::vector<std::string> TrashVolumes();
// Where the subvolumes' tops are noted, in the state folder; raises platform::Exception when there
// is no state folder.
std::string TrashSubvolumesFile();
// Every place a trash folder of ours may be, there or not: the home trash, then UID in the shared
// .Trash and .Trash-UID in the top folder of each of volumes.
std::vector<std::string> TrashPlaces(const std::vector<std::string>& volumes);
// The trash folders there are that pass the checks: the home trash, then those at TrashVolumes.
std::vector<std::string> TrashFolders();

struct TrashInfo {
    std::string originalPath; // absolute, raw bytes
    QDateTime deletionDate;   // local time; invalid when the file gives none
};
// Reads the .trashinfo of an entry (a path in some trash's files/); false when missing or malformed.
bool ReadTrashInfo(const std::string& entryPath, TrashInfo& info);
// The entries of every trash folder: an info file with its files/ counterpart.
std::vector<ShellItem> TrashEntries();

// Moves path into the trash of the disk or subvolume that holds its folder and writes its
// .trashinfo; nothing is deleted. A folder that holds a mounted disk is refused (EBUSY, why saying
// where), as is a mounted disk itself, and so is what the rule allows no trash for (why says why).
// A volume's shared trash passed over gives way to its .Trash-$uid; the home trash passed over
// fails the call for what is on its volume. A subvolume's top is noted for the Trash to list; the
// call fails when it cannot be.
HResult MoveToTrash(const std::string& path, std::string* why = nullptr);
// Lets the next start's sweep of unfinished work (platform::SweepUnfinishedEntries) put the old
// content of a file it cannot put back into the trash, as that file: Path= names the file. Each
// program does so before it sweeps, and so does every test that sweeps.
void LendTrashToSweep();
// Moves an entry back to where it was, making missing parent folders; never replaces an existing
// item (fails with EEXIST).
HResult RestoreFromTrash(const std::string& entryPath, std::string* why = nullptr);
// Deletes an entry for good, with its .trashinfo.
HResult DeleteFromTrash(const std::string& entryPath, std::string* why = nullptr);
// Empties files/ and info/ of every trash folder. Fails when a trash folder was passed over (why:
// a line for each) or something could not be removed.
HResult EmptyTrash(std::string* why = nullptr);

// Removes path, and everything below it when it is a folder; links are removed, not followed,
// and a disk mounted below stays whole (why then says so: "it holds the mounted disk …").
HResult RemoveRecursively(const std::string& path, std::string* why = nullptr);
// Percent-encodes bytes outside the unreserved set and '/' (the trash's Path= and file URIs).
std::string PercentEncodePath(const std::string& bytes);
// The reverse; false for a malformed escape.
bool PercentDecode(const std::string& text, std::string& bytes);

} // namespace platform::shell
