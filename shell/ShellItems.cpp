// Shell tree and list item data, locators and the shell error texts.
#include "shell/ShellItems.h"

#include "platform/shell/ItemInfo.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/SpecialFolders.h"
#include "platform/shell/Volumes.h"

#include <QDateTime>
#include <QLocale>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>

using namespace platform::shell;

// Every shell failure becomes a platform::Exception carrying the text from HResultText.
void RaiseShellError(HResult hr) { throw platform::Exception(HResultText(hr)); }

void CheckShell(HResult hr) {
    if (Failed(hr)) RaiseShellError(hr);
}

QWidget* FormWindow(QWidget* control) {
    // Returns null when control is null or is itself the top-level window.
    QWidget* top = control ? control->window() : nullptr;
    return top && top->isWindow() && top != control ? top : nullptr;
}

// ---- tree data ------------------------------------------------------------------------------

TNsShTreeData::TNsShTreeData(QWidget* tree, TNsShTreeData* parent, ItemIdList relative, ShellFolderPtr folder)
    : tree_(tree), parent_(parent), relative_(std::move(relative)), folder_(std::move(folder)), initialised_(true) {}

const ItemIdList& TNsShTreeData::AbsolutePidl() {
    // Computed once, recursively up to the root, whose absolute list is its own relative one;
    // ResetCache clears the cached value.
    if (!absolute_) absolute_ = parent_ ? parent_->AbsolutePidl().Concat(relative_) : relative_;
    return *absolute_;
}

std::filesystem::path TNsShTreeData::Path() {
    // Path throws when the data was never initialised.
    if (!initialised_) throw platform::Exception("TNsShTreeData not initialised");
    return PidlToPath(AbsolutePidl());
}

ShellFolderPtr TNsShTreeData::ParentFolder() { return parent_ ? parent_->ShellFolder() : nullptr; }

ShellFolderPtr TNsShTreeData::ShellFolder() {
    if (folder_) return folder_;
    if (const ShellFolderPtr parent = ParentFolder()) {
        // Under a parent, a failed bind leaves the folder null instead of throwing.
        if (Failed(parent->BindToObject(relative_, folder_))) folder_.reset();
    } else if (AbsolutePidl().IsNilOrEmpty()) {
        // A parentless node with an empty list is the desktop. Any other parentless list is bound
        // directly and throws on failure.
        folder_ = ::ShellFolder::Desktop();
    } else {
        CheckShell(::ShellFolder::Bind(AbsolutePidl(), folder_));
    }
    return folder_;
}

bool TNsShTreeData::CanRename() {
    const ShellFolderPtr parent = ParentFolder();
    // A root or an empty list is never renamable.
    if (!parent || AbsolutePidl().IsNilOrEmpty()) return false;
    std::uint32_t attrs = 0x40000177;
    if (Failed(parent->GetAttributesOf({relative_}, attrs))) return false;
    // Both the file-system bit and the rename bit must be set.
    return (attrs & (SFGAO_FILESYSTEM | SFGAO_CANRENAME)) == (SFGAO_FILESYSTEM | SFGAO_CANRENAME);
}

void TNsShTreeData::SetPidl(const ItemIdList& relative) {
    relative_ = relative;
    ResetCache();
    // Setting a list also marks the data initialised, so Path stops throwing.
    initialised_ = true;
}

void TNsShTreeData::ResetCache() {
    // The absolute list is rebuilt from the parent on next use. A child's folder is dropped as
    // well and is bound again from its parent.
    absolute_.reset();
    // A root keeps the folder it was made with.
    if (parent_) folder_.reset();
}

HResult TNsShTreeData::DropTarget(QWidget* window, std::unique_ptr<::DropTarget>& target) {
    target.reset();
    // A root goes through ItemDropTarget, with a nil list passed as empty, which SplitForUIObject
    // resolves to the desktop.
    if (!parent_) return ItemDropTarget(AbsolutePidl().IsNil() ? ItemIdList::Empty() : AbsolutePidl(), window, target);
    const ShellFolderPtr parent = ParentFolder();
    // A child whose parent folder cannot be bound has no drop target.
    if (!parent) return E_FAIL;
    target = CreateDropTarget(*parent, relative_, window);
    return target ? S_OK : E_NOINTERFACE;
}

// ---- list data ------------------------------------------------------------------------------

const ItemIdList& TNsShListData::AbsolutePidl() {
    // Built from the list's folder at first use and kept until SetPidl clears it.
    if (!absolute_) absolute_ = list_->ListPidl().Concat(relative_);
    return *absolute_;
}

