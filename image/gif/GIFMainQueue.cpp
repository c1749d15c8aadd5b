/*
 * Run hands a worker's call to the queue and blocks on done_ until Pump, called on the main
 * thread, has run it with the mutex released and marked it done. The main thread is whichever
 * thread builds the instance, and the namespace-scope reference makes that happen during static
 * initialisation.
 */
#include "image/gif/GIFMainQueue.h"

#include <chrono>

namespace {
// Built during start-up, so on the main thread.
TGIFMainThreadQueue& gQueue = TGIFMainThreadQueue::Instance();
} // namespace

std::function<bool()> GIFProcessMessages;

TGIFMainThreadQueue& TGIFMainThreadQueue::Instance() {
    static TGIFMainThreadQueue q;
    return q;
}

void TGIFMainThreadQueue::Run(const std::function<void()>& Call) {
    if (IsMainThread()) {
        Call();
        return;
    }
    auto p = std::make_shared<Pending>();
    p->call = Call;
    {
        std::lock_guard g(lock_);
        calls_.push_back(p);
    }
    queued_.notify_all();
    if (OnQueued) OnQueued();
    std::unique_lock l(lock_);
    done_.wait(l, [&] { return p->done; });
    if (p->error) std::rethrow_exception(p->error);
}

int TGIFMainThreadQueue::Pump(int TimeoutMs) {
    std::unique_lock l(lock_);
    if (calls_.empty() && TimeoutMs > 0 && !woken_)
        queued_.wait_for(l, std::chrono::milliseconds(TimeoutMs), [&] { return !calls_.empty() || woken_; });
    woken_ = false;
    int ran = 0;
    while (!calls_.empty()) {
        auto p = calls_.front();
        calls_.pop_front();
        // The lock is released while the call runs so other threads can queue meanwhile; the
        // shared_ptr keeps the entry alive for the Run that waits on it.
        l.unlock();
        try {
            p->call();
        } catch (...) {
            p->error = std::current_exception();
        }
        l.lock();
        p->done = true;
        ++ran;
        done_.notify_all();
    }
    return ran;
}

void TGIFMainThreadQueue::Wake() {
    {
        std::lock_guard g(lock_);
        woken_ = true;
    }
    queued_.notify_all();
}
