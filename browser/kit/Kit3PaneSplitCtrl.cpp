/*
 * Implements split controls whose area is divided by draggable bars into scrolling panes: a base
 * with one main bar and two panes, and a three-pane variant with a second bar across it. Bars and
 * pane infos report changes into GetChange, which either copies a pane info into its container or
 * recomputes the layout: CalcSplitterRects clamps each bar and derives its bar and limit
 * rectangles, CalcPaneRects derives the pane rectangles from them, and PlaceContainers fits the
 * containers inside the borders. A drag moves only an inverted strip; the bar's position is set on
 * release. Layout is skipped while loading, and Loaded catches up.
 */
#include "browser/kit/Kit3PaneSplitCtrl.h"

#include "platform/qt/GdiDraw.h"
#include "platform/qt/SysColors.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using namespace platform;

namespace {

// The widget inside a pane's scroll box: as large as the pane, and at least as large as the box
// around its controls placed by hand, so that those can be scrolled to.
class PaneContent : public QWidget {
public:
    // Unites the geometry of the visible, unaligned direct children. The start rectangle is null,
    // so it adds nothing: a child at (10, 20) sized 30 by 40 gives right 39 and bottom 59, so the
    // hint is 40 by 60. Without such children the hint is 0 by 0.
    QSize minimumSizeHint() const override {
        QRect box(0, 0, 0, 0);
        for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->isHidden() && platform::Align(*w) == alNone) box |= w->geometry();
        return {std::max(0, box.right() + 1), std::max(0, box.bottom() + 1)};
    }

protected:
    void childEvent(QChildEvent* event) override {
        // Each added child widget is watched so its later moves and resizes reach eventFilter;
        // removals also recompute the hint.
        if (event->added() && event->child()->isWidgetType()) event->child()->installEventFilter(this);
        updateGeometry();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
            // Aligned controls follow the content's size, so they never change its minimum.
            if (platform::Align(*static_cast<QWidget*>(watched)) == alNone) updateGeometry();
            break;
        default:
            break;
        }
        // The event is only observed; the child still receives it.
        return false;
    }
};

// The inverted strip shown while a bar is dragged: it inverts what lies beneath it, so moving or
// hiding it restores the picture, as drawing an inverted rectangle twice does.
class DragFeedback : public QWidget {
public:
    explicit DragFeedback(QWidget* parent) : QWidget(parent) {
        // Mouse events pass through the strip, so the control keeps getting them while the strip
        // lies under the cursor.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // NOT of the destination ignores the source, so the black fill only selects the area to
        // invert.
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(rect(), Qt::black);
    }
};

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The border of a pane rectangle in a style.
void DrawPaneBorder(QPainter& p, TRect r, TKitBorderStyle style, const QWidget* w) {
    const unsigned all = BF_RECT | BF_ADJUST;
    const unsigned topLeft = BF_LEFT | BF_TOP | BF_ADJUST;
    const unsigned bottomRight = BF_RIGHT | BF_BOTTOM | BF_ADJUST;
    switch (style) {
    case lsNone:
        break;
    case lsSingle:
        DrawEdge(p, r, BDR_SUNKENOUTER, topLeft | BF_SOFT, w);
        DrawEdge(p, r, BDR_RAISEDOUTER, BF_RIGHT | BF_BOTTOM, w);
        break;
    case lsLowered:
        DrawEdge(p, r, EDGE_SUNKEN, all | BF_SOFT, w);
        break;
    case lsRaised:
        DrawEdge(p, r, EDGE_RAISED, all | BF_SOFT, w);
        break;
    case lsRaisedspb:
    case lsRaisedExt:
        DrawEdge(p, r, BDR_RAISEDOUTER, all | BF_SOFT, w);
        DrawEdge(p, r, BDR_RAISEDINNER, bottomRight, w);
        break;
    case lsLoweredspb:
    case lsLoweredExt:
        DrawEdge(p, r, BDR_SUNKENOUTER, all, w);
        DrawEdge(p, r, BDR_SUNKENINNER, topLeft, w);
        break;
    case lsFrameInset:
        DrawEdge(p, r, EDGE_ETCHED, all, w);
        break;
    case lsFrameOffset:
        DrawEdge(p, r, BDR_RAISEDINNER, all, w);
        DrawEdge(p, r, BDR_SUNKENOUTER, all, w);
        break;
    case lsWindowBorder:
        DrawEdge(p, r, BDR_RAISEDOUTER, bottomRight, w);
        // The window border draws its outer raised edge on the right and bottom only, then moves
        // the rectangle in by one pixel at the left and top before the inner edge.
        r.Left += 1;
        r.Top += 1;
        DrawEdge(p, r, BDR_RAISEDINNER, all, w);
        break;
    case lsSingleRaised:
        DrawEdge(p, r, BDR_RAISEDINNER, all, w);
        break;
    case lsSingleLowered:
        DrawEdge(p, r, BDR_SUNKENOUTER, all, w);
        break;
    case lsDoubleRaised:
        DrawEdge(p, r, BDR_RAISEDINNER, all, w);
        DrawEdge(p, r, BDR_RAISEDINNER, all, w);
        break;
    case lsDoubleLowered:
        DrawEdge(p, r, BDR_SUNKENOUTER, all, w);
        DrawEdge(p, r, BDR_SUNKENOUTER, all, w);
        break;
    }
}

} // namespace

