#include "platform/RemoveTree.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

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

// ---- Run as the owner of the tree: root ignores the modes a removal must get past.

namespace {

constexpr uid_t kUser = 1001, kOther = 1002;

// "UID MODE PATH": removes PATH as UID, with MODE "as-they-are" or "made-writable"; exits with
// the errno.
int RemoveAs(const std::vector<std::string>& args) {
    const uid_t uid = static_cast<uid_t>(std::stoul(args.at(0)));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) return 126;
    const auto own = args.at(1) == "made-writable" ? platform::OwnFolders::MadeWritable : platform::OwnFolders::AsTheyAre;
    return platform::RemoveTree(args.at(2), own);
}
const bool registered = qvtest::RegisterHelper("remove-as", RemoveAs);

void Own(const fs::path& p, uid_t uid, unsigned mode) {
    ASSERT_EQ(::lchown(p.c_str(), uid, uid), 0) << p;
    if (!fs::is_symlink(p)) fs::permissions(p, static_cast<fs::perms>(mode));
}

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

} // namespace

// A tree of the user's whose folders its modes keep shut (read-only, unlistable, closed), with a
// link to a read-only folder outside and a folder of another user's inside. As they are, the
// removal stops at them; made writable, everything of the user's goes, the other user's folder
// stays as it was, and what the link leads to keeps its mode.
TEST(RemoveTree, FoldersOfOursAreMadeWritableOnlyWhenAsked) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path base = qvtest::TestDir() / "as-user";
    fs::create_directories(base);
    qvtest::LetUsersThrough(base);
    struct Row {
        const char* mode;
        bool withOthers;
        int result;
    };
    for (const Row& row : {Row {"as-they-are", false, EACCES}, Row {"made-writable", false, 0}, Row {"made-writable", true, EACCES}}) {
        SCOPED_TRACE(std::string(row.mode) + (row.withOthers ? ", with another user's folder" : ""));
        const fs::path tree = base / "tree", outside = base / "outside";
        fs::create_directories(tree / "ro");
        fs::create_directories(tree / "shut" / "unlisted");
        fs::create_directories(outside);
        std::ofstream(tree / "ro" / "f") << "ours";
        std::ofstream(tree / "shut" / "unlisted" / "g") << "ours";
        std::ofstream(outside / "kept") << "the user's";
        fs::create_directory_symlink(outside, tree / "shut" / "link");
        if (row.withOthers) {
            fs::create_directories(tree / "theirs");
            std::ofstream(tree / "theirs" / "h") << "theirs";
            Own(tree / "theirs" / "h", kOther, 0644);
            Own(tree / "theirs", kOther, 0755);
        }
        Own(tree / "shut" / "link", kUser, 0);
        for (const char* f : {"ro/f", "shut/unlisted/g"}) Own(tree / f, kUser, 0444);
        Own(tree / "shut" / "unlisted", kUser, 0311);
        Own(tree / "shut", kUser, 0);
        Own(tree / "ro", kUser, 0555);
        Own(tree, kUser, 0755);
        Own(outside / "kept", kUser, 0444);
        Own(outside, kUser, 0555);
        Own(base, kUser, 0755);

        EXPECT_EQ(qvtest::Run(qvtest::HelperCommand("remove-as", {std::to_string(kUser), row.mode, tree.string()})).exitCode,
                  row.result);
        if (row.result == 0) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
        }
        if (std::string(row.mode) == "as-they-are") {
            EXPECT_EQ(ModeOf(tree / "ro"), 0555u);
            EXPECT_TRUE(fs::exists(tree / "ro" / "f"));
            EXPECT_EQ(ModeOf(tree / "shut"), 0u);
        } else if (row.withOthers) {
            EXPECT_EQ(fs::directory_iterator(tree)->path(), tree / "theirs") << "only the other user's folder is left";
            EXPECT_EQ(ModeOf(tree / "theirs"), 0755u);
            EXPECT_TRUE(fs::exists(tree / "theirs" / "h"));
        }
        EXPECT_EQ(ModeOf(outside), 0555u);
        EXPECT_TRUE(fs::exists(outside / "kept"));
        fs::remove_all(tree);
        fs::remove_all(outside);
    }
}
