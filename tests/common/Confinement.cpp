#include "Confinement.h"

#include "TestSupport.h"
#include "platform/Mounts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace qvtest {

namespace {

int Fail(const char* what, const std::string& on) {
    std::fprintf(stderr, "confined: %s %s: %s\n", what, on.c_str(), std::strerror(errno));
    return 126;
}

// A fresh /tmp in place of the machine's, into which the folders kept are bound again.
int MakePrivateTmp(const std::vector<std::string>& keep) {
    std::vector<int> fds;
    for (const std::string& path : keep) {
        const int fd = ::open(path.c_str(), O_PATH | O_CLOEXEC);
        if (fd < 0) return Fail("cannot keep", path);
        fds.push_back(fd);
    }
    if (::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0) return Fail("cannot mount a tmpfs on", "/tmp");
    for (std::size_t i = 0; i < keep.size(); ++i) {
        std::error_code ec;
        fs::create_directories(keep[i], ec);
        const std::string from = "/proc/self/fd/" + std::to_string(fds[i]);
        if (::mount(from.c_str(), keep[i].c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return Fail("cannot bind", keep[i]);
        ::close(fds[i]);
    }
    return 0;
}

// Whether point is one of the folders or below one.
bool Below(const std::string& point, const std::vector<std::string>& folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& f) {
        return !f.empty() && (point == f || point.rfind(f + "/", 0) == 0);
    });
}

// The disks other tests mounted below /tmp, copied into this namespace with every other mount,
// are let go here: held by the copy, a disk its test unmounts would stay in use (and one mounted
// again through another device would then be mounted twice). Only those below the folders kept
// (the test's own, and the build, source and test data trees where they lie below /tmp) stay.
// The machine's disks where Computer and the Trash look go too: a stick plugged in keeps its trash.
void LetOthersMountsGo(const std::vector<std::string>& own) {
    std::vector<std::string> others;
    for (const std::string& point : platform::MountPoints()) {
        const bool listed = point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0 || point.rfind("/mnt/", 0) == 0;
        if ((point.rfind("/tmp/", 0) == 0 && !Below(point, own)) || listed) others.push_back(point);
    }
    // The deepest first: a mount below another goes before it.
    std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& point : others) ::umount2(point.c_str(), MNT_DETACH);
}

