// The list view stand-in: one item vector served by a table model to a QListView (icon, small
// icon and list styles) and a QTreeView (details), which share the selection.
#include "platform/qt/ListView.h"

#include "platform/qt/Guarded.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace platform {

namespace {

// Lets TListView reach either template instance through dynamic_cast without naming its Qt base.
class InnerViewHooks {
public:
    virtual ~InnerViewHooks() = default;
    virtual bool Editing() const = 0;
    virtual void EndMousePress() = 0;
};

// The inner views ask the list whether an item may be edited before editing starts.
template <class Base>
class InnerView : public Base, public InnerViewHooks {
public:
    // The owner is both the Qt parent and the list asked about items, paints and edits.
    explicit InnerView(TListView* owner) : Base(owner), owner_(owner) {}
    bool Editing() const override { return this->state() == QAbstractItemView::EditingState; }
    // The release went to a drag loop of ours: stop selecting as though the button were still
    // down, as Qt's own release would. No release is faked, so nothing is clicked or edited.
    void EndMousePress() override {
        this->stopAutoScroll();
        if (this->state() == QAbstractItemView::DragSelectingState || this->state() == QAbstractItemView::DraggingState)
            this->setState(QAbstractItemView::NoState);
    }

protected:
    // starting repeats Qt's own test for whether this trigger opens an editor, so CanEdit (and
    // with it OnEditing) is asked only when an editor would really open. The editor always opens
    // on column 0, so a click on a sub-item column in the details style edits the caption. Any
    // other call passes straight to the base.
    bool edit(const QModelIndex& index, QAbstractItemView::EditTrigger trigger, QEvent* event) override {
        const bool starting = trigger != QAbstractItemView::NoEditTriggers && this->state() != QAbstractItemView::EditingState &&
                              (trigger == QAbstractItemView::AllEditTriggers || (this->editTriggers() & trigger));
        if (starting && index.isValid()) {
            TListItem* item = owner_->Items().Item(index.row());
            if (!item || !owner_->CanEdit(item)) return false;
            return Base::edit(index.siblingAtColumn(0), trigger, event);
        }
        return Base::edit(index, trigger, event);
    }

