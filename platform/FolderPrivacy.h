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

// "PROGRAM: line" on stderr, once in the process however often it is said again.
void SayOnce(const std::string& line);

} // namespace platform
