// TCustomToolWindowX: placement on docks and forms, the transitions between them, the floating
// visibility rule, frames and the mouse on the frame.
#include "kit/toolbarx/ToolWindowX.h"

#include "kit/toolbarx/CaptureLoop.h"
#include "platform/Exception.h"
#include "platform/qt/Application.h"
#include "platform/qt/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>

// A QObject child of the form, so it goes away with the form.
TFloatingWindowParent::TFloatingWindowParent(QWidget* form) : QObject(form), form_(form) {}

namespace {

// Every tool window that is floating now, in the order it began floating. RefreshFloatingList
// keeps it in step with FloatingNow, and HookProc walks it.
std::vector<TCustomToolWindowX*>& FloatingList() {
    static std::vector<TCustomToolWindowX*> list;
    return list;
}

// Floating windows draw their own caption and frame and never take keyboard focus from the form.
const Qt::WindowFlags kFloatingFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;

// The frame window of an MDI child form (the form itself otherwise).
QWidget* FrameOf(QWidget* form) {
    // For a form inside a QMdiSubWindow, the top-level window is what moves, minimises, activates
    // and closes.
    return qobject_cast<QMdiSubWindow*>(form->parentWidget()) ? form->window() : form;
}

} // namespace

// The client: paints the background and the kind's own drawing, and reports controls that
// enter or leave.
class ToolClient : public QWidget {
public:
    explicit ToolClient(TCustomToolWindowX* owner) : QWidget(owner), owner_(owner) {}

protected:
    // The background is painted first, so a kind's drawing in PaintClient lands on top of it.
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        owner_->PaintClientBackground(p, e->rect());
        owner_->PaintClient(p);
    }
    // Each widget child added to or removed from the client is reported to the owner before the
    // default handling.
    void childEvent(QChildEvent* e) override {
        if (e->child()->isWidgetType()) {
            QWidget* control = static_cast<QWidget*>(e->child());
            if (e->added()) owner_->ControlInserted(control);
            if (e->removed()) owner_->ControlRemoved(control);
        }
        QWidget::childEvent(e);
    }

private:
    TCustomToolWindowX* owner_;
};

// Starts with no Qt parent and becomes a child or a floating window only through PlaceOn. Every
// instance registers the same static HookProc, so each raises its registration count, and the
// hooks stay until the last tool window is destroyed.
TCustomToolWindowX::TCustomToolWindowX(QWidget* parent) : QWidget(nullptr), TComponentBase(parent) {
    client_ = new ToolClient(this);
    setMouseTracking(true);
    // the tracking sizes a floating window may take
    setMinimumSize(1, 1);
    setMaximumSize(32767, 32767);
    setAttribute(Qt::WA_ShowWithoutActivating);
    toolbarx::InstallThreadHooks(HookProc, toolbarx::HookKind(toolbarx::hkActivateApp) |
                                               toolbarx::HookKind(toolbarx::hkWindowMoved) |
                                               toolbarx::HookKind(toolbarx::hkWindowGone));
}

TCustomToolWindowX::~TCustomToolWindowX() {
    // Marked first, so during teardown Relayout defers, UpdateFloatingVisibility returns at once
    // and PlaceOn would send no events.
    SetDestroying();
    auto& list = FloatingList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    if (docked_ && dockedTo_) dockedTo_->RemoveBar(this);
    delete floatingParent_;
    toolbarx::RemoveThreadHooks(HookProc);
}

const std::vector<TCustomToolWindowX*>& TCustomToolWindowX::FloatingWindows() { return FloatingList(); }

// Null (detached), a TDockX or a top-level widget pass. Any other widget throws before anything
// changes.
void TCustomToolWindowX::CheckParent(QWidget* parent) const {
    if (parent && !qobject_cast<TDockX*>(parent) && !parent->isWindow())
        throw platform::EInvalidOperation("A tool window can only be placed on a TDockX or directly on the form");
}

void TCustomToolWindowX::SetParent(QWidget* parent) {
    CheckParent(parent);
    PlaceOn(parent);
}

