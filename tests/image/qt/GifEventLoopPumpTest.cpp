// Calls queued by GIF workers run from the ordinary event loop.
#include "image/gif/GIFMainQueue.h"
#include "image/qt/GifEventLoopPump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(GifEventLoopPump, WorkerCallsRunFromTheEventLoop) {
    // Installs the hooks that let queued main-thread calls run from Qt's event loop.
    InstallGIFEventLoopPump();
    std::atomic<bool> ranOnMain{false}, done{false};
    std::thread worker([&] {
        TGIFMainThreadQueue::Instance().Run(
            [&] { ranOnMain = TGIFMainThreadQueue::Instance().IsMainThread(); });
        done = true;
    });
    QElapsedTimer t;
    t.start();
    while (!done && t.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(GIFProcessMessages());
    // Clears the hooks the pump installed so later tests start without them.
    TGIFMainThreadQueue::Instance().OnQueued = nullptr;
    GIFProcessMessages = nullptr;
}

} // namespace
