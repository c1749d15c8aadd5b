/*
 * Runs a pool of detached worker threads that, for painters waiting in Render, have the painter's
 * next missing frame bitmap made on the main thread ahead of display. Render queues the painter
 * and starts a worker when there is none, or when the front one is busy and the pool is under
 * MaxWorkers. It then releases one count of a counting semaphore built from semLock_, semCv_ and
 * semCount_. A worker acquires that count, takes the first queued painter and sets the painter's
 * event when done; with nothing queued, Take moves that worker to the front of workers_, where
 * Render looks for an idle one. A worker that gets no count for IdleTimeoutMs removes itself, and
 * running_ counts live threads so the destructor can wait for them.
 */
#include "image/gif/GIFRenderer.h"

#include "image/gif/GIFClock.h"
#include "image/gif/GIFMainQueue.h"
#include "image/gif/GIFPainter.h"

#include <algorithm>
#include <thread>

// Upper bound on the pool size, checked only when Render decides whether to start another worker.
int TRenderer::MaxWorkers = 4;
// How long Render waits on the painter's event before it tries to take the painter back out of the
// queue.
std::int64_t TRenderer::RenderWaitMs = 5000;
// A worker that gets no semaphore count for this long leaves the pool.
std::int64_t TRenderer::IdleTimeoutMs = 60000;

TRenderer& TRenderer::Instance() {
    static TRenderer r; // made on first use, freed at exit
    return r;
}

// Every worker is told to end and woken; queued painters stop waiting. The workers may be
// waiting for the main thread, so it keeps serving their calls until they are gone.
TRenderer::~TRenderer() {
    // Set first, so Render refuses new painters while shutdown goes on.
    shuttingDown_ = true;
    std::size_t n;
    {
        std::lock_guard q(queueLock_);
        std::lock_guard w(workersLock_);
        n = workers_.size();
        for (auto& worker : workers_) worker->Terminate();
        for (auto& painter : queue_)
            if (painter->Event()) painter->Event()->Set();
        queue_.clear();
    }
    // One count per worker wakes each one from Acquire, so it sees terminated_ and returns.
    for (std::size_t i = 0; i < n; ++i) Release();
    auto& mainQueue = TGIFMainThreadQueue::Instance();
    for (;;) {
        {
            std::lock_guard g(runningLock_);
            if (running_ == 0) break;
        }
        // Pumping serves main-thread calls, so a worker blocked in Serve's Run can finish and
        // decrement running_.
        mainQueue.Pump(10);
    }
}

bool TRenderer::Acquire(std::int64_t TimeoutMs) {
    std::unique_lock l(semLock_);
    // False means TimeoutMs passed with no count, which the worker treats as an idle time-out.
    if (!GIFClock()->Wait(semCv_, l, [this] { return semCount_ > 0; }, TimeoutMs)) return false;
    --semCount_;
    return true;
}

void TRenderer::Release() {
    {
        std::lock_guard g(semLock_);
        ++semCount_;
    }
    semCv_.notify_one();
}

bool TRenderer::Render(const std::shared_ptr<TGIFPainter>& Painter) {
    if (shuttingDown_ || !Painter->Event()) return false;
    {
        std::lock_guard q(queueLock_);
        std::lock_guard w(workersLock_);
        // Idle workers sit at the front, because Take moves them there and new ones are pushed
        // there, so a busy front worker means none is known to be idle. For example, with
        // MaxWorkers 4 and three busy workers a fourth is started; with four busy workers the
        // painter just waits in the queue.
        if (workers_.empty() || (!workers_.front()->Idle() && int(workers_.size()) < MaxWorkers)) {
            auto worker = std::make_shared<TRenderThread>(*this);
            workers_.push_front(worker);
            {
                std::lock_guard g(runningLock_);
                // running_ is counted before Start, so the destructor cannot see zero while the
                // thread is still starting.
                ++running_;
            }
            worker->Start();
        }
        queue_.push_back(Painter);
    }
    // One count per queued painter wakes one worker.
    Release();
    if (Painter->Event()->WaitFor(RenderWaitMs)) return true;
    {
        std::lock_guard q(queueLock_);
        // A painter that is still queued was never taken, so removing it keeps a worker from
        // serving a caller that gave up. The count released for it stays, and the worker it wakes
        // finds an empty queue.
        const auto it = std::find(queue_.begin(), queue_.end(), Painter);
        if (it != queue_.end()) {
            queue_.erase(it);
            return false;
        }
    }
    // A worker has the painter: its event (or a stop) ends this wait.
    Painter->Event()->WaitFor(-1);
    return true;
}

