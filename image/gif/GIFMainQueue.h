#pragma once
// Calls that worker threads need run on the main thread (frame rendering and drawing). A
// worker queues a call and blocks until the main thread has run it; the main thread runs
// queued calls whenever it pumps (the drawing and painter-stop loops do, and an application
// can pump from its event loop through OnQueued).
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TGIFMainThreadQueue {
public:
    static TGIFMainThreadQueue& Instance();

    bool IsMainThread() const { return std::this_thread::get_id() == mainThread_; }
    // Runs Call on the main thread and waits for it; an exception it raises comes back here.
    // On the main thread Call runs at once.
    void Run(const std::function<void()>& Call);
    // Runs the queued calls; with none queued waits up to TimeoutMs (real time) for one or
    // for Wake. Returns how many ran.
    int Pump(int TimeoutMs = 0);
    // Ends a Pump wait early (a painter has ended).
    void Wake();
    // Called (from the queuing thread) whenever a call is queued.
    std::function<void()> OnQueued;

private:
    struct Pending {
        std::function<void()> call;
        std::exception_ptr error;
        bool done = false;
    };
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex lock_;
    std::condition_variable queued_, done_;
    std::deque<std::shared_ptr<Pending>> calls_;
    bool woken_ = false;
};

// Serves every pending message of the application while a synchronous painter sleeps;
// returns false when the application is quitting (the painter then ends). Unset: only the
// queue above is served.
extern std::function<bool()> GIFProcessMessages;
