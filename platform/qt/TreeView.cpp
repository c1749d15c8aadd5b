// The tree view stand-in: a node tree served by an item model to a QTreeView.
#include "platform/qt/TreeView.h"

#include "platform/Exception.h"
#include "platform/qt/BoxHold.h"
#include "platform/qt/Guarded.h"

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace platform {

// ---- icons and delegate ---------------------------------------------------------------------

QIcon ComposeViewIcon(const TImageSource& images, int index, int overlay, bool cut) {
    if (!images) return {};
    const QIcon base = images.icon(index);
    if (overlay < 1 && !cut) return base;
    const int size = images.size;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    {
        QPainter p(&pixmap);
        if (cut) p.setOpacity(0.5);
        base.paint(&p, QRect(0, 0, size, size));
        p.setOpacity(1.0);
        if (overlay >= 1 && images.overlay) images.overlay(overlay).paint(&p, QRect(0, size / 2, size / 2, size / 2));
    }
    return QIcon(pixmap);
}

void TViewItemDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(roleDropTarget).toBool()) option->state |= QStyle::State_Selected;
}

// The focus leaves the editor inside whatever took it (the menu bar popping up its menu for Alt+E,
// a popup taking the keys, a click), and that code goes on afterwards with what it held: keeping
// the text there, with a refused name's box, once closed the menu the menu bar went on to read. So
// the loss is judged, as Qt judges it, once that code has returned. The filter's own boxes wait
// until it has returned too.
bool TViewItemDelegate::eventFilter(QObject* object, QEvent* event) {
    BoxHold hold;
    auto* editor = qobject_cast<QWidget*>(object);
    if (event->type() != QEvent::FocusOut || !editor || editor->isWindow()) return QStyledItemDelegate::eventFilter(object, event);
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    QMetaObject::invokeMethod(
        this,
        [this, editor = QPointer<QWidget>(editor), reason] {
            // A closed editor is hidden until it goes; one the focus came back to stays open.
            if (!editor || editor->isHidden()) return;
            BoxHold hold;
            QFocusEvent late(QEvent::FocusOut, reason);
            Guarded([&] { QStyledItemDelegate::eventFilter(editor, &late); }, parent());
        },
        Qt::QueuedConnection);
    return false;
}

// Qt's commit takes the filter off the editor, keeps the text and puts the filter back. A box's
// event loop in between closed and destroyed the editor (a second loss of focus, judged late), and
// Qt then put its filter on the dead editor.
void TViewItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    BoxHold hold;
    QStyledItemDelegate::setModelData(editor, model, index);
}

// ---- nodes ----------------------------------------------------------------------------------

void TTreeNode::Changed() {
    if (!view_) return;
    const QModelIndex i = view_->model_->IndexOf(this);
    if (i.isValid()) Q_EMIT view_->model_->dataChanged(i, i);
}

void TTreeNode::SetText(const QString& text) {
    text_ = text;
    Changed();
}

void TTreeNode::SetHasChildren(bool value) {
    if (hasChildren_ == value) return;
    hasChildren_ = value;
    // A change of the expand button needs the view to lay the node out again.
    if (view_ && view_->model_->IndexOf(this).isValid()) {
        Changed();
        view_->scheduleDelayedItemsLayout();
    }
}

TTreeNode* TTreeNode::Item(int index) const {
    return index >= 0 && index < Count() ? children_[static_cast<std::size_t>(index)].get() : nullptr;
}

int TTreeNode::Index() const { return parent_ ? row_ : 0; }

void TTreeNode::Renumber(std::size_t first) {
    for (std::size_t i = first; i < children_.size(); ++i) children_[i]->row_ = static_cast<int>(i);
}

TTreeNode* TTreeNode::GetNextSibling() const { return parent_ ? parent_->Item(Index() + 1) : nullptr; }

int TTreeNode::Level() const {
    int level = 0;
    for (const TTreeNode* p = parent_; p && p->parent_; p = p->parent_) ++level;
    return level;
}

bool TTreeNode::Expanded() const { return view_ && view_->isExpanded(view_->model_->IndexOf(this)); }

void TTreeNode::SetExpanded(bool value) {
    if (value) Expand(false);
    else Collapse(false);
}

void TTreeNode::Expand(bool recurse) {
    if (!view_) return;
    view_->expand(view_->model_->IndexOf(this));
    if (recurse)
        for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
    if (!view_) return;
    if (recurse)
        for (auto& c : children_) c->Collapse(true);
    view_->collapse(view_->model_->IndexOf(this));
}

bool TTreeNode::Selected() const { return view_ && view_->Selected() == this; }

void TTreeNode::MakeVisible() {
    if (view_) view_->scrollTo(view_->model_->IndexOf(this));
}

void TTreeNode::EditText() {
    if (view_) view_->edit(view_->model_->IndexOf(this));
}

