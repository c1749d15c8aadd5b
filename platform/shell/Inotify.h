#pragma once
// A thin owner of one inotify descriptor: watches folders for name, attribute and content
// changes and reads events in batches. Adding and removing watches is safe from any thread;
// reading belongs to one thread.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::shell {

// Windows notify-filter bits and the inotify events each asks for.
constexpr unsigned FILE_NOTIFY_CHANGE_FILE_NAME = 0x1;
constexpr unsigned FILE_NOTIFY_CHANGE_DIR_NAME = 0x2;
constexpr unsigned FILE_NOTIFY_CHANGE_ATTRIBUTES = 0x4;
constexpr unsigned FILE_NOTIFY_CHANGE_SIZE = 0x8;
constexpr unsigned FILE_NOTIFY_CHANGE_LAST_WRITE = 0x10;

class Inotify {
public:
    struct Event {
        int wd;
        std::uint32_t mask;
        std::string name;
    };

    Inotify();
    ~Inotify();
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    bool Valid() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    // Watches a folder for what filter asks (added to what the folder's watch already has);
    // returns the watch (one per folder), or -1 with err set.
    int AddWatch(const std::string& path, unsigned filter, int& err);
    void RemoveWatch(int wd);
    // Reads what is queued, up to 64 KiB; false when nothing was (the descriptor does not block).
    bool ReadBatch(std::vector<Event>& events);
    // Whether an event concerns a slot with this filter.
    static bool Matches(const Event& e, unsigned filter);

private:
    int fd_ = -1;
};

} // namespace platform::shell
