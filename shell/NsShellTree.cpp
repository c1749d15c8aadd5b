// The shell folder tree.
#include "shell/NsShellTree.h"

#include "shell/NsShellList.h"

#include "platform/MessageBox.h"
#include "platform/qt/Guarded.h"
#include "platform/qt/PostMessage.h"
#include "platform/shell/ItemInfo.h"
#include "platform/shell/Volumes.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>

using namespace platform::shell;
using platform::TTreeNode;

namespace {

// Counts nesting in `lock_` rather than flagging it, so a lock taken inside another keeps `lock_`
// above zero until the outer one ends. `SelectPath`, `Change` and `LocatorChanged` read `lock_` to
// tell the tree's own selection changes from outside ones.
class Lock {
public:
    explicit Lock(int& count) : count_(count) { ++count_; }
    ~Lock() { --count_; }

private:
    // Refers to the owner's counter, so a `Lock` must not outlive the object whose `lock_` it
    // holds.
    int& count_;
};

// The attribute set asked of the folder when an item is added. `GetAttributesOf` takes it in and
// overwrites it with the answer, so each call starts from a fresh copy.
constexpr std::uint32_t kAddMask = 0xF20B0000;
constexpr std::uint32_t kRefreshMask = 0xF3000000;
// Bits of `tag_`. Both may be set at once, and `TimerFired` runs each set bit's work.
constexpr int kTagSelect = 1, kTagRefresh = 2;
// The message number the watcher thread posts and `event` listens for.
constexpr int kChangeMessage = 1125;
constexpr int kTreeWatchCapacity = 1024;

} // namespace

// `baseFolder_` and `selection_` call back on every change, so assigning either one reruns
// `BaseFolderChanged` or `LocatorChanged`. The single-shot `timer_` is shared by the delayed list
// update and the delayed refresh.
TNsCustomShellTree::TNsCustomShellTree(QWidget* parent)
    : TNsCustomTreeView(parent), baseFolder_([this] { BaseFolderChanged(); }), selection_([this] { LocatorChanged(); }) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] { platform::Guarded([this] { TimerFired(); }, this); });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex& index) { platform::Guarded([&] { SelectCollapsedHolder(Model()->NodeOf(index)); }, this); });
    SetShowRoot(false);
    SetImages({[](int i) { return SystemImageList::Icon(i); }, [](int o) { return SystemImageList::Overlay(o); }, 16});
    dropHandler_ = std::make_unique<TNsDropHandler>(
        [this] { return static_cast<QAbstractScrollArea*>(this); }, [this](QPoint p, std::uint32_t, bool) { return ChooseDrop(p); },
        [](void* node, bool on) { static_cast<TTreeNode*>(node)->SetDropTarget(on); });
    // A refresh asked for during a label edit runs once the editor has closed, kept or cancelled,
    // and the view has left its editing state; the rename's own call comes before that.
    connect(itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { platform::Guarded([this] { RunPendingRefresh(); }, this); }, Qt::QueuedConnection);
}

// The watcher goes first, so no notification arrives while nodes are freed. `clearing_` makes
// `DeleteItemData` skip the per-node watch drop. The lock keeps selection changes during the clear
// from reaching `selection_`.
TNsCustomShellTree::~TNsCustomShellTree() {
    watcher_.reset();
    clearing_ = true;
    {
        Lock lock(lock_);
        Items().Clear();
    }
    if (list_) list_->SetShellTree(nullptr);
}

std::filesystem::path TNsCustomShellTree::SelectedPath() const {
    TNsShTreeData* data = SelectedData();
    // With nothing selected the result is an empty path.
    return data ? data->Path() : std::filesystem::path();
}

void TNsCustomShellTree::SelectPath(const std::filesystem::path& path) {
    // Ignored while the tree is itself writing `selection_`; otherwise the write calls
    // `LocatorChanged` through the locator's callback.
    if (lock_ < 1) selection_.SetPath(path);
}

void TNsCustomShellTree::SetBaseFolder(const TNsShellLocator& base) {
    // Ignored while loading; `Loaded` fills the tree afterwards.
    if (!loading_) baseFolder_.Assign(&base);
}

void TNsCustomShellTree::BaseFolderChanged() {
    if (HasOption(nstoAutoFill)) FillTree();
}

// Detaches the old list before attaching the new one, then hands the new list the current
// selection so it opens the same folder.
void TNsCustomShellTree::SetShellList(TNsCustomShellList* list) {
    if (list == list_) return;
    if (list_) list_->SetShellTree(nullptr);
    list_ = list;
    if (!list_) return;
    list_->SetShellTree(this);
    list_->SetFolder(selection_);
}

