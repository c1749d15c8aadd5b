// TCustomToolbarX and TToolbarSepX: a line of controls in groups, docked or floating.
#include "kit/toolbarx/ToolbarX.h"

#include "platform/Exception.h"
#include "platform/qt/SysColors.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace toolbarx {

// Controls given a tool window as parent go into its client widget; any other parent, including
// null, is returned unchanged.
QWidget* ControlParent(QWidget* parent) {
    if (auto* tool = qobject_cast<TCustomToolWindowX*>(parent)) return tool->ClientWidget();
    return parent;
}

} // namespace toolbarx

TCustomToolbarX::TCustomToolbarX(QWidget* parent) : TCustomToolWindowX(parent) { SetParent(parent); }

// QPointer has nulled controls already destroyed, so only live ones are detached.
TCustomToolbarX::~TCustomToolbarX() {
    for (const QPointer<QWidget>& c : order_)
        if (c) c->removeEventFilter(this);
}

TToolbarX::TToolbarX(QWidget* parent) : TCustomToolbarX(parent), drag_(*this) {}

// Only the floating layout wraps, so a docked bar just keeps the width for when it floats.
void TCustomToolbarX::SetFloatRightX(int width) {
    floatRightX_ = width;
    if (!Docked()) Relayout();
}

// Destroyed controls and those moved out of the client widget drop out of the order.
std::vector<QWidget*> TCustomToolbarX::OrderedControls() const {
    std::vector<QWidget*> controls;
    for (const QPointer<QWidget>& c : order_)
        if (c && c->parentWidget() == ClientWidget()) controls.push_back(c);
    return controls;
}

// One item per control at the same index, which ArrangeContents relies on; a hidden control is
// uncounted, so it is neither placed nor measured.
std::vector<toolbarx::ToolbarItem> TCustomToolbarX::Items(const std::vector<QWidget*>& controls) const {
    std::vector<toolbarx::ToolbarItem> items;
    for (QWidget* c : controls) {
        toolbarx::ToolbarItem item;
        item.Counted = !c->isHidden();
        if (auto* sep = qobject_cast<TToolbarSepX*>(c)) {
            item.Separator = true;
            item.SizeHorz = sep->SizeHorz();
            item.SizeVert = sep->SizeVert();
            item.Blank = sep->Blank();
        } else {
            item.Width = c->width();
            item.Height = c->height();
        }
        items.push_back(item);
    }
    return items;
}

int TCustomToolbarX::DockedThickness(int orientation) const {
    return toolbarx::ToolbarThickness(Items(OrderedControls()), orientation);
}

// With place false only the size is computed, so an orientation or dock can be measured without
// moving anything.
QSize TCustomToolbarX::ArrangeContents(int orientation, const TDockX* dock, bool place) {
    const std::vector<QWidget*> controls = OrderedControls();
    const auto items = Items(controls);
    int row = toolbarx::ToolbarThickness(items, orientation);
    // docked, the controls sit in the dock row's thickness
    if (Docked() && (!dock || dock == DockedTo()) && orientation == Orientation())
        row = std::max(row, DockedTo()->RowThicknessOf(DockRow()));
    const toolbarx::ToolbarArrangement a = toolbarx::ArrangeToolbar(items, orientation, row, floatRightX_);
    if (place) {
        // placing_ keeps eventFilter from answering the Resize events setGeometry sends with
        // another Relayout.
        placing_ = true;
        for (size_t i = 0; i < controls.size(); ++i)
            if (items[i].Counted) {
                const TRect& r = a.Bounds[i];
                controls[i]->setGeometry(r.Left, r.Top, r.Width(), r.Height());
            }
        wraps_ = a.Wraps;
        placing_ = false;
        // Repaints so PaintClient draws the new dividers.
        ClientWidget()->update();
    }
    return QSize(a.Width, a.Height);
}

void TCustomToolbarX::ControlInserted(QWidget* control) {
    order_.push_back(control);
    // The filter makes later resizes and show/hide of the control re-lay the bar.
    control->installEventFilter(this);
    // the control is still being built: lay out once it is
    QTimer::singleShot(0, this, [this] { Relayout(); });
}

void TCustomToolbarX::ControlRemoved(QWidget* control) {
    order_.erase(std::remove(order_.begin(), order_.end(), control), order_.end());
    // No layout is queued while the toolbar itself is being destroyed.
    if (!IsDestroying()) QTimer::singleShot(0, this, [this] { Relayout(); });
}

bool TCustomToolbarX::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (!placing_ && watched->isWidgetType() && (t == QEvent::Resize || t == QEvent::ShowToParent || t == QEvent::HideToParent))
        Relayout();
    return TCustomToolWindowX::eventFilter(watched, event);
}

// Stable, so controls at the same coordinate keep their insertion order; destroyed entries sort as
// 0.
void TCustomToolbarX::SortOrderByPosition() {
    const bool vertical = Orientation() == toolbarx::kVertical;
    std::stable_sort(order_.begin(), order_.end(), [vertical](const QPointer<QWidget>& a, const QPointer<QWidget>& b) {
        const int ka = a ? (vertical ? a->y() : a->x()) : 0;
        const int kb = b ? (vertical ? b->y() : b->x()) : 0;
        return ka < kb;
    });
}

void TCustomToolbarX::Loaded() {
    // The loaded positions decide the layout order before the base class's loading step runs.
    SortOrderByPosition();
    TCustomToolWindowX::Loaded();
}

