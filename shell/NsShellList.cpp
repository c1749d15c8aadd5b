// The shell file list.
#include "shell/NsShellList.h"

#include "shell/NsShellTree.h"
#include "shell/ShellStartup.h"

#include "platform/Exception.h"
#include "platform/qt/Application.h"
#include "platform/qt/BoxHold.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/PostMessage.h"
#include "platform/qt/Registry.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/PathUtil.h"
#include "platform/shell/Shortcuts.h"
#include "platform/shell/Trash.h"
#include "platform/shell/Volumes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QStorageInfo>
#include <QTreeView>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>

using namespace platform::shell;
using platform::TListItem;

namespace {

constexpr std::uint32_t kAddMask = 0xF20B0000;
// A piece of a fill in the background adds items for at most this long before the GUI runs again.
constexpr int kFillPieceMs = 20;
const char* const kExplorerKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer";

// Detail columns of folders that have their own: captions, character widths, right alignment.
struct DetailColumn {
    const char* caption;
    int chars;
    bool right;
};
const DetailColumn kComputerColumns[] = {{"Name", 25, false}, {"Type", 20, false}, {"Total Size", 13, true}, {"Free Space", 13, true}};
const DetailColumn kTrashColumns[] = {{"Name", 25, false}, {"Original Location", 30, false}, {"Date Deleted", 20, false},
                                      {"Type", 20, false}, {"Size", 10, true}};

QString DriveTypeText(int type) {
    switch (type) {
    case DRIVE_REMOVABLE: return "Removable Disk";
    case DRIVE_REMOTE: return "Network Drive";
    case DRIVE_CDROM: return "CD Drive";
    case DRIVE_RAMDISK: return "RAM Disk";
    default: return "Local Disk";
    }
}

} // namespace

namespace {

// Wildcard match of upper-cased texts with one backtrack point.
bool MatchesUpper(const QString& n, const QString& m) {
    if (m == "*.*" || m == "*") return true;
    qsizetype i = 0, j = 0, star = -1, mark = 0;
    while (i < n.size()) {
        if (j < m.size() && (m[j] == '?' || m[j] == n[i])) {
            ++i, ++j;
        } else if (j < m.size() && m[j] == '*') {
            star = j++;
            mark = i;
        } else if (star >= 0) {
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < m.size() && m[j] == '*') ++j;
    return j == m.size();
}

bool MatchesAnyUpper(const QString& upperName, const QStringList& upperMasks) {
    return std::any_of(upperMasks.begin(), upperMasks.end(), [&](const QString& m) { return MatchesUpper(upperName, m); });
}

} // namespace

bool MatchesMask(const QString& name, const QString& mask) { return MatchesUpper(name.toUpper(), mask.toUpper()); }

// The part of a fill that reads the disk and orders the items, run off the GUI thread. The GUI
// waits for it while the folder is small, so small folders fill at once as before.
struct TNsCustomShellList::FillJob {
    struct Entry {
        ItemIdList item;
        std::uint32_t attributes = 0;
        bool read = false; // the attributes could be read
    };
    ShellFolderPtr folder;
    unsigned flags = 0;
    QStringList masks; // upper-cased; empty: no name list
    int sortColumn = 0;
    std::atomic<bool> cancel{false};

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t enumerated = 0; // guarded by mutex
    bool done = false;          // guarded by mutex
    bool detached = false;      // guarded by mutex: the GUI stopped waiting, so the end is posted
    std::function<void()> post; // posts the end to the GUI thread
    std::uint64_t id = 0;
    ItemIdList oldPidl; // the folder before the fill, restored when the fill fails
    ShellFolderPtr oldFolder;

    // Results, read by the GUI once done.
    HResult hr = S_OK;
    std::vector<Entry> entries; // in sort order when sortColumn is not 0
    std::set<QString> names;    // upper-cased file names that match the masks
    std::size_t next = 0;       // the GUI's position in entries
    bool focused = false;

    void Run() {
        try {
            std::vector<ItemIdList> items;
            hr = folder->EnumObjects(flags, items, [this](std::size_t n) {
                Report(n);
                return !cancel;
            });
            Report(items.size());
            if (Succeeded(hr)) Describe(items);
        } catch (...) {
            hr = E_FAIL;
        }
        std::lock_guard lock(mutex);
        done = true;
        changed.notify_all();
        if (detached && !cancel) post();
    }

    void Report(std::size_t n) {
        std::lock_guard lock(mutex);
        enumerated = n;
        changed.notify_all();
    }

    // Waits until the job is done or has found more than limit items; true when done.
    bool WaitDoneWithin(std::size_t limit) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return done || enumerated > limit; });
        detached = !done;
        return done;
    }

    void Describe(std::vector<ItemIdList>& items) {
        entries.resize(items.size());
        for (std::size_t i = 0; i < items.size() && !cancel; ++i) {
            Entry& e = entries[i];
            e.item = std::move(items[i]);
            e.attributes = kAddMask;
            e.read = Succeeded(folder->GetAttributesOf({e.item}, e.attributes));
            if (!masks.isEmpty() && e.read && !(e.attributes & SFGAO_FOLDER)) {
                const QString name = DecodeName(e.item.LastItem().bytes).toUpper();
                if (MatchesAnyUpper(name, masks)) names.insert(name);
            }
        }
        if (sortColumn != 0 && !cancel) Order();
    }

    void Order() {
        const int column = std::abs(sortColumn) - 1;
        const int sign = sortColumn < 0 ? -1 : 1;
        std::vector<ShellFolder::CompareKey> keys;
        keys.reserve(entries.size());
        for (const Entry& e : entries) keys.push_back(folder->KeyOf(column, e.item));
        std::vector<std::size_t> order(entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return sign * folder->CompareKeys(column, keys[a], keys[b]) < 0; });
        std::vector<Entry> sorted;
        sorted.reserve(entries.size());
        for (std::size_t i : order) sorted.push_back(std::move(entries[i]));
        entries = std::move(sorted);
    }
};

