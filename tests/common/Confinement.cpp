#include "Confinement.h"

#include "TestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <sstream>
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

// A mount point from /proc/self/mountinfo, whose blanks and such are written as octal escapes.
std::string Unescaped(const std::string& field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            out += static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The disks other tests mounted below /tmp, copied into this namespace with every other mount,
// are let go here: held by the copy, a disk its test unmounts would stay in use (and one mounted
// again through another device would then be mounted twice). Only the test's own (below own) stay.
void LetOthersMountsGo(const std::string& own) {
    std::ifstream info("/proc/self/mountinfo");
    std::vector<std::string> others;
    for (std::string line; std::getline(info, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        fields >> id >> parent >> device >> root >> point;
        point = Unescaped(point);
        const bool ours = !own.empty() && (point == own || point.rfind(own + "/", 0) == 0);
        if (point.rfind("/tmp/", 0) == 0 && !ours) others.push_back(point);
    }
    // The deepest first: a mount below another goes before it.
    std::sort(others.begin(), others.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& point : others) ::umount2(point.c_str(), MNT_DETACH);
}

int RunConfined(const std::vector<std::string>& args) {
    std::size_t i = 0;
    const auto next = [&]() -> const std::string& { return args.at(++i); };
    std::optional<uid_t> uid;
    gid_t gid = 0;
    std::vector<gid_t> groups;
    std::vector<std::string> keep;
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return Fail("cannot make a mount namespace", "");
    for (; i < args.size() && args[i] != "--"; ++i) {
        const std::string& a = args[i];
        if (a == "--uid") uid = static_cast<uid_t>(std::stoul(next()));
        else if (a == "--gid") gid = static_cast<gid_t>(std::stoul(next()));
        else if (a == "--group") groups.push_back(static_cast<gid_t>(std::stoul(next())));
        else if (a == "--keep") keep.push_back(next());
        else if (a == "--own") LetOthersMountsGo(next());
        else if (a == "--unset") ::unsetenv(next().c_str());
        else if (a == "--private-tmp") {
            if (const int rc = MakePrivateTmp(keep); rc != 0) return rc;
        } else if (a == "--bind") {
            const std::string from = next(), to = next();
            if (::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) != 0) return Fail("cannot bind", to);
        } else if (a == "--folder") {
            const std::string path = next();
            const auto owner = static_cast<uid_t>(std::stoul(next()));
            const auto group = static_cast<gid_t>(std::stoul(next()));
            const auto mode = static_cast<mode_t>(std::stoul(next(), nullptr, 8));
            std::error_code ec;
            fs::create_directories(path, ec);
            if (::chown(path.c_str(), owner, group) != 0 || ::chmod(path.c_str(), mode) != 0) return Fail("cannot make", path);
        }
    }
    if (i + 1 >= args.size()) return Fail("nothing to run", "");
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
    auto it = path.begin();
    if (path.is_relative() || ++it == path.end() || *it != "tmp" || ++it == path.end()) return std::string();
    return (fs::path("/tmp") / *it).string();
}

} // namespace

std::vector<std::string> ConfinedCommand(const Confinement& c, const std::vector<std::string>& argv) {
    (void)registered;
    std::vector<std::string> args = {"--own", TopBelowTmp(TestDir())};
    for (const auto& [from, to] : c.binds) args.insert(args.end(), {"--bind", from.string(), to.string()});
    if (c.privateTmp) {
        for (const fs::path& kept : {fs::path(TopBelowTmp(TestDir())), fs::path("/tmp/.X11-unix")})
            if (!kept.empty() && fs::exists(kept)) args.insert(args.end(), {"--keep", kept.string()});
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
