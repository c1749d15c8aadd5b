#pragma once
// The shell file list: one shell folder's items that pass the file masks (folders always stay),
// with name, size, type and modification time (or the folder's own detail columns), sorted by a
// clicked column, opened, renamed, dragged and dropped, with the shell's context menu and verbs,
// refreshed when the folder changes on disk.
#include "shell/ChangeHandlerThread.h"
#include "shell/ShellDragDrop.h"
#include "shell/ShellItems.h"
#include "shell/CustomDrawViews.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TNsCustomShellTree;

enum TNsShellListOption {
    nsloAutoFill,
    nsloNonFilesystemAncestors,
    nsloDesignInteractive,
    nsloDefaultKeyHandling,
    nsloContextMenus,
    nsloDontChangeFolder,
    nsloDontGoBelowBase,
    nsloDynamicRefresh,
    nsloHideFoldersWhenLinkedToTree,
    nsloOleDrag,
    nsloOleDrop,
    nsloFolderContextMenu,
    nsloShowHidden,
};
// A set of TNsShellListOption as bits (1 << option).
using TNsShellListOptions = std::uint16_t;
constexpr TNsShellListOptions kDefaultShellListOptions = 7835;

// The messages the shell controls get: a watched folder changed.
constexpr int kChangeNotifyMessage = 1125;

class TNsCustomShellList : public TNsCustomListView, public TNsShListOwner {
public:
    explicit TNsCustomShellList(QWidget* parent = nullptr);
    ~TNsCustomShellList() override;

    // Masks separated by ';' ("*.png;*.jpg"); setting a new text rebuilds the masks and refills.
    QString FileFilter() const { return fileFilter_; }
    void SetFileFilter(const QString& filter);
    TNsShellLocator& Folder() { return folder_; }
    void SetFolder(const TNsShellLocator& folder) { folder_.Assign(&folder); }
    TNsShellListOptions Options() const { return options_; }
    void SetOptions(TNsShellListOptions options);
    bool HasOption(TNsShellListOption option) const { return (options_ >> option) & 1; }
    TNsCustomShellTree* ShellTree() const { return tree_; }
    // Set by the tree when it links this list.
    void SetShellTree(TNsCustomShellTree* tree) { tree_ = tree; }
    // +n ascending by column n - 1, -n descending, 0 the OnCompare event.
    int SortColumn() const { return sortColumn_; }

    // Whether a fill still runs: a folder of more than kSyncFillLimit entries is read off the GUI
    // thread and its items arrive in pieces; OnFillComplete fires when the last is in.
    bool Filling() const { return fill_ != nullptr; }
    static constexpr int kSyncFillLimit = 2000;

    TNsShListData* SelectedData() const;
    HResult InvokeVerbOnSelection(const QString& verb);
    HResult InvokeVerbOnFolder(const QString& verb);
    void Refill();
    void Refresh();
    void OpenSelection();
    void GoUp(int levels);
    // Ends the loading phase of a list built in code.
    void Loaded();
    // The list has its window (its first show, or asked for).
    void HandleNeeded();
    bool HandleAllocated() const { return windowMade_; }

    std::function<void(TNsCustomShellList* sender, const ShellFolderPtr& folder, int& result, std::uint32_t attributes,
                       const ItemIdList& item, const ItemIdList& parent)>
        OnAddItem;
    std::function<void(TNsCustomShellList* sender, platform::TListItem* item, TNsShListData* data)> OnDeleteItem;
    std::function<void(TNsCustomShellList* sender)> OnFillComplete;
    std::function<void(TNsCustomShellList* sender)> OnFolderChanged;
    std::function<void(TNsCustomShellList* sender, bool& handled)> OnDblClickOpen;
    std::function<void(TNsCustomShellList* sender, const QString& hint)> OnPopupHint;
    std::function<void(platform::TListItem* a, platform::TListItem* b, int& compare)> OnCompare;

    // TNsShListOwner
    ShellFolderPtr ListFolder() override { return shellFolder_; }
    const ItemIdList& ListPidl() override { return folderPidl_; }
    bool FolderDetail(const ItemIdList& relative, int column, QString& text) override;

protected:
    virtual int DoAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, std::uint32_t attributes, const ItemIdList& item);
    virtual void FillList(const ShellFolderPtr& folder, const ItemIdList& absolute);
    virtual void BuildFilterList();
    virtual bool PassesFilter(const QString& name, std::uint32_t attributes);
    virtual void ClearFilterList() { nameList_.reset(); }
    // Shows a popup menu at a screen point and returns the chosen action (tests replace it).
    virtual QAction* TrackPopupMenu(QMenu* menu, QPoint globalPoint);

    QString GetDisplayText(platform::TListItem* item, int column) override;
    int GetImageIndex(platform::TListItem* item) override;
    bool CanEdit(platform::TListItem* item) override;
    void Edit(platform::TListItem* item, QString text) override;
    void Delete(platform::TListItem* item) override;
    void ColumnClick(int column) override;
    bool ViewEvent(QAbstractItemView* view, QEvent* event) override;
    bool ShellContextMenu(QPoint point) override;
    bool event(QEvent* event) override;

