#include "FileTrees.h"

#include "tests/common/TestSupport.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace shelltest {

Tree Snapshot(const std::string& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = it->path().lexically_relative(root).native();
        if (it->is_symlink()) {
            std::string to = fs::read_symlink(it->path()).native();
            if (to.rfind(root, 0) == 0) to = "@" + to.substr(root.size());
            tree[rel] = "-> " + to;
        } else if (it->is_directory()) {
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
        if (rel.back() == '/') {
            fs::create_directories(p);
        } else if (content.rfind("-> ", 0) == 0) {
            fs::create_symlink(content.substr(3), p);
        } else {
            fs::create_directories(p.parent_path());
            std::ofstream(p, std::ios::binary) << content;
        }
    }
}

} // namespace shelltest
