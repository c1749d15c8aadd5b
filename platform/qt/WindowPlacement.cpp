/*
 * Keeps each top-level window's normal rectangle in a hidden child object, so GetWindowPlacement
 * can report it while the window is maximized, minimized or full screen. The tracker is found
 * under the window by object name, made on first use, and filters the window's move and resize
 * events, recording a rectangle only in normal state. SetWindowPlacement clears any maximized or
 * minimized state, moves and resizes to the rectangle KeepOnScreen gives, resets the tracker's
 * records and then applies the wanted state. For a native window with no frame yet, the tracker
 * polls until the frame appears and places the frame again.
 */
#include "platform/qt/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace platform {

namespace {

// Each side's thickness is the gap between frame and client geometry, so all margins are zero
// until the window manager has framed the window.
QMargins FrameMargins(const QWidget* w) {
    const QRect f = w->frameGeometry(), g = w->geometry();
    return QMargins(g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom());
}

// pos() is the frame's top-left while the size is the client's, e.g. frame at (100, 50) with an
// 800x600 client gives (100, 50, 900, 650).
TRect NormalRectOf(const QWidget* w) {
    const QPoint pos = w->pos();
    return Rect(pos.x(), pos.y(), pos.x() + w->width(), pos.y() + w->height());
}

// Records the last two normal rectangles: a window manager that maximizes may resize before it
// reports the state, so the last record can already be the maximized geometry.
class PlacementTracker : public QObject {
public:
    // Parented to the window, so it goes with it; the object name is what TrackerOf looks for, and
    // both records start at the current rectangle so Normal has a value before any event.
    explicit PlacementTracker(QWidget* w) : QObject(w), window_(w) {
        setObjectName(QStringLiteral("qv_placement_tracker"));
        last_ = previous_ = NormalRectOf(w);
        w->installEventFilter(this);
    }

    // Normal state gives the live rectangle and minimized gives the last record; maximized or full
    // screen gives previous_ only when last_ equals the live geometry and the two records differ.
    TRect Normal() const {
        const Qt::WindowStates s = window_->windowState();
        if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // The resize to the maximized size came first: use the record before it.
            if (last_ == NormalRectOf(window_) && !(previous_ == last_)) return previous_;
        }
        if (!(s & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return NormalRectOf(window_);
        return last_;
    }

    // Repeats are dropped, so a Move and a Resize reporting the same rectangle cannot push the
    // real normal rectangle out of previous_.
    void Record(const TRect& r) {
        if (r == last_) return;
        previous_ = last_;
        last_ = r;
    }

    // Both records are set, so Normal cannot fall back to a rectangle from before a placement was
    // applied.
    void Reset(const TRect& r) { last_ = previous_ = r; }

    // A window already made but never mapped places its client where its frame should go: the
    // frame position is applied again once the window manager has told the frame's size, which
    // comes with no event of its own (looked for a while after the show).
    void SetPendingFrame(const TRect& wanted) {
        // A new request replaces any pending one and restarts the count of tries.
        pending_ = wanted;
        tries_ = 0;
        if (!poll_) {
            poll_ = new QTimer(this);
            // Polled every 20 ms for at most 100 ticks, about two seconds; the timer is made once
            // and reused.
            poll_->setInterval(20);
            connect(poll_, &QTimer::timeout, this, &PlacementTracker::ApplyPendingFrame);
        }
        poll_->start();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
            if (!(window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                Record(NormalRectOf(window_));
        }
        // Returning false lets the window still receive every event.
        return false;
    }

private:
    void ApplyPendingFrame() {
        if (!pending_ || ++tries_ > 100) {
            poll_->stop();
            return;
        }
        // Keeps waiting while the window is hidden or frame and client geometry still match, i.e.
        // while the margins are unknown.
        if (!window_->isVisible() || window_->frameGeometry() == window_->geometry()) return;
        poll_->stop();
        // The wanted rectangle is checked against the screens again, now with the real frame
        // margins.
        const TRect placed = KeepOnScreen(*pending_, FrameMargins(window_));
        const QPoint target(placed.Left, placed.Top);
        pending_.reset();
        // Moves only when the frame is not already there and the window is in normal state.
        if (window_->pos() != target && !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
            window_->move(target);
    }

    QWidget* window_;
    TRect last_, previous_;
    std::optional<TRect> pending_;
    QTimer* poll_ = nullptr;
    int tries_ = 0;
};

// Direct children only, by the fixed name, so repeated calls reuse one tracker per window.
PlacementTracker* TrackerOf(QWidget* w) {
    if (auto* t = w->findChild<PlacementTracker*>(QStringLiteral("qv_placement_tracker"), Qt::FindDirectChildrenOnly)) return t;
    return new PlacementTracker(w);
}

// Any overlap with any screen counts, even a single pixel.
bool TouchesAnyScreen(const QRect& r) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().intersects(r)) return true;
    }
    return false;
}

} // namespace

