#pragma once
// Worker thread standing in for the class library's TThread.
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

// Created suspended: Execute starts on the first Resume. Terminate only sets a flag that
// Execute polls (Terminated()). An owner must Terminate and WaitFor before it destroys a
// derived thread: by the time this base destructor runs, the derived members are gone.
class Thread {
public:
    Thread();
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts Execute; later calls do nothing.
    void Resume();
    // Asks Execute to stop; safe from any thread.
    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // Blocks until Execute has returned (at once when never started); returns ReturnValue().
    int WaitFor();
    bool Started() const;
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    int ReturnValue() const { return returnValue_.load(); }
    // The exception that ended Execute, if any (kept, not rethrown).
    std::exception_ptr FatalException() const;

protected:
    virtual void Execute() = 0;
    void SetReturnValue(int value) { returnValue_ = value; }

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable finishedCv_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> returnValue_{0};
    std::exception_ptr fatal_;
};

} // namespace platform
