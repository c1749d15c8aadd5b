#pragma once
// TCustomToolWindowX: a window that sits in a TDockX or floats above its form as a small tool
// window, and that the user drags between docks and out into floating windows. The controls
// live in ClientWidget(); the frame (border and drag handle when docked, caption, close box and
// sizing frame when floating) is drawn around it.
#include "kit/toolbarx/DockX.h"
#include "kit/toolbarx/ThreadHooks.h"
#include "kit/toolbarx/ToolFrames.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include <QMenu>

// One per form that has floating tool windows: remembers the form they float for.
class TFloatingWindowParent : public QObject {
    Q_OBJECT
public:
    explicit TFloatingWindowParent(QWidget* form);
    QWidget* ParentForm() const { return form_; }

private:
    QPointer<QWidget> form_;
};

namespace toolbarx {
class DragLoop;
class ResizeLoop;
} // namespace toolbarx

class TCustomToolWindowX : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(bool ActivateParent READ ActivateParent WRITE SetActivateParent)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(bool CloseButton READ CloseButton WRITE SetCloseButton)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(int DockPos READ DockPos WRITE SetDockPos)
    Q_PROPERTY(int DockRow READ DockRow WRITE SetDockRow)
    Q_PROPERTY(bool DragHandle READ DragHandle WRITE SetDragHandle)
    Q_PROPERTY(bool FullSize READ FullSize WRITE SetFullSize)
    Q_PROPERTY(bool HideWhenInactive READ HideWhenInactive WRITE SetHideWhenInactive)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
