#pragma once
// The folder change watcher: numbered slots of watched folders (or of the mount table), served by
// one worker thread that posts the owner a message (wParam = slot index) when a slot's folder
// changes. The worker never touches the owner; commands reach it through a queue and each waits
// at most 2000 ms.
#include "platform/Message.h"
#include "platform/Thread.h"
#include "platform/shell/Inotify.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QObject;

using platform::shell::FILE_NOTIFY_CHANGE_ATTRIBUTES;
using platform::shell::FILE_NOTIFY_CHANGE_DIR_NAME;
using platform::shell::FILE_NOTIFY_CHANGE_FILE_NAME;

class TChangeHandlerThread : public platform::Thread {
public:
    // Posts message (QEvent::User + message) to owner; capacity slots, at most capacity - 1 live.
    TChangeHandlerThread(QObject* owner, int message, int capacity = 64);
    // For owners without Qt: posts through target (not owned; may be null).
    TChangeHandlerThread(platform::MessageTarget* target, int message, int capacity = 64);
    // Quits and joins the worker, then closes every watch.
    ~TChangeHandlerThread() override;

    // Watches path (with its subfolders on the same volume when subtree) for the changes filter
    // names; false for an empty or unwatchable path, a full slot list or a worker late by 2 s.
    bool AddWatch(const std::string& path, unsigned filter, int& slot, bool subtree);
    // Watches folder for the entry name alone: made, deleted, renamed to or from (and the folder
    // gone), for a folder where something awaited may appear.
    bool AddEntryWatch(const std::string& folder, const std::string& name, int& slot);
    // Posts the slot when a file system is mounted or unmounted.
    bool AddMountWatch(int& slot);
    // Frees one slot (command 1).
    bool RemoveSlot(int slot);
    // Frees every slot; posts queued before stay stale (see Generation).
    bool RemoveAll();
    // The generation posts carry; RemoveAll starts a new one, so receivers drop older posts.
    std::uint64_t Generation() const { return generation_.Current(); }
    int Capacity() const { return capacity_; }

protected:
    void Execute() override;

private:
    enum class Op { Add, RemoveOne, RemoveAll, Quit };
    struct Command {
        Op op;
        std::vector<int> wds;      // Add: the watches made on the caller's thread
        std::map<int, std::string> paths; // Add with subtree: watch -> folder
        unsigned filter = 0;
        bool subtree = false;
        std::string name;          // Add: only this entry's events
        bool mounts = false;       // Add: the mount table, no watches
        bool discard = false;      // Add: only drop the watches (failed or late)
        int slot = -1;
        bool done = false;
        bool cancelled = false;
        int result = -1;
    };
    struct Slot {
        bool used = false;
        unsigned filter = 0;
        bool subtree = false;
        std::string name;
        bool mounts = false;
        std::set<int> wds;
    };

    // Both public constructors end here, so that every member is set before the worker starts.
    TChangeHandlerThread(std::unique_ptr<platform::MessageTarget> ownTarget, platform::MessageTarget* target, int message,
                         int capacity);
    bool Send(const std::shared_ptr<Command>& command);
    bool Add(const std::string& path, unsigned filter, const std::string& name, int& slot, bool subtree);
    void Wake();
    void RunCommand(Command& command);
    void AddToSlot(Command& command);
    void FreeSlot(int slot);
    void Unmap(int wd, int slot);
    void HandleEvents(const std::vector<platform::shell::Inotify::Event>& events);
    void HandleMountChange();
    // Posts slot now, or once when its quiet interval ends if it posted a moment ago.
    void Fire(int slot, std::chrono::steady_clock::time_point now);
    // Posts the held slots whose interval has ended; returns the poll time-out to the next one.
    int PostDue(std::chrono::steady_clock::time_point now);
    // Watches folder and its subfolders on the same device (at most the folder limit).
    bool WatchTree(const std::string& folder, unsigned filter, std::vector<int>& wds, std::map<int, std::string>& paths);

    std::unique_ptr<platform::MessageTarget> ownTarget_;
    platform::MessageTarget* target_;
    int message_;
    int capacity_;
    platform::shell::Inotify inotify_;
    int wakeFd_ = -1;
    platform::GenerationCounter generation_;

    std::mutex mutex_;
    std::condition_variable doneCv_;
    std::deque<std::shared_ptr<Command>> queue_;

    // Worker-only state.
    std::vector<Slot> slots_;
    std::map<int, std::set<int>> wdSlots_;
    std::map<int, std::string> wdPaths_;
    std::map<int, std::chrono::steady_clock::time_point> lastPost_;
    std::set<int> held_;
    int mountsFd_ = -1; // /proc/self/mounts while a slot watches it
};
