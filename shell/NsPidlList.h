#pragma once
// Item ID list routines of the shell controls, the two list classes built on them, special
// folders, display names, icon indexes, shortcut resolution and the shortcut texts of the
// controls' key tables.
#include "platform/Exception.h"
#include "platform/qt/Keys.h"
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"
#include "platform/shell/ShellFolder.h"
#include "platform/shell/Shortcuts.h"

#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

class QWidget;

using platform::shell::HResult;
using platform::shell::ItemIdList;
using platform::shell::ShellFolder;
using ShellFolderPtr = std::shared_ptr<ShellFolder>;

// Display-name kinds (index into the SHGDN flags).
constexpr int dnNormal = 0;
constexpr int dnInFolder = 1;
constexpr int dnForParsing = 2;
// System image list kinds.
constexpr int silSmall = 0;
constexpr int silLarge = 1;
// PidlIconIndex extra flags.
constexpr unsigned SHGFI_SMALLICON = 1;
constexpr unsigned SHGFI_OPENICON = 2;

// Bytes including the terminator; 0 for nil.
std::size_t PidlSize(const ItemIdList& list);
ItemIdList PidlCopy(const ItemIdList& list);
// first's items followed by second's (nil counts as no items).
ItemIdList PidlConcat(const ItemIdList& first, const ItemIdList& second);
// Ends a holder's list.
void PidlFree(ItemIdList& list);
// The folder of an absolute list; nil or empty gives the desktop.
HResult PidlBindToFolder(const ItemIdList& list, ShellFolderPtr& folder);
HResult PathToPidl(const std::filesystem::path& path, ItemIdList& list);
// The file-system path of an absolute list; empty when it has none.
std::filesystem::path PidlToPath(const ItemIdList& list);
std::filesystem::path SpecialFolderPath(QWidget* window, int csidl);
// The second entry: the CSIDL's top bit (0x80) cleared first.
std::filesystem::path SpecialFolderPathMasked(QWidget* window, int csidl);
// The system image index of an absolute list's icon (flags: SHGFI_SMALLICON, SHGFI_OPENICON); 0 on failure.
int PidlIconIndex(const ItemIdList& list, unsigned extraFlags);
// A display name of kind dnNormal, dnInFolder or dnForParsing; the desktop folder when folder is null.
QString GetDisplayName(const ShellFolderPtr& folder, const ItemIdList& list, int kind, HResult* result = nullptr);
QString AddTrailingChar(const QString& text, QChar ch);
// (nil, nil) and (empty, empty) 0; exactly one nil or empty -1; else the desktop's order;
// 2147483647 when the comparison fails.
int ComparePidls(const ItemIdList& a, const ItemIdList& b);
// The icon size of a system image list kind (the one shared list draws at 16 or 32 pixels).
int SystemImageList(int kind);
using TShortcutInfo = platform::shell::ShortcutInfo;
HResult ResolveShortcut(const std::filesystem::path& path, TShortcutInfo& info, bool wantList);

// Shortcut texts over virtual-key codes with the modifier flags Shift 0x2000, Ctrl 0x4000, Alt 0x8000.
using platform::scAlt;
using platform::scCtrl;
using platform::scShift;
QString NsShortCutToText(std::uint16_t shortCut);
// Modifier prefixes ("Shift+", "^", "Ctrl+", "Alt+", without case) become flags; 0 when the
// key text names no code from 8 to 597.
std::uint16_t NsTextToShortCut(const QString& text);

class QKeyEvent;
// The shortcut of a key event (virtual key and modifier flags); 0 for keys without a virtual key.
std::uint16_t NsShortCutOf(const QKeyEvent* event);

// A read-only view over one list it does not own; each Item or Parent result replaces the last.
class TNsIdListArray {
public:
    explicit TNsIdListArray(ItemIdList list) : list_(std::move(list)) {}
    int Count() const { return list_.Count(); }
    // A one-item list (the empty list for index 0 of an empty list); raises
    // "TNsIdListArray - index %d out of range" otherwise out of range and for nil.
    const ItemIdList& Item(int index);
    // The first Count - levels items: 0 copies, Count gives the empty list, more gives nil;
    // negative levels count as 0.
    const ItemIdList& Parent(int levels);

private:
    ItemIdList list_;
    ItemIdList scratch_;
};

enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Ordered (list, object) entries, compared by a folder's order or else bytewise.
class TNsPidlList {
public:
    explicit TNsPidlList(ShellFolderPtr compareFolder = nullptr) : folder_(std::move(compareFolder)) {}
    virtual ~TNsPidlList() = default;

    int Count() const { return static_cast<int>(entries_.size()); }
    const ItemIdList& Pidls(int index) const;
    void* Objects(int index) const;
    bool Sorted() const { return sorted_; }
    // Setting true sorts at once.
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    const ShellFolderPtr& CompareFolder() const { return folder_; }
    void SetCompareFolder(ShellFolderPtr folder) { folder_ = std::move(folder); }

    virtual int Add(const ItemIdList& list);
    // Unsorted: appended. Sorted: at Find's index; a duplicate is skipped (dupIgnore, returning
    // its index), raises "TNsPidlList: Duplicate PIDL" (dupError) or is inserted (dupAccept).
    virtual int AddObject(const ItemIdList& list, void* object);
    void Insert(int index, const ItemIdList& list, void* object);
    void Delete(int index);
    void Clear() { entries_.clear(); }
    int IndexOf(const ItemIdList& list) const;
    // Binary search: true when found; index is where the list is or would go (with dupAccept
    // the first equal entry is not sought).
    bool Find(const ItemIdList& list, int& index) const;
    int Capacity() const { return static_cast<int>(entries_.capacity()); }
    void SetCapacity(int capacity);
    void Sort();
    // The order: the folder's CompareIDs(0, ...), else bytes over the shorter size, then size.
    int Compare(const ItemIdList& a, const ItemIdList& b) const;

private:
    void CheckIndex(int index) const;

    std::vector<std::pair<ItemIdList, void*>> entries_;
    bool sorted_ = false;
    ShellFolderPtr folder_;
    TDuplicates duplicates_ = dupError;
};
