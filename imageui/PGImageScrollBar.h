#pragma once
// The display control's own scroll bars: range, position, increment and visibility of each
// axis with the arithmetic of a window's built-in scroll bars (a bar shows when its range is
// larger than its page), rather than Qt's scroll-area logic.
#include <QObject>

class QScrollBar;
class QWidget;

// What a bar needs from the control that owns it.
class TPGImageScrollOwner {
public:
    virtual ~TPGImageScrollOwner() = default;
    virtual int ControlWidth() const = 0; // the whole control, border included
    virtual int ControlHeight() const = 0;
    virtual int ClientWidth() const = 0; // inside the border and the shown bars
    virtual int ClientHeight() const = 0;
    virtual int BorderWidth() const = 0;
    virtual int ScrollBarExtent() const = 0; // the system's scroll bar width and height
    virtual bool AutoScroll() const = 0;
    virtual void SetAutoScroll(bool value) = 0;
    virtual bool Loading() const = 0;
    virtual void ScrollContents(int dx, int dy) = 0;
    virtual void UpdateScrollBars() = 0; // both bars
    virtual void ScrollBarShownChanged() = 0; // the client area must be placed again
};

class TPGImageScrollBar : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Increment READ Increment WRITE SetIncrement)
    Q_PROPERTY(int Range READ Range WRITE SetRange)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(bool Tracking READ Tracking WRITE SetTracking)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)

public:
    ~TPGImageScrollBar() override;

    int Increment() const { return increment_; }
    void SetIncrement(int value);
    int Range() const { return range_; }
    // Turns the owner's AutoScroll off.
    void SetRange(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    bool Tracking() const { return tracking_; }
    void SetTracking(bool value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    int LargestPosition() const { return largest_; }
    // The window's bar is shown (range larger than page, and Visible).
    bool Shown() const;
    QScrollBar* WindowBar() const { return bar_; }

    // Range following the picture box while AutoScroll is on; does not touch AutoScroll.
    void SetAutoRange(int value);
    // Recomputes the largest position and the window's bar; otherBarShown is whether the
    // bar of the other axis is expected.
    void Update(bool otherBarShown);
    // Form rescaling of a range the owner fixed (AutoScroll off).
    void ScaleRange(int num, int den);

protected:
    TPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent, Qt::Orientation orientation);
    virtual int ControlExtent() const = 0;
    virtual int ClientExtent() const = 0;
    virtual void ScrollBy(int delta) = 0;

    TPGImageScrollOwner& owner_;

private:
    void OnAction(int action);
    void OnValueChanged(int value);
    int Page(bool otherBarShown) const;

    QScrollBar* bar_;
    int increment_ = 8;
    int largest_ = 0;
    int position_ = 0;
    int range_ = 0;
    bool tracking_ = false;
    bool visible_ = true;
    bool otherShown_ = false;
    bool syncing_ = false;
};

class THorzPGImageScrollBar;
class TVertPGImageScrollBar;

// Updates both bars. With AutoScroll the bars the picture box needs in the area inside the
// border (availW x availH) are predicted first, so each bar's page leaves room for the other.
void UpdatePGImageScrollBars(THorzPGImageScrollBar& horz, TVertPGImageScrollBar& vert, bool autoScroll, int availW,
                             int availH, int boxW, int boxH, int sbExtent);

class THorzPGImageScrollBar : public TPGImageScrollBar {
    Q_OBJECT
public:
    THorzPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent);

protected:
    int ControlExtent() const override { return owner_.ControlWidth(); }
    int ClientExtent() const override { return owner_.ClientWidth(); }
    void ScrollBy(int delta) override { owner_.ScrollContents(delta, 0); }
};

class TVertPGImageScrollBar : public TPGImageScrollBar {
    Q_OBJECT
public:
    TVertPGImageScrollBar(TPGImageScrollOwner& owner, QWidget* parent);

protected:
    int ControlExtent() const override { return owner_.ControlHeight(); }
    int ClientExtent() const override { return owner_.ClientHeight(); }
    void ScrollBy(int delta) override { owner_.ScrollContents(0, delta); }
};
