#include "platform/RemoveTree.h"

#include "../common/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <set>
#include <sys/mount.h>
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

mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Every entry below root, by its path there.
std::set<std::string> EntriesBelow(const fs::path& root) {
    std::set<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        out.insert(fs::relative(it->path(), root).string());
    return out;
}

// What accept takes is removed, and only its folders are given rights; what it refuses stays, with
// the folders that hold it, and keeps its mode. The entry itself refused is left whole.
TEST(RemoveTree, OnlyWhatAcceptTakesIsRemovedOrOpenedUp) {
    const fs::path tree = qvtest::TestDir() / "made";
    for (const char* f : {"a/x", "a/y", "b/z", "ro/w", "theirs/v"}) {
        fs::create_directories((tree / f).parent_path());
        std::ofstream(tree / f) << f;
    }
    fs::permissions(tree / "ro", static_cast<fs::perms>(0555));
    fs::permissions(tree / "theirs", static_cast<fs::perms>(0555));
    platform::Removal removal;
    removal.own = platform::OwnFolders::MadeWritable;
    removal.accept = [](const std::string& rel, const platform::MetEntry&) { return rel != "a/y" && rel.rfind("theirs", 0) != 0; };
    EXPECT_EQ(platform::RemoveTree(tree.string(), removal), ESTALE);
    EXPECT_EQ(EntriesBelow(tree), (std::set<std::string> {"a", "a/y", "theirs", "theirs/v"}));
    EXPECT_EQ(ModeOf(tree / "theirs"), 0555u) << "a folder refused is not opened up";
    EXPECT_TRUE(removal.refused == "a/y" || removal.refused == "theirs") << "the first refused, in the folders' order";
    EXPECT_FALSE(removal.mounted);

    platform::Removal none;
    none.accept = [](const std::string&, const platform::MetEntry&) { return false; };
    EXPECT_EQ(platform::RemoveTree(tree.string(), none), ESTALE);
    EXPECT_EQ(none.refused, std::optional<std::string>(""));
    EXPECT_EQ(EntriesBelow(tree).size(), 4u);
    fs::permissions(tree / "theirs", fs::perms::owner_all);
}