std::uint32_t TNsShListData::Attributes() {
    std::uint32_t request = 0xF00F0037;
    const std::string path = FullPath().native();
    // On a removable drive, the read-only bit is taken out of the request; paths shorter than four
    // characters are not checked.
    if (path.size() >= 4 && DriveType(path) == DRIVE_REMOVABLE) request &= ~SFGAO_READONLY;
    const ShellFolderPtr folder = list_->ListFolder();
    // Returns 0 when the list has no folder or the query fails, so IsFolder and CanRename are then
    // false.
    if (!folder || Failed(folder->GetAttributesOf({relative_}, request))) return 0;
    return request;
}

bool TNsShListData::IsFolder() { return (Attributes() & SFGAO_FOLDER) != 0; }

bool TNsShListData::CanRename() {
    return (Attributes() & (SFGAO_FILESYSTEM | SFGAO_CANRENAME)) == (SFGAO_FILESYSTEM | SFGAO_CANRENAME);
}

bool TNsShListData::IsShortcut() { return IsDesktopEntryName(FullPath().native()); }

QString TNsShListData::DisplayName() {
    if (!displayName_) displayName_ = GetDisplayName(list_->ListFolder(), relative_, dnNormal);
    return *displayName_;
}

std::filesystem::path TNsShListData::FullPath() { return PidlToPath(AbsolutePidl()); }

std::string TNsShListData::FileName() { return BaseName(FullPath().native()); }

void TNsShListData::SetPidl(const ItemIdList& relative) {
    relative_ = relative;
    absolute_.reset();
    displayName_.reset();
    // Clearing detailsComputed_ makes the next DetailText recompute size, type and date.
    detailsComputed_ = false;
}

namespace {

// Kilobytes rounded up with the locale's group separators.
QString SizeText(std::uint64_t bytes) {
    // Rounds up: 0 bytes gives 0KB, 1024 gives 1KB, and 1025 gives 2KB.
    const std::uint64_t kb = bytes / 1024 + (bytes % 1024 ? 1 : 0);
    return QString("%1KB").arg(QLocale().toString(static_cast<qulonglong>(kb)));
}

// The last-write time, or the creation time when the last-write time is zero.
QDateTime ModifiedTime(const std::string& path, const struct stat& st) {
    std::int64_t seconds = st.st_mtim.tv_sec;
    // Falls back only on a zero modification time: to the birth time when statx reports one,
    // otherwise to the status-change time.
    if (seconds == 0) {
        struct statx sx {};
        seconds = ::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec
                                                                                                          : st.st_ctim.tv_sec;
    }
    return QDateTime::fromSecsSinceEpoch(seconds);
}

} // namespace

void TNsShListData::ComputeDetails() {
    // Marked done first, so a failed stat still counts as computed and leaves size and date empty.
    detailsComputed_ = true;
    size_.clear();
    modified_.clear();
    const std::uint32_t attrs = Attributes();
    const ShellItem item = relative_.LastItem();
    // Non-file-system, virtual and mount items are all typed as System Folder.
    type_ = !(attrs & SFGAO_FILESYSTEM) || item.kind == ItemKind::Virtual || item.kind == ItemKind::Mount ? QString("System Folder")
                                                                                                          : FileTypeText(item);
    const std::string path = FullPath().native();
    struct stat st {};
    // The root and empty paths are not passed to stat.
    if (path.empty() || path == "/" || ::stat(path.c_str(), &st) != 0) return;
    // Directories get no size.
    if (!S_ISDIR(st.st_mode)) size_ = SizeText(static_cast<std::uint64_t>(st.st_size));
    const QLocale locale = QLocale();
    const QDateTime when = ModifiedTime(path, st);
    modified_ = locale.toString(when.date(), QLocale::ShortFormat) + " " + locale.toString(when.time(), QLocale::ShortFormat);
}

QString TNsShListData::DetailText(int column) {
    if (column == 0) return {};
    QString text;
    // The list's own folder detail takes precedence; the computed values are only the fallback.
    if (list_->FolderDetail(relative_, column, text)) return text;
    if (!detailsComputed_) ComputeDetails();
    switch (column) {
    case 1: return size_;
    case 2: return type_;
    case 3: return modified_;
    default: return {};
    }
}

// ---- locator --------------------------------------------------------------------------------

void TNsShellLocator::Changed() {
    if (onChange_) onChange_();
}

const ItemIdList& TNsShellLocator::Pidl() {
    // A special folder is resolved lazily, once; a failed lookup is cached as an empty list until
    // the locator is set again.
    if (kind_ == lkPidl) return pidl_;
    if (!specialLooked_) {
        specialLooked_ = true;
        if (Failed(SpecialFolderLocation(csidl_, specialPidl_))) specialPidl_ = {};
    }
    return specialPidl_;
}