int TRenderer::WorkerCount() {
    std::lock_guard w(workersLock_);
    return static_cast<int>(workers_.size());
}

int TRenderer::QueuedCount() {
    std::lock_guard q(queueLock_);
    return static_cast<int>(queue_.size());
}

std::shared_ptr<TGIFPainter> TRenderer::Take(TRenderThread* Worker) {
    std::lock_guard q(queueLock_);
    if (!queue_.empty()) {
        auto p = queue_.front();
        queue_.pop_front();
        return p;
    }
    // Locks are taken queueLock_ then workersLock_, the same order as in Render and the
    // destructor.
    std::lock_guard w(workersLock_);
    const auto it = std::find_if(workers_.begin(), workers_.end(), [&](const auto& x) { return x.get() == Worker; });
    // splice moves the idle worker to the front, where Render's check of workers_.front() sees it.
    if (it != workers_.end()) workers_.splice(workers_.begin(), workers_, it);
    return nullptr;
}

void TRenderer::RemoveWorker(TRenderThread* Worker) {
    std::lock_guard w(workersLock_);
    // Called on the worker's own thread; the shared_ptr held by its thread lambda keeps it alive
    // after removal.
    workers_.remove_if([&](const auto& x) { return x.get() == Worker; });
}

void TRenderer::WorkerEnded() {
    {
        std::lock_guard g(runningLock_);
        --running_;
    }
    // Wakes the main-thread queue so the destructor's loop checks running_ again.
    TGIFMainThreadQueue::Instance().Wake();
}

void TRenderThread::Start() {
    // The thread holds its own shared_ptr, so the worker outlives its removal from workers_ until
    // Execute returns.
    auto self = shared_from_this();
    std::thread([self] {
        self->Execute();
        self->renderer_.WorkerEnded();
    }).detach();
}

void TRenderThread::Execute() {
    while (!terminated_) {
        if (!renderer_.Acquire(TRenderer::IdleTimeoutMs)) {
            renderer_.RemoveWorker(this);
            return;
        }
        // A count released by the destructor lands here, and the worker quits without taking a
        // painter.
        if (terminated_) return;
        // idle_ is false while serving, which Render reads through the front worker.
        idle_ = false;
        if (auto painter = renderer_.Take(this)) Serve(painter);
        idle_ = true;
    }
}

// Has the painter's next frame without a bitmap made, then wakes the painter.
void TRenderThread::Serve(const std::shared_ptr<TGIFPainter>& Painter) {
    TGIFMainThreadQueue::Instance().Run([&] {
        if (Painter->Terminated()) return; // its image may be gone
        const auto& images = Painter->Image().Images();
        // Starts at the painter's active image, with a negative index treated as 0, and makes at
        // most one bitmap: the first non-empty frame that lacks one.
        for (std::size_t i = std::size_t(std::max(0, Painter->ActiveImage())); i < images.size(); ++i)
            if (!images[i]->Empty() && !images[i]->HasBitmap()) {
                images[i]->Bitmap();
                break;
            }
    });
    Painter->Event()->Set();
    if (renderer_.QueuedCount() > 0) GIFClock()->SleepMs(10);
}
