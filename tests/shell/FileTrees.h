#pragma once
// What the shell's file tests share: a folder's entries as a test writes and reads them ("name/"
// for a folder, a file's bytes, "-> target" for a link, a target below the root written "@/..."),
// and the folders of a user the test runs programs as.
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {
struct Confinement;
}

namespace shelltest {

using Tree = std::map<std::string, std::string>;

// Every entry below root.
Tree Snapshot(const std::string& root);
// Makes the entries of tree below root.
void Populate(const std::string& root, const Tree& tree);

// Folders of the user uid's own below base (home, state, runtime, tmp; mode 0700): the variables
// that point a program there.
std::map<std::string, std::string> UserFolders(const std::string& base, unsigned uid);
// The test's environment with the given variables replaced ("NAME=value" each).
std::vector<std::string> Environment(const std::map<std::string, std::string>& set);

// Starts helper name of the test program in env as the user uid (0: as the test), a member of
// groups too, confined when asked, with its stdout going to out.
pid_t StartHelper(unsigned uid, const std::vector<gid_t>& groups, const std::vector<std::string>& env, const std::string& name,
                  const std::vector<std::string>& args, int out, const qvtest::Confinement* confined = nullptr);
// Runs it so: its lines; exitCode is its exit code, or minus the signal that killed it.
std::vector<std::string> RunHelper(unsigned uid, const std::vector<std::string>& env, const std::string& name,
                                   const std::vector<std::string>& args, int& exitCode,
                                   const qvtest::Confinement* confined = nullptr, const std::vector<gid_t>& groups = {});
// All that can be read from fd, until its end.
std::string ReadAll(int fd);

} // namespace shelltest
