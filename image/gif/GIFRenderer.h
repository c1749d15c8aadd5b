#pragma once
// The render pool: worker threads that have frame bitmaps made ahead of time for waiting
// asynchronous painters (the bitmaps themselves are made on the main thread).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>

class TGIFPainter;
class TRenderer;

class TRenderThread : public std::enable_shared_from_this<TRenderThread> {
public:
    explicit TRenderThread(TRenderer& Renderer) : renderer_(Renderer) {}
    void Start();
    void Terminate() { terminated_ = true; }
    bool Idle() const { return idle_.load(); }

private:
    void Execute();
    void Serve(const std::shared_ptr<TGIFPainter>& Painter);
    TRenderer& renderer_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> idle_{true};
};

class TRenderer {
public:
    static TRenderer& Instance();
    ~TRenderer();

    // Queues the painter and waits on its event up to RenderWaitMs; false on time-out. A
    // painter a worker already took is waited for until the worker or a stop sets the event.
    bool Render(const std::shared_ptr<TGIFPainter>& Painter);
    int WorkerCount();
    int QueuedCount();

    static int MaxWorkers;
    static std::int64_t RenderWaitMs;
    static std::int64_t IdleTimeoutMs;

private:
    friend class TRenderThread;
    TRenderer() = default;
    bool Acquire(std::int64_t TimeoutMs);
    void Release();
    // The first queued painter, or nullptr (the worker then goes idle to the front of the list).
    std::shared_ptr<TGIFPainter> Take(TRenderThread* Worker);
    void RemoveWorker(TRenderThread* Worker);
    void WorkerEnded();

    std::mutex semLock_;
    std::condition_variable semCv_;
    int semCount_ = 0;
    std::mutex queueLock_; // taken before workersLock_
    std::deque<std::shared_ptr<TGIFPainter>> queue_;
    std::mutex workersLock_;
    std::list<std::shared_ptr<TRenderThread>> workers_;
    std::mutex runningLock_;
    std::condition_variable runningCv_;
    int running_ = 0;
    std::atomic<bool> shuttingDown_{false};
};
