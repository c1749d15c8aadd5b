// Item ID lists: encoding, decoding and the checks every list from outside passes.
#include "platform/shell/ItemIdList.h"

#include <cstring>

namespace platform::shell {

namespace {

// Payload offsets: kind at 0, flags at 1, size at 2 to 9, time at 10 to 17, and the name from 18
// on.
constexpr std::size_t kFileHeader = 1 + 1 + 8 + 8; // kind, flags, size, time

std::uint16_t ReadU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint64_t ReadU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Builds the value from the last byte down, so bytes 01 00 00 00 00 00 00 00 read as 1
    // (little-endian).
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

bool IsAbsolutePath(const std::uint8_t* p, std::size_t n) {
    return n > 0 && p[0] == '/' && std::memchr(p, 0, n) == nullptr;
}

// Whether payload (kind byte first) is a well-formed item.
bool ValidPayload(const std::uint8_t* p, std::size_t n) {
    if (n < 2) return false;
    switch (static_cast<ItemKind>(p[0])) {
    case ItemKind::Virtual:
        // A virtual item is exactly kind plus id, and the id must be 1 to 3.
        return n == 2 && p[1] >= 1 && p[1] <= 3;
    case ItemKind::Mount:
        return IsAbsolutePath(p + 1, n - 1);
    case ItemKind::File:
        // n > kFileHeader demands a name of at least one byte; the flags may use only bits 0 and
        // 1.
        return n > kFileHeader && (p[1] & ~3) == 0 &&
               IsValidEntryName(std::string(reinterpret_cast<const char*>(p + kFileHeader), n - kFileHeader));
    case ItemKind::TrashEntry:
        // Only the directory bit may be set; with n == 2 the path is zero bytes long and
        // IsAbsolutePath rejects it.
        return (p[1] & ~1) == 0 && IsAbsolutePath(p + 2, n - 2);
    }
    // Any kind byte outside 1 to 4 lands here.
    return false;
}

std::vector<std::uint8_t> EncodePayload(const ShellItem& item) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(item.kind)};
    switch (item.kind) {
    case ItemKind::Virtual:
        out.push_back(static_cast<std::uint8_t>(item.folder));
        return out;
    case ItemKind::Mount:
        break;
    case ItemKind::File:
        out.push_back(item.flags);
        PutU64(out, item.size);
        PutU64(out, static_cast<std::uint64_t>(item.mtimeNs));
        break;
    case ItemKind::TrashEntry:
        out.push_back(item.flags);
        break;
    }
    // Virtual returned early, so only Mount, File and TrashEntry append their name or path bytes
    // after the header.
    out.insert(out.end(), item.bytes.begin(), item.bytes.end());
    return out;
}

} // namespace

ShellItem ShellItem::Virtual(VirtualFolder f) {
    ShellItem i;
    i.kind = ItemKind::Virtual;
    i.folder = f;
    return i;
}

ShellItem ShellItem::Mount(std::string path) {
    ShellItem i;
    i.kind = ItemKind::Mount;
    i.bytes = std::move(path);
    return i;
}

ShellItem ShellItem::File(std::string name, std::uint8_t flags, std::uint64_t size, std::int64_t mtimeNs) {
    ShellItem i;
    i.kind = ItemKind::File;
    i.bytes = std::move(name);
    i.flags = flags;
    i.size = size;
    i.mtimeNs = mtimeNs;
    return i;
}

ShellItem ShellItem::Trash(std::string path, std::uint8_t flags) {
    ShellItem i;
    i.kind = ItemKind::TrashEntry;
    i.bytes = std::move(path);
    // Masking to the directory bit keeps the item within what ValidPayload accepts for a trash
    // entry.
    i.flags = flags & ifDirectory;
    return i;
}

bool IsValidEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

ItemIdList::ItemIdList(std::vector<std::uint8_t> bytes)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

ItemIdList ItemIdList::Empty() { return ItemIdList(std::vector<std::uint8_t>{0, 0}); }

ItemIdList ItemIdList::Of(const ShellItem& item) {
    const auto payload = EncodePayload(item);
    // cb counts its own two bytes and must fit in 16 bits. An item that fails the same check
    // FromBytes applies yields nil. Example: File "a" has a 19-byte payload, so cb = 21 and the
    // whole list is 23 bytes.
    if (payload.size() + 2 > 0xFFFF || !ValidPayload(payload.data(), payload.size())) return {};
    std::vector<std::uint8_t> out;
    out.reserve(payload.size() + 4);
    const auto cb = static_cast<std::uint16_t>(payload.size() + 2);
    out.push_back(static_cast<std::uint8_t>(cb));
    out.push_back(static_cast<std::uint8_t>(cb >> 8));
    out.insert(out.end(), payload.begin(), payload.end());
    out.push_back(0);
    out.push_back(0);
    return ItemIdList(std::move(out));
}

std::size_t ItemIdList::ValidLength(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p) return 0;
    std::size_t pos = 0;
    for (std::size_t items = 0;; ++items) {
        // pos never passes size, because each cb is checked against size - pos, so the subtraction
        // cannot wrap. The second test caps the total at kMaxListBytes.
        if (size - pos < 2 || pos + 2 > kMaxListBytes) return 0;
        const std::uint16_t cb = ReadU16(p + pos);
        // The returned length includes the two terminator bytes; any bytes after them are ignored.
        if (cb == 0) return pos + 2;
        // cb < 3 rejects an item without a kind byte, and items == kMaxListItems rejects item
        // 4097. Example: 10 bytes left with cb = 21 fails.
        if (items == kMaxListItems || cb < 3 || cb > size - pos) return 0;
        if (!ValidPayload(p + pos + 2, cb - 2u)) return 0;
        pos += cb;
    }
}

