/*
 * Builds outline rings as regions and drives one overlay window with them. Show, XorFocusRect and
 * Hide each set region_ and then call Apply, which hides the window when the region is empty, and
 * otherwise masks it to the region and repaints the checker.
 */
#include "platform/qt/ScreenOutline.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace platform {

QRegion OutlineRegion(const QRect& rect, int width) {
    const QRect r = rect.normalized();
    if (r.isEmpty()) return QRegion();
    const QRect inner = r.adjusted(width, width, -width, -width);
    // When width reaches half the rectangle there is no hole, and the whole rectangle is filled:
    // in a 10x10 rect, width 3 leaves a 4x4 hole, but width 5 makes inner empty and returns the
    // solid rect.
    return inner.isEmpty() ? QRegion(r) : QRegion(r).subtracted(QRegion(inner));
}

ScreenOutline::ScreenOutline()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (QScreen* s = QGuiApplication::primaryScreen()) setGeometry(s->geometry());
}

void ScreenOutline::Show(const QRect& rect, int width) {
    // Clamped to at least 1: a width of 0 would make inner equal to r and the ring empty, and Move
    // reuses this width.
    width_ = std::max(1, width);
    region_ = OutlineRegion(rect, width_);
    Apply();
}

void ScreenOutline::XorFocusRect(const QRect& rect) {
    // Overlapping pixels cancel, so XORing the same rectangle a second time removes it.
    region_ = region_.xored(OutlineRegion(rect, 1));
    Apply();
}

void ScreenOutline::Hide() {
    region_ = QRegion();
    Apply();
}

void ScreenOutline::Apply() {
    if (region_.isEmpty()) {
        hide();
        return;
    }
    // The mask is in widget coordinates while region_ is in screen coordinates, so it is shifted
    // by the window's top-left.
    setMask(region_.translated(-geometry().topLeft()));
    if (!isVisible()) show();
    repaint();
}

void ScreenOutline::Flush() {
    // sync exists only on a GUI application; without it, an animation that blocks the event loop
    // would not be seen until it ends.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) app->sync();
}

void ScreenOutline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The focus pattern: alternating black and white pixels.
    QImage checker(2, 2, QImage::Format_RGB32);
    checker.setPixel(0, 0, 0xFF000000);
    checker.setPixel(1, 1, 0xFF000000);
    checker.setPixel(1, 0, 0xFFFFFFFF);
    checker.setPixel(0, 1, 0xFFFFFFFF);
    p.fillRect(rect(), QBrush(checker));
}

} // namespace platform
