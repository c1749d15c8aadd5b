#pragma once
// Whether users other than us can reach into a folder: the one rule the settings, state, runtime
// and working folders and the trash folders are held to. A bit for the folder's group counts only
// when that group has other members: systems with a private group per user (and umask 002) make
// every folder of a user writable by that group, which lets no one else in.
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// Whether gid is our own private group: we are its one member (by our primary group or its member
// list) and no one else is, as the user database says. False when it cannot tell.
bool IsOwnPrivateGroup(gid_t gid);

// The bits of mask (in st_mode's layout) that let users other than us in: the group's bits are
// left out when the group is our own private group.
mode_t OpenBits(const struct stat& st, mode_t mask);

// A mode as it is written for a user: "0775".
std::string ModeText(mode_t mode);

// Why the entry at (status st) lets users other than us in through the bits of refused (022: they
// may write in it; 077: they may even look in it, whatever its group), with its mode; empty when
// it does not.
std::string OpenToOthersReason(const std::string& at, const struct stat& st, mode_t refused = 022);

// Why the entry of status st (looked at without following a link) at folder is no private folder
// of ours: a symbolic link, not a folder, another user's, or open to others (OpenToOthersReason).
// Empty when it is private.
std::string NotPrivateFolder(const std::string& folder, const struct stat& st, mode_t refused = 022);

// Why users other than us could rename or replace the entries of the folder at (status st): it is
// another user's (root's aside), or others may write in it without the sticky bit, which leaves
// each entry to its owner. Empty when they cannot.
std::string OthersMayRenameIn(const std::string& at, const struct stat& st);

// Why folder is no private folder when others could rename one above it (open says which and why).
std::string ReplaceableReason(const std::string& folder, const std::string& open);

// Where a path leads, walked a name at a time from "/" without trusting anything others could
// change on the way: each symbolic link met (at any depth, in what a link leads to too) is
// followed only when it is ours or root's and the folder it sits in, and each folder above that,
// pass OthersMayRenameIn; a folder left again by ".." is held to the same, since a name in it
// decided where ".." went. More than 40 links end the walk (a loop), as the kernel's own walk.
struct PathWalk {
    std::string real;  // the real path of what the path leads to, when reached
    struct stat st {}; // its status
    int error = 0;     // why it was not reached (ENOENT, ENOTDIR, ELOOP, EACCES); 0 when it was
    std::string refused; // why a link or folder on the way is not to be trusted; the walk stops there
    std::string above; // OthersMayRenameIn of the nearest folder above real that fails it; empty when none
};
PathWalk WalkPath(const std::string& path);

// Why someone else could rename or replace what is in folder, or folder itself: a link on its way
// that is not to be trusted (WalkPath), else the first folder of its real path, from it up to "/",
// that fails OthersMayRenameIn. Empty when there is none, or when the folder cannot be reached
// (nothing can be made in it then).
std::string OthersCouldReplaceIn(const std::string& folder);

// "PROGRAM: line" on stderr, once in the process however often it is said again.
void SayOnce(const std::string& line);

} // namespace platform
