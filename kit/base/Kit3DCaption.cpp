/*
 * Draws, measures and aligns caption text with a 3D look. TKit3DCaption holds the depths, colours,
 * style, disabled style and letter spacing, and TKitFxCaption adds an angle and a start offset.
 * KitDrawText3D turns the style into layers drawn at cumulative diagonal offsets, with the
 * text-coloured layer last, on top. For rotated text, KitMeasureText3D works out the rotated box
 * and stores the offset where the text starts inside it; KitDrawText3D adds that offset, so a
 * rotated caption is measured before it is drawn. KitAlignText3D places the measured rectangle in
 * one of nine cells.
 */
#include "kit/base/Kit3DCaption.h"

#include "platform/Numbers.h"
#include "platform/qt/GdiDraw.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>

// ---- property objects

void TKit3DCaption::SetDisabledStyle(TKitDisabledStyle value) { Set(disabledStyle_, value); }
// Keeps the low 8 bits, so depths stay 0..255: 300 becomes 44 and -1 becomes 255.
void TKit3DCaption::SetLightDepth(int value) { Set(lightDepth_, value & 0xFF); }
void TKit3DCaption::SetShadowDepth(int value) { Set(shadowDepth_, value & 0xFF); }
void TKit3DCaption::SetLightColor(TColor value) { Set(lightColor_, value); }
void TKit3DCaption::SetShadowColor(TColor value) { Set(shadowColor_, value); }
void TKit3DCaption::SetStyle(TKitThreeDStyle value) { Set(style_, value); }
void TKit3DCaption::SetTracing(int value) { Set(tracing_, value); }

// How far the layers reach beyond the text, used to shrink the drawing rectangle and grow the
// measured one: tdRaisedShadow with light 2 and shadow 3 gives 5.
int TKit3DCaption::Depth() const {
    switch (style_) {
    case tdSunken:
    case tdRaised: return lightDepth_;
    case tdSunkenShadow:
    case tdRaisedShadow:
    case tdPColorSunken:
    case tdPColorRaised: return lightDepth_ + shadowDepth_;
    case tdShadow: return shadowDepth_;
    default: return 0;
    }
}

// Copies the fields directly rather than through the setters, and Assign calls Change once
// afterwards.
void TKit3DCaption::CopyFrom(const TKit3DCaption& other) {
    disabledStyle_ = other.disabledStyle_;
    lightDepth_ = other.lightDepth_;
    shadowDepth_ = other.shadowDepth_;
    lightColor_ = other.lightColor_;
    shadowColor_ = other.shadowColor_;
    style_ = other.style_;
    tracing_ = other.tracing_;
}

// Any source that is not a TKit3DCaption goes to TKitObject::Assign.
void TKit3DCaption::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TKit3DCaption*>(source);
    if (!other) {
        TKitObject::Assign(source);
        return;
    }
    CopyFrom(*other);
    Change();
}

// 360 is stored as 0, so a full turn counts as unrotated; any other value, including 720 or
// negatives, is stored unchanged.
void TKitFxCaption::SetAngle(int value) { Set(angle_, value == 360 ? 0 : value); }
void TKitFxCaption::SetPosX(int value) { Set(posX_, std::clamp(value, 0, 65535)); }
void TKitFxCaption::SetPosY(int value) { Set(posY_, std::clamp(value, 0, 65535)); }

// The begin and end calls bracket both setters so x and y change as one update.
void TKitFxCaption::SetPosition(int x, int y) {
    BeginUpdate();
    SetPosX(x);
    SetPosY(y);
    EndUpdate(false);
}

void TKitFxCaption::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TKit3DCaption*>(source);
    if (!other) {
        TKitObject::Assign(source);
        return;
    }
    CopyFrom(*other);
    // From a plain TKit3DCaption only the shared fields are copied, and this caption keeps its
    // angle and position.
    if (const auto* fx = dynamic_cast<const TKitFxCaption*>(other)) {
        angle_ = fx->angle_;
        posX_ = fx->posX_;
        posY_ = fx->posY_;
    }
    Change();
}

// ---- drawing

