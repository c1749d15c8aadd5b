#pragma once
// Item ID lists: the names of folders and files in the shell namespace, as immutable values.
//
// Byte form (kept from the Windows layout so that lists can be measured, compared, streamed and
// exchanged): a chain of items, each a 16-bit little-endian count cb that includes itself and
// cb - 2 payload bytes; a zero cb ends the chain. Payload: a kind byte, then
//   1 virtual folder: an id byte (1 Home, 2 Computer, 3 Trash)
//   2 mount (child of Computer): the mount point's absolute path
//   3 file-system entry: flags (bit 0 directory, bit 1 symbolic link), size (64 bits), modification
//     time (64 bits, ns since the epoch), the name's raw bytes
//   4 trash entry (child of Trash): flags (bit 0 directory), the entry's absolute path in files/
// Integers are little-endian. Names and paths are raw bytes: Linux names need not be UTF-8.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::shell {

enum class ItemKind : std::uint8_t { Virtual = 1, Mount = 2, File = 3, TrashEntry = 4 };
enum class VirtualFolder : std::uint8_t { Home = 1, Computer = 2, Trash = 3 };

constexpr std::uint8_t ifDirectory = 1;
constexpr std::uint8_t ifLink = 2;

// One item, decoded.
struct ShellItem {
    ItemKind kind = ItemKind::File;
    VirtualFolder folder = VirtualFolder::Home; // kind Virtual
    std::uint8_t flags = 0;                     // kinds File and TrashEntry
    std::uint64_t size = 0;                     // kind File
    std::int64_t mtimeNs = 0;                   // kind File
    std::string bytes;                          // File: the name; Mount, TrashEntry: the absolute path

    bool IsDirectory() const { return (flags & ifDirectory) != 0; }
    bool IsLink() const { return (flags & ifLink) != 0; }

    static ShellItem Virtual(VirtualFolder f);
    static ShellItem Mount(std::string path);
    static ShellItem File(std::string name, std::uint8_t flags, std::uint64_t size = 0, std::int64_t mtimeNs = 0);
    static ShellItem Trash(std::string path, std::uint8_t flags);
};

// Limits on lists from outside the process.
constexpr std::size_t kMaxListItems = 4096;
constexpr std::size_t kMaxListBytes = 1 << 20;

// A list is nil (no list) or a chain of zero or more items; the empty chain names the desktop.
// Copies share the bytes, which go with the last holder.
class ItemIdList {
public:
    ItemIdList() = default;
    static ItemIdList Empty();
    // A one-item list; nil when the item cannot be a valid list item (a bad name, a relative path).
    static ItemIdList Of(const ShellItem& item);
    // A checked copy of bytes from outside: nil unless they start with a valid list (trailing
    // bytes after the terminator are ignored).
    static ItemIdList FromBytes(const void* data, std::size_t size);
    // The byte length (terminator included) of the valid list at the start of data; 0 when none.
    static std::size_t ValidLength(const void* data, std::size_t size);

    bool IsNil() const { return !bytes_; }
    // The empty chain (the desktop); nil is not empty.
    bool IsEmpty() const { return bytes_ && bytes_->size() == 2; }
    bool IsNilOrEmpty() const { return !bytes_ || bytes_->size() == 2; }
    // Bytes including the terminator; 0 for nil.
    std::size_t Size() const { return bytes_ ? bytes_->size() : 0; }
    const std::uint8_t* Data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::vector<std::uint8_t> Bytes() const { return bytes_ ? *bytes_ : std::vector<std::uint8_t>(); }

    // Number of items (0 for nil).
    int Count() const;
    // The index-th item as a one-item list; nil when out of range.
    ItemIdList Item(int index) const;
    // The first count items (count clamped to 0..Count()); nil for nil.
    ItemIdList First(int count) const;
    // Items from index on; the empty list when index >= Count().
    ItemIdList From(int index) const;
    ItemIdList Last() const { return Item(Count() - 1); }
    ShellItem Decode(int index) const;
    ShellItem LastItem() const { return Decode(Count() - 1); }

    // This list's items followed by other's (nil counts as no items); never nil.
    ItemIdList Concat(const ItemIdList& other) const;
    ItemIdList Append(const ShellItem& item) const { return Concat(Of(item)); }

    // Byte equality; nil equals only nil.
    bool operator==(const ItemIdList& other) const;
    bool SameStorage(const ItemIdList& other) const { return bytes_ == other.bytes_; }

private:
    explicit ItemIdList(std::vector<std::uint8_t> bytes);
    // Offsets of each item's cb; the chain is valid by construction.
    std::vector<std::size_t> Offsets() const;

    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

// True when name can be a file-system entry's name: not empty, ".", "..", no '/' or NUL.
bool IsValidEntryName(const std::string& name);

} // namespace platform::shell
