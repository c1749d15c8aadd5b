#include "FileTrees.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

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

std::map<std::string, std::string> UserFolders(const std::string& base, unsigned uid) {
    std::map<std::string, std::string> env;
    for (const auto& [name, sub] : std::map<std::string, std::string>{
             {"HOME", "home"}, {"XDG_STATE_HOME", "state"}, {"XDG_RUNTIME_DIR", "runtime"}, {"TMPDIR", "tmp"}}) {
        const std::string own = base + "/" + sub;
        fs::create_directories(own);
        if (::chown(own.c_str(), uid, uid) != 0 || ::chmod(own.c_str(), 0700) != 0) ADD_FAILURE() << "cannot hand over " << own;
        env[name] = own;
    }
    return env;
}

std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!set.count(entry.substr(0, entry.find('=')))) env.push_back(entry);
    }
    for (const auto& [name, value] : set) env.push_back(name + "=" + value);
    return env;
}

} // namespace shelltest
