// The shell file list on real folders: masks, sorting, details, refresh on change, renaming,
// opening, verbs and the folder tree linked to it.
#include "shell/NsShellList.h"
#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/shell/Ask.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/Launch.h"
#include "platform/shell/Trash.h"
#include "platform/shell/Volumes.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sys/mount.h>
#include <thread>
#include <utility>

using namespace platform::shell;
using platform::TListItem;

namespace {

std::string Tmp() { return qvtest::TestDir().native(); }
void Touch(const std::string& p, std::size_t size = 1) { std::ofstream(p) << std::string(size, 'x'); }
void Folder(const std::string& p) { std::filesystem::create_directories(p); }

// A list shown on a folder, with the shell modules started.
struct ListFixture {
    ShellStartup startup;
    TNsShellList list;
    int fills = 0;
    explicit ListFixture(const std::string& path, const QString& filter = {}) {
        list.resize(500, 300);
        list.SetViewStyle(platform::vsReport);
        list.SetMultiSelect(true);
        list.OnFillComplete = [this](TNsCustomShellList*) { ++fills; };
        list.SetFileFilter(filter);
        list.Folder().SetPath(path);
        list.show();
        QApplication::processEvents();
    }
    QStringList Names() {
        QStringList out;
        for (int i = 0; i < list.Items().Count(); ++i) out << list.Model()->index(i, 0).data().toString();
        return out;
    }
    QString Cell(int row, int column) { return list.Model()->index(row, column).data().toString(); }
};

// A folder mounted at a second place too while the object lives, as a disk mounted again.
class BindMount {
public:
    BindMount(const std::string& from, const std::string& to) : to_(to) {
        std::filesystem::create_directories(to);
        mounted_ = ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_) ::umount2(to_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string to_;
    bool mounted_ = false;
};

// A tree on base linked to a list, both shown, with the shell modules started.
struct TreeFixture {
    ShellStartup startup;
    TNsShellTree tree;
    TNsShellList list;
    explicit TreeFixture(const std::string& base) {
        tree.BaseFolder().SetPath(base);
        tree.SetShellList(&list);
        tree.resize(250, 300);
        list.resize(400, 300);
        tree.show();
        list.show();
        QApplication::processEvents();
    }
    platform::TTreeNode* Child(platform::TTreeNode* node, const QString& text) {
        for (auto* c = node->GetFirstChild(); c; c = c->GetNextSibling())
            if (c->Text() == text) return c;
        return nullptr;
    }
    void Rename(platform::TTreeNode* node, const QString& text) { tree.Model()->setData(tree.Model()->IndexOf(node), text, Qt::EditRole); }
};

} // namespace

TEST(ShellList, MasksAsATable) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {{"a.png", "*.png", true},   {"A.PNG", "*.png", true},    {"a.png", "*.JPG", false},  {"ab.bmp", "a?.bmp", true},
                 {"abc.bmp", "a?.bmp", false}, {"[x].png", "[x].png", true}, {"x.png", "[x].png", false}, {"noext", "*.*", true},
                 {"noext", "*.", false},     {".hidden", "*.hidden", true}, {"a.tiff", "*.tif", false}, {"a.b.c", "*.c", true},
                 {"", "*", true}};
    for (const auto& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " " << c.mask;
}

TEST(ShellList, FilterKeepsFoldersAndMatchingFiles) {
    const std::string d = Tmp() + "/f";
    Folder(d + "/sub.png.d");
    for (const char* n : {"a.png", "B.JPG", "c.txt", "noext", "d.jpeg"}) Touch(d + "/" + n);
    ListFixture f(d, "*.png;*.jpg");
    EXPECT_EQ(f.Names(), (QStringList{"sub.png.d", "a.png", "B.JPG"}));
    const int fills = f.fills;
    f.list.SetFileFilter("*.png;*.jpg");
    EXPECT_EQ(f.fills, fills); // the same text changes nothing
    for (const char* all : {"", "*", "*.*", "*.png;*.*"}) {
        SCOPED_TRACE(all);
        f.list.SetFileFilter(all);
        EXPECT_EQ(f.Names().size(), 6);
    }
    // Folders without a path show every item, whatever the masks: Computer's disks, no name of
    // which the mask matches. The disks are the test's own, whatever the machine has mounted.
    const std::string stick = HomePath() + "/stick";
    Folder(stick);
    const MountSource old = SetMountSource([stick] { return std::vector<Mount>{{stick, "STICK", "vfat", "/dev/sdz1"}}; });
    f.list.SetFileFilter("*.png");
    f.list.Folder().SetPath("computer:///");
    EXPECT_EQ(f.Names(), (QStringList{"File System", "STICK"}));
    SetMountSource(old);
}

TEST(ShellList, ColumnsSortAndDetails) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string d = Tmp() + "/s";
    Folder(d + "/zfolder");
    Folder(d + "/Afolder");
    Touch(d + "/img10.png", 3000);
    Touch(d + "/img2.png", 10);
    Touch(d + "/B.txt", 2000);
    ListFixture f(d);
    EXPECT_EQ(f.list.ColumnCount(), 4);
    EXPECT_EQ(f.list.Column(0).Width, 200);
    EXPECT_EQ(f.list.Column(1).Width, 60);
    EXPECT_EQ(f.list.Column(2).Width, 100);
    EXPECT_EQ(f.list.Column(3).Width, 120);
    EXPECT_EQ(f.Names(), (QStringList{"Afolder", "zfolder", "B.txt", "img2.png", "img10.png"}));
    EXPECT_EQ(f.Cell(4, 1), "3KB");
    EXPECT_EQ(f.Cell(3, 2), "PNG image");
    EXPECT_EQ(f.Cell(0, 1), "");
    // Clicking a column sorts by it; again reverses; a third time restores.
    auto click = [&](int column) {
        QTest::mouseClick(f.list.findChild<QTreeView*>()->header()->viewport(), Qt::LeftButton, {},
                          QPoint(f.list.findChild<QTreeView*>()->header()->sectionViewportPosition(column) + 5, 5));
    };
    click(1);
    EXPECT_EQ(f.list.SortColumn(), 2);
    EXPECT_EQ(f.Names(), (QStringList{"Afolder", "zfolder", "img2.png", "B.txt", "img10.png"}));
    click(1);
    EXPECT_EQ(f.list.SortColumn(), -2);
    // Descending negates the whole order, folders included, as Explorer does.
    EXPECT_EQ(f.Names(), (QStringList{"img10.png", "B.txt", "img2.png", "zfolder", "Afolder"}));
    click(1);
    EXPECT_EQ(f.list.SortColumn(), 2);
    QLocale::setDefault(QLocale::system());
}

