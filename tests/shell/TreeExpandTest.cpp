// `*` on the folder tree over a large generated tree of folders: the folders below the node come in
// while the tree goes on answering keys, Esc stops it short, and a fill, a refresh or the tree's
// end meanwhile leave it safe.
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;
using platform::TTreeNode;

namespace {

constexpr int kFolders = 3000;

// expand/big holds kFolders folders, 8 to a folder, named f0 … f7; expand/other is empty.
struct ExpandFixture {
    fs::path base = qvtest::TestDir() / "expand";
    ShellStartup startup;
    std::unique_ptr<TNsShellTree> tree = std::make_unique<TNsShellTree>();
    int in = 0; // folders below big that are in the tree

    ExpandFixture() {
        if (!fs::exists(base / "other")) {
            fs::create_directories(base / "other");
            qvtest::MakeFolderTree(base / "big", kFolders);
        }
        tree->BaseFolder().SetPath(base);
        tree->resize(300, 400);
        tree->show();
        QApplication::processEvents();
        tree->SelectPath(base / "big");
        tree->setFocus();
        in = Big()->Count();
        tree->OnInsertItem = [this](TNsCustomShellTree*, TTreeNode*) { ++in; };
    }

    TTreeNode* Big() const { return tree->Selected(); }

    // Presses `*` on big and lets the event loop run until at least count folders are in.
    void StarUntil(int count) {
        ASSERT_EQ(tree->SelectedPath(), base / "big");
        QTest::keyClick(tree.get(), Qt::Key_Asterisk);
        while (tree->ExpandingAll() && in < count) QApplication::processEvents();
        // Still at work: the key came back long before every folder was in.
        ASSERT_TRUE(tree->ExpandingAll());
        ASSERT_LT(in, kFolders);
    }

    bool WaitForTheEnd() {
        return QTest::qWaitFor([&] { return !tree || !tree->ExpandingAll(); }, 120000);
    }

    // Folders below node that the tree holds, and those of them with subfolders left closed.
    static void Walk(TTreeNode* node, int& held, int& closed) {
        for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
            ++held;
            if (c->HasChildren() && !c->Expanded()) ++closed;
            Walk(c, held, closed);
        }
    }
};

} // namespace

TEST(ShellTreeExpand, EscStopsStarShortAndStarAgainOpensEverything) {
    ExpandFixture f;
    f.StarUntil(500);
    // The tree answers keys meanwhile: Esc stops the expansion where it is.
    QTest::keyClick(f.tree.get(), Qt::Key_Escape);
    EXPECT_FALSE(f.tree->ExpandingAll());
    const int stopped = f.in;
    EXPECT_FALSE(QTest::qWaitFor([&] { return f.in != stopped; }, 300)) << "folders still came in after Esc";
    int held = 0, closed = 0;
    ExpandFixture::Walk(f.Big(), held, closed);
    EXPECT_EQ(held, stopped);
    EXPECT_GT(closed, 0);

    // `*` again goes on to the end: every folder in and open, the selection where it was.
    QTest::keyClick(f.tree.get(), Qt::Key_Asterisk);
    ASSERT_TRUE(f.WaitForTheEnd());
    held = closed = 0;
    ExpandFixture::Walk(f.Big(), held, closed);
    EXPECT_EQ(held, kFolders);
    EXPECT_EQ(f.in, kFolders);
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(f.Big()->Expanded());
    EXPECT_EQ(f.tree->SelectedPath(), f.base / "big");
}

// Whatever goes while the folders come in is dropped from the work: a folder removed from outside
// and refreshed away, the whole tree in a new fill, or the tree itself; a folder gone from the disk
// but still in the tree is left closed, and the rest goes on.
TEST(ShellTreeExpand, ChangesWhileItRuns) {
    struct Case {
        const char* name;
        std::function<void(ExpandFixture&)> change;
        // Nodes in the tree at the end (-1: the tree is gone), and those below big left closed.
        int nodesAtEnd;
        int closedAtEnd = 0;
    };
    // big/f7 and the folders below it, moved out of the tree's reach; 0 when not.
    int movedAway = 0;
    const auto moveAway = [&](ExpandFixture& f) {
        fs::rename(f.base / "big/f7", qvtest::TestDir() / "gone");
        movedAway = 1;
        for (const auto& e : fs::recursive_directory_iterator(qvtest::TestDir() / "gone")) movedAway += e.is_directory() ? 1 : 0;
    };
    const Case cases[] = {
        // the base, big, other and the folders below big that are left
        {"a folder not yet opened removed and the tree refreshed",
         [&](ExpandFixture& f) {
             moveAway(f);
             QTest::keyClick(f.tree.get(), Qt::Key_F5);
         },
         3 + kFolders},
        // the same and the node of big/f7, which cannot be opened
        {"a folder not yet opened removed, the tree not refreshed",
         [&](ExpandFixture& f) {
             f.tree->SetOptions(f.tree->Options() & ~(1u << nstoDynamicRefresh));
             moveAway(f);
         },
         4 + kFolders, 1},
        {"the base folder changed", [](ExpandFixture& f) { f.tree->BaseFolder().SetPath(f.base / "other"); }, 1},
        {"the tree filled anew", [](ExpandFixture& f) { f.tree->FillTree(); }, 3},
        {"the tree destroyed", [](ExpandFixture& f) { f.tree.reset(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        movedAway = 0;
        ExpandFixture f;
        f.StarUntil(500);
        c.change(f);
        ASSERT_TRUE(f.WaitForTheEnd());
        if (movedAway) fs::rename(qvtest::TestDir() / "gone", f.base / "big/f7");
        if (c.nodesAtEnd < 0) {
            // Nothing is left to run on the freed tree (the sanitizer build would see it).
            QApplication::processEvents();
            continue;
        }
        EXPECT_EQ(f.tree->Items().Count(), c.nodesAtEnd - movedAway);
        if (c.nodesAtEnd > 3) {
            int held = 0, closed = 0;
            ExpandFixture::Walk(f.Big(), held, closed);
            EXPECT_EQ(closed, c.closedAtEnd);
        }
    }
}

// Links to folders are left closed: two that lead back to the folder itself would have `*` open the
// same folders again and again.
TEST(ShellTreeExpand, LinksToFoldersAreLeftClosed) {
    const fs::path base = qvtest::TestDir() / "links";
    fs::create_directories(base / "real/inner");
    fs::create_directory_symlink(".", base / "self");
    fs::create_directory_symlink("..", base / "real/up");
    ShellStartup startup;
    TNsShellTree tree;
    tree.BaseFolder().SetPath(base);
    tree.show();
    QApplication::processEvents();
    tree.setFocus();
    ASSERT_EQ(tree.SelectedPath(), base);
    QTest::keyClick(&tree, Qt::Key_Asterisk);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tree.ExpandingAll(); }, 20000));
    // links, real, inner, self and real/up
    EXPECT_EQ(tree.Items().Count(), 5);
    EXPECT_TRUE(tree.Items().GetFirstNode()->GetFirstChild()->Expanded());
}
