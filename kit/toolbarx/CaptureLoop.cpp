// The drag and resize loops of tool windows.
#include "kit/toolbarx/CaptureLoop.h"

#include "kit/toolbarx/ToolWindowX.h"
#include "platform/qt/Application.h"
#include "platform/qt/ScreenOutline.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

namespace toolbarx {

namespace {

// The one loop under way. A new loop cancels the old one before taking its place, and a loop
// clears this when it ends or is destroyed.
CaptureLoop* current = nullptr;

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
TPoint ToTPoint(const QPoint& p) { return Point(p.x(), p.y()); }

} // namespace

// Converts Qt's left, top, width and height into TRect's left, top, right and bottom, with right
// and bottom exclusive. For example, QRect(10, 20, 30, 40) becomes Rect(10, 20, 40, 60).
TRect ToTRect(const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); }

// Passes every screen's geometry to MoveOntoWorkArea. With no primary screen, the work area is an
// empty TRect.
QPoint OntoScreens(const QRect& r) {
    std::vector<TRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens.push_back(ToTRect(s->geometry()));
    QScreen* primary = QGuiApplication::primaryScreen();
    const TRect moved = MoveOntoWorkArea(ToTRect(r), screens, primary ? ToTRect(primary->availableGeometry()) : TRect{});
    return QPoint(moved.Left, moved.Top);
}

QRect WorkAreaAt(const QPoint& global) {
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Qt deletes the loop with the window, since the window is its QObject parent. The
// application-wide filter sees events before their targets do, and the grabs send all mouse and
// keyboard input to the window.
CaptureLoop::CaptureLoop(TCustomToolWindowX& window) : QObject(&window), window_(window) {
    if (current) current->End(false);
    current = this;
    qApp->installEventFilter(this);
    window_.grabMouse();
    window_.grabKeyboard();
}

// A loop destroyed without End, as with its window, still removes the filter and releases the
// grabs, but Finish is not called.
CaptureLoop::~CaptureLoop() {
    if (current == this) current = nullptr;
    if (!ended_) {
        qApp->removeEventFilter(this);
        window_.releaseMouse();
        window_.releaseKeyboard();
    }
}

CaptureLoop* CaptureLoop::Current() { return current; }

void CaptureLoop::ShowOutline(const QRect& r, int width) {
    outline_ = r;
    if (!screenOutline_) screenOutline_ = std::make_unique<platform::ScreenOutline>();
    screenOutline_->Show(r, width);
}

// Capture is torn down before Finish runs, and ended_ makes a nested End (such as one from a Hide
// that Finish causes) return at once. An exception from Finish goes to the application handler
// instead of out through the event filter. Deletion is deferred because End is mostly reached from
// inside this object's own eventFilter.
void CaptureLoop::End(bool accept) {
    if (ended_) return;
    ended_ = true;
    if (current == this) current = nullptr;
    qApp->removeEventFilter(this);
    window_.releaseMouse();
    window_.releaseKeyboard();
    screenOutline_.reset();
    try {
        Finish(accept);
    } catch (const std::exception& e) {
        if (auto* app = platform::Application::Instance()) app->HandleException(&window_, e);
    }
    deleteLater();
}

// Returning true swallows the event, so while the loop runs no widget sees mouse moves, presses or
// keys. Events for objects that are not widgets pass untouched.
bool CaptureLoop::eventFilter(QObject* watched, QEvent* event) {
    if (ended_) return false;
    const QEvent::Type t = event->type();
    if (t == QEvent::ApplicationStateChange && watched == qApp) {
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) End(false);
        return false;
    }
    if (t == QEvent::Hide && watched == &window_) {
        End(false);
        return false;
    }
    if (!watched->isWidgetType()) return false;
    switch (t) {
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        // The last cursor position is kept so that CtrlChanged can redo Moved where the mouse is.
        cursor_ = e->globalPosition().toPoint();
        CtrlChanged(e->modifiers().testFlag(Qt::ControlModifier));
        Moved(cursor_);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) End(true);
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) End(false);
        return true;
    case QEvent::MouseButtonDblClick:
        // ends the loop; the window still hears of the double-click
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            End(false);
            return false;
        }
        return true;
    // Escape cancels. Control pressed or released lets a drag switch between docking and floating
    // without moving the mouse.
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) End(false);
        if (key == Qt::Key_Control) CtrlChanged(true);
        return true;
    }
    case QEvent::KeyRelease:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) CtrlChanged(false);
        return true;
    // Swallowing ShortcutOverride keeps shortcuts from firing during the loop.
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// For each candidate dock, computes beforehand the size the window would take there. On the dock
// it already sits on, that is its current client size. Elsewhere it comes from ArrangeContents for
// that dock's orientation. Both get 4 pixels each way, plus the drag handle along the dock. On a
// horizontal dock, contents of 100 x 22 with a handle become 104 + kDragHandle by 26.
DragLoop::DragLoop(TCustomToolWindowX& window, const QPoint& grab, const QPoint& global, bool ctrl)
    : CaptureLoop(window), grab_(ToTPoint(grab)), windowSize_(Point(window.width(), window.height())),
      noDocking_(ctrl) {
    for (TDockX* dock : window.CandidateDocks()) {
        const bool current = window.Docked() && window.DockedTo() == dock;
        QSize size = current ? window.ClientWidget()->size() : window.ArrangeContents(dock->Orientation(), dock, false);
        const int handle = window.DragHandle() ? kDragHandle : 0;
        size += dock->Vertical() ? QSize(4, 4 + handle) : QSize(4 + handle, 4);
        docks_.push_back(dock);
        dockSizes_.push_back(size);
    }
    const int frame = window.FloatingFrameWidth();
    // The floating size adds the frame on both sides and the small caption on top.
    floatingSize_ = window.ArrangeContents(kFloating, nullptr, false) + QSize(2 * frame, 2 * frame + kSmallCaption);
    cursor_ = global;
    Moved(global);
}

