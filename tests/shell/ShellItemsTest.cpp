// Shell item data, locators, verbs by name, Send To, data objects and drag effects.
#include "shell/ShellDragDrop.h"
#include "shell/ShellItems.h"

#include "platform/Clock.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/SpecialFolders.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDate>
#include <QUrl>
#include <QClipboard>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace platform::shell;

namespace {

// Each test's own scratch folder; every file these tests make lies below it.
std::string Tmp() { return qvtest::TestDir().native(); }

// A path that cannot be parsed is recorded as a non-fatal failure naming the path, and the test
// goes on with whatever list the call left.
ItemIdList Parse(const std::string& path) {
    ItemIdList list;
    EXPECT_EQ(PathToPidl(path, list), S_OK) << path;
    return list;
}

// Parsing and binding are both checked as expectations, so a bad path gives a failure at the call
// and whatever pointer the bind left.
ShellFolderPtr Bind(const std::string& path) {
    ShellFolderPtr f;
    EXPECT_EQ(PidlBindToFolder(Parse(path), f), S_OK);
    return f;
}

// A list of one folder, as the shell list is to its items.
struct Owner : TNsShListOwner {
    // Bound once at construction from the path; tests may replace it afterwards to make the list
    // look like another folder's.
    ShellFolderPtr folder;
    explicit Owner(const std::string& path) : folder(Bind(path)) {}
    ShellFolderPtr ListFolder() override { return folder; }
    const ItemIdList& ListPidl() override { return folder->Pidl(); }
    // Declines every detail request.
    bool FolderDetail(const ItemIdList&, int, QString&) override { return false; }
};

// Serialises the locator into a fresh memory stream and returns its bytes, so tests compare the
// stream format byte by byte.
std::vector<std::uint8_t> Written(const TNsShellLocator& l) {
    platform::MemoryStream s;
    l.WriteData(s);
    return s.Data();
}

} // namespace

TEST(Locator, StreamsAndChangeCallbacks) {
    int changes = 0;
    TNsShellLocator loc([&] { ++changes; });
    // A locator holding nothing writes no bytes at all.
    EXPECT_TRUE(Written(loc).empty());
    loc.SetSpecialFolder(CSIDL_DRIVES);
    // A special folder is stored as a tag byte 1 followed by its CSIDL value as a single byte.
    EXPECT_EQ(Written(loc), (std::vector<std::uint8_t>{1, CSIDL_DRIVES}));
    // Computer has no file system path, so the path comes back empty while the list still names
    // the virtual folder.
    EXPECT_EQ(PidlToPath(loc.Pidl()), "");
    EXPECT_EQ(loc.Pidl().LastItem().folder, VirtualFolder::Computer);
    const ItemIdList home = Parse(HomePath());
    // Each row acts, then checks the running total of change callbacks; the total starts at 1 from
    // the SetSpecialFolder above, so the first row expects 2.
    struct Step {
        const char* name;
        std::function<void()> act;
        int changes;
    } steps[] = {
        {"special -> list fires", [&] { loc.SetPidl(home); }, 2},
        {"same list does not", [&] { loc.SetPidl(home); }, 2},
        {"list -> nil fires", [&] { loc.Clear(); }, 3},
        {"nil -> nil does not", [&] { loc.SetPidl(ItemIdList()); }, 3},
        {"nil -> empty (stored as nil) does not", [&] { loc.SetPidl(ItemIdList::Empty()); }, 3},
        {"nil -> list fires", [&] { loc.SetPath(HomePath()); }, 4},
        {"assign of an equal locator does not", [&] { TNsShellLocator o; o.SetPidl(home); loc.Assign(&o); }, 4},
        {"assign of a special folder fires", [&] { TNsShellLocator o; o.SetSpecialFolder(CSIDL_DESKTOP); loc.Assign(&o); }, 5},
        {"assign of nil with no list does not", [&] { loc.Assign(nullptr); }, 5},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        s.act();
        EXPECT_EQ(changes, s.changes);
    }
    // Assigning nil left the desktop special folder from the previous row in place, and the
    // desktop's list is empty.
    EXPECT_TRUE(loc.Pidl().IsEmpty()); // the desktop's special folder
    loc.SetPidl(home);
    // Once a plain list is set, SpecialFolder reports the list marker instead of a CSIDL.
    EXPECT_EQ(loc.SpecialFolder(), kLocatorListCsidl);
    const auto bytes = Written(loc);
    // A list is written as tag byte 0, a four-byte count, then the list's own bytes.
    ASSERT_EQ(bytes.size(), 1 + 4 + home.Size());
    TNsShellLocator back;
    platform::MemoryStream in(bytes);
    back.ReadData(in);
    EXPECT_EQ(back.Pidl(), home);
    // Malformed values raise and change nothing.
    auto withCount = [&](std::uint32_t count, std::vector<std::uint8_t> rest) {
        std::vector<std::uint8_t> b{0, std::uint8_t(count), std::uint8_t(count >> 8), std::uint8_t(count >> 16), std::uint8_t(count >> 24)};
        b.insert(b.end(), rest.begin(), rest.end());
        return b;
    };
    // Counts larger or smaller than the bytes that follow, list contents the reader refuses, a tag
    // byte with nothing after it, and an empty stream.
    const std::vector<std::vector<std::uint8_t>> bad = {
        withCount(100, {4, 0, 1, 1, 0, 0}), withCount(0x7FFFFFFF, {}), withCount(6, {9, 0, 1, 1, 0, 0}),
        withCount(8, {4, 0, 1, 1, 0, 0, 7, 7}), {7}, {}, {1}};
    for (const auto& b : bad) {
        platform::MemoryStream s(b);
        EXPECT_THROW(back.ReadData(s), platform::EReadError);
        // A failed read leaves the list from the good round trip untouched.
        EXPECT_EQ(back.Pidl(), home);
    }
}

