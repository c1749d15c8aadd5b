// The namespace over real folders: parsing and paths, enumeration of awkward names, attributes,
// renaming, special folders.
#include "shell/NsPidlList.h"

#include "tests/common/TestSupport.h"

#include "platform/MessageBox.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/SpecialFolders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform::shell;

namespace {

// Tmp returns the per-test scratch folder as a plain path string.
std::string Tmp() { return qvtest::TestDir().native(); }

void Touch(const std::string& path, const std::string& content = "x") { std::ofstream(path) << content; }

// Returns the last item's name bytes of each listed entry, sorted, so the test does not depend on
// listing order.
std::vector<std::string> Names(const ShellFolder& folder, unsigned flags) {
    std::vector<ItemIdList> items;
    EXPECT_EQ(folder.EnumObjects(flags, items), S_OK);
    std::vector<std::string> names;
    for (const auto& i : items) names.push_back(i.LastItem().bytes);
    std::sort(names.begin(), names.end());
    return names;
}

// BindPath goes path to list to folder, and records a failure at either step with the path
// attached.
ShellFolderPtr BindPath(const std::string& path) {
    ItemIdList list;
    EXPECT_EQ(PathToPidl(path, list), S_OK) << path;
    ShellFolderPtr folder;
    EXPECT_EQ(PidlBindToFolder(list, folder), S_OK) << path;
    return folder;
}

} // namespace

