#pragma once
// A folder's entries as a test writes and reads them: "name/" for a folder, a file's bytes,
// "-> target" for a link (a target below the root written "@/...").
#include <map>
#include <string>

namespace shelltest {

using Tree = std::map<std::string, std::string>;

// Every entry below root.
Tree Snapshot(const std::string& root);
// Makes the entries of tree below root.
void Populate(const std::string& root, const Tree& tree);

} // namespace shelltest
