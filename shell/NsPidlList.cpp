// Item ID list routines and the list classes of the shell controls.
#include "shell/NsPidlList.h"

#include "platform/shell/ItemInfo.h"
#include "platform/shell/SpecialFolders.h"

#include <QKeyEvent>

#include <algorithm>
#include <climits>
#include <cstring>

using namespace platform::shell;

// Each of these four forwards to ItemIdList's own operations; PidlFree leaves the holder with a
// default-constructed list.
std::size_t PidlSize(const ItemIdList& list) { return list.Size(); }
ItemIdList PidlCopy(const ItemIdList& list) { return list; }
ItemIdList PidlConcat(const ItemIdList& first, const ItemIdList& second) { return first.Concat(second); }
void PidlFree(ItemIdList& list) { list = {}; }

HResult PidlBindToFolder(const ItemIdList& list, ShellFolderPtr& folder) { return ShellFolder::Bind(list, folder); }

HResult PathToPidl(const std::filesystem::path& path, ItemIdList& list) { return ParsePath(path.native(), list); }

std::filesystem::path PidlToPath(const ItemIdList& list) {
    // A nil list is swapped for the empty list first, so ItemPath never receives nil.
    return ItemPath(list.IsNil() ? ItemIdList::Empty() : list);
}

std::filesystem::path SpecialFolderPath(QWidget*, int csidl) {
    ItemIdList list;
    // A CSIDL that resolves to no location gives an empty path.
    if (Failed(SpecialFolderLocation(csidl, list))) return {};
    return PidlToPath(list);
}

// Only bit 0x80 is cleared; for example 0x85 is looked up as 0x05.
std::filesystem::path SpecialFolderPathMasked(QWidget* window, int csidl) { return SpecialFolderPath(window, csidl & ~0x80); }

int PidlIconIndex(const ItemIdList& list, unsigned extraFlags) {
    try {
        // Only the SHGFI_OPENICON bit is passed on, and any std::exception from the lookup gives
        // index 0.
        return IconIndex(list.IsNil() ? ItemIdList::Empty() : list, (extraFlags & SHGFI_OPENICON) != 0);
    } catch (const std::exception&) {
        return 0;
    }
}

QString GetDisplayName(const ShellFolderPtr& folder, const ItemIdList& list, int kind, HResult* result) {
    static const unsigned flags[] = {SHGDN_NORMAL, SHGDN_INFOLDER, SHGDN_FORPARSING};
    const ShellFolderPtr f = folder ? folder : ShellFolder::Desktop();
    QString name;
    // kind is clamped into 0..2, so -1 uses SHGDN_NORMAL and 7 uses SHGDN_FORPARSING.
    const HResult hr = f->GetDisplayNameOf(list, flags[std::clamp(kind, 0, 2)], name);
    if (result) *result = hr;
    return name;
}

QString AddTrailingChar(const QString& text, QChar ch) {
    // Empty text stays empty; "dir" with '/' becomes "dir/", while "dir/" is returned unchanged.
    if (text.isEmpty() || text.endsWith(ch)) return text;
    return text + ch;
}

int ComparePidls(const ItemIdList& a, const ItemIdList& b) {
    const bool aNone = a.IsNilOrEmpty(), bNone = b.IsNilOrEmpty();
    // Two none-lists are equal only when both are nil or both are empty; a nil and an empty list
    // give -1 in either order.
    if (aNone && bNone) return a.IsNil() == b.IsNil() ? 0 : -1;
    if (aNone || bNone) return -1;
    // The desktop's order is a pure function of the two lists; it fails only for lists that
    // name no place.
    ShellFolderPtr parent;
    // The desktop folder is bound again on every call; a failed bind gives INT_MAX.
    if (Failed(ShellFolder::Bind(ItemIdList::Empty(), parent))) return INT_MAX;
    return parent->CompareIDs(0, a, b);
}

int SystemImageList(int kind) { return platform::shell::SystemImageList::PixelSize(kind); }

HResult ResolveShortcut(const std::filesystem::path& path, TShortcutInfo& info, bool wantList) {
    return platform::shell::ResolveShortcut(path.native(), info, wantList);
}

namespace {

QString KeyText(int key) {
    switch (key) {
    case 8: return "BkSp";
    case 9: return "Tab";
    case 13: return "Enter";
    case 27: return "Esc";
    case 45: return "Ins";
    case 46: return "Del";
    }
    static const char* const nav[] = {"Space", "PgUp", "PgDn", "End", "Home", "Left", "Up", "Right", "Down"};
    // Codes 32..40 index the table, so 33 gives "PgUp" and 40 gives "Down".
    if (key >= 32 && key <= 40) return nav[key - 32];
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return QString(QChar(key));
    if (key >= 96 && key <= 105) return QString(QChar('0' + key - 96));
    if (key >= 112 && key <= 135) return "F" + QString::number(key - 111);
    // Any other code round-trips through NsTextToShortCut as "#" plus its number, for example
    // "#300".
    return "#" + QString::number(key);
}

} // namespace

QString NsShortCutToText(std::uint16_t shortCut) {
    QString text;
    // Prefixes always come in the order Shift, Ctrl, Alt, and the key part is the value with all
    // three flags masked off, so 0x4000|116 gives "Ctrl+F5".
    if (shortCut & scShift) text += "Shift+";
    if (shortCut & scCtrl) text += "Ctrl+";
    if (shortCut & scAlt) text += "Alt+";
    return text + KeyText(shortCut & ~(scShift | scCtrl | scAlt));
}

