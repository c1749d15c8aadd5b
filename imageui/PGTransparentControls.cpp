/*
 * Qt widgets that can be see-through: a label, radio button, check box, group box and panel share
 * generated setters, and a bevel draws lines only. A see-through control leaves its background to
 * its parent, while an opaque one fills it with its colour. Every property change goes through
 * Invalidate, which repaints the parent's area under the control. For the group box and panel it
 * also reaches their see-through direct children, and a per-control flag stops the re-entry this
 * causes. The group box, panel and bevel paint their frames from the palette's light and dark
 * colours.
 */
#include "imageui/PGTransparentControls.h"

#include <QPainter>
#include <QPaintEvent>

namespace {

QColor ToQColor(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
TColor FromQColor(const QColor& c) { return RGB(c.red(), c.green(), c.blue()); }

// The class library's controls default to the button face colour.
TColor ButtonFace(const QWidget* w) { return FromQColor(w->palette().color(QPalette::Button)); }

// A see-through control leaves its background to the parent; an opaque one fills it with Color.
void ApplyBackground(QWidget* self, bool transparent, TColor color) {
    QPalette pal = self->palette();
    // Only autoFill changes with transparency; with autoFill off, Qt does not paint the Window
    // colour behind the control.
    pal.setColor(QPalette::Window, ToQColor(color));
    self->setPalette(pal);
    self->setAutoFillBackground(!transparent);
}

// The parent repaints the area under the control; a transparent parent is asked the same in turn.
// The lock keeps a transparent parent that invalidates its children from coming back here.
void InvalidateUnder(QWidget* self, bool& locked) {
    QWidget* parent = self->parentWidget();
    if (!locked && parent) {
        auto* transparentParent = dynamic_cast<TPGTransparentControl*>(parent);
        // A see-through parent must repaint its own backdrop, so it is asked to invalidate in
        // full. Its Invalidate reaches this control again as a see-through child, and with locked
        // set that call only updates this control.
        if (transparentParent && transparentParent->IsSeeThrough()) {
            locked = true;
            transparentParent->Invalidate();
            locked = false;
        } else {
            // geometry() is in the parent's coordinates, so only the parent area under this
            // control is repainted.
            parent->update(self->geometry());
        }
    }
    self->update();
}

// Frame3D of the class library: width rings, top-left in one colour, bottom-right in the other,
// each ring inside the previous one.
void Frame3D(QPainter& p, QRect& r, const QColor& topLeft, const QColor& bottomRight, int width) {
    // r shrinks in place by one pixel per ring, leaving the caller the area inside the frame, and
    // an emptied rectangle stops the loop early. Example: width 2 on 20 x 10 leaves 16 x 6.
    for (int i = 0; i < width && r.width() > 0 && r.height() > 0; ++i) {
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), topLeft);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), topLeft);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), bottomRight);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), bottomRight);
        r.adjust(1, 1, -1, -1);
    }
}

// A one-pixel frame inside r (right and bottom exclusive, as FrameRect draws it).
void FrameRect(QPainter& p, const QRect& r, const QColor& c) {
    if (r.width() <= 0 || r.height() <= 0) return;
    p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c);
    p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c);
}

QColor Highlight(const QWidget* w) { return w->palette().color(QPalette::Light); }
QColor Shadow(const QWidget* w) { return w->palette().color(QPalette::Dark); }

} // namespace

bool IsPGTransparentControl(const QObject* control) {
    const auto* t = dynamic_cast<const TPGTransparentControl*>(control);
    // A null or foreign object fails the cast and gives false.
    return t && t->IsSeeThrough();
}

void InvalidateTransparentChildren(QWidget* parent) {
    // This visits direct children only; deeper see-through controls are reached when a see-through
    // container child passes the call on.
    for (QObject* child : parent->children()) {
        if (IsPGTransparentControl(child)) dynamic_cast<TPGTransparentControl*>(child)->Invalidate();
    }
}

// The members every transparent control shares.
#define QV_TRANSPARENT_CONTROL_MEMBERS(Class)                                    \
    void Class::SetTransparent(bool value) {                                     \
        if (value == transparent_) return;                                       \
        transparent_ = value;                                                    \
        ApplyTransparent();                                                      \
        Invalidate();                                                            \
    }                                                                            \
    void Class::SetColor(TColor value) {                                         \
        color_ = value;                                                          \
        ApplyTransparent();                                                      \
        Invalidate();                                                            \
    }                                                                            \
    void Class::ApplyTransparent() { ApplyBackground(this, transparent_, color_); } \
    void Class::SetBounds(int left, int top, int width, int height) {            \
        Invalidate();                                                            \
        setGeometry(left, top, width, height);                                   \
    }

