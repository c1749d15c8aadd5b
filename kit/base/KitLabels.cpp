/*
 * Implements the label family: property setters, the caption's accelerator, auto sizing, painting
 * through the 3D caption helpers, and link ("jump") behaviour. A setter stores a changed value and
 * then runs whichever follow-up steps it needs: UpdateAccelerator, AdjustSize or RepaintRequest.
 * Only the simple label gives AdjustSize a body. Measuring and painting share TextFormat, so both
 * see the same option and direction flags. A left press followed by a release inside the label
 * calls Click, which fires OnClick and then opens the jump according to JumpMode.
 */
#include "kit/base/KitLabels.h"

#include "platform/qt/Cursors.h"
#include "platform/qt/GdiDraw.h"
#include "platform/qt/ProcessStart.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

namespace {

// The kit application's hand cursor.
constexpr TCursor kHandCursor = TCursor(-255);

// Reads the table by the enum's integer value, so its nine entries must stay in the order of the
// TKitAlignment enumerators: top, middle, then bottom row, each left, centre, right.
unsigned AlignmentFlags(TKitAlignment alignment) {
    using namespace platform;
    static constexpr unsigned flags[] = {
        DT_LEFT,    DT_CENTER,  DT_RIGHT,   DT_VCENTER,      DT_CENTER | DT_VCENTER,
        DT_RIGHT | DT_VCENTER, DT_BOTTOM, DT_CENTER | DT_BOTTOM, DT_RIGHT | DT_BOTTOM,
    };
    return flags[alignment];
}

// Only these three option bits reach the draw-text flags; any other bit in the set is ignored.
unsigned OptionFlags(TKitLabelOptions options) {
    unsigned flags = 0;
    if (options & loPathEllipsis) flags |= platform::DT_PATH_ELLIPSIS;
    if (options & loEndEllipsis) flags |= platform::DT_END_ELLIPSIS;
    if (options & loEditControl) flags |= platform::DT_EDITCONTROL;
    return flags;
}

} // namespace

// ---- base label

TKitBaseLabel::TKitBaseLabel(QWidget* parent) : TKitBaseGraphicControl(parent) {}

// Every setter returns early on an unchanged value, so no needless re-layout or repaint happens.
// Alignment does not change the measured size, so this one only repaints.
void TKitBaseLabel::SetAlignment(TKitAlignment value) {
    if (value == alignment_) return;
    alignment_ = value;
    RepaintRequest();
}

void TKitBaseLabel::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    AdjustSize();
}

// AdjustSize passes ShowAccelChar to the measurer, so the size can change with it; the shortcut
// also exists only while it is set.
void TKitBaseLabel::SetShowAccelChar(bool value) {
    if (value == showAccelChar_) return;
    showAccelChar_ = value;
    UpdateAccelerator();
    AdjustSize();
    RepaintRequest();
}

void TKitBaseLabel::SetMultiLine(bool value) {
    if (value == multiLine_) return;
    multiLine_ = value;
    AdjustSize();
    RepaintRequest();
}

void TKitBaseLabel::SetOptions(TKitLabelOptions value) {
    if (value == options_) return;
    options_ = value;
    AdjustSize();
    RepaintRequest();
}

// Has no equality check, so the shortcut is re-evaluated on every call. focusControl_ is a
// QPointer and becomes null once the target widget is destroyed.
void TKitBaseLabel::SetFocusControl(QWidget* control) {
    focusControl_ = control;
    UpdateAccelerator();
}

void TKitBaseLabel::SetFontColor(TColor value) {
    if (value == fontColor_) return;
    fontColor_ = value;
    RepaintRequest();
}

void TKitBaseLabel::SetCaption(const QString& value) {
    if (value == caption_) return;
    caption_ = value;
    UpdateAccelerator();
    AdjustSize();
    RepaintRequest();
}

// AdjustSize does nothing while loading, so the size is worked out once, here, after loading ends.
void TKitBaseLabel::Loaded() {
    TKitBaseGraphicControl::Loaded();
    AdjustSize();
}

void TKitBaseLabel::FontChanged() {
    AdjustSize();
    RepaintRequest();
}

void TKitBaseLabel::changeEvent(QEvent* event) {
    TKitBaseGraphicControl::changeEvent(event);
    // Parent font changes are followed unless SetNoFontFollow is on. Enabling or disabling the
    // label re-evaluates the shortcut, because a disabled label keeps none.
    if (event->type() == QEvent::FontChange && !noFontFollow_) FontChanged();
    if (event->type() == QEvent::EnabledChange) UpdateAccelerator();
}

// The caption's accelerator focuses FocusControl (Alt + the letter, as Qt's mnemonics go).
void TKitBaseLabel::UpdateAccelerator() {
    // Gives the Alt+letter sequence for a marked caption letter; it is empty when the caption has
    // none.
    const QKeySequence key = QKeySequence::mnemonic(caption_);
    const bool active = showAccelChar_ && focusControl_ && isEnabled() && !key.isEmpty();
    // Deleting the shortcut here means a label that is disabled, hides its accel char, lacks a
    // focus target or has no mnemonic captures no key.
    if (!active) {
        delete accelerator_;
        accelerator_ = nullptr;
        return;
    }
    // Created once and then only re-keyed. With the window context, it fires while the label's
    // window is active.
    if (!accelerator_) {
        accelerator_ = new QShortcut(this);
        accelerator_->setContext(Qt::WindowShortcut);
        connect(accelerator_, &QShortcut::activated, this, [this] {
            // Checks the target again on each activation, since it may have been destroyed,
            // disabled or hidden after the shortcut was set.
            if (focusControl_ && focusControl_->isEnabled() && focusControl_->isVisible() &&
                focusControl_->focusPolicy() != Qt::NoFocus)
                focusControl_->setFocus(Qt::ShortcutFocusReason);
        });
    }
    accelerator_->setKey(key);
}