namespace {

struct Layer {
    int offset;
    TColor color;
    // When set, the layer uses the caption's text colour and color is ignored.
    bool textColor; // the text colour instead of color
};

// Offsets are relative moves of the working rectangle, in both x and y.
std::vector<Layer> LayersOf(TKitThreeDStyle style, int l, int s, TColor light, TColor shadow) {
    switch (style) {
    case tdSunken: return {{l, light, false}, {-l, {}, true}};
    case tdRaised: return {{0, light, false}, {l, {}, true}};
    case tdSunkenShadow:
    case tdPColorSunken: return {{0, shadow, false}, {l + s, light, false}, {-l, {}, true}};
    case tdRaisedShadow:
    case tdPColorRaised: return {{l + s, shadow, false}, {-(l + s), light, false}, {l, {}, true}};
    case tdShadow: return {{s, shadow, false}, {-s, {}, true}};
    default: return {{0, {}, true}};
    }
}

// The caption's look on a disabled control.
TKitThreeDStyle EffectiveStyle(const TKit3DCaption& caption, unsigned state) {
    // dsAuto draws sunken only when the state carries kdsDisabledSunken; ds3d is always sunken.
    if ((state & kdsEnabled) || caption.DisabledStyle() == dsNone) return caption.Style();
    switch (caption.DisabledStyle()) {
    case ds3d: return tdSunken;
    case dsAuto: return (state & kdsDisabledSunken) ? tdSunken : caption.Style();
    default: return caption.Style();
    }
}

// Null when the painter draws on something other than a widget, such as an image.
const QWidget* WidgetOf(const QPainter& canvas) { return dynamic_cast<const QWidget*>(canvas.device()); }

// ExtTextOut with an escapement: one line, no mnemonics, from the top-left, turned counter-clockwise.
void DrawRotated(QPainter& canvas, const QString& text, const TRect& at, int angle) {
    canvas.save();
    canvas.translate(at.Left, at.Top);
    canvas.rotate(-angle);
    canvas.drawText(QPoint(0, QFontMetrics(canvas.font()).ascent()), text);
    canvas.restore();
}

void Offset(TRect& r, int d) {
    r.Left += d;
    r.Top += d;
    r.Right += d;
    r.Bottom += d;
}

bool IsEmpty(const TRect& r) { return r.Width() <= 0 || r.Height() <= 0; }

} // namespace

void KitDrawText3D(QPainter& canvas, const QString& text, const TKit3DCaption* caption, const TRect* clip,
                   unsigned state, unsigned format, const TRect& rect) {
    // Returns at once on empty text or an empty rectangle; with no caption, the text is drawn
    // plainly with format.
    if (text.isEmpty() || IsEmpty(rect)) return;
    if (!caption) {
        TRect r = rect;
        platform::DrawText(canvas, text, r, format);
        return;
    }
    const auto* fx = dynamic_cast<const TKitFxCaption*>(caption);
    const bool rotated = fx && fx->Angle() != 0;
    canvas.save();
    // The clip is intersected with any existing one, and restore() undoes it.
    if (state & kdsClip) {
        const TRect c = clip ? *clip : rect;
        canvas.setClipRect(QRect(c.Left, c.Top, c.Width(), c.Height()), Qt::IntersectClip);
    }
    const QWidget* widget = WidgetOf(canvas);
    TKitThreeDStyle style = EffectiveStyle(*caption, state);
    QColor color;
    if ((state & kdsEnabled) || caption->DisabledStyle() == dsNone)
        color = (style == tdPColorSunken || style == tdPColorRaised) ? canvas.brush().color() : canvas.pen().color();
    else
        color = platform::ToQColor(clGrayText, widget);
    TRect work = rect;
    // The Fx start offset moves only the left and top edges.
    if (fx) {
        work.Left += fx->PosX();
        work.Top += fx->PosY();
    }
    if (caption->Tracing() != 0) {
        QFont font = canvas.font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, caption->Tracing());
        canvas.setFont(font);
    }
    canvas.setBrush(Qt::NoBrush);
    // Only the width shrinks by the depth, so the layer offsets stay inside the right edge.
    work.Right -= caption->Depth();
    for (const Layer& layer : LayersOf(style, caption->LightDepth(), caption->ShadowDepth(), caption->LightColor(),
                                       caption->ShadowColor())) {
        canvas.setPen(layer.textColor ? color : platform::ToQColor(layer.color, widget));
        Offset(work, layer.offset);
        if (rotated) {
            DrawRotated(canvas, text, work, fx->Angle());
        } else {
            // DrawText takes the rectangle by reference, so a copy keeps work intact for the next
            // offset.
            TRect r = work;
            platform::DrawText(canvas, text, r, format);
        }
    }
    canvas.restore();
}

// ---- measuring