// Reads the whole command line first, then sets the scene up in one order: other tests' mounts
// let go, files bound in place, the fresh /tmp, the folders, the environment, the user.
int RunConfined(const std::vector<std::string>& args) {
    std::size_t i = 0;
    const auto next = [&]() -> const std::string& { return args.at(++i); };
    std::optional<uid_t> uid;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::vector<std::string> own, keep, unset;
    std::vector<std::pair<std::string, std::string>> binds;
    bool privateTmp = false;
    struct Made {
        std::string path;
        uid_t owner;
        gid_t group;
        mode_t mode;
    };
    std::vector<Made> folders;
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& a = args[i];
        if (a == "--uid") uid = static_cast<uid_t>(std::stoul(next()));
        else if (a == "--gid") gid = static_cast<gid_t>(std::stoul(next()));
        else if (a == "--group") groups.push_back(static_cast<gid_t>(std::stoul(next())));
        else if (a == "--keep") keep.push_back(next());
        else if (a == "--own") own.push_back(next());
        else if (a == "--unset") unset.push_back(next());
        else if (a == "--private-tmp") privateTmp = true;
        else if (a == "--bind") {
            const std::string from = next();
            binds.emplace_back(from, next());
        } else if (a == "--folder") {
            Made f;
            f.path = next();
            f.owner = static_cast<uid_t>(std::stoul(next()));
            f.group = static_cast<gid_t>(std::stoul(next()));
            f.mode = static_cast<mode_t>(std::stoul(next(), nullptr, 8));
            folders.push_back(f);
        }
    }
    if (i + 1 >= args.size()) return Fail("nothing to run", "");
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail("cannot make a mount namespace", "");
    LetOthersMountsGo(own);
    for (const auto& [from, to] : binds)
        if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return Fail("cannot bind", to);
    if (privateTmp) {
        if (const int rc = MakePrivateTmp(keep); rc != 0) return rc;
    }
    for (const Made& f : folders) {
        std::error_code ec;
        fs::create_directories(f.path, ec);
        if (::chown(f.path.c_str(), f.owner, f.group) != 0 || ::chmod(f.path.c_str(), f.mode) != 0) return Fail("cannot make", f.path);
    }
    for (const std::string& name : unset) ::unsetenv(name.c_str());
    if (uid && (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                ::setresuid(*uid, *uid, *uid) != 0))
        return Fail("cannot become user", std::to_string(*uid));
    std::vector<char*> argv;
    for (std::size_t j = i + 1; j < args.size(); ++j) argv.push_back(const_cast<char*>(args[j].c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    return Fail("cannot run", argv[0]);
}
const bool registered = RegisterHelper("confined", RunConfined);

// The folder right below /tmp that holds path; empty when path is not below /tmp.
std::string TopBelowTmp(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    auto it = normal.begin();
    if (normal.is_relative() || ++it == normal.end() || *it != "tmp" || ++it == normal.end() || it->empty())
        return std::string();
    return (fs::path("/tmp") / *it).string();
}

// The folders right below /tmp that a confined program needs, each once: the one of the test's
// own folder, and those of the build tree (the programs run), the source tree (the sanitizer's
// suppressions file) and the test data, where a clone of the project lies below /tmp.
std::vector<std::string> KeptBelowTmp() {
    std::vector<std::string> kept;
    for (const fs::path& tree : {TestDir(), fs::path(QV_BINARY_DIR), SourceDir(), TestDataDir()}) {
        const std::string top = TopBelowTmp(tree);
        if (!top.empty() && std::find(kept.begin(), kept.end(), top) == kept.end()) kept.push_back(top);
    }
    return kept;
}

} // namespace

std::vector<std::string> ConfinedCommand(const Confinement& c, const std::vector<std::string>& argv) {
    (void)registered;
    const std::vector<std::string> kept = KeptBelowTmp();
    std::vector<std::string> args;
    for (const std::string& top : kept) args.insert(args.end(), {"--own", top});
    for (const auto& [from, to] : c.binds) args.insert(args.end(), {"--bind", from.string(), to.string()});
    if (c.privateTmp) {
        std::vector<std::string> keep = kept;
        keep.push_back("/tmp/.X11-unix");
        for (const fs::path& k : c.keep) keep.push_back(k.string());
        for (const std::string& k : keep)
            if (fs::exists(k)) args.insert(args.end(), {"--keep", k});
        args.push_back("--private-tmp");
    }
    for (const Confinement::Folder& f : c.folders) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(f.mode));
        args.insert(args.end(), {"--folder", f.path.string(), std::to_string(f.owner), std::to_string(f.group), mode});
    }
    for (const std::string& name : c.unset) args.insert(args.end(), {"--unset", name});
    if (c.uid) {
        args.insert(args.end(), {"--uid", std::to_string(*c.uid), "--gid", std::to_string(c.gid)});
        for (const gid_t g : c.groups) args.insert(args.end(), {"--group", std::to_string(g)});
    }
    args.push_back("--");
    args.insert(args.end(), argv.begin(), argv.end());
    return HelperCommand("confined", args);
}

std::vector<std::pair<fs::path, fs::path>> UserDatabase(const fs::path& folder, const std::vector<std::string>& users,
                                                         const std::vector<std::string>& groups) {
    fs::create_directories(folder);
    std::ofstream passwd(folder / "passwd"), group(folder / "group");
    passwd << "root:x:0:0:root:/root:/bin/sh\n";
    for (const std::string& u : users) passwd << u << '\n';
    group << "root:x:0:\n";
    for (const std::string& g : groups) group << g << '\n';
    passwd.close();
    group.close();
    fs::permissions(folder / "passwd", static_cast<fs::perms>(0644));
    fs::permissions(folder / "group", static_cast<fs::perms>(0644));
    return {{folder / "passwd", "/etc/passwd"}, {folder / "group", "/etc/group"}};
}

} // namespace qvtest