// A floating window's form is its direct parent. A docked bar's form is the window that holds its
// dock.
QWidget* TCustomToolWindowX::Form() const {
    if (docked_ && dockedTo_) return dockedTo_->window();
    return parentWidget();
}

// Null means float on the current form. A window with no form cannot float and throws.
void TCustomToolWindowX::SetDockedTo(TDockX* dock) {
    if (dock) {
        SetParent(dock);
        return;
    }
    QWidget* form = Form();
    if (!form)
        throw platform::EInvalidOperation(
            QStringLiteral("Control '%1' has no parent window").arg(objectName()).toStdString());
    SetParent(form);
}

int TCustomToolWindowX::Orientation() const {
    if (docked_ && dockedTo_) return dockedTo_->Orientation();
    return toolbarx::kFloating;
}

// Only the floating branch of ChangeParent, through its window flags, makes the widget a window
// while it has a parent.
bool TCustomToolWindowX::FloatingNow() const { return !docked_ && parentWidget() && isWindow(); }

// A move to the parent it already has only resyncs the docked flags and the floating list, with no
// events. Otherwise the relayout hold and the dock's update bracket the move, so removal,
// reparenting and insertion give one relayout and one arrangement at the end. While destroying, no
// events are sent.
void TCustomToolWindowX::PlaceOn(QWidget* target) {
    TDockX* newDock = qobject_cast<TDockX*>(target);
    QWidget* newForm = newDock ? nullptr : target;
    const bool same = newDock ? (docked_ && parentWidget() == newDock) : (!docked_ && parentWidget() == newForm);
    if (same) {
        dockedTo_ = newDock;
        docked_ = newDock != nullptr;
        RefreshFloatingList();
        return;
    }
    const bool events = !IsDestroying();
    if (events && target && OnDockChanging) OnDockChanging(this);
    if (events && parentWidget() && OnRecreating) OnRecreating(this);

    BeginHoldRelayout();
    if (newDock) newDock->BeginUpdate();
    // Leaves the old dock before the parent changes, while dockedTo_ still names it.
    if (docked_ && dockedTo_) dockedTo_->RemoveBar(this);
    dockedTo_ = newDock;
    docked_ = newDock != nullptr;
    try {
        ChangeParent(target, newDock, newForm);
    } catch (...) {
        dockedTo_ = qobject_cast<TDockX*>(parentWidget());
        docked_ = dockedTo_ != nullptr;
        if (newDock) newDock->EndUpdate();
        EndHoldRelayout();
        throw;
    }
    if (newDock) newDock->InsertBar(this);
    RefreshFloatingList();
    if (newDock) newDock->EndUpdate();
    EndHoldRelayout();
    // A new orientation (horizontal, vertical or floating) needs new frame margins and a new
    // content layout. This runs only after the holds are released.
    if (Orientation() != lastOrientation_) {
        lastOrientation_ = Orientation();
        Relayout();
    }
    // ChangeParent never shows a floating window itself, so the floating rule is applied here.
    if (FloatingNow()) UpdateFloatingVisibility();
    if (!events) return;
    if (OnMove) OnMove(this);
    if (OnRecreated) OnRecreated(this);
    if (OnDockChanged) OnDockChanged(this);
}

void TCustomToolWindowX::ChangeParent(QWidget* target, TDockX* newDock, QWidget* newForm) {
    // a floating window keeps its place while docked; one that never floated starts where it is
    if (newForm && !floatingPosSet_) {
        const QPoint global = parentWidget() ? mapToGlobal(QPoint(0, 0)) : pos();
        // while the form is built, floating positions are in its client coordinates
        floatingPos_ = IsLoading() ? newForm->mapFromGlobal(global) : global;
        floatingPosSet_ = true;
    }
    if (floatingParent_ && floatingParent_->ParentForm() != newForm) delete floatingParent_;
    // setParent hides the widget. The flag makes the setVisible override pass straight to QWidget
    // without touching visible_ or the docks.
    applyingVisibility_ = true;
    if (newDock) {
        QWidget::setParent(target, Qt::Widget);
        // Qt leaves a reparented widget hidden, so the docked bar is shown again as the stored
        // wish says.
        QWidget::setVisible(visible_);
    } else if (newForm) {
        QWidget::setParent(newForm, kFloatingFlags);
        if (!floatingParent_) floatingParent_ = new TFloatingWindowParent(newForm);
        move(floatingPos_);
    } else {
        QWidget::setParent(nullptr, Qt::Widget);
    }
    applyingVisibility_ = false;
}

