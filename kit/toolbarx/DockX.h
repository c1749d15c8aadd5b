#pragma once
// TDockX: an area along one edge of a form that holds tool windows in rows. Bars are arranged
// by their DockRow and DockPos; the dock grows and shrinks across to fit its rows.
#include "kit/toolbarx/DockLayout.h"
#include "kit/toolbarx/ToolbarEnums.h"
#include "platform/qt/Component.h"
#include "platform/qt/SysColors.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

#include <QMenu>
class TCustomToolWindowX;


// A set of dock positions: bit 1 << position.
using TDockableTo = unsigned;
constexpr TDockableTo DockableBit(TDockPosition p) { return 1u << p; }
constexpr TDockableTo kDockableToAll = 0xF;

class TDockX : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(bool AllowDrag READ AllowDrag WRITE SetAllowDrag)
    Q_PROPERTY(QPixmap Background READ Background WRITE SetBackground)
    Q_PROPERTY(bool BackgroundOnToolbars READ BackgroundOnToolbars WRITE SetBackgroundOnToolbars)
    Q_PROPERTY(bool BackgroundTransparent READ BackgroundTransparent WRITE SetBackgroundTransparent)
    Q_PROPERTY(toolbarx::TDockBoundLines BoundLines READ BoundLines WRITE SetBoundLines)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool FixAlign READ FixAlign WRITE SetFixAlign)
    Q_PROPERTY(bool LimitToOneRow READ LimitToOneRow WRITE SetLimitToOneRow)
    Q_PROPERTY(toolbarx::TDockPosition Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
public:
    // parent: the form or a container on it; never a tool window or another dock.
    explicit TDockX(QWidget* parent, TDockPosition position = dpTop);
    ~TDockX() override;
    QObject* AsObject() override { return this; }
    // Moves the dock to another parent, with the same check as the constructor.
    void SetParent(QWidget* parent);

    bool AllowDrag() const { return allowDrag_; }
    void SetAllowDrag(bool on);
    QPixmap Background() const { return background_; }
    void SetBackground(const QPixmap& pixmap);
    bool BackgroundOnToolbars() const { return backgroundOnToolbars_; }
    void SetBackgroundOnToolbars(bool on);
    bool BackgroundTransparent() const { return backgroundTransparent_; }
    void SetBackgroundTransparent(bool on);
    TDockBoundLines BoundLines() const { return boundLines_; }
    void SetBoundLines(TDockBoundLines lines);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool FixAlign() const { return fixAlign_; }
    void SetFixAlign(bool on);
    bool LimitToOneRow() const { return limitToOneRow_; }
    void SetLimitToOneRow(bool on);
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }
    TDockPosition Position() const { return position_; }
    void SetPosition(TDockPosition position);
    bool Visible() const { return !isHidden(); }

    // After a bar entered (Inserting) or left the dock.
    std::function<void(QObject* Sender, bool Inserting, TCustomToolWindowX* Bar)> OnInsertRemoveBar;
    // Asked during a drag before the dock is taken as the target.
    std::function<void(QObject* Sender, TCustomToolWindowX* Bar, bool& Accept)> OnRequestDock;
    // After every size change.
    std::function<void(QObject* Sender)> OnResize;

    // 1 for a top or bottom dock, 2 for a left or right one.
    int Orientation() const;
    bool Vertical() const { return Orientation() == toolbarx::kVertical; }
    // The docked bars, in the order they entered.
    const std::vector<TCustomToolWindowX*>& Bars() const { return bars_; }
    // Content thickness of each row of the last arrangement.
    const std::vector<int>& RowThickness() const { return rowThickness_; }
    int RowThicknessOf(int row) const;
    // The client length along the dock (inside the bound lines).
    int ClientLength() const;
    // The client rectangle: inside the bound lines.
    QRect ClientRect() const;

    void BeginUpdate();
    void EndUpdate();
    // Arranges the bars in rows and fits the dock's thickness.
    void ArrangeBars();

    // Called by a tool window that enters or leaves the dock.
    void InsertBar(TCustomToolWindowX* bar);
    void RemoveBar(TCustomToolWindowX* bar);

    // Fills r (in this widget's coordinates) with the background tiles, aligned to the client
    // origin of the dock's parent; false when there is no background.
    bool PaintBackground(class QPainter& p, const QRect& r, const QWidget* on) const;
    bool HasBackground() const { return !background_.isNull(); }

    void Loaded() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool event(QEvent* event) override;

private:
    void CheckParent(QWidget* parent) const;
    void ApplyAlign();
    QMargins BoundInsets() const;
    QMargins LineInsets() const;
    void RepaintWithBars();
    const QPixmap& BackgroundTile() const;

    bool allowDrag_ = true;
    QPixmap background_;
    mutable QPixmap transparentTile_;
    bool backgroundOnToolbars_ = true;
    bool backgroundTransparent_ = false;
    TDockBoundLines boundLines_;
    TColor color_ = clBtnFace;
    bool fixAlign_ = false;
    bool limitToOneRow_ = false;
    QPointer<QMenu> popupMenu_;
    TDockPosition position_ = dpTop;

    std::vector<TCustomToolWindowX*> bars_;
    std::vector<int> rowThickness_;
    int updateCount_ = 0;
    bool arrangePending_ = false;
    bool arranging_ = false;
};