void TCustomToolbarX::PaintClient(QPainter& p) {
    if (!Floating()) return;
    const int w = ClientWidget()->width();
    for (size_t i = 0; i < wraps_.size(); ++i) {
        if (wraps_[i].Blank) continue;
        const int y = wraps_[i].Across;
        // The etched line sits 4 and 3 above the next line's offset, inside the 6 pixels
        // ArrangeToolbar adds before it, and 1 in from each side.
        p.fillRect(1, y - 4, w - 2, 1, platform::ToQColor(clBtnShadow, this));
        p.fillRect(1, y - 3, w - 2, 1, platform::ToQColor(clBtnHighlight, this));
    }
}

void TCustomToolbarX::ResizeBegin(toolbarx::THitTest edge) {
    // Items and thickness are copied into the layout function, so every candidate uses the
    // controls' sizes at drag start; the narrowest wrap tried is the thickness plus 8.
    const auto items = Items(OrderedControls());
    const int thickness = toolbarx::ToolbarThickness(items, toolbarx::kFloating);
    const auto layout = [items, thickness](int floatRightX) {
        const auto a = toolbarx::ArrangeToolbar(items, toolbarx::kFloating, thickness, floatRightX);
        return Point(a.Width, a.Height);
    };
    sizer_.emplace(toolbarx::TResizeEdge(edge), layout, thickness + 8, FloatingFrameWidth(), toolbarx::kSmallCaption,
                   Point(width(), height()));
    // Starting from the current width lets an accept with no step keep it.
    pendingFloatRightX_ = floatRightX_;
}

void TCustomToolbarX::ResizeStep(toolbarx::THitTest edge, QRect& outline) {
    if (!sizer_) return;
    const bool horizontal = edge == toolbarx::htLeft || edge == toolbarx::htRight;
    const auto& c = sizer_->Step(horizontal ? outline.width() : outline.height());
    // the edge opposite the one taken stays
    const QRect g = geometry();
    // QRect's right() is one short of the edge: a window at 100 and 80 wide has right() 179, so a
    // 60-wide candidate starts at 120 and the right edge stays.
    const int left = edge == toolbarx::htLeft ? g.right() + 1 - c.Width : g.left();
    const int top = edge == toolbarx::htTop ? g.bottom() + 1 - c.Height : g.top();
    outline = QRect(left, top, c.Width, c.Height);
    pendingFloatRightX_ = c.FloatRightX;
}

void TCustomToolbarX::ResizeEnd(bool accept) {
    // The sizer is dropped either way, so ResizeStep does nothing until the next ResizeBegin.
    if (accept && sizer_) {
        floatRightX_ = pendingFloatRightX_;
        Relayout();
    }
    sizer_.reset();
}

// Built parentless so SetParent can throw before the widget joins anything; shown because a child
// added to a visible parent stays hidden otherwise.
TToolbarSepX::TToolbarSepX(QWidget* parent) : QWidget(nullptr) {
    SetParent(parent);
    setAttribute(Qt::WA_TransparentForMouseEvents); // a press on it starts the toolbar's drag
    if (parentWidget()) show();
}

void TToolbarSepX::SetParent(QWidget* parent) {
    // Accepts null, a toolbar or a toolbar's client widget; the separator then goes into the
    // client.
    if (parent && !qobject_cast<TCustomToolbarX*>(parent) &&
        !(parent->parentWidget() && qobject_cast<TCustomToolbarX*>(parent->parentWidget()) &&
          static_cast<TCustomToolbarX*>(parent->parentWidget())->ClientWidget() == parent))
        throw platform::EInvalidOperation("TToolbarSepX can only be placed on a TToolbarX");
    QWidget::setParent(toolbarx::ControlParent(parent));
}

TCustomToolbarX* TToolbarSepX::Toolbar() const {
    QWidget* client = parentWidget();
    return client ? qobject_cast<TCustomToolbarX*>(client->parentWidget()) : nullptr;
}

void TToolbarSepX::SetBlank(bool on) {
    // Only repaints: a blank separator keeps its size in the layout.
    blank_ = on;
    update();
}

void TToolbarSepX::SetSizeHorz(int size) {
    // Clamped to at least 1; the bar is re-laid only when the separator sits on one.
    sizeHorz_ = std::max(1, size);
    if (TCustomToolbarX* t = Toolbar()) t->Relayout();
}

void TToolbarSepX::SetSizeVert(int size) {
    sizeVert_ = std::max(1, size);
    if (TCustomToolbarX* t = Toolbar()) t->Relayout();
}

void TToolbarSepX::paintEvent(QPaintEvent*) {
    const TCustomToolbarX* toolbar = Toolbar();
    if (!toolbar || blank_) return;
    QPainter p(this);
    const QColor shadow = platform::ToQColor(clBtnShadow, this);
    const QColor light = platform::ToQColor(clBtnHighlight, this);
    // an etched line through the middle, across the bar
    if (toolbar->Orientation() == toolbarx::kVertical) {
        const int middle = height() / 2;
        p.fillRect(0, middle - 1, width(), 1, shadow);
        p.fillRect(0, middle, width(), 1, light);
    } else {
        // A 6-wide separator gets its shadow at x 2 and highlight at x 3.
        const int middle = width() / 2;
        p.fillRect(middle - 1, 0, 1, height(), shadow);
        p.fillRect(middle, 0, 1, height(), light);
    }
}

// Compiled here rather than with every other moc output of the kit, so that the colour type's
// meta-type declaration comes first.
#include "moc_ToolbarX.cpp"