TNsCustomShellList::TNsCustomShellList(QWidget* parent) : TNsCustomListView(parent), folder_([this] { FolderChanged(); }) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { platform::Guarded([this] { TimerFired(); }, this); });
    SetAutoArrange(true);
    platform::TImageSource small{[](int i) { return SystemImageList::Icon(i); }, [](int o) { return SystemImageList::Overlay(o); }, 16};
    platform::TImageSource large = small;
    large.size = 32;
    SetSmallImages(small);
    SetLargeImages(large);
    Items().Reserve(256);
    dropHandler_ = std::make_unique<TNsDropHandler>(
        [this] { return static_cast<QAbstractScrollArea*>(CurrentView()); }, [this](QPoint p, std::uint32_t, bool drop) { return ChooseDrop(p, drop); },
        [](void* item, bool on) { static_cast<TListItem*>(item)->SetDropTarget(on); });
    // A refill asked for while a label was edited (the tree moved the list meanwhile) waits for
    // the editor to close, kept or cancelled, and for the view to leave its editing state.
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>())
        connect(v->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] { RunPendingRefresh(); }, Qt::QueuedConnection);
}

TNsCustomShellList::~TNsCustomShellList() {
    StopFill();
    if (ShellStartup::Active()) SaveWidths();
    watcher_.reset();
    if (tree_) tree_->SetShellList(nullptr);
    Items().Clear();
}

void TNsCustomShellList::Loaded() {
    loading_ = false;
}

void TNsCustomShellList::HandleNeeded() {
    if (windowMade_) return;
    windowMade_ = true;
    for (QAbstractItemView* v : findChildren<QAbstractItemView*>()) v->viewport()->setAcceptDrops(HasOption(nsloOleDrop));
    if (HasOption(nsloAutoFill) && Items().Count() == 0) Refill();
}

bool TNsCustomShellList::event(QEvent* e) {
    if (e->type() == platform::MessageEventType(kChangeNotifyMessage)) {
        const auto* m = static_cast<platform::MessageEvent*>(e);
        ChangeNotified(m->Generation(), static_cast<int>(m->WParam()));
        return true;
    }
    if (e->type() == QEvent::Show) HandleNeeded();
    return TNsCustomListView::event(e);
}

// ---- properties -----------------------------------------------------------------------------

void TNsCustomShellList::RebuildMasks() {
    masks_.clear();
    for (const QString& piece : fileFilter_.split(';'))
        if (!piece.trimmed().isEmpty()) masks_ << piece.trimmed().toUpper();
}

void TNsCustomShellList::SetFileFilter(const QString& filter) {
    if (filter == fileFilter_) return;
    fileFilter_ = filter;
    RebuildMasks();
    if (!loading_ && HasOption(nsloAutoFill)) Refill();
}

void TNsCustomShellList::SetOptions(TNsShellListOptions options) {
    const TNsShellListOptions changed = options ^ options_;
    options_ = options;
    if (loading_ || !windowMade_) return;
    if (changed & (1u << nsloOleDrop))
        for (QAbstractItemView* v : findChildren<QAbstractItemView*>()) v->viewport()->setAcceptDrops(HasOption(nsloOleDrop));
    if (changed & (1u << nsloDynamicRefresh)) {
        if (HasOption(nsloDynamicRefresh)) StartWatching();
        else if (watcher_) watcher_->RemoveAll();
    }
    if (changed & ((1u << nsloHideFoldersWhenLinkedToTree) | (1u << nsloShowHidden))) Refresh();
}

TNsShListData* TNsCustomShellList::SelectedData() const { return DataOf(Selected()); }

std::vector<TNsShListData*> TNsCustomShellList::SelectedDatas() const {
    std::vector<TNsShListData*> out;
    for (TListItem* item : SelectedItems())
        if (TNsShListData* d = DataOf(item)) out.push_back(d);
    return out;
}

std::vector<ItemIdList> TNsCustomShellList::SelectedPidls() const {
    std::vector<ItemIdList> out;
    for (TNsShListData* d : SelectedDatas()) out.push_back(d->RelativePidl());
    return out;
}

HResult TNsCustomShellList::InvokeVerbOnSelection(const QString& verb) {
    const std::vector<ItemIdList> items = SelectedPidls();
    if (items.empty() || !shellFolder_) return E_FAIL;
    ContextMenu menu(shellFolder_, items);
    menu.OnRename = [this, item = items.front()] { EditLabelOf(folderPidl_, item); };
    return InvokeVerb(FormWindow(this), menu, verb);
}

void TNsCustomShellList::EditLabelOf(const ItemIdList& folder, const ItemIdList& relative) {
    if (ComparePidls(folder, folderPidl_) != 0) return;
    for (int i = 0; i < Items().Count(); ++i)
        if (TNsShListData* d = DataOf(Items().Item(i)); d && ComparePidls(d->RelativePidl(), relative) == 0)
            return Items().Item(i)->EditCaption();
}

HResult TNsCustomShellList::InvokeVerbOnFolder(const QString& verb) {
    std::unique_ptr<ContextMenu> menu;
    CheckShell(ItemContextMenu(folderPidl_, menu));
    const HResult hr = InvokeVerb(FormWindow(this), *menu, verb);
    CheckShell(hr);
    return hr;
}

