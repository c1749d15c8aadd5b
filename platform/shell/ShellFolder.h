#pragma once
// The shell namespace on Linux: a Desktop root holding Home, Computer (the file-system root and
// mounted volumes), Trash and the user's desktop-folder entries. Folders enumerate, describe,
// compare and rename their items by item ID list, in the shape the shell controls expect.
// Main thread only, except that a file-system folder may enumerate, read attributes and
// compare from one other thread at a time.
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace platform::shell {

// Attribute bits (SFGAO_*).
constexpr std::uint32_t SFGAO_CANCOPY = 0x1;
constexpr std::uint32_t SFGAO_CANMOVE = 0x2;
constexpr std::uint32_t SFGAO_CANLINK = 0x4;
constexpr std::uint32_t SFGAO_CANRENAME = 0x10;
constexpr std::uint32_t SFGAO_CANDELETE = 0x20;
constexpr std::uint32_t SFGAO_HASPROPSHEET = 0x40;
constexpr std::uint32_t SFGAO_DROPTARGET = 0x100;
constexpr std::uint32_t SFGAO_LINK = 0x10000;
constexpr std::uint32_t SFGAO_SHARE = 0x20000;
constexpr std::uint32_t SFGAO_READONLY = 0x40000;
constexpr std::uint32_t SFGAO_HIDDEN = 0x80000;
constexpr std::uint32_t SFGAO_VALIDATE = 0x1000000;
constexpr std::uint32_t SFGAO_REMOVABLE = 0x2000000;
constexpr std::uint32_t SFGAO_FILESYSANCESTOR = 0x10000000;
constexpr std::uint32_t SFGAO_FOLDER = 0x20000000;
constexpr std::uint32_t SFGAO_FILESYSTEM = 0x40000000;
constexpr std::uint32_t SFGAO_HASSUBFOLDER = 0x80000000;

// Enumeration flags (SHCONTF_*).
constexpr unsigned SHCONTF_FOLDERS = 0x20;
constexpr unsigned SHCONTF_NONFOLDERS = 0x40;
constexpr unsigned SHCONTF_INCLUDEHIDDEN = 0x80;

// Display-name flags (SHGDN_*).
constexpr unsigned SHGDN_NORMAL = 0;
constexpr unsigned SHGDN_INFOLDER = 1;
constexpr unsigned SHGDN_FORPARSING = 0x8000;

// $HOME as raw bytes, without a trailing '/'.
std::string HomePath();
// The XDG desktop folder when it exists and is not $HOME; else empty.
std::string DesktopFolderPath();
// The file-system path of an absolute list (raw bytes); empty for nil, Computer, Trash and a
// Desktop without a folder. Checks the list's structure, not the disk.
std::string ItemPath(const ItemIdList& absolute);
// An absolute list for a path: absolute paths (cleaned lexically; under $HOME they become
// [Home] + the rest, else [Computer][mount] + the rest), "computer:///" and "trash:///". Every
// segment must exist. Relative paths fail.
HResult ParsePath(const std::string& path, ItemIdList& out);
// The display name of a path's entry as text, decoding raw bytes as file names are.
QString DecodeName(const std::string& bytes);
std::string EncodeName(const QString& name);

class ShellFolder {
public:
    enum class Kind { Desktop, FileSystem, Computer, Trash };

    static std::shared_ptr<ShellFolder> Desktop();
    // Binds an absolute list (nil or empty: the desktop); fails for a list that names no folder.
    static HResult Bind(const ItemIdList& absolute, std::shared_ptr<ShellFolder>& out);
    // Binds a list relative to this folder.
    HResult BindToObject(const ItemIdList& relative, std::shared_ptr<ShellFolder>& out) const;

    Kind FolderKind() const { return kind_; }
    const ItemIdList& Pidl() const { return pidl_; }
    // The folder's file-system path (raw bytes); empty for Computer, Trash and a Desktop without a folder.
    const std::string& Path() const { return path_; }

    // Told the number of items so far every few hundred entries; false stops the enumeration,
    // which then fails with ECANCELED.
    using EnumProgress = std::function<bool(std::size_t items)>;
    // The folder's items as one-item lists (SHCONTF_* flags).
    HResult EnumObjects(unsigned flags, std::vector<ItemIdList>& items, const EnumProgress& progress = {}) const;
    // The attributes the items share, limited to the bits asked for in attrs. Asking for
    // SFGAO_VALIDATE fails with ENOENT for an item that no longer exists.
    HResult GetAttributesOf(const std::vector<ItemIdList>& items, std::uint32_t& attrs) const;
    HResult GetDisplayNameOf(const ItemIdList& item, unsigned flags, QString& name) const;
    // A plain sign (< 0, 0, > 0): virtual items first, folders before files, then the column
    // (0 name; in file-system folders 1 size, 2 type, 3 modified), ties by name; names collate
    // case-insensitively and numerically, then by bytes, so 0 means the same item.
    int CompareIDs(int column, const ItemIdList& a, const ItemIdList& b) const;
    // A list decoded once for comparing it often: sorting many items through CompareKeys gives
    // CompareIDs' order without decoding and naming each item at every comparison.
    struct CompareKey {
        std::vector<ShellItem> items;
        std::vector<QString> names;
        QString type; // the first item's type text, for column 2
    };
    CompareKey KeyOf(int column, const ItemIdList& list) const;
    int CompareKeys(int column, const CompareKey& a, const CompareKey& b) const;
    // Renames a file-system entry; refuses "", ".", "..", names with '/' or NUL and existing
    // names. With a window the failure is also shown in a box.
    HResult SetNameOf(QWidget* window, const ItemIdList& item, const QString& newName, ItemIdList& newItem) const;

    // The file-system path of an item of this folder; empty when it has none.
    std::string ChildPath(const ShellItem& item) const;
    // The display name of one item of this folder.
    QString ItemName(const ShellItem& item) const;

    ShellFolder(Kind kind, ItemIdList pidl, std::string path);

private:
    std::uint32_t ItemAttributes(const ShellItem& item, std::uint32_t mask, HResult& hr) const;

    Kind kind_;
    ItemIdList pidl_;
    std::string path_;
};

// A file-system item built from the entry at path (lstat, and stat for links); false when gone.
bool StatItem(const std::string& path, const std::string& name, ShellItem& item);
// Whether folder path holds a subfolder (stops at the first).
bool HasSubfolder(const std::string& path);

} // namespace platform::shell