// The cursor is clamped to the work area before the outline is placed around it, and the outline
// is then kept on that work area.
QRect DragLoop::FloatingOutline(const QPoint& global) const {
    const TRect work = ToTRect(WorkAreaAt(global));
    const int frame = window_.FloatingFrameWidth();
    const TPoint cursor = ClampPoint(ToTPoint(global), work);
    const TRect r = OutlineAt(cursor, grab_, windowSize_, floatingSize_.width(), floatingSize_.height());
    return ToQRect(ClampFloatingOutline(r, work, frame, kSmallCaption));
}

// The first dock, in candidate order, that takes the drag and is not refused by its OnRequestDock
// becomes the target, shown with a 1-pixel outline. Docks destroyed during the drag read as null
// and are skipped. With Control held, docks are skipped and the floating outline is shown.
void DragLoop::Moved(const QPoint& global) {
    target_ = nullptr;
    if (!noDocking_) {
        for (size_t i = 0; i < docks_.size(); ++i) {
            TDockX* dock = docks_[i];
            if (!dock) continue;
            const QRect client = dock->ClientRect().translated(dock->mapToGlobal(QPoint(0, 0)));
            const TRect outline = OutlineAt(ToTPoint(global), grab_, windowSize_, dockSizes_[i].width(),
                                            dockSizes_[i].height());
            if (!DockTakesDrag(ToTRect(client), dock->Bars().empty(), dock->Vertical(), ToTPoint(global), grab_,
                               windowSize_, outline))
                continue;
            bool accept = true;
            if (dock->OnRequestDock) dock->OnRequestDock(dock, &window_, accept);
            if (!accept) continue;
            target_ = dock;
            ShowOutline(ToQRect(outline), 1);
            return;
        }
    }
    ShowOutline(FloatingOutline(global), window_.FloatingFrameWidth());
}

// Only a real change redoes the outline at the last cursor position.
void DragLoop::CtrlChanged(bool ctrl) {
    if (ctrl == noDocking_) return;
    noDocking_ = ctrl;
    Moved(cursor_);
}

// A cancel leaves the window as it was. With no target the window floats at the outline's
// top-left. Otherwise the outline's middle across the dock picks the row. For example, an outline
// at y 8 in the client, 26 high, on a dock with rows [22], gives a middle of 21, which RowAt puts
// in existing row 0.
void DragLoop::Finish(bool accept) {
    if (!accept) return;
    if (!target_) {
        window_.DropFloating(outline_.topLeft());
        return;
    }
    const QPoint at = target_->mapFromGlobal(outline_.topLeft()) - target_->ClientRect().topLeft();
    const bool vertical = target_->Vertical();
    const int middle = vertical ? at.x() + outline_.width() / 2 : at.y() + outline_.height() / 2;
    const RowAtPoint row = RowAt(target_->RowThickness(), middle);
    window_.DropOnDock(target_, row.Row, row.NewRow, vertical ? at.y() : at.x());
}

// ResizeBegin is told first, and the outline starts at the window's present geometry.
ResizeLoop::ResizeLoop(TCustomToolWindowX& window, THitTest edge, const QPoint& global)
    : CaptureLoop(window), edge_(edge), start_(window.geometry()), pressed_(global) {
    window.ResizeBegin(edge);
    ShowOutline(start_, window.FloatingFrameWidth());
}

// Each move starts from the starting geometry plus the total offset since the press, so nothing
// builds up step by step. A dragged edge stops where the window would shrink below its minimum
// client size plus frame margins. For example, left 100, right 299 and minimum width 50: dragging
// the left edge by +180 gives min(280, 250) = 250, width 50.
void ResizeLoop::Moved(const QPoint& global) {
    const QMargins m = window_.FrameMargins();
    const QSize min = window_.MinimumClientSize() + QSize(m.left() + m.right(), m.top() + m.bottom());
    const QPoint d = global - pressed_;
    QRect r = start_;
    const bool left = edge_ == htLeft || edge_ == htTopLeft || edge_ == htBottomLeft;
    const bool right = edge_ == htRight || edge_ == htTopRight || edge_ == htBottomRight;
    const bool top = edge_ == htTop || edge_ == htTopLeft || edge_ == htTopRight;
    const bool bottom = edge_ == htBottom || edge_ == htBottomLeft || edge_ == htBottomRight;
    if (left) r.setLeft(std::min(start_.left() + d.x(), r.right() + 1 - min.width()));
    if (right) r.setRight(std::max(start_.right() + d.x(), r.left() + min.width() - 1));
    if (top) r.setTop(std::min(start_.top() + d.y(), r.bottom() + 1 - min.height()));
    if (bottom) r.setBottom(std::max(start_.bottom() + d.y(), r.top() + min.height() - 1));
    // When the window asks for it, the outline is cut to the work area under the cursor.
    if (window_.ClipsCursorWhileResizing()) r = r.intersected(WorkAreaAt(global));
    window_.ResizeStep(edge_, r);
    ShowOutline(r, window_.FloatingFrameWidth());
}

// The geometry is applied only on accept, but ResizeEnd is told in either case.
void ResizeLoop::Finish(bool accept) {
    if (accept) window_.setGeometry(outline_);
    window_.ResizeEnd(accept);
}

} // namespace toolbarx