private:
    static TNsShListData* DataOf(platform::TListItem* item) { return item ? static_cast<TNsShListData*>(item->Data()) : nullptr; }
    std::vector<TNsShListData*> SelectedDatas() const;
    std::vector<ItemIdList> SelectedPidls() const;
    void FolderChanged();
    void RebuildMasks();
    unsigned EnumFlags() const;
    // The item's attributes when the list takes it; 0 when it does not.
    bool ShouldAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, const ItemIdList& item, std::uint32_t& attributes);
    // The same, for an item whose attributes are read.
    bool AcceptItem(const ShellFolderPtr& folder, const ItemIdList& parent, const ItemIdList& item, std::uint32_t attributes);
    struct FillJob;
    void StartFillJob(const ShellFolderPtr& folder);
    // Adds the job's items in pieces of at most a few tens of milliseconds (all at once when
    // asked); true when the last is in.
    bool ContinueFill(const std::shared_ptr<FillJob>& job, bool all);
    void FinishFill(const std::shared_ptr<FillJob>& job);
    // The next piece of the background fill with this number, when it is still the current one.
    void FillPiece(std::uint64_t id);
    void StopFill();
    bool FilterApplies(const std::string& path) const;
    void AddItems(std::vector<std::pair<ItemIdList, std::uint32_t>>& accepted);
    void SetupColumns();
    void ApplyDefaultWidths();
    void SaveWidths();
    void ApplySharedWidths();
    void Sort();
    bool ShowsTrash() const;
    void StartWatching();
    void ChangeNotified(std::uint64_t generation, int slot);
    void TimerFired();
    // Opens an item; the tree's pending action has run (it may free items).
    void OpenItem(platform::TListItem* item);
    // Edits the label of an item of folder, when the list still shows it.
    void EditLabelOf(const ItemIdList& folder, const ItemIdList& relative);
    // Invokes the default command of the context menu of items of folder.
    void InvokeDefault(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items);
    // By value: the items, whose lists the caller may pass, go first.
    void EnterFolder(ItemIdList absolute);
    bool HandleKey(QKeyEvent* key);
    void StartDrag(QAbstractItemView* view, Qt::MouseButton button);
    TNsDropChoice ChooseDrop(QPoint point, bool drop);
    void RunPendingRefresh();

    TNsShellLocator folder_;
    ShellFolderPtr shellFolder_;
    ItemIdList folderPidl_;
    int columnMode_ = 0;
    bool widthsKnown_ = false;
    TNsShellListOptions options_ = kDefaultShellListOptions;
    std::unique_ptr<std::set<QString>> nameList_;
    QString fileFilter_;
    QStringList masks_;
    QTimer timer_;
    std::shared_ptr<FillJob> fill_;
    std::uint64_t fillCount_ = 0;
    std::thread fillThread_;
    bool refreshAfterFill_ = false;
    TNsCustomShellTree* tree_ = nullptr;
    int sortColumn_ = 1;
    int reentry_ = 0;
    bool renameSuppress_ = false;
    std::unique_ptr<TChangeHandlerThread> watcher_;
    int mountSlot_ = -1;
    std::vector<std::string> trashVolumes_; // as last seen: a mount that changes them concerns the Trash
    bool dragging_ = false;
    bool refreshPending_ = false;
    bool loading_ = false;
    bool windowMade_ = false;
    QPoint pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    std::unique_ptr<TNsDropHandler> dropHandler_;
    bool dropRight_ = false; // the running drag of our own items is a right drag
};

class TNsShellList : public TNsCustomShellList {
    Q_OBJECT
    Q_PROPERTY(QString FileFilter READ FileFilter WRITE SetFileFilter)
    Q_PROPERTY(int Options READ IntOptions WRITE SetIntOptions)
    Q_PROPERTY(TViewStyleName ViewStyle READ NamedViewStyle WRITE SetNamedViewStyle)
public:
    // The view styles under their names, as persisted settings keep them ("vsReport").
    enum TViewStyleName { vsIcon = platform::vsIcon, vsSmallIcon = platform::vsSmallIcon, vsList = platform::vsList,
                          vsReport = platform::vsReport };
    Q_ENUM(TViewStyleName)

    using TNsCustomShellList::TNsCustomShellList;
    int IntOptions() const { return Options(); }
    void SetIntOptions(int v) { SetOptions(static_cast<TNsShellListOptions>(v)); }
    TViewStyleName NamedViewStyle() const { return static_cast<TViewStyleName>(ViewStyle()); }
    void SetNamedViewStyle(TViewStyleName v) { SetViewStyle(static_cast<platform::TViewStyle>(v)); }
};

// Whether name matches one file mask: '*' any run, '?' one character, all else literal, without case.
bool MatchesMask(const QString& name, const QString& mask);
