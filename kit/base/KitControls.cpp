/*
 * Implements the kit's control bases. TKitCustomControl repaints whenever a look property really
 * changes and posts itself focus messages from Qt's focus events, so OnFocusGained and OnFocusLost
 * run later from event() rather than inside the focus change. The container component and both
 * control bases hold a TKitImageListRef whose handler calls the virtual ListChanged, both on a new
 * list and when the list is destroyed. TKitBaseControl reports bounds changes whether they come
 * from SetBounds or from Qt move and resize events, and settingBounds_ keeps one SetBounds from
 * being reported more than once. TKitBaseGraphicControl turns a Transparent change into a
 * KitMsgTransparent event that its own event() answers with a repaint.
 */
#include "kit/base/KitControls.h"

#include "platform/qt/GdiDraw.h"
#include "platform/qt/PostMessage.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QPainter>

namespace {

// The kit message number is mapped to a Qt event type by platform::MessageEventType, so the same
// test recognises posted and sent kit messages.
bool IsMessage(const QEvent* event, int msg) { return event->type() == platform::MessageEventType(msg); }

// Passes a kit notification on to the direct child widgets.
void NotifyChildren(QWidget* parent, int msg) {
    // Only direct children are reached; a grandchild hears of the change only if its parent
    // forwards it, as a TKitCustomControl does when PaintsOwnBackground is true.
    for (QObject* child : parent->children()) {
        if (!child->isWidgetType()) continue;
        // Each child gets its own event object, delivered synchronously before the loop moves on.
        QEvent event(platform::MessageEventType(msg));
        QCoreApplication::sendEvent(child, &event);
    }
}

// Widget coordinates with exclusive right and bottom, e.g. a 100×40 control gives (0,0,100,40).
TRect ClientRect(const QWidget* w) { return Rect(0, 0, w->width(), w->height()); }

// Shrinks by d on every side: (0,0,100,40) with d = 1 gives (1,1,99,39).
TRect Inset(const TRect& r, int d) { return Rect(r.Left + d, r.Top + d, r.Right - d, r.Bottom - d); }

} // namespace

// ---- windowed control

TKitCustomControl::TKitCustomControl(QWidget* parent)
    : QWidget(parent), TComponentBase(parent), imageList_([this] { ListChanged(); }) {
    resize(100, 40);
    setFocusPolicy(Qt::ClickFocus);
}

void TKitCustomControl::SetColor(TColor value) {
    // An unchanged value returns before update(), so setting the same colour schedules no repaint;
    // the other setters follow the same rule.
    if (value == color_) return;
    color_ = value;
    update();
}

void TKitCustomControl::SetCtl3D(bool value) {
    if (value == ctl3D_) return;
    ctl3D_ = value;
    update();
}

void TKitCustomControl::SetFlat(bool value) {
    if (value == flat_) return;
    flat_ = value;
    update();
}

void TKitCustomControl::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    update();
}

void TKitCustomControl::SetImageList(TKitCustomImageList* list) {
    // Set returns false for the list already held, so ListChanged runs only on a real change; a
    // destroyed list calls ListChanged through the reference itself.
    if (imageList_.Set(list)) ListChanged();
}

void TKitCustomControl::PaintBackground(QPainter& canvas) {
    // The whole widget is filled with Color unless PaintsOwnBackground is true, in which case
    // nothing is drawn under the parent.
    if (!PaintsOwnBackground()) canvas.fillRect(rect(), platform::ToQColor(color_, this));
}

void TKitCustomControl::MouseEnter() {
    // The handler runs before mouseOver_ is set, so it still sees MouseOver() as false.
    if (OnMouseEnter) OnMouseEnter(this);
    mouseOver_ = true;
}

void TKitCustomControl::MouseLeave() {
    // Cleared and repainted before OnMouseExit, so the flat border is back when the handler runs.
    mouseOver_ = false;
    update();
    if (OnMouseExit) OnMouseExit(this);
}

void TKitCustomControl::DrawFlatBorder(QPainter& canvas) {
    const QColor face = platform::ToQColor(clBtnFace, this);
    platform::FrameRect(canvas, ClientRect(this), face);
    // With Ctl3D a second face-coloured ring one pixel inside widens the flat border to two
    // pixels.
    if (ctl3D_) platform::FrameRect(canvas, Inset(ClientRect(this), 1), face);
}

void TKitCustomControl::DrawHotBorder(QPainter& canvas) {
    const TRect r = ClientRect(this);
    const QColor frame = platform::ToQColor(clWindowFrame, this);
    if (!ctl3D_) {
        platform::FrameRect(canvas, r, frame);
        return;
    }
    // Order matters: the face frame and then the sunken edge overwrite the window-frame pixels
    // they share.
    platform::FrameRect(canvas, Rect(r.Left + 1, r.Top + 1, r.Right, r.Bottom), frame);
    platform::FrameRect(canvas, Rect(r.Left, r.Top, r.Right - 1, r.Bottom - 1), platform::ToQColor(clBtnFace, this));
    TRect edge = r;
    platform::DrawEdge(canvas, edge, platform::BDR_SUNKENOUTER, platform::BF_RECT | platform::BF_ADJUST, this);
}

void TKitCustomControl::Paint(QPainter& canvas) {
    PaintBackground(canvas);
    // Borders are drawn only while Flat; focus wins over hover, and a hovered but unfocused
    // control gets no border at all.
    if (!flat_) return;
    if (focused_)
        DrawHotBorder(canvas);
    else if (!mouseOver_)
        DrawFlatBorder(canvas);
}

void TKitCustomControl::paintEvent(QPaintEvent*) {
    if (IsLoading()) return;
    QPainter canvas(this);
    Paint(canvas);
}

