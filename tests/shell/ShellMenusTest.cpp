// The shell controls' context menus and the list's opening while the folders change under them:
// what they carry out acts on the items they were opened for, found again where the control
// holds them, and on nothing that went meanwhile.
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include "platform/MessageBox.h"
#include "platform/shell/Launch.h"
#include "platform/shell/SpecialFolders.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace platform::shell;
using platform::TTreeNode;

namespace {

namespace fs = std::filesystem;

// What the user does while a menu is open; the command chosen then (null: none).
using MenuUser = std::function<QAction*(QMenu* menu)>;

// A shell control whose popup menus the test answers.
template <class Control>
class Answering : public Control {
public:
    using Control::Control;
    MenuUser user;

protected:
    QAction* TrackPopupMenu(QMenu* menu, QPoint) override { return user ? user(menu) : nullptr; }
};

// The command of a shell menu with this text; Send To entries by their captions.
QAction* Command(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            Q_EMIT sub->aboutToShow();
            if (QAction* found = Command(sub, text)) return found;
        } else if (a->text() == text) {
            return a;
        }
    }
    return nullptr;
}

// A tree on base (folders made in the test folder's subfolder name) drives a list; the Send To
// folder offers "Backup", a link to the folder sent; opened files and boxes are recorded, not shown.
struct MenuFixture {
    ShellStartup startup;
    fs::path base, sent, link = fs::path(SendToFolderPath()) / "Backup";
    Answering<TNsShellTree> tree;
    Answering<TNsShellList> list;
    std::vector<QUrl> opened;
    std::vector<std::string> boxes;
    LaunchHook oldLaunch;
    platform::MessageBoxHook oldBox;

    MenuFixture(const std::string& name, const std::vector<std::string>& folders)
        : base(qvtest::TestDir() / name / "base"), sent(qvtest::TestDir() / name / "sent") {
        for (const std::string& f : folders) fs::create_directories(base / f);
        fs::create_directories(sent);
        fs::create_symlink(sent, link);
        oldLaunch = SetLaunchHook({[this](const QUrl& u) { return opened.push_back(u), true; }, nullptr});
        oldBox = platform::SetMessageBoxHook([this](const std::string& text, const std::string&, platform::MsgBoxButtons) {
            boxes.push_back(text);
            return platform::MsgBoxResult::OK;
        });
        tree.BaseFolder().SetPath(base);
        tree.SetShellList(&list);
        tree.resize(250, 300);
        list.resize(400, 300);
        list.SetViewStyle(platform::vsReport);
        tree.show();
        list.show();
        QApplication::processEvents();
    }
    ~MenuFixture() {
        fs::remove(link);
        SetLaunchHook(oldLaunch);
        platform::SetMessageBoxHook(oldBox);
    }

    TTreeNode* Node(const QString& text) {
        for (TTreeNode* c = tree.Items().GetFirstNode()->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->Text() == text) return c;
        return nullptr;
    }
    // A right click on a node or an item opens its menu, as the user opens it.
    void RightClick(TTreeNode* node) { QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, node->DisplayRect(true).center()); }
    void RightClickItem(int index) {
        QTest::mouseClick(list.Viewport(), Qt::RightButton, {}, list.Items().Item(index)->DisplayRect(true).center());
    }
    bool NothingSent() const { return fs::is_empty(sent); }
};

void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

} // namespace

// A file deleted while its menu is open: neither opened, nor put on the clipboard, nor sent.
TEST(ShellMenus, AListMenuDoesNothingWithAFileThatWentWhileItWasOpen) {
    for (const char* command : {"&Open", "&Copy", "Backup"}) {
        SCOPED_TRACE(command);
        MenuFixture f(command, {"a"});
        Write(f.base / "a/pic.png", "picture");
        f.tree.SelectPath(f.base / "a");
        ASSERT_EQ(f.list.Items().Count(), 1);
        QApplication::clipboard()->setText("before");
        bool offered = false;
        f.list.user = [&](QMenu* menu) {
            fs::remove(f.base / "a/pic.png");
            QAction* chosen = Command(menu, command);
            offered = chosen != nullptr;
            return chosen;
        };
        f.RightClickItem(0);
        ASSERT_TRUE(offered);
        EXPECT_TRUE(f.opened.empty());
        EXPECT_EQ(QApplication::clipboard()->text(), "before");
        EXPECT_TRUE(f.NothingSent());
        EXPECT_TRUE(f.boxes.empty());
    }
}

