/*
 * Runs control-to-control drags inside the application. Each DragControl enters its widget in a
 * process-wide map, so the widget under the pointer resolves to a drag side. BeginSession creates
 * a DragSession that installs itself as an application event filter. The session turns mouse
 * moves, the left release and Esc into threshold checks, enter/move/leave queries to targets, a
 * drop and the source's end notice. At most one session is active, and two owning pointers keep
 * the two newest sessions alive. A DragControl being destroyed detaches itself from the active
 * session, and ends the drag when it was the source.
 */
#include "platform/qt/DragControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace platform {

namespace {

// Widgets without a drag side are absent from the map, so ControlAt walks past them to an
// ancestor.
std::unordered_map<const QWidget*, DragControl*>& Registry() {
    static std::unordered_map<const QWidget*, DragControl*> registry;
    return registry;
}

// The widget under the point that has a drag side, or the nearest of its ancestors that has.
DragControl* ControlAt(const QPoint& global) {
    for (QWidget* w = QApplication::widgetAt(global); w; w = w->parentWidget()) {
        const auto it = Registry().find(w);
        if (it != Registry().end()) return it->second;
    }
    return nullptr;
}

// One drag under way. It filters the application's mouse and key events for its lifetime, so
// the mouse belongs to the drag wherever the pointer goes.
class DragSession : public QObject {
public:
    DragSession(DragControl& source, int threshold, const QPoint& start)
        : source_(&source), dragObject_(source.Identity()), threshold_(threshold), start_(start), last_(start) {}

    DragControl* Source() const { return source_; }

    void Begin(bool immediate) {
        // The filter goes in before any handler runs, so a handler that ends the drag at once
        // removes it again.
        qApp->installEventFilter(this);
        if (source_->OnDragBegun) source_->OnDragBegun();
        QObject* custom = nullptr;
        if (source_ && source_->OnStartDrag) source_->OnStartDrag(source_->Identity(), custom);
        // The object named in OnStartDrag replaces the source's identity as what OnDragOver and
        // OnDragDrop receive.
        if (custom) dragObject_ = custom;
        if (immediate && !done_) Start();
    }

    // Handlers may end the drag from inside it: every step after a handler checks done_.
    void Finish(bool drop) {
        // done_ is set and the filter and cursor are released before any handler runs, so handlers
        // that re-enter see the drag as over.
        done_ = true;
        qApp->removeEventFilter(this);
        if (cursorShown_) QGuiApplication::restoreOverrideCursor();
        QPoint at;
        bool dropped = false;
        // Only a started drag with a target sends a leave. A drop also needs the last Over answer
        // to have accepted. The drop point is taken before the leave is sent.
        if (started_ && target_) {
            at = target_->Widget().mapFromGlobal(last_);
            dropped = drop && accepted_;
            Over(dsDragLeave);
        }
        QObject* targetId = nullptr;
        if (dropped && target_) {
            targetId = target_->Identity();
            if (target_->OnDragDrop) target_->OnDragDrop(targetId, dragObject_, at.x(), at.y());
        }
        // A cancelled or refused drop reports a null target and 0, 0 to OnEndDrag.
        if (!dropped) at = QPoint();
        if (source_ && source_->OnEndDrag) source_->OnEndDrag(source_->Identity(), targetId, at.x(), at.y());
    }

