#include "platform/FolderPrivacy.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <map>
#include <mutex>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
std::vector<char> EntryBuffer() {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
}

// Our own entry of the user database: name and primary group. False when there is none.
bool OwnEntry(std::string& name, gid_t& primary) {
    std::vector<char> buffer = EntryBuffer();
    passwd entry {};
    passwd* found = nullptr;
    int error;
    while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found || !found->pw_name) return false;
    name = found->pw_name;
    primary = found->pw_gid;
    return true;
}

// The members the group's own entry lists; false when the group is unknown.
bool ListedMembers(gid_t gid, std::vector<std::string>& members) {
    std::vector<char> buffer = EntryBuffer();
    group entry {};
    group* found = nullptr;
    int error;
    while ((error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || !found) return false;
    for (char** m = found->gr_mem; m && *m; ++m) members.emplace_back(*m);
    return true;
}

// Whether some user other than us has gid as primary group.
bool OthersHavePrimaryGroup(gid_t gid) {
    std::vector<char> buffer = EntryBuffer();
    passwd entry {};
    passwd* found = nullptr;
    bool others = false;
    ::setpwent();
    for (;;) {
        const int error = ::getpwent_r(&entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || !found) break;
        if (found->pw_gid == gid && found->pw_uid != ::getuid()) {
            others = true;
            break;
        }
    }
    ::endpwent();
    return others;
}

bool LooksUpOwnPrivateGroup(gid_t gid) {
    std::string name;
    gid_t primary = 0;
    std::vector<std::string> members;
    if (!OwnEntry(name, primary) || !ListedMembers(gid, members)) return false;
    for (const std::string& member : members)
        if (member != name) return false;
    if (primary != gid && members.empty()) return false; // no member at all: a group of no one's
    return !OthersHavePrimaryGroup(gid);
}

} // namespace

std::string ModeText(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool IsOwnPrivateGroup(gid_t gid) {
    // The user database is read once a group: a process meets few of them, and enumerating every
    // user may be slow on a network directory.
    static std::mutex mutex;
    static std::map<gid_t, bool> known;
    const std::lock_guard guard(mutex);
    const auto it = known.find(gid);
    if (it != known.end()) return it->second;
    return known[gid] = LooksUpOwnPrivateGroup(gid);
}

mode_t OpenBits(const struct stat& st, mode_t mask) {
    mode_t open = st.st_mode & mask & 0777;
    if ((open & 070) != 0 && IsOwnPrivateGroup(st.st_gid)) open &= ~mode_t(070);
    return open;
}

std::string OpenToOthersReason(const std::string& at, const struct stat& st, mode_t refused) {
    // A folder that others may not even look in (the runtime folder) is the owner's alone, whatever
    // its group.
    const mode_t open = refused & 044 ? st.st_mode & refused & 0777 : OpenBits(st, refused);
    if (open == 0) return std::string();
    std::string why = at + (refused & 044 ? " is open to other users" : " may be written by other users") + " (mode " +
                      ModeText(st.st_mode);
    if ((open & 07) == 0) why += "; its group has members other than you";
    return why + ")";
}

std::string NotPrivateFolder(const std::string& folder, const struct stat& st, mode_t refused) {
    if (S_ISLNK(st.st_mode)) return folder + " is a symbolic link";
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::getuid()) return folder + " belongs to another user";
    return OpenToOthersReason(folder, st, refused);
}

std::string OthersMayRenameIn(const std::string& at, const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::getuid()) return at + " belongs to another user";
    return (st.st_mode & S_ISVTX) != 0 ? std::string() : OpenToOthersReason(at, st);
}

std::string ReplaceableReason(const std::string& folder, const std::string& open) {
    return folder + " could be replaced by other users: " + open;
}

void SayOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::lock_guard guard(mutex);
    if (said.insert(line).second) std::fprintf(stderr, "%s: %s\n", ExtractFileName(ProgramFileName()).c_str(), line.c_str());
}

} // namespace platform