// --- bars and pane infos -------------------------------------------------------------------------

TKitCustomSplitter::TKitCustomSplitter(TKitSplitDirection direction) : color_(clBtnFace), direction_(direction) {}

void TKitCustomSplitter::SetColor(TColor color) { SetChanged(color_, color); }

void TKitCustomSplitter::SetValue(int index, int value) {
    // Index 0 sets Min, 1 sets Max, and any other index sets Position.
    SetChanged(index == 0 ? values_.Min : index == 1 ? values_.Max : values_.Position, value);
}

void TKitCustomSplitter::SetWidth(TKitSplitWidth width) { SetChanged(width_, width); }

void TKitCustomSplitter::SetDirection(TKitSplitDirection direction) { SetChanged(direction_, direction); }

// Copies the colour, direction and all three values, then notifies once; the bar width is not
// among them.
void TKitCustomSplitter::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TKitCustomSplitter*>(source);
    if (!other) return TKitObject::Assign(source);
    color_ = other->color_;
    direction_ = other->direction_;
    values_ = other->values_;
    Change();
}

TKitPaneInfo::TKitPaneInfo(int index) : color_(clBtnFace), index_(index) {}

void TKitPaneInfo::SetAutoScroll(bool on) { SetChanged(autoScroll_, on); }

void TKitPaneInfo::SetColor(TColor color) { SetChanged(color_, color); }

void TKitPaneInfo::Assign(const TPersistent* source) {
    const auto* other = dynamic_cast<const TKitPaneInfo*>(source);
    if (!other) return TKitObject::Assign(source);
    autoScroll_ = other->autoScroll_;
    color_ = other->color_;
    Change();
}

// --- pane containers -----------------------------------------------------------------------------

TKitSplitPane::TKitSplitPane(QWidget* parent) : QScrollArea(parent), color_(clBtnFace) {
    // The content follows the viewport's size, but PaneContent's hint keeps it at least as large
    // as its placed controls, so scroll bars appear when the pane is smaller.
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setWidget(new PaneContent);
    // Lets the palette's Window colour set in SetColor paint the pane.
    widget()->setAutoFillBackground(true);
    SetColor(color_);
}

void TKitSplitPane::SetAutoScroll(bool on) {
    autoScroll_ = on;
    // With auto scroll off the scroll bars never show, whatever the content's size.
    const Qt::ScrollBarPolicy policy = on ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    setHorizontalScrollBarPolicy(policy);
    setVerticalScrollBarPolicy(policy);
}

void TKitSplitPane::SetColor(TColor color) {
    color_ = color;
    QPalette p = widget()->palette();
    p.setColor(QPalette::Window, ToQColor(color, this));
    widget()->setPalette(p);
}

// --- the control ---------------------------------------------------------------------------------

TKitCustomSplitControl::TKitCustomSplitControl(QWidget* parent) : TKitCustomSplitControl(parent, 1, 2) {}

