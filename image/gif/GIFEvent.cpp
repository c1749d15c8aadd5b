/*
 * Wraps a mutex-guarded flag and a condition variable; waits go through GIFClock, so a manual
 * clock can drive them.
 */
#include "image/gif/GIFEvent.h"

#include "image/gif/GIFClock.h"

void TGIFEvent::Set() {
    {
        std::lock_guard g(lock_);
        set_ = true;
    }
    cv_.notify_all();
}

void TGIFEvent::Reset() {
    std::lock_guard g(lock_);
    set_ = false;
}

void TGIFEvent::Cancel() {
    {
        std::lock_guard g(lock_);
        cancelled_ = set_ = true;
    }
    cv_.notify_all();
}

bool TGIFEvent::WaitFor(std::int64_t TimeoutMs) {
    std::unique_lock l(lock_);
    const bool ok = GIFClock()->Wait(cv_, l, [this] { return set_; }, TimeoutMs);
    // A cancelled event is never cleared here, so later waits keep returning true.
    if (ok && autoReset_ && !cancelled_) set_ = false;
    return ok;
}