void TNsCustomShellTree::SetOptions(TNsShellTreeOptions options) {
    // Options are a bit set with one bit per option, so the XOR holds exactly the options that
    // changed. For example, turning drops on leaves only the `nstoOleDrop` bit set.
    const TNsShellTreeOptions changed = options ^ options_;
    options_ = options;
    // Before the view is shown the options are only stored; `HandleNeeded` applies drops and the
    // first fill then.
    if (!windowMade_) return;
    if (changed & (1u << nstoOleDrop)) viewport()->setAcceptDrops(HasOption(nstoOleDrop));
    if (changed & (1u << nstoDynamicRefresh)) {
        if (HasOption(nstoDynamicRefresh)) StartWatching();
        else if (watcher_) watcher_->RemoveAll(), slots_.clear();
    }
}

void TNsCustomShellTree::Loaded() {
    loading_ = false;
    if (HasOption(nstoAutoFill)) {
        FillTree();
        if (list_) list_->SetFolder(selection_);
    }
}

// Runs once per view; it fills only when no other path has filled the tree yet.
void TNsCustomShellTree::HandleNeeded() {
    if (windowMade_) return;
    windowMade_ = true;
    viewport()->setAcceptDrops(HasOption(nstoOleDrop));
    if (!loading_ && HasOption(nstoAutoFill) && !Items().GetFirstNode()) {
        FillTree();
        if (list_) list_->SetFolder(selection_);
    }
}

bool TNsCustomShellTree::event(QEvent* e) {
    if (e->type() == platform::MessageEventType(kChangeMessage)) {
        const auto* m = static_cast<platform::MessageEvent*>(e);
        // Notifications from a watcher generation other than the current one are dropped, as are
        // any arriving with no watcher.
        if (!watcher_ || m->Generation() != watcher_->Generation()) return true;
        // A pending `renameSuppress_` swallows exactly one notification. During a drag the
        // notification is dropped but the flag is still cleared.
        if (renameSuppress_ || dragging_) {
            renameSuppress_ = false;
            return true;
        }
        // Restarting the timer on each notification merges a burst into one refresh: 400 ms after
        // the last change while focused, 2000 ms otherwise.
        timer_.stop();
        tag_ |= kTagRefresh;
        timer_.start(hasFocus() ? 400 : 2000);
        return true;
    }
    if (e->type() == QEvent::Show) HandleNeeded();
    return TNsCustomTreeView::event(e);
}

// ---- filling --------------------------------------------------------------------------------

unsigned TNsCustomShellTree::EnumFlags() const {
    return SHCONTF_FOLDERS | (HasOption(nstoIncludeNonFolders) ? SHCONTF_NONFOLDERS : 0) |
           (HasOption(nstoShowHidden) ? SHCONTF_INCLUDEHIDDEN : 0);
}

// A fill asked for during a drag or a label edit only sets `refreshPending_`; `RunPendingRefresh`
// later runs it as a `Refresh`.
void TNsCustomShellTree::FillTree() {
    if (dragging_ || IsEditing()) {
        refreshPending_ = true;
        return;
    }
    TNsWaitCursor wait;
    {
        // Under the lock, clearing the selection does not move `selection_`. With `clearing_` set,
        // the freed nodes skip one-by-one watch removal because all watches go at once just after.
        Lock lock(lock_);
        SetSelected(nullptr);
        clearing_ = true;
        Items().Clear();
        clearing_ = false;
        slots_.clear();
        if (watcher_) watcher_->RemoveAll();
    }
    ShellFolderPtr root;
    CheckShell(PidlBindToFolder(baseFolder_.Pidl(), root));
    AddChildNodes(root, nullptr);
    // With `immediate_` set, the selection made next is passed to the list at once rather than
    // after the keyboard delay.
    immediate_ = true;
    if (!selection_.Pidl().IsNil()) LocatorChanged();
    else SetSelected(Items().GetFirstNode());
}

int TNsCustomShellTree::DoAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, std::uint32_t attributes, const ItemIdList& item) {
    // A handler leaves `result` at -1 or sets a value. Only 0 vetoes the item in `AddTreeItem`;
    // every other value lets it through.
    int result = -1;
    if (OnAddItem) OnAddItem(this, folder, parent, attributes, item, result);
    return result;
}

