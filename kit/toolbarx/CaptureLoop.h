#pragma once
// The loops that hold the mouse while a tool window is dragged or its floating frame resized.
// They are event-driven: an application event filter and a grab of mouse and keyboard for as
// long as the loop lives, an outline on the screen, and the result applied at the end. Escape
// cancels, releasing the left button accepts, another press ends without applying; losing the
// capture (the program deactivated, the window hidden) cancels.
#include "kit/toolbarx/ToolFrames.h"
#include "kit/toolbarx/ToolbarLayout.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>

#include <memory>
#include <vector>

class TCustomToolWindowX;
class TDockX;

namespace platform {
class ScreenOutline;
}

namespace toolbarx {

class CaptureLoop : public QObject {
public:
    explicit CaptureLoop(TCustomToolWindowX& window);
    ~CaptureLoop() override;
    // The loop under way (for tests); null when none.
    static CaptureLoop* Current();
    const QRect& Outline() const { return outline_; }
    // Ends the loop as the user would: accept or cancel.
    void End(bool accept);

protected:
    virtual void Moved(const QPoint& global) = 0;
    virtual void CtrlChanged(bool) {}
    virtual void Finish(bool accept) = 0;
    void ShowOutline(const QRect& r, int width);
    bool eventFilter(QObject* watched, QEvent* event) override;

    TCustomToolWindowX& window_;
    QPoint cursor_;
    QRect outline_;

private:
    std::unique_ptr<platform::ScreenOutline> screenOutline_;
    bool ended_ = false;
};

// Dragging a tool window over docks or out to float.
class DragLoop : public CaptureLoop {
public:
    DragLoop(TCustomToolWindowX& window, const QPoint& grab, const QPoint& global, bool ctrl);
    TDockX* Target() const { return target_; }

protected:
    void Moved(const QPoint& global) override;
    void CtrlChanged(bool ctrl) override;
    void Finish(bool accept) override;

private:
    QRect FloatingOutline(const QPoint& global) const;

    TPoint grab_;
    TPoint windowSize_;
    bool noDocking_;
    std::vector<QPointer<TDockX>> docks_;
    std::vector<QSize> dockSizes_;
    QSize floatingSize_;
    QPointer<TDockX> target_;
};

// Dragging an edge of a floating frame.
class ResizeLoop : public CaptureLoop {
public:
    ResizeLoop(TCustomToolWindowX& window, THitTest edge, const QPoint& global);

protected:
    void Moved(const QPoint& global) override;
    void Finish(bool accept) override;

private:
    THitTest edge_;
    QRect start_;
    QPoint pressed_;
};

// The work area of the screen at a point (the primary screen's when none).
QRect WorkAreaAt(const QPoint& global);
// Where a window at r goes: where it is when it touches any screen, else onto the primary
// screen's work area.
QPoint OntoScreens(const QRect& r);
TRect ToTRect(const QRect& r);

} // namespace toolbarx
