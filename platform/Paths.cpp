#include "platform/Paths.h"

#include "platform/Exception.h"
#include "platform/FolderPrivacy.h"
#include "platform/ProcessFolders.h"
#include "platform/UnfinishedEntries.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {
// Position of the last "." of the name part, or npos.
std::size_t ExtensionDot(const std::string& fileName) {
    const std::size_t i = fileName.find_last_of("./");
    return i != std::string::npos && fileName[i] == '.' ? i : std::string::npos;
}
} // namespace

std::string ExtractFileName(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& fileName) {
    const std::size_t dot = ExtensionDot(fileName);
    return dot == std::string::npos ? std::string() : fileName.substr(dot);
}

std::string ExtractFilePath(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ChangeFileExt(const std::string& fileName, const std::string& ext) {
    return fileName.substr(0, ExtensionDot(fileName)) + ext;
}

std::string ProgramFileName() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.string();
}

std::string ProgramFolder() { return ExtractFilePath(ProgramFileName()); }

namespace {
// One line on stderr for each place passed over and why, however often it is asked for again.
void SayPassedOver(const std::string& why, const std::string& used) { SayOnce(why + ": using " + used); }

// An absolute path without "." or ".." parts, doubled or trailing "/".
std::string Normal(const std::string& path) {
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string Parent(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

std::string MissingFolderReason(const std::string& folder, int error) {
    return folder + (error == ENOENT || error == ENOTDIR ? " does not exist" : " cannot be looked at");
}

// Why the link at folder (status st), in a folder no one else can change, is not followed: it is
// another user's, a link on the way from it is not to be trusted (WalkPath), or it does not lead
// to a private folder of ours that no one else can rename or replace (as a dotfiles manager links
// the settings folder into a folder of the user's). Empty when it is followed.
std::string LinkRefusal(const std::string& folder, const struct stat& st) {
    if (st.st_uid != 0 && st.st_uid != ::getuid()) return folder + " is a symbolic link of another user's";
    const PathWalk walk = WalkPath(folder);
    if (walk.error != 0 && walk.refused.empty()) {
        std::error_code ec;
        return folder + " is a symbolic link to " + MissingFolderReason(std::filesystem::read_symlink(folder, ec).string(), walk.error);
    }
    std::string why = walk.refused.empty() ? NotPrivateFolder(walk.real, walk.st, 022) : walk.refused;
    if (why.empty() && !walk.above.empty()) why = ReplaceableReason(walk.real, walk.above);
    return why.empty() ? why : folder + " is a symbolic link, and " + why;
}

// Why folder is passed over as a private folder (see Paths.h); empty when it is to be used. A
// missing one is made, with the missing folders above it, unless they would be open to others.
std::string Refusal(const std::string& folder) {
    std::string existing = folder;
    struct stat st {};
    while (::lstat(existing.c_str(), &st) != 0 && errno == ENOENT && existing != "/") existing = Parent(existing);
    if (existing != folder) {
        if (const std::string open = OthersCouldReplaceIn(existing); !open.empty()) return ReplaceableReason(folder, open);
        for (std::size_t end = folder.find('/', existing.size() + 1);; end = folder.find('/', end + 1)) {
            if (::mkdir(folder.substr(0, end).c_str(), 0700) != 0 && errno != EEXIST) return std::string();
            if (end == std::string::npos) break;
        }
    }
    // A link on the way that others could change is refused even when the folder cannot be
    // reached now (a loop): they could make it lead to a folder of theirs later.
    if (const std::string open = OthersCouldReplaceIn(Parent(folder)); !open.empty()) return ReplaceableReason(folder, open);
    if (::lstat(folder.c_str(), &st) != 0) return std::string(); // cannot be made: used as it is
    if (S_ISLNK(st.st_mode)) return LinkRefusal(folder, st);
    // Others may read in one that we did not make (0755): what they could write is what matters.
    return NotPrivateFolder(folder, st, 022);
}

struct Choice {
    std::string folder; // empty when no place is private
    std::vector<std::string> refused;
    bool lastResort = false;
};

std::string Joined(const std::vector<std::string>& reasons) {
    std::string all;
    for (const std::string& why : reasons) all += (all.empty() ? "" : "; ") + why;
    return all;
}

// The first of places to be used, else a folder lastResort in the runtime folder, with why each
// one before it was passed over (said once, when one is used).
Choice ChoosePrivateFolder(const std::vector<std::string>& places, const char* lastResort) {
    Choice choice;
    const auto use = [&](const std::string& folder) {
        for (const std::string& why : choice.refused) SayPassedOver(why, folder);
        choice.folder = folder;
        return choice;
    };
    for (const std::string& place : places) {
        std::string why = Refusal(place);
        if (why.empty()) return use(place);
        choice.refused.push_back(std::move(why));
    }
    try {
        const std::string folder = RuntimeFolder() + "/" + lastResort;
        std::string why = Refusal(folder);
        choice.lastResort = why.empty();
        if (why.empty()) return use(folder);
        choice.refused.push_back(std::move(why));
    } catch (const Exception& e) {
        choice.refused.push_back(e.Message());
    }
    return choice;
}

std::string FirstPrivateFolder(const std::vector<std::string>& places, const char* lastResort) {
    const Choice choice = ChoosePrivateFolder(places, lastResort);
    if (choice.folder.empty()) throw Exception("No private folder can be used: " + Joined(choice.refused));
    return choice.folder;
}

// $variable/qvviewer when the variable holds an absolute path, then <home>/underHome/qvviewer.
std::vector<std::string> Places(const char* variable, const char* underHome) {
    std::vector<std::string> places;
    if (const char* xdg = std::getenv(variable); xdg && *xdg == '/') places.push_back(Normal(std::string(xdg) + "/qvviewer"));
    if (const std::string home = HomeFolder(); !home.empty()) {
        const std::string place = Normal(home + underHome + "/qvviewer");
        if (places.empty() || places.front() != place) places.push_back(place);
    }
    return places;
}

constexpr char kTempPrefix[] = "qvviewer-tmp-";

ProcessFolder g_temp; // working bitmaps

// Where the folders go: $TMPDIR, then /tmp; never where others could rename one away and put a
// link in its place.
std::vector<std::string> TempBases() {
    std::vector<std::string> bases;
    if (const char* t = std::getenv("TMPDIR"); t && *t) bases.emplace_back(t);
    if (bases.empty() || bases.front() != "/tmp") bases.emplace_back("/tmp");
    std::vector<std::string> usable;
    for (const std::string& base : bases) {
        if (const std::string open = OthersCouldReplaceIn(base); open.empty()) usable.push_back(base);
        else if (base != "/tmp") SayPassedOver("TMPDIR " + (open.rfind(base + " ", 0) == 0 ? open : ReplaceableReason(base, open)), "/tmp");
    }
    return usable;
}
} // namespace

std::string HomeFolder() {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h == '/') {
        home = h;
    } else {
        const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 16384);
        passwd entry {};
        passwd* found = nullptr;
        int error;
        while ((error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE)
            buffer.resize(buffer.size() * 2);
        if (error == 0 && found && found->pw_dir && found->pw_dir[0] == '/') home = found->pw_dir;
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string PrivateTempFolder() {
    const std::string& folder =
        EnsureProcessFolder(g_temp, TempBases, kTempPrefix, [] { RemoveProcessFolder(g_temp); });
    if (folder.empty()) throw Exception("Cannot create a temporary folder");
    return folder;
}

namespace {
std::vector<std::string> SettingsPlaces() { return Places("XDG_CONFIG_HOME", "/.config"); }
constexpr char kSettingsLastResort[] = "qvviewer-config";
} // namespace

std::string WindowsFolder() { return FirstPrivateFolder(SettingsPlaces(), kSettingsLastResort); }

SettingsLife HowLongSettingsLast(std::string& folder, std::vector<std::string>& why) {
    const Choice choice = ChoosePrivateFolder(SettingsPlaces(), kSettingsLastResort);
    folder = choice.folder;
    why = choice.refused;
    if (choice.folder.empty()) return SettingsLife::NotKept;
    return choice.lastResort ? SettingsLife::UntilLogout : SettingsLife::Lasting;
}

std::string LogFolder() { return FirstPrivateFolder(Places("XDG_STATE_HOME", "/.local/state"), "qvviewer-state"); }

std::string SystemFolder() {
    const std::string folder = WindowsFolder() + "/system";
    if (const std::string why = Refusal(folder); !why.empty()) throw Exception(why);
    return folder;
}

std::string RuntimeFolder() {
    std::vector<std::string> refused;
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && *xdg) {
        // The session's own folder may be reached through a link; what it leads to must be ours.
        struct stat st {};
        if (*xdg != '/') refused.push_back("XDG_RUNTIME_DIR " + std::string(xdg) + " is not an absolute path");
        else if (::stat(xdg, &st) != 0) refused.push_back("XDG_RUNTIME_DIR " + MissingFolderReason(xdg, errno));
        else if (std::string why = NotPrivateFolder(xdg, st, 077); !why.empty()) refused.push_back("XDG_RUNTIME_DIR " + why);
        else return xdg;
    }
    std::vector<std::string> bases;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') bases.push_back(Normal(tmp));
    if (bases.empty() || bases.front() != "/tmp") bases.emplace_back("/tmp");
    for (const std::string& base : bases) {
        // A folder someone else made in a shared place could be theirs to watch, and one in a
        // place others may rename it out of could be swapped: only our own private real folder,
        // where no one else can replace it, is used (never through a link).
        const std::string folder = base + "/qvviewer-" + std::to_string(::getuid());
        if (const std::string open = OthersCouldReplaceIn(base); !open.empty()) {
            refused.push_back(ReplaceableReason(folder, open));
            continue;
        }
        struct stat st {};
        const int made = ::mkdir(folder.c_str(), 0700) == 0 ? 0 : errno;
        if (made != 0 && made != EEXIST)
            refused.push_back("cannot create " + folder + ": " + std::strerror(made));
        else if (::lstat(folder.c_str(), &st) != 0)
            refused.push_back(MissingFolderReason(folder, errno));
        else if (std::string why = NotPrivateFolder(folder, st, 077); !why.empty())
            refused.push_back(std::move(why));
        else {
            for (const std::string& why : refused) SayPassedOver(why, folder); // once: every lock and socket asks again
            return folder;
        }
    }
    throw Exception(Joined(refused));
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

int RemoveStalePrivateTempFolders(const std::string& base) {
    return SweepAbandonedFolders(base, kTempPrefix, g_temp, nullptr);
}

int RemoveStalePrivateTempFolders() {
    int removed = 0;
    for (const std::string& base : TempBases()) removed += RemoveStalePrivateTempFolders(base);
    return removed + SweepUnfinishedEntries();
}

} // namespace platform