TEST(ShellItems, TreeAndListData) {
    // A default-constructed node has no data, so asking for its path throws with this message.
    TNsShTreeData none;
    try {
        none.Path();
        ADD_FAILURE();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "TNsShTreeData not initialised");
    }
    std::filesystem::create_directories(Tmp() + "/d/sub");
    // Child nodes hold lists relative to their parent; Path walks up through the parents, so the
    // child's path is the desktop root, then d, then "sub".
    TNsShTreeData root(nullptr, nullptr, ItemIdList::Empty(), ShellFolder::Desktop());
    const ItemIdList d = Parse(Tmp() + "/d");
    TNsShTreeData node(nullptr, &root, d);
    TNsShTreeData child(nullptr, &node, ItemIdList::Of(ShellItem::File("sub", ifDirectory)));
    EXPECT_EQ(child.Path(), Tmp() + "/d/sub");
    EXPECT_TRUE(child.CanRename());
    EXPECT_FALSE(root.CanRename());
    ASSERT_TRUE(child.ShellFolder());
    std::filesystem::rename(Tmp() + "/d/sub", Tmp() + "/d/moved");
    // Only the relative item is replaced; the parent chain is kept, so the path follows the rename
    // on disk.
    child.SetPidl(ItemIdList::Of(ShellItem::File("moved", ifDirectory)));
    EXPECT_EQ(child.Path(), Tmp() + "/d/moved");
    std::unique_ptr<DropTarget> target;
    EXPECT_EQ(child.DropTarget(nullptr, target), S_OK);
    EXPECT_TRUE(target);

    // A fixed US English locale makes the thousands separator in "1,465KB" predictable; the system
    // locale is restored at the end.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string f = Tmp() + "/files";
    std::filesystem::create_directories(f + "/folder");
    struct Case {
        const char* name;
        std::size_t bytes;
        const char* size;
    } cases[] = {{"e.png", 0, "0KB"}, {"a.png", 1, "1KB"}, {"b.png", 1023, "1KB"}, {"c.png", 1024, "1KB"},
                 {"d.png", 1025, "2KB"}, {"12:30.png", 1500000, "1,465KB"}};
    Owner owner(f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(f + "/" + c.name) << std::string(c.bytes, 'x');
        ShellItem item;
        ASSERT_TRUE(StatItem(f, c.name, item));
        TNsShListData data(&owner, ItemIdList::Of(item));
        EXPECT_EQ(data.DetailText(1), c.size);
        EXPECT_EQ(data.DetailText(2), "PNG image");
        EXPECT_EQ(data.DetailText(0), "");
        // The file was just written, so its date column holds the current two-digit year.
        EXPECT_TRUE(data.DetailText(3).contains(QString::number(QDate::currentDate().year() % 100)));
        EXPECT_EQ(data.FileName(), c.name);
        EXPECT_FALSE(data.IsFolder());
        EXPECT_TRUE(data.CanRename());
    }
    // A folder shows no size but still has a date.
    TNsShListData folder(&owner, ItemIdList::Of(ShellItem::File("folder", ifDirectory)));
    EXPECT_TRUE(folder.IsFolder());
    EXPECT_EQ(folder.DetailText(1), "");
    EXPECT_FALSE(folder.DetailText(3).isEmpty());
    Owner desktop(HomePath());
    // With the desktop as the owner's folder, the Computer item is read as a desktop child, typed
    // "System Folder" and given no size.
    desktop.folder = ShellFolder::Desktop();
    TNsShListData computer(&desktop, ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer)));
    EXPECT_EQ(computer.DetailText(2), "System Folder");
    EXPECT_EQ(computer.DetailText(1), "");
    QLocale::setDefault(QLocale::system());
}