// ---- filling --------------------------------------------------------------------------------

unsigned TNsCustomShellList::EnumFlags() const {
    return SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (HasOption(nsloShowHidden) ? SHCONTF_INCLUDEHIDDEN : 0);
}

void TNsCustomShellList::FolderChanged() {
    if (reentry_ == 0) {
        ++reentry_;
        if (tree_) tree_->WalkSelectionTo(folder_.Pidl());
        --reentry_;
        Refill();
    }
    if (OnFolderChanged) OnFolderChanged(this);
}

void TNsCustomShellList::Refill() {
    if (!windowMade_) return;
    if (dragging_ || IsEditing()) {
        refreshPending_ = true;
        return;
    }
    TNsWaitCursor wait;
    StopFill();
    Items().BeginUpdate();
    Items().Clear();
    Items().EndUpdate();
    ShellFolderPtr folder;
    CheckShell(PidlBindToFolder(folder_.Pidl(), folder));
    // The fill makes the name list from its own reading of the folder.
    FillList(folder, folder_.Pidl().IsNil() ? ItemIdList::Empty() : folder_.Pidl());
    if (HasOption(nsloDynamicRefresh)) StartWatching();
}

bool TNsCustomShellList::FilterApplies(const std::string& path) const {
    return !path.empty() && !fileFilter_.isEmpty() && fileFilter_ != "*" && fileFilter_ != "*.*";
}

void TNsCustomShellList::BuildFilterList() {
    nameList_.reset();
    const std::string path = PidlToPath(folder_.Pidl()).native();
    if (!FilterApplies(path)) return;
    nameList_ = std::make_unique<std::set<QString>>();
    // One pass over the folder: every file that matches any mask.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(path.c_str()), ::closedir);
    while (dir) {
        const dirent* e = ::readdir(dir.get());
        if (!e) break;
        struct stat st {};
        if (e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir.get()), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode)))
            continue;
        const QString name = DecodeName(e->d_name).toUpper();
        if (MatchesAnyUpper(name, masks_)) nameList_->insert(name);
    }
}

bool TNsCustomShellList::PassesFilter(const QString& name, std::uint32_t attributes) {
    return (attributes & SFGAO_FOLDER) || !nameList_ || nameList_->count(name.toUpper()) > 0;
}

int TNsCustomShellList::DoAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, std::uint32_t attributes, const ItemIdList& item) {
    int result = -1;
    if (nameList_ && !(attributes & SFGAO_FOLDER)) {
        // The file-name part of the item's parsing name, taken from its path without building the text of it.
        const QString name = DecodeName(BaseName(folder->ChildPath(item.LastItem())));
        result = PassesFilter(name, attributes) ? -1 : 0;
    }
    if (OnAddItem && result != 0) OnAddItem(this, folder, result, attributes, item, parent);
    return result;
}

bool TNsCustomShellList::ShouldAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, const ItemIdList& item, std::uint32_t& attrs) {
    attrs = kAddMask;
    return Succeeded(folder->GetAttributesOf({item}, attrs)) && AcceptItem(folder, parent, item, attrs);
}

bool TNsCustomShellList::AcceptItem(const ShellFolderPtr& folder, const ItemIdList& parent, const ItemIdList& item, std::uint32_t attrs) {
    if (!HasOption(nsloNonFilesystemAncestors) && !(attrs & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))) return false;
    if (HasOption(nsloHideFoldersWhenLinkedToTree) && tree_ && (attrs & SFGAO_FOLDER) && (attrs & SFGAO_FILESYSTEM) &&
        !(attrs & SFGAO_FILESYSANCESTOR))
        return false;
    return DoAddItem(folder, parent, attrs, item) != 0;
}

void TNsCustomShellList::AddItems(std::vector<std::pair<ItemIdList, std::uint32_t>>& accepted) {
    const int first = Items().Count();
    Items().AddItems(static_cast<int>(accepted.size()));
    for (std::size_t i = 0; i < accepted.size(); ++i) {
        TListItem* item = Items().Item(first + static_cast<int>(i));
        const std::uint32_t attrs = accepted[i].second;
        item->SetData(new TNsShListData(this, accepted[i].first));
        if (attrs & SFGAO_SHARE) item->SetOverlayIndex(SystemImageList::kOverlayShare);
        else if (attrs & SFGAO_LINK) item->SetOverlayIndex(SystemImageList::kOverlayLink);
        if (attrs & SFGAO_HIDDEN) item->SetCut(true);
    }
}

void TNsCustomShellList::FillList(const ShellFolderPtr& folder, const ItemIdList& absolute) {
    const ItemIdList oldPidl = folderPidl_;
    const ShellFolderPtr oldFolder = shellFolder_;
    std::shared_ptr<FillJob> job;
    Items().BeginUpdate();
    try {
        if (columnMode_ != 0) SaveWidths();
        folderPidl_ = absolute;
        shellFolder_ = folder;
        SetupColumns();
        StartFillJob(folder);
        job = fill_;
        job->oldPidl = oldPidl;
        job->oldFolder = oldFolder;
        // A big folder goes on in the background, in pieces.
        if (fillThread_.joinable() && !job->WaitDoneWithin(kSyncFillLimit)) {
            Items().EndUpdate();
            return;
        }
        if (fillThread_.joinable()) fillThread_.join();
        if (Failed(job->hr)) throw platform::EAbort();
        ContinueFill(job, true);
    } catch (...) {
        StopFill();
        folderPidl_ = oldPidl;
        shellFolder_ = oldFolder;
        Items().EndUpdate();
        throw;
    }
    Items().EndUpdate();
    FinishFill(job);
}