void TTreeNode::Delete() {
    if (view_) view_->items_->Delete(this);
}

void TTreeNode::DeleteChildren() {
    while (!children_.empty()) children_.back()->Delete();
}

QRect TTreeNode::DisplayRect(bool textOnly) const {
    if (!view_) return {};
    QRect r = view_->visualRect(view_->model_->IndexOf(this));
    if (textOnly && view_->images_) r.setLeft(r.left() + view_->images_.size + 4);
    return r;
}

void TTreeNode::CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare) {
    if (!view_ || children_.size() < 2) return;
    TTreeModel* model = view_->model_;
    // Only this node's rows move: the persistent indexes of other nodes (every open node holds
    // one) are left alone, so that a sort costs the children, not the whole tree.
    const QList<QPersistentModelIndex> parents{QPersistentModelIndex(model->IndexOf(this))};
    Q_EMIT model->layoutAboutToBeChanged(parents, QAbstractItemModel::VerticalSortHint);
    std::stable_sort(children_.begin(), children_.end(), [&](const auto& a, const auto& b) { return compare(a.get(), b.get()) < 0; });
    for (std::size_t i = 0; i < children_.size(); ++i) {
        TTreeNode* child = children_[i].get();
        const int row = static_cast<int>(i);
        if (child->row_ != row) model->changePersistentIndex(model->createIndex(child->row_, 0, child), model->createIndex(row, 0, child));
    }
    Renumber(0);
    Q_EMIT model->layoutChanged(parents, QAbstractItemModel::VerticalSortHint);
}

// ---- node list ------------------------------------------------------------------------------

TTreeNodes::TTreeNodes(TTreeView* view) : view_(view) { roots_.view_ = view; }

TTreeNodes::~TTreeNodes() = default;

TTreeNode* TTreeNodes::Insert(TTreeNode* parent, int row, const QString& text) {
    TTreeNode* p = parent ? parent : &roots_;
    row = std::clamp(row, 0, p->Count());
    view_->model_->beginInsertRows(parent ? view_->model_->IndexOf(parent) : QModelIndex(), row, row);
    auto node = std::make_unique<TTreeNode>();
    node->view_ = view_;
    node->parent_ = p;
    node->text_ = text;
    TTreeNode* raw = node.get();
    p->children_.insert(p->children_.begin() + row, std::move(node));
    p->Renumber(static_cast<std::size_t>(row));
    view_->model_->endInsertRows();
    return raw;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const QString& text) {
    TTreeNode* parent = sibling && sibling->parent_ != &roots_ ? sibling->parent_ : nullptr;
    return Insert(parent, (parent ? parent : &roots_)->Count(), text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const QString& text) {
    return Insert(parent, (parent ? parent : &roots_)->Count(), text);
}

TTreeNode* TTreeNodes::AddChildFirst(TTreeNode* parent, const QString& text) { return Insert(parent, 0, text); }

void TTreeNodes::Delete(TTreeNode* node) {
    if (!node || node == &roots_) return;
    // The branch leaves the model in one removal after its nodes' deletion hooks: each removal
    // looks through every persistent index (the view holds one per open node), so a removal per
    // node made deleting or closing a large open tree quadratic.
    DeleteHooks(node);
    TTreeNode* parent = node->parent_;
    const int row = node->Index();
    view_->model_->beginRemoveRows(parent == &roots_ ? QModelIndex() : view_->model_->IndexOf(parent), row, row);
    parent->children_.erase(parent->children_.begin() + row);
    parent->Renumber(static_cast<std::size_t>(row));
    view_->model_->endRemoveRows();
}

void TTreeNodes::DeleteHooks(TTreeNode* node) {
    for (auto c = node->children_.rbegin(); c != node->children_.rend(); ++c) DeleteHooks(c->get());
    view_->Delete(node);
    view_->DropFromExpansion(node);
}

void TTreeNodes::Clear() { roots_.DeleteChildren(); }

int TTreeNodes::Count() const {
    std::function<int(const TTreeNode&)> count = [&](const TTreeNode& n) {
        int c = n.Count();
        for (const auto& child : n.children_) c += count(*child);
        return c;
    };
    return count(roots_);
}

void TTreeNodes::BeginUpdate() {
    if (view_->updating_++ == 0) view_->setUpdatesEnabled(false);
}

void TTreeNodes::EndUpdate() {
    if (--view_->updating_ == 0) view_->setUpdatesEnabled(true);
}

// ---- model ----------------------------------------------------------------------------------

TTreeModel::TTreeModel(TTreeView* view) : QAbstractItemModel(view), view_(view) {}

TTreeNode* TTreeModel::NodeOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<TTreeNode*>(index.internalPointer()) : nullptr;
}