TEST(ShellList, RefreshFollowsTheDisk) {
    const std::string d = Tmp() + "/r";
    Folder(d);
    for (const char* n : {"keep.png", "gone1.png", "gone2.png"}) Touch(d + "/" + n);
    ListFixture f(d);
    f.list.SetSelected(f.list.Items().Item(f.Names().indexOf("keep.png")));
    std::filesystem::remove(d + "/gone1.png");
    std::filesystem::remove(d + "/gone2.png");
    for (const char* n : {"new1.png", "new2.png", "new3.png"}) Touch(d + "/" + n);
    // One refresh, after the watcher's posts settle (400 ms with the focus, 2000 without).
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.Names().size() == 4 && !f.Names().contains("gone1.png"); }, 6000)) << f.Names().join(",").toStdString();
    EXPECT_EQ(f.Names()[0], "keep.png"); // new items are appended
    EXPECT_EQ(f.list.SelectedData()->FileName(), "keep.png");
    // A file rewritten with another size comes back with fresh details.
    Touch(d + "/keep.png", 5000);
    f.list.Refresh();
    EXPECT_EQ(f.Cell(f.Names().indexOf("keep.png"), 1), "5KB");
    // The folder deleted: an empty list, no error box.
    std::filesystem::remove_all(d);
    EXPECT_NO_THROW(f.list.Refresh());
    EXPECT_EQ(f.list.Items().Count(), 0);
}

TEST(ShellList, RenameInPlaceRefusesBadNames) {
    const std::string d = Tmp() + "/n";
    Folder(d);
    Touch(d + "/a.png");
    Touch(d + "/b.png");
    ListFixture f(d);
    std::vector<std::string> boxes;
    const auto old = platform::SetMessageBoxHook([&](const std::string& t, const std::string&, platform::MsgBoxButtons) {
        boxes.push_back(t);
        return platform::MsgBoxResult::OK;
    });
    TListItem* a = f.list.Items().Item(0);
    for (const char* bad : {"b.png", "x/y.png", ".."}) {
        f.list.Model()->setData(f.list.Model()->index(0, 0), QString(bad), Qt::EditRole);
        EXPECT_EQ(f.Cell(0, 0), "a.png") << bad;
    }
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].find("a.png"), std::string::npos);
    f.list.Model()->setData(f.list.Model()->index(0, 0), QString("c.png"), Qt::EditRole);
    EXPECT_EQ(f.Cell(0, 0), "c.png");
    EXPECT_TRUE(std::filesystem::exists(d + "/c.png"));
    EXPECT_EQ(static_cast<TNsShListData*>(a->Data())->FileName(), "c.png");
    platform::SetMessageBoxHook(old);
}