TKitCustomSplitControl::TKitCustomSplitControl(QWidget* parent, int barCount, int paneCount)
    : TKitCustomControl(parent), barCount_(barCount) {
    resize(200, 100);
    setFocusPolicy(Qt::NoFocus);
    // Bars and borders cover what the panes leave; nothing needs erasing first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events arrive without a pressed button, so the cursor can change over a bar.
    setMouseTracking(true);
    for (int i = 0; i < paneCount; ++i) {
        panes_.push_back(new TKitSplitPane(this));
        infos_.push_back(std::make_unique<TKitPaneInfo>(i));
        // Each pane info reports its changes into GetChange, which copies them to that pane's
        // container.
        infos_.back()->OnChange = [this](TKitObject* sender) { GetChange(sender); };
    }
    WatchBar(splitterMain_);
    feedback_ = new DragFeedback(this);
    // While loading, the layout waits for Loaded.
    if (!IsLoading()) GetChange(nullptr);
}

TKitCustomSplitControl::~TKitCustomSplitControl() {
    // Cleared first, so a bar or an info that reports a change from now on no longer reaches this
    // control's GetChange.
    splitterMain_.OnChange = nullptr;
    for (auto& info : infos_) info->OnChange = nullptr;
}

void TKitCustomSplitControl::WatchBar(TKitCustomSplitter& bar) {
    bar.OnChange = [this](TKitObject* sender) { GetChange(sender); };
}

TKitPaneInfo* TKitCustomSplitControl::PaneInfo(int index) const {
    // An index outside the panes gives null.
    return index >= 0 && index < PaneCount() ? infos_[static_cast<std::size_t>(index)].get() : nullptr;
}

TKitSplitPane* TKitCustomSplitControl::Pane(int index) const {
    return index >= 0 && index < PaneCount() ? panes_[static_cast<std::size_t>(index)] : nullptr;
}

void TKitCustomSplitControl::SetPaneInfo(int index, const TKitPaneInfo& info) {
    if (TKitPaneInfo* target = PaneInfo(index)) target->Assign(&info);
}

// The base control has one bar; any index but 0 gives null here.
TKitCustomSplitter* TKitCustomSplitControl::Splitter(int index) { return index == 0 ? &splitterMain_ : nullptr; }

void TKitCustomSplitControl::SetBorderStyle(TKitBorderStyle style) {
    if (style == borderStyle_) return;
    borderStyle_ = style;
    // The width is kept for hit testing and the drag feedback.
    borderWidth_ = KitBorderWidth(style);
    GetChange(nullptr);
}

void TKitCustomSplitControl::GetChange(TKitObject* changed) {
    // A pane info change touches only its own container; the layout stays as it is. While loading
    // it is skipped and Loaded copies all infos.
    if (auto* info = dynamic_cast<TKitPaneInfo*>(changed)) {
        if (IsLoading()) return;
        TKitSplitPane* pane = Pane(info->Index());
        pane->SetAutoScroll(info->AutoScroll());
        pane->SetColor(info->Color());
        return;
    }
    // Bars first: the pane rectangles are derived from the bars' rectangles.
    CalcSplitterRects();
    CalcPaneRects();
    if (!IsLoading()) update();
}

void TKitCustomSplitControl::ClampSplitter(TKitCustomSplitter& bar, int length) {
    // KitClampBar fits the bar's values to the length and the bar width. If the caller already
    // holds the bar locked, the lock is left for the caller to end.
    const TKitBarValues v = KitClampBar(length, bar.Width(), bar.Values());
    // Locked, so writing the clamped values back notifies nobody.
    const bool locked = bar.IsUpdating();
    bar.BeginUpdate();
    bar.SetMax(v.Max);
    bar.SetMin(v.Min);
    bar.SetPosition(v.Position);
    if (!locked) bar.EndUpdate(false);
}

void TKitCustomSplitControl::CalcSplitterRects() {
    const int W = width(), H = height();
    TKitMainSplitter& m = splitterMain_;
    // A vertical bar moves along the width, so it is clamped against W; a horizontal one against
    // H.
    ClampSplitter(m, m.Direction() == sdVertical ? W : H);
    const TKitBarRects r = KitMainBarRects(m.Direction(), W, H, m.Width(), m.Values());
    m.BarRect = r.Bar;
    m.LimitsRect = r.Limits;
}

void TKitCustomSplitControl::CalcPaneRects() {
    const auto rects = KitTwoPaneRects(splitterMain_.Direction(), width(), height(), splitterMain_.BarRect);
    // The base layout fills the first two pane infos only; the three-pane control replaces this
    // method.
    for (int i = 0; i < 2; ++i) infos_[static_cast<std::size_t>(i)]->PaneRect = rects[static_cast<std::size_t>(i)];
    PlaceContainers();
}

