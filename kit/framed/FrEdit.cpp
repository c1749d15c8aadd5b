/*
 * Implements the framed edit. The constructor turns off Qt's own frame and reserves kBorder pixels
 * on each side, and paintEvent lets QLineEdit draw the text before the border is painted over
 * those edges. Focus and mouse events feed FollowFocusAndMouse, which switches frameStyle_ between
 * the focus and flat styles for a flat frame, and focus changes also re-run UpdateTextAlignment.
 * SetFrameFlat(true) forces FrameVisible on and FrameSides to all sides, so values set for those
 * before it are lost.
 */
#include "kit/framed/FrEdit.h"

#include "platform/qt/GdiDraw.h"
#include "platform/qt/SysColors.h"

#include <QEvent>
#include <QPainter>

TFrCustomEdit::TFrCustomEdit(QWidget* parent)
    : QLineEdit(parent), platform::TComponentBase(parent), color_(clWindow), frameColor_(clBtnShadow) {
    // The border is ours: two pixels on every side, drawn after the text.
    setFrame(false);
    setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    // Puts the initial window colour into the palette's Base role. The background follows color_
    // only through this palette.
    SetColor(color_);
    // textChanged is emitted for setText as well as for typing, so OnChange sees both kinds of
    // change.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (OnChange) OnChange(this);
    });
}

void TFrCustomEdit::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    UpdateTextAlignment();
}

// Right alignment applies only without focus, so typing and caret movement happen in left-aligned
// text.
bool TFrCustomEdit::ShowsRightAligned() const { return alignment_ == taRightJustify && !hasFocus(); }

// While focused the text reads from the left; Qt keeps caret and selection across the switch.
void TFrCustomEdit::UpdateTextAlignment() {
    setAlignment((ShowsRightAligned() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
}

void TFrCustomEdit::SetColor(TColor color) {
    color_ = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, platform::ToQColor(color, this));
    setPalette(pal);
    update();
}

void TFrCustomEdit::SetFrameColor(TColor color) {
    frameColor_ = color;
    update();
}

void TFrCustomEdit::SetFrameFlat(bool flat) {
    frameFlat_ = flat;
    // Turning flat on forces a visible frame on all four sides. Turning it off leaves both of
    // those settings as they were.
    if (flat) {
        frameVisible_ = true;
        frameSides_ = AllSides();
    }
    // Recomputes frameStyle_ at once, so the new flat state shows without waiting for a focus or
    // mouse change.
    FollowFocusAndMouse();
}

void TFrCustomEdit::SetFrameFlatStyle(TFrameStyle style) {
    frameFlatStyle_ = style;
    FollowFocusAndMouse();
}

void TFrCustomEdit::SetFrameFocusStyle(TFrameStyle style) {
    frameFocusStyle_ = style;
    FollowFocusAndMouse();
}

void TFrCustomEdit::SetFrameSides(TSides sides) {
    frameSides_ = sides;
    update();
}

void TFrCustomEdit::SetFrameStyle(TFrameStyle style) {
    frameStyle_ = style;
    update();
}

void TFrCustomEdit::SetFrameVisible(bool visible) {
    frameVisible_ = visible;
    update();
}

// A flat frame shows its focus style while focused or under the mouse, its flat style otherwise.
void TFrCustomEdit::FollowFocusAndMouse() {
    // Only a flat frame is driven here; otherwise frameStyle_ keeps whatever SetFrameStyle gave
    // it. With the defaults, a flat edit that is unfocused and not under the mouse gets fsStatus,
    // and hovering over it gives fsLowered.
    if (frameFlat_) frameStyle_ = hasFocus() || mouseOver_ ? frameFocusStyle_ : frameFlatStyle_;
    update();
}

void TFrCustomEdit::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the border lands on top of the text area's edges.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    PaintBorder(p);
}

void TFrCustomEdit::PaintBorder(QPainter& p) {
    // Without a visible frame, the platform's sunken edge is drawn around the full rectangle
    // instead.
    if (frameVisible_) {
        DrawControlFrame(p, width(), height(), frameSides_, frameColor_, color_, frameStyle_);
    } else {
        TRect r = Rect(0, 0, width(), height());
        platform::DrawEdge(p, r, platform::EDGE_SUNKEN, platform::BF_RECT, this);
    }
}

void TFrCustomEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Alignment switches before the style, so a right-justified edit turns left-aligned as soon as
    // it takes focus.
    UpdateTextAlignment();
    FollowFocusAndMouse();
}

void TFrCustomEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    UpdateTextAlignment();
    FollowFocusAndMouse();
}

void TFrCustomEdit::enterEvent(QEnterEvent* event) {
    QLineEdit::enterEvent(event);
    // Set before FollowFocusAndMouse reads it and before OnMouseEnter runs, so the handler sees
    // MouseOver() as true.
    mouseOver_ = true;
    FollowFocusAndMouse();
    if (OnMouseEnter) OnMouseEnter(this);
}

void TFrCustomEdit::leaveEvent(QEvent* event) {
    QLineEdit::leaveEvent(event);
    mouseOver_ = false;
    FollowFocusAndMouse();
    if (OnMouseLeave) OnMouseLeave(this);
}

void TFrCustomEdit::changeEvent(QEvent* event) {
    // The base handles the event first; on an application palette change the Base colour is then
    // converted again from color_.
    QLineEdit::changeEvent(event);
    // System colours follow a change of the application's palette.
    if (event->type() == QEvent::ApplicationPaletteChange) SetColor(color_);
}