    // Taking the focus marks the first item as focused but selects nothing, as in the common list.
    void focusInEvent(QFocusEvent* event) override {
        // The base may make the first row current and select it. The deselect runs with selection
        // signals blocked, so the viewport is repainted by hand; the current-index change itself
        // happened before the blocker and is still reported.
        const bool had = this->currentIndex().isValid();
        Base::focusInEvent(event);
        if (!had && this->currentIndex().isValid()) {
            QSignalBlocker block(this->selectionModel());
            this->selectionModel()->select(this->currentIndex(), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
            this->viewport()->update();
        }
    }

    // A move key that lands on the focused item (Home on the first, End on the last) selects it, as
    // in the common list; Qt moves nothing and so selects nothing.
    void keyPressEvent(QKeyEvent* event) override {
        // before is taken before the base moves, so an unchanged current index shows the key had
        // nowhere to go. Ctrl+move is left alone because it moves the focus without selecting.
        const QModelIndex before = this->currentIndex();
        Base::keyPressEvent(event);
        static const int moves[] = {Qt::Key_Home, Qt::Key_End, Qt::Key_Up, Qt::Key_Down, Qt::Key_Left,
                                    Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown};
        const bool move = std::find(std::begin(moves), std::end(moves), event->key()) != std::end(moves);
        if (move && !(event->modifiers() & Qt::ControlModifier) && before.isValid() && this->currentIndex() == before &&
            !this->selectionModel()->isSelected(before))
            this->selectionModel()->select(before, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    // The owner is called before (false) and after (true) the base paints, so it can draw under or
    // over the items.
    void paintEvent(QPaintEvent* event) override {
        owner_->ViewPaint(this, false);
        Base::paintEvent(event);
        owner_->ViewPaint(this, true);
    }

private:
    TListView* owner_;
};

} // namespace

// ---- items ----------------------------------------------------------------------------------

void TListItem::Update() {
    // A detached item (no view or a negative index) has no row, so there is nothing to report. The
    // change covers every column of the row, and columnCount is at least 1.
    if (!view_ || index_ < 0) return;
    Q_EMIT view_->model_->dataChanged(view_->IndexOf(this, 0), view_->IndexOf(this, view_->model_->columnCount({}) - 1));
}

void TListItem::SetCaption(const QString& caption) {
    caption_ = caption;
    Update();
}

// The report view's selection model is shared with the list view, so this holds in every style.
bool TListItem::Selected() const {
    return view_ && view_->report_->selectionModel()->isSelected(view_->IndexOf(this));
}

// Adds or removes this one row and leaves the rest of the selection as it is.
void TListItem::SetSelected(bool value) {
    if (!view_) return;
    view_->report_->selectionModel()->select(view_->IndexOf(this), (value ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                                                       QItemSelectionModel::Rows);
}

// With no current index the row is -1, which no item in the list has.
bool TListItem::Focused() const { return view_ && view_->report_->selectionModel()->currentIndex().row() == index_; }

void TListItem::SetFocused(bool value) {
    // Only true has an effect; NoUpdate moves the focus without changing the selection.
    if (view_ && value) view_->report_->selectionModel()->setCurrentIndex(view_->IndexOf(this), QItemSelectionModel::NoUpdate);
}

void TListItem::MakeVisible() {
    // Only the view of the current style scrolls.
    if (view_) view_->CurrentView()->scrollTo(view_->IndexOf(this));
}

void TListItem::EditCaption() {
    if (!view_) return;
    MakeVisible();
    // The public edit goes through the override above with AllEditTriggers, so CanEdit still
    // decides.
    view_->CurrentView()->edit(view_->IndexOf(this));
}

void TListItem::Delete() {
    // The owning list destroys this item within the call, so no member may be used afterwards.
    if (view_) view_->items_->Delete(index_);
}

// textOnly cuts the icon off the rectangle: below it in the icon style, to its right otherwise.
// With 32-pixel large images the top moves down 34 pixels.
QRect TListItem::DisplayRect(bool textOnly) const {
    if (!view_) return {};
    QRect r = view_->CurrentView()->visualRect(view_->IndexOf(this));
    if (textOnly) {
        const int icon = view_->style_ == vsIcon ? view_->large_.size : view_->small_.size;
        if (view_->style_ == vsIcon) r.setTop(r.top() + icon + 2);
        else r.setLeft(r.left() + icon + 4);
    }
    return r;
}

// ---- item list ------------------------------------------------------------------------------

TListItem* TListItems::Item(int index) const {
    // Out-of-range indexes, -1 included, give nullptr rather than failing.
    return index >= 0 && index < Count() ? items_[static_cast<std::size_t>(index)].get() : nullptr;
}

void TListItems::Renumber(int from) {
    // A negative start is clamped to 0. Every later item's index_ is rewritten to its position.
    for (std::size_t i = static_cast<std::size_t>(std::max(from, 0)); i < items_.size(); ++i) items_[i]->index_ = static_cast<int>(i);
}

TListItem* TListItems::Insert(int index) {
    // The index is clamped, so on three items Insert(100) appends at 3 and Insert(-5) inserts at
    // 0. The begin/end calls must bracket the vector change so both views see the new row.
    index = std::clamp(index, 0, Count());
    view_->model_->beginInsertRows({}, index, index);
    auto item = std::make_unique<TListItem>();
    item->view_ = view_;
    TListItem* raw = item.get();
    items_.insert(items_.begin() + index, std::move(item));
    Renumber(index);
    view_->model_->endInsertRows();
    return raw;
}

TListItem* TListItems::Add() { return Insert(Count()); }

void TListItems::AddItems(int count) {
    if (count <= 0) return;
    const int first = Count();
    // One model change for the whole batch; the new items go at the end, so each index_ is set
    // directly and nothing needs renumbering.
    view_->model_->beginInsertRows({}, first, first + count - 1);
    items_.reserve(items_.size() + static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<TListItem>();
        item->view_ = view_;
        item->index_ = first + i;
        items_.push_back(std::move(item));
    }
    view_->model_->endInsertRows();
}

void TListItems::Delete(int index) {
    // Out-of-range indexes are ignored.
    if (index < 0 || index >= Count()) return;
    DeleteItems({items_[static_cast<std::size_t>(index)].get()});
}

void TListItems::DeleteItems(const std::vector<TListItem*>& doomed) {
    std::vector<int> rows;
    // Null items and items of another view are skipped; sorting and unique drop duplicates, so an
    // item listed twice is deleted once.
    for (TListItem* item : doomed)
        if (item && item->view_ == view_) rows.push_back(item->index_);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // OnDeletion runs for every item, in ascending row order, while all of them are still in the
    // list.
    for (int row : rows) view_->Delete(items_[static_cast<std::size_t>(row)].get());
    // Remove from the end in contiguous runs, so that each run is one model change.
    for (std::size_t end = rows.size(); end > 0;) {
        // Working from the end keeps the lower row numbers valid. Rows {2,3,4,7} are removed as
        // 7..7 and then 2..4.
        std::size_t begin = end - 1;
        while (begin > 0 && rows[begin - 1] == rows[begin] - 1) --begin;
        const int first = rows[begin], last = rows[end - 1];
        view_->model_->beginRemoveRows({}, first, last);
        items_.erase(items_.begin() + first, items_.begin() + last + 1);
        view_->model_->endRemoveRows();
        end = begin;
    }
    // Only rows from the lowest removed one on change position.
    if (!rows.empty()) Renumber(rows.front());
}

void TListItems::Clear() {
    if (items_.empty()) return;
    // OnDeletion runs for every item before any is removed; a reset then replaces the per-row
    // removals.
    for (auto& item : items_) view_->Delete(item.get());
    view_->model_->beginResetModel();
    items_.clear();
    view_->model_->endResetModel();
}

void TListItems::BeginUpdate() {
    // Calls nest: only the first disables painting and only the matching last EndUpdate enables
    // it, so the two must be paired.
    if (view_->updating_++ == 0) view_->setUpdatesEnabled(false);
}

void TListItems::EndUpdate() {
    if (--view_->updating_ == 0) view_->setUpdatesEnabled(true);
}

// ---- model ----------------------------------------------------------------------------------

TListModel::TListModel(TListView* view) : QAbstractTableModel(view), view_(view) {}

// A flat table: no index has children.
int TListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : view_->items_->Count(); }

int TListModel::columnCount(const QModelIndex& parent) const {
    // At least one column, so items show before any column is added.
    return parent.isValid() ? 0 : std::max(1, view_->ColumnCount());
}

QVariant TListModel::data(const QModelIndex& index, int role) const {
    TListItem* item = view_->items_->Item(index.row());
    if (!item) return {};
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An empty caption or sub-item asks GetDisplayText. Column k shows sub-item k - 1, so
        // column 1 shows the first sub-item.
        if (column == 0) return item->caption_.isEmpty() ? view_->GetDisplayText(item, 0) : item->caption_;
        if (column - 1 < item->subItems_.size() && !item->subItems_[column - 1].isEmpty()) return item->subItems_[column - 1];
        return view_->GetDisplayText(item, column);
    case Qt::DecorationRole:
        if (column != 0) return {};
        // Only column 0 carries an icon, from the large images in the icon style and the small
        // ones otherwise.
        return ComposeViewIcon(view_->style_ == vsIcon ? view_->large_ : view_->small_, view_->GetImageIndex(item),
                               item->overlayIndex_, item->cut_);
    case Qt::TextAlignmentRole:
        // Column alignment applies only in the details style and only to added columns.
        if (column < view_->ColumnCount() && view_->style_ == vsReport)
            return QVariant::fromValue(view_->columns_[static_cast<std::size_t>(column)].Alignment | Qt::AlignVCenter);
        return {};
    case roleDropTarget:
        return item->dropTarget_;
    default:
        return {};
    }
}

bool TListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    TListItem* item = view_->items_->Item(index.row());
    // Only the edit role is taken.
    if (!item || role != Qt::EditRole) return false;
    // Called from Qt's commit, through which no exception may unwind.
    Guarded([&] { view_->Edit(item, value.toString()); }, view_);
    // Returns true even when Guarded caught an exception from Edit.
    return true;
}

QVariant TListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Sections beyond the added columns, such as the lone fallback column, have no header.
    if (orientation != Qt::Horizontal || section >= view_->ColumnCount()) return {};
    const TListColumn& c = view_->columns_[static_cast<std::size_t>(section)];
    if (role == Qt::DisplayRole) return c.Caption;
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(c.Alignment | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the caption column is ever editable, and not at all while readOnly_ is set.
    if (!view_->readOnly_ && index.column() == 0) f |= Qt::ItemIsEditable;
    return f;
}

// ---- view -----------------------------------------------------------------------------------

TListView::TListView(QWidget* parent)
    : QWidget(parent), model_(new TListModel(this)), items_(std::make_unique<TListItems>(this)), stack_(new QStackedWidget(this)),
      list_(new InnerView<QListView>(this)), report_(new InnerView<QTreeView>(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(stack_);
    stack_->addWidget(list_);
    stack_->addWidget(report_);
    // Each view must hold the model before the report view's selection model can be given to the
    // list view, since Qt requires a selection model over the view's own model.
    report_->setModel(model_);
    list_->setModel(model_);
    list_->setSelectionModel(report_->selectionModel());
    report_->setRootIsDecorated(false);
    report_->setUniformRowHeights(true);
    report_->setAllColumnsShowFocus(true);
    report_->header()->setSectionsClickable(true);
    report_->header()->setStretchLastSection(false);
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(report_)}) {
        v->setItemDelegate(new TViewItemDelegate(v));
        v->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        // Filters on the view and on its viewport route key and mouse events to ViewEvent.
        v->installEventFilter(this);
        v->viewport()->installEventFilter(this);
        connect(v, &QAbstractItemView::clicked, this, [this] {
            if (OnClick) OnClick();
        });
        connect(v, &QAbstractItemView::doubleClicked, this, [this] {
            if (OnDblClick) OnDblClick();
        });
    }
    setFocusProxy(list_);
    connect(report_->header(), &QHeaderView::sectionClicked, this, [this](int section) { ColumnClick(section); });
    // The focused item's changes reach OnChange through the shared selection model, in every
    // style.
    connect(report_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { Change(ItemOf(current)); });
    SetMultiSelect(false);
    ApplyStyle();
}

