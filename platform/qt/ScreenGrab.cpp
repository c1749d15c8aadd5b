#include "platform/qt/ScreenGrab.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace platform {

namespace {
// Long enough for the window system to repaint what a hidden window covered.
constexpr int kSettleMs = 300;
} // namespace

void LetScreenRepaint() {
    QCoreApplication::processEvents();
    QEventLoop settle;
    QTimer::singleShot(kSettleMs, &settle, &QEventLoop::quit);
    settle.exec(QEventLoop::ExcludeUserInputEvents);
}

QImage GrabScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return QImage();
    return screen->grabWindow(0).toImage();
}

} // namespace platform
