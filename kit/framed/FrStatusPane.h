#pragma once
// Framed text cells of a status bar, which can blink their text colour on one shared timer, and
// the frame controller, which pushes one set of frame settings into every control of its form
// that asks for it.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/Component.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

class TFrCustomStatusPane;

// The panes of the process and the one timer that blinks them, alive while any pane is.
class TFrBlinkingControlsList {
public:
    static std::shared_ptr<TFrBlinkingControlsList> Acquire();
    // The list while any pane lives, else null.
    static TFrBlinkingControlsList* Instance();

    void Register(TFrCustomStatusPane* pane);
    void Unregister(TFrCustomStatusPane* pane);

    int IntervalOff() const { return intervalOff_; }
    void SetIntervalOff(int ms) { intervalOff_ = ms; }
    int IntervalOn() const { return intervalOn_; }
    void SetIntervalOn(int ms) { intervalOn_ = ms; }
    bool BlinkOn() const { return blinkOn_; }
    const QTimer& Timer() const { return timer_; }
    // The timer's tick: the phase flips and the blinking panes follow it.
    void Tick();

    TFrBlinkingControlsList();

private:
    QTimer timer_;
    std::vector<TFrCustomStatusPane*> panes_;
    int intervalOff_ = 500;
    int intervalOn_ = 500;
    bool blinkOn_ = false;
};

class TFrCustomStatusPane : public QWidget, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(Fr::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(bool Blinking READ Blinking WRITE SetBlinking)
    Q_PROPERTY(TColor BlinkColor READ BlinkColor WRITE SetBlinkColor)
    Q_PROPERTY(int BlinkIntervalOff READ BlinkIntervalOff WRITE SetBlinkIntervalOff)
    Q_PROPERTY(int BlinkIntervalOn READ BlinkIntervalOn WRITE SetBlinkIntervalOn)
    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(int CaptionOffset READ CaptionOffset WRITE SetCaptionOffset)
    Q_PROPERTY(int BorderWidth READ BorderWidth WRITE SetBorderWidth)
    Q_PROPERTY(Fr::TFrameStyle FrameStyle READ FrameStyle WRITE SetFrameStyle)
    Q_PROPERTY(TColor FillColor READ FillColor WRITE SetFillColor)
    Q_PROPERTY(TColor FlatColor READ FlatColor WRITE SetFlatColor)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor FontColor READ FontColor WRITE SetFontColor)

public:
    explicit TFrCustomStatusPane(QWidget* parent = nullptr);
    ~TFrCustomStatusPane() override;
    QObject* AsObject() override { return this; }

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    bool Blinking() const { return blinking_; }
    void SetBlinking(bool blinking);
    TColor BlinkColor() const { return blinkColor_; }
    void SetBlinkColor(TColor color) { blinkColor_ = color; }
    int BlinkIntervalOff() const { return blinkList_->IntervalOff(); }
    void SetBlinkIntervalOff(int ms) { blinkList_->SetIntervalOff(ms); }
    int BlinkIntervalOn() const { return blinkList_->IntervalOn(); }
    void SetBlinkIntervalOn(int ms) { blinkList_->SetIntervalOn(ms); }
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int CaptionOffset() const { return captionOffset_; }
    void SetCaptionOffset(int offset);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);
    TFrameStyle FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TFrameStyle style);
    TColor FillColor() const { return fillColor_; }
    void SetFillColor(TColor color);
    TColor FlatColor() const { return flatColor_; }
    void SetFlatColor(TColor color);
    // The parent's colour unless set.
    TColor Color() const;
    void SetColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    void SetFontColor(TColor color);

    // The rectangle the caption is drawn in, and where a caption of that width starts.
    QRect TextRect() const;
    int CaptionLeft(int textWidth) const;

    // The blink list's questions: does the pane blink, and the new phase.
    virtual bool IsBlinking() const { return blinking_; }
    virtual void BlinkPhaseChanged(bool blinkOn);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The point in the status bar's size grip, when the pane passes the grip through there.
    bool OverParentGrip(QPoint pos) const;

    std::shared_ptr<TFrBlinkingControlsList> blinkList_;
    TAlignment alignment_ = taLeftJustify;
    bool blinking_ = false;
    bool showingBlink_ = false;
    TColor blinkColor_;
    TColor savedFontColor_;
    QString caption_;
    int captionOffset_ = 2;
    int borderWidth_ = 1;
    TFrameStyle frameStyle_ = fsStatus;
    TColor fillColor_;
    TColor flatColor_ = clBlack;
    bool parentColor_ = true;
    TColor color_;
    TColor fontColor_;
};

class TFrStatusPane : public TFrCustomStatusPane {
    Q_OBJECT
public:
    using TFrCustomStatusPane::TFrCustomStatusPane;
};

// Pushes its frame settings into each control of its owner form whose UseFrameController is on.
class TFrFrameController : public platform::TComponent {
    Q_OBJECT
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(bool FlatButtons READ FlatButtons WRITE SetFlatButtons)
    Q_PROPERTY(TColor FrameColor READ FrameColor WRITE SetFrameColor)
    Q_PROPERTY(bool FrameFlat READ FrameFlat WRITE SetFrameFlat)
    Q_PROPERTY(Fr::TFrameStyle FrameFlatStyle READ FrameFlatStyle WRITE SetFrameFlatStyle)
    Q_PROPERTY(Fr::TFrameStyle FrameFocusStyle READ FrameFocusStyle WRITE SetFrameFocusStyle)
    Q_PROPERTY(Fr::TSides FrameSides READ FrameSides WRITE SetFrameSides)
    Q_PROPERTY(Fr::TFrameStyle FrameStyle READ FrameStyle WRITE SetFrameStyle)
    Q_PROPERTY(bool FrameVisible READ FrameVisible WRITE SetFrameVisible)

public:
    // owner is the form whose controls it sets.
    explicit TFrFrameController(QWidget* owner);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool FlatButtons() const { return flatButtons_; }
    void SetFlatButtons(bool flat);
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor color);
    bool FrameFlat() const { return frameFlat_; }
    void SetFrameFlat(bool flat);
    TFrameStyle FrameFlatStyle() const { return frameFlatStyle_; }
    void SetFrameFlatStyle(TFrameStyle style);
    TFrameStyle FrameFocusStyle() const { return frameFocusStyle_; }
    void SetFrameFocusStyle(TFrameStyle style);
    TSides FrameSides() const { return frameSides_; }
    void SetFrameSides(TSides sides);
    TFrameStyle FrameStyle() const { return frameStyle_; }
    void SetFrameStyle(TFrameStyle style);
    bool FrameVisible() const { return frameVisible_; }
    void SetFrameVisible(bool visible);

    // While updating, nothing is pushed.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }
    // Pushes everything once the form is built.
    void Loaded() override;

private:
    // One property by name, or all of them when name is null.
    void Push(const char* name);
    void PushTo(QObject& control, const char* name) const;

    TColor color_;
    bool flatButtons_ = true;
    TColor frameColor_;
    bool frameFlat_ = false;
    TFrameStyle frameFlatStyle_ = fsStatus;
    TFrameStyle frameFocusStyle_ = fsLowered;
    TSides frameSides_ = AllSides();
    TFrameStyle frameStyle_ = fsFlat;
    bool frameVisible_ = false;
    int updateCount_ = 0;
};