void TNsCustomShellList::StartFillJob(const ShellFolderPtr& folder) {
    auto job = std::make_shared<FillJob>();
    job->folder = folder;
    job->flags = EnumFlags();
    job->sortColumn = sortColumn_;
    if (FilterApplies(folder->Path())) job->masks = masks_;
    job->id = ++fillCount_;
    fill_ = job;
    // Only file-system folders are read off the GUI thread: the others are small and use more of the namespace.
    if (folder->FolderKind() != ShellFolder::Kind::FileSystem) return job->Run();
    job->post = [this, id = job->id] { QMetaObject::invokeMethod(this, [this, id] { FillPiece(id); }, Qt::QueuedConnection); };
    fillThread_ = std::thread([job] { job->Run(); });
}

void TNsCustomShellList::FillPiece(std::uint64_t id) {
    const std::shared_ptr<FillJob> job = fill_;
    if (!job || job->id != id) return;
    try {
        if (fillThread_.joinable()) fillThread_.join();
        if (Failed(job->hr)) {
            // The fill's silent abort: the previous folder stays.
            StopFill();
            folderPidl_ = job->oldPidl;
            shellFolder_ = job->oldFolder;
            return;
        }
        if (!ContinueFill(job, false)) {
            QTimer::singleShot(0, this, [this, id] { FillPiece(id); });
            return;
        }
        FinishFill(job);
    } catch (const std::exception& e) {
        StopFill();
        if (platform::Application* app = platform::Application::Instance()) app->HandleException(this, e);
    }
}

bool TNsCustomShellList::ContinueFill(const std::shared_ptr<FillJob>& job, bool all) {
    QElapsedTimer piece;
    piece.start();
    if (job->next == 0) {
        if (!job->masks.isEmpty()) nameList_ = std::make_unique<std::set<QString>>(std::move(job->names));
        Items().Reserve(static_cast<int>(job->entries.size()));
    }
    while (job->next < job->entries.size() && (all || piece.elapsed() < kFillPieceMs)) {
        const std::size_t end = std::min(job->entries.size(), job->next + 250);
        std::vector<std::pair<ItemIdList, std::uint32_t>> accepted;
        for (; job->next < end; ++job->next) {
            FillJob::Entry& e = job->entries[job->next];
            if (e.read && AcceptItem(shellFolder_, folderPidl_, e.item, e.attributes)) accepted.emplace_back(std::move(e.item), e.attributes);
        }
        Items().BeginUpdate();
        AddItems(accepted);
        Items().EndUpdate();
        // The first screen shows while the rest comes.
        if (!job->focused && Items().Count() > 0) {
            Items().Item(0)->SetFocused(true);
            job->focused = true;
        }
    }
    return job->next >= job->entries.size();
}

void TNsCustomShellList::FinishFill(const std::shared_ptr<FillJob>& job) {
    // Already in order, unless the order is the OnCompare event's or changed meanwhile.
    if (sortColumn_ == 0 || sortColumn_ != job->sortColumn) {
        Sort();
        if (Items().Count() > 0) Items().Item(0)->SetFocused(true);
    }
    ClearFilterList();
    Items().Reserve(256);
    fill_.reset();
    if (OnFillComplete) OnFillComplete(this);
    if (refreshAfterFill_) {
        refreshAfterFill_ = false;
        Refresh();
    }
}

void TNsCustomShellList::StopFill() {
    if (fill_) fill_->cancel = true;
    if (fillThread_.joinable()) fillThread_.join();
    if (fill_) ClearFilterList();
    fill_.reset();
    refreshAfterFill_ = false;
}

// ---- columns --------------------------------------------------------------------------------

void TNsCustomShellList::SetupColumns() {
    const auto kind = shellFolder_->FolderKind();
    ClearColumns();
    if (kind == ShellFolder::Kind::Computer || kind == ShellFolder::Kind::Trash) {
        const QFontMetrics fm(font());
        const int charWidth = fm.averageCharWidth();
        for (const DetailColumn& c : kind == ShellFolder::Kind::Computer ? std::vector<DetailColumn>(std::begin(kComputerColumns), std::end(kComputerColumns))
                                                                         : std::vector<DetailColumn>(std::begin(kTrashColumns), std::end(kTrashColumns)))
            AddColumn(c.caption, 7 * c.chars * charWidth / 7, c.right ? Qt::AlignRight : Qt::AlignLeft);
        widthsKnown_ = false;
        columnMode_ = 1;
        return;
    }
    AddColumn("Name", 200);
    AddColumn("Size", 60, Qt::AlignRight);
    AddColumn("Type", 100);
    AddColumn("Modified", 120);
    columnMode_ = 2;
    widthsKnown_ = true;
    ApplyDefaultWidths();
}

void TNsCustomShellList::ApplyDefaultWidths() {
    // Eleven 16-bit widths at most; the defaults, then what "DirectoryCols" holds.
    std::uint8_t buffer[22] = {};
    const std::uint16_t defaults[5] = {200, 60, 100, 120, 50};
    std::memcpy(buffer, defaults, sizeof defaults);
    int length = 0;
    try {
        platform::TRegistry reg(platform::HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(kExplorerKey) && reg.ValueExists("DirectoryCols")) {
            const int size = reg.GetDataSize("DirectoryCols");
            if (size >= 0 && size <= 22) length = reg.ReadBinaryData("DirectoryCols", buffer, 22);
        }
    } catch (const platform::Exception&) {
        length = 0;
    }
    TDirectoryColsCopy& copy = ShellStartup::DirectoryColsCopy();
    // A value absent now and before counts as unchanged, so the widths the user set stay.
    const bool unchanged = copy.length == length && std::memcmp(copy.data, buffer, static_cast<std::size_t>(length)) == 0;
    if (unchanged && ShellStartup::ColumnWidthStream().Size() > 0) {
        ApplySharedWidths();
    } else {
        for (int i = 0; i < 4; ++i) SetColumnWidth(i, buffer[2 * i] | buffer[2 * i + 1] << 8);
    }
    std::memcpy(copy.data, buffer, sizeof buffer);
    copy.length = length;
}

