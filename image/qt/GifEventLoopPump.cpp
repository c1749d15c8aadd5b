/*
 * Connects the GIF main-thread queue to Qt: each queued call posts a pump onto the application's
 * thread, and a painter's sleep runs events for up to 100 ms, returning false once Qt is closing
 * down.
 */
#include "image/qt/GifEventLoopPump.h"

#include "image/gif/GIFMainQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

void InstallGIFEventLoopPump() {
    auto& queue = TGIFMainThreadQueue::Instance();
    queue.OnQueued = [] {
        if (auto* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(app, [] { TGIFMainThreadQueue::Instance().Pump(); }, Qt::QueuedConnection);
    };
    GIFProcessMessages = [] {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return !QCoreApplication::closingDown();
    };
}