void TKitCustomControl::focusInEvent(QFocusEvent* event) {
    // PostMessage defers the notification, so OnFocusGained runs from event() after the focus
    // change has finished.
    QWidget::focusInEvent(event);
    focused_ = true;
    update();
    platform::PostMessage(this, KitMsgFocusGained);
}

void TKitCustomControl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    focused_ = false;
    update();
    platform::PostMessage(this, KitMsgFocusLost);
}

void TKitCustomControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    MouseEnter();
}

void TKitCustomControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    MouseLeave();
}

void TKitCustomControl::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A palette change repaints only opaque controls.
    if (event->type() == QEvent::PaletteChange && !transparent_) update();
}

bool TKitCustomControl::event(QEvent* event) {
    if (IsMessage(event, KitMsgFocusGained)) {
        if (OnFocusGained) OnFocusGained(this);
        return true;
    }
    if (IsMessage(event, KitMsgFocusLost)) {
        if (OnFocusLost) OnFocusLost(this);
        return true;
    }
    if (IsMessage(event, KitMsgAppearance)) {
        // While loading, an appearance message is consumed without repainting or forwarding.
        if (!IsLoading()) {
            update();
            if (PaintsOwnBackground()) NotifyChildren(this, KitMsgAppearance);
        }
        return true;
    }
    return QWidget::event(event);
}

// ---- container component

TKitContainerComponent::TKitContainerComponent(QObject* owner)
    : TKitComponent(owner), imageList_([this] { ListChanged(); }) {}

void TKitContainerComponent::SetImageList(TKitCustomImageList* list) {
    if (imageList_.Set(list)) ListChanged();
}

void TKitContainerComponent::SetImageIndex(int value) {
    // Negative and unchanged values are dropped, so the index stays zero or above; ListChanged
    // runs only while a list is assigned.
    if (value < 0 || value == imageIndex_) return;
    imageIndex_ = value;
    if (ImageList()) ListChanged();
}

void TKitContainerComponent::SetListIndex(int value) {
    if (value < 0 || value == listIndex_) return;
    listIndex_ = value;
    if (ImageList()) ListChanged();
}

// ---- windowless controls

TKitBaseControl::TKitBaseControl(QWidget* parent)
    : QWidget(parent), TComponentBase(parent), imageList_([this] { ListChanged(); }) {}

void TKitBaseControl::SetImageList(TKitCustomImageList* list) {
    if (imageList_.Set(list)) ListChanged();
}

void TKitBaseControl::SetBounds(int left, int top, int width, int height) {
    // The kind is computed against the old geometry: a new size at the same position gives
    // kbcResized (1), both changes give kbcBoth (3).
    const bool moved = left != x() || top != y();
    const bool resized = width != this->width() || height != this->height();
    // The flag silences moveEvent and resizeEvent while setGeometry runs, so one SetBounds yields
    // a single combined report.
    settingBounds_ = true;
    setGeometry(left, top, width, height);
    settingBounds_ = false;
    if ((moved || resized) && !IsLoading()) BoundsChanged((moved ? kbcMoved : 0) | (resized ? kbcResized : 0));
}

void TKitBaseControl::BoundsChanged(int kind) {
    if (OnBoundsChange) OnBoundsChange(this, kind);
}

void TKitBaseControl::RepaintRequest() {
    if (!IsLoading()) update();
}

void TKitBaseControl::MouseEnter() {
    if (OnMouseEnter) OnMouseEnter(this);
}

void TKitBaseControl::MouseExit() {
    if (OnMouseExit) OnMouseExit(this);
}

// Moves and resizes from elsewhere (layouts, alignment) count as bounds changes too.
void TKitBaseControl::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    // Outside SetBounds and loading, a move from a layout reports kbcMoved on its own.
    if (!settingBounds_ && !IsLoading()) BoundsChanged(kbcMoved);
}

void TKitBaseControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!settingBounds_ && !IsLoading()) BoundsChanged(kbcResized);
}

void TKitBaseControl::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    MouseEnter();
}

void TKitBaseControl::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    MouseExit();
}

bool TKitBaseControl::event(QEvent* event) {
    if (IsMessage(event, KitMsgAppearance)) {
        // Only controls that need a transparent background repaint, but the message is consumed
        // either way.
        if (NeedsTransparentBackground()) RepaintRequest();
        return true;
    }
    return QWidget::event(event);
}

TKitBaseGraphicControl::TKitBaseGraphicControl(QWidget* parent) : TKitBaseControl(parent) { resize(30, 30); }

void TKitBaseGraphicControl::SetTransparent(bool value) {
    if (value == transparent_) return;
    transparent_ = value;
    // Sent synchronously, so subclasses can react in event(); here it only leads to
    // RepaintRequest.
    QEvent changed(platform::MessageEventType(KitMsgTransparent));
    QCoreApplication::sendEvent(this, &changed);
}

void TKitBaseGraphicControl::SetColor(TColor value) {
    if (value == color_) return;
    color_ = value;
    RepaintRequest();
}

void TKitBaseGraphicControl::RepaintRequest() {
    if (IsLoading()) return;
    // update() only schedules a paint, which lets a transparent control's parent paint first;
    // repaint() paints a visible opaque control at once.
    if (transparent_ || !isVisible())
        update();
    else
        repaint();
}

bool TKitBaseGraphicControl::event(QEvent* event) {
    // Other kit messages, including KitMsgAppearance, go on to TKitBaseControl::event.
    if (IsMessage(event, KitMsgTransparent)) {
        RepaintRequest();
        return true;
    }
    return TKitBaseControl::event(event);
}