void TNsCustomShellTree::AddTreeItem(const ShellFolderPtr& folder, TTreeNode* parent, const ItemIdList& item) {
    std::uint32_t attrs = kAddMask;
    // An item gone between the listing and this look (busy folders) is skipped, in a fill as in a refresh.
    if (Failed(folder->GetAttributesOf({item}, attrs))) return;
    // Without virtual folders, only file-system items or their ancestors are shown.
    if (!HasOption(nstoVirtualFolders) && !(attrs & (SFGAO_FILESYSTEM | SFGAO_FILESYSANCESTOR))) return;
    TNsShTreeData* parentData = DataOf(parent);
    if (DoAddItem(folder, parentData->AbsolutePidl(), attrs, item) == 0) return;
    TTreeNode* node = Items().AddChild(parent, GetDisplayName(folder, item, dnInFolder));
    // With files shown, either flag gives an expander. With folders only, both must be set: a
    // folder whose `SFGAO_HASSUBFOLDER` is clear holds files alone and shows none.
    const bool hasChildren = HasOption(nstoIncludeNonFolders) ? (attrs & (SFGAO_HASSUBFOLDER | SFGAO_FOLDER)) != 0
                                                               : (attrs & SFGAO_HASSUBFOLDER) && (attrs & SFGAO_FOLDER);
    node->SetHasChildren(hasChildren);
    if (attrs & SFGAO_SHARE) node->SetOverlayIndex(SystemImageList::kOverlayShare);
    else if (attrs & SFGAO_LINK) node->SetOverlayIndex(SystemImageList::kOverlayLink);
    if (attrs & SFGAO_HIDDEN) node->SetCut(true);
    // The tree owns the node's data; `DeleteItemData` frees it.
    node->SetData(new TNsShTreeData(this, parentData, item));
    if (OnInsertItem) OnInsertItem(this, node);
}

void TNsCustomShellTree::SortChildren(TTreeNode* node) {
    TNsShTreeData* data = DataOf(node);
    // Children are ordered by their parent folder's `CompareIDs` on column 0. Nodes without data
    // compare equal, and nothing is sorted when the node has no folder.
    const ShellFolderPtr folder = data ? data->ShellFolder() : nullptr;
    if (!folder) return;
    node->CustomSort([&](TTreeNode* a, TTreeNode* b) {
        TNsShTreeData *da = DataOf(a), *db = DataOf(b);
        return da && db ? folder->CompareIDs(0, da->RelativePidl(), db->RelativePidl()) : 0;
    });
}

void TNsCustomShellTree::AddChildNodes(const ShellFolderPtr& folder, TTreeNode* parent) {
    // A null parent means a fresh fill: the root node for the base folder is built first, and a
    // nil base becomes the empty list.
    if (!parent) {
        const ItemIdList base = baseFolder_.Pidl().IsNil() ? ItemIdList::Empty() : baseFolder_.Pidl();
        HResult hr = S_OK;
        QString caption;
        // For a base of more than one item, the name is asked of its parent folder. For example, a
        // three-item base binds the first two items and names the last one in there. A base of one
        // item or none is named with no folder.
        if (base.Count() > 1) {
            ShellFolderPtr up;
            TNsIdListArray array(base);
            hr = PidlBindToFolder(array.Parent(1), up);
            if (Succeeded(hr)) caption = GetDisplayName(up, base.Last(), dnInFolder, &hr);
        } else {
            caption = GetDisplayName(nullptr, base, dnInFolder, &hr);
        }
        // A naming failure is reported, yet the root is still added, with whatever caption was
        // returned.
        if (Failed(hr)) platform::ShowMessageBox(HResultText(hr), QApplication::applicationName().toStdString(), platform::MsgBoxButtons::OK);
        parent = Items().AddChild(nullptr, caption);
        parent->SetImageIndex(PidlIconIndex(base, SHGFI_SMALLICON));
        parent->SetSelectedIndex(PidlIconIndex(base, SHGFI_SMALLICON | SHGFI_OPENICON));
        parent->SetData(new TNsShTreeData(this, nullptr, base, folder));
    }
    std::vector<ItemIdList> items;
    // On a failed enumeration the node keeps an expander, so a later expand tries again. `EAbort`
    // then leaves the fill or expand.
    if (!folder || Failed(folder->EnumObjects(EnumFlags(), items))) {
        parent->SetHasChildren(true);
        throw platform::EAbort();
    }
    for (const ItemIdList& item : items) AddTreeItem(folder, parent, item);
    // A folder that yielded no shown items loses its expander.
    if (parent->Count() == 0) parent->SetHasChildren(false);
    SortChildren(parent);
    // Only the root is opened here; other nodes open when the user or `LocatorChanged` expands
    // them.
    if (!parent->Parent()) parent->Expand(false);
    // Each filled folder is watched, since the tree now holds its children.
    Watch(parent);
    if (OnFillComplete) OnFillComplete(this);
}

// ---- images, expansion, editing -------------------------------------------------------------

void TNsCustomShellTree::GetImageIndex(TTreeNode* node) {
    // An index of 0 means not yet looked up; the icon is fetched on first need and kept.
    if (node->ImageIndex() == 0)
        if (TNsShTreeData* d = DataOf(node)) node->SetImageIndex(PidlIconIndex(d->AbsolutePidl(), SHGFI_SMALLICON));
}