// An item that cannot be added at a refresh is told in a box once the list is whole again: its
// painting and its refreshes run in the box's own loop.
TEST(ShellList, AnItemThatCannotBeAddedIsToldWithTheListWhole) {
    const std::string d = Tmp() + "/add";
    Folder(d);
    Touch(d + "/a.png");
    ListFixture f(d);
    Touch(d + "/b.png");
    f.list.OnAddItem = [](TNsCustomShellList*, const ShellFolderPtr&, int&, std::uint32_t, const ItemIdList&, const ItemIdList&) {
        throw platform::Exception("no room");
    };
    std::vector<std::string> seen;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.push_back(box->text().toStdString() + (f.list.updatesEnabled() ? ", list whole" : ", list in its update"));
        box->button(QMessageBox::Ok)->click();
    });
    answer.start(5);
    EXPECT_THROW(f.list.Refresh(), platform::Exception);
    EXPECT_EQ(seen, std::vector<std::string>{"Exception in AddNewShellItem, list whole"});
    EXPECT_TRUE(f.list.updatesEnabled());
}

TEST(ShellList, OpenEntersFoldersAndLaunchesFiles) {
    const std::string d = Tmp() + "/o";
    Folder(d + "/inner");
    Folder(Tmp() + "/elsewhere");
    Touch(Tmp() + "/elsewhere/x.png");
    ::symlink((Tmp() + "/elsewhere").c_str(), (d + "/link").c_str());
    std::ofstream(d + "/go.desktop") << "[Desktop Entry]\nType=Link\nURL=file://" << Tmp() << "/elsewhere\n";
    Touch(d + "/pic.png");
    std::vector<QUrl> opened;
    const auto old = SetLaunchHook({[&](const QUrl& u) { return opened.push_back(u), true; }, nullptr});
    ListFixture f(d);
    auto open = [&](const QString& name) {
        f.list.SetSelected(f.list.Items().Item(f.Names().indexOf(name)));
        f.list.OpenSelection();
    };
    open("pic.png");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toLocalFile().toStdString(), d + "/pic.png");
    open("link");
    EXPECT_EQ(f.list.Folder().Path(), d + "/link");
    EXPECT_EQ(f.Names(), QStringList{"x.png"});
    f.list.GoUp(1);
    EXPECT_EQ(f.list.Folder().Path(), d);
    open("go.desktop");
    EXPECT_EQ(f.list.Folder().Path(), Tmp() + "/elsewhere");
    SetLaunchHook(old);
}

TEST(ShellTree, ExpandsSelectsAndFollowsTheList) {
    const std::string base = Tmp() + "/t";
    Folder(base + "/a/deep/deeper");
    Folder(base + "/b");
    Folder(base + "/.hidden");
    Touch(base + "/file.png");
    TreeFixture f(base);
    TNsShellTree& tree = f.tree;
    TNsShellList& list = f.list;
    int fills = 0;
    tree.OnFillComplete = [&](TNsCustomShellTree*) { ++fills; };
    platform::TTreeNode* root = tree.Items().GetFirstNode();
    ASSERT_TRUE(root);
    EXPECT_EQ(root->Text(), "t");
    QStringList children;
    for (auto* c = root->GetFirstChild(); c; c = c->GetNextSibling()) children << c->Text();
    EXPECT_EQ(children, (QStringList{".hidden", "a", "b"})); // folders only; dot-folders ghosted
    EXPECT_TRUE(root->GetFirstChild()->Cut());
    platform::TTreeNode* a = root->Item(1);
    EXPECT_TRUE(a->HasChildren());
    EXPECT_FALSE(root->Item(2)->HasChildren());
    EXPECT_EQ(a->Count(), 0); // loaded on first expansion
    const int before = fills;
    a->Expand(false);
    EXPECT_EQ(a->Count(), 1);
    EXPECT_EQ(fills, before + 1);
    // The list shows the selected folder; selecting by path walks down and the list follows.
    EXPECT_EQ(tree.SelectedPath(), base);
    tree.SelectPath(base + "/a/deep");
    EXPECT_EQ(tree.SelectedPath(), base + "/a/deep");
    EXPECT_EQ(list.Folder().Path(), base + "/a/deep");
    // The list going up moves the tree.
    list.GoUp(1);
    EXPECT_EQ(tree.SelectedPath(), base + "/a");
    // A path with a missing tail names nothing and selects the first root; one above the base the root.
    tree.SelectPath(base + "/b/missing");
    EXPECT_EQ(tree.SelectedPath(), base);
    tree.SelectPath(base + "/b");
    EXPECT_EQ(tree.SelectedPath(), base + "/b");
    tree.SelectPath(Tmp());
    EXPECT_EQ(tree.SelectedPath(), base);
    // A removed folder goes at the refresh, and a selected one leaves the selection to its parent.
    tree.SelectPath(base + "/a/deep");
    std::filesystem::remove_all(base + "/a/deep");
    tree.Refresh();
    EXPECT_EQ(tree.SelectedPath(), base + "/a");
    EXPECT_FALSE(tree.Selected()->HasChildren());
    // A new hidden folder appears at a refresh (the fill's flags).
    Folder(base + "/.new");
    tree.Refresh();
    children.clear();
    for (auto* c = root->GetFirstChild(); c; c = c->GetNextSibling()) children << c->Text();
    EXPECT_EQ(children, (QStringList{".hidden", ".new", "a", "b"}));
}

