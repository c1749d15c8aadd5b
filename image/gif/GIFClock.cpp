/*
 * Supplies a process-wide clock for the GIF code: the system clock sleeps and waits for real on
 * the steady clock, while the manual clock advances a counter instead of sleeping. The current
 * clock sits behind a mutex and is handed out as a shared pointer, so a clock replaced by
 * SetGIFClock lives on for callers still holding it.
 */
#include "image/gif/GIFClock.h"

#include <thread>

std::int64_t TGIFSystemClock::NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void TGIFSystemClock::SleepMs(std::int64_t Ms) {
    if (Ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Ms));
}

bool TGIFSystemClock::Wait(std::condition_variable& Cv, std::unique_lock<std::mutex>& Lock,
                           const std::function<bool()>& Ready, std::int64_t TimeoutMs) {
    // A negative timeout waits with no limit until Ready holds.
    if (TimeoutMs < 0) {
        Cv.wait(Lock, Ready);
        return true;
    }
    return Cv.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), Ready);
}

void TGIFManualClock::SleepMs(std::int64_t Ms) {
    if (Ms <= 0) return;
    now_ += Ms;
    slept_ += Ms;
}

bool TGIFManualClock::Wait(std::condition_variable& Cv, std::unique_lock<std::mutex>& Lock,
                           const std::function<bool()>& Ready, std::int64_t TimeoutMs) {
    if (TimeoutMs < 0) {
        Cv.wait(Lock, Ready);
        return true;
    }
    // The real wait lasts only grace_; on timeout the virtual time jumps by the full TimeoutMs as
    // if the wait had run out.
    if (Cv.wait_for(Lock, grace_, Ready)) return true;
    now_ += TimeoutMs;
    return false;
}

namespace {
std::mutex gClockLock;
std::shared_ptr<TGIFClock> gClock = std::make_shared<TGIFSystemClock>();
} // namespace

std::shared_ptr<TGIFClock> GIFClock() {
    std::lock_guard g(gClockLock);
    return gClock;
}

std::shared_ptr<TGIFClock> SetGIFClock(std::shared_ptr<TGIFClock> Clock) {
    std::lock_guard g(gClockLock);
    auto old = gClock;
    // A null clock installs a fresh system clock; the old one is returned so the caller can put it
    // back.
    gClock = Clock ? std::move(Clock) : std::make_shared<TGIFSystemClock>();
    return old;
}