TListView::~TListView() {
    // The views let go of the model before the items go, so that nothing asks for them.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(report_)}) {
        // Removing the filters keeps events raised while the QWidget base tears down the child
        // views from reaching eventFilter after this object's members are gone.
        v->removeEventFilter(this);
        v->viewport()->removeEventFilter(this);
        v->setModel(nullptr);
    }
}

QModelIndex TListView::IndexOf(const TListItem* item, int column) const {
    // Detached items and null give an invalid index.
    return item && item->index_ >= 0 ? model_->index(item->index_, column) : QModelIndex();
}

TListItem* TListView::ItemOf(const QModelIndex& index) const { return index.isValid() ? items_->Item(index.row()) : nullptr; }

QAbstractItemView* TListView::CurrentView() const {
    return style_ == vsReport ? static_cast<QAbstractItemView*>(report_) : static_cast<QAbstractItemView*>(list_);
}

QWidget* TListView::Viewport() const { return CurrentView()->viewport(); }

bool TListView::IsEditing() const {
    // Both views are InnerView instances, so the cast only fails for a null view.
    const auto* hooks = dynamic_cast<const InnerViewHooks*>(CurrentView());
    return hooks && hooks->Editing();
}

void TListView::EndMousePress() {
    // Both views are reset, so a drag begun before a style change cannot stay active in the hidden
    // view.
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(report_)})
        if (auto* hooks = dynamic_cast<InnerViewHooks*>(v)) hooks->EndMousePress();
}

