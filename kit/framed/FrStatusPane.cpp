/*
 * Paints status-bar panes that draw a frame and a caption and can blink their text, and provides a
 * controller that copies frame settings into a form's controls. One blink list per process is
 * reached through a weak pointer. Each pane holds a shared pointer to it, registers on
 * construction and unregisters on destruction, so the list and its timer live while any pane does.
 * Each tick flips the phase and tells the blinking panes, which swap their text colour and
 * repaint. The controller writes its own Qt properties by name into every descendant widget whose
 * UseFrameController is a true bool.
 */
#include "kit/framed/FrStatusPane.h"

#include "kit/framed/FrCustomPanel.h"
#include "platform/qt/SysColors.h"

#include <QFontMetrics>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

// --- TFrBlinkingControlsList ---

namespace {
std::weak_ptr<TFrBlinkingControlsList>& SharedList() {
    // This pointer does not own the list, so the last pane to release its shared pointer destroys
    // the list and its timer; the next Acquire builds a new one.
    static std::weak_ptr<TFrBlinkingControlsList> list;
    return list;
}
} // namespace

TFrBlinkingControlsList::TFrBlinkingControlsList() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
    timer_.start(intervalOff_);
}

std::shared_ptr<TFrBlinkingControlsList> TFrBlinkingControlsList::Acquire() {
    std::shared_ptr<TFrBlinkingControlsList> list = SharedList().lock();
    if (!list) {
        list = std::make_shared<TFrBlinkingControlsList>();
        SharedList() = list;
    }
    return list;
}

// The raw pointer stays valid only while some pane still holds the list.
TFrBlinkingControlsList* TFrBlinkingControlsList::Instance() { return SharedList().lock().get(); }

void TFrBlinkingControlsList::Register(TFrCustomStatusPane* pane) { panes_.push_back(pane); }

void TFrBlinkingControlsList::Unregister(TFrCustomStatusPane* pane) { std::erase(panes_, pane); }

void TFrBlinkingControlsList::Tick() {
    blinkOn_ = !blinkOn_;
    // The next wait follows the new phase, so interval changes made through the setters take
    // effect only at the next tick.
    timer_.setInterval(blinkOn_ ? intervalOn_ : intervalOff_);
    for (TFrCustomStatusPane* pane : panes_)
        if (pane->IsBlinking()) pane->BlinkPhaseChanged(blinkOn_);
}

// --- TFrCustomStatusPane ---

TFrCustomStatusPane::TFrCustomStatusPane(QWidget* parent)
    : QWidget(parent), platform::TComponentBase(parent), blinkList_(TFrBlinkingControlsList::Acquire()), blinkColor_(clHighlight),
      savedFontColor_(clWindowText), fillColor_(clBtnFace), color_(clBtnFace), fontColor_(clWindowText) {
    // paintEvent fills the whole rectangle, so Qt need not erase it first; mouse tracking delivers
    // moves without a button held, which the grip cursor needs.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    resize(100, 20);
    blinkList_->Register(this);
}

// The pane leaves the list here, while blinkList_ still keeps the list alive; releasing blinkList_
// afterwards may destroy it.
TFrCustomStatusPane::~TFrCustomStatusPane() { blinkList_->Unregister(this); }

void TFrCustomStatusPane::SetAlignment(TAlignment alignment) {
    alignment_ = alignment;
    update();
}

// Off restores the text colour only when the blink colour shows.
void TFrCustomStatusPane::SetBlinking(bool blinking) {
    blinking_ = blinking;
    if (!blinking && showingBlink_) BlinkPhaseChanged(false);
}

void TFrCustomStatusPane::BlinkPhaseChanged(bool blinkOn) {
    // Repeated phases are ignored. While showingBlink_ is set, fontColor_ holds the blink colour
    // and savedFontColor_ holds the real text colour.
    if (blinkOn == showingBlink_) return;
    if (blinkOn) {
        savedFontColor_ = fontColor_;
        fontColor_ = blinkColor_;
    } else {
        fontColor_ = savedFontColor_;
    }
    showingBlink_ = blinkOn;
    update();
}

void TFrCustomStatusPane::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    update();
}

void TFrCustomStatusPane::SetCaptionOffset(int offset) {
    captionOffset_ = offset;
    update();
}

void TFrCustomStatusPane::SetBorderWidth(int width) {
    borderWidth_ = std::max(0, width);
    update();
}

