#pragma once
// The class library's tree view on Qt: nodes with text, data, image indexes, an overlay, a cut
// (ghosted) state and a drop-target highlight, a has-children flag that lets a node expand
// before its children exist, and the view's virtual hooks (change, expanding, editing, deletion,
// image indexes) that derived controls override.
#include <QAbstractItemModel>
#include <QHash>
#include <QIcon>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace platform {

// Icons by index for the views, drawn at one size, with overlay images by number.
struct TImageSource {
    std::function<QIcon(int index)> icon;
    std::function<QIcon(int overlay)> overlay;
    int size = 16;
    explicit operator bool() const { return static_cast<bool>(icon); }
};

class TTreeView;
class TTreeNodes;

// What tree nodes and list items share: data, an image, an overlay, the cut (ghosted) state and
// the drop-target highlight; each change redraws the node or item.
class TViewEntry {
public:
    virtual ~TViewEntry() = default;
    void* Data() const { return data_; }
    void SetData(void* data) { data_ = data; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index) { Set(imageIndex_, index); }
    // Overlay image number (1, 2, ...); -1 for none.
    int OverlayIndex() const { return overlayIndex_; }
    void SetOverlayIndex(int index) { Set(overlayIndex_, index); }
    bool Cut() const { return cut_; }
    void SetCut(bool value) { Set(cut_, value); }
    bool DropTarget() const { return dropTarget_; }
    void SetDropTarget(bool value) { Set(dropTarget_, value); }

protected:
    explicit TViewEntry(int imageIndex) : imageIndex_(imageIndex) {}
    virtual void Changed() = 0;
    template <class T>
    void Set(T& field, T value) {
        if (field == value) return;
        field = value;
        Changed();
    }

    void* data_ = nullptr;
    int imageIndex_;
    int overlayIndex_ = -1;
    bool cut_ = false;
    bool dropTarget_ = false;
};

class TTreeNode : public TViewEntry {
public:
    TTreeNode() : TViewEntry(0) {}
    QString Text() const { return text_; }
    void SetText(const QString& text);
    bool HasChildren() const { return hasChildren_; }
    void SetHasChildren(bool value);
    int SelectedIndex() const { return selectedIndex_; }
    void SetSelectedIndex(int index) { Set(selectedIndex_, index); }

    // Null for a root node.
    TTreeNode* Parent() const { return parent_ && parent_->parent_ ? parent_ : nullptr; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const;
    TTreeNode* GetFirstChild() const { return children_.empty() ? nullptr : children_.front().get(); }
    TTreeNode* GetNextSibling() const;
    int Index() const;
    int Level() const;
    bool Expanded() const;
    void SetExpanded(bool value);
    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Selected() const;
    void MakeVisible();
    void EditText();
    void Delete();
    void DeleteChildren();
    // The node's rectangle in viewport co-ordinates (textOnly: the text part, without the icon).
    QRect DisplayRect(bool textOnly) const;
    // Sorts the children with compare (< 0: a first), keeping equal ones in order.
    void CustomSort(const std::function<int(TTreeNode* a, TTreeNode* b)>& compare);
    TTreeView* TreeView() const { return view_; }

protected:
    void Changed() override;

private:
    friend class TTreeNodes;
    friend class TTreeModel;

    // Gives the children from first their places among their siblings again.
    void Renumber(std::size_t first);

    TTreeView* view_ = nullptr;
    TTreeNode* parent_ = nullptr;
    std::vector<std::unique_ptr<TTreeNode>> children_;
    int row_ = 0; // the place among the siblings, kept so that a model index costs no search
    QString text_;
    bool hasChildren_ = false;
    int selectedIndex_ = 0;
};

class TTreeNodes {
public:
    explicit TTreeNodes(TTreeView* view);
    ~TTreeNodes();
    // A node after the last sibling of sibling (a root when sibling is null).
    TTreeNode* Add(TTreeNode* sibling, const QString& text);
    TTreeNode* AddChild(TTreeNode* parent, const QString& text);
    TTreeNode* AddChildFirst(TTreeNode* parent, const QString& text);
    void Delete(TTreeNode* node);
    void Clear();
    TTreeNode* GetFirstNode() const { return roots_.GetFirstChild(); }
    int Count() const;
    void BeginUpdate();
    void EndUpdate();

private:
    friend class TTreeNode;
    friend class TTreeModel;
    friend class TTreeView;
    TTreeNode* Insert(TTreeNode* parent, int row, const QString& text);
    // The view's deletion hook for node and each node below it, deepest first.
    void DeleteHooks(TTreeNode* node);

