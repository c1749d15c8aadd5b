#include "platform/FolderPrivacy.h"

#include "platform/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <limits.h>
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

namespace {
constexpr int kMaxPathLinks = 40;

// A real folder a walk is in: its path, status, and why others could rename in it or above it.
struct WalkedFolder {
    std::string path;
    struct stat st;
    std::string open;
};

std::string Below(const std::string& folder, const std::string& name) { return (folder == "/" ? "" : folder) + "/" + name; }

// Puts the names of path (without empty ones) before those of rest, in their order.
void PutNamesFirst(const std::string& path, std::deque<std::string>& rest) {
    std::vector<std::string> names;
    for (std::size_t from = 0; from < path.size();) {
        std::size_t slash = path.find('/', from);
        if (slash == std::string::npos) slash = path.size();
        if (slash > from) names.push_back(path.substr(from, slash - from));
        from = slash + 1;
    }
    rest.insert(rest.begin(), names.begin(), names.end());
}

// What the link open at fd leads to; 0 or the errno.
int ReadLink(int fd, std::string& target) {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlinkat(fd, "", buffer.data(), buffer.size());
    if (length < 0) return errno;
    if (length == 0) return ENOENT;
    if (static_cast<std::size_t>(length) == buffer.size()) return ENAMETOOLONG;
    target.assign(buffer.data(), static_cast<std::size_t>(length));
    return 0;
}

// Opens name in the folder open at dir without following a link, with its status; 0 or the errno.
int OpenEntry(int dir, const char* name, int flags, int& fd, struct stat& st) {
    fd = ::openat(dir, name, O_PATH | O_CLOEXEC | flags);
    if (fd < 0) return errno;
    if (::fstat(fd, &st) == 0) return 0;
    const int error = errno;
    ::close(fd);
    fd = -1;
    return error;
}

// The walk's state: the real folders from "/" to where it is, the last one open.
class Walker {
public:
    ~Walker() {
        if (fd_ >= 0) ::close(fd_);
    }
    PathWalk Walk(const std::string& path) {
        if (path.empty()) {
            walk_.error = ENOENT;
            return walk_;
        }
        PutNamesFirst(path, rest_);
        if (path.front() != '/') {
            std::error_code ec;
            PutNamesFirst(std::filesystem::current_path(ec).string(), rest_);
            if (ec) {
                walk_.error = ec.value();
                return walk_;
            }
        }
        if ((walk_.error = ToRoot()) != 0) return walk_;
        while (!rest_.empty() && walk_.error == 0 && walk_.refused.empty()) {
            const std::string name = std::move(rest_.front());
            rest_.pop_front();
            if (name == "..") Up();
            else if (name != ".") Into(name);
        }
        if (walk_.error == 0 && walk_.refused.empty() && walk_.real.empty()) {
            walk_.real = folders_.back().path;
            walk_.st = folders_.back().st;
            walk_.above = folders_.size() > 1 ? folders_[folders_.size() - 2].open : std::string();
        }
        return walk_;
    }

private:
    int ToRoot() {
        folders_.clear();
        if (fd_ >= 0) ::close(fd_);
        struct stat st {};
        if (const int error = OpenEntry(AT_FDCWD, "/", O_DIRECTORY, fd_, st); error != 0) return error;
        folders_.push_back({"/", st, OthersMayRenameIn("/", st)});
        return 0;
    }

    void Up() {
        if (folders_.size() == 1) return; // "/.." is "/"
        // Where ".." leads was decided by the name of the folder left: others who may rename in
        // the one above could have put another in its place.
        if (const std::string& open = folders_[folders_.size() - 2].open; !open.empty()) {
            walk_.refused = ReplaceableReason(folders_.back().path, open);
            return;
        }
        int up = -1;
        struct stat st {};
        if ((walk_.error = OpenEntry(fd_, "..", O_DIRECTORY, up, st)) != 0) return;
        ::close(fd_);
        fd_ = up;
        folders_.pop_back();
    }

    void Into(const std::string& name) {
        const std::string at = Below(folders_.back().path, name);
        const std::string open = folders_.back().open;
        int fd = -1;
        struct stat st {};
        if ((walk_.error = OpenEntry(fd_, name.c_str(), O_NOFOLLOW, fd, st)) != 0) return;
        if (S_ISLNK(st.st_mode)) {
            std::string target;
            if (st.st_uid != 0 && st.st_uid != ::getuid()) walk_.refused = at + " is a symbolic link of another user's";
            else if (!open.empty()) walk_.refused = ReplaceableReason(at, open);
            else if (++links_ > kMaxPathLinks) walk_.error = ELOOP;
            else walk_.error = ReadLink(fd, target);
            ::close(fd);
            if (walk_.error != 0 || !walk_.refused.empty()) return;
            PutNamesFirst(target, rest_);
            if (target.front() == '/') walk_.error = ToRoot();
            return;
        }
        if (!S_ISDIR(st.st_mode)) {
            ::close(fd);
            if (!rest_.empty()) {
                walk_.error = ENOTDIR;
                return;
            }
            walk_.real = at;
            walk_.st = st;
            walk_.above = open;
            return;
        }
        ::close(fd_);
        fd_ = fd;
        std::string own = OthersMayRenameIn(at, st);
        folders_.push_back({at, st, own.empty() ? open : std::move(own)});
    }

    PathWalk walk_;
    std::deque<std::string> rest_; // the names still to walk
    std::vector<WalkedFolder> folders_;
    int fd_ = -1;
    int links_ = 0;
};
} // namespace

PathWalk WalkPath(const std::string& path) { return Walker().Walk(path); }

std::string OthersCouldReplaceIn(const std::string& folder) {
    const PathWalk walk = WalkPath(folder);
    if (walk.error != 0 || !walk.refused.empty()) return walk.refused;
    std::string why = OthersMayRenameIn(walk.real, walk.st);
    return why.empty() ? walk.above : why;
}

void SayOnce(const std::string& line) {
    static std::mutex mutex;
    static std::set<std::string> said;
    const std::lock_guard guard(mutex);
    if (said.insert(line).second) std::fprintf(stderr, "%s: %s\n", ExtractFileName(ProgramFileName()).c_str(), line.c_str());
}

} // namespace platform
