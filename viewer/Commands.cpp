#include "viewer/Commands.h"

#include "image/qt/PGClipboard.h"
#include "platform/qt/Application.h"

#include <QClipboard>
#include <QGuiApplication>

void ReportException(const std::exception& e) {
    if (auto* app = platform::Application::Instance()) app->HandleException(nullptr, e);
}

namespace {
bool g_holdsImage = false;
bool g_watching = false;
} // namespace

void RefreshClipboardState() { g_holdsImage = ClipboardHasBitmap(); }

bool ClipboardHoldsImage() {
    if (!g_watching) {
        g_watching = true;
        QObject::connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, [] { RefreshClipboardState(); });
        RefreshClipboardState();
    }
    return g_holdsImage;
}