TEST(ShellItems, VerbsByNameAndUnknownVerbs) {
    std::filesystem::create_directories(Tmp() + "/v");
    std::ofstream(Tmp() + "/v/x.png") << "x";
    const ShellFolderPtr folder = Bind(Tmp() + "/v");
    ShellItem item;
    ASSERT_TRUE(StatItem(Tmp() + "/v", "x.png", item));
    std::unique_ptr<ContextMenu> menu;
    std::unique_ptr<QMenu> popup;
    // One file's menu; its default action is the first command id.
    ASSERT_EQ(BuildContextMenu(nullptr, folder, {ItemIdList::Of(item)}, menu, popup, CMF_EXPLORE, kFirstMenuCommand), S_OK);
    EXPECT_EQ(popup->defaultAction()->data().toInt(), kFirstMenuCommand);
    // Cleared first so that what is read back can only come from the verb.
    QApplication::clipboard()->clear();
    // The verb is given in capitals and still found.
    EXPECT_EQ(InvokeVerb(nullptr, *menu, "COPY"), S_OK);
    bool cut = true;
    std::vector<std::string> paths;
    ASSERT_TRUE(ReadClipboardFiles(QApplication::clipboard()->mimeData(), cut, paths));
    EXPECT_FALSE(cut);
    EXPECT_EQ(paths, std::vector<std::string>{Tmp() + "/v/x.png"});
    // A verb the menu lacks invokes nothing, not the first command.
    QApplication::clipboard()->clear();
    EXPECT_EQ(InvokeVerb(nullptr, *menu, "no-such-verb"), S_FALSE);
    // A name that merely starts with a real verb also invokes nothing.
    EXPECT_EQ(InvokeVerb(nullptr, *menu, "cut-and-run"), S_FALSE);
    const QMimeData* cleared = QApplication::clipboard()->mimeData();
    EXPECT_TRUE(!cleared || !cleared->hasFormat(kUriListMime));
    // A verb can also be invoked by its offset in the menu; cut marks the clipboard with the KDE
    // cut-selection format.
    EXPECT_EQ(InvokeVerb(nullptr, *menu, menu->OffsetOfVerb("cut")), S_OK);
    EXPECT_TRUE(QApplication::clipboard()->mimeData()->hasFormat(kKdeCutSelectionMime));
    // The folder's own menu comes from its parent; paste on Computer does nothing.
    std::unique_ptr<ContextMenu> own;
    ASSERT_EQ(ItemContextMenu(folder->Pidl(), own), S_OK);
    EXPECT_GE(own->OffsetOfVerb("paste"), 0);
    ASSERT_EQ(ItemContextMenu(ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer)), own), S_OK);
    EXPECT_EQ(InvokeVerb(nullptr, *own, "paste"), S_FALSE);
    try {
        // The errno value becomes an exception whose message is the system's text for that error.
        RaiseShellError(FromErrno(ENOENT));
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "No such file or directory");
    }
    // S_FALSE counts as success, so checking it raises nothing.
    EXPECT_NO_THROW(CheckShell(S_FALSE));
}

