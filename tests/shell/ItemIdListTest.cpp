// Item ID lists: the value type, its byte form and checks, and the list routines and classes.
#include "shell/NsPidlList.h"

#include <gtest/gtest.h>

using namespace platform::shell;

namespace {

// The list starts with the Home virtual item, followed by one item per name, each marked
// ifDirectory.
ItemIdList FileList(std::initializer_list<const char*> names) {
    ItemIdList list = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Home));
    for (const char* n : names) list = list.Append(ShellItem::File(n, ifDirectory));
    return list;
}

std::vector<std::uint8_t> Chain(std::initializer_list<std::vector<std::uint8_t>> items) {
    std::vector<std::uint8_t> out;
    for (const auto& payload : items) {
        // Each item's size counts its own two length bytes and is stored low byte first. For
        // example, payload {1,1} becomes 4,0,1,1. Two zero bytes end the chain.
        const auto cb = static_cast<std::uint16_t>(payload.size() + 2);
        out.push_back(static_cast<std::uint8_t>(cb));
        out.push_back(static_cast<std::uint8_t>(cb >> 8));
        out.insert(out.end(), payload.begin(), payload.end());
    }
    out.push_back(0);
    out.push_back(0);
    return out;
}

std::vector<std::uint8_t> FilePayload(const std::string& name) {
    // The payload is 3 and 0, then zeros out to 18 bytes, then the name bytes with no terminator.
    std::vector<std::uint8_t> p{3, 0};
    p.resize(18, 0);
    p.insert(p.end(), name.begin(), name.end());
    return p;
}

} // namespace

TEST(ItemIdList, SizesCountsItemsAndParents) {
    const ItemIdList nil, empty = ItemIdList::Empty();
    const ItemIdList one = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Trash));
    const ItemIdList three = FileList({"a", "b"});
    struct Case {
        const char* name;
        ItemIdList list;
        std::size_t size;
        int count;
    } cases[] = {{"nil", nil, 0, 0}, {"empty", empty, 2, 0}, {"one", one, 6, 1}, {"three", three, 4 + 2 * 21 + 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PidlSize(c.list), c.size);
        TNsIdListArray array(c.list);
        EXPECT_EQ(array.Count(), c.count);
        // A nil list has no items and its Parent(0) is nil, unlike an empty list, which still has
        // its terminator.
        if (c.list.IsNil()) {
            EXPECT_TRUE(array.Parent(0).IsNil());
            continue;
        }
        // Parent(i) drops the last i items. Parent(count) leaves the bare terminator, one more
        // than that is nil, and a negative index acts like 0.
        EXPECT_EQ(array.Parent(0), c.list);
        EXPECT_TRUE(array.Parent(c.count).IsEmpty());
        EXPECT_TRUE(array.Parent(c.count + 1).IsNil());
        EXPECT_EQ(array.Parent(-3), c.list);
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(array.Item(i).Count(), 1);
    }
    TNsIdListArray e(empty);
    EXPECT_TRUE(e.Item(0).IsEmpty());
    TNsIdListArray t(three);
    EXPECT_EQ(t.Item(2).LastItem().bytes, "b");
    // Dropping one item from Home/a/b leaves Home/a.
    EXPECT_EQ(t.Parent(1), FileList({"a"}));
    // Item accepts only 0 to count-1, and the message carries the bad index.
    for (int bad : {-1, 3}) {
        try {
            t.Item(bad);
            ADD_FAILURE() << bad;
        } catch (const platform::Exception& ex) {
            EXPECT_EQ(ex.Message(), "TNsIdListArray - index " + std::to_string(bad) + " out of range");
        }
    }
    EXPECT_THROW(TNsIdListArray(nil).Item(0), platform::Exception);
}

TEST(ItemIdList, ConcatAndByteRoundTrip) {
    const ItemIdList a = FileList({"x"}), b = ItemIdList::Of(ShellItem::File("y.png", 0, 1234, 99));
    const ItemIdList ab = PidlConcat(a, b);
    EXPECT_EQ(ab.Count(), 3);
    // The joined bytes keep a's items and b's items but only one terminator, hence the -2.
    EXPECT_EQ(PidlSize(ab), PidlSize(a) + PidlSize(b) - 2);
    // A nil operand is treated as an empty list, so joining two nils gives an empty list, not nil.
    EXPECT_EQ(PidlConcat(ItemIdList(), b), b);
    EXPECT_EQ(PidlConcat(a, ItemIdList()), a);
    EXPECT_TRUE(PidlConcat(ItemIdList(), ItemIdList()).IsEmpty());
    const auto bytes = ab.Bytes();
    const ItemIdList back = ItemIdList::FromBytes(bytes.data(), bytes.size());
    EXPECT_EQ(back, ab);
    const ShellItem y = back.LastItem();
    EXPECT_EQ(y.kind, ItemKind::File);
    EXPECT_EQ(y.bytes, "y.png");
    EXPECT_EQ(y.size, 1234u);
    // The size and time given to File survive the byte round trip.
    EXPECT_EQ(y.mtimeNs, 99);
    const std::string odd = "bad\xff\xfe name\nwith newline";
    // Names are raw bytes: invalid UTF-8 and newlines come back unchanged.
    EXPECT_EQ(ItemIdList::Of(ShellItem::File(odd, 0)).LastItem().bytes, odd);
}

