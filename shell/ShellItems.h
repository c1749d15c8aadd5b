#pragma once
// Shell items, locators and context menus: the per-node and per-item data of the shell tree and
// list, the folder locator that names a folder by item ID list or special-folder number and
// streams itself, and the context-menu machinery the controls share (building, invoking by verb,
// the Send To submenu, hints, shell error texts).
#include "shell/NsPidlList.h"

#include "platform/Exception.h"
#include "platform/Stream.h"
#include "platform/qt/Component.h"
#include "platform/qt/Cursors.h"
#include "platform/shell/ContextMenu.h"
#include "platform/shell/DropTarget.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QMimeData;
class QWidget;

using platform::shell::ContextMenu;
using platform::shell::DropTarget;

// The special-folder number a locator takes whenever it stores a list.
constexpr std::uint8_t kLocatorListCsidl = 28;

// Raises an exception whose text is the system message of hr.
[[noreturn]] void RaiseShellError(HResult hr);
// Raises only for a failure code.
void CheckShell(HResult hr);
// The window of the control's top-level parent when that is a form; null otherwise.
QWidget* FormWindow(QWidget* control);

// The hourglass for the length of a scope.
using TNsWaitCursor = platform::TWaitCursor;

// The data of one tree node.
class TNsShTreeData {
public:
    // A node under parent (null for a root) with its list relative to the parent's folder; a
    // root may bring its folder.
    TNsShTreeData(QWidget* tree, TNsShTreeData* parent, ItemIdList relative, ShellFolderPtr folder = nullptr);
    TNsShTreeData() = default;

    QWidget* Tree() const { return tree_; }
    TNsShTreeData* Parent() const { return parent_; }
    const ItemIdList& RelativePidl() const { return relative_; }
    // The parent's absolute list joined with the relative list (a copy of it for a root).
    const ItemIdList& AbsolutePidl();
    // The node's file-system path; raises "TNsShTreeData not initialised" for data never set up.
    std::filesystem::path Path();
    ShellFolderPtr ParentFolder();
    // The node's own folder, bound on first use (null when it cannot be bound).
    ShellFolderPtr ShellFolder();
    bool CanRename();
    void SetPidl(const ItemIdList& relative);
    // Drops the cached absolute list and folder (after an ancestor's rename).
    void ResetCache();
    HResult DropTarget(QWidget* window, std::unique_ptr<::DropTarget>& target);

private:
    QWidget* tree_ = nullptr;
    TNsShTreeData* parent_ = nullptr;
    ItemIdList relative_;
    std::optional<ItemIdList> absolute_;
    ShellFolderPtr folder_;
    bool initialised_ = false;
};

// What a list item's data asks of its list.
class TNsShListOwner {
public:
    virtual ~TNsShListOwner() = default;
    virtual ShellFolderPtr ListFolder() = 0;
    virtual const ItemIdList& ListPidl() = 0;
    // The folder's own detail text of a column, when it has detail columns.
    virtual bool FolderDetail(const ItemIdList& relative, int column, QString& text) = 0;
};

// The data of one list item.
class TNsShListData {
public:
    TNsShListData(TNsShListOwner* list, ItemIdList relative) : list_(list), relative_(std::move(relative)) {}

    const ItemIdList& RelativePidl() const { return relative_; }
    const ItemIdList& AbsolutePidl();
    // Request 0xF00F0037 (the read-only bit left out on removable volumes) in the list's folder.
    std::uint32_t Attributes();
    bool IsFolder();
    bool CanRename();
    // A .desktop entry (the Linux shortcut).
    bool IsShortcut();
    QString DisplayName();
    std::filesystem::path FullPath();
    // The part of FullPath after the last '/'.
    std::string FileName();
    // Takes a new list; drops the absolute list, the name and the details.
    void SetPidl(const ItemIdList& relative);
    // Column 0 empty; the folder's detail texts when it has them; else 1 size ("%sKB"), 2 type,
    // 3 modified, computed once.
    QString DetailText(int column);

private:
    void ComputeDetails();

    TNsShListOwner* list_;
    ItemIdList relative_;
    std::optional<ItemIdList> absolute_;
    std::optional<QString> displayName_;
    bool detailsComputed_ = false;
    QString size_, type_, modified_;
};

// A folder named by an item ID list (kind 0) or a special-folder number (kind 1).
class TNsShellLocator : public platform::TPersistent {
public:
    enum TKind : std::uint8_t { lkPidl = 0, lkSpecialFolder = 1 };

    explicit TNsShellLocator(std::function<void()> onChange = nullptr) : onChange_(std::move(onChange)) {}