// The tree drops a folder's node at the refresh that follows its removal, while the folder's menu
// is open: what is chosen then touches no freed node, and does nothing with the folder gone.
TEST(ShellMenus, ATreeMenuWhoseFolderWentDoesNothing) {
    for (const char* command : {"Rena&me", "&Open", "Backup"}) {
        SCOPED_TRACE(command);
        MenuFixture f(command, {"keep", "gone"});
        bool offered = false;
        f.tree.user = [&](QMenu* menu) {
            fs::remove(f.base / "gone");
            EXPECT_TRUE(QTest::qWaitFor([&] { return f.Node("gone") == nullptr; }, 8000));
            QAction* chosen = Command(menu, command);
            offered = chosen != nullptr;
            return chosen;
        };
        f.RightClick(f.Node("gone"));
        ASSERT_TRUE(offered);
        EXPECT_FALSE(f.tree.IsEditing());
        EXPECT_TRUE(f.opened.empty());
        EXPECT_TRUE(f.NothingSent());
        EXPECT_TRUE(f.boxes.empty());
    }
}

// The folder goes and comes back while its menu is open, so the tree makes a new node for it:
// Rename edits that node's label.
TEST(ShellMenus, ATreeMenuRenamesTheNodeMadeAgainForItsFolder) {
    MenuFixture f("again", {"again"});
    f.tree.user = [&](QMenu* menu) {
        fs::remove(f.base / "again");
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.Node("again") == nullptr; }, 8000));
        fs::create_directory(f.base / "again");
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.Node("again") != nullptr; }, 8000));
        return Command(menu, "Rena&me");
    };
    f.RightClick(f.Node("again"));
    ASSERT_TRUE(f.tree.IsEditing());
    const auto* editor = f.tree.viewport()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->text(), "again");
}

// A handler of the double-click that waits for the user while the file is deleted and the list
// refreshes: the default command that follows opens nothing, and reads no freed item.
TEST(ShellMenus, OpeningAfterAHandlerDuringWhichTheFileWentOpensNothing) {
    MenuFixture f("open", {"a"});
    Write(f.base / "a/pic.png", "picture");
    f.tree.SelectPath(f.base / "a");
    ASSERT_EQ(f.list.Items().Count(), 1);
    f.list.OnDblClickOpen = [&](TNsCustomShellList*, bool& handled) {
        fs::remove(f.base / "a/pic.png");
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.list.Items().Count() == 0; }, 8000));
        handled = false;
    };
    f.list.SetSelected(f.list.Items().Item(0));
    QTest::keyClick(f.list.CurrentView(), Qt::Key_Return);
    EXPECT_TRUE(f.opened.empty());
    EXPECT_TRUE(f.boxes.empty());
}

// Down in the tree, and Rename chosen from a file's menu before the list follows: the list follows
// while the label is edited, and shows the tree's folder once the edit ends, kept or cancelled;
// the file renamed is the one whose label was edited.
TEST(ShellMenus, AListRenamedFromItsMenuFollowsTheTreeOnceTheEditEnds) {
    for (const Qt::Key end : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(end == Qt::Key_Return ? "kept" : "cancelled");
        MenuFixture f(end == Qt::Key_Return ? "kept" : "cancelled", {"a", "b"});
        Write(f.base / "a/one.png", "1");
        Write(f.base / "b/two.png", "2");
        f.tree.SelectPath(f.base / "a");
        f.list.user = [](QMenu* menu) { return Command(menu, "Rena&me"); };
        f.tree.setFocus();
        QTest::keyClick(&f.tree, Qt::Key_Down);
        ASSERT_EQ(f.tree.SelectedPath(), f.base / "b");
        f.RightClickItem(0);
        auto* editor = f.list.CurrentView()->viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        ASSERT_TRUE(QTest::qWaitFor([&] { return f.list.Folder().Path() == f.base / "b"; }, 3000));
        editor->setText("renamed.png");
        QTest::keyClick(editor, end);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !f.list.IsEditing(); }, 3000));
        EXPECT_EQ(fs::exists(f.base / "a/renamed.png"), end == Qt::Key_Return);
        const auto shown = [&] {
            std::string names;
            for (int i = 0; i < f.list.Items().Count(); ++i) names += static_cast<TNsShListData*>(f.list.Items().Item(i)->Data())->FileName() + " ";
            return names;
        };
        EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == "two.png "; }, 3000)) << shown();
    }
}