void TCustomToolWindowX::RefreshFloatingList() {
    auto& list = FloatingList();
    const auto it = std::find(list.begin(), list.end(), this);
    const bool floating = FloatingNow();
    // Adds at most once and removes when not floating, so the list never holds duplicates.
    if (floating && it == list.end()) list.push_back(this);
    if (!floating && it != list.end()) list.erase(it);
}

// Stored while docked too, and used the next time the window floats.
void TCustomToolWindowX::SetFloatingPosition(const QPoint& screenPos) {
    floatingPos_ = screenPos;
    floatingPosSet_ = true;
    if (FloatingNow()) move(screenPos);
}

// visible_ records the caller's wish in every state. A docked bar shows or hides directly, a
// floating window goes through UpdateFloatingVisibility, and a detached one only records it.
void TCustomToolWindowX::setVisible(bool visible) {
    if (applyingVisibility_) {
        QWidget::setVisible(visible);
        return;
    }
    const bool changed = visible_ != visible;
    visible_ = visible;
    if (docked_ && dockedTo_) {
        applyingVisibility_ = true;
        QWidget::setVisible(visible);
        applyingVisibility_ = false;
        // a hidden bar leaves its dock's rows, a shown one comes back
        if (changed && visible) dockedTo_->InsertBar(this);
        if (changed && !visible) dockedTo_->RemoveBar(this);
    } else if (FloatingNow()) {
        UpdateFloatingVisibility();
    }
    // Fires only when the wish really changed, and never during destruction.
    if (changed && !IsDestroying() && OnVisibleChanged) OnVisibleChanged(this);
}

void TCustomToolWindowX::SetCaption(const QString& caption) {
    caption_ = caption;
    setWindowTitle(caption);
    if (FloatingNow()) update();
}

void TCustomToolWindowX::SetCloseButton(bool on) {
    closeButton_ = on;
    if (FloatingNow()) update();
}

void TCustomToolWindowX::SetColor(TColor color) {
    color_ = color;
    update();
    client_->update();
}

void TCustomToolWindowX::SetDockPos(int pos) {
    dockPos_ = pos;
    // The dock rearranges at once, so the new position takes effect.
    if (docked_ && dockedTo_) dockedTo_->ArrangeBars();
}

void TCustomToolWindowX::SetDockRow(int row) {
    dockRow_ = row;
    if (docked_ && dockedTo_) dockedTo_->ArrangeBars();
}

void TCustomToolWindowX::SetDragHandle(bool on) {
    if (dragHandle_ == on) return;
    dragHandle_ = on;
    if (docked_) Relayout();
}

void TCustomToolWindowX::SetFullSize(bool on) {
    if (fullSize_ == on) return;
    fullSize_ = on;
    // The new length is measured before the dock arranges its rows.
    Relayout();
    if (docked_ && dockedTo_) dockedTo_->ArrangeBars();
}

void TCustomToolWindowX::SetHideWhenInactive(bool on) {
    hideWhenInactive_ = on;
    UpdateFloatingVisibility();
    update();
}

// The docked handle counts only when the dock allows dragging; with no dock given, it is kept.
QMargins TCustomToolWindowX::FrameMarginsFor(int orientation, const TDockX* dock) const {
    if (orientation == toolbarx::kFloating) return toolbarx::FloatingFrame(FloatingFrameWidth());
    const bool handle = dragHandle_ && (!dock || dock->AllowDrag());
    return toolbarx::DockedFrame(orientation == toolbarx::kVertical, handle);
}

QMargins TCustomToolWindowX::FrameMargins() const {
    if (!parentWidget()) return QMargins();
    return FrameMarginsFor(Orientation(), docked_ ? dockedTo_.data() : nullptr);
}

// Measured across the dock: client width on a left or right dock, client height on a top or bottom
// one.
int TCustomToolWindowX::DockedThickness(int orientation) const {
    return orientation == toolbarx::kVertical ? client_->width() : client_->height();
}