TEST(ShellItems, SendToEntriesAndSending) {
    const std::string sendTo = SendToFolderPath();
    const std::string target = Tmp() + "/target";
    std::filesystem::create_directories(target);
    // Of the four entries made, the hidden file and the subfolder are left out; the desktop
    // entry's caption drops its extension.
    std::ofstream(sendTo + "/a viewer.desktop") << "[Desktop Entry]\nType=Application\nExec=/bin/true %F\n";
    ASSERT_EQ(::symlink(target.c_str(), (sendTo + "/Backup").c_str()), 0);
    std::ofstream(sendTo + "/.hidden") << "";
    std::filesystem::create_directories(sendTo + "/sub");
    auto entries = ScanSendTo();
    ASSERT_EQ(entries.size(), 2u);
    // "a viewer" sorts before "Backup" although 'B' precedes 'a' in byte order, so captions are
    // compared without case.
    EXPECT_EQ(entries[0].caption, "a viewer");
    EXPECT_EQ(entries[1].caption, "Backup");
    // Sending to the link copies into the linked folder.
    std::ofstream(Tmp() + "/doc.txt") << "doc";
    const ShellFolderPtr folder = Bind(Tmp());
    ShellItem doc;
    ASSERT_TRUE(StatItem(Tmp(), "doc.txt", doc));
    std::unique_ptr<QMimeData> data(NewShellDataObject(folder, {ItemIdList::Of(doc)}));
    // Command 1 reaches the Backup link here, so the three bytes of doc.txt land in the linked
    // folder.
    SendTo(1, data.get(), nullptr);
    EXPECT_EQ(qvtest::ReadFileBytes(target + "/doc.txt").size(), 3u);
    EXPECT_THROW(SendTo(7, data.get(), nullptr), platform::Exception);
    std::filesystem::remove(sendTo + "/a viewer.desktop");
    EXPECT_EQ(ScanSendTo().size(), 1u);
    for (int i = 0; i < 60; ++i) std::ofstream(sendTo + "/e" + std::to_string(100 + i) + ".txt") << "";
    // One link plus 60 files make 61 entries, but the scan keeps only 49.
    EXPECT_EQ(ScanSendTo().size(), 49u);

    // Typed letters: several names → select, one → execute, none → close; the search starts after
    // the highlighted entry and wraps.
    std::vector<TSendToEntry> names;
    for (const char* n : {"Alpha", "beta", "Bravo", "Charlie"}) names.push_back({n, n, -1});
    struct Case {
        QChar typed;
        int highlighted;
        std::pair<int, int> answer;
    } cases[] = {{'b', -1, {1, 3}}, {'B', 1, {2, 3}}, {'b', 2, {1, 3}}, {'c', -1, {3, 2}}, {'a', 3, {0, 2}}, {'z', 0, {0, 1}}};
    for (const auto& c : cases) EXPECT_EQ(TNsMenuDriver::MenuChar(names, c.typed, c.highlighted), c.answer) << c.typed.toLatin1();

    // The placeholder submenu gets the entries when it opens.
    ShellItem item;
    ASSERT_TRUE(StatItem(Tmp(), "doc.txt", item));
    std::unique_ptr<ContextMenu> menu;
    std::unique_ptr<QMenu> popup;
    ASSERT_EQ(BuildContextMenu(nullptr, folder, {ItemIdList::Of(item)}, menu, popup, CMF_EXPLORE, kFirstMenuCommand), S_OK);
    std::vector<QString> hints;
    // The driver passes each hovered action's status hint to this callback.
    TNsMenuDriver driver(popup.get(), menu.get(), [&](const QString& h) { hints.push_back(h); });
    QMenu* sub = nullptr;
    for (QAction* a : popup->actions())
        if (a->menu() && a->text() == "Se&nd To") sub = a->menu();
    ASSERT_TRUE(sub);
    // The Send To submenu starts as a placeholder and is filled only when it is about to show.
    Q_EMIT sub->aboutToShow();
    ASSERT_EQ(sub->actions().size(), 49);
    EXPECT_EQ(sub->actions()[0]->text(), "Backup");
    EXPECT_EQ(sub->actions()[0]->data().toInt(), 1);
    Q_EMIT popup->hovered(popup->actions()[0]);
    Q_EMIT popup->hovered(sub->menuAction());
    ASSERT_EQ(hints.size(), 2u);
    EXPECT_FALSE(hints[0].isEmpty());
    // A command action has a hint; the submenu's own action has none.
    EXPECT_TRUE(hints[1].isEmpty());
}