void TNsCustomShellTree::GetSelectedIndex(TTreeNode* node) {
    if (node->SelectedIndex() == 0)
        if (TNsShTreeData* d = DataOf(node)) node->SetSelectedIndex(PidlIconIndex(d->AbsolutePidl(), SHGFI_SMALLICON | SHGFI_OPENICON));
}

bool TNsCustomShellTree::CanExpand(TTreeNode* node) {
    if (loading_) return false;
    if (!TNsCustomTreeView::CanExpand(node)) return false;
    // No children but an expander means the folder was never enumerated, so the first expand fills
    // it. A node whose folder has no children after filling is not filled again.
    if (node->Count() == 0 && node->HasChildren())
        if (TNsShTreeData* d = DataOf(node)) {
            TNsWaitCursor wait;
            AddChildNodes(d->ShellFolder(), node);
        }
    return true;
}

// `*` leaves links to folders closed: one that leads back above itself would have it open the same
// folders again and again without end.
bool TNsCustomShellTree::ExpandAllEnters(TTreeNode* node) {
    TNsShTreeData* d = DataOf(node);
    // Nodes without data and the root (empty relative list) are always entered.
    return !d || d->RelativePidl().IsNilOrEmpty() || !d->RelativePidl().LastItem().IsLink();
}

bool TNsCustomShellTree::CanEdit(TTreeNode* node) {
    TNsShTreeData* d = DataOf(node);
    return d && d->CanRename() && TNsCustomTreeView::CanEdit(node);
}

// After a rename, every descendant's cached data is reset, since each was built beneath the
// renamed node.
void TNsCustomShellTree::ResetSubtree(TTreeNode* node) {
    for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) {
        if (TNsShTreeData* d = DataOf(c)) d->ResetCache();
        ResetSubtree(c);
    }
}

void TNsCustomShellTree::Edit(TTreeNode* node, QString text) {
    TNsShTreeData* d = DataOf(node);
    const ShellFolderPtr parent = d ? d->ParentFolder() : nullptr;
    // Nodes with no parent folder, such as the root, get the plain label edit without any rename
    // on disk.
    if (!parent) return TNsCustomTreeView::Edit(node, text);
    // A label left as it was renames nothing: the name keeps its bytes, which its text need not carry.
    if (text == node->Text()) return;
    TNsWaitCursor wait;
    ItemIdList renamed;
    {
        // The lock keeps the `selection_` and list updates below from walking the tree again
        // through `LocatorChanged`.
        Lock lock(lock_);
        // On failure the label is left as it was: the base `Edit` is never reached.
        if (Failed(parent->SetNameOf(FormWindow(this) ? FormWindow(this) : this, d->RelativePidl(), text, renamed))) return;
        // Only a rename on disk brings a notification of our own to ignore; another must show.
        renameSuppress_ = renamed.LastItem().bytes != d->RelativePidl().LastItem().bytes;
        // The folder's watch stays: it follows the folder itself under its new name.
        d->SetPidl(renamed);
        ResetSubtree(node);
        selection_.SetPidl(d->AbsolutePidl());
        if (list_) list_->Folder().SetPidl(d->AbsolutePidl());
    }
    // Runs a refresh deferred during the edit now; this is the rename's call that the
    // constructor's comment refers to.
    RunPendingRefresh();
    // The base call sets the node's label to the new text.
    TNsCustomTreeView::Edit(node, text);
}

// ---- selection ------------------------------------------------------------------------------

void TNsCustomShellTree::FollowSelection(TNsShTreeData* data) {
    {
        // Locked so that moving `selection_` does not call `LocatorChanged` and reselect in the
        // tree.
        Lock lock(lock_);
        selection_.SetPidl(data->AbsolutePidl());
    }
    if (list_) list_->Folder().SetPidl(data->AbsolutePidl());
}

void TNsCustomShellTree::Change(TTreeNode* node) {
    TNsShTreeData* data = DataOf(node);
    // While locked or loading, the tree's own selection changes only update `selection_`, under a
    // nested lock. Neither the list nor the base handler hears of them.
    if (lock_ > 0 || loading_) {
        if (data) {
            Lock lock(lock_);
            selection_.SetPidl(data->AbsolutePidl());
        }
        return;
    }
    TNsCustomTreeView::Change(node);
    if (!data) return;
    if (immediate_ || !list_) {
        FollowSelection(data);
        immediate_ = false;
        return;
    }
    // Keyboard moves: the list follows when the selection rests.
    timer_.stop();
    tag_ |= kTagSelect;
    timer_.start(500);
}

