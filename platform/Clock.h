#pragma once
// Millisecond tick count standing in for GetTickCount, with an injectable source for tests.
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

// Milliseconds from a fixed point in the past (monotonic; never jumps with the wall clock).
std::uint64_t GetTickCount();

using TickSource = std::function<std::uint64_t()>;
// Replaces the clock for every thread (an empty source restores the real one); returns the previous source.
TickSource SetTickSource(TickSource source);

// A hand-moved clock for tests: installed for its lifetime, starting at start.
class FakeClock {
public:
    explicit FakeClock(std::uint64_t start = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    void Advance(std::uint64_t ms);
    void Set(std::uint64_t now);
    std::uint64_t Now() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    TickSource previous_;
};

} // namespace platform