namespace {

// A painter on a small image stands in for the screen device context of the measurements.
class MeasuringCanvas {
public:
    // A 1x1 image gives a painter carrying the font, for measuring only.
    explicit MeasuringCanvas(const QFont& font) : image_(1, 1, QImage::Format_RGB32), painter_(&image_) {
        painter_.setFont(font);
    }
    QPainter& Painter() { return painter_; }

private:
    QImage image_;
    QPainter painter_;
};

QFont WithTracing(QFont font, const TKit3DCaption* caption) {
    if (caption && caption->Tracing() != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, caption->Tracing());
    return font;
}

// Angle 90, width 100, height 20, depth 0 give a 20x100 box, centre (10,50) and start (0,100): the
// text runs upward from the bottom-left.
void MeasureRotated(const QString& text, TKitFxCaption& fx, const QFont& font, TRect& rect) {
    const QFontMetrics metrics(font);
    const int w = metrics.horizontalAdvance(text);
    const int h = metrics.height();
    const int depth = fx.Depth();
    const TRect box = KitRotateRect(Rect(0, 0, w + depth, h + depth), fx.Angle());
    const long double a = fx.Angle() * std::numbers::pi_v<long double> / 180;
    const long double cx = box.Width() / 2.0L;
    const long double cy = box.Height() / 2.0L;
    // Moves the start back by about half the depth, never below 0.
    const int m = std::max(0, depth / 2 - 1);
    const auto x = platform::Round(cx - std::cos(a) * w / 2 - std::sin(a) * h / 2) - m;
    const auto y = platform::Round(cy + std::sin(a) * w / 2 - std::cos(a) * h / 2) - m;
    // Clamped to the range the Fx setters accept.
    fx.SetPosition(static_cast<int>(std::clamp<std::int64_t>(x, 0, 65535)),
                   static_cast<int>(std::clamp<std::int64_t>(y, 0, 65535)));
    // The result replaces rect with a box at the origin, so the caller's position is lost.
    rect = box;
}

} // namespace

void KitMeasureText3D(const QString& text, TKit3DCaption* caption, unsigned format, int border, bool showAccel,
                      bool multiLine, const QFont& font, TRect& rect) {
    const QFont measured = WithTracing(font, caption);
    auto* fx = dynamic_cast<TKitFxCaption*>(caption);
    if (fx && fx->Angle() != 0) {
        MeasureRotated(text, *fx, measured, rect);
    } else {
        // Clears any offset left from an earlier rotation, which drawing would otherwise add.
        if (fx) fx->SetPosition(0, 0);
        format |= platform::DT_CALCRECT | platform::DT_EXPANDTABS;
        if (multiLine) format |= platform::DT_WORDBREAK;
        if (!showAccel) format |= platform::DT_NOPREFIX;
        // A lone & with accelerators would show nothing, so it and empty text are measured as a
        // space to get one line's height.
        const QString shown = text.isEmpty() || (showAccel && text == QStringLiteral("&")) ? QStringLiteral(" ") : text;
        MeasuringCanvas canvas(measured);
        platform::DrawText(canvas.Painter(), shown, rect, format);
        if (caption) {
            rect.Right += caption->Depth();
            rect.Bottom += caption->Depth();
        }
    }
    // Adds the border plus 1 on each side: border 0 adds 2 to each dimension.
    rect.Right += 2 * (border + 1);
    rect.Bottom += 2 * (border + 1);
}

void KitAlignText3D(int alignment, const QString& text, TKit3DCaption* caption, TRect& out, unsigned format,
                    bool showAccel, bool multiLine, const QFont& font, const TRect& target) {
    // Starts measuring from the target shifted one pixel narrower, which gives word wrapping its
    // width.
    TRect measured = Rect(target.Left, target.Top, target.Right - 1, target.Bottom);
    KitMeasureText3D(text, caption, format, 0, showAccel, multiLine, font, measured);
    const int w = measured.Width();
    const int h = measured.Height();
    // Cells run 0..8 in rows of three: 4 centres both ways, and 5 is right-aligned and centred
    // vertically.
    const int column = alignment % 3;
    const int row = alignment / 3;
    const int left = column == 1 ? target.Left + (target.Width() - w) / 2
                     : column == 2 ? target.Right - w
                                   : target.Left;
    const int top = row == 1 ? target.Top + (target.Height() - h) / 2 : row == 2 ? target.Bottom - h : target.Top;
    out = Rect(left, top, left + w, top + h);
}

TRect KitRotateRect(const TRect& rect, int angle) {
    // Angle 0 returns the rectangle with its position; other angles return a box at the origin.
    if (angle == 0) return rect;
    const long double a = angle * std::numbers::pi_v<long double> / 180;
    const long double c = std::cos(a);
    const long double s = std::sin(a);
    const long double hw = rect.Width() / 2.0L;
    const long double hh = rect.Height() / 2.0L;
    std::int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
    // Rotating the four corners about the centre gives the bounding box: 100x20 at 90 degrees
    // becomes 20x100.
    for (const auto& [x, y] : {std::pair{-hw, -hh}, std::pair{hw, -hh}, std::pair{hw, hh}, std::pair{-hw, hh}}) {
        const std::int64_t rx = platform::Round(x * c - y * s);
        const std::int64_t ry = platform::Round(x * s + y * c);
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
    }
    return Rect(0, 0, static_cast<int>(maxX - minX), static_cast<int>(maxY - minY));
}