TEST(ItemIdList, HostileByteFormsAreRejected) {
    const auto good = Chain({{1, 1}, FilePayload("a.png")});
    // The good chain is a valid virtual item followed by a file item for "a.png". The broken cases
    // below are made from it or from the same helpers.
    ASSERT_FALSE(ItemIdList::FromBytes(good.data(), good.size()).IsNil());
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"nothing", {}},
        {"one byte", {0}},
        {"cb 1", {1, 0, 0, 0}},
        {"cb 2 (no payload)", {2, 0, 0, 0}},
        {"cb past the end", {40, 0, 1, 1, 0, 0}},
        {"no terminator", std::vector<std::uint8_t>(good.begin(), good.end() - 2)},
        {"truncated item", std::vector<std::uint8_t>(good.begin(), good.begin() + 6)},
        {"unknown kind", Chain({{9, 1}})},
        {"virtual id 7", Chain({{1, 7}})},
        {"virtual with extra byte", Chain({{1, 1, 0}})},
        {"name ..", Chain({FilePayload("..")})},
        {"name .", Chain({FilePayload(".")})},
        {"name with /", Chain({FilePayload("a/b")})},
        {"name with NUL", Chain({FilePayload(std::string("a\0b", 3))})},
        {"empty name", Chain({FilePayload("")})},
        {"file flags", [] { auto p = FilePayload("a"); p[1] = 0x80; return Chain({p}); }()},
        {"relative mount", Chain({{2, 'm', 'n', 't'}})},
        {"relative trash entry", Chain({{4, 0, 'x'}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each malformed form is rejected as a whole: the result is nil, never a partly parsed
        // list.
        EXPECT_TRUE(ItemIdList::FromBytes(c.bytes.data(), c.bytes.size()).IsNil());
    }
    // Too many items.
    std::vector<std::uint8_t> many;
    // This makes one more valid item than kMaxListItems allows.
    for (std::size_t i = 0; i <= kMaxListItems; ++i) many.insert(many.end(), {4, 0, 1, 1});
    many.insert(many.end(), {0, 0});
    EXPECT_TRUE(ItemIdList::FromBytes(many.data(), many.size()).IsNil());
    // Bytes after the terminator are not part of the list.
    auto trailing = good;
    trailing.push_back(0x55);
    // Size stops at the first terminator, so the trailing byte does not count.
    EXPECT_EQ(ItemIdList::FromBytes(trailing.data(), trailing.size()).Size(), good.size());
    // Building a file item with a "/" in its name is refused as well, not only parsing one.
    EXPECT_TRUE(ItemIdList::Of(ShellItem::File("a/b", 0)).IsNil());
}

TEST(PidlList, DuplicatesFindAndIndexOf) {
    const ItemIdList a = FileList({"a"}), b = FileList({"b"}), c = FileList({"c"});
    TNsPidlList list;
    list.SetSorted(true);
    // Add returns the sorted position. a goes in before c at 0, and b lands between them at 1.
    EXPECT_EQ(list.Add(c), 0);
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(b), 1);
    try {
        list.Add(b);
        ADD_FAILURE();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "TNsPidlList: Duplicate PIDL");
    }
    list.SetDuplicates(dupIgnore);
    // With dupIgnore, a repeated Add returns the existing index and leaves the count unchanged.
    EXPECT_EQ(list.Add(b), 1);
    EXPECT_EQ(list.Count(), 3);
    list.SetDuplicates(dupAccept);
    list.Add(b);
    EXPECT_EQ(list.Count(), 4);
    int index = -1;
    EXPECT_TRUE(list.Find(b, index));
    list.SetDuplicates(dupError);
    EXPECT_TRUE(list.Find(b, index));
    EXPECT_EQ(index, 1); // the first of the equal entries
    EXPECT_EQ(list.IndexOf(c), 3);
    EXPECT_FALSE(list.Find(FileList({"d"}), index));
    // On a miss, Find reports where the entry would be inserted: "d" goes after all four entries,
    // and "0" goes before "a" because '0' sorts below 'a'.
    EXPECT_EQ(index, 4);
    EXPECT_FALSE(list.Find(FileList({"0"}), index));
    EXPECT_EQ(index, 0);

    TNsPidlList unsorted;
    // The pointer stored with the first entry stays with it; Objects(0) is checked before the list
    // is sorted.
    unsorted.AddObject(c, &index);
    unsorted.Add(a);
    EXPECT_EQ(unsorted.IndexOf(a), 1);
    EXPECT_EQ(unsorted.Objects(0), &index);
    EXPECT_EQ(unsorted.IndexOf(b), -1);
    // Turning sorting on reorders existing entries, so a moves ahead of c.
    unsorted.SetSorted(true);
    EXPECT_EQ(unsorted.Pidls(0), a);
    unsorted.Delete(0);
    EXPECT_EQ(unsorted.Count(), 1);
    EXPECT_THROW(unsorted.Delete(5), platform::Exception);
}

