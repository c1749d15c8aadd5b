/*
 * Declares the tree control's option bits, its base class with the state and hooks it keeps, and a
 * subclass that exposes the options as an integer property. Each node carries a TNsShTreeData
 * reached through DataOf, so the members below move freely between nodes and their data. The base
 * folder and the selection are held as locators, a change-handler thread and the slots_ map are
 * kept for watching folders, and a drop handler runs drops on the view. The overridden tree-view
 * hooks and Qt event handlers are the entry points, and the std::function members let a client
 * take part when items are added, inserted or deleted, when a menu hint changes and when filling
 * ends.
 */
#pragma once
// The shell folder tree: the namespace from BaseFolder down, children enumerated when a node
// first expands, the selected folder driving a linked shell list, refreshed when watched
// folders change.
#include "shell/ChangeHandlerThread.h"
#include "shell/ShellDragDrop.h"
#include "shell/ShellItems.h"
#include "shell/CustomDrawViews.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class TNsCustomShellList;

// Each enumerator is a bit position, not a mask: HasOption shifts options_ right by it, so
// nstoAutoFill is bit 0 and nstoShowHidden bit 9, and all ten fit in the 16-bit
// TNsShellTreeOptions.
enum TNsShellTreeOption {
    nstoAutoFill,
    nstoVirtualFolders,
    nstoDesignInteractive,
    nstoDefaultKeyHandling,
    nstoContextMenus,
    nstoDynamicRefresh,
    nstoIncludeNonFolders,
    nstoOleDrag,
    nstoOleDrop,
    nstoShowHidden,
};
using TNsShellTreeOptions = std::uint16_t;
// 955 is binary 1110111011, so bits 0, 1, 3, 4, 5, 7, 8 and 9 are set. Every option is therefore
// on by default except nstoDesignInteractive (bit 2) and nstoIncludeNonFolders (bit 6).
constexpr TNsShellTreeOptions kDefaultShellTreeOptions = 955;

class TNsCustomShellTree : public TNsCustomTreeView {
public:
    explicit TNsCustomShellTree(QWidget* parent = nullptr);
    ~TNsCustomShellTree() override;

    // Null when nothing is selected, since DataOf passes a null node straight through.
    TNsShTreeData* SelectedData() const { return DataOf(Selected()); }
    // The selected node's file-system path; empty when there is none.
    std::filesystem::path SelectedPath() const;
    void SelectPath(const std::filesystem::path& path);
    TNsShellLocator& BaseFolder() { return baseFolder_; }
    void SetBaseFolder(const TNsShellLocator& base);
    TNsCustomShellList* ShellList() const { return list_; }
    void SetShellList(TNsCustomShellList* list);
    TNsShellTreeOptions Options() const { return options_; }
    void SetOptions(TNsShellTreeOptions options);
    // With the default 955, nstoIncludeNonFolders gives (955 >> 6) & 1 = 14 & 1 = 0, so it reads
    // as off.
    bool HasOption(TNsShellTreeOption option) const { return (options_ >> option) & 1; }
    void Refresh();
    void FillTree();
    HResult InvokeVerbOnNode(platform::TTreeNode* node, const QString& verb);
    void Loaded();
    void HandleNeeded();
    // Reports only the windowMade_ flag.
    bool HandleAllocated() const { return windowMade_; }

    // For the linked list.
    void WalkSelectionTo(const ItemIdList& folder);
    void SelectFolder(const ItemIdList& folder);
    void SelectAncestor(int levels);
    // A delayed selection or refresh the timer waits for, carried out at once.
    void CarryOutPendingAction();

    // result is passed by reference so the handler can set it.
    std::function<void(TNsCustomShellTree* sender, const ShellFolderPtr& folder, const ItemIdList& parent, std::uint32_t attributes,
                       const ItemIdList& item, int& result)>
        OnAddItem;
    std::function<void(TNsCustomShellTree* sender, platform::TTreeNode* node, TNsShTreeData* data)> OnDeleteItem;
    std::function<void(TNsCustomShellTree* sender, platform::TTreeNode* node)> OnInsertItem;
    std::function<void(TNsCustomShellTree* sender, const QString& hint)> OnPopupHint;
    std::function<void(TNsCustomShellTree* sender)> OnFillComplete;

protected:
    virtual int DoAddItem(const ShellFolderPtr& folder, const ItemIdList& parent, std::uint32_t attributes, const ItemIdList& item);
    virtual void AddChildNodes(const ShellFolderPtr& folder, platform::TTreeNode* parent);
    virtual QAction* TrackPopupMenu(QMenu* menu, QPoint globalPoint);

    void GetImageIndex(platform::TTreeNode* node) override;
    void GetSelectedIndex(platform::TTreeNode* node) override;
    bool CanExpand(platform::TTreeNode* node) override;
    bool ExpandAllEnters(platform::TTreeNode* node) override;
    bool CanEdit(platform::TTreeNode* node) override;
    void Edit(platform::TTreeNode* node, QString text) override;
    void Change(platform::TTreeNode* node) override;
    void DeleteItemData(platform::TTreeNode* node) override;
    bool ShellContextMenu(platform::TTreeNode* node, QPoint point) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The static_cast assumes every node's Data() is a TNsShTreeData or null; any other pointer
    // stored there would be misread.
    static TNsShTreeData* DataOf(platform::TTreeNode* node) { return node ? static_cast<TNsShTreeData*>(node->Data()) : nullptr; }
    unsigned EnumFlags() const;
    void AddTreeItem(const ShellFolderPtr& folder, platform::TTreeNode* parent, const ItemIdList& item);
    void SortChildren(platform::TTreeNode* node);
    void RefreshNode(platform::TTreeNode* node, platform::TTreeNode*& remembered);
    void LocatorChanged();
    void SelectCollapsedHolder(platform::TTreeNode* collapsed);
    void BaseFolderChanged();
    void TimerFired();
    void StartWatching();
    void Watch(platform::TTreeNode* node);
    void DropWatch(TNsShTreeData* data);
    void ResetSubtree(platform::TTreeNode* node);
    void RunPendingRefresh();
    TNsDropChoice ChooseDrop(QPoint point);
    // The node of a folder's absolute list among the nodes made so far; null when there is none.
    platform::TTreeNode* NodeOf(const ItemIdList& absolute);
    void FollowSelection(TNsShTreeData* data);

    QTimer timer_;
    int tag_ = 0;
    TNsCustomShellList* list_ = nullptr;
    TNsShellLocator baseFolder_;
    TNsShellLocator selection_;
    TNsShellTreeOptions options_ = kDefaultShellTreeOptions;
    bool immediate_ = false;
    int lock_ = 0;
    bool loading_ = false;
    bool renameSuppress_ = false;
    std::unique_ptr<TChangeHandlerThread> watcher_;
    std::map<TNsShTreeData*, int> slots_;
    bool clearing_ = false;
    bool dragging_ = false;
    bool refreshPending_ = false;
    bool windowMade_ = false;
    platform::TTreeNode* dragNode_ = nullptr;
    QPoint pressPoint_;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    std::unique_ptr<TNsDropHandler> dropHandler_;
};

// The property goes through int, and SetIntOptions narrows to 16 bits, so only the low 16 bits of
// a written value are kept.
class TNsShellTree : public TNsCustomShellTree {
    Q_OBJECT
    Q_PROPERTY(int Options READ IntOptions WRITE SetIntOptions)
public:
    using TNsCustomShellTree::TNsCustomShellTree;
    int IntOptions() const { return Options(); }
    void SetIntOptions(int v) { SetOptions(static_cast<TNsShellTreeOptions>(v)); }
};