TEST(DragData, FormatsEffectsAndScrolling) {
    std::filesystem::create_directories(Tmp() + "/ro");
    std::ofstream(Tmp() + "/ro/a b.png") << "a";
    const ShellFolderPtr folder = Bind(Tmp() + "/ro");
    ShellItem item;
    ASSERT_TRUE(StatItem(Tmp() + "/ro", "a b.png", item));
    std::unique_ptr<QMimeData> data(NewShellDataObject(folder, {ItemIdList::Of(item)}));
    // Formats come in this order, and the plain text is the path with a trailing newline.
    EXPECT_EQ(data->formats(), (QStringList{kShellIdListArrayMime, kUriListMime, kPlainTextMime}));
    EXPECT_EQ(data->urls().value(0).toLocalFile().toStdString(), Tmp() + "/ro/a b.png");
    EXPECT_EQ(data->data(kPlainTextMime).toStdString(), Tmp() + "/ro/a b.png\n");
    constexpr std::uint32_t all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(AllowedEffects(folder, {ItemIdList::Of(item)}), all);
    EXPECT_EQ(DataObjectEffects(data.get(), Qt::CopyAction), all);
    // Without write access to the folder the items can only be copied and linked.
    if (::geteuid() != 0) {
        ::chmod((Tmp() + "/ro").c_str(), 0555);
        EXPECT_EQ(AllowedEffects(folder, {ItemIdList::Of(item)}), DROPEFFECT_COPY | DROPEFFECT_LINK);
        ::chmod((Tmp() + "/ro").c_str(), 0755);
    }
    // Attributes that cannot be read allow everything: an item below a folder that is not there.
    const ItemIdList unreadable = ItemIdList::Of(ShellItem::File("gone", ifDirectory)).Concat(ItemIdList::Of(item));
    std::uint32_t attrs = SFGAO_CANCOPY;
    ASSERT_TRUE(Failed(folder->GetAttributesOf({unreadable}, attrs)));
    EXPECT_EQ(AllowedEffects(folder, {unreadable}), all);
    // The same for a selection one of whose items cannot be read, though the rest allow less: a
    // mount can only be linked.
    ShellFolderPtr computer;
    ASSERT_EQ(ShellFolder::Bind(ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer)), computer), S_OK);
    const ItemIdList fileSystem = ItemIdList::Of(ShellItem::Mount("/"));
    EXPECT_EQ(AllowedEffects(computer, {fileSystem}), DROPEFFECT_LINK);
    // One unreadable item in the selection is enough to allow all three effects.
    EXPECT_EQ(AllowedEffects(computer, {fileSystem, ItemIdList()}), all);
    QMimeData foreign;
    foreign.setData(kShellIdListArrayMime, "garbage");
    // Unparseable shell data gives no limits of its own, so the effects follow the Qt actions
    // offered.
    EXPECT_EQ(DataObjectEffects(&foreign, Qt::CopyAction | Qt::LinkAction), DROPEFFECT_COPY | DROPEFFECT_LINK);
    EXPECT_EQ(KeyStateOf(Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier), MK_RBUTTON | MK_SHIFT | MK_CONTROL);

    // Hovering at an edge scrolls at most ten times a second, only with room to scroll.
    platform::FakeClock clock(1000);
    QListWidget view;
    view.resize(100, 100);
    for (int i = 0; i < 100; ++i) view.addItem(QString::number(i));
    view.show();
    QApplication::processEvents();
    TNsDragScroller scroller;
    QScrollBar* bar = view.verticalScrollBar();
    const QPoint bottom(50, view.viewport()->height() - 5);
    int steps = 0;
    for (int ms = 0; ms < 1000; ms += 20) {
        steps += scroller.Step(&view, bottom) ? 1 : 0;
        clock.Advance(20);
    }
    EXPECT_GE(steps, 8);
    EXPECT_LE(steps, 10);
    EXPECT_EQ(bar->value(), steps);
    clock.Advance(200);
    // A point in the middle of the viewport is away from every edge and does not scroll.
    EXPECT_FALSE(scroller.Step(&view, QPoint(50, 50)));
    QListWidget shortView;
    shortView.addItem("one");
    shortView.show();
    clock.Advance(200);
    // One item leaves the view with no scroll range, so even a point at the edge does not scroll.
    EXPECT_FALSE(scroller.Step(&shortView, QPoint(50, 2)));
}

// The list's background fill asks for types (sorting by Type) while the GUI thread asks for
// icons and type texts: both reach one cache of MIME types.
TEST(ItemInfo, MimeTypesAskedFromTwoThreadsAtOnce) {
    // One thread meets new extensions while the other asks again for known ones.
    for (const char* known : {"a.png", "b.jpg", "c.txt"}) MimeTypeForName(known);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // Each call brings a new extension, so the cache keeps growing while the main thread reads
        // it.
        for (int i = 0; i < 1500; ++i) MimeTypeForName("f.w" + std::to_string(i));
        done = true;
    });
    int asked = 0;
    while (!done)
        for (const char* known : {"a.png", "b.jpg", "c.txt"}) asked += MimeTypeForName(known).isValid() ? 1 : 0;
    worker.join();
    // Shows that the main thread asked at least once while the worker was still running.
    EXPECT_GT(asked, 0);
    EXPECT_EQ(MimeTypeForName("x.png").name(), "image/png");
    // An extension no MIME type knows falls back to application/octet-stream.
    EXPECT_EQ(MimeTypeForName("y.w1499").name(), "application/octet-stream");
}