void TKitCustomSplitControl::PlaceContainers() {
    for (int i = 0; i < PaneCount(); ++i) {
        // A pane squeezed below its border gets an empty container, never a negative one.
        const TRect r = KitPaneContainerRect(PaneInfo(i)->PaneRect, borderStyle_);
        Pane(i)->setGeometry(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height()));
    }
}

bool TKitCustomSplitControl::InsideSplitPane() const {
    // Checks every ancestor, not only the parent.
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const TKitSplitPane*>(w)) return true;
    return false;
}

void TKitCustomSplitControl::Loaded() {
    TKitCustomControl::Loaded();
    for (const auto& info : infos_) {
        // Code-built forms set the infos while loading: the containers take them now, and the
        // infos then read the containers back without notifying.
        TKitSplitPane* pane = Pane(info->Index());
        pane->SetAutoScroll(info->AutoScroll());
        pane->SetColor(info->Color());
        info->Take(pane->AutoScroll(), pane->Color());
    }
    // Inside another split pane the first resize lays the control out.
    if (!InsideSplitPane()) GetChange(nullptr);
}

int TKitCustomSplitControl::HitTest(QPoint p) {
    std::vector<TRect> bars;
    // The bars are gathered by index through Splitter, so a second bar is included when barCount_
    // is 2; the result is a bar index, or negative off every bar.
    for (int i = 0; i < barCount_; ++i) bars.push_back(Splitter(i)->BarRect);
    return KitHitTestBars(bars.data(), barCount_, Point(p.x(), p.y()), borderWidth_);
}

void TKitCustomSplitControl::Paint(QPainter& canvas) {
    // Bars, borders and containers cover nearly everything; what a border style or a squeezed pane
    // leaves must not show stale pixels.
    PaintBackground(canvas);
    for (int i = 0; i < barCount_; ++i) {
        const TKitCustomSplitter* bar = Splitter(i);
        // A bar squeezed to nothing is not filled.
        if (bar->BarRect.Width() > 0 && bar->BarRect.Height() > 0)
            canvas.fillRect(ToQRect(bar->BarRect), ToQColor(bar->Color(), this));
    }
    for (const auto& info : infos_)
        if (info->PaneRect.Width() > 1 && info->PaneRect.Height() > 1)
            DrawPaneBorder(canvas, info->PaneRect, borderStyle_, this);
}

void TKitCustomSplitControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The handler runs before the layout, so it sees the new size with the old rectangles.
    if (OnResize) OnResize(this);
    GetChange(nullptr);
}

void TKitCustomSplitControl::UpdateCursor(int hit) {
    if (hit >= 0) {
        const Qt::CursorShape shape = Splitter(hit)->Direction() == sdVertical ? Qt::SplitHCursor : Qt::SplitVCursor;
        const Qt::CursorShape now = cursor().shape();
        // The cursor is saved only when it is not one of the drag shapes, so moving from bar to
        // bar keeps the one to restore.
        if (now != Qt::SplitHCursor && now != Qt::SplitVCursor && now != Qt::CrossCursor) savedCursor_ = cursor();
        setCursor(shape);
    } else if (savedCursor_ && cursor().shape() != savedCursor_->shape()) {
        setCursor(*savedCursor_);
    }
}

void TKitCustomSplitControl::ShowFeedback(bool show) {
    if (!show) {
        feedback_->hide();
        return;
    }
    const TKitCustomSplitter* bar = Splitter(dragState_);
    // Cut to the control's rectangle, so the strip never reaches outside it.
    feedback_->setGeometry(ToQRect(KitDragFeedbackRect(bar->Direction(), dragRect_, borderWidth_)) & rect());
    // Raised above the pane containers, which are children of the control as well.
    feedback_->raise();
    feedback_->show();
}

void TKitCustomSplitControl::mousePressEvent(QMouseEvent* event) {
    const int hit = HitTest(event->position().toPoint());
    // Presses with other buttons, during a drag or off every bar go to the default handling.
    if (event->button() != Qt::LeftButton || dragState_ >= 0 || hit < 0) return QWidget::mousePressEvent(event);
    // dragPoint_ holds the last accepted mouse position; only its coordinate along the drag axis
    // is used later.
    dragPoint_ = event->position().toPoint();
    dragState_ = hit;
    dragRect_ = Splitter(hit)->BarRect;
    ShowFeedback(true);
}