TEST(Namespace, PathsRoundTripUnderHomeAndOutside) {
    const std::string home = HomePath();
    const std::vector<std::string> names = {"with space", "12:30.png", "bad\xff\xfe", "line\nbreak"};
    for (const std::string& base : {home, Tmp()}) {
        for (const std::string& name : names) {
            SCOPED_TRACE(base + "/" + name);
            const std::string path = base + "/" + name;
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            ItemIdList list;
            // The trailing "//./" must be normalized away, so the list maps back to the plain
            // path.
            ASSERT_EQ(PathToPidl(path + "//./", list), S_OK);
            EXPECT_EQ(PidlToPath(list).native(), path);
            EXPECT_EQ(list.Decode(0).kind, ItemKind::Virtual);
            // A path under home starts from the Home virtual item; any other path starts from
            // Computer.
            EXPECT_EQ(list.Decode(0).folder, base == home ? VirtualFolder::Home : VirtualFolder::Computer);
            EXPECT_EQ(GetDisplayName(nullptr, list, dnForParsing), DecodeName(path));
            EXPECT_EQ(GetDisplayName(nullptr, list, dnNormal), DecodeName(name));
        }
    }
    ItemIdList list;
    EXPECT_EQ(PathToPidl(home, list), S_OK);
    // Home itself is the single Home item, not Computer followed by its path parts.
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(GetDisplayName(nullptr, list, dnInFolder), "Home");
    // Each bad input must fail and leave list nil, so no stale value from an earlier call
    // survives.
    for (const char* bad : {" ", "relative/x", "", "/no/such/folder/here"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(Failed(PathToPidl(bad, list)));
        EXPECT_TRUE(list.IsNil());
    }
    EXPECT_EQ(PathToPidl("computer:///", list), S_OK);
    // The Computer root has no file path, while "/" maps to itself.
    EXPECT_TRUE(PidlToPath(list).empty());
    EXPECT_EQ(PathToPidl("/", list), S_OK);
    EXPECT_EQ(PidlToPath(list), "/");
    EXPECT_EQ(GetDisplayName(nullptr, list, dnNormal), "File System");
    // A link to a folder is a folder one can bind and enter.
    ASSERT_EQ(::symlink(home.c_str(), (Tmp() + "/tohome").c_str()), 0);
    ASSERT_EQ(PathToPidl(Tmp() + "/tohome", list), S_OK);
    // A link to a folder carries both the folder and the link marks.
    EXPECT_TRUE(list.LastItem().IsDirectory());
    EXPECT_TRUE(list.LastItem().IsLink());
    ShellFolderPtr folder;
    EXPECT_EQ(PidlBindToFolder(list, folder), S_OK);
}

TEST(Namespace, EnumeratesAwkwardNamesWithoutHanging) {
    const std::string dir = Tmp() + "/awkward";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string longName(255, 'n');
    const std::vector<std::string> files = {"bad\xff.png", "new\nline.jpg", longName, ".hidden"};
    for (const auto& f : files) Touch(dir + "/" + f);
    ASSERT_EQ(::mkfifo((dir + "/fifo.png").c_str(), 0644), 0);
    // The self link, the dangling link and the up link below must all be listed without following
    // them endlessly.
    ASSERT_EQ(::symlink("loop", (dir + "/loop").c_str()), 0); // a link to itself
    ASSERT_EQ(::symlink("missing", (dir + "/dangling").c_str()), 0);
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::symlink("..", (dir + "/sub/up").c_str()), 0); // a cycle through a folder link
    ASSERT_EQ(::mkdir((dir + "/locked").c_str(), 0), 0);

    const auto folder = BindPath(dir);
    std::vector<std::string> expected = {"bad\xff.png", "dangling", "fifo.png", "loop", longName, "new\nline.jpg"};
    std::sort(expected.begin(), expected.end());
    // The hidden file is left out unless asked for. The FIFO and the broken links count as
    // non-folders, and the 255-byte name is accepted.
    EXPECT_EQ(Names(*folder, SHCONTF_NONFOLDERS), expected);
    EXPECT_EQ(Names(*folder, SHCONTF_FOLDERS), (std::vector<std::string>{"locked", "sub"}));
    // Adding hidden entries brings ".hidden" in, for 7 in all.
    EXPECT_EQ(Names(*folder, SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN).size(), 7u);

    std::vector<ItemIdList> items;
    ASSERT_EQ(folder->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items), S_OK);
    for (const ItemIdList& item : items) {
        // attrs goes in as a request mask and comes back filled, and every entry must answer
        // without error.
        std::uint32_t attrs = 0xF00F0037 | SFGAO_HASSUBFOLDER;
        EXPECT_EQ(folder->GetAttributesOf({item}, attrs), S_OK);
        QString name;
        EXPECT_EQ(folder->GetDisplayNameOf(item, SHGDN_INFOLDER, name), S_OK);
        EXPECT_FALSE(name.isEmpty());
        EXPECT_GE(PidlIconIndex(folder->Pidl().Concat(item), SHGFI_SMALLICON), 0);
        EXPECT_FALSE(FileTypeText(item.LastItem()).isEmpty());
    }
    // The folder that loops back is entered like any other; the locked one either lists or says why.
    const auto sub = BindPath(dir + "/sub");
    ShellFolderPtr up;
    // Binding "up" leads back to the awkward folder, so its folders appear again.
    ASSERT_EQ(sub->BindToObject(ItemIdList::Of(ShellItem::File("up", ifDirectory | ifLink)), up), S_OK);
    EXPECT_EQ(Names(*up, SHCONTF_FOLDERS), (std::vector<std::string>{"locked", "sub"}));
    ShellFolderPtr locked;
    ASSERT_EQ(folder->BindToObject(ItemIdList::Of(ShellItem::File("locked", ifDirectory)), locked), S_OK);
    std::vector<ItemIdList> none;
    const HResult hr = locked->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, none);
    // Mode 0 still lets a privileged user list the folder, so either an empty success or EACCES is
    // accepted.
    EXPECT_TRUE(hr == S_OK || hr == FromErrno(EACCES));
    EXPECT_TRUE(none.empty());
    // The FIFO's type comes from its name; nothing opened it.
    EXPECT_EQ(FileTypeText(ShellItem::File("fifo.png", 0)), MimeTypeForName("x.png").comment());
}