TEST(PidlList, ByteComparisonByFirstDifferenceThenSize) {
    TNsPidlList list;
    const ItemIdList shortList = FileList({"a"});
    const ItemIdList longer = FileList({"a", "b"});
    // The shorter list's terminator meets the longer list's next item count.
    EXPECT_LT(list.Compare(shortList, longer), 0);
    EXPECT_GT(list.Compare(longer, shortList), 0);
    EXPECT_EQ(list.Compare(longer, FileList({"a", "b"})), 0);
    // The result is the difference of the first differing bytes, not just its sign.
    EXPECT_EQ(list.Compare(FileList({"b"}), FileList({"a"})), 'b' - 'a');
}

TEST(ComparePidls, NilEmptyAndNames) {
    EXPECT_EQ(ComparePidls(ItemIdList(), ItemIdList()), 0);
    EXPECT_EQ(ComparePidls(ItemIdList::Empty(), ItemIdList::Empty()), 0);
    // A nil and an empty list compare as -1 in either order.
    EXPECT_EQ(ComparePidls(ItemIdList(), ItemIdList::Empty()), -1);
    EXPECT_EQ(ComparePidls(ItemIdList::Empty(), ItemIdList()), -1);
    EXPECT_EQ(ComparePidls(ItemIdList::Empty(), FileList({"a"})), -1);
    const ItemIdList home = ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Home));
    const ItemIdList lower = home.Append(ShellItem::File("a.png", 0, 1, 1));
    const ItemIdList upper = home.Append(ShellItem::File("A.png", 0, 1, 1));
    EXPECT_NE(ComparePidls(lower, upper), 0);
    // Only the names decide equality: a different size and time still compare equal.
    EXPECT_EQ(ComparePidls(lower, home.Append(ShellItem::File("a.png", 0, 999, 5))), 0);
    // Numbers collate by value, case does not decide before the bytes do.
    EXPECT_LT(ComparePidls(home.Append(ShellItem::File("img2.png", 0)), home.Append(ShellItem::File("IMG10.png", 0))), 0);
    // Virtual items first, folders before files.
    EXPECT_LT(ComparePidls(home, ItemIdList::Of(ShellItem::Virtual(VirtualFolder::Computer))), 0);
    EXPECT_LT(ComparePidls(home.Append(ShellItem::File("z", ifDirectory)), home.Append(ShellItem::File("a", 0))), 0);
}

TEST(ShortcutTexts, BothWays) {
    struct Case {
        const char* text;
        std::uint16_t code;
        const char* canonical;
    } cases[] = {
        {"Ctrl+A", scCtrl + 'A', "Ctrl+A"}, {"^A", scCtrl + 'A', "Ctrl+A"},
        {"Shift+Ctrl+F5", scShift + scCtrl + 116, "Shift+Ctrl+F5"}, {"ctrl+shift+f5", scShift + scCtrl + 116, "Shift+Ctrl+F5"},
        {"Del", 46, "Del"}, {"F24", 135, "F24"}, {"BkSp", 8, "BkSp"}, {"Alt+Enter", scAlt + 13, "Alt+Enter"},
        {"PgDn", 34, "PgDn"}, {"#300", 300, "#300"}, {"7", '7', "7"}, {"Nonsense", 0, nullptr}, {"", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NsTextToShortCut(c.text), c.code);
        if (c.canonical) {
            EXPECT_EQ(NsShortCutToText(c.code), c.canonical);
        }
    }
    EXPECT_EQ(NsShortCutToText(99), "3"); // numeric-pad digits read as digits
    EXPECT_EQ(NsShortCutToText(1000), "#1000");
    // An empty string stays empty, and a string already ending in the character gets no second
    // one.
    EXPECT_EQ(AddTrailingChar("", '/'), "");
    EXPECT_EQ(AddTrailingChar("a/", '/'), "a/");
    EXPECT_EQ(AddTrailingChar("a", '/'), "a/");
}