    // A control going away: it takes no further part.
    void Forget(const DragControl& c) {
        // Only the pointers are cleared. When a target goes away, the drag goes on and the next
        // control under the pointer becomes the target.
        if (target_ == &c) target_ = nullptr;
        if (source_ == &c) source_ = nullptr;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false; // the same input reaches the widget next
        switch (e->type()) {
        case QEvent::MouseMove: MoveTo(static_cast<QMouseEvent*>(e)->globalPosition().toPoint()); return true;
        case QEvent::MouseButtonRelease: {
            auto* m = static_cast<QMouseEvent*>(e);
            // Releases of other buttons are swallowed; only the left button ends the drag.
            if (m->button() != Qt::LeftButton) return true;
            const QPoint p = m->globalPosition().toPoint();
            // A last move to the release point lets the control under it answer before the drop is
            // decided.
            if (p != last_) MoveTo(p);
            if (!done_) End(true);
            return true;
        }
        // Presses are swallowed, so no widget acts on them while the drag lasts.
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: return true;
        case QEvent::KeyPress:
            // Keys other than Esc pass on to their widgets.
            if (static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
            End(false);
            return true;
        default: return false;
        }
    }

private:
    void End(bool drop);

    void Start() {
        started_ = true;
        // The no-drop cursor is pushed once here. Later moves only change it, and Finish pops it
        // through cursorShown_.
        QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
        cursorShown_ = true;
        MoveTo(last_);
    }

    void MoveTo(const QPoint& global) {
        last_ = global;
        if (!started_) {
            // The drag starts once either axis reaches the threshold. With threshold 4 from
            // (100,100), (103,102) waits and (104,100) starts.
            if (std::abs(global.x() - start_.x()) < threshold_ && std::abs(global.y() - start_.y()) < threshold_) return;
            // Start calls MoveTo(last_) again with started_ set, so the first target is asked at
            // once.
            return Start();
        }
        DragControl* now = ControlAt(global);
        TDragState state = dsDragMove;
        // On a change of control, the old target gets a leave and the new one an enter. If the
        // leave handler ends the drag, nothing more happens.
        if (now != target_) {
            if (target_) Over(dsDragLeave);
            if (done_) return;
            target_ = now;
            state = dsDragEnter;
        }
        // accepted_ keeps the latest answer, and Finish drops only when it is true.
        accepted_ = target_ && Over(state);
        if (done_ || !source_) return;
        QGuiApplication::changeOverrideCursor(accepted_ ? source_->DragCursor : QCursor(Qt::ForbiddenCursor));
    }

    // Asks the target; a control without OnDragOver refuses.
    bool Over(TDragState state) {
        if (!target_ || !target_->OnDragOver) return false;
        const QPoint p = target_->Widget().mapFromGlobal(last_);
        // Accept starts true, so a handler that leaves it alone accepts the drag.
        bool accept = true;
        target_->OnDragOver(target_->Identity(), dragObject_, p.x(), p.y(), state, accept);
        return accept;
    }

    DragControl* source_;
    QObject* dragObject_;
    int threshold_;
    QPoint start_;
    QPoint last_;
    DragControl* target_ = nullptr;
    bool started_ = false;
    bool accepted_ = false;
    bool cursorShown_ = false;
    bool done_ = false;
};

// The drag under way (null when none). Finished sessions are kept for two more drags: one may
// still be on the stack, ending inside its own event filter while a handler begins the next.
DragSession* activeSession = nullptr;
// lastSession owns the newest session and olderSession the one before it. Each new session frees
// the one two back.
std::unique_ptr<DragSession> lastSession;
std::unique_ptr<DragSession> olderSession;

void DragSession::End(bool drop) {
    // activeSession is cleared before Finish, so a handler run inside Finish can begin a new drag.
    if (activeSession == this) activeSession = nullptr;
    Finish(drop);
}

void BeginSession(DragControl& source, bool immediate, int threshold, const QPoint& start) {
    // Only one drag at a time: BeginSession does nothing while a drag is active.
    if (activeSession) return;
    // A negative threshold means the platform's drag distance.
    if (threshold < 0) threshold = QApplication::startDragDistance();
    olderSession = std::move(lastSession);
    lastSession = std::make_unique<DragSession>(source, threshold, start);
    activeSession = lastSession.get();
    activeSession->Begin(immediate);
}

} // namespace

DragControl::DragControl(QWidget& widget, QObject* identity)
    : widget_(widget), identity_(identity ? identity : &widget) {
    Registry()[&widget] = this;
}

DragControl::~DragControl() {
    Registry().erase(&widget_);
    // The control is detached before any finish, so handlers run by Finish never reach it. Only
    // the source's destruction ends the drag, as a cancel.
    if (!activeSession) return;
    const bool wasSource = activeSession->Source() == this;
    activeSession->Forget(*this);
    if (wasSource) {
        DragSession* s = activeSession;
        activeSession = nullptr;
        s->Finish(false);
    }
}

void DragControl::BeginDrag(bool Immediate, int Threshold) { BeginSession(*this, Immediate, Threshold, QCursor::pos()); }

void DragControl::EndDrag(bool Drop) {
    // Only the source of the active drag can end it; calls from other controls do nothing.
    if (!Dragging()) return;
    DragSession* s = activeSession;
    activeSession = nullptr;
    s->Finish(Drop);
}

bool DragControl::Dragging() const { return activeSession && activeSession->Source() == this; }

bool DragControl::AutoDragPress(const QMouseEvent& event) {
    if (DragMode != dmAutomatic || event.button() != Qt::LeftButton) return false;
    // Not immediate: the drag starts only once the pointer passes the platform's drag distance
    // from the press point.
    BeginSession(*this, false, -1, event.globalPosition().toPoint());
    return true;
}

} // namespace platform