void TFrCustomStatusPane::SetFrameStyle(TFrameStyle style) {
    frameStyle_ = style;
    update();
}

void TFrCustomStatusPane::SetFillColor(TColor color) {
    fillColor_ = color;
    update();
}

void TFrCustomStatusPane::SetFlatColor(TColor color) {
    flatColor_ = color;
    update();
}

TColor TFrCustomStatusPane::Color() const {
    // Until SetColor is called, the parent's Color property is used when it holds a TColor; a
    // missing property or any other type falls back to color_.
    if (parentColor_ && parentWidget()) {
        const QVariant v = parentWidget()->property("Color");
        if (v.metaType() == QMetaType::fromType<TColor>()) return v.value<TColor>();
    }
    return color_;
}

void TFrCustomStatusPane::SetColor(TColor color) {
    color_ = color;
    parentColor_ = false;
    update();
}

void TFrCustomStatusPane::SetFontColor(TColor color) {
    // During the on phase the new colour goes to savedFontColor_, so the blink colour stays until
    // the off phase restores it.
    if (showingBlink_) savedFontColor_ = color;
    else fontColor_ = color;
    update();
}

QRect TFrCustomStatusPane::TextRect() const {
    const int inset = borderWidth_ + FrameStyleWidth(frameStyle_);
    // E.g. border 1 and fsStatus (width 1) inset 2 on each side, so a 100×20 pane gives QRect(2,
    // 2, 96, 16).
    return rect().adjusted(inset, inset, -inset, -inset);
}

int TFrCustomStatusPane::CaptionLeft(int textWidth) const {
    const QRect r = TextRect();
    switch (alignment_) {
    // With that rectangle right() is 97, so offset 2 and a 40-pixel text give 98 - 2 - 1 - 40 =
    // 55, mirroring left alignment's 2 + 2 + 1 = 5; centring ignores the offset: 2 + (96 - 40) / 2
    // = 30.
    case taRightJustify: return r.right() + 1 - captionOffset_ - 1 - textWidth;
    case taCenter: return r.left() + (r.width() - textWidth) / 2;
    default: return r.left() + captionOffset_ + 1;
    }
}

void TFrCustomStatusPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), platform::ToQColor(Color(), this));
    // TRect's right and bottom are exclusive, so this frame lies borderWidth_ pixels inside every
    // edge.
    const TRect frame = Rect(borderWidth_, borderWidth_, width() - borderWidth_, height() - borderWidth_);
    if (frameStyle_ == fsFlat) DrawSides(p, frame, flatColor_, AllSides(), flatColor_);
    else DrawFrameStyle(p, frame, frameStyle_, AllSides());
    const QRect r = TextRect();
    p.fillRect(r, platform::ToQColor(fillColor_, this));
    if (caption_.isEmpty()) return;
    const QFontMetrics fm(font());
    const QPoint at(CaptionLeft(fm.horizontalAdvance(caption_)), r.top() + (r.height() - fm.height()) / 2);
    p.setFont(font());
    p.setClipRect(r);
    auto draw = [&](QPoint pos, TColor color) {
        p.setPen(platform::ToQColor(color, this));
        p.drawText(QRect(pos, QSize(fm.horizontalAdvance(caption_) + 1, fm.height())), Qt::AlignLeft | Qt::AlignTop,
                   caption_);
    };
    // Disabled panes draw an embossed caption: a highlight copy one pixel down and right, then
    // grey text over it.
    if (!isEnabled()) {
        draw(at + QPoint(1, 1), clBtnHighlight);
        draw(at, clGrayText);
    } else {
        draw(at, fontColor_);
    }
}

// The rightmost 12 pixels of a pane that reaches the bar's right client edge belong to the grip.
bool TFrCustomStatusPane::OverParentGrip(QPoint pos) const {
    const auto* bar = qobject_cast<const TFrStatusBar*>(parentWidget());
    // Only a pane under a TFrStatusBar can pass through, and only in its rightmost 12 pixels.
    if (!bar || pos.x() < width() - 12) return false;
    // A pane that ends left of the bar's client right edge cannot touch the grip.
    if (geometry().right() < bar->contentsRect().right()) return false;
    return bar->SizeGripRect().contains(mapToParent(pos));
}