// ---- simple label

TKitCustomSimpleLabel::TKitCustomSimpleLabel(QWidget* parent) : TKitBaseLabel(parent) {
    // Changing the 3D caption settings resizes and repaints the label, just as a font change does.
    font3D_.OnChange = [this](TKitObject*) { FontChanged(); };
}

unsigned TKitCustomSimpleLabel::TextFormat() const {
    unsigned format = OptionFlags(Options());
    if (layoutDirection() == Qt::RightToLeft) format |= platform::DT_RTLREADING;
    return format;
}

// Starts from the current rectangle, lets the measurer set r to the caption's extent, and resizes
// to that.
void TKitCustomSimpleLabel::AdjustSize() {
    if (!AutoSize() || IsLoading()) return;
    TRect r = Rect(0, 0, width(), height());
    KitMeasureText3D(Caption(), &font3D_, TextFormat(), 0, ShowAccelChar(), MultiLine(), font(), r);
    resize(r.Width(), r.Height());
}

void TKitCustomSimpleLabel::FontChanged() { TKitBaseLabel::FontChanged(); }

void TKitCustomSimpleLabel::paintEvent(QPaintEvent*) {
    // painting_ keeps a nested paint request from drawing again while a paint is in progress.
    if (IsLoading() || painting_ || NothingToPaint()) return;
    painting_ = true;
    QPainter canvas(this);
    if (!Transparent()) canvas.fillRect(rect(), platform::ToQColor(Color(), this));
    unsigned format = TextFormat();
    if (!MultiLine()) format |= platform::DT_SINGLELINE;
    TRect textRect = Rect(0, 0, width(), height());
    // For multi-line captions in the middle or bottom rows, KitAlignText3D moves textRect to place
    // the text vertically before drawing.
    if (MultiLine() && Alignment() > agTopRight)
        KitAlignText3D(Alignment(), Caption(), &font3D_, textRect, format, ShowAccelChar(), MultiLine(), font(),
                       Rect(0, 0, width(), height()));
    format |= platform::DT_EXPANDTABS | platform::DT_WORDBREAK | AlignmentFlags(Alignment());
    // Without the accel char, DT_NOPREFIX makes an ampersand draw as itself.
    if (!ShowAccelChar()) format |= platform::DT_NOPREFIX;
    canvas.setFont(font());
    canvas.setPen(platform::ToQColor(FontColor(), this));
    canvas.setBrush(platform::ToQColor(Color(), this));
    KitDrawText3D(canvas, Caption(), &font3D_, nullptr, isEnabled() ? unsigned{kdsEnabled} : 0u, format, textRect);
    painting_ = false;
}

void TKitCustomSimpleLabel::LinkLook() {
    clickCount_ = 0;
    SetFontColor(inActiveColor_);
    // Also runs when switching from one link mode to another, so the click count restarts then
    // too.
    if (jumpUnderline_) {
        QFont f = font();
        f.setUnderline(true);
        setFont(f);
    }
}

void TKitCustomSimpleLabel::SetJumpMode(TKitJumpModes value) {
    if (value == jumpMode_) return;
    jumpMode_ = value;
    // Leaving link mode sets the colour to black, not back to the colour held before the link
    // look.
    if (value == jmNone) {
        if (IsLoading()) return;
        unsetCursor();
        SetFontColor(clBlack);
        if (jumpUnderline_) {
            QFont f = font();
            f.setUnderline(false);
            setFont(f);
        }
        return;
    }
    LinkLook();
    setCursor(platform::ScreenCursor(kHandCursor));
}

void TKitCustomSimpleLabel::Click() {
    // OnClick always runs before the jump is opened.
    if (OnClick) OnClick(this);
    OpenJump();
}

void TKitCustomSimpleLabel::OpenJump() {
    // A jump made only of whitespace counts as empty, so the caption is used instead.
    const QString jump = jump_.trimmed().isEmpty() ? QString() : jump_;
    if (jumpMode_ == jmInternet) {
        QString target = jump;
        // A caption containing '@' gets "mailto:" put in front of it; otherwise the caption is
        // opened as it stands.
        if (target.isEmpty()) target = Caption().contains(u'@') ? QStringLiteral("mailto:") + Caption() : Caption();
        if (!platform::OpenDocument(target)) {
            SetJumpMode(jmNone);
            setEnabled(false);
        }
    } else if (jumpMode_ == jmApplication) {
        // The result of the shell open is not checked, so a failure here leaves the label
        // unchanged.
        platform::ShellOpen(jump.isEmpty() ? Caption() : jump);
    }
}

void TKitCustomSimpleLabel::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // In link mode, each press counts a click and shows the active colour until LinkLook runs
        // again.
        if (jumpMode_ != jmNone) {
            ++clickCount_;
            SetFontColor(activeColor_);
        }
    }
    if (OnMouseDown) OnMouseDown(this, event->button(), event->modifiers(), p.x(), p.y());
}

void TKitCustomSimpleLabel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseUp) OnMouseUp(this, event->button(), event->modifiers(), p.x(), p.y());
    if (event->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        // Click runs only for a left release that follows a press on this label and ends inside
        // it; releasing outside the label cancels the click.
        if (rect().contains(p)) Click();
    }
}

void TKitCustomSimpleLabel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (OnMouseMove) OnMouseMove(this, event->modifiers(), p.x(), p.y());
}

void TKitCustomSimpleLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick(this);
}
