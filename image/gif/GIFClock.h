#pragma once
// Time for the painters and the render pool, behind an interface so tests can run animations
// without waiting: a steady system clock, or a manual clock whose time moves only when
// something sleeps or a timed wait runs out.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class TGIFClock {
public:
    virtual ~TGIFClock() = default;
    virtual std::int64_t NowMs() = 0;
    virtual void SleepMs(std::int64_t Ms) = 0;
    // Waits until Ready() holds or TimeoutMs passes (negative: no limit); true when ready.
    virtual bool Wait(std::condition_variable& Cv, std::unique_lock<std::mutex>& Lock,
                      const std::function<bool()>& Ready, std::int64_t TimeoutMs) = 0;
};

class TGIFSystemClock : public TGIFClock {
public:
    std::int64_t NowMs() override;
    void SleepMs(std::int64_t Ms) override;
    bool Wait(std::condition_variable& Cv, std::unique_lock<std::mutex>& Lock, const std::function<bool()>& Ready,
              std::int64_t TimeoutMs) override;
};

// Sleeping moves the time at once. A timed wait first gives other threads a short real-time
// grace to make Ready() true; if they do not, the time moves by the whole timeout.
class TGIFManualClock : public TGIFClock {
public:
    explicit TGIFManualClock(std::chrono::milliseconds Grace = std::chrono::milliseconds(20)) : grace_(Grace) {}
    std::int64_t NowMs() override { return now_.load(); }
    void SleepMs(std::int64_t Ms) override;
    bool Wait(std::condition_variable& Cv, std::unique_lock<std::mutex>& Lock, const std::function<bool()>& Ready,
              std::int64_t TimeoutMs) override;
    void Advance(std::int64_t Ms) { now_ += Ms; }
    // Sum of all sleeps so far.
    std::int64_t Slept() const { return slept_.load(); }

private:
    std::chrono::milliseconds grace_;
    std::atomic<std::int64_t> now_{0};
    std::atomic<std::int64_t> slept_{0};
};

// The clock painters and the render pool use (the system clock unless replaced).
std::shared_ptr<TGIFClock> GIFClock();
// Returns the previous clock; nullptr restores the system clock.
std::shared_ptr<TGIFClock> SetGIFClock(std::shared_ptr<TGIFClock> Clock);
