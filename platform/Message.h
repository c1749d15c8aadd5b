#pragma once
// Messages a worker posts to a window: the payload base, request generations and a Qt-free target.
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

namespace platform {

// Base of the objects a posted message carries in place of lParam; the receiver takes ownership.
class MessagePayload {
public:
    virtual ~MessagePayload() = default;
};

// A payload that is one value (a percent, an image).
template <class T>
class ValuePayload : public MessagePayload {
public:
    explicit ValuePayload(T value) : Value(std::move(value)) {}
    T Value;
};

// Numbers the requests of one receiver: a result stamped with an older generation is stale.
class GenerationCounter {
public:
    std::uint64_t Current() const { return value_.load(std::memory_order_acquire); }
    // Starts a new request and returns its generation; results of earlier ones become stale.
    std::uint64_t Next() { return value_.fetch_add(1, std::memory_order_acq_rel) + 1; }
    bool IsCurrent(std::uint64_t generation) const { return generation == Current(); }

private:
    std::atomic<std::uint64_t> value_{0};
};

// Where a worker posts to without knowing the toolkit. Post never blocks and may be called from
// any thread; the payload is freed if the message is never delivered.
class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    virtual void Post(int msg, std::intptr_t wParam, std::unique_ptr<MessagePayload> payload,
                      std::uint64_t generation) = 0;
};

} // namespace platform