void TrackWindowPlacement(QWidget* window) { TrackerOf(window); }

TRect KeepOnScreen(const TRect& rect, const QMargins& frame) {
    // Width and height are at least 1, so an empty rectangle can still intersect a screen.
    const QRect r(rect.Left, rect.Top, std::max(1, rect.Width()), std::max(1, rect.Height()));
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || TouchesAnyScreen(r)) return rect;
    const QRect area = primary->availableGeometry();
    // The outer size is clamped into the primary work area, e.g. area (0,0) 1920x1040, left 3000,
    // width 800, frames 8 each side: outerW 816, left = max(0, min(3000, 1104)) = 1104; the size
    // is kept.
    const int outerW = rect.Width() + frame.left() + frame.right(), outerH = rect.Height() + frame.top() + frame.bottom();
    const int left = std::max(area.left(), std::min(rect.Left, area.left() + area.width() - outerW));
    const int top = std::max(area.top(), std::min(rect.Top, area.top() + area.height() - outerH));
    return Rect(left, top, left + rect.Width(), top + rect.Height());
}

TWindowPlacement GetWindowPlacement(QWidget* window) {
    TWindowPlacement wp;
    const Qt::WindowStates s = window->windowState();
    // Full screen falls through to SW_SHOWNORMAL; the minimized and maximized positions stay at
    // -1.
    if (s & Qt::WindowMinimized) {
        wp.showCmd = SW_SHOWMINIMIZED;
        if (s & Qt::WindowMaximized) wp.flags = WPF_RESTORETOMAXIMIZED;
    } else if (s & Qt::WindowMaximized) {
        wp.showCmd = SW_SHOWMAXIMIZED;
    }
    wp.rcNormalPosition = TrackerOf(window)->Normal();
    return wp;
}

void SetWindowPlacement(QWidget* window, const TWindowPlacement& wp) {
    PlacementTracker* tracker = TrackerOf(window);
    const TRect r = KeepOnScreen(wp.rcNormalPosition, FrameMargins(window));
    const Qt::WindowStates old = window->windowState();
    // Cleared first, so the move and resize act on a window in normal state.
    if (old & (Qt::WindowMaximized | Qt::WindowMinimized)) window->setWindowState(Qt::WindowNoState);
    window->move(r.Left, r.Top);
    // The unclamped rectangle is passed, since ApplyPendingFrame redoes KeepOnScreen with the real
    // margins.
    if (window->windowHandle() && window->frameGeometry() == window->geometry()) tracker->SetPendingFrame(wp.rcNormalPosition);
    window->resize(std::max(0, r.Width()), std::max(0, r.Height()));
    // Reset after the resize, since the move and resize may already have recorded intermediate
    // rectangles.
    tracker->Reset(r);
    // SW_SHOWNORMAL and unknown values leave the state cleared; no case shows a hidden window.
    switch (wp.showCmd) {
    case SW_SHOWMINIMIZED:
        window->setWindowState(Qt::WindowMinimized | ((wp.flags & WPF_RESTORETOMAXIMIZED) ? Qt::WindowMaximized : Qt::WindowNoState));
        break;
    case SW_SHOWMAXIMIZED: window->setWindowState(Qt::WindowMaximized); break;
    case SW_HIDE: {
        // Queued: a form restored from its own show handler is hidden after that show.
        QPointer<QWidget> w(window);
        QTimer::singleShot(0, window, [w] {
            if (w) w->hide();
        });
        break;
    }
    default: break;
    }
}

} // namespace platform