TEST(Namespace, AttributesAndOrder) {
    const std::string dir = Tmp() + "/attrs";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/withsub").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/withsub/inner").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir + "/empty").c_str(), 0755), 0);
    Touch(dir + "/b.png");
    Touch(dir + "/.dot");
    ASSERT_EQ(::symlink("b.png", (dir + "/link.png").c_str()), 0);
    const auto folder = BindPath(dir);
    auto attrsOf = [&](const char* name, std::uint8_t flags) {
        // Starting from all bits set means any bit left set has to be really true of the item.
        std::uint32_t a = 0xFFFFFFFF;
        EXPECT_EQ(folder->GetAttributesOf({ItemIdList::Of(ShellItem::File(name, flags))}, a), S_OK);
        return a;
    };
    EXPECT_TRUE(attrsOf("withsub", ifDirectory) & SFGAO_HASSUBFOLDER);
    EXPECT_FALSE(attrsOf("empty", ifDirectory) & SFGAO_HASSUBFOLDER);
    EXPECT_TRUE(attrsOf("empty", ifDirectory) & SFGAO_FOLDER);
    EXPECT_EQ(attrsOf("b.png", 0) & (SFGAO_FOLDER | SFGAO_HIDDEN | SFGAO_LINK), 0u);
    EXPECT_TRUE(attrsOf("b.png", 0) & SFGAO_CANRENAME);
    EXPECT_TRUE(attrsOf(".dot", 0) & SFGAO_HIDDEN);
    EXPECT_TRUE(attrsOf("link.png", ifLink) & SFGAO_LINK);
    std::uint32_t validate = SFGAO_VALIDATE | SFGAO_FOLDER;
    // SFGAO_VALIDATE checks that the item still exists on disk, so a missing name fails with
    // ENOENT.
    EXPECT_EQ(folder->GetAttributesOf({ItemIdList::Of(ShellItem::File("gone", 0))}, validate), FromErrno(ENOENT));

    const auto item = [](const char* n, std::uint8_t f, std::uint64_t size = 0) { return ItemIdList::Of(ShellItem::File(n, f, size)); };
    // Column 0 is by name and column 1 by size. Folders come first in either column.
    EXPECT_LT(folder->CompareIDs(0, item("zz", ifDirectory), item("aa", 0)), 0);       // folders first
    EXPECT_LT(folder->CompareIDs(1, item("zz", ifDirectory), item("aa", 0, 1)), 0);    // in every column
    EXPECT_LT(folder->CompareIDs(1, item("b", 0, 5), item("a", 0, 9)), 0);            // size
    EXPECT_LT(folder->CompareIDs(1, item("a", 0, 5), item("b", 0, 5)), 0);            // ties by name
    // Names compare by number value and not by case: 10 is after 9 despite "f" versus "F".
    EXPECT_GT(folder->CompareIDs(0, item("file10", 0), item("File9", 0)), 0);
}

TEST(Namespace, RenameRefusesWhatWouldMoveOrReplace) {
    const std::string dir = Tmp() + "/ren";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    Touch(dir + "/a.png", "A");
    Touch(dir + "/b.png", "B");
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    const auto folder = BindPath(dir);
    std::vector<std::string> boxes;
    const auto old = platform::SetMessageBoxHook([&](const std::string& text, const std::string&, platform::MsgBoxButtons) {
        boxes.push_back(text);
        return platform::MsgBoxResult::OK;
    });
    // The pointer is only compared with null. Being non-null makes a failed rename show a message
    // box, which the hook captures.
    QWidget* window = reinterpret_cast<QWidget*>(1); // only tested for null
    const ItemIdList a = ItemIdList::Of(ShellItem::File("a.png", 0));
    // Empty, dot names, a path into another folder, and an existing name must all fail without
    // touching the disk.
    for (const char* bad : {"", ".", "..", "sub/x.png", "b.png"}) {
        SCOPED_TRACE(bad);
        ItemIdList renamed;
        EXPECT_TRUE(Failed(folder->SetNameOf(window, a, bad, renamed)));
        EXPECT_TRUE(renamed.IsNil());
    }
    // Each refused name shows exactly one box.
    EXPECT_EQ(boxes.size(), 5u);
    EXPECT_EQ(qvtest::ReadFileBytes(dir + "/b.png"), std::vector<std::uint8_t>{'B'});
    EXPECT_FALSE(std::filesystem::exists(dir + "/sub/x.png"));
    ItemIdList renamed;
    // With a null window no box can appear, so the box count must stay at 5.
    EXPECT_EQ(folder->SetNameOf(nullptr, a, "a.png", renamed), S_OK); // unchanged: a no-op
    EXPECT_EQ(folder->SetNameOf(nullptr, a, "c\xc3\xa9.png", renamed), S_OK);
    EXPECT_EQ(renamed.LastItem().bytes, "c\xc3\xa9.png");
    EXPECT_EQ(qvtest::ReadFileBytes(dir + "/c\xc3\xa9.png"), std::vector<std::uint8_t>{'A'});
    EXPECT_EQ(boxes.size(), 5u);
    platform::SetMessageBoxHook(old);
}