void TKitCustomSplitControl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (dragState_ < 0) return UpdateCursor(HitTest(at));
    if (OnSplitChanging) OnSplitChanging(this);
    TKitCustomSplitter* bar = Splitter(dragState_);
    const bool vertical = bar->Direction() == sdVertical;
    const int last = vertical ? dragPoint_.x() : dragPoint_.y();
    // The strip moves by the clamped coordinate minus the last one: from 100 with the mouse at
    // 130, a clamp to 120 moves it 20 pixels.
    const int clamped = KitClampDragCoordinate(bar->Direction(), dragRect_, bar->LimitsRect, last, vertical ? at.x() : at.y());
    dragRect_ = KitMoveBar(bar->Direction(), dragRect_, clamped - last);
    (vertical ? dragPoint_.rx() : dragPoint_.ry()) = clamped;
    ShowFeedback(true);
}

void TKitCustomSplitControl::mouseReleaseEvent(QMouseEvent* event) {
    if (dragState_ < 0) return QWidget::mouseReleaseEvent(event);
    ShowFeedback(false);
    TKitCustomSplitter* bar = Splitter(dragState_);
    // The new position is the strip's left edge for a vertical bar and its top edge for a
    // horizontal one.
    bar->SetPosition(bar->Direction() == sdVertical ? dragRect_.Left : dragRect_.Top);
    if (OnSplitChange) OnSplitChange(this, bar);
    // Marks no drag, so moves go back to cursor tracking.
    dragState_ = -1;
    update();
}

// --- three panes ---------------------------------------------------------------------------------

TKit3PaneSplitCtrl::TKit3PaneSplitCtrl(QWidget* parent) : TKitCustomSplitControl(parent, 2, 3) {
    WatchBar(splitter2_);
    // Calls made from the base constructor reached only the base versions, so the layout is
    // recomputed with this control's methods and its second bar.
    if (!IsLoading()) GetChange(nullptr);
}

TKit3PaneSplitCtrl::~TKit3PaneSplitCtrl() { splitter2_.OnChange = nullptr; }

TKitCustomSplitter* TKit3PaneSplitCtrl::Splitter(int index) {
    // Index 1 is the second bar; other indexes go to the base, which knows only 0.
    return index == 1 ? &splitter2_ : TKitCustomSplitControl::Splitter(index);
}

void TKit3PaneSplitCtrl::SetSplitterPlace(TKitSplitterPlace place) {
    if (place == place_) return;
    place_ = place;
    GetChange(nullptr);
}

void TKit3PaneSplitCtrl::GetChange(TKitObject* changed) {
    // The second bar always runs across the main bar (re-entering here once when that changes it).
    if (!dynamic_cast<TKitPaneInfo*>(changed)) splitter2_.SetDirection(OppositeDirection(SplitterMain().Direction()));
    TKitCustomSplitControl::GetChange(changed);
}

void TKit3PaneSplitCtrl::CalcSplitterRects() {
    // The main bar is computed first, because the second bar's rectangles depend on its bar
    // rectangle.
    TKitCustomSplitControl::CalcSplitterRects();
    const int W = width(), H = height();
    // As for the main bar, the length is the width for a vertical bar and the height otherwise.
    ClampSplitter(splitter2_, splitter2_.Direction() == sdVertical ? W : H);
    const TKitBarRects r = KitSecondBarRects(SplitterMain().Direction(), place_, W, H, SplitterMain().BarRect,
                                             splitter2_.Width(), splitter2_.Values());
    splitter2_.BarRect = r.Bar;
    splitter2_.LimitsRect = r.Limits;
}

void TKit3PaneSplitCtrl::CalcPaneRects() {
    const auto rects = KitThreePaneRects(SplitterMain().Direction(), place_, width(), height(), SplitterMain().BarRect,
                                         splitter2_.BarRect);
    // All three pane infos take their rectangles before the containers are placed.
    for (int i = 0; i < 3; ++i) PaneInfo(i)->PaneRect = rects[static_cast<std::size_t>(i)];
    PlaceContainers();
}
