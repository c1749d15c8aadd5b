/*
 * Gives a millisecond tick count from the steady clock unless a replacement source is installed,
 * which every thread then sees. GetTickCount reads an atomic flag first, so the real clock takes
 * no lock. SetTickSource swaps the source under the mutex and publishes whether one is set.
 * FakeClock installs a source that reads its own atomic counter, and puts back the previous source
 * when it is destroyed.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

namespace {
// The flag keeps the real clock's path free of locks; the mutex guards only an installed source.
std::atomic<bool> g_hasSource{false};
std::mutex g_mutex;
TickSource g_source;

std::uint64_t RealTicks() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
} // namespace

std::uint64_t GetTickCount() {
    if (!g_hasSource.load(std::memory_order_acquire)) return RealTicks();
    TickSource source;
    {
        std::lock_guard lock(g_mutex);
        // The source is copied under the lock and called outside it, so a source that blocks does
        // not hold up SetTickSource.
        source = g_source;
    }
    // The copy is empty when the source was cleared between the flag check and the lock.
    return source ? source() : RealTicks();
}

TickSource SetTickSource(TickSource source) {
    std::lock_guard lock(g_mutex);
    std::swap(g_source, source);
    g_hasSource.store(static_cast<bool>(g_source), std::memory_order_release);
    return source;
}

struct FakeClock::State {
    std::atomic<std::uint64_t> now;
};

FakeClock::FakeClock(std::uint64_t start) : state_(std::make_shared<State>()) {
    state_->now = start;
    // The lambda owns a share of State, so the installed source stays valid even if it outlives
    // this FakeClock.
    previous_ = SetTickSource([state = state_] { return state->now.load(); });
}

FakeClock::~FakeClock() { SetTickSource(std::move(previous_)); }

void FakeClock::Advance(std::uint64_t ms) { state_->now += ms; }
void FakeClock::Set(std::uint64_t now) { state_->now = now; }
std::uint64_t FakeClock::Now() const { return state_->now.load(); }

} // namespace platform
