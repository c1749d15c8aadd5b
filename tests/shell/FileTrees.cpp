/*
 * Builds and reads back folder trees as ordered maps, prepares per-user folders and environments,
 * and runs helper programs as another user while collecting their output. Snapshot and Populate
 * share one key scheme: a trailing "/" marks a folder, a "-> " prefix marks a link, and anything
 * else is a file's bytes. RunHelper drives StartHelper through a pipe, reads everything with
 * ReadAll, and then reaps the child. UserFolders and Environment together build the env that
 * StartHelper passes to execve.
 */
#include "FileTrees.h"

#include "tests/common/Confinement.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace shelltest {

Tree Snapshot(const std::string& root) {
    Tree tree;
    // The iterator does not follow links into folders, so a link to a folder is recorded as a link
    // and not walked into.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).native();
        if (it->is_symlink()) {
            std::string to = fs::read_symlink(it->path()).native();
            // This is a prefix test: with root "/t/r", a target "/t/r/a" is stored as "@/a", while
            // "/etc/x" is stored unchanged.
            if (to.rfind(root, 0) == 0) to = "@" + to.substr(root.size());
            tree[rel] = "-> " + to;
        } else if (it->is_directory()) {
            // Folders are keyed with a trailing "/" and an empty value, so they can never collide
            // with a file of the same name.
            tree[rel + "/"] = "";
        } else {
            const auto bytes = qvtest::ReadFileBytes(it->path());
            tree[rel] = std::string(bytes.begin(), bytes.end());
        }
    }
    return tree;
}

void Populate(const std::string& root, const Tree& tree) {
    for (const auto& [rel, content] : tree) {
        const fs::path p = root + "/" + rel;
        // In map order a folder key such as "a/" sorts before "a/x", because a prefix sorts first.
        if (rel.back() == '/') {
            fs::create_directories(p);
        } else if (content.rfind("-> ", 0) == 0) {
            fs::create_symlink(content.substr(3), p);
        } else {
            fs::create_directories(p.parent_path());
            // Link values are created exactly as stored after "-> ", so an "@/..." target is
            // passed on literally.
            std::ofstream(p, std::ios::binary) << content;
        }
    }
}

std::map<std::string, std::string> UserFolders(const std::string& base, unsigned uid) {
    std::map<std::string, std::string> env;
    for (const auto& [name, sub] : std::map<std::string, std::string>{
             {"HOME", "home"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}}) {
        const std::string own = base + "/" + sub;
        fs::create_directories(own);
        // The same number is used as both owner and group. A failure is recorded without stopping,
        // and the variable is still set.
        if (::chown(own.c_str(), uid, uid) != 0 || ::chmod(own.c_str(), 0700) != 0) ADD_FAILURE() << "cannot hand over " << own;
        env[name] = own;
    }
    return env;
}

std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // The name is the text before the first "="; an entry without "=" is compared as a whole.
        if (!set.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    // Given set {HOME: "/b/home"} and an inherited "HOME=/root", the old entry is dropped and
    // "HOME=/b/home" is appended after the kept entries, in map order.
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

pid_t StartHelper(unsigned uid, const std::vector<gid_t>& groups, const std::vector<std::string>& env, const std::string& name,
                  const std::vector<std::string>& args, int out, const qvtest::Confinement* confined) {
    const std::vector<std::string> command =
        confined ? qvtest::ConfinedCommand(*confined, qvtest::HelperCommand(name, args)) : qvtest::HelperCommand(name, args);
    // The pointers are built before fork so the child only calls dup2, the id calls and execve.
    // They point into command and env, which outlive the child's exec.
    std::vector<char*> argv, envp;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, 1);
        // Groups and the group id are dropped before the user id, because once the uid changes the
        // process lacks the privilege to change them. Exit 126 means the drop failed; 127 means
        // execve returned.
        if (uid != 0 && (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(uid, uid, uid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    // The loop ends on end of input or on any read error, including an interrupted read.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

std::vector<std::string> RunHelper(unsigned uid, const std::vector<std::string>& env, const std::string& name,
                                   const std::vector<std::string>& args, int& exitCode, const qvtest::Confinement* confined,
                                   const std::vector<gid_t>& groups) {
    int out[2];
    // If the pipe cannot be made, no child is started and exitCode is left untouched.
    if (::pipe2(out, O_CLOEXEC) != 0) return {};
    const pid_t pid = StartHelper(uid, groups, env, name, args, out[1], confined);
    ::close(out[1]);
    const std::string text = ReadAll(out[0]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A normal exit gives its status, death by signal 9 gives -9, and any other status gives -1.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    std::vector<std::string> lines;
    // Only newline-terminated lines are returned: "a\nb" yields just "a".
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(text.substr(at, end - at));
    return lines;
}

} // namespace shelltest
