#include "platform/qt/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace platform {

namespace {

TRect NormalRectOf(const QWidget* w) {
    const QPoint pos = w->pos();
    return Rect(pos.x(), pos.y(), pos.x() + w->width(), pos.y() + w->height());
}

// Records the last two normal rectangles: a window manager that maximizes may resize before it
// reports the state, so the last record can already be the maximized geometry.
class PlacementTracker : public QObject {
public:
    explicit PlacementTracker(QWidget* w) : QObject(w), window_(w) {
        setObjectName(QStringLiteral("qv_placement_tracker"));
        last_ = previous_ = NormalRectOf(w);
        w->installEventFilter(this);
    }

    TRect Normal() const {
        const Qt::WindowStates s = window_->windowState();
        if (s & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // The resize to the maximized size came first: use the record before it.
            if (last_ == NormalRectOf(window_) && !(previous_ == last_)) return previous_;
        }
        if (!(s & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))) return NormalRectOf(window_);
        return last_;
    }

    void Record(const TRect& r) {
        if (r == last_) return;
        previous_ = last_;
        last_ = r;
    }

    void Reset(const TRect& r) { last_ = previous_ = r; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == window_ && (e->type() == QEvent::Move || e->type() == QEvent::Resize)) {
            if (!(window_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
                Record(NormalRectOf(window_));
        }
        return false;
    }

private:
    QWidget* window_;
    TRect last_, previous_;
};

PlacementTracker* TrackerOf(QWidget* w) {
    if (auto* t = w->findChild<PlacementTracker*>(QStringLiteral("qv_placement_tracker"), Qt::FindDirectChildrenOnly)) return t;
    return new PlacementTracker(w);
}

bool TouchesAnyScreen(const QRect& r) {
    for (QScreen* s : QGuiApplication::screens()) {
        if (s->geometry().intersects(r)) return true;
    }
    return false;
}

} // namespace

void TrackWindowPlacement(QWidget* window) { TrackerOf(window); }

TRect KeepOnScreen(const TRect& rect) {
    const QRect r(rect.Left, rect.Top, std::max(1, rect.Width()), std::max(1, rect.Height()));
    QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary || TouchesAnyScreen(r)) return rect;
    const QRect area = primary->availableGeometry();
    const int left = std::max(area.left(), std::min(rect.Left, area.left() + area.width() - rect.Width()));
    const int top = std::max(area.top(), std::min(rect.Top, area.top() + area.height() - rect.Height()));
    return Rect(left, top, left + rect.Width(), top + rect.Height());
}

TWindowPlacement GetWindowPlacement(QWidget* window) {
    TWindowPlacement wp;
    const Qt::WindowStates s = window->windowState();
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
    const TRect r = KeepOnScreen(wp.rcNormalPosition);
    const Qt::WindowStates old = window->windowState();
    if (old & (Qt::WindowMaximized | Qt::WindowMinimized)) window->setWindowState(Qt::WindowNoState);
    window->move(r.Left, r.Top);
    window->resize(std::max(0, r.Width()), std::max(0, r.Height()));
    tracker->Reset(r);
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