// The base layout keeps the client at its current size and ignores the orientation, the dock and
// the flag.
QSize TCustomToolWindowX::ArrangeContents(int, const TDockX*, bool) { return client_->size(); }

void TCustomToolWindowX::BeginHoldRelayout() { ++relayoutHold_; }

// Never goes below zero. When the last hold ends, one deferred Relayout runs.
void TCustomToolWindowX::EndHoldRelayout() {
    if (relayoutHold_ > 0) --relayoutHold_;
    if (relayoutHold_ == 0 && relayoutPending_) {
        relayoutPending_ = false;
        Relayout();
    }
}

// Deferred while held, loading, destroying, parentless or while the parent component is
// destroying. The pending flag lets EndHoldRelayout run it later.
void TCustomToolWindowX::Relayout() {
    QWidget* parent = parentWidget();
    const auto* parentComponent = dynamic_cast<const platform::TComponentBase*>(parent);
    if (relayoutHold_ > 0 || IsLoading() || IsDestroying() || !parent ||
        (parentComponent && parentComponent->IsDestroying())) {
        relayoutPending_ = true;
        return;
    }
    // The hold makes the resizeEvent caused below skip its own arrangement and dock call.
    BeginHoldRelayout();
    const int orientation = Orientation();
    QSize client = ArrangeContents(orientation, nullptr, true);
    const QMargins m = FrameMargins();
    if (docked_ && dockedTo_) {
        // Example: a horizontal docked bar with content 100 x 22, a row 24 thick and margins 11,
        // 2, 2, 2 gets client 100 x 24 and size 113 x 28. With full size, the client width is the
        // dock's client length minus 13.
        const int row = dockedTo_->RowThicknessOf(dockRow_);
        if (orientation == toolbarx::kVertical) {
            client.setWidth(std::max(client.width(), row));
            if (fullSize_) client.setHeight(dockedTo_->ClientLength() - m.top() - m.bottom());
        } else {
            client.setHeight(std::max(client.height(), row));
            if (fullSize_) client.setWidth(dockedTo_->ClientLength() - m.left() - m.right());
        }
    }
    const QSize old = size();
    const QSize wanted(client.width() + m.left() + m.right(), client.height() + m.top() + m.bottom());
    if (size() != wanted) resize(wanted);
    FitClient();
    relayoutPending_ = false;
    // Decremented directly rather than through EndHoldRelayout, so no pending relayout recurses.
    // The dock rearranges only if the outer size really changed.
    --relayoutHold_;
    if (size() != old && docked_ && dockedTo_) dockedTo_->ArrangeBars();
}

// The client fills the widget inside the frame margins for the current placement.
void TCustomToolWindowX::FitClient() { client_->setGeometry(rect().marginsRemoved(FrameMargins())); }

void TCustomToolWindowX::Loaded() {
    TComponentBase::Loaded();
    if (FloatingNow()) {
        // a position given while the form was built is in the form's client coordinates
        floatingPos_ = parentWidget()->mapToGlobal(floatingPos_);
        SetFloatingPosition(toolbarx::OntoScreens(QRect(floatingPos_, size())));
    }
    lastOrientation_ = Orientation();
    Relayout();
    UpdateFloatingVisibility();
}

// Gathers the facts from the form, its MDI frame, the main form and the application state.
// Visibility changes only when the answer differs from the current state.
void TCustomToolWindowX::UpdateFloatingVisibility() {
    if (!FloatingNow() || IsDestroying()) return;
    QWidget* form = Form();
    toolbarx::FloatingFacts f;
    f.Showing = visible_;
    if (form) {
        QWidget* frame = FrameOf(form);
        f.FormHasWindow = frame->windowHandle() != nullptr;
        f.FormVisible = form->isVisible() && frame->isVisible();
        f.FormMinimized = form->isMinimized() || frame->isMinimized();
    }
    const auto* app = platform::Application::Instance();
    const QWidget* mainForm = app ? app->MainForm() : nullptr;
    f.AppMinimized = mainForm && mainForm->isMinimized();
    f.HideWhenInactive = hideWhenInactive_;
    f.AppActive = toolbarx::AppActive();
    const bool show = toolbarx::FloatingShouldShow(f);
    if (show == isVisible()) return;
    applyingVisibility_ = true;
    if (show) {
        QWidget::setVisible(true);
        // A newly shown tool window is raised so that it sits above its form.
        raise();
        // presses anywhere in the window, on its controls too, reach the form's activation
        if (windowHandle()) windowHandle()->installEventFilter(this);
    } else {
        QWidget::setVisible(false);
    }
    applyingVisibility_ = false;
}

