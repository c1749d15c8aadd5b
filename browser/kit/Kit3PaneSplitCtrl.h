#pragma once
// The split control: panes separated by movable bars. The two-pane base holds the main bar; the
// three-pane control adds a second bar, always running across the main one, that cuts one of the
// two parts again (SplitterPlace). Bars are dragged with an inverted strip as feedback, kept inside
// their limits, and the panes are framed by a border style.
#include "browser/kit/KitSplitLayout.h"
#include "kit/base/KitComponent.h"
#include "kit/base/KitControls.h"
#include "platform/qt/Align.h"
#include "platform/qt/Form.h"

#include <QCursor>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class TKitCustomSplitControl;

// One bar. Every setter stores a changed value and, unless the bar is locked (BeginUpdate), tells
// its control through OnChange.
class TKitCustomSplitter : public TKitObject {
public:
    explicit TKitCustomSplitter(TKitSplitDirection direction = sdVertical);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // Min: smallest position; Max: space kept between the bar's far edge and the control's far
    // edge; Position: the bar's near edge. One setter by index (0, 1, 2), as published.
    int Min() const { return values_.Min; }
    void SetMin(int value) { SetValue(0, value); }
    int Max() const { return values_.Max; }
    void SetMax(int value) { SetValue(1, value); }
    int Position() const { return values_.Position; }
    void SetPosition(int value) { SetValue(2, value); }
    void SetValue(int index, int value);
    const TKitBarValues& Values() const { return values_; }
    TKitSplitWidth Width() const { return width_; }
    void SetWidth(TKitSplitWidth width);
    TKitSplitDirection Direction() const { return direction_; }
    void SetDirection(TKitSplitDirection direction);
    // Copies Color, Direction, Min, Max and Position (not Width) and notifies once.
    void Assign(const platform::TPersistent* source) override;

    // Run time: the bar and the area it may occupy while dragged.
    TRect BarRect;
    TRect LimitsRect;

private:
    TColor color_;
    TKitBarValues values_;
    TKitSplitWidth width_ = 3;
    TKitSplitDirection direction_;
};

// The main bar publishes its direction.
class TKitMainSplitter : public TKitCustomSplitter {
public:
    TKitMainSplitter() : TKitCustomSplitter(sdVertical) {}
};

// The settings of one pane, applied to its container by the control.
class TKitPaneInfo : public TKitObject {
public:
    explicit TKitPaneInfo(int index);
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    void Assign(const platform::TPersistent* source) override;
    int Index() const { return index_; }
    // Reads both values back without notifying.
    void Take(bool autoScroll, TColor color) {
        autoScroll_ = autoScroll;
        color_ = color;
    }

    TRect PaneRect;

private:
    bool autoScroll_ = true;
    TColor color_;
    int index_;
};

// The container of one pane: a frameless scroll box whose Content() takes the pane's controls (placed
// by hand or aligned with platform::SetAlign); it scrolls when they reach past it and AutoScroll is on.
class TKitSplitPane : public QScrollArea {
    Q_OBJECT
public:
    explicit TKitSplitPane(QWidget* parent = nullptr);
    QWidget* Content() const { return widget(); }
    bool AutoScroll() const { return autoScroll_; }
    void SetAutoScroll(bool on);
    TColor Color() const { return color_; }
    void SetColor(TColor color);

private:
    bool autoScroll_ = true;
    TColor color_;
};