TEST(ShellTree, ARefreshKeepsAnUnchangedSelectionQuietAndLeavesAGoneOneToTheNearestAncestor) {
    const std::string base = Tmp() + "/r";
    Folder(base + "/a/deep/deeper");
    TreeFixture f(base);
    TNsShellTree& tree = f.tree;
    TNsShellList& list = f.list;
    int changes = 0;
    tree.OnChange = [&](platform::TTreeNode*) { ++changes; };
    tree.SelectPath(base + "/a/deep/deeper");
    ASSERT_EQ(tree.SelectedPath(), base + "/a/deep/deeper");
    // Something new beside an ancestor: the selection and the list stay, and nobody is told.
    changes = 0;
    Folder(base + "/new");
    tree.Refresh();
    EXPECT_EQ(tree.SelectedPath(), base + "/a/deep/deeper");
    EXPECT_EQ(changes, 0);
    // The selected folder's parent goes: the selection moves to the nearest folder still there.
    std::filesystem::remove_all(base + "/a/deep");
    tree.Refresh();
    EXPECT_EQ(tree.SelectedPath(), base + "/a");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.Folder().Path(), base + "/a");
}

TEST(ShellTree, KeyboardMovesUpdateTheListOnceAfterAPause) {
    const std::string base = Tmp() + "/k";
    for (const char* n : {"one", "two", "three"}) Folder(base + "/" + n);
    TreeFixture f(base);
    TNsShellTree& tree = f.tree;
    TNsShellList& list = f.list;
    int changes = 0;
    list.OnFolderChanged = [&](TNsCustomShellList*) { ++changes; };
    tree.setFocus();
    const int before = changes;
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Down);
    QTest::keyClick(&tree, Qt::Key_Down);
    EXPECT_EQ(changes, before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes > before; }, 2000));
    QTest::qWait(100);
    EXPECT_EQ(changes, before + 1);
    EXPECT_EQ(list.Folder().Path(), tree.SelectedPath());
}

TEST(ShellList, HomeAndEndSelectTheFocusedItemTheyLandOn) {
    const std::string d = Tmp() + "/home";
    Folder(d);
    for (const char* n : {"a.png", "b.png", "c.png"}) Touch(d + "/" + n);
    ListFixture f(d);
    QWidget* view = f.list.CurrentView();
    view->setFocus();
    QApplication::processEvents();
    // Taking the focus marks the first item without selecting it; Home then selects it.
    const struct {
        Qt::Key key;
        const char* selected;
    } steps[] = {{Qt::Key_Home, "a.png"}, {Qt::Key_End, "c.png"}, {Qt::Key_End, "c.png"}, {Qt::Key_Up, "b.png"}};
    for (const auto& step : steps) {
        QTest::keyClick(view, step.key);
        ASSERT_TRUE(f.list.Selected()) << step.selected;
        EXPECT_EQ(f.list.Selected()->Caption().toStdString(), step.selected);
        EXPECT_EQ(f.list.SelectedItems().size(), 1u);
    }
}

TEST(ShellList, KeyTable) {
    const std::string d = Tmp() + "/keys";
    Folder(d + "/sub");
    Touch(d + "/sub/one.png");
    ListFixture f(d + "/sub");
    QWidget* view = f.list.CurrentView();
    f.list.SetSelected(f.list.Items().Item(0));
    QApplication::clipboard()->clear();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    bool cut = true;
    std::vector<std::string> paths;
    ASSERT_TRUE(ReadClipboardFiles(QApplication::clipboard()->mimeData(), cut, paths));
    EXPECT_FALSE(cut);
    EXPECT_EQ(paths, std::vector<std::string>{d + "/sub/one.png"});
    QTest::keyClick(view, Qt::Key_C); // a plain letter is no verb
    QTest::keyClick(view, Qt::Key_F2);
    EXPECT_TRUE(f.list.IsEditing());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_EQ(f.list.Folder().Path(), d);
}