void TNsCustomShellTree::LocatorChanged() {
    TTreeNode* node = Items().GetFirstNode();
    // Does nothing before a fill, or while the tree is moving `selection_` itself.
    if (!node || lock_ > 0) return;
    immediate_ = true;
    const ItemIdList target = selection_.Pidl();
    const int baseCount = baseFolder_.Pidl().Count();
    // Walks the levels of the target below the base. For example, with a base of 1 item and a
    // target of 3, it looks for target items 1 and 2 under the root, then under the node found. A
    // target not deeper than the base selects the root.
    if (!target.IsNil() && target.Count() > baseCount) {
        TNsIdListArray items(target);
        const bool expandLast = list_ && list_->HasOption(nsloHideFoldersWhenLinkedToTree);
        for (int i = baseCount; i < target.Count(); ++i) {
            TNsShTreeData* d = DataOf(node);
            const ShellFolderPtr folder = d ? d->ShellFolder() : nullptr;
            if (!folder) break;
            // Expanding an unenumerated node fills it through `CanExpand`, so its children can be
            // searched.
            if (node->Count() == 0 && node->HasChildren()) node->Expand(false);
            const ItemIdList& wanted = items.Item(i);
            TTreeNode* found = nullptr;
            for (TTreeNode* c = node->GetFirstChild(); c && !found; c = c->GetNextSibling())
                if (DataOf(c) && folder->CompareIDs(0, DataOf(c)->RelativePidl(), wanted) == 0) found = c;
            // At the first missing level the walk stops, and the deepest node found is selected.
            if (!found) break;
            node->Expand(false);
            node = found;
        }
        // When the list hides folders, the final node is opened so its subfolders still show in
        // the tree.
        if (expandLast) node->Expand(false);
    }
    SetSelected(node);
    node->MakeVisible();
    immediate_ = false;
}

// Collapsing a node that holds the selection selects that node, as the common tree control does: a
// selection left inside would be hidden, and the next arrow key would start from the first root.
void TNsCustomShellTree::SelectCollapsedHolder(TTreeNode* collapsed) {
    // Acts only on a real collapse, and only when the selection lies strictly below the collapsed
    // node; a selected node that is itself collapsed stays.
    if (!collapsed || collapsed->Expanded()) return;
    TTreeNode* selected = Selected();
    for (TTreeNode* p = selected ? selected->Parent() : nullptr; p; p = p->Parent())
        if (p == collapsed) {
            immediate_ = true;
            SetSelected(collapsed);
            immediate_ = false;
            return;
        }
}

// Both just move `selection_`, whose callback runs `LocatorChanged` to find and select the node.
void TNsCustomShellTree::WalkSelectionTo(const ItemIdList& folder) { selection_.SetPidl(folder); }
void TNsCustomShellTree::SelectFolder(const ItemIdList& folder) { selection_.SetPidl(folder); }

void TNsCustomShellTree::SelectAncestor(int levels) {
    TTreeNode* node = Selected();
    // Climbs at most `levels` parents and stops at the root. For example, 2 levels from a child of
    // the root ends at the root. A `levels` of 0 or less reselects the current node.
    for (int i = 0; node && node->Parent() && i < levels; ++i) node = node->Parent();
    if (!node) return;
    // `immediate_` makes the reselection reach the list at once; `Change` clears it after
    // following.
    immediate_ = true;
    SetSelected(node);
}

void TNsCustomShellTree::CarryOutPendingAction() {
    // Runs any waiting refresh or list update now instead of after the delay.
    if (timer_.isActive()) TimerFired();
}

void TNsCustomShellTree::TimerFired() {
    timer_.stop();
    // The tag holds both kinds of work: a change notification during a keyboard pause must not
    // cost the list its folder, nor a key the refresh.
    const int tag = tag_;
    tag_ = 0;
    if (tag & kTagRefresh) Refresh();
    if (tag & kTagSelect)
        if (TNsShTreeData* d = SelectedData()) FollowSelection(d);
}

// ---- refresh and watching -------------------------------------------------------------------

void TNsCustomShellTree::Refresh() {
    // Deferred like `FillTree` during a drag or a label edit, and done by a full fill when the
    // tree is empty.
    if (dragging_ || IsEditing()) {
        refreshPending_ = true;
        return;
    }
    if (!Items().GetFirstNode()) return FillTree();
    TNsWaitCursor wait;
    TTreeNode* const before = Selected();
    TTreeNode* remembered = before;
    {
        // The selection is cleared and set back under the lock, so neither step reaches
        // `selection_` or the list. `RefreshNode` moves `remembered` up to the nearest surviving
        // ancestor if the selected folder vanished.
        Lock lock(lock_);
        SetSelected(nullptr);
        RefreshNode(Items().GetFirstNode(), remembered);
        // The same folder selected again is no change: the program's caption and list stay.
        if (remembered == before) SetSelected(remembered);
    }
    // Only a changed selection is passed on, at once, with `immediate_`.
    if (remembered == before) return;
    immediate_ = true;
    SetSelected(remembered);
    immediate_ = false;
}