void TNsCustomShellList::SaveWidths() {
    if (ColumnCount() == 0 || !widthsKnown_) return;
    platform::MemoryStream& s = ShellStartup::ColumnWidthStream();
    s.Clear();
    const std::int32_t count = ColumnCount();
    s.WriteBuffer(&count, 4);
    for (int i = 0; i < count; ++i) {
        const std::int32_t w = Column(i).Width;
        s.WriteBuffer(&w, 4);
    }
}

void TNsCustomShellList::ApplySharedWidths() {
    platform::MemoryStream& s = ShellStartup::ColumnWidthStream();
    s.SetPosition(0);
    std::int32_t count = 0;
    if (s.Read(&count, 4) != 4) return;
    for (int i = 0; i < count && i < ColumnCount(); ++i) {
        std::int32_t w = 0;
        if (s.Read(&w, 4) != 4) break;
        SetColumnWidth(i, w);
    }
}

bool TNsCustomShellList::FolderDetail(const ItemIdList& relative, int column, QString& text) {
    if (columnMode_ != 1 || !shellFolder_) return false;
    text.clear();
    const ShellItem item = relative.LastItem();
    const QLocale locale;
    if (shellFolder_->FolderKind() == ShellFolder::Kind::Computer) {
        if (item.kind != ItemKind::Mount) return true;
        const QStorageInfo info(DecodeName(item.bytes));
        const int type = item.bytes == "/" ? DRIVE_FIXED : DriveType(item.bytes);
        if (column == 1) text = DriveTypeText(type) + " (" + QString::fromLatin1(info.fileSystemType()) + ")";
        // No statvfs on network volumes: a dead server would hang the list.
        else if (column == 2 && type != DRIVE_REMOTE) text = locale.formattedDataSize(info.bytesTotal());
        else if (column == 3 && type != DRIVE_REMOTE) text = locale.formattedDataSize(info.bytesAvailable());
        return true;
    }
    if (item.kind != ItemKind::TrashEntry) return true;
    TrashInfo info;
    const bool known = ReadTrashInfo(item.bytes, info);
    struct stat st {};
    switch (column) {
    case 1: text = known ? DecodeName(DirName(info.originalPath)) : QString(); break;
    case 2: text = known && info.deletionDate.isValid() ? locale.toString(info.deletionDate, QLocale::ShortFormat) : QString(); break;
    case 3: text = FileTypeText(item); break;
    case 4:
        if (!item.IsDirectory() && ::lstat(item.bytes.c_str(), &st) == 0) text = locale.formattedDataSize(st.st_size);
        break;
    }
    return true;
}

// ---- items ----------------------------------------------------------------------------------

QString TNsCustomShellList::GetDisplayText(TListItem* item, int column) {
    TNsShListData* data = DataOf(item);
    if (!data) return {};
    if (column == 0) {
        // The caption, made from the display name on first request.
        const QString name = data->DisplayName();
        item->SetCaption(name);
        return name;
    }
    return data->DetailText(column);
}

int TNsCustomShellList::GetImageIndex(TListItem* item) {
    if (item->ImageIndex() >= 1) return item->ImageIndex();
    TNsShListData* data = DataOf(item);
    if (!data) return 0;
    const int index = PidlIconIndex(data->AbsolutePidl(), SHGFI_SMALLICON);
    item->SetImageIndex(index);
    return index;
}

bool TNsCustomShellList::CanEdit(TListItem* item) {
    TNsShListData* data = DataOf(item);
    return data && data->CanRename() && TNsCustomListView::CanEdit(item);
}

void TNsCustomShellList::Edit(TListItem* item, QString text) {
    TNsShListData* data = DataOf(item);
    if (!data || !shellFolder_) return TNsCustomListView::Edit(item, text);
    // A label left as it was renames nothing: the name keeps its bytes, which its text need not
    // carry (a name that is not UTF-8).
    if (text == data->DisplayName()) return;
    TNsWaitCursor wait;
    ItemIdList renamed;
    if (Failed(shellFolder_->SetNameOf(FormWindow(this) ? FormWindow(this) : this, data->RelativePidl(), text, renamed))) return;
    // Only a rename on disk brings a notification of our own to ignore; another must show.
    renameSuppress_ = renamed.LastItem().bytes != data->RelativePidl().LastItem().bytes;
    data->SetPidl(renamed);
    item->SetImageIndex(-1);
    RunPendingRefresh();
    TNsCustomListView::Edit(item, text);
}

void TNsCustomShellList::Delete(TListItem* item) {
    TNsShListData* data = DataOf(item);
    if (OnDeleteItem) OnDeleteItem(this, item, data);
    item->SetData(nullptr);
    delete data;
    TNsCustomListView::Delete(item);
}