void TCustomToolWindowX::HookProc(toolbarx::THookKind kind, QWidget* window, std::intptr_t) {
    // Walks a copy and skips any window that left the real list during an earlier step, for
    // example by docking or being destroyed. Moves of unrelated widgets are ignored, and the other
    // kinds update every floating window. Activation changes also repaint, to switch the caption
    // colours.
    const auto list = FloatingList();
    for (TCustomToolWindowX* w : list) {
        if (std::find(FloatingList().begin(), FloatingList().end(), w) == FloatingList().end()) continue;
        QWidget* form = w->Form();
        // only moves of the form, of a window that holds it, or of the tool window itself matter
        if (kind == toolbarx::hkWindowMoved && window != w && !(form && (window == form || window->isAncestorOf(form))))
            continue;
        w->UpdateFloatingVisibility();
        if (kind == toolbarx::hkActivateApp) w->update();
    }
}

// Searches the form's widget tree depth first, without entering docks, other windows or this tool
// window. At each level, docks are taken in the order top, bottom, left, right. Each must be
// visible, allow dragging and be allowed by dockableTo_.
std::vector<TDockX*> TCustomToolWindowX::CandidateDocks() const {
    std::vector<TDockX*> docks;
    QWidget* form = Form();
    if (!form) return docks;
    const auto walk = [&](auto&& self, QWidget* parent) -> void {
        std::vector<QWidget*> children;
        for (QObject* o : parent->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow()) children.push_back(w);
        for (TDockPosition p : {dpTop, dpBottom, dpLeft, dpRight})
            for (QWidget* w : children)
                if (auto* d = qobject_cast<TDockX*>(w); d && d->Position() == p && d->isVisible() && d->AllowDrag() &&
                                                        (dockableTo_ & DockableBit(p)))
                    docks.push_back(d);
        for (QWidget* w : children)
            if (!qobject_cast<TDockX*>(w) && w != this) self(self, w);
    };
    walk(walk, form);
    return docks;
}

void TCustomToolWindowX::DropOnDock(TDockX* dock, int row, bool newRow, int pos) {
    // Rows are renumbered inside the dock's update bracket, so the bars are arranged once at the
    // end.
    dock->BeginUpdate();
    const auto others = [&](int fromRow) {
        for (TCustomToolWindowX* bar : dock->Bars())
            if (bar != this && bar->dockRow_ >= fromRow) ++bar->dockRow_;
    };
    // A new row opens at row: every other bar on that row or later moves one row down.
    if (newRow) others(row);
    const bool rowShared = std::any_of(dock->Bars().begin(), dock->Bars().end(),
                                       [&](TCustomToolWindowX* b) { return b != this && b->dockRow_ == row; });
    // A full-size bar cannot share a row, so it moves to the next row and bars from there on shift
    // down. Example: with bars on rows 0 and 1, a full-size drop on row 1 lands on row 2, and the
    // bar on row 1 stays.
    if (fullSize_ && rowShared) others(++row);
    dockRow_ = row;
    dockPos_ = pos;
    dock->EndUpdate();
    // A bar already on this dock only needs a rearrangement. Otherwise PlaceOn moves it over.
    if (docked_ && dockedTo_ == dock)
        dock->ArrangeBars();
    else
        SetParent(dock);
}

void TCustomToolWindowX::DropFloating(const QPoint& screenPos) {
    // The drop point passes through OntoScreens with the window's size and is kept before the
    // window moves or floats again on its form.
    floatingPos_ = toolbarx::OntoScreens(QRect(screenPos, size()));
    floatingPosSet_ = true;
    if (FloatingNow())
        move(floatingPos_);
    else if (QWidget* form = Form())
        SetParent(form);
}

