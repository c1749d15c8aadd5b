/*
 * String helpers for raw-byte paths built on POSIX calls: joining a folder and a name, splitting
 * at the last '/', resolving links, a write-permission test from owner, group and mode bits, and a
 * search for an unused entry name. No state is shared between them.
 */
#include "platform/shell/PathUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <memory>
#include <unistd.h>
#include <vector>

namespace platform::shell {

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the name alone, and "/" with "x" gives "/x" rather than "//x".
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string BaseName(const std::string& path) {
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string DirName(const std::string& path) {
    const auto pos = path.rfind('/');
    if (pos == std::string::npos) return ".";
    // "/x" has its last '/' at 0 and gives "/"; "a/b" gives "a".
    return pos == 0 ? "/" : path.substr(0, pos);
}

std::string RealPath(const std::string& path) {
    // realpath with a null buffer returns a malloc'd string, which free releases; a null result
    // returns the input unchanged.
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

bool UserCanWrite(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    const uid_t uid = ::geteuid();
    // An effective uid of 0 passes for any existing entry, whatever its mode.
    if (uid == 0) return true;
    if (st.st_uid == uid) return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    if (!inGroup) {
        // A count of zero asks only how many supplementary groups there are; if the count fails or
        // changes on the second call, inGroup stays false.
        const int n = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<std::size_t>(n > 0 ? n : 0));
        if (n > 0 && ::getgroups(n, groups.data()) == n)
            for (gid_t g : groups) inGroup = inGroup || g == st.st_gid;
    }
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

std::string FreeName(const std::string& folder, const std::string& base, const std::string& ext,
                     std::string (*suffix)(int n)) {
    struct stat st {};
    std::string name = base + ext;
    // lstat makes a dangling link count as taken; with "a.txt" taken the next try is "a" +
    // suffix(2) + ".txt".
    for (int n = 2; ::lstat(JoinPath(folder, name).c_str(), &st) == 0; ++n) name = base + suffix(n) + ext;
    return name;
}

} // namespace platform::shell