class TKitCustomSplitControl : public TKitCustomControl {
    Q_OBJECT
    Q_PROPERTY(KitSplit::TKitBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
public:
    explicit TKitCustomSplitControl(QWidget* parent = nullptr);
    ~TKitCustomSplitControl() override;

    TKitMainSplitter& SplitterMain() { return splitterMain_; }
    void SetSplitterMain(const TKitCustomSplitter& splitter) { splitterMain_.Assign(&splitter); }
    // The pane infos by index (Pane1 is 0); null past the last pane.
    TKitPaneInfo* PaneInfo(int index) const;
    TKitPaneInfo& Pane1() const { return *infos_[0]; }
    TKitPaneInfo& Pane2() const { return *infos_[1]; }
    void SetPaneInfo(int index, const TKitPaneInfo& info);
    // The pane containers; their Content() takes the pane's controls.
    TKitSplitPane* Pane(int index) const;
    int PaneCount() const { return static_cast<int>(panes_.size()); }
    TKitBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TKitBorderStyle style);
    int BorderWidth() const { return borderWidth_; }
    TAlign Align() const { return platform::Align(*this); }
    void SetAlign(TAlign align) { platform::SetAlign(*this, align); }

    // The bars in order (0 is the main bar); null past the last.
    virtual TKitCustomSplitter* Splitter(int index);
    int SplitterCount() const { return barCount_; }
    // The bar a point hits (each bar grown by the border width); -1 for none; the main bar first.
    int HitTest(QPoint p);
    // The bar being dragged; -1 when none.
    int DragState() const { return dragState_; }

    platform::TNotifyEvent OnResize;
    std::function<void(QObject* Sender, TKitCustomSplitter* Splitter)> OnSplitChange;
    platform::TNotifyEvent OnSplitChanging;

    // A bar or pane info changed (null: the size or the layout settings did).
    virtual void GetChange(TKitObject* changed);
    // Clamps and places the bars; then places the panes and their containers.
    virtual void CalcSplitterRects();
    virtual void CalcPaneRects();
    void Loaded() override;

protected:
    // For the three-pane control: the panes and infos it adds.
    TKitCustomSplitControl(QWidget* parent, int barCount, int paneCount);
    void PlaceContainers();
    // The bar's values clamped along length and written back under its lock.
    static void ClampSplitter(TKitCustomSplitter& bar, int length);
    void WatchBar(TKitCustomSplitter& bar);

    // The control's repaint request lays it out again.
    void RepaintRequest() override { GetChange(nullptr); }
    void Paint(QPainter& canvas) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateCursor(int hit);
    void ShowFeedback(bool show);
    bool InsideSplitPane() const;

    std::vector<TKitSplitPane*> panes_;
    std::vector<std::unique_ptr<TKitPaneInfo>> infos_;
    TKitMainSplitter splitterMain_;
    TKitBorderStyle borderStyle_ = lsLoweredspb;
    int borderWidth_ = KitBorderWidth(lsLoweredspb);
    int dragState_ = -1;
    // The dragged bar's rectangle; the bar itself moves when the drag ends.
    TRect dragRect_;
    QPoint dragPoint_;
    std::optional<QCursor> savedCursor_;
    int barCount_ = 1;
    QWidget* feedback_ = nullptr;
};

class TKit3PaneSplitCtrl : public TKitCustomSplitControl {
    Q_OBJECT
    Q_PROPERTY(KitSplit::TKitSplitterPlace SplitterPlace READ SplitterPlace WRITE SetSplitterPlace)
public:
    explicit TKit3PaneSplitCtrl(QWidget* parent = nullptr);
    ~TKit3PaneSplitCtrl() override;

    TKitPaneInfo& Pane3() const { return *PaneInfo(2); }
    TKitCustomSplitter& Splitter2() { return splitter2_; }
    void SetSplitter2(const TKitCustomSplitter& splitter) { splitter2_.Assign(&splitter); }
    TKitSplitterPlace SplitterPlace() const { return place_; }
    void SetSplitterPlace(TKitSplitterPlace place);

    TKitCustomSplitter* Splitter(int index) override;
    void GetChange(TKitObject* changed) override;
    void CalcSplitterRects() override;
    void CalcPaneRects() override;

private:
    TKitCustomSplitter splitter2_ {sdHorizontal};
    TKitSplitterPlace place_ = ossEven;
};