TEST(Namespace, DesktopHoldsHomeComputerTrashAndDesktopFolder) {
    const std::string home = HomePath();
    ASSERT_EQ(::mkdir((home + "/Desktop").c_str(), 0755), 0);
    Touch(home + "/Desktop/note.txt");
    ASSERT_EQ(::mkdir((home + "/Desktop/Projects").c_str(), 0755), 0);
    const auto desktop = ShellFolder::Desktop();
    std::vector<ItemIdList> items;
    ASSERT_EQ(desktop->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items), S_OK);
    ASSERT_EQ(items.size(), 5u);
    // Sorting by column 0 puts Home, Computer and Trash first, then the folder, then the file.
    std::sort(items.begin(), items.end(), [&](auto& x, auto& y) { return desktop->CompareIDs(0, x, y) < 0; });
    QStringList names;
    for (const auto& i : items) names << GetDisplayName(desktop, i, dnNormal);
    EXPECT_EQ(names, (QStringList{"Home", "Computer", "Trash", "Projects", "note.txt"}));
    // Both an empty and a nil list stand for the desktop folder on disk.
    EXPECT_EQ(PidlToPath(ItemIdList::Empty()), home + "/Desktop");
    EXPECT_EQ(PidlToPath(ItemIdList()), home + "/Desktop");
    // Cross-checked with the XDG tool.
    if (qvtest::HaveTool("/usr/bin/xdg-user-dir")) {
        const auto r = qvtest::Run({"/usr/bin/xdg-user-dir", "DESKTOP"});
        EXPECT_EQ(QString::fromStdString(r.out).trimmed().toStdString(), SpecialFolderPath(nullptr, CSIDL_DESKTOPDIRECTORY).native());
    }
    EXPECT_TRUE(SpecialFolderPath(nullptr, 12345).empty());
    EXPECT_TRUE(SpecialFolderPath(nullptr, CSIDL_DRIVES).empty());
    // With 0x80 or'ed into the id, the masked lookup still returns the SendTo folder.
    EXPECT_EQ(SpecialFolderPathMasked(nullptr, CSIDL_SENDTO | 0x80), SendToFolderPath());
    EXPECT_TRUE(std::filesystem::is_directory(SendToFolderPath()));
    // Without a desktop folder the desktop has only its three folders and no path.
    std::filesystem::remove_all(home + "/Desktop");
    ASSERT_EQ(ShellFolder::Desktop()->EnumObjects(SHCONTF_FOLDERS | SHCONTF_NONFOLDERS, items), S_OK);
    // After the folder is removed, only the three virtual folders are listed, and there is no path
    // or location for it.
    EXPECT_EQ(items.size(), 3u);
    EXPECT_TRUE(PidlToPath(ItemIdList::Empty()).empty());
    ItemIdList list;
    EXPECT_TRUE(Failed(platform::shell::SpecialFolderLocation(CSIDL_DESKTOPDIRECTORY, list)));
}