void TFrCustomStatusPane::mouseMoveEvent(QMouseEvent* event) {
    if (OverParentGrip(event->position().toPoint())) setCursor(Qt::SizeFDiagCursor);
    else unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void TFrCustomStatusPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OverParentGrip(event->position().toPoint())) {
        // The cast holds because OverParentGrip returns true only for a TFrStatusBar parent; the
        // press is not passed on.
        static_cast<TFrStatusBar*>(parentWidget())->StartGripResize();
        return;
    }
    QWidget::mousePressEvent(event);
}

// --- TFrFrameController ---

namespace {

enum class Kind { Color, Boolean, Style, Sides };
struct Pushed {
    const char* name;
    Kind kind;
};
// In the order they are pushed together.
constexpr Pushed kPushed[] = {
    {"Color", Kind::Color},           {"FlatButtons", Kind::Boolean},   {"FrameColor", Kind::Color},
    {"FrameFlat", Kind::Boolean},     {"FrameFlatStyle", Kind::Style}, {"FrameFocusStyle", Kind::Style},
    {"FrameSides", Kind::Sides},      {"FrameStyle", Kind::Style},     {"FrameVisible", Kind::Boolean},
};

// The control publishes the property, writable and of the kind the controller sets.
bool Accepts(const QMetaProperty& p, Kind kind) {
    // meta->property(-1), from an unknown name, yields an invalid property, which stops here.
    if (!p.isValid() || !p.isWritable()) return false;
    switch (kind) {
    case Kind::Color: return p.metaType() == QMetaType::fromType<TColor>();
    case Kind::Boolean: return p.metaType() == QMetaType::fromType<bool>();
    case Kind::Style: return p.isEnumType() && p.metaType() == QMetaType::fromType<TFrameStyle>();
    case Kind::Sides: return p.isFlagType() && p.metaType() == QMetaType::fromType<TSides>();
    }
    return false;
}

} // namespace

TFrFrameController::TFrFrameController(QWidget* owner)
    : platform::TComponent(owner), color_(clWindow), frameColor_(clBtnShadow) {}

void TFrFrameController::Loaded() {
    platform::TComponent::Loaded();
    Push(nullptr);
}

void TFrFrameController::Push(const char* name) {
    // Nothing is recorded while updating, so these pushes are not repeated later.
    if (updateCount_ > 0) return;
    auto* form = qobject_cast<QWidget*>(parent());
    if (!form) return;
    // findChildren searches recursively, so controls nested in panels are reached too;
    // UseFrameController must be a bool property set to true.
    for (QWidget* control : form->findChildren<QWidget*>()) {
        const QVariant use = control->property("UseFrameController");
        if (use.metaType() == QMetaType::fromType<bool>() && use.toBool()) PushTo(*control, name);
    }
}

void TFrFrameController::PushTo(QObject& control, const char* name) const {
    const QMetaObject* meta = control.metaObject();
    for (const Pushed& p : kPushed) {
        if (name && std::strcmp(name, p.name) != 0) continue;
        const QMetaProperty target = meta->property(meta->indexOfProperty(p.name));
        if (!Accepts(target, p.kind)) continue;
        // The value is the controller's own property of the same name, read through Qt's property
        // system.
        target.write(&control, property(p.name));
    }
}

void TFrFrameController::SetColor(TColor color) {
    color_ = color;
    Push("Color");
}
void TFrFrameController::SetFlatButtons(bool flat) {
    flatButtons_ = flat;
    Push("FlatButtons");
}
void TFrFrameController::SetFrameColor(TColor color) {
    frameColor_ = color;
    Push("FrameColor");
}
void TFrFrameController::SetFrameFlat(bool flat) {
    frameFlat_ = flat;
    Push("FrameFlat");
}
void TFrFrameController::SetFrameFlatStyle(TFrameStyle style) {
    frameFlatStyle_ = style;
    Push("FrameFlatStyle");
}
void TFrFrameController::SetFrameFocusStyle(TFrameStyle style) {
    frameFocusStyle_ = style;
    Push("FrameFocusStyle");
}
void TFrFrameController::SetFrameSides(TSides sides) {
    frameSides_ = sides;
    Push("FrameSides");
}
void TFrFrameController::SetFrameStyle(TFrameStyle style) {
    frameStyle_ = style;
    Push("FrameStyle");
}
void TFrFrameController::SetFrameVisible(bool visible) {
    frameVisible_ = visible;
    Push("FrameVisible");
}