std::uint16_t NsTextToShortCut(const QString& text) {
    static const std::pair<const char*, std::uint16_t> prefixes[] = {
        {"Shift+", scShift}, {"^", scCtrl}, {"Ctrl+", scCtrl}, {"Alt+", scAlt}};
    QString rest = text;
    std::uint16_t flags = 0;
    // Passes repeat until none strips a prefix, so prefixes may come in any order or repeat, as in
    // "ctrl+shift+x".
    for (bool found = true; found;) {
        found = false;
        for (const auto& [prefix, flag] : prefixes) {
            if (rest.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
                rest.remove(0, static_cast<int>(std::strlen(prefix)));
                flags |= flag;
                found = true;
            }
        }
    }
    // This linear search returns the first code whose text matches. "5" gives 53 rather than the
    // keypad's 101, and leftover text matching no code gives 0 even after modifiers were read.
    for (int key = 8; key <= 597; ++key)
        if (KeyText(key).compare(rest, Qt::CaseInsensitive) == 0) return static_cast<std::uint16_t>(key | flags);
    return 0;
}

std::uint16_t NsShortCutOf(const QKeyEvent* e) {
    const int vk = platform::QtKeyToVirtualKey(e->key());
    // A key with no virtual-key mapping (vk 0) gives shortcut 0.
    return vk ? platform::ShortCut(vk, platform::ShiftStateOf(e->modifiers())) : 0;
}

const ItemIdList& TNsIdListArray::Item(int index) {
    const int count = Count();
    // The result is kept in scratch_, so the returned reference holds only until the next Item or
    // Parent call.
    if (!list_.IsNil() && count == 0 && index == 0) return scratch_ = ItemIdList::Empty();
    if (list_.IsNil() || index < 0 || index >= count)
        throw platform::Exception("TNsIdListArray - index " + std::to_string(index) + " out of range");
    return scratch_ = list_.Item(index);
}

const ItemIdList& TNsIdListArray::Parent(int levels) {
    const int count = Count();
    levels = std::max(levels, 0);
    if (list_.IsNil() || levels > count) return scratch_ = ItemIdList();
    // With 3 items, levels 1 keeps the first 2 and levels 3 keeps none.
    return scratch_ = list_.First(count - levels);
}

void TNsPidlList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        throw platform::Exception("List index out of bounds (" + std::to_string(index) + ")");
}

const ItemIdList& TNsPidlList::Pidls(int index) const {
    CheckIndex(index);
    return entries_[static_cast<std::size_t>(index)].first;
}

void* TNsPidlList::Objects(int index) const {
    CheckIndex(index);
    return entries_[static_cast<std::size_t>(index)].second;
}

int TNsPidlList::Compare(const ItemIdList& a, const ItemIdList& b) const {
    if (folder_) return folder_->CompareIDs(0, a, b);
    const std::size_t sa = a.Size(), sb = b.Size();
    for (std::size_t i = 0; i < std::min(sa, sb); ++i)
        if (a.Data()[i] != b.Data()[i]) return int(a.Data()[i]) - int(b.Data()[i]);
    return static_cast<int>(sa) - static_cast<int>(sb);
}

void TNsPidlList::Sort() {
    // A stable sort keeps equal lists in insertion order, which matters when duplicates are
    // accepted.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [this](const auto& x, const auto& y) { return Compare(x.first, y.first) < 0; });
}

void TNsPidlList::SetSorted(bool value) {
    // Only the change from unsorted to sorted sorts; clearing the flag leaves the order as it is.
    if (value && !sorted_) Sort();
    sorted_ = value;
}

bool TNsPidlList::Find(const ItemIdList& list, int& index) const {
    bool found = false;
    int low = 0, high = Count() - 1;
    while (low <= high) {
        const int mid = (low + high) / 2;
        if (Compare(entries_[static_cast<std::size_t>(mid)].first, list) < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (Compare(entries_[static_cast<std::size_t>(mid)].first, list) == 0) {
                found = true;
                // Setting low to mid ends the loop at once with index on this equal entry. For
                // example, [A,B,B,C] searched for B stops at index 1.
                if (duplicates_ != dupAccept) low = mid;
            }
        }
    }
    index = low;
    return found;
}

int TNsPidlList::IndexOf(const ItemIdList& list) const {
    if (sorted_) {
        int index = 0;
        // The binary search is used only while sorted_ holds, since it relies on entries being in
        // Compare order.
        return Find(list, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (Compare(entries_[static_cast<std::size_t>(i)].first, list) == 0) return i;
    return -1;
}

int TNsPidlList::Add(const ItemIdList& list) { return AddObject(list, nullptr); }

int TNsPidlList::AddObject(const ItemIdList& list, void* object) {
    int index = Count();
    // Unsorted lists append at Count; sorted lists insert at Find's position even when no match is
    // found. dupAccept falls through and inserts.
    if (sorted_ && Find(list, index)) {
        if (duplicates_ == dupIgnore) return index;
        if (duplicates_ == dupError) throw platform::Exception("TNsPidlList: Duplicate PIDL");
    }
    Insert(index, list, object);
    return index;
}

void TNsPidlList::Insert(int index, const ItemIdList& list, void* object) {
    // index may equal Count, which appends.
    if (index < 0 || index > Count())
        throw platform::Exception("List index out of bounds (" + std::to_string(index) + ")");
    entries_.insert(entries_.begin() + index, {list, object});
}

void TNsPidlList::Delete(int index) {
    CheckIndex(index);
    entries_.erase(entries_.begin() + index);
}

void TNsPidlList::SetCapacity(int capacity) {
    // Capacity only grows: values at or below Count are ignored and storage never shrinks.
    if (capacity > Count()) entries_.reserve(static_cast<std::size_t>(capacity));
}