// The label, radio button and check box get this plain Invalidate. The group box and panel define
// their own below so that it also reaches their children.
#define QV_TRANSPARENT_CONTROL_INVALIDATE(Class) \
    void Class::Invalidate() { InvalidateUnder(this, invalidating_); }

// SetTransparent ignores an unchanged value, while SetColor always reapplies. SetBounds
// invalidates before moving, so the area the control leaves is repainted.
QV_TRANSPARENT_CONTROL_MEMBERS(TPGLabel)
QV_TRANSPARENT_CONTROL_INVALIDATE(TPGLabel)
QV_TRANSPARENT_CONTROL_MEMBERS(TPGRadioButton)
QV_TRANSPARENT_CONTROL_INVALIDATE(TPGRadioButton)
QV_TRANSPARENT_CONTROL_MEMBERS(TPGCheckBox)
QV_TRANSPARENT_CONTROL_INVALIDATE(TPGCheckBox)
QV_TRANSPARENT_CONTROL_MEMBERS(TPGGroupBox)
QV_TRANSPARENT_CONTROL_MEMBERS(TPGPanel)

#undef QV_TRANSPARENT_CONTROL_MEMBERS
#undef QV_TRANSPARENT_CONTROL_INVALIDATE

TPGLabel::TPGLabel(QWidget* parent) : QLabel(parent), color_(ButtonFace(this)) { ApplyTransparent(); }
// Each constructor starts the colour at the palette's button colour and applies the background
// once, so the starting transparent_ takes effect.
TPGRadioButton::TPGRadioButton(QWidget* parent) : QRadioButton(parent), color_(ButtonFace(this)) { ApplyTransparent(); }
TPGCheckBox::TPGCheckBox(QWidget* parent) : QCheckBox(parent), color_(ButtonFace(this)) { ApplyTransparent(); }

// Containers also pass the invalidation on to their see-through children.
TPGGroupBox::TPGGroupBox(QWidget* parent) : QGroupBox(parent), color_(ButtonFace(this)) { ApplyTransparent(); }

void TPGGroupBox::Invalidate() {
    InvalidateUnder(this, invalidating_);
    InvalidateTransparentChildren(this);
}

void TPGGroupBox::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    Invalidate();
}

void TPGGroupBox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int h = fm.height();
    QRegion clip(rect());
    // The caption is drawn before the clip is set. The clip then cuts out the caption, widened by
    // a pixel on each side, so neither the fill nor the frame line covers the text.
    const QString caption = title();
    if (!caption.isEmpty()) {
        const QRect captionRect(8, 0, fm.horizontalAdvance(caption), h);
        if (!transparent_) p.fillRect(captionRect, ToQColor(color_));
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
        clip -= captionRect.adjusted(-1, 0, 1, 0);
    }
    p.setClipRegion(clip);
    if (!transparent_) p.fillRect(rect(), ToQColor(color_));
    // The frame's top line runs through the middle of the caption: a font height of 16 puts it at
    // y 7.
    const QRect frame(0, h / 2 - 1, width(), height() - (h / 2 - 1));
    if (ctl3D_) {
        // The light copy sits one pixel down and right, under the dark one, which gives an etched
        // line.
        FrameRect(p, frame.translated(1, 1), Highlight(this));
        FrameRect(p, frame, Shadow(this));
    } else {
        FrameRect(p, frame, palette().color(QPalette::WindowText));
    }
}

TPGPanel::TPGPanel(QWidget* parent) : QWidget(parent), color_(ButtonFace(this)) { ApplyTransparent(); }

void TPGPanel::Invalidate() {
    InvalidateUnder(this, invalidating_);
    InvalidateTransparentChildren(this);
}

void TPGPanel::SetCaption(const QString& value) {
    if (value == caption_) return;
    caption_ = value;
    Invalidate();
}

void TPGPanel::SetAlignment(Qt::Alignment value) {
    alignment_ = value;
    Invalidate();
}

void TPGPanel::SetBevelInner(TPanelBevel value) {
    bevelInner_ = value;
    Invalidate();
}

void TPGPanel::SetBevelOuter(TPanelBevel value) {
    bevelOuter_ = value;
    Invalidate();
}

void TPGPanel::SetBevelWidth(int value) {
    // Bevels are at least 1 wide and the border at least 0.
    bevelWidth_ = std::max(1, value);
    Invalidate();
}