namespace {

// True when `node` is `ancestor` or lies below it; a null `node` gives false.
bool IsSelfOrBelow(const TTreeNode* node, const TTreeNode* ancestor) {
    for (; node; node = node->Parent())
        if (node == ancestor) return true;
    return false;
}

} // namespace

void TNsCustomShellTree::RefreshNode(TTreeNode* node, TTreeNode*& remembered) {
    TNsShTreeData* data = DataOf(node);
    const ShellFolderPtr folder = data ? data->ShellFolder() : nullptr;
    // Only folders whose children are loaded are compared against disk. The remembered node is
    // also compared even when empty, so a selected folder that gained items shows them.
    if (folder && (node->Count() > 0 || node == remembered)) {
        std::vector<ItemIdList> kept;
        std::vector<TTreeNode*> children;
        // The children are copied first, because deleting a child changes the sibling chain being
        // walked.
        for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
        for (TTreeNode* child : children) {
            TNsShTreeData* cd = DataOf(child);
            std::uint32_t attrs = kRefreshMask;
            // A successful attribute query counts the child as still present. Its expander is
            // recomputed only while its own children are unloaded.
            if (cd && Succeeded(folder->GetAttributesOf({cd->RelativePidl()}, attrs))) {
                kept.push_back(cd->RelativePidl());
                if (child->Count() == 0) child->SetHasChildren((attrs & SFGAO_HASSUBFOLDER) && (attrs & SFGAO_FOLDER));
                continue;
            }
            // The child is gone, and with it any selected folder below it.
            if (IsSelfOrBelow(remembered, child)) remembered = node;
            // Removing the last child also closes the node and drops its expander, so no empty
            // open branch remains.
            if (node->Count() == 1) {
                node->Collapse(false);
                node->DeleteChildren();
                node->SetHasChildren(false);
            } else {
                child->Delete();
            }
        }
        // New items, found among the kept ones by a binary search over their order.
        auto less = [&](const ItemIdList& a, const ItemIdList& b) { return folder->CompareIDs(0, a, b) < 0; };
        std::sort(kept.begin(), kept.end(), less);
        std::vector<ItemIdList> items;
        bool added = false;
        if (Succeeded(folder->EnumObjects(EnumFlags(), items)))
            for (const ItemIdList& item : items)
                if (!std::binary_search(kept.begin(), kept.end(), item, less)) {
                    const int before = node->Count();
                    AddTreeItem(folder, node, item);
                    // `AddTreeItem` may skip an item, so only a real rise in the count triggers a
                    // re-sort.
                    added = added || node->Count() > before;
                }
        if (added) SortChildren(node);
    }
    std::vector<TTreeNode*> children;
    // Taken after any additions, so the new children are visited too, though empty ones change
    // nothing.
    for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) children.push_back(c);
    for (TTreeNode* c : children) RefreshNode(c, remembered);
}

// Rebuilds every watch: the root and each node with loaded children, the same set `AddChildNodes`
// watches.
void TNsCustomShellTree::StartWatching() {
    if (watcher_) watcher_->RemoveAll();
    slots_.clear();
    std::function<void(TTreeNode*)> walk = [&](TTreeNode* node) {
        if (node->Count() > 0 || !node->Parent()) Watch(node);
        for (TTreeNode* c = node->GetFirstChild(); c; c = c->GetNextSibling()) walk(c);
    };
    if (TTreeNode* root = Items().GetFirstNode()) walk(root);
}

// Watches a folder whose children the tree holds (not on removable or optical drives).
void TNsCustomShellTree::Watch(TTreeNode* node) {
    TNsShTreeData* data = DataOf(node);
    // `slots_` is keyed by the node's data, so a folder is watched at most once.
    if (!HasOption(nstoDynamicRefresh) || !data || slots_.count(data)) return;
    const std::string path = data->Path().native();
    // Items with no file-system path, such as virtual folders, cannot be watched.
    if (path.empty()) return;
    const int drive = DriveType(path);
    if (drive == DRIVE_REMOVABLE || drive == DRIVE_CDROM) return;
    // The watcher thread is made at the first watch, posting `kChangeMessage` to this view.
    if (!watcher_) watcher_ = std::make_unique<TChangeHandlerThread>(this, kChangeMessage, kTreeWatchCapacity);
    // Folder renames and creations are always watched; file names only when files are shown in the
    // tree.
    const unsigned filter = FILE_NOTIFY_CHANGE_DIR_NAME | (HasOption(nstoIncludeNonFolders) ? FILE_NOTIFY_CHANGE_FILE_NAME : 0);
    int slot = -1;
    // A failed `AddWatch` records no slot, so a later `Watch` call for the same folder tries
    // again.
    if (watcher_->AddWatch(path, filter, slot, false)) slots_[data] = slot;
}