namespace {

// A folder too big to fill at once: count files "f00000.png", "f00001.txt", ... (odd ones .png)
// and a subfolder.
std::string BigFolder(const std::string& name, int count = TNsCustomShellList::kSyncFillLimit + 500) {
    const std::string d = Tmp() + "/" + name;
    Folder(d + "/sub");
    for (int i = 0; i < count; ++i) {
        char file[32];
        std::snprintf(file, sizeof file, "/f%05d.%s", i, i % 2 ? "png" : "txt");
        Touch(d + file, 0);
    }
    return d;
}

} // namespace

TEST(ShellList, BigFolderFillsInTheBackgroundInOrder) {
    const std::string d = BigFolder("big");
    ShellStartup startup;
    TNsShellList list;
    int fills = 0;
    list.OnFillComplete = [&](TNsCustomShellList*) { ++fills; };
    list.SetFileFilter("*.png");
    list.Folder().SetPath(d);
    list.show(); // the fill starts and hands the rest to the event loop
    EXPECT_TRUE(list.Filling());
    EXPECT_EQ(list.Items().Count(), 0);
    EXPECT_EQ(fills, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fills == 1; }, 60000));
    EXPECT_FALSE(list.Filling());
    const int pngs = (TNsCustomShellList::kSyncFillLimit + 500) / 2;
    ASSERT_EQ(list.Items().Count(), 1 + pngs);
    EXPECT_EQ(list.Model()->index(0, 0).data().toString(), "sub");
    EXPECT_EQ(list.Model()->index(1, 0).data().toString(), "f00001.png");
    EXPECT_EQ(list.Model()->index(pngs, 0).data().toString(), QString::asprintf("f%05d.png", 2 * pngs - 1));
    for (int i = 2; i < list.Items().Count(); ++i)
        ASSERT_LT(list.Model()->index(i - 1, 0).data().toString(), list.Model()->index(i, 0).data().toString()) << i;
    EXPECT_TRUE(list.Items().Item(0)->Focused());
    // Reversed by a column click, as a small folder is.
    static_cast<platform::TListView&>(list).ColumnClick(0);
    EXPECT_EQ(list.Model()->index(0, 0).data().toString(), QString::asprintf("f%05d.png", 2 * pngs - 1));
}

TEST(ShellList, BackgroundFillGivesWayAndRefreshesAfterwards) {
    const std::string big = BigFolder("big");
    const std::string small = Tmp() + "/small";
    Folder(small);
    Touch(small + "/only.png");
    ShellStartup startup;
    auto list = std::make_unique<TNsShellList>();
    int fills = 0;
    list->OnFillComplete = [&](TNsCustomShellList*) { ++fills; };
    list->show();
    QApplication::processEvents();
    fills = 0;
    // Another folder while the fill runs: the old fill ends and nothing of it arrives later.
    list->Folder().SetPath(big);
    ASSERT_TRUE(list->Filling());
    list->Folder().SetPath(small);
    EXPECT_FALSE(list->Filling());
    QApplication::processEvents();
    ASSERT_EQ(list->Items().Count(), 1);
    EXPECT_EQ(list->Model()->index(0, 0).data().toString(), "only.png");
    EXPECT_EQ(fills, 1);
    // A refresh asked for during the fill runs after it, so a file made meanwhile shows.
    list->Folder().SetPath(big);
    ASSERT_TRUE(list->Filling());
    Touch(big + "/late.png");
    list->Refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return fills == 2; }, 60000));
    EXPECT_EQ(list->Items().Count(), TNsCustomShellList::kSyncFillLimit + 500 + 2);
    EXPECT_TRUE(list->Model()->match(list->Model()->index(0, 0), Qt::DisplayRole, "late.png", 1, Qt::MatchExactly).size() == 1);
    // A list destroyed during a fill stops it.
    list->Folder().SetPath(small);
    list->Folder().SetPath(big);
    ASSERT_TRUE(list->Filling());
    list.reset();
    QApplication::processEvents();
}

TEST(ShellTree, MountedVolumeAppearsAtTheRefresh) {
    const std::string stick = HomePath() + "/stick";
    Folder(stick + "/photos");
    std::vector<Mount> mounts;
    const MountSource old = SetMountSource([&] { return mounts; });
    ShellStartup startup;
    TNsShellTree tree;
    tree.resize(250, 300);
    tree.show();
    QApplication::processEvents();
    auto children = [](platform::TTreeNode* node) {
        QStringList out;
        for (auto* c = node->GetFirstChild(); c; c = c->GetNextSibling()) out << c->Text();
        return out;
    };
    platform::TTreeNode* computer = nullptr;
    for (auto* c = tree.Items().GetFirstNode()->GetFirstChild(); c; c = c->GetNextSibling())
        if (c->Text() == "Computer") computer = c;
    ASSERT_TRUE(computer);
    computer->Expand(false);
    EXPECT_EQ(children(computer), QStringList{"File System"});
    mounts.push_back({stick, "STICK", "vfat", "/dev/sdz1"});
    tree.Refresh();
    ASSERT_EQ(children(computer), (QStringList{"File System", "STICK"}));
    platform::TTreeNode* volume = computer->Item(1);
    EXPECT_TRUE(volume->HasChildren());
    volume->Expand(false);
    EXPECT_EQ(children(volume), QStringList{"photos"});
    tree.SetSelected(volume);
    EXPECT_EQ(tree.SelectedPath(), stick);
    SetMountSource(old);
}