ItemIdList ItemIdList::FromBytes(const void* data, std::size_t size) {
    const std::size_t n = ValidLength(data, size);
    if (n == 0) return {};
    const auto* p = static_cast<const std::uint8_t*>(data);
    return ItemIdList(std::vector<std::uint8_t>(p, p + n));
}

std::vector<std::size_t> ItemIdList::Offsets() const {
    std::vector<std::size_t> out;
    if (!bytes_) return out;
    const auto& b = *bytes_;
    // Walks the cb chain without bounds checks; it relies on every stored list having been built
    // or validated with a terminator.
    for (std::size_t pos = 0; ReadU16(&b[pos]) != 0; pos += ReadU16(&b[pos])) out.push_back(pos);
    return out;
}

// Each call walks the whole chain again; Item, Decode, First and From do the same.
int ItemIdList::Count() const { return static_cast<int>(Offsets().size()); }

ItemIdList ItemIdList::Item(int index) const {
    const auto offs = Offsets();
    if (index < 0 || index >= static_cast<int>(offs.size())) return {};
    const std::size_t at = offs[static_cast<std::size_t>(index)];
    const std::uint16_t cb = ReadU16(&(*bytes_)[at]);
    // The copy keeps the item's cb header; the two pushes that follow give it its own terminator.
    std::vector<std::uint8_t> out(bytes_->begin() + static_cast<std::ptrdiff_t>(at),
                                  bytes_->begin() + static_cast<std::ptrdiff_t>(at + cb));
    out.push_back(0);
    out.push_back(0);
    return ItemIdList(std::move(out));
}

ItemIdList ItemIdList::First(int count) const {
    if (!bytes_) return {};
    const auto offs = Offsets();
    // Asking for all items or more returns this list itself, sharing its storage.
    if (count >= static_cast<int>(offs.size())) return *this;
    // offs[count] is where item count starts, that is, the end of the first count items; count <=
    // 0 keeps no items and gives the empty chain.
    const std::size_t end = count <= 0 ? 0 : offs[static_cast<std::size_t>(count)];
    std::vector<std::uint8_t> out(bytes_->begin(), bytes_->begin() + static_cast<std::ptrdiff_t>(end));
    out.push_back(0);
    out.push_back(0);
    return ItemIdList(std::move(out));
}

ItemIdList ItemIdList::From(int index) const {
    const auto offs = Offsets();
    // A non-positive index returns the whole list; nil becomes the empty chain rather than staying
    // nil.
    if (index <= 0) return bytes_ ? *this : Empty();
    if (index >= static_cast<int>(offs.size())) return Empty();
    // The tail ends with this list's own terminator, so no new one is added.
    return ItemIdList(std::vector<std::uint8_t>(bytes_->begin() + static_cast<std::ptrdiff_t>(offs[static_cast<std::size_t>(index)]),
                                                bytes_->end()));
}

ShellItem ItemIdList::Decode(int index) const {
    const auto offs = Offsets();
    ShellItem item;
    if (index < 0 || index >= static_cast<int>(offs.size())) return item;
    const std::uint8_t* p = bytes_->data() + offs[static_cast<std::size_t>(index)];
    // n is the payload length; the offsets from a valid chain make the reads below stay within it.
    const std::size_t n = ReadU16(p) - 2u;
    p += 2;
    item.kind = static_cast<ItemKind>(p[0]);
    switch (item.kind) {
    case ItemKind::Virtual:
        item.folder = static_cast<VirtualFolder>(p[1]);
        break;
    case ItemKind::Mount:
        item.bytes.assign(reinterpret_cast<const char*>(p + 1), n - 1);
        break;
    case ItemKind::File:
        item.flags = p[1];
        item.size = ReadU64(p + 2);
        item.mtimeNs = static_cast<std::int64_t>(ReadU64(p + 10));
        // The time is stored as unsigned bits, so the cast restores negative times too.
        item.bytes.assign(reinterpret_cast<const char*>(p + kFileHeader), n - kFileHeader);
        break;
    case ItemKind::TrashEntry:
        item.flags = p[1];
        item.bytes.assign(reinterpret_cast<const char*>(p + 2), n - 2);
        break;
    }
    return item;
}

ItemIdList ItemIdList::Concat(const ItemIdList& other) const {
    std::vector<std::uint8_t> out;
    out.reserve(Size() + other.Size());
    // Each list's two-byte terminator is dropped and a single one is added at the end, and nil
    // adds nothing. Example: two 23-byte one-item lists give 21 + 21 + 2 = 44 bytes.
    if (bytes_) out.insert(out.end(), bytes_->begin(), bytes_->end() - 2);
    if (other.bytes_) out.insert(out.end(), other.bytes_->begin(), other.bytes_->end() - 2);
    out.push_back(0);
    out.push_back(0);
    return ItemIdList(std::move(out));
}

bool ItemIdList::operator==(const ItemIdList& other) const {
    if (!bytes_ || !other.bytes_) return !bytes_ && !other.bytes_;
    // Shared storage is equal without a byte comparison.
    return bytes_ == other.bytes_ || *bytes_ == *other.bytes_;
}

} // namespace platform::shell