// A no-op for data that has no watch, null included.
void TNsCustomShellTree::DropWatch(TNsShTreeData* data) {
    const auto it = slots_.find(data);
    if (it == slots_.end()) return;
    if (watcher_) watcher_->RemoveSlot(it->second);
    slots_.erase(it);
}

void TNsCustomShellTree::DeleteItemData(TTreeNode* node) {
    TNsShTreeData* data = DataOf(node);
    // During a clear the watches are removed in bulk by the caller, so the per-node drop is
    // skipped.
    if (!clearing_) DropWatch(data);
    // The handler sees the data before it is freed.
    if (OnDeleteItem) OnDeleteItem(this, node, data);
    node->SetData(nullptr);
    delete data;
}

void TNsCustomShellTree::RunPendingRefresh() {
    if (!refreshPending_) return;
    // The flag is cleared before `Refresh` runs, so a refresh deferred again sets it anew.
    refreshPending_ = false;
    Refresh();
}

// ---- verbs, keys, menus ---------------------------------------------------------------------

HResult TNsCustomShellTree::InvokeVerbOnNode(TTreeNode* node, const QString& verb) {
    TNsShTreeData* d = DataOf(node);
    const ShellFolderPtr parent = d ? d->ParentFolder() : nullptr;
    // `S_FALSE` for nodes without a parent folder, such as the root.
    if (!parent) return S_FALSE;
    ContextMenu menu(parent, {d->RelativePidl()});
    // A rename verb turns into an in-place label edit of the node rather than a shell dialog.
    menu.OnRename = [node] { node->EditText(); };
    return InvokeVerb(FormWindow(this), menu, verb);
}

void TNsCustomShellTree::keyPressEvent(QKeyEvent* e) {
    TNsCustomTreeView::keyPressEvent(e);
    // The base handler always runs first. The extra keys are skipped while the label editor is
    // open or the option is off.
    if (!HasOption(nstoDefaultKeyHandling) || IsEditing()) return;
    const std::uint16_t sc = NsShortCutOf(e);
    // A result of 0 means the key combination maps to no shortcut.
    if (sc == 0) return;
    TTreeNode* node = Selected();
    if (sc == NsTextToShortCut("F2")) {
        if (node) node->EditText();
    } else if (sc == NsTextToShortCut("F5")) {
        Refresh();
    } else if (node) {
        const std::pair<const char*, const char*> verbs[] = {{"Del", "delete"}, {"Ctrl+X", "cut"}, {"Ctrl+C", "copy"}, {"Ctrl+V", "paste"}};
        // The verb's result is ignored.
        for (const auto& [key, verb] : verbs)
            if (sc == NsTextToShortCut(key)) InvokeVerbOnNode(node, verb);
    }
}

// Blocks until the menu closes; returns the chosen action, or null when it is dismissed.
QAction* TNsCustomShellTree::TrackPopupMenu(QMenu* menu, QPoint globalPoint) { return menu->exec(globalPoint); }

bool TNsCustomShellTree::ShellContextMenu(TTreeNode* node, QPoint point) {
    TNsShTreeData* d = DataOf(node);
    const ShellFolderPtr parent = d ? d->ParentFolder() : nullptr;
    // Roots, nodes without a parent folder and disabled menus get no shell menu, and the call
    // returns false.
    if (!HasOption(nstoContextMenus) || !parent || d->RelativePidl().IsNilOrEmpty()) return false;
    // A refresh while the menu is open may free the node: the menu keeps the folder's lists, and
    // what it does to the node it does to the node found again.
    const ItemIdList absolute = d->AbsolutePidl();
    std::unique_ptr<ContextMenu> menu;
    std::unique_ptr<QMenu> popup;
    BuildContextMenu(FormWindow(this), parent, {d->RelativePidl()}, menu, popup, CMF_EXPLORE, kFirstMenuCommand);
    menu->OnRename = [this, absolute] {
        if (TTreeNode* again = NodeOf(absolute)) again->EditText();
    };
    TNsMenuDriver driver(popup.get(), menu.get(), [this](const QString& hint) {
        if (OnPopupHint) OnPopupHint(this, hint);
    });
    // The node is marked while the menu is open. The mark is cleared on the node found again by
    // its absolute list, since the original node may be gone.
    node->SetDropTarget(true);
    QAction* chosen = TrackPopupMenu(popup.get(), viewport()->mapToGlobal(point));
    if (TTreeNode* again = NodeOf(absolute)) again->SetDropTarget(false);
    // Each action's data holds its command number. A dismissed menu passes 0.
    CarryOutMenuChoice(FormWindow(this), parent, *menu, chosen ? chosen->data().toInt() : 0);
    return true;
}

