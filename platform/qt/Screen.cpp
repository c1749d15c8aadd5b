#include "platform/qt/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>

namespace platform {

int ScreenBitsPerPixel() {
    // Lets tests emulate 4- and 8-bit palette screens, which today's displays no longer have.
    if (const char* env = std::getenv("QV_SCREEN_DEPTH")) {
        const int depth = std::atoi(env);
        if (depth > 0) return depth;
    }
    if (const QScreen* s = QGuiApplication::primaryScreen()) return s->depth();
    return 24;
}

} // namespace platform