    TTreeView* view_;
    TTreeNode roots_; // the invisible parent of the root nodes
};

class TTreeModel : public QAbstractItemModel {
public:
    explicit TTreeModel(TTreeView* view);
    QModelIndex index(int row, int column, const QModelIndex& parent) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex&) const override { return 1; }
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent) const override;

    TTreeNode* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const TTreeNode* node) const;

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    TTreeView* view_;
};

// Draws a node's or item's icon with its overlay and cut state and its drop-target highlight.
// An in-place editor that loses the focus keeps its text once the code that took the focus has
// returned, not inside it. Keeping the text runs inside Qt's commit, which goes on with the editor
// afterwards: a box it raises waits until the commit has returned (BoxHold.h).
class TViewItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    bool eventFilter(QObject* object, QEvent* event) override;
};

// Model roles the views' delegates read.
enum TViewRole { roleOverlay = Qt::UserRole + 1, roleCut, roleDropTarget };

// Composes a view icon: the image, its overlay emblem at half size in the lower-left corner,
// and half opacity for cut items.
QIcon ComposeViewIcon(const TImageSource& images, int index, int overlay, bool cut);

class TTreeView : public QTreeView {
public:
    explicit TTreeView(QWidget* parent = nullptr);
    ~TTreeView() override;

    TTreeNodes& Items() { return *items_; }
    TTreeModel* Model() const { return model_; }
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TTreeNode* GetNodeAt(int x, int y) const;
    const TImageSource& Images() const { return images_; }
    void SetImages(TImageSource images);
    bool ShowRoot() const { return rootIsDecorated(); }
    void SetShowRoot(bool value) { setRootIsDecorated(value); }
    int Indent() const { return indentation(); }
    void SetIndent(int value) { setIndentation(value); }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    bool IsEditing() const { return state() == QAbstractItemView::EditingState; }
    // Ends the mouse press after a drag loop of our own took the button's release: the view
    // stops selecting as though the button were still down. No release is faked, so nothing is
    // clicked or edited.
    void EndMousePress();

    std::function<void(TTreeNode* node)> OnChange;
    std::function<void(TTreeNode* node, bool& allowExpansion)> OnExpanding;
    std::function<void(TTreeNode* node)> OnExpanded;
    std::function<void(TTreeNode* node, bool& allowCollapse)> OnCollapsing;
    std::function<void(TTreeNode* node, bool& allowEdit)> OnEditing;
    std::function<void(TTreeNode* node, QString& text)> OnEdited;
    std::function<void(TTreeNode* node)> OnDeletion;
    std::function<void(TTreeNode* node)> OnGetImageIndex;
    std::function<void(TTreeNode* node)> OnGetSelectedIndex;

    // Hooks for derived controls; each base fires its event.
    virtual void Change(TTreeNode* node);
    virtual bool CanExpand(TTreeNode* node);
    virtual bool CanCollapse(TTreeNode* node);
    virtual void Expanded(TTreeNode* node);
    virtual bool CanEdit(TTreeNode* node);
    virtual void Edit(TTreeNode* node, QString text);
    virtual void Delete(TTreeNode* node);
    virtual void GetImageIndex(TTreeNode* node);
    virtual void GetSelectedIndex(TTreeNode* node);
    // Whether ExpandAll opens node on its way down from the node it started on.
    virtual bool ExpandAllEnters(TTreeNode*) { return true; }

    // The icon of a node as the view shows it (selected: the selected image).
    QIcon NodeIcon(TTreeNode* node, bool selected);

    // `*`: opens node and every node below it, a slice at a time between the event loop's turns,
    // so that the view goes on answering; Esc stops it. A node removed meanwhile is left out.
    void ExpandAll(TTreeNode* node);
    void StopExpandingAll();
    bool ExpandingAll() const { return !expandPending_.empty(); }
    using QTreeView::edit;

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // Taking the focus selects nothing, as in the common tree control.
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TTreeNodes;
    friend class TTreeNode;
    friend class TTreeModel;
    void OnExpandedSignal(const QModelIndex& index);
    void OnCollapsedSignal(const QModelIndex& index);
    void ExpandSlice();
    void ExpandOne(TTreeNode* node);
    void DropFromExpansion(TTreeNode* node);

    TTreeModel* model_;
    std::unique_ptr<TTreeNodes> items_;
    TImageSource images_;
    bool readOnly_ = false;
    bool vetoing_ = false;
    bool focusing_ = false;
    int updating_ = 0;
    // ExpandAll's work: nodes still to open (a stack, with stale entries of removed nodes that
    // the pending set no longer holds), the node being opened, and the slice's length in ms.
    std::vector<TTreeNode*> expandStack_;
    std::unordered_set<TTreeNode*> expandPending_;
    TTreeNode* expanding_ = nullptr;
    bool slicing_ = false;
    qint64 sliceMs_ = 0;
    QTimer expandTimer_;
};

} // namespace platform