// A label left as it was renames nothing, and the next real change in the folder still shows (a
// rename of nothing leaves no notification of its own to ignore); a name that is not UTF-8 keeps
// its bytes.
TEST(ShellList, ALabelLeftAsItWasRenamesNothing) {
    const std::string d = Tmp() + "/raw";
    Folder(d);
    const std::string raw = "a\xff" "b.png";
    Touch(d + "/" + raw);
    Touch(d + "/plain.png");
    ListFixture f(d);
    const int plain = f.Names().indexOf("plain.png");
    ASSERT_GE(plain, 0);
    f.list.Model()->setData(f.list.Model()->index(plain, 0), QString("plain.png"), Qt::EditRole);
    Touch(d + "/later.png");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Names().contains("later.png"); }, 8000)) << f.Names().join(",").toStdString();
    const int odd = 1 - plain;
    f.list.Model()->setData(f.list.Model()->index(odd, 0), f.Cell(odd, 0), Qt::EditRole);
    EXPECT_TRUE(std::filesystem::exists(d + "/" + raw));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d), std::filesystem::directory_iterator()), 3);
}

TEST(ShellTree, ALabelLeftAsItWasRenamesNothing) {
    const std::string base = Tmp() + "/rawtree";
    const std::string raw = "d\xfe";
    Folder(base + "/" + raw + "/in");
    Folder(base + "/plain/in");
    TreeFixture f(base);
    platform::TTreeNode* root = f.tree.Items().GetFirstNode();
    ASSERT_EQ(root->Count(), 2);
    f.Rename(f.Child(root, "plain"), "plain");
    Folder(base + "/later");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Child(root, "later") != nullptr; }, 8000));
    platform::TTreeNode* odd = root->Item(0) == f.Child(root, "plain") ? root->Item(1) : root->Item(0);
    f.Rename(odd, odd->Text());
    EXPECT_TRUE(std::filesystem::is_directory(base + "/" + raw));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(base), std::filesystem::directory_iterator()), 3);
}

// A folder renamed in the tree keeps its watch: a subfolder made in it afterwards shows.
TEST(ShellTree, AFolderRenamedInPlaceIsStillWatched) {
    const std::string base = Tmp() + "/watched";
    Folder(base + "/a/x");
    TreeFixture f(base);
    platform::TTreeNode* a = f.Child(f.tree.Items().GetFirstNode(), "a");
    ASSERT_TRUE(a);
    a->Expand(false);
    ASSERT_EQ(a->Count(), 1);
    f.Rename(a, "b");
    ASSERT_TRUE(std::filesystem::is_directory(base + "/b"));
    EXPECT_EQ(a->Text(), "b");
    Folder(base + "/b/new");
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Child(a, "new") != nullptr; }, 8000));
}

// A refresh asked for while a folder's name is edited waits for the editor, and runs once it has
// closed, whether the name was kept or the edit cancelled. The tree does not watch here, so
// nothing but the waiting refresh can show the new folders.
TEST(ShellTree, ARefreshDuringALabelEditRunsWhenTheEditorCloses) {
    const std::string base = Tmp() + "/editing";
    Folder(base + "/a");
    TreeFixture f(base);
    f.tree.SetOptions(f.tree.Options() & ~(1u << nstoDynamicRefresh));
    platform::TTreeNode* root = f.tree.Items().GetFirstNode();
    for (const auto& [made, key] : {std::pair{"cancelled", Qt::Key_Escape}, std::pair{"kept", Qt::Key_Return}}) {
        SCOPED_TRACE(made);
        f.Child(root, "a")->EditText();
        ASSERT_TRUE(f.tree.IsEditing());
        Folder(base + "/" + made);
        f.tree.Refresh();
        EXPECT_EQ(f.Child(root, made), nullptr);
        auto* editor = f.tree.viewport()->findChild<QLineEdit*>();
        ASSERT_TRUE(editor);
        QTest::keyClick(editor, key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.Child(root, made) != nullptr; }, 8000));
        EXPECT_FALSE(f.tree.IsEditing());
    }
}