void TNsCustomShellList::Sort() {
    if (sortColumn_ == 0) {
        if (OnCompare)
            CustomSort([this](TListItem* a, TListItem* b) {
                int c = 0;
                OnCompare(a, b, c);
                return c;
            });
        return;
    }
    const int column = std::abs(sortColumn_) - 1;
    const int sign = sortColumn_ < 0 ? -1 : 1;
    const ShellFolderPtr folder = shellFolder_;
    if (!folder) return;
    // Each item decoded and named once, not at every comparison.
    std::vector<ShellFolder::CompareKey> keys(static_cast<std::size_t>(Items().Count()));
    for (int i = 0; i < Items().Count(); ++i)
        if (TNsShListData* d = DataOf(Items().Item(i))) keys[static_cast<std::size_t>(i)] = folder->KeyOf(column, d->RelativePidl());
    CustomSort([&](TListItem* a, TListItem* b) {
        if (!DataOf(a) || !DataOf(b)) return 0;
        return sign * folder->CompareKeys(column, keys[static_cast<std::size_t>(a->Index())], keys[static_cast<std::size_t>(b->Index())]);
    });
    if (QTreeView* report = findChild<QTreeView*>())
        report->header()->setSortIndicator(column, sortColumn_ > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void TNsCustomShellList::ColumnClick(int column) {
    sortColumn_ = sortColumn_ == column + 1 ? -(column + 1) : column + 1;
    if (QTreeView* report = findChild<QTreeView*>()) report->header()->setSortIndicatorShown(true);
    Sort();
    TNsCustomListView::ColumnClick(column);
}

// ---- refresh and watching -------------------------------------------------------------------

void TNsCustomShellList::Refresh() {
    if (!shellFolder_) return;
    if (fill_) {
        refreshAfterFill_ = true;
        return;
    }
    if (dragging_ || IsEditing()) {
        refreshPending_ = true;
        return;
    }
    TNsWaitCursor wait;
    BuildFilterList();
    // The items as they are, by their lists; a folder without a path compares by its order.
    TNsPidlList old(shellFolder_->Path().empty() ? shellFolder_ : nullptr);
    for (int i = 0; i < Items().Count(); ++i)
        if (TNsShListData* d = DataOf(Items().Item(i))) old.AddObject(d->RelativePidl(), Items().Item(i));
    old.SetDuplicates(dupAccept);
    old.SetSorted(true);
    std::vector<ItemIdList> now;
    const HResult hr = shellFolder_->EnumObjects(EnumFlags(), now);
    // A folder that is gone is empty now; anything else still fails.
    if (Failed(hr) && hr != FromErrno(ENOENT) && hr != FromErrno(ENOTDIR)) {
        ClearFilterList();
        RaiseShellError(hr);
    }
    std::vector<bool> kept(static_cast<std::size_t>(old.Count()), false), seen(now.size(), false);
    for (std::size_t k = now.size(); k-- > 0;) {
        int index = 0;
        if (old.Find(now[k], index)) {
            kept[static_cast<std::size_t>(index)] = true;
            seen[k] = true;
        }
    }
    std::vector<TListItem*> gone;
    for (int i = 0; i < old.Count(); ++i)
        if (!kept[static_cast<std::size_t>(i)]) gone.push_back(static_cast<TListItem*>(old.Objects(i)));
    Items().BeginUpdate();
    Items().DeleteItems(gone);
    std::vector<std::pair<ItemIdList, std::uint32_t>> added;
    try {
        for (std::size_t k = 0; k < now.size(); ++k) {
            std::uint32_t attrs = 0;
            if (!seen[k] && ShouldAddItem(shellFolder_, folderPidl_, now[k], attrs)) added.emplace_back(now[k], attrs);
        }
        AddItems(added);
    } catch (...) {
        // The list is whole again before the box's events run, and the box waits out a hold.
        ClearFilterList();
        Items().EndUpdate();
        platform::ShowOrHold([window = QPointer<QWidget>(FormWindow(this))] {
            QMessageBox::warning(window, QApplication::applicationName(), "Exception in AddNewShellItem");
        });
        throw;
    }
    ClearFilterList();
    Items().EndUpdate();
}

namespace {

// Where the Trash may change, each a folder and the one name watched there ("" for every name):
// the info/ of each trash folder in use, and, for each place a trash folder of the user's may yet
// appear (the home trash; .Trash/UID and .Trash-UID in each volume's top folder), the last folder
// on the way there that exists, for the next name on the way.
std::vector<std::pair<std::string, std::string>> TrashWatches(const std::vector<std::string>& volumes) {
    const std::vector<std::string> used = TrashFolders();
    std::vector<std::pair<std::string, std::string>> out;
    for (const std::string& trash : TrashPlaces(volumes)) {
        std::string at = trash + "/info", name;
        struct stat st {};
        while (at != "/" && !(::stat(at.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            name = BaseName(at);
            at = DirName(at);
        }
        if (!name.empty()) out.emplace_back(at, name);
        else if (std::find(used.begin(), used.end(), trash) != used.end()) out.emplace_back(at, std::string());
    }
    return out;
}

} // namespace

bool TNsCustomShellList::ShowsTrash() const { return shellFolder_ && shellFolder_->FolderKind() == ShellFolder::Kind::Trash; }

void TNsCustomShellList::StartWatching() {
    timer_.stop();
    if (!watcher_) watcher_ = std::make_unique<TChangeHandlerThread>(this, kChangeNotifyMessage);
    watcher_->RemoveAll();
    int slot = -1;
    if (const std::string path = PidlToPath(folderPidl_).native(); !path.empty())
        watcher_->AddWatch(path, FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME, slot, false);
    mountSlot_ = -1;
    if (!ShowsTrash()) return;
    // The Trash is no folder of its own: what each trash folder holds is named in its info/; a
    // disk mounted or unmounted brings or takes trash folders.
    trashVolumes_ = TrashVolumes();
    for (const auto& [folder, name] : TrashWatches(trashVolumes_)) {
        if (name.empty()) watcher_->AddWatch(folder, FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_FILE_NAME, slot, false);
        else watcher_->AddEntryWatch(folder, name, slot);
    }
    // A subvolume's trash folder is in no mount table: it comes with the note the first trash
    // there makes.
    try {
        const std::string noted = TrashSubvolumesFile();
        watcher_->AddEntryWatch(DirName(noted), BaseName(noted), slot);
    } catch (const platform::Exception&) {
        // No state folder: nothing is noted there either.
    }
    watcher_->AddMountWatch(mountSlot_);
}

void TNsCustomShellList::ChangeNotified(std::uint64_t generation, int slot) {
    if (!watcher_ || generation != watcher_->Generation()) return;
    // Disks of no concern to the Trash come and go often (a system's own mounts): they would
    // put its refresh off again and again. Once a change of concern is seen, it is the one to
    // compare with, or every later mount would count as a change again.
    if (slot == mountSlot_) {
        std::vector<std::string> volumes = TrashVolumes();
        if (volumes == trashVolumes_) return;
        trashVolumes_ = std::move(volumes);
    }
    if (renameSuppress_ || dragging_) {
        renameSuppress_ = false;
        return;
    }
    // Each change starts the wait again, so a burst costs one refresh after its last change.
    timer_.start(hasFocus() || (CurrentView() && CurrentView()->hasFocus()) ? 400 : 2000);
}

void TNsCustomShellList::TimerFired() {
    timer_.stop();
    if (tree_) tree_->CarryOutPendingAction();
    // The Trash's watches follow its trash folders, before the refresh reads them: one that
    // appeared (or a folder on the way to one) is watched, one made again is watched anew.
    if (watcher_ && HasOption(nsloDynamicRefresh) && ShowsTrash()) StartWatching();
    Refresh();
}

void TNsCustomShellList::RunPendingRefresh() {
    if (!refreshPending_) return;
    refreshPending_ = false;
    Refill();
}

// ---- opening --------------------------------------------------------------------------------

void TNsCustomShellList::EnterFolder(ItemIdList absolute) {
    if (HasOption(nsloDontChangeFolder)) return;
    Items().Clear();
    if (tree_) tree_->SelectFolder(absolute);
    else folder_.SetPidl(absolute);
}

void TNsCustomShellList::OpenItem(TListItem* item) {
    TNsShListData* data = DataOf(item);
    if (!data || !shellFolder_) return;
    TNsWaitCursor wait;
    std::uint32_t attrs = SFGAO_FOLDER;
    if (Succeeded(shellFolder_->GetAttributesOf({data->RelativePidl()}, attrs)) && (attrs & SFGAO_FOLDER))
        return EnterFolder(data->AbsolutePidl());
    if (data->IsShortcut()) {
        TShortcutInfo link;
        if (Succeeded(ResolveShortcut(data->FullPath(), link, true)) && (link.targetAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return EnterFolder(link.targetPidl);
    }
    // The handler may wait for the user, and a refresh meanwhile may free the item.
    const ShellFolderPtr folder = shellFolder_;
    const ItemIdList relative = data->RelativePidl();
    bool handled = false;
    if (OnDblClickOpen) OnDblClickOpen(this, handled);
    if (handled) return;
    InvokeDefault(folder, {relative});
}

void TNsCustomShellList::InvokeDefault(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items) {
    std::unique_ptr<ContextMenu> menu;
    std::unique_ptr<QMenu> popup;
    BuildContextMenu(FormWindow(this), folder, items, menu, popup, CMF_EXPLORE, kFirstMenuCommand);
    if (QAction* def = popup ? popup->defaultAction() : nullptr; def && def->data().toInt() >= kFirstMenuCommand)
        CarryOutMenuChoice(FormWindow(this), folder, *menu, def->data().toInt());
}

void TNsCustomShellList::OpenSelection() {
    // The tree's pending action first. It may move the list to another folder, which frees every
    // item: the selection is looked up only afterwards, and what is gone is not opened.
    if (tree_) tree_->CarryOutPendingAction();
    const std::vector<TNsShListData*> selected = SelectedDatas();
    if (selected.size() == 1) return OpenItem(Selected());
    if (selected.size() < 2 || !shellFolder_) return;
    InvokeDefault(shellFolder_, SelectedPidls());
}

void TNsCustomShellList::GoUp(int levels) {
    if (HasOption(nsloDontChangeFolder)) return;
    if (tree_) return tree_->SelectAncestor(levels);
    if (folder_.Pidl().Count() > 0) {
        TNsIdListArray array(folder_.Pidl());
        folder_.SetPidl(array.Parent(levels));
    }
}

// ---- keys, menus, drag and drop -------------------------------------------------------------

namespace {

// The key table of the shell views, converted once.
struct KeyTable {
    std::uint16_t selectAll = NsTextToShortCut("Ctrl+A"), del = NsTextToShortCut("Del"), copy = NsTextToShortCut("Ctrl+C"),
                  cut = NsTextToShortCut("Ctrl+X"), paste = NsTextToShortCut("Ctrl+V"), refresh = NsTextToShortCut("F5"),
                  rename = NsTextToShortCut("F2");
};
const KeyTable& Keys() {
    static const KeyTable table;
    return table;
}

} // namespace

bool TNsCustomShellList::HandleKey(QKeyEvent* e) {
    if (!HasOption(nsloDefaultKeyHandling) || IsEditing()) return false;
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (plain && e->key() == Qt::Key_Backspace) return GoUp(1), true;
    if (plain && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) return OpenSelection(), true;
    const std::uint16_t sc = NsShortCutOf(e);
    const KeyTable& k = Keys();
    if (sc == 0) return false;
    if (sc == k.selectAll) SelectAll();
    else if (sc == k.refresh) Refill();
    else if (sc == k.del) InvokeVerbOnSelection("delete");
    else if (sc == k.copy) InvokeVerbOnSelection("copy");
    else if (sc == k.cut) InvokeVerbOnSelection("cut");
    else if (sc == k.paste) InvokeVerbOnFolder("paste");
    else if (sc == k.rename) {
        if (TListItem* item = Selected()) item->EditCaption();
    } else {
        return false;
    }
    return true;
}

QAction* TNsCustomShellList::TrackPopupMenu(QMenu* menu, QPoint globalPoint) { return menu->exec(globalPoint); }

bool TNsCustomShellList::ShellContextMenu(QPoint point) {
    if (!HasOption(nsloContextMenus) || dragging_) return false;
    const std::vector<ItemIdList> items = SelectedPidls();
    if (items.empty() || !shellFolder_) return true;
    // The menu keeps the items it is opened for and their folder: while it is open, the tree's
    // pending move may take the list to another folder.
    const ShellFolderPtr folder = shellFolder_;
    std::unique_ptr<ContextMenu> menu;
    std::unique_ptr<QMenu> popup;
    BuildContextMenu(FormWindow(this), folder, items, menu, popup, CMF_EXPLORE, kFirstMenuCommand);
    menu->OnRename = [this, shown = folderPidl_, item = items.front()] { EditLabelOf(shown, item); };
    TNsMenuDriver driver(popup.get(), menu.get(), [this](const QString& hint) {
        if (OnPopupHint) OnPopupHint(this, hint);
    });
    QAction* chosen = TrackPopupMenu(popup.get(), Viewport()->mapToGlobal(point));
    CarryOutMenuChoice(FormWindow(this), folder, *menu, chosen ? chosen->data().toInt() : 0);
    return true;
}

void TNsCustomShellList::StartDrag(QAbstractItemView* view, Qt::MouseButton button) {
    const std::vector<ItemIdList> items = SelectedPidls();
    // Nothing with data selected: no drag, and no message either.
    if (items.empty() || !shellFolder_) return;
    dragging_ = true;
    dragStarted_ = true;
    DoDragDrop(view, NewShellDataObject(shellFolder_, items), AllowedEffects(shellFolder_, items), button);
    dragging_ = false;
    // The drag loop took the button's release, which the view never sees.
    EndMousePress();
    RunPendingRefresh();
}

TNsDropChoice TNsCustomShellList::ChooseDrop(QPoint point, bool drop) {
    TNsDropChoice choice;
    if (!shellFolder_) return choice;
    TListItem* item = GetItemAt(point.x(), point.y());
    if (TNsShListData* data = DataOf(item)) {
        choice.target = CreateDropTarget(*shellFolder_, data->RelativePidl(), FormWindow(this));
        choice.highlight = item;
        return choice;
    }
    if (dragging_) {
        // Our own items over our own background: only a right drag may drop, and not as a move.
        const bool right = (QApplication::mouseButtons() & Qt::RightButton) || dropRight_;
        if (!drop) {
            choice.fixedEffect = right ? DROPEFFECT_COPY : DROPEFFECT_NONE;
            dropRight_ = right;
            return choice;
        }
        if (!dropRight_) return choice;
        choice.removeAtDrop = DROPEFFECT_MOVE;
    }
    std::unique_ptr<platform::shell::DropTarget> target;
    if (Succeeded(ItemDropTarget(folderPidl_, FormWindow(this), target))) choice.target = std::move(target);
    return choice;
}

bool TNsCustomShellList::ViewEvent(QAbstractItemView* view, QEvent* e) {
    switch (e->type()) {
    case QEvent::KeyPress:
        if (HandleKey(static_cast<QKeyEvent*>(e))) return true;
        break;
    case QEvent::MouseButtonPress: {
        auto* m = static_cast<QMouseEvent*>(e);
        pressPoint_ = m->position().toPoint();
        pressButton_ = m->button();
        break;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (HasOption(nsloOleDrag) && (m->buttons() & pressButton_) &&
            (pressButton_ == Qt::LeftButton || pressButton_ == Qt::RightButton) && GetItemAt(pressPoint_.x(), pressPoint_.y())) {
            // A move from an item is a drag once it is long enough; before that the view must not
            // take it as a selecting sweep (a second row selected, or the icon view's band).
            if ((m->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return true;
            const Qt::MouseButton button = pressButton_;
            pressButton_ = Qt::NoButton;
            StartDrag(view, button);
            return true;
        }
        break;
    }
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && GetItemAt(pressPoint_.x(), pressPoint_.y())) {
            OpenSelection();
            return true;
        }
        break;
    case QEvent::DragEnter:
        dropRight_ = false;
        dropHandler_->DragEnter(static_cast<QDragEnterEvent*>(e));
        return true;
    case QEvent::DragMove:
        dropHandler_->DragMove(static_cast<QDragMoveEvent*>(e));
        return true;
    case QEvent::DragLeave:
        dropHandler_->DragLeave();
        return true;
    case QEvent::Drop:
        dropHandler_->Drop(static_cast<QDropEvent*>(e));
        return true;
    default:
        break;
    }
    return TNsCustomListView::ViewEvent(view, e);
}