void TPGPanel::SetBorderWidth(int value) {
    borderWidth_ = std::max(0, value);
    Invalidate();
}

void TPGPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const int textFlags = int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextExpandTabs;
    // One line of text height, centred vertically in the client rectangle.
    auto captionLine = [&](QRect r) {
        const int h = QFontMetrics(font()).height();
        // Example: rows 0 to 49 with height 16 give top (0 + 49 + 1 - 16) / 2 = 17.
        const int top = (r.top() + r.bottom() + 1 - h) / 2;
        return QRect(r.left(), top, r.width(), h);
    };
    if (transparent_) {
        p.drawText(captionLine(rect()), textFlags, caption_);
        // inset is the ring taken by the bevels and border. Outside the clip, the interior stays
        // see-through and keeps the caption drawn above, while the later fill and caption land
        // only on the ring.
        int inset = borderWidth_;
        if (bevelInner_ != bvNone) inset += bevelWidth_;
        if (bevelOuter_ != bvNone) inset += bevelWidth_;
        // Only the bevels and the border remain for the panel painting below.
        p.setClipRegion(QRegion(rect()) - QRegion(rect().adjusted(inset, inset, -inset, -inset)));
    }
    QRect r = rect();
    // A raised bevel is light at top-left and dark at bottom-right; every other kind except bvNone
    // is the reverse.
    const auto bevel = [&](TPanelBevel kind) {
        if (kind == bvNone) return;
        const bool raised = kind == bvRaised;
        Frame3D(p, r, raised ? Highlight(this) : Shadow(this), raised ? Shadow(this) : Highlight(this), bevelWidth_);
    };
    // Order matters: each Frame3D shrinks r, so the outer bevel, border and inner bevel nest
    // inward, and the fill and caption take only what remains.
    bevel(bevelOuter_);
    Frame3D(p, r, ToQColor(color_), ToQColor(color_), borderWidth_);
    bevel(bevelInner_);
    p.fillRect(r, ToQColor(color_));
    p.drawText(captionLine(r), textFlags, caption_);
}

TPGBevel::TPGBevel(QWidget* parent) : QWidget(parent) {}

void TPGBevel::Invalidate() { InvalidateUnder(this, invalidating_); }

// Invalidating before the move repaints the area the bevel leaves.
void TPGBevel::SetBounds(int left, int top, int width, int height) {
    Invalidate();
    setGeometry(left, top, width, height);
}

void TPGBevel::SetShape(TBevelShape value) {
    if (value == shape_) return;
    shape_ = value;
    Invalidate();
}

void TPGBevel::SetStyle(TBevelStyle value) {
    if (value == style_) return;
    style_ = value;
    Invalidate();
}

void TPGBevel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor first = Shadow(this);
    QColor second = Highlight(this);
    // Lowered uses dark then light; raised swaps them.
    if (style_ == bsRaised) std::swap(first, second);
    const int w = width();
    const int h = height();
    // Two strokes: first colour along the top and left, second along the bottom and right.
    const auto bevelRect = [&](QRect r, const QColor& c1, const QColor& c2) {
        p.fillRect(QRect(r.left(), r.top(), r.width(), 1), c1);
        p.fillRect(QRect(r.left(), r.top(), 1, r.height()), c1);
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), c2);
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), c2);
    };
    switch (shape_) {
    case bsBox: bevelRect(QRect(0, 0, w, h), first, second); break;
    case bsFrame:
        // Two single-colour outlines sit one pixel apart: the second colour at 1,1, then the first
        // colour at 0,0 over it, giving an etched frame.
        bevelRect(QRect(1, 1, w - 1, h - 1), second, second);
        bevelRect(QRect(0, 0, w - 1, h - 1), first, first);
        break;
    case bsTopLine:
        // Each line shape is a two-pixel pair, with the first colour above or left of the second.
        p.fillRect(QRect(0, 0, w, 1), first);
        p.fillRect(QRect(0, 1, w, 1), second);
        break;
    case bsBottomLine:
        p.fillRect(QRect(0, h - 2, w, 1), first);
        p.fillRect(QRect(0, h - 1, w, 1), second);
        break;
    case bsLeftLine:
        p.fillRect(QRect(0, 0, 1, h), first);
        p.fillRect(QRect(1, 0, 1, h), second);
        break;
    case bsRightLine:
        p.fillRect(QRect(w - 2, 0, 1, h), first);
        p.fillRect(QRect(w - 1, 0, 1, h), second);
        break;
    case bsSpacer: break;
    }
}