void TListView::SetViewStyle(TViewStyle style) {
    if (style == style_) return;
    style_ = style;
    ApplyStyle();
}

// The current index is read before the switch so the new view can scroll to it. In the icon style
// the grid cell is the large size plus 48 by plus 36: 32-pixel images give 80 by 68.
void TListView::ApplyStyle() {
    const QModelIndex current = report_->selectionModel()->currentIndex();
    if (style_ == vsReport) {
        stack_->setCurrentWidget(report_);
        report_->setIconSize(QSize(small_.size, small_.size));
    } else {
        const bool icons = style_ == vsIcon;
        list_->setViewMode(icons ? QListView::IconMode : QListView::ListMode);
        list_->setIconSize(icons ? QSize(large_.size, large_.size) : QSize(small_.size, small_.size));
        list_->setMovement(QListView::Static);
        list_->setFlow(style_ == vsList ? QListView::TopToBottom : QListView::LeftToRight);
        list_->setWrapping(true);
        list_->setResizeMode(QListView::Adjust);
        list_->setWordWrap(icons);
        list_->setUniformItemSizes(false);
        list_->setGridSize(icons ? QSize(large_.size + 48, large_.size + 36) : QSize());
        stack_->setCurrentWidget(list_);
    }
    setFocusProxy(CurrentView());
    if (current.isValid()) CurrentView()->scrollTo(current);
    // The icon role depends on style_, so the views must re-lay out and re-fetch every item.
    Q_EMIT model_->layoutChanged();
}