TTreeNode* TNsCustomShellTree::NodeOf(const ItemIdList& absolute) {
    // Down the branch whose lists begin the wanted one.
    for (TTreeNode* node = Items().GetFirstNode(); node;) {
        TNsShTreeData* d = DataOf(node);
        const int count = d ? d->AbsolutePidl().Count() : 0;
        if (d && ComparePidls(d->AbsolutePidl(), absolute.First(count)) == 0) {
            if (count == absolute.Count()) return node;
            node = node->GetFirstChild();
        } else {
            node = node->GetNextSibling();
        }
    }
    return nullptr;
}

// ---- drag and drop --------------------------------------------------------------------------

void TNsCustomShellTree::mousePressEvent(QMouseEvent* e) {
    pressPoint_ = e->position().toPoint();
    pressButton_ = e->button();
    // A left click on a node sets `immediate_`, so the selection it makes reaches the list without
    // the keyboard delay.
    if (e->button() == Qt::LeftButton && GetNodeAt(pressPoint_.x(), pressPoint_.y())) immediate_ = true;
    TNsCustomTreeView::mousePressEvent(e);
    // A click on the node already selected changes nothing; the next keyboard move waits as usual.
    immediate_ = false;
}

void TNsCustomShellTree::mouseMoveEvent(QMouseEvent* e) {
    // A drag starts only from a left or right press that began on a node, with that button still
    // held.
    if (HasOption(nstoOleDrag) && (pressButton_ == Qt::LeftButton || pressButton_ == Qt::RightButton) && (e->buttons() & pressButton_) &&
        GetNodeAt(pressPoint_.x(), pressPoint_.y())) {
        // Before the move is long enough to drag, the view must not select the node it crosses.
        if ((e->position().toPoint() - pressPoint_).manhattanLength() < QApplication::startDragDistance()) return;
        TTreeNode* node = GetNodeAt(pressPoint_.x(), pressPoint_.y());
        TNsShTreeData* d = DataOf(node);
        const ShellFolderPtr parent = d ? d->ParentFolder() : nullptr;
        const Qt::MouseButton button = pressButton_;
        // The press is used up, so one press starts at most one drag.
        pressButton_ = Qt::NoButton;
        if (parent) {
            immediate_ = false;
            dragging_ = true;
            dragNode_ = node;
            if (button == Qt::RightButton) rightDragStarted_ = true;
            // `DoDragDrop` returns only when the drag ends; `dragging_` makes refreshes and change
            // notifications wait or be dropped until then.
            DoDragDrop(this, NewShellDataObject(parent, {d->RelativePidl()}), AllowedEffects(parent, {d->RelativePidl()}), button);
            dragging_ = false;
            // The drag loop took the button's release, which the view never sees.
            EndMousePress();
            dragNode_ = nullptr;
            // A refresh deferred during the drag runs now.
            RunPendingRefresh();
            return;
        }
    }
    TNsCustomTreeView::mouseMoveEvent(e);
}

TNsDropChoice TNsCustomShellTree::ChooseDrop(QPoint point) {
    TNsDropChoice choice;
    TTreeNode* node = GetNodeAt(point.x(), point.y());
    TNsShTreeData* d = DataOf(node);
    // Any node except the root may take a drop. The node is highlighted even when no drop target
    // could be got for it.
    if (d && node->Parent()) {
        std::unique_ptr<platform::shell::DropTarget> target;
        if (Succeeded(d->DropTarget(FormWindow(this), target))) choice.target = std::move(target);
        choice.highlight = node;
        return choice;
    }
    // A root or no node: no drop, and the node the drag started from stays marked.
    choice.fixedEffect = DROPEFFECT_NONE;
    choice.highlight = dragNode_;
    choice.highlightAlways = true;
    return choice;
}

// All four drag events are passed to `dropHandler_`, which consults `ChooseDrop` for the node
// under the pointer.
void TNsCustomShellTree::dragEnterEvent(QDragEnterEvent* e) { dropHandler_->DragEnter(e); }
void TNsCustomShellTree::dragMoveEvent(QDragMoveEvent* e) { dropHandler_->DragMove(e); }
void TNsCustomShellTree::dragLeaveEvent(QDragLeaveEvent*) { dropHandler_->DragLeave(); }
void TNsCustomShellTree::dropEvent(QDropEvent* e) { dropHandler_->Drop(e); }
