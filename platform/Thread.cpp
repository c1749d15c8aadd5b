#include "platform/Thread.h"

namespace platform {

Thread::Thread() = default;

Thread::~Thread() {
    // Last resort only: a derived thread must be stopped by its owner before this runs.
    Terminate();
    WaitFor();
}

void Thread::Resume() {
    std::lock_guard lock(mutex_);
    if (thread_.joinable() || finished_) return;
    started_ = true;
    thread_ = std::thread([this] { Run(); });
}

void Thread::Terminate() { terminated_.store(true, std::memory_order_release); }

int Thread::WaitFor() {
    std::thread worker;
    {
        std::lock_guard lock(mutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) worker = std::move(thread_);
    }
    if (worker.joinable()) {
        worker.join();
    } else {
        // Another caller may be joining right now; wait until Execute has returned.
        std::unique_lock lock(mutex_);
        if (!thread_.joinable() && !finished_ && started_) finishedCv_.wait(lock, [this] { return finished_.load(); });
    }
    return ReturnValue();
}

bool Thread::Started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::exception_ptr Thread::FatalException() const {
    std::lock_guard lock(mutex_);
    return fatal_;
}

void Thread::Run() {
    std::exception_ptr fatal;
    try {
        Execute();
    } catch (...) {
        fatal = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    fatal_ = fatal;
    finished_.store(true, std::memory_order_release);
    finishedCv_.notify_all();
}

} // namespace platform
