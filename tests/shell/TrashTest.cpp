// The freedesktop trash: what we trash other programs list and restore, and the reverse.
#include "platform/shell/PathUtil.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Trash.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using namespace platform::shell;

namespace {

// Per-test scratch directory, as a plain path string.
std::string Tmp() { return qvtest::TestDir().native(); }
// Uses lstat, so a symlink counts as present even when its target is gone.
bool Exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}
std::string ReadText(const std::string& p) {
    const auto b = qvtest::ReadFileBytes(p);
    return std::string(b.begin(), b.end());
}

} // namespace

// Three awkward names go through MoveToTrash: one with a space, one with bytes that are not valid
// UTF-8, and one of 254 bytes.
TEST(Trash, TrashedFilesAreListedAndRestorableByOtherTools) {
    const std::string trash = HomeTrashPath();
    // The home trash follows XDG_DATA_HOME, so the test environment decides where it lives.
    EXPECT_EQ(trash, std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
    const std::string longName = std::string(250, 'x') + ".png";
    const std::vector<std::string> names = {"photo 1.png", "bad\xff\xfe.png", longName};
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        const std::string path = HomePath() + "/" + name;
        std::ofstream(path) << "data";
        ASSERT_EQ(MoveToTrash(path), S_OK);
        EXPECT_FALSE(Exists(path));
    }
    // Nothing was deleted: every file sits in files/ with its info.
    const auto entries = TrashEntries();
    // One entry per trashed name, with none merged or dropped.
    ASSERT_EQ(entries.size(), 3u);
    for (const ShellItem& e : entries) {
        EXPECT_EQ(ReadText(e.bytes), "data");
        TrashInfo info;
        ASSERT_TRUE(ReadTrashInfo(e.bytes, info));
        EXPECT_EQ(DirName(info.originalPath), HomePath());
        EXPECT_TRUE(info.deletionDate.isValid());
        // Two levels up from the stored file is the trash root, so each entry sits one directory
        // below it.
        EXPECT_EQ(DirName(DirName(e.bytes)), trash);
    }
    // Runs only when trash-list is installed, and checks that an outside tool reports the original
    // path.
    if (qvtest::HaveTool("/usr/bin/trash-list")) {
        const auto listed = qvtest::Run({"/usr/bin/trash-list"});
        EXPECT_NE(listed.out.find(HomePath() + "/photo 1.png"), std::string::npos) << listed.out << listed.err;
    }
    // Restoring never replaces: a new file at the old place stays and so does the entry.
    std::ofstream(HomePath() + "/photo 1.png") << "new";
    for (const ShellItem& e : entries) {
        TrashInfo info;
        ReadTrashInfo(e.bytes, info);
        if (BaseName(info.originalPath) == "photo 1.png") {
            // The conflicting restore fails with EEXIST, leaving both the trash entry and the new
            // file's contents untouched.
            EXPECT_EQ(RestoreFromTrash(e.bytes), FromErrno(EEXIST));
            EXPECT_TRUE(Exists(e.bytes));
            EXPECT_EQ(ReadText(HomePath() + "/photo 1.png"), "new");
        } else {
            EXPECT_EQ(RestoreFromTrash(e.bytes), S_OK);
            EXPECT_EQ(ReadText(info.originalPath), "data");
            EXPECT_FALSE(Exists(e.bytes));
        }
    }
    // Only the conflicting entry is left, and EmptyTrash clears it.
    EXPECT_EQ(TrashEntries().size(), 1u);
    EXPECT_EQ(EmptyTrash(), S_OK);
    EXPECT_TRUE(TrashEntries().empty());
}

// Deleting a/ after trashing a/b means the restore must recreate the missing parents.
TEST(Trash, FolderIntoTrashAndBackIntoMissingParents) {
    const std::string dir = Tmp() + "/a/b";
    std::filesystem::create_directories(dir + "/inner");
    std::ofstream(dir + "/inner/f.txt") << "1";
    ASSERT_EQ(MoveToTrash(dir), S_OK);
    std::filesystem::remove_all(Tmp() + "/a");
    auto entries = TrashEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0].IsDirectory());
    ASSERT_EQ(RestoreFromTrash(entries[0].bytes), S_OK);
    EXPECT_EQ(ReadText(dir + "/inner/f.txt"), "1");
    // Trashing a path that does not exist fails, and so does trashing the trash directory itself.
    EXPECT_TRUE(Failed(MoveToTrash(Tmp() + "/missing")));
    EXPECT_TRUE(Failed(MoveToTrash(HomeTrashPath())));
}

TEST(Trash, ReadsWhatOtherToolsTrashed) {
    const std::string path = HomePath() + "/from tool.txt";
    // Each tool is skipped when absent; each pass restores its entry, so the next pass again
    // expects exactly one.
    for (const std::vector<std::string>& tool : {std::vector<std::string>{"/usr/bin/trash-put", path},
                                                 std::vector<std::string>{"/usr/bin/gio", "trash", path}}) {
        if (!qvtest::HaveTool(tool[0])) continue;
        SCOPED_TRACE(tool[0]);
        std::ofstream(path) << "t";
        const auto r = qvtest::Run(tool);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const auto entries = TrashEntries();
        ASSERT_EQ(entries.size(), 1u);
        ShellFolder trashFolder(ShellFolder::Kind::Trash, ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash)), {});
        // The folder shows the original file name rather than the name stored inside the trash.
        EXPECT_EQ(trashFolder.ItemName(entries[0]), "from tool.txt");
        ASSERT_EQ(RestoreFromTrash(entries[0].bytes), S_OK);
        EXPECT_EQ(ReadText(path), "t");
    }
}