QModelIndex TTreeModel::IndexOf(const TTreeNode* node) const {
    if (!node || !node->parent_) return {};
    return createIndex(node->Index(), 0, const_cast<TTreeNode*>(node));
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex& parent) const {
    const TTreeNode* p = parent.isValid() ? NodeOf(parent) : &view_->items_->roots_;
    TTreeNode* child = p->Item(row);
    return child && column == 0 ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TTreeModel::parent(const QModelIndex& index) const {
    const TTreeNode* node = NodeOf(index);
    if (!node || node->parent_ == &view_->items_->roots_) return {};
    return IndexOf(node->parent_);
}

int TTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return (parent.isValid() ? NodeOf(parent) : &view_->items_->roots_)->Count();
}

bool TTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return view_->items_->roots_.Count() > 0;
    const TTreeNode* node = NodeOf(parent);
    return node->Count() > 0 || node->HasChildren();
}

QVariant TTreeModel::data(const QModelIndex& index, int role) const {
    TTreeNode* node = NodeOf(index);
    if (!node) return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->Text();
    case Qt::DecorationRole:
        return view_->NodeIcon(node, view_->currentIndex() == index);
    case roleDropTarget:
        return node->DropTarget();
    default:
        return {};
    }
}

bool TTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TTreeNode* node = NodeOf(index);
    if (!node || role != Qt::EditRole) return false;
    // Called from Qt's commit, through which no exception may unwind.
    Guarded([&] { view_->Edit(node, value.toString()); }, view_);
    return true;
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!view_->readOnly_) f |= Qt::ItemIsEditable;
    return f;
}

// ---- view -----------------------------------------------------------------------------------

TTreeView::TTreeView(QWidget* parent) : QTreeView(parent), model_(new TTreeModel(this)), items_(std::make_unique<TTreeNodes>(this)) {
    setModel(model_);
    setHeaderHidden(true);
    setItemDelegate(new TViewItemDelegate(this));
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& i) { OnExpandedSignal(i); });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& i) { OnCollapsedSignal(i); });
    expandTimer_.setSingleShot(true);
    connect(&expandTimer_, &QTimer::timeout, this, [this] { ExpandSlice(); });
}

TTreeView::~TTreeView() {
    StopExpandingAll();
    // The view lets go of the model before the nodes go, so that nothing asks for them; the
    // derived control has already removed its own nodes.
    QSignalBlocker block(this);
    setModel(nullptr);
    items_.reset();
}

TTreeNode* TTreeView::Selected() const { return model_->NodeOf(currentIndex()); }

void TTreeView::SetSelected(TTreeNode* node) {
    if (!node) {
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(model_->IndexOf(node));
}

TTreeNode* TTreeView::GetNodeAt(int x, int y) const { return model_->NodeOf(indexAt(QPoint(x, y))); }

void TTreeView::SetImages(TImageSource images) {
    images_ = std::move(images);
    setIconSize(QSize(images_.size, images_.size));
}

void TTreeView::Change(TTreeNode* node) {
    if (OnChange) OnChange(node);
}

bool TTreeView::CanExpand(TTreeNode* node) {
    bool allow = true;
    if (OnExpanding) OnExpanding(node, allow);
    return allow;
}

bool TTreeView::CanCollapse(TTreeNode* node) {
    bool allow = true;
    if (OnCollapsing) OnCollapsing(node, allow);
    return allow;
}

void TTreeView::Expanded(TTreeNode* node) {
    if (OnExpanded) OnExpanded(node);
}

bool TTreeView::CanEdit(TTreeNode* node) {
    bool allow = !readOnly_;
    if (OnEditing) OnEditing(node, allow);
    return allow;
}

void TTreeView::Edit(TTreeNode* node, QString text) {
    if (OnEdited) OnEdited(node, text);
    node->SetText(text);
}

void TTreeView::Delete(TTreeNode* node) {
    if (OnDeletion) OnDeletion(node);
}

void TTreeView::GetImageIndex(TTreeNode* node) {
    if (OnGetImageIndex) OnGetImageIndex(node);
}

void TTreeView::GetSelectedIndex(TTreeNode* node) {
    if (OnGetSelectedIndex) OnGetSelectedIndex(node);
}

QIcon TTreeView::NodeIcon(TTreeNode* node, bool selected) {
    if (!images_) return {};
    if (selected) GetSelectedIndex(node);
    else GetImageIndex(node);
    return ComposeViewIcon(images_, selected ? node->SelectedIndex() : node->ImageIndex(), node->OverlayIndex(), node->Cut());
}

bool TTreeView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    if (trigger != QAbstractItemView::AllEditTriggers && trigger != QAbstractItemView::NoEditTriggers &&
        !(editTriggers() & trigger))
        return QTreeView::edit(index, trigger, event);
    TTreeNode* node = model_->NodeOf(index);
    if (node && state() != QAbstractItemView::EditingState && trigger != QAbstractItemView::NoEditTriggers && !CanEdit(node))
        return false;
    return QTreeView::edit(index, trigger, event);
}