// A change waits the full interval before the list reads the folder again: 2000 ms while the
// list has not the focus, 400 ms when it has (the timer never fires that early).
TEST(ShellList, AChangeIsShownAfterTheRefreshInterval) {
    const std::string d = Tmp() + "/delay";
    Folder(d);
    Touch(d + "/first.png");
    ListFixture f(d);
    f.list.CurrentView()->clearFocus();
    ASSERT_FALSE(f.list.hasFocus() || f.list.CurrentView()->hasFocus());
    Touch(d + "/second.png");
    QTest::qWait(1000);
    EXPECT_FALSE(f.Names().contains("second.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Names().contains("second.png"); }, 8000));
    f.list.activateWindow();
    f.list.CurrentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.list.CurrentView()->hasFocus(); }, 5000));
    Touch(d + "/third.png");
    QTest::qWait(250);
    EXPECT_FALSE(f.Names().contains("third.png"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.Names().contains("third.png"); }, 8000));
}

// Enter on a file while the tree waits to move the list elsewhere: the tree's move runs first,
// and the file it took away is not opened (nor read after it was freed).
TEST(ShellList, OpeningWhileTheTreeHasAPendingMoveOpensNothingGone) {
    const std::string base = Tmp() + "/pending";
    Folder(base + "/a");
    Folder(base + "/b");
    Touch(base + "/a/pic.png");
    std::vector<QUrl> opened;
    const auto old = SetLaunchHook({[&](const QUrl& u) { return opened.push_back(u), true; }, nullptr});
    TreeFixture f(base);
    f.tree.SelectPath(base + "/a");
    ASSERT_EQ(f.list.Folder().Path(), base + "/a");
    f.tree.setFocus();
    QTest::keyClick(&f.tree, Qt::Key_Down);
    ASSERT_EQ(f.tree.SelectedPath(), base + "/b");
    ASSERT_EQ(f.list.Folder().Path(), base + "/a"); // the list follows after a pause
    f.list.SetSelected(f.list.Items().Item(0));
    QTest::keyClick(f.list.CurrentView(), Qt::Key_Return);
    EXPECT_EQ(f.list.Folder().Path(), base + "/b");
    EXPECT_TRUE(opened.empty());
    SetLaunchHook(old);
}

// The Trash shown in the list follows what is trashed, deleted from it and emptied, as a folder's
// list follows the folder.
TEST(ShellList, TheTrashFollowsWhatItHolds) {
    const std::string d = Tmp() + "/to-trash";
    Folder(d);
    for (const char* name : {"a.png", "b.png", "c.png"}) Touch(d + "/" + name);
    ASSERT_EQ(MoveToTrash(d + "/a.png"), S_OK);
    ListFixture f("trash:///");
    ASSERT_EQ(f.Names(), QStringList {"a.png"});
    const auto shows = [&](const QStringList& names) {
        return QTest::qWaitFor([&] {
            QStringList now = f.Names();
            now.sort();
            return now == names;
        }, 8000);
    };
    ASSERT_EQ(MoveToTrash(d + "/b.png"), S_OK);
    EXPECT_TRUE(shows({"a.png", "b.png"})) << f.Names().join(", ").toStdString();
    ASSERT_EQ(DeleteFromTrash(HomeTrashPath() + "/files/a.png"), S_OK);
    EXPECT_TRUE(shows({"b.png"})) << f.Names().join(", ").toStdString();
    ASSERT_EQ(EmptyTrash(), S_OK);
    EXPECT_TRUE(shows({})) << f.Names().join(", ").toStdString();
}