void TListView::AddColumn(const QString& caption, int width, Qt::Alignment alignment) {
    // Adding a column changes columnCount, hence the reset; every stored width is then applied to
    // the header again.
    model_->beginResetModel();
    columns_.push_back({caption, width, alignment});
    model_->endResetModel();
    for (std::size_t i = 0; i < columns_.size(); ++i) report_->setColumnWidth(static_cast<int>(i), columns_[i].Width);
}

void TListView::ClearColumns() {
    // Afterwards columnCount falls back to its single column.
    model_->beginResetModel();
    columns_.clear();
    model_->endResetModel();
}

TListColumn TListView::Column(int index) const {
    if (index < 0 || index >= ColumnCount()) return {};
    TListColumn c = columns_[static_cast<std::size_t>(index)];
    // The width is read back from the header, so it includes any resizing by the user.
    c.Width = report_->columnWidth(index);
    return c;
}

void TListView::SetColumnWidth(int index, int width) {
    if (index < 0 || index >= ColumnCount()) return;
    columns_[static_cast<std::size_t>(index)].Width = width;
    report_->setColumnWidth(index, width);
}

// The lowest selected row, not the focused one; with no selection Item(-1) gives nullptr.
TListItem* TListView::Selected() const {
    int first = -1;
    for (const QModelIndex& i : report_->selectionModel()->selectedRows())
        if (first < 0 || i.row() < first) first = i.row();
    return items_->Item(first);
}

void TListView::SetSelected(TListItem* item) {
    auto* sel = report_->selectionModel();
    // Null clears the selection but keeps the focused item.
    if (!item) {
        sel->clearSelection();
        return;
    }
    // The item becomes both the focused item and the only selected one.
    sel->setCurrentIndex(IndexOf(item), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

TListItem* TListView::ItemFocused() const { return ItemOf(report_->selectionModel()->currentIndex()); }

void TListView::SetItemFocused(TListItem* item) {
    // Null is ignored; focus is never removed here.
    if (item) item->SetFocused(true);
}

// selectedRows counts rows whose every column is selected, which the Rows flags used throughout
// ensure.
int TListView::SelCount() const { return static_cast<int>(report_->selectionModel()->selectedRows().size()); }

// Sorted, so items come in list order whatever order they were selected in.
std::vector<TListItem*> TListView::SelectedItems() const {
    std::vector<int> rows;
    for (const QModelIndex& i : report_->selectionModel()->selectedRows()) rows.push_back(i.row());
    std::sort(rows.begin(), rows.end());
    std::vector<TListItem*> out;
    for (int r : rows) out.push_back(items_->Item(r));
    return out;
}

void TListView::SelectAll() {
    // Has no effect in single selection.
    if (multiSelect_) report_->selectAll();
}

void TListView::ClearSelection() { report_->selectionModel()->clearSelection(); }

void TListView::SetMultiSelect(bool value) {
    multiSelect_ = value;
    // ExtendedSelection allows Ctrl and Shift clicks; SingleSelection allows one row.
    const auto mode = value ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    list_->setSelectionMode(mode);
    report_->setSelectionMode(mode);
}

void TListView::SetHideSelection(bool value) {
    hideSelection_ = value;
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(report_)}) {
        QPalette p = v->palette();
        const QPalette base = v->style()->standardPalette();
        // When true the unfocused highlight takes the style's standard inactive colours; when
        // false it copies the active colours, so the selection looks the same without the focus.
        p.setColor(QPalette::Inactive, QPalette::Highlight, value ? base.color(QPalette::Inactive, QPalette::Highlight) : p.color(QPalette::Active, QPalette::Highlight));
        p.setColor(QPalette::Inactive, QPalette::HighlightedText,
                   value ? base.color(QPalette::Inactive, QPalette::HighlightedText) : p.color(QPalette::Active, QPalette::HighlightedText));
        v->setPalette(p);
    }
}