void TCustomToolWindowX::ToggleDocking() {
    // A docked bar floats on its form. A floating one goes to defaultDock_, and without one
    // nothing happens.
    if (docked_) {
        if (QWidget* form = Form()) SetParent(form);
    } else if (defaultDock_) {
        dockRow_ = 0;
        dockPos_ = -8; // before every bar of the first row
        SetParent(defaultDock_);
    }
}

void TCustomToolWindowX::PaintClientBackground(QPainter& p, const QRect& r) {
    // The dock's tiles are used only when the dock wants them on toolbars and actually paints
    // them. Otherwise the bar colour fills r.
    if (docked_ && dockedTo_ && dockedTo_->BackgroundOnToolbars() && dockedTo_->PaintBackground(p, r, client_)) return;
    p.fillRect(r, platform::ToQColor(color_, this));
}

void TCustomToolWindowX::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const TRect r = Rect(0, 0, width(), height());
    if (docked_ && dockedTo_) {
        const bool handle = dragHandle_ && dockedTo_->AllowDrag();
        std::function<void(TRect)> background;
        if (dockedTo_->HasBackground() && dockedTo_->BackgroundOnToolbars())
            background = [&](TRect s) {
                dockedTo_->PaintBackground(p, QRect(s.Left, s.Top, s.Width(), s.Height()), this);
            };
        toolbarx::PaintDockedFrame(p, this, r, dockedTo_->Vertical(), handle, color_, background);
    } else if (FloatingNow()) {
        // A window that hides on deactivation is never seen inactive, so it always draws the
        // active caption. Otherwise the caption follows AppActive. A detached window paints no
        // frame.
        const bool inactive = !hideWhenInactive_ && !toolbarx::AppActive();
        toolbarx::PaintFloatingFrame(p, this, r, FloatingFrameWidth(), caption_, !inactive, closeButton_,
                                     closePushed_);
    }
}

void TCustomToolWindowX::resizeEvent(QResizeEvent*) {
    FitClient();
    if (relayoutHold_ == 0) {
        // someone else sized the window: place the controls for the new size
        BeginHoldRelayout();
        ArrangeContents(Orientation(), nullptr, true);
        --relayoutHold_;
        if (docked_ && dockedTo_) dockedTo_->ArrangeBars();
    } else if (docked_) {
        // the dock set a new row thickness: centre the controls in it
        ArrangeContents(Orientation(), nullptr, true);
    }
    if (!IsDestroying() && OnResize) OnResize(this);
}

void TCustomToolWindowX::moveEvent(QMoveEvent*) {
    // Only moves of a floating window outside loading and relayout are taken as its position,
    // because loading positions are in form coordinates.
    if (FloatingNow() && !IsLoading() && relayoutHold_ == 0) {
        floatingPos_ = pos();
        floatingPosSet_ = true;
    }
    // The dock's tiles are aligned to the parent's origin, so a moved bar repaints to keep its
    // tiles in step.
    if (docked_ && dockedTo_ && dockedTo_->HasBackground()) {
        update();
        client_->update();
    }
}

// Only the left button acts. On a floating window, the close box starts close tracking, the bands
// start a ResizeLoop, htNowhere is ignored, and the client, caption included, starts a drag. A
// docked bar drags only when its dock allows it. Ctrl held at the press is passed to the DragLoop.
void TCustomToolWindowX::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    if (FloatingNow()) {
        const toolbarx::THitTest ht = toolbarx::FloatingHitTest(width(), height(), Point(at.x(), at.y()),
                                                                FloatingFrameWidth(), resizable_, CornerResizing(),
                                                                closeButton_);
        if (ht == toolbarx::htClose) {
            closeTracking_ = true;
            closePushed_ = true;
            update();
            return;
        }
        if (ht >= toolbarx::htLeft && ht <= toolbarx::htBottomRight) {
            new toolbarx::ResizeLoop(*this, ht, event->globalPosition().toPoint());
            return;
        }
        if (ht == toolbarx::htNowhere) return;
    } else if (!(docked_ && dockedTo_ && dockedTo_->AllowDrag())) {
        return;
    }
    new toolbarx::DragLoop(*this, at, event->globalPosition().toPoint(),
                           event->modifiers().testFlag(Qt::ControlModifier));
}

