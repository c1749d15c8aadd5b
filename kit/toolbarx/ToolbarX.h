#pragma once
// TCustomToolbarX: a tool window holding a line of controls split into groups by separators;
// it lays them out in a row (a column in a vertical dock), wraps them into lines when floating,
// and re-wraps when its floating frame is dragged. TToolbarX is the published face.
// TToolbarSepX: the separator between groups.
#include "kit/toolbarx/ToolWindowX.h"
#include "kit/toolbarx/ToolbarLayout.h"
#include "platform/qt/DragControl.h"

#include <QPointer>

#include <optional>
#include <vector>

class TCustomToolbarX : public TCustomToolWindowX {
    Q_OBJECT
    Q_PROPERTY(int FloatRightX READ FloatRightX WRITE SetFloatRightX)
public:
    explicit TCustomToolbarX(QWidget* parent);
    ~TCustomToolbarX() override;

    // The wrap width of the floating toolbar in client pixels; 0 means no wrapping.
    int FloatRightX() const { return floatRightX_; }
    void SetFloatRightX(int width);
    // The controls in layout order.
    std::vector<QWidget*> OrderedControls() const;
    // Separators that the last floating layout turned into dividers across the toolbar.
    const std::vector<toolbarx::ToolbarWrap>& Wraps() const { return wraps_; }

    int DockedThickness(int orientation) const override;
    QSize ArrangeContents(int orientation, const TDockX* dock, bool place) override;
    bool CornerResizing() const override { return false; }
    bool ClipsCursorWhileResizing() const override { return false; }
    void ResizeBegin(toolbarx::THitTest edge) override;
    void ResizeStep(toolbarx::THitTest edge, QRect& outline) override;
    void ResizeEnd(bool accept) override;
    void Loaded() override;

protected:
    void ControlInserted(QWidget* control) override;
    void ControlRemoved(QWidget* control) override;
    void PaintClient(QPainter& p) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<toolbarx::ToolbarItem> Items(const std::vector<QWidget*>& controls) const;
    void SortOrderByPosition();

    int floatRightX_ = 0;
    std::vector<QPointer<QWidget>> order_;
    std::vector<toolbarx::ToolbarWrap> wraps_;
    std::optional<toolbarx::RewrapSizer> sizer_;
    int pendingFloatRightX_ = 0;
    bool placing_ = false;
};

class TToolbarX : public TCustomToolbarX {
    Q_OBJECT
public:
    // parent: a TDockX, or the form to float on.
    explicit TToolbarX(QWidget* parent);
    // Controls dragged onto the toolbar: OnDragOver asks whether it takes them, OnDragDrop
    // receives them (the class library's drags between controls).
    platform::DragControl& Drag() { return drag_; }

private:
    platform::DragControl drag_;
};

class TToolbarSepX : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Blank READ Blank WRITE SetBlank)
    Q_PROPERTY(int SizeHorz READ SizeHorz WRITE SetSizeHorz)
    Q_PROPERTY(int SizeVert READ SizeVert WRITE SetSizeVert)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
public:
    // parent: the toolbar (or nothing).
    explicit TToolbarSepX(QWidget* parent);
    void SetParent(QWidget* parent);

    bool Blank() const { return blank_; }
    void SetBlank(bool on);
    int SizeHorz() const { return sizeHorz_; }
    void SetSizeHorz(int size);
    int SizeVert() const { return sizeVert_; }
    void SetSizeVert(int size);
    bool Visible() const { return !isHidden(); }
    // The toolbar the separator sits on; null when none.
    TCustomToolbarX* Toolbar() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool blank_ = false;
    int sizeHorz_ = 6;
    int sizeVert_ = 6;
};

namespace toolbarx {
// The widget a control placed on a tool window belongs in: its client.
QWidget* ControlParent(QWidget* parent);
} // namespace toolbarx
