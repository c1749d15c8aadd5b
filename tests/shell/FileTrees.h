#pragma once
// What the shell's file tests share: a folder's entries as a test writes and reads them ("name/"
// for a folder, a file's bytes, "-> target" for a link, a target below the root written "@/..."),
// and the folders of a user the test runs programs as.
#include <map>
#include <string>
#include <vector>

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

} // namespace shelltest
