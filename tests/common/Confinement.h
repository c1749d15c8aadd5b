#pragma once
// A program run in a scene of the test's own (root only): as another user, in a mount namespace
// of its own where files may stand in for the system's (a user database with the users the test
// needs) and /tmp may be a fresh one (what another user made there first), so that nothing of the
// machine's own is touched.
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qvtest {

struct Confinement {
    struct Folder {
        std::filesystem::path path;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    std::optional<uid_t> uid; // run as this user, with gid and groups
    gid_t gid = 0;
    std::vector<gid_t> groups;
    // Files or folders put in the place of others (a test's passwd and group at /etc/passwd and
    // /etc/group).
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> binds;
    // A fresh /tmp (sticky, open to all) that still holds the test's own folders, the X server's
    // sockets and, where they lie below /tmp (a clone there), the build, source and test data
    // trees: the folder right below /tmp that holds each, once.
    bool privateTmp = false;
    std::vector<std::filesystem::path> keep; // more of the test's own folders below /tmp it keeps
    // Made, in this order, once the mounts are in place and before the user is changed.
    std::vector<Folder> folders;
    std::vector<std::string> unset; // variables taken out of the environment
};

// The command line that runs argv confined (through a helper of the running test program, which
// sets the scene up and then executes argv in its place, under its process id).
std::vector<std::string> ConfinedCommand(const Confinement& confinement, const std::vector<std::string>& argv);

// A user database of the test's own in folder: "passwd" and "group" files with root and the
// given entries ("name:x:uid:gid::home:/bin/sh" and "name:x:gid:member,member"), for binds over
// /etc/passwd and /etc/group.
std::vector<std::pair<std::filesystem::path, std::filesystem::path>> UserDatabase(
    const std::filesystem::path& folder, const std::vector<std::string>& users, const std::vector<std::string>& groups);

} // namespace qvtest
