#include "platform/RemoveTree.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// A tree with links at every depth, to a folder and to a file outside it: the links go, what they
// lead to stays, whichever way the tree's own name is written.
TEST(RemoveTree, RemovesLinksAsLinksAtEveryDepth) {
    for (const char* suffix : {"", "/", "//"}) {
        SCOPED_TRACE(std::string("written with \"") + suffix + "\"");
        const fs::path dir = qvtest::TestDir() / "t", outside = qvtest::TestDir() / "Pictures";
        fs::create_directories(dir / "a" / "b");
        fs::create_directories(outside / "2025");
        std::ofstream(outside / "2025" / "beach.jpg") << "the user's";
        std::ofstream(outside / "kept.txt") << "the user's";
        std::ofstream(dir / "a" / "b" / "f") << "ours";
        fs::create_directory_symlink(outside, dir / "to-folder");
        fs::create_directory_symlink(outside, dir / "a" / "b" / "to-folder");
        fs::create_symlink(outside / "kept.txt", dir / "a" / "to-file");
        EXPECT_EQ(platform::RemoveTree(dir.string() + suffix), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
        EXPECT_TRUE(fs::exists(outside / "2025" / "beach.jpg"));
        EXPECT_TRUE(fs::exists(outside / "kept.txt"));

        // The name itself a link to a folder: the link goes, never the folder's entries.
        fs::create_directory_symlink(outside, dir);
        EXPECT_EQ(platform::RemoveTree(dir.string() + suffix), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir)));
        EXPECT_TRUE(fs::exists(outside / "2025" / "beach.jpg"));
        fs::remove_all(outside);
    }
}

TEST(RemoveTree, MissingIsDoneAndTooDeepIsAnErrorNotACrash) {
    EXPECT_EQ(platform::RemoveTree((qvtest::TestDir() / "missing").string()), 0);
    fs::path deep = qvtest::TestDir() / "deep";
    for (int i = 0; i < 300; ++i) deep /= "d";
    fs::create_directories(deep);
    EXPECT_EQ(platform::RemoveTree((qvtest::TestDir() / "deep").string()), ENAMETOOLONG);
    EXPECT_TRUE(fs::exists(deep));
}

} // namespace
