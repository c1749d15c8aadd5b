/*
 * Declares the framed edit built on QLineEdit. A set of frame properties drives the border painted
 * in paintEvent: colour, sides, style, visibility, and a flat mode with separate flat and focus
 * styles. Focus and hover events switch which style is active. Text alignment is a separate
 * property that the widget maps to Qt's alignment, showing right-justified text left-aligned while
 * focused. OnChange, OnMouseEnter and OnMouseLeave are plain callbacks that receive the edit as
 * the sender.
 */
#pragma once
// A single-line edit with a drawn frame whose style follows focus and the mouse, showing its
// text right-aligned while unfocused when asked to.
#include "kit/framed/FrameDraw.h"
#include "platform/qt/Component.h"

#include <QLineEdit>

#include <functional>

// A QLineEdit and a platform component in one object; AsObject hands the component side back as
// this same QObject.
class TFrCustomEdit : public QLineEdit, public platform::TComponentBase {
    Q_OBJECT
    Q_PROPERTY(Fr::TAlignment Alignment READ Alignment WRITE SetAlignment)
    Q_PROPERTY(TColor Color READ Color WRITE SetColor)
    Q_PROPERTY(TColor FrameColor READ FrameColor WRITE SetFrameColor)
    Q_PROPERTY(bool FrameFlat READ FrameFlat WRITE SetFrameFlat)
    Q_PROPERTY(Fr::TFrameStyle FrameFlatStyle READ FrameFlatStyle WRITE SetFrameFlatStyle)
    Q_PROPERTY(Fr::TFrameStyle FrameFocusStyle READ FrameFocusStyle WRITE SetFrameFocusStyle)
    Q_PROPERTY(Fr::TSides FrameSides READ FrameSides WRITE SetFrameSides)
    Q_PROPERTY(Fr::TFrameStyle FrameStyle READ FrameStyle WRITE SetFrameStyle)
    Q_PROPERTY(bool FrameVisible READ FrameVisible WRITE SetFrameVisible)
    Q_PROPERTY(bool UseFrameController READ UseFrameController WRITE SetUseFrameController)

public:
    explicit TFrCustomEdit(QWidget* parent = nullptr);
    QObject* AsObject() override { return this; }

    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment alignment);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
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
    bool UseFrameController() const { return useFrameController_; }
    void SetUseFrameController(bool use) { useFrameController_ = use; }

    // True between the enter and leave events; it feeds the flat frame's choice of style.
    bool MouseOver() const { return mouseOver_; }

    // Called on every text change, whether typed or set by code.
    std::function<void(QObject* sender)> OnChange;
    std::function<void(QObject* sender)> OnMouseEnter;
    std::function<void(QObject* sender)> OnMouseLeave;

protected:
    // The width the border takes on every side.
    static constexpr int kBorder = 2;

    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The text shows right-aligned now (a right-justified edit without the focus).
    bool ShowsRightAligned() const;
    // Virtual so a subclass can change how alignment is applied. It runs on SetAlignment and on
    // every focus change.
    virtual void UpdateTextAlignment();

private:
    void FollowFocusAndMouse();
    void PaintBorder(QPainter& painter);

    // Only taRightJustify changes the display; any other value shows the text left-aligned.
    TAlignment alignment_ = taLeftJustify;
    // The constructor sets color_ to clWindow and frameColor_ to clBtnShadow.
    TColor color_;
    TColor frameColor_;
    bool frameFlat_ = false;
    // These are the flat-mode defaults: fsStatus at rest, fsLowered with focus or under the mouse.
    TFrameStyle frameFlatStyle_ = fsStatus;
    TFrameStyle frameFocusStyle_ = fsLowered;
    // All sides by default; SetFrameFlat(true) also resets it to all sides.
    TSides frameSides_ = AllSides();
    // Used as set when the frame is not flat. In flat mode FollowFocusAndMouse overwrites it.
    TFrameStyle frameStyle_ = fsFlat;
    // False by default, so a new edit shows the platform's sunken edge rather than
    // DrawControlFrame.
    bool frameVisible_ = false;
    bool useFrameController_ = true;
    bool mouseOver_ = false;
};