// A disk mounted in a tree: a memory disk in a folder, a folder or a file of the user's bound there
// from outside (on the same device), or the tree's own name. The removal removes the rest, leaves
// the mount whole with everything on it (read-only folders too), and says where it stopped.
TEST(RemoveTree, NeverCrossesIntoAMountedDisk) {
    if (::getuid() != 0) GTEST_SKIP() << "mounting a disk in the tree needs root";
    enum Kind { kMemoryDisk, kBoundFolder, kBoundFile };
    struct Row {
        const char* name;
        const char* at; // below the tree
        Kind kind;
    };
    const Row rows[] = {
        {"a memory disk in a folder", "a/mnt", kMemoryDisk},
        {"a folder bound from outside", "a/b/pictures", kBoundFolder},
        {"a file bound from outside", "a/notes.txt", kBoundFile},
        {"the tree itself a disk", "", kMemoryDisk},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path tree = qvtest::TestDir() / "tree", outside = qvtest::TestDir() / "outside";
        const fs::path at = *row.at ? tree / row.at : tree;
        for (const char* f : {"a/b/c/plain.txt", "a/other.txt", "top.txt"}) {
            fs::create_directories((tree / f).parent_path());
            std::ofstream(tree / f) << f;
        }
        fs::create_directories(outside / "ro");
        std::ofstream(outside / "photo.jpg") << "on the disk";
        std::ofstream(outside / "ro" / "keep.jpg") << "on the disk";
        int mounted = -1;
        if (row.kind == kBoundFile) {
            std::ofstream(at) << "the file in the tree";
            mounted = ::mount((outside / "photo.jpg").c_str(), at.c_str(), nullptr, MS_BIND, nullptr);
        } else if (row.kind == kBoundFolder) {
            fs::create_directories(at);
            mounted = ::mount(outside.c_str(), at.c_str(), nullptr, MS_BIND, nullptr);
        } else {
            fs::create_directories(at);
            if ((mounted = ::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=1m")) == 0) fs::copy(outside, at, fs::copy_options::recursive);
        }
        ASSERT_EQ(mounted, 0) << "cannot mount here";
        if (row.kind != kBoundFile) fs::permissions(at / "ro", static_cast<fs::perms>(0555));
        const std::set<std::string> onTheDisk = EntriesBelow(at);

        platform::Removal removal;
        removal.own = platform::OwnFolders::MadeWritable;
        EXPECT_EQ(platform::RemoveTree(tree.string(), removal), EBUSY);
        EXPECT_EQ(removal.mounted, std::optional<std::string>(row.at));
        EXPECT_EQ(platform::MountedText(tree.string(), removal),
                  *row.at ? "holds the mounted disk " + at.string() : std::string("is a mounted disk"));
        EXPECT_EQ(EntriesBelow(at), onTheDisk) << "what is on the disk stays";
        if (row.kind != kBoundFile) {
            EXPECT_EQ(ModeOf(at / "ro"), 0555u);
        }
        std::set<std::string> left;
        for (fs::path p = row.at; !p.empty(); p = p.parent_path()) left.insert(p.string());
        if (*row.at) {
            for (const std::string& e : onTheDisk) left.insert((fs::path(row.at) / e).string());
        } else {
            left = onTheDisk;
        }
        EXPECT_EQ(EntriesBelow(tree), left) << "the rest goes";
        EXPECT_EQ(::umount2(at.c_str(), MNT_DETACH), 0);
        fs::remove_all(tree);
        fs::remove_all(outside);
    }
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

} // namespace

// A tree of the user's whose folders its modes keep shut (read-only, unlistable, closed), with a
// link to a read-only folder outside and a folder of another user's inside (in the tree, or in a
// read-only folder of the user's). As they are, the removal stops at them; made writable,
// everything of the user's goes, the other user's folder stays as it was, a folder of the user's
// that stays with it gets its mode back, and what the link leads to keeps its mode.
TEST(RemoveTree, FoldersOfOursAreMadeWritableOnlyWhenAsked) {
    if (::getuid() != 0) GTEST_SKIP() << "two users are needed: run as root to play both";
    const fs::path base = qvtest::TestDir() / "as-user";
    fs::create_directories(base);
    qvtest::LetUsersThrough(base);
    struct Row {
        const char* mode;
        bool withOthers;
        int result;
        const char* othersIn = ""; // below the tree: a read-only folder of the user's
    };
    for (const Row& row : {Row {"as-they-are", false, EACCES}, Row {"made-writable", false, 0}, Row {"made-writable", true, EACCES},
                           Row {"made-writable", true, EACCES, "kept"}}) {
        SCOPED_TRACE(std::string(row.mode) + (row.withOthers ? ", with another user's folder" : "") + (*row.othersIn ? " in a read-only one" : ""));
        const fs::path tree = base / "tree", outside = base / "outside";
        fs::create_directories(tree / "ro");
        fs::create_directories(tree / "shut" / "unlisted");
        fs::create_directories(outside);
        std::ofstream(tree / "ro" / "f") << "ours";
        std::ofstream(tree / "shut" / "unlisted" / "g") << "ours";
        std::ofstream(outside / "kept") << "the user's";
        fs::create_directory_symlink(outside, tree / "shut" / "link");
        const bool inReadOnly = *row.othersIn != '\0';
        const fs::path others = inReadOnly ? tree / row.othersIn : tree;
        if (row.withOthers) {
            fs::create_directories(others / "theirs");
            std::ofstream(others / "theirs" / "h") << "theirs";
            Own(others / "theirs" / "h", kOther, 0644);
            Own(others / "theirs", kOther, 0755);
            if (inReadOnly) Own(others, kUser, 0555);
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
            EXPECT_EQ(fs::directory_iterator(tree)->path(), inReadOnly ? others : others / "theirs")
                << "only the other user's folder is left, with the folder that holds it";
            EXPECT_EQ(ModeOf(others / "theirs"), 0755u);
            EXPECT_TRUE(fs::exists(others / "theirs" / "h"));
            if (inReadOnly) {
                EXPECT_EQ(ModeOf(others), 0555u) << "a read-only folder that stays is read-only again";
            }
        }
        EXPECT_EQ(ModeOf(outside), 0555u);
        EXPECT_TRUE(fs::exists(outside / "kept"));
        fs::remove_all(tree);
        fs::remove_all(outside);
    }
}
