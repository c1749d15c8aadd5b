// The folder tree driven with the keyboard as a user walks it: arrow keys, Home and End over a
// small tree of folders, with expansions, collapses by the mouse and refreshes in between, and
// the linked list following the folder the keys rest on.
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// keys/other and keys/pics with A (A1, A2), B and C (C1): the tree's base is keys.
struct KeysFixture {
    fs::path base = qvtest::TestDir() / "keys";
    ShellStartup startup;
    TNsShellTree tree;
    TNsShellList list;
    int listChanges = 0;

    KeysFixture() {
        fs::remove_all(base);
        for (const char* f : {"other", "pics/A/A1", "pics/A/A2", "pics/B", "pics/C/C1"}) fs::create_directories(base / f);
        list.OnFolderChanged = [this](TNsCustomShellList*) { ++listChanges; };
        tree.BaseFolder().SetPath(base);
        tree.SetShellList(&list);
        tree.resize(300, 400);
        list.resize(400, 300);
        tree.show();
        list.show();
        QApplication::processEvents();
        tree.SelectPath(base / "pics");
        tree.setFocus();
    }

    // The selected folder relative to the base ("" for the base itself, "-" for none).
    std::string Selected() const {
        if (!tree.Selected()) return "-";
        const fs::path path = tree.SelectedPath();
        return path == base ? std::string() : path.lexically_relative(base).string();
    }

    // The node of a folder below the base, found by its captions without selecting it.
    platform::TTreeNode* Node(const std::string& relative) {
        platform::TTreeNode* node = tree.Items().GetFirstNode();
        for (const auto& part : fs::path(relative)) {
            platform::TTreeNode* c = node ? node->GetFirstChild() : nullptr;
            while (c && c->Text().toStdString() != part.string()) c = c->GetNextSibling();
            node = c;
        }
        return node;
    }

    // Clicks the expand button of node, as a user collapses or expands it with the mouse.
    void ClickButton(platform::TTreeNode* node) {
        const QRect r = tree.visualRect(tree.Model()->IndexOf(node));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, QPoint(r.left() - tree.indentation() / 2, r.center().y()));
    }

    // One step of a walk: a key name, "click-pics" (the expand button of pics), "new-AA" (a
    // folder made in pics) or "rm-A" (pics/A removed from outside).
    void Step(const std::string& step) {
        static const std::vector<std::pair<std::string, Qt::Key>> keys = {
            {"Right", Qt::Key_Right}, {"Left", Qt::Key_Left}, {"Up", Qt::Key_Up},     {"Down", Qt::Key_Down},
            {"Home", Qt::Key_Home},   {"End", Qt::Key_End},   {"F5", Qt::Key_F5}};
        for (const auto& [name, key] : keys)
            if (name == step) return QTest::keyClick(&tree, key);
        if (step == "click-pics") return ClickButton(Node("pics"));
        if (step == "new-AA") return void(fs::create_directories(base / "pics/AA"));
        if (step == "rm-A") return void(fs::remove_all(base / "pics/A"));
        FAIL() << "unknown step " << step;
    }
};

struct Walk {
    const char* name;
    // Each step with the folder selected after it.
    std::vector<std::pair<std::string, std::string>> steps;
};

} // namespace

TEST(ShellTreeKeys, WalksAsATable) {
    const Walk walks[] = {
        {"into a folder and back out",
         {{"Right", "pics"},
          {"Down", "pics/A"},
          {"Right", "pics/A"},
          {"Down", "pics/A/A1"},
          {"Down", "pics/A/A2"},
          {"Up", "pics/A/A1"},
          {"Left", "pics/A"},
          {"Left", "pics/A"},
          {"Down", "pics/B"},
          {"Up", "pics/A"},
          {"Left", "pics"},
          {"Up", "other"},
          {"Down", "pics"},
          {"Left", "pics"},
          {"Down", "pics"}}},
        {"right on an open folder goes to its first child",
         {{"Right", "pics"}, {"Right", "pics/A"}, {"Right", "pics/A"}, {"Right", "pics/A/A1"}, {"Left", "pics/A"}, {"Up", "pics"}}},
        {"home and end",
         {{"Right", "pics"}, {"End", "pics/C"}, {"Right", "pics/C"}, {"End", "pics/C/C1"}, {"Home", ""}, {"Down", "other"}, {"End", "pics/C/C1"}}},
        {"the mouse collapses the folder that holds the selection",
         {{"Right", "pics"}, {"Down", "pics/A"}, {"click-pics", "pics"}, {"Up", "other"}, {"Down", "pics"}, {"Right", "pics"}, {"Down", "pics/A"}}},
        {"the mouse opens a folder beside the selection, then closes it with the selection inside",
         {{"Up", "other"}, {"click-pics", "other"}, {"Down", "pics"}, {"Down", "pics/A"}, {"click-pics", "pics"}, {"Up", "other"}}},
        {"refreshes between the keys",
         {{"Right", "pics"}, {"Down", "pics/A"}, {"F5", "pics/A"}, {"Up", "pics"}, {"new-AA", "pics"}, {"F5", "pics"},
          {"Down", "pics/A"}, {"Down", "pics/AA"}, {"Up", "pics/A"}, {"Left", "pics"}}},
        {"a folder made beside the selection while the keys rest", {{"Right", "pics"}, {"Down", "pics/A"}, {"new-AA", "pics/A"}}},
        {"the selected folder removed from outside",
         {{"Right", "pics"}, {"Down", "pics/A"}, {"rm-A", "pics/A"}, {"F5", "pics"}, {"Down", "pics/B"}, {"Up", "pics"}}},
        {"a folder removed from outside, opened before the tree has noticed",
         {{"Right", "pics"}, {"Down", "pics/A"}, {"rm-A", "pics/A"}, {"Right", "pics/A"}, {"Down", "pics/B"}, {"Up", "pics/A"},
          {"Left", "pics/A"}, {"Left", "pics"}, {"Right", "pics/A"}, {"F5", "pics"}, {"Down", "pics/B"}}},
    };
    for (const Walk& walk : walks) {
        SCOPED_TRACE(walk.name);
        KeysFixture f;
        ASSERT_EQ(f.Selected(), "pics");
        std::string trail = "pics";
        for (const auto& [step, expected] : walk.steps) {
            f.Step(step);
            trail += " " + step + ">" + f.Selected();
            ASSERT_EQ(f.Selected(), expected) << trail;
        }
        // The list follows the folder the keys rest on.
        const fs::path resting = f.tree.SelectedPath();
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.list.Folder().Path() == resting; }, 5000)) << trail << " list=" << f.list.Folder().Path();
    }
}

TEST(ShellTreeKeys, AClickOnTheSelectedFolderLeavesTheNextKeysDelayed) {
    KeysFixture f;
    f.tree.SetReadOnly(true); // no rename editor from the second click
    QTest::qWait(0);
    const QRect r = f.tree.visualRect(f.tree.currentIndex());
    QTest::mouseClick(f.tree.viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_EQ(f.Selected(), "pics");
    const int before = f.listChanges;
    QTest::keyClick(&f.tree, Qt::Key_Up);
    QTest::keyClick(&f.tree, Qt::Key_Down);
    QTest::keyClick(&f.tree, Qt::Key_Up);
    EXPECT_EQ(f.listChanges, before) << "the list followed a key at once";
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.listChanges > before; }, 5000));
    EXPECT_EQ(f.list.Folder().Path(), f.base / "other");
}
