#pragma once
// An event a thread can wait on (through the GIF clock), set from any thread.
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TGIFEvent {
public:
    explicit TGIFEvent(bool AutoReset = true) : autoReset_(AutoReset) {}
    void Set();
    void Reset();
    // From now on every wait returns at once (a stop request).
    void Cancel();
    // True when set within TimeoutMs (negative: no limit); an auto-reset event is then cleared.
    bool WaitFor(std::int64_t TimeoutMs);

private:
    std::mutex lock_;
    std::condition_variable cv_;
    bool set_ = false;
    bool autoReset_;
    bool cancelled_ = false;
};