// A trash folder that appears while the Trash is shown is followed as those there at the start:
// the home trash made by the first trash (with the folders above it, or without; or again, after
// it was deleted), a disk's .Trash-UID made by the first trash there, a Btrfs subvolume's, which
// no mount table names, and a disk mounted with a .Trash-UID that already holds an item. What is trashed there later shows too, and a disk
// unmounted takes its items. Meanwhile disks of no concern to the Trash come and go all the time,
// as other programs' do.
TEST(ShellList, TheTrashFollowsTrashFoldersThatAppear) {
    const std::string home = HomePath(), oldData = std::getenv("XDG_DATA_HOME");
    const std::string elsewhere = Tmp() + "/elsewhere";
    Folder(elsewhere);
    // Quiet while a row shows that a change no mount brings is followed all the same.
    std::atomic<bool> quiet {false};
    std::jthread others([&](std::stop_token stop) {
        while (!stop.stop_requested()) {
            if (!quiet && ::mount("tmpfs", elsewhere.c_str(), "tmpfs", 0, "size=64k") == 0) ::umount2(elsewhere.c_str(), MNT_DETACH);
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    enum class Where { Home, HomeAgain, Disk, Subvolume, Plugged };
    struct Row {
        const char* name;
        Where where;
        const char* dataHome; // below the test's folder, when the row moves XDG_DATA_HOME
    };
    const Row rows[] = {{"home trash", Where::Home, nullptr},
                        {"home trash and the folders above it", Where::Home, "fresh/.local/share"},
                        {"home trash made again", Where::HomeAgain, nullptr},
                        {".Trash-UID on a disk", Where::Disk, nullptr},
                        {".Trash-UID in a Btrfs subvolume", Where::Subvolume, nullptr},
                        {".Trash-UID on a disk mounted later", Where::Plugged, nullptr}};
    std::vector<std::string> skipped;
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string n = std::to_string(index++);
        if (row.dataHome) ::setenv("XDG_DATA_HOME", (Tmp() + "/" + n + "/" + row.dataHome).c_str(), 1);
        std::unique_ptr<qvtest::SmallDisk> disk;
        std::unique_ptr<qvtest::TestDisk> btrfs;
        std::unique_ptr<BindMount> plugged;
        // Plugged: a disk outside the folders Computer lists, filled there, then mounted in the
        // home folder too, as a disk plugged in with the trash another session left on it.
        std::string files = home + "/pics" + n, staging;
        if (row.where == Where::HomeAgain) {
            Folder(HomeTrashPath() + "/files");
            Folder(HomeTrashPath() + "/info");
        } else if (row.where == Where::Subvolume) {
            btrfs = std::make_unique<qvtest::TestDisk>(qvtest::DiskKind::Btrfs, home + "/btrfs" + n);
            files = home + "/btrfs" + n + "/sub";
            if (!btrfs->Mounted() || qvtest::Run({"/usr/bin/btrfs", "subvolume", "create", files}).exitCode != 0) {
                skipped.push_back(row.name);
                continue;
            }
            ::chmod((home + "/btrfs" + n).c_str(), 0755);
        } else if (row.where != Where::Home) {
            staging = row.where == Where::Disk ? home + "/disk" + n : Tmp() + "/staging" + n;
            disk = std::make_unique<qvtest::SmallDisk>(staging);
            if (!disk->Mounted()) {
                skipped.push_back(row.name);
                continue;
            }
            files = staging;
        }
        Folder(files);
        for (const char* name : {"a.png", "b.png"}) Touch(files + "/" + name);
        if (row.where == Where::Plugged) {
            // The trash another session left on it: mounted outside the home folder, it is not listed.
            const std::string trash = files + "/.Trash-" + std::to_string(::getuid());
            for (const std::string& f : {trash, trash + "/files", trash + "/info"}) {
                Folder(f);
                ::chmod(f.c_str(), 0700);
            }
            ASSERT_EQ(::rename((files + "/a.png").c_str(), (trash + "/files/a.png").c_str()), 0);
            std::ofstream(trash + "/info/a.png.trashinfo") << "[Trash Info]\nPath=a.png\nDeletionDate=2024-05-01T10:00:00\n";
        }
        ASSERT_TRUE(TrashEntries().empty());

        quiet = row.where == Where::Subvolume;
        auto f = std::make_unique<ListFixture>("trash:///");
        ASSERT_EQ(f->Names(), QStringList());
        const auto shows = [&](const QStringList& names) {
            return QTest::qWaitFor([&] {
                QStringList now = f->Names();
                now.sort();
                return now == names;
            }, 8000);
        };
        if (row.where == Where::Plugged) {
            files = home + "/plugged" + n;
            plugged = std::make_unique<BindMount>(staging, files);
            ASSERT_TRUE(plugged->Mounted()) << std::strerror(errno);
        } else {
            if (row.where == Where::HomeAgain) std::filesystem::remove_all(HomeTrashPath());
            ASSERT_EQ(MoveToTrash(files + "/a.png"), S_OK);
        }
        EXPECT_TRUE(shows({"a.png"})) << f->Names().join(", ").toStdString();
        ASSERT_EQ(MoveToTrash(files + "/b.png"), S_OK);
        EXPECT_TRUE(shows({"a.png", "b.png"})) << f->Names().join(", ").toStdString();
        if (row.where == Where::Plugged) plugged.reset();
        else if (row.where == Where::Disk) disk.reset();
        else if (row.where == Where::Subvolume) btrfs.reset();
        if (row.where != Where::Home && row.where != Where::HomeAgain) {
            EXPECT_TRUE(shows({})) << f->Names().join(", ").toStdString();
        }
        f.reset();
        disk.reset();
        btrfs.reset();
        EXPECT_EQ(EmptyTrash(), S_OK);
        ::setenv("XDG_DATA_HOME", oldData.c_str(), 1);
    }
    if (!skipped.empty()) GTEST_SKIP() << "a disk of its own is needed for \"" << skipped.front() << "\": run as root to mount one";
}