std::filesystem::path TNsShellLocator::Path() { return PidlToPath(Pidl()); }

void TNsShellLocator::SetPidl(const ItemIdList& list) {
    const bool wasSpecial = kind_ == lkSpecialFolder;
    const ItemIdList old = pidl_;
    kind_ = lkPidl;
    // Empty and nil input both store a nil list.
    pidl_ = list.IsNilOrEmpty() ? ItemIdList() : list;
    csidl_ = kLocatorListCsidl;
    // Changed fires when leaving a special folder or when the list differs; going from nil to nil
    // is no change.
    const bool differ = old.IsNil() ? !pidl_.IsNil() : ComparePidls(old, pidl_) != 0;
    if (wasSpecial || differ) Changed();
}

void TNsShellLocator::SetPath(const std::filesystem::path& path) {
    ItemIdList list;
    if (Failed(PathToPidl(path, list))) list = {};
    SetPidl(list);
}

void TNsShellLocator::SetSpecialFolder(std::uint8_t csidl) {
    // Setting the same special folder again is a no-op and sends no notification.
    if (kind_ == lkSpecialFolder && csidl_ == csidl) return;
    kind_ = lkSpecialFolder;
    csidl_ = csidl;
    pidl_ = {};
    specialLooked_ = false;
    Changed();
}

bool TNsShellLocator::Equals(const TNsShellLocator& other) const {
    // A list locator and a special-folder locator never compare equal, even when both name the
    // same folder.
    if (kind_ != other.kind_) return false;
    return kind_ == lkSpecialFolder ? csidl_ == other.csidl_ : ComparePidls(pidl_, other.pidl_) == 0;
}

void TNsShellLocator::Assign(const platform::TPersistent* from) {
    const auto* source = dynamic_cast<const TNsShellLocator*>(from);
    // Non-locators go to the base Assign. Null clears to a nil list and notifies only if the list
    // was not nil already.
    if (from && !source) return TPersistent::Assign(from);
    if (!source) {
        if (!pidl_.IsNil()) {
            pidl_ = {};
            kind_ = lkPidl;
            Changed();
        }
        return;
    }
    // Self-assignment and equal locators do nothing; otherwise the special-folder lookup is redone
    // on next use.
    if (source == this || Equals(*source)) return;
    kind_ = source->kind_;
    pidl_ = source->pidl_;
    csidl_ = source->csidl_;
    specialLooked_ = false;
    Changed();
}

void TNsShellLocator::WriteData(platform::Stream& stream) const {
    // The layout is one kind byte, then either one csidl byte or a four-byte little-endian size
    // followed by the list bytes. Nothing at all is written when HasData is false.
    if (!HasData()) return;
    const std::uint8_t kind = kind_;
    stream.WriteBuffer(&kind, 1);
    if (kind_ == lkSpecialFolder) {
        stream.WriteBuffer(&csidl_, 1);
        return;
    }
    const auto size = static_cast<std::uint32_t>(pidl_.Size());
    // For example, size 300 is written as 44, 1, 0, 0.
    const std::uint8_t le[4] = {std::uint8_t(size), std::uint8_t(size >> 8), std::uint8_t(size >> 16), std::uint8_t(size >> 24)};
    stream.WriteBuffer(le, 4);
    stream.WriteBuffer(pidl_.Data(), size);
}

void TNsShellLocator::ReadData(platform::Stream& stream) {
    std::uint8_t kind = 0;
    stream.ReadBuffer(&kind, 1);
    if (kind == lkSpecialFolder) {
        std::uint8_t csidl = 0;
        stream.ReadBuffer(&csidl, 1);
        SetSpecialFolder(csidl);
        return;
    }
    // An unknown kind byte is a read error.
    if (kind != lkPidl) throw platform::EReadError();
    std::uint8_t le[4];
    stream.ReadBuffer(le, 4);
    const std::uint32_t size = le[0] | le[1] << 8 | le[2] << 16 | std::uint32_t(le[3]) << 24;
    // The size is checked against kMaxListBytes and against what the stream still holds before
    // anything is allocated.
    if (size > kMaxListBytes || static_cast<std::int64_t>(size) > stream.Remaining()) throw platform::EReadError();
    std::vector<std::uint8_t> bytes(size);
    stream.ReadBuffer(bytes.data(), size);
    const ItemIdList list = ItemIdList::FromBytes(bytes.data(), bytes.size());
    // The bytes must form a list of exactly the stated size.
    if (list.IsNil() || list.Size() != size) throw platform::EReadError();
    // Read values go through the setters, here and at SetSpecialFolder above, so Changed fires as
    // it does for any other change.
    SetPidl(list);
}