void TCustomToolWindowX::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (closeTracking_) {
        const TRect box = toolbarx::CloseButtonRect(width(), FloatingFrameWidth());
        const bool over = at.x() >= box.Left && at.x() < box.Right && at.y() >= box.Top && at.y() < box.Bottom;
        // While the button is held, the pushed look follows the pointer in and out of the box.
        if (over != closePushed_) {
            closePushed_ = over;
            update();
        }
        return;
    }
    if (!FloatingNow()) {
        unsetCursor();
        return;
    }
    switch (toolbarx::FloatingHitTest(width(), height(), Point(at.x(), at.y()), FloatingFrameWidth(), resizable_,
                                      CornerResizing(), closeButton_)) {
    case toolbarx::htLeft:
    case toolbarx::htRight: setCursor(Qt::SizeHorCursor); break;
    case toolbarx::htTop:
    case toolbarx::htBottom: setCursor(Qt::SizeVerCursor); break;
    case toolbarx::htTopLeft:
    case toolbarx::htBottomRight: setCursor(Qt::SizeFDiagCursor); break;
    case toolbarx::htTopRight:
    case toolbarx::htBottomLeft: setCursor(Qt::SizeBDiagCursor); break;
    default: unsetCursor();
    }
}

void TCustomToolWindowX::mouseReleaseEvent(QMouseEvent* event) {
    // Closes only if the button comes up over the box. The window is hidden through setVisible
    // before OnClose runs, so OnVisibleChanged comes first.
    if (!closeTracking_ || event->button() != Qt::LeftButton) return;
    closeTracking_ = false;
    const bool close = closePushed_;
    closePushed_ = false;
    update();
    if (!close) return;
    setVisible(false);
    if (OnClose) OnClose(this);
}

// Double-clicking a floating window's client or caption, or a docked bar whose dock allows
// dragging, docks or floats it.
void TCustomToolWindowX::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (FloatingNow()) {
        const QPoint at = event->position().toPoint();
        if (toolbarx::FloatingHitTest(width(), height(), Point(at.x(), at.y()), FloatingFrameWidth(), resizable_,
                                      CornerResizing(), closeButton_) != toolbarx::htClient)
            return;
    } else if (!(docked_ && dockedTo_ && dockedTo_->AllowDrag())) {
        return;
    }
    ToggleDocking();
}

void TCustomToolWindowX::keyPressEvent(QKeyEvent* event) {
    // Escape gives the focus back to the form
    if (FloatingNow() && event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QWidget* form = Form()) {
            form->activateWindow();
            (form->focusWidget() ? form->focusWidget() : form)->setFocus();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void TCustomToolWindowX::closeEvent(QCloseEvent* event) {
    // closing the tool window closes its form (an MDI child's frame)
    event->ignore();
    if (QWidget* form = Form()) FrameOf(form)->close();
}

// Watches presses on the floating window's native handle, where UpdateFloatingVisibility installs
// the filter. Such a press activates the form's frame and, in an MDI area, its subwindow; the
// event is never consumed.
bool TCustomToolWindowX::eventFilter(QObject* watched, QEvent* event) {
    // a click never activates a floating window; with ActivateParent it activates the form
    if (event->type() == QEvent::MouseButtonPress && watched == windowHandle() && FloatingNow() && activateParent_)
        if (QWidget* form = Form(); form && !FrameOf(form)->isActiveWindow()) {
            FrameOf(form)->activateWindow();
            if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()); sub && sub->mdiArea())
                sub->mdiArea()->setActiveSubWindow(sub);
        }
    return QWidget::eventFilter(watched, event);
}

void TCustomToolWindowX::contextMenuEvent(QContextMenuEvent* event) {
    // With no popup menu set, nothing happens.
    if (popupMenu_) popupMenu_->popup(event->globalPos());
}

// Compiled here rather than with every other moc output of the kit, so that the colour type's
// meta-type declaration comes first.
#include "moc_ToolWindowX.cpp"