// ApplyStyle picks up the new icon size.
void TListView::SetSmallImages(TImageSource images) {
    small_ = std::move(images);
    ApplyStyle();
}

void TListView::SetLargeImages(TImageSource images) {
    large_ = std::move(images);
    ApplyStyle();
}

// compare returns a negative number when its first item comes first; stable_sort keeps ties in
// their order. Persistent indexes (the current item, the selection, an open editor) are remapped
// by item, so they follow the items to their new rows.
void TListView::CustomSort(const std::function<int(TListItem*, TListItem*)>& compare) {
    Q_EMIT model_->layoutAboutToBeChanged();
    const QModelIndexList before = model_->persistentIndexList();
    std::vector<TListItem*> held;
    for (const QModelIndex& i : before) held.push_back(items_->Item(i.row()));
    auto& v = items_->items_;
    std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) { return compare(a.get(), b.get()) < 0; });
    items_->Renumber(0);
    QModelIndexList after;
    for (std::size_t k = 0; k < held.size(); ++k)
        after << (held[k] ? model_->index(held[k]->index_, before[static_cast<int>(k)].column()) : QModelIndex());
    model_->changePersistentIndexList(before, after);
    Q_EMIT model_->layoutChanged();
}

// x and y are in the current view's viewport coordinates.
TListItem* TListView::GetItemAt(int x, int y) const { return ItemOf(CurrentView()->indexAt(QPoint(x, y))); }

// Returns empty here, so items without a caption or sub-item show nothing.
QString TListView::GetDisplayText(TListItem*, int) { return {}; }

int TListView::GetImageIndex(TListItem* item) { return item->ImageIndex(); }

bool TListView::CanEdit(TListItem* item) {
    // allow starts as the read-only test, is handed to OnEditing and is returned afterwards, so a
    // handler that takes it by reference decides.
    bool allow = !readOnly_;
    if (OnEditing) OnEditing(item, allow);
    return allow;
}

void TListView::Edit(TListItem* item, QString text) {
    // OnEdited runs before the caption changes, so it still sees the old caption; SetCaption then
    // repaints the row.
    if (OnEdited) OnEdited(item, text);
    item->SetCaption(text);
}

void TListView::Delete(TListItem* item) {
    // Only notifies; the items list removes and destroys the item.
    if (OnDeletion) OnDeletion(item);
}

void TListView::ColumnClick(int column) {
    if (OnColumnClick) OnColumnClick(column);
}

void TListView::Change(TListItem* item) {
    if (OnChange) OnChange(item);
}

// false lets the view handle the event as usual.
bool TListView::ViewEvent(QAbstractItemView*, QEvent*) { return false; }

void TListView::ViewPaint(QAbstractItemView*, bool) {}

// handled starts as true, so an event whose handler throws inside Guarded is consumed, not passed
// on to the view. Events of other objects go to the base filter.
bool TListView::eventFilter(QObject* watched, QEvent* event) {
    for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(list_), static_cast<QAbstractItemView*>(report_)}) {
        if (watched != v && watched != v->viewport()) continue;
        // A command a key or a click runs (a paste, a verb) is reported here, and the event ends
        // with it: no exception unwinds through the view's own handling.
        bool handled = true;
        Guarded([&] { handled = ViewEvent(v, event); }, this);
        return handled;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace platform