public:
    using TNotifyEvent = std::function<void(QObject* Sender)>;

    // owner: the form (or a dock on it); the window starts on the dock or floating on the form.
    explicit TCustomToolWindowX(QWidget* parent);
    ~TCustomToolWindowX() override;
    QObject* AsObject() override { return this; }

    // Places the window on a dock, floating on a form, or nowhere (null).
    void SetParent(QWidget* parent);

    bool ActivateParent() const { return activateParent_; }
    void SetActivateParent(bool on) { activateParent_ = on; }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    bool CloseButton() const { return closeButton_; }
    void SetCloseButton(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TDockX* DefaultDock() const { return defaultDock_; }
    void SetDefaultDock(TDockX* dock) { defaultDock_ = dock; }
    TDockableTo DockableTo() const { return dockableTo_; }
    void SetDockableTo(TDockableTo set) { dockableTo_ = set; }
    TDockX* DockedTo() const { return dockedTo_; }
    void SetDockedTo(TDockX* dock);
    int DockPos() const { return dockPos_; }
    void SetDockPos(int pos);
    int DockRow() const { return dockRow_; }
    void SetDockRow(int row);
    bool DragHandle() const { return dragHandle_; }
    void SetDragHandle(bool on);
    bool FullSize() const { return fullSize_; }
    void SetFullSize(bool on);
    bool HideWhenInactive() const { return hideWhenInactive_; }
    void SetHideWhenInactive(bool on);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    // The wish to be shown; a floating window shows only when its form does too.
    bool Visible() const { return visible_; }
    void setVisible(bool visible) override;

    TNotifyEvent OnClose;
    TNotifyEvent OnDockChanged;
    TNotifyEvent OnDockChanging;
    TNotifyEvent OnMove;
    TNotifyEvent OnRecreated;
    TNotifyEvent OnRecreating;
    TNotifyEvent OnResize;
    TNotifyEvent OnVisibleChanged;

    bool Docked() const { return docked_; }
    bool Floating() const { return !docked_ && parentWidget() != nullptr; }
    // 0 floating, 1 in a horizontal dock, 2 in a vertical one.
    int Orientation() const;
    // The form the window belongs to (the dock's form when docked).
    QWidget* Form() const;
    // Where the window floats, in screen coordinates.
    QPoint FloatingPosition() const { return floatingPos_; }
    // Moves the floating window (kept where it was placed while docked).
    void SetFloatingPosition(const QPoint& screenPos);
    // The widget that holds the controls.
    QWidget* ClientWidget() const { return client_; }
    // The frame around the client for the current state.
    QMargins FrameMargins() const;
    QMargins FrameMarginsFor(int orientation, const TDockX* dock) const;
    int FloatingFrameWidth() const { return resizable_ ? toolbarx::kSizingFrame : toolbarx::kDialogFrame; }

    // Arranges the contents again and fits the window to them.
    void Relayout();
    // Holds re-layout while a dock or a caller moves several things at once.
    void BeginHoldRelayout();
    void EndHoldRelayout();
    // Re-checks whether a floating window shows.
    void UpdateFloatingVisibility();
    // Ends the loading phase: the window is laid out (and a floating one put onto the work area).
    void Loaded() override;

    // What a tool window kind answers; the toolbar overrides these.
    // The content thickness docked in a dock of the orientation.
    virtual int DockedThickness(int orientation) const;
    virtual QSize MinimumClientSize() const { return QSize(0, 0); }
    // The client size for an orientation (or a candidate dock); with place, also places the controls.
    virtual QSize ArrangeContents(int orientation, const TDockX* dock, bool place);
    virtual bool CornerResizing() const { return true; }
    virtual bool ClipsCursorWhileResizing() const { return true; }
    // The resize loop of a floating frame: start, each step (may adjust the outline), end.
    virtual void ResizeBegin(toolbarx::THitTest) {}
    virtual void ResizeStep(toolbarx::THitTest, QRect&) {}
    virtual void ResizeEnd(bool /*accept*/) {}

    // For the drag: docks that can take the window, in search order.
    std::vector<TDockX*> CandidateDocks() const;
    // Applies the end of a drag: onto dock at row/pos, or floating at screenPos.
    void DropOnDock(TDockX* dock, int row, bool newRow, int pos);
    void DropFloating(const QPoint& screenPos);
    // What a double-click on the window does: float a docked bar, dock a floating one.
    void ToggleDocking();

    // The floating tool windows of the program.
    static const std::vector<TCustomToolWindowX*>& FloatingWindows();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A control entered or left the client.
    virtual void ControlInserted(QWidget*) {}
    virtual void ControlRemoved(QWidget*) {}
    // Painting inside the client, over the background.
    virtual void PaintClient(QPainter&) {}

private:
    friend class TDockX;
    friend class toolbarx::DragLoop;
    friend class toolbarx::ResizeLoop;
    void CheckParent(QWidget* parent) const;
    void PlaceOn(QWidget* target);
    void ChangeParent(QWidget* target, TDockX* dock, QWidget* form);
    void RefreshFloatingList();
    void FitClient();
    void PaintClientBackground(QPainter& p, const QRect& r);
    static void HookProc(toolbarx::THookKind kind, QWidget* window, std::intptr_t wParam);
    bool FloatingNow() const;
    friend class ToolClient;

    bool activateParent_ = true;
    QString caption_;
    bool closeButton_ = true;
    TColor color_ = clBtnFace;
    QPointer<TDockX> defaultDock_;
    TDockableTo dockableTo_ = kDockableToAll;
    QPointer<TDockX> dockedTo_;
    bool docked_ = false;
    int dockPos_ = -1;
    int dockRow_ = 0;
    bool dragHandle_ = true;
    bool fullSize_ = false;
    bool hideWhenInactive_ = true;
    QPointer<QMenu> popupMenu_;
    bool visible_ = true;
    bool applyingVisibility_ = false;
    bool resizable_ = true;
    bool closePushed_ = false;
    bool closeTracking_ = false;
    QPoint floatingPos_;
    bool floatingPosSet_ = false;
    int lastOrientation_ = -1;
    QPointer<TFloatingWindowParent> floatingParent_;
    int relayoutHold_ = 0;
    bool relayoutPending_ = false;
    QWidget* client_ = nullptr;
};