    TKind Kind() const { return kind_; }
    std::uint8_t SpecialFolder() const { return csidl_; }
    // Kind 0: the list; kind 1: the special folder's list, looked up on first use; else nil.
    const ItemIdList& Pidl();
    std::filesystem::path Path();
    // Kind 0; an empty or nil list is stored as nil. Fires the change callback when the locator
    // was a special folder, or the lists differ.
    void SetPidl(const ItemIdList& list);
    // PathToPidl; a failure stores nil.
    void SetPath(const std::filesystem::path& path);
    void SetSpecialFolder(std::uint8_t csidl);
    void Clear() { SetPidl(ItemIdList()); }
    // null: drops a held list (firing the callback); another locator: nothing when equal, else
    // its kind and list or number are taken and the callback fires; anything else: the inherited
    // assignment.
    void Assign(const platform::TPersistent* source) override;
    void Assign(const TNsShellLocator& source) { Assign(static_cast<const platform::TPersistent*>(&source)); }
    bool Equals(const TNsShellLocator& other) const;

    // The "Pidl" binary property: written only when the locator holds a list or a special
    // folder: the kind byte, then the number (kind 1) or a 32-bit size and the list's bytes.
    bool HasData() const { return kind_ == lkSpecialFolder || !pidl_.IsNil(); }
    void WriteData(platform::Stream& stream) const;
    // Raises EReadError ("Stream read error") for a malformed or oversized value and leaves the
    // locator as it was.
    void ReadData(platform::Stream& stream);

private:
    void Changed();

    TKind kind_ = lkPidl;
    ItemIdList pidl_;
    std::uint8_t csidl_ = 0;
    ItemIdList specialPidl_;
    bool specialLooked_ = false;
    std::function<void()> onChange_;
};

// ---- context menus ----------------------------------------------------------------------------

constexpr int kFirstMenuCommand = 50;
constexpr int kLastMenuCommand = 0x7FFF;
constexpr int kMaxSendTo = 49;

// The context menu of items of folder and a popup menu filled with its commands (identifiers
// from first); a failing fill raises.
HResult BuildContextMenu(QWidget* window, const ShellFolderPtr& folder, const std::vector<ItemIdList>& items,
                         std::unique_ptr<ContextMenu>& menu, std::unique_ptr<QMenu>& popup, unsigned flags, int first);
// Invokes a verb given as text (compared without case); a verb the menu lacks invokes nothing
// and gives S_FALSE.
HResult InvokeVerb(QWidget* window, ContextMenu& menu, const QString& verb);
// Invokes a command by its offset.
HResult InvokeVerb(QWidget* window, ContextMenu& menu, int offset);
// Carries out what was chosen in a shown menu of items of folder (id: a command from
// kFirstMenuCommand, a Send To entry from 1, else nothing) on the items it was built for; nothing
// when one of them no longer exists.
void CarryOutMenuChoice(QWidget* window, const ShellFolderPtr& folder, ContextMenu& menu, int id);
// The context menu or the drop target of an absolute list: no items means the desktop folder,
// one item an item of the desktop, more an item of its parent folder.
HResult ItemContextMenu(const ItemIdList& absolute, std::unique_ptr<ContextMenu>& menu);
HResult ItemDropTarget(const ItemIdList& absolute, QWidget* window, std::unique_ptr<::DropTarget>& target);

// The Send To entries: the Send To folder's entries that are neither dot-names nor folders,
// sorted, at most 49, rebuilt at every call.
struct TSendToEntry {
    std::string fileName;
    QString caption; // the name without its extension
    int iconIndex = -1;
};
std::vector<TSendToEntry> ScanSendTo();
// Sends a data object to Send To entry index: enter, over and drop with the left button and copy.
void SendTo(int index, const QMimeData* data, QWidget* window);

// Drives a shown shell menu as the Windows menu messages did: a submenu of exactly one grayed
// item is the Send To placeholder and gets the Send To entries (identifiers 1, 2, ...) when it
// opens; typed letters pick Send To entries; hovered commands give their help texts.
class TNsMenuDriver {
public:
    TNsMenuDriver(QMenu* popup, ContextMenu* menu, std::function<void(const QString& hint)> onHint);
    const std::vector<TSendToEntry>& SendToEntries() const { return sendTo_; }
    // What a character typed in a Send To submenu does, as a Windows menu-character answer: the
    // index of the next entry whose name starts with it, with MNC_SELECT (3, highlight it) when
    // several do or MNC_EXECUTE (2, run it) when one does; MNC_CLOSE (1, close the menu) when none does.
    static std::pair<int, int> MenuChar(const std::vector<TSendToEntry>& entries, QChar typed, int highlighted);

private:
    void Prepare(QMenu* submenu);

    ContextMenu* menu_;
    std::vector<TSendToEntry> sendTo_;
};