void TTreeView::EndMousePress() {
    stopAutoScroll();
    if (state() == QAbstractItemView::DragSelectingState || state() == QAbstractItemView::DraggingState)
        setState(QAbstractItemView::NoState);
}

void TTreeView::focusInEvent(QFocusEvent* event) {
    const bool had = currentIndex().isValid();
    focusing_ = true;
    QTreeView::focusInEvent(event);
    focusing_ = false;
    if (!had && currentIndex().isValid()) {
        QSignalBlocker block(selectionModel());
        selectionModel()->clear();
        viewport()->update();
    }
}

void TTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTreeView::currentChanged(current, previous);
    if (focusing_) return;
    // Repaint both: the selected image differs from the normal one.
    if (previous.isValid()) update(previous);
    Change(model_->NodeOf(current));
}

void TTreeView::OnExpandedSignal(const QModelIndex& index) {
    TTreeNode* node = model_->NodeOf(index);
    if (vetoing_ || !node) return;
    if (!CanExpand(node)) {
        vetoing_ = true;
        collapse(index);
        vetoing_ = false;
        return;
    }
    Expanded(node);
}

void TTreeView::OnCollapsedSignal(const QModelIndex& index) {
    TTreeNode* node = model_->NodeOf(index);
    if (vetoing_ || !node || CanCollapse(node)) return;
    vetoing_ = true;
    expand(index);
    vetoing_ = false;
}

// ---- expanding a whole branch ---------------------------------------------------------------

namespace {

// A slice's least length: short enough for the view to answer keys at once.
constexpr qint64 kExpandSliceMs = 20;

} // namespace

void TTreeView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && ExpandingAll()) {
        StopExpandingAll();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Asterisk && itemsExpandable() && !IsEditing())
        if (TTreeNode* node = Selected()) {
            event->accept();
            ExpandAll(node);
            return;
        }
    QTreeView::keyPressEvent(event);
}

void TTreeView::ExpandAll(TTreeNode* node) {
    if (!node || node->TreeView() != this || !expandPending_.insert(node).second) return;
    expandStack_.push_back(node);
    ExpandSlice();
}

void TTreeView::StopExpandingAll() {
    expandTimer_.stop();
    expandStack_.clear();
    expandPending_.clear();
    expanding_ = nullptr;
}

void TTreeView::DropFromExpansion(TTreeNode* node) {
    if (node == expanding_) expanding_ = nullptr;
    // With nothing left to open, the stack holds only stale entries.
    if (expandPending_.erase(node) && expandPending_.empty()) StopExpandingAll();
}

// Opens pending nodes for a slice of time, depth first in the order the view shows them; the view
// lays itself out once at the end of the slice, not at each node. The slice lasts at least twice
// that layout, which grows with the open rows, so that the layouts stay a bounded share of the work.
void TTreeView::ExpandSlice() {
    // A node's expansion may run an event loop (a message box) that would come back here.
    if (slicing_) return;
    slicing_ = true;
    try {
        scheduleDelayedItemsLayout();
        QElapsedTimer clock;
        clock.start();
        while (!expandStack_.empty() && clock.elapsed() < std::max(kExpandSliceMs, sliceMs_)) {
            TTreeNode* node = expandStack_.back();
            expandStack_.pop_back();
            if (expandPending_.erase(node)) ExpandOne(node);
        }
        if (expandPending_.empty()) StopExpandingAll();
        clock.restart();
        executeDelayedItemsLayout();
        sliceMs_ = 2 * clock.elapsed();
    } catch (...) {
        // Reported here: the slice runs from a timer, and nothing may unwind through Qt.
        slicing_ = false;
        StopExpandingAll();
        ReportCurrentException(this);
        return;
    }
    slicing_ = false;
    if (ExpandingAll()) expandTimer_.start(0);
}

void TTreeView::ExpandOne(TTreeNode* node) {
    if (node->Count() == 0 && !node->HasChildren()) return;
    expanding_ = node;
    bool refused = false;
    try {
        node->Expand(false);
    } catch (const EAbort&) {
        // A branch that cannot be opened (a folder that cannot be read) is left closed; the rest goes on.
        refused = true;
    }
    // Removed (or the work stopped) meanwhile.
    const bool gone = expanding_ != node;
    expanding_ = nullptr;
    if (gone) return;
    if (refused) node->Collapse(false);
    if (refused || !node->Expanded()) return;
    for (int i = node->Count() - 1; i >= 0; --i) {
        TTreeNode* child = node->Item(i);
        if (ExpandAllEnters(child) && expandPending_.insert(child).second) expandStack_.push_back(child);
    }
}

} // namespace platform
