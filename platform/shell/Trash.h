#pragma once
// The freedesktop trash: $XDG_DATA_HOME/Trash for the home volume, $topdir/.Trash/$uid or
// $topdir/.Trash-$uid on other volumes, each with files/ and info/NAME.trashinfo, so that any
// file manager can list and restore what we trash (and we what they trash).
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
// The top folders of the volumes that may hold trash folders: the local ones Computer lists.
std::vector<std::string> TrashVolumes();
// Every place a trash folder of ours may be, there or not: the home trash, then UID in the shared
// .Trash and .Trash-UID in the top folder of each of volumes.
std::vector<std::string> TrashPlaces(const std::vector<std::string>& volumes);
// The trash folders there are that pass the checks: the home trash, then those of the local volumes
// Computer lists.
std::vector<std::string> TrashFolders();

struct TrashInfo {
    std::string originalPath; // absolute, raw bytes
    QDateTime deletionDate;   // local time; invalid when the file gives none
};
// Reads the .trashinfo of an entry (a path in some trash's files/); false when missing or malformed.
bool ReadTrashInfo(const std::string& entryPath, TrashInfo& info);
// The entries of every trash folder: an info file with its files/ counterpart.
std::vector<ShellItem> TrashEntries();

// Moves path into the trash of its volume and writes its .trashinfo; nothing is deleted. A folder
// that holds a mounted disk is refused (EBUSY, why saying where), as is a mounted disk itself. A volume's
// shared trash passed over gives way to its .Trash-$uid; the home trash passed over fails the call
// for what is on its volume.
HResult MoveToTrash(const std::string& path, std::string* why = nullptr);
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
