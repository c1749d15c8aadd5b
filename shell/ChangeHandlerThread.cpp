// The change watcher: inotify read by one worker that polls the descriptor, the mount table when
// a slot asks for it, and an eventfd through which commands wake it.
#include "shell/ChangeHandlerThread.h"

#include "platform/qt/PostMessage.h"
#include "platform/shell/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::shell::Inotify;

namespace {

// How long Send waits for the worker to run a command; after that the command is marked cancelled
// and Send reports failure.
constexpr auto kCommandWait = std::chrono::milliseconds(2000);
// Folders one subtree watch may cover; more make the folder unwatchable.
constexpr std::size_t kMaxSubtreeFolders = 8192;
// A slot posts at most once per interval, so a burst of changes costs its receiver a few posts.
constexpr auto kQuietInterval = std::chrono::milliseconds(50);

} // namespace

// Posts go to owner through a target this object owns; a null owner leaves target_ null, and Fire
// then posts nothing.
TChangeHandlerThread::TChangeHandlerThread(QObject* owner, int message, int capacity)
    : TChangeHandlerThread(owner ? std::make_unique<platform::QObjectMessageTarget>(owner) : nullptr, nullptr, message, capacity) {}

TChangeHandlerThread::TChangeHandlerThread(platform::MessageTarget* target, int message, int capacity)
    : TChangeHandlerThread(nullptr, target, message, capacity) {}

// Capacity is raised to at least 2 because AddToSlot keeps one slot free, so with capacity 2
// exactly one slot can be live. The eventfd is non-blocking, so Wake's write never blocks.
TChangeHandlerThread::TChangeHandlerThread(std::unique_ptr<platform::MessageTarget> ownTarget, platform::MessageTarget* target,
                                           int message, int capacity)
    : ownTarget_(std::move(ownTarget)), target_(ownTarget_ ? ownTarget_.get() : target), message_(message),
      capacity_(capacity < 2 ? 2 : capacity), wakeFd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      slots_(static_cast<std::size_t>(capacity_)) {
    // Last: the worker reads the members from its first moment.
    Resume();
}

// Quit is queued behind any pending commands and makes the worker return when it reaches it. The
// descriptors are closed only after WaitFor, since the worker polls them until then.
TChangeHandlerThread::~TChangeHandlerThread() {
    auto quit = std::make_shared<Command>();
    quit->op = Op::Quit;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(quit);
    }
    Wake();
    WaitFor();
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (mountsFd_ >= 0) ::close(mountsFd_);
}

// Adds one to the eventfd counter. Several wakes before the worker reads collapse into one
// readable event, and the worker then drains the whole queue.
void TChangeHandlerThread::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// The mutex is dropped around Wake so the worker can take it to run the queue. cancelled is set
// under the mutex the worker holds while it runs commands, so an Add that runs after a timeout
// sees the flag and drops its watches instead of filling a slot no caller knows of.
bool TChangeHandlerThread::Send(const std::shared_ptr<Command>& command) {
    std::unique_lock lock(mutex_);
    queue_.push_back(command);
    lock.unlock();
    Wake();
    lock.lock();
    if (doneCv_.wait_for(lock, kCommandWait, [&] { return command->done; })) return true;
    command->cancelled = true;
    return false;
}

// Walks breadth-first, watching each folder on the root's device without following symlinks. It
// fails when the root cannot be stat'ed or watched, when inotify runs out of watches (ENOSPC), or
// before an 8193rd folder; the descriptors added so far stay in wds for the caller.
bool TChangeHandlerThread::WatchTree(const std::string& folder, unsigned filter, std::vector<int>& wds,
                                     std::map<int, std::string>& paths) {
    struct stat root {};
    if (::stat(folder.c_str(), &root) != 0) return false;
    std::deque<std::string> pending{folder};
    while (!pending.empty()) {
        const std::string dir = pending.front();
        pending.pop_front();
        if (wds.size() >= kMaxSubtreeFolders) return false;
        int err = 0;
        const int wd = inotify_.AddWatch(dir, filter, err);
        if (wd < 0) {
            if (dir == folder || err == ENOSPC) return false;
            continue; // an unreadable subfolder stays unwatched
        }
        wds.push_back(wd);
        paths[wd] = dir;
        std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
        if (!d) continue;
        while (const dirent* e = ::readdir(d.get())) {
            const std::string name = e->d_name;
            // Entries of type DT_UNKNOWN are kept for the fstatat check, since some file systems
            // leave d_type unfilled.
            if (name == "." || name == ".." || (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN)) continue;
            struct stat st {};
            if (::fstatat(::dirfd(d.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode) &&
                st.st_dev == root.st_dev)
                pending.push_back(platform::shell::JoinPath(dir, name));
        }
    }
    return true;
}

bool TChangeHandlerThread::AddWatch(const std::string& path, unsigned filter, int& slot, bool subtree) {
    return Add(path, filter, {}, slot, subtree);
}

bool TChangeHandlerThread::AddEntryWatch(const std::string& folder, const std::string& name, int& slot) {
    return Add(folder, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME, name, slot, false);
}

// Watches are made on the calling thread and handed to the worker in the command. A partly failed
// walk is still sent with discard set, so the worker removes the descriptors no other slot shares.
// With no descriptors at all, nothing is sent, and slot stays -1 on every failure.
bool TChangeHandlerThread::Add(const std::string& path, unsigned filter, const std::string& name, int& slot, bool subtree) {
    slot = -1;
    if (path.empty() || !inotify_.Valid()) return false;
    auto command = std::make_shared<Command>();
    command->op = Op::Add;
    command->filter = filter;
    command->subtree = subtree;
    command->name = name;
    bool watched;
    if (subtree) {
        watched = WatchTree(path, filter, command->wds, command->paths);
    } else {
        int err = 0;
        const int wd = inotify_.AddWatch(path, filter, err);
        watched = wd >= 0;
        if (watched) command->wds.push_back(wd);
    }
    command->discard = !watched;
    if (command->wds.empty()) return false;
    if (!Send(command) || !watched) return false;
    slot = command->result;
    return slot != -1;
}

// No inotify watch is made here. The worker opens the mount table when it adds the slot and
// refuses the slot if the open fails.
bool TChangeHandlerThread::AddMountWatch(int& slot) {
    auto command = std::make_shared<Command>();
    command->op = Op::Add;
    command->mounts = true;
    slot = -1;
    if (!Send(command)) return false;
    slot = command->result;
    return slot != -1;
}

// Returns true once the worker has run the command, even for a slot that is out of range or
// already free, which FreeSlot ignores.
bool TChangeHandlerThread::RemoveSlot(int slot) {
    auto command = std::make_shared<Command>();
    command->op = Op::RemoveOne;
    command->slot = slot;
    return Send(command);
}

bool TChangeHandlerThread::RemoveAll() {
    auto command = std::make_shared<Command>();
    command->op = Op::RemoveAll;
    return Send(command);
}

// inotify hands back the same descriptor when a path is watched again, so one wd can belong to
// several slots. The kernel watch is removed only when its last slot lets go.
void TChangeHandlerThread::Unmap(int wd, int slot) {
    const auto it = wdSlots_.find(wd);
    if (it == wdSlots_.end()) return;
    it->second.erase(slot);
    if (!it->second.empty()) return;
    wdSlots_.erase(it);
    wdPaths_.erase(wd);
    inotify_.RemoveWatch(wd);
}

// Resetting the slot and its throttle state lets a reused index start fresh. The mount table is
// closed once no slot watches mounts.
void TChangeHandlerThread::FreeSlot(int slot) {
    if (slot < 0 || slot >= capacity_) return;
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    for (int wd : s.wds) Unmap(wd, slot);
    const bool mounts = s.mounts;
    s = Slot();
    held_.erase(slot);
    lastPost_.erase(slot);
    if (mounts && mountsFd_ >= 0 && std::none_of(slots_.begin(), slots_.end(), [](const Slot& o) { return o.mounts; })) {
        ::close(mountsFd_);
        mountsFd_ = -1;
    }
}

// At most capacity_ - 1 slots are ever live: with capacity 4, a fourth Add finds live at 3 and is
// refused. The first free index is the one taken.
void TChangeHandlerThread::AddToSlot(Command& command) {
    int live = 0, free = -1;
    for (int i = 0; i < capacity_; ++i) {
        if (slots_[static_cast<std::size_t>(i)].used) ++live;
        else if (free < 0) free = i;
    }
    // The mount table is read from the worker's poll; it is opened with its first slot.
    if (command.mounts && !command.cancelled && mountsFd_ < 0) mountsFd_ = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (command.discard || command.cancelled || free < 0 || live >= capacity_ - 1 || (command.mounts && mountsFd_ < 0)) {
        // No place: the watches go at once unless another slot shares them.
        for (int wd : command.wds)
            if (!wdSlots_.count(wd)) inotify_.RemoveWatch(wd);
        command.result = -1;
        return;
    }
    Slot& s = slots_[static_cast<std::size_t>(free)];
    s.used = true;
    s.filter = command.filter;
    s.subtree = command.subtree;
    s.name = command.name;
    s.mounts = command.mounts;
    for (int wd : command.wds) {
        s.wds.insert(wd);
        wdSlots_[wd].insert(free);
    }
    wdPaths_.insert(command.paths.begin(), command.paths.end());
    command.result = free;
}

// RemoveAll advances the generation first, so every post made before it carries an older
// generation than any post made after.
void TChangeHandlerThread::RunCommand(Command& command) {
    switch (command.op) {
    case Op::Add:
        AddToSlot(command);
        break;
    case Op::RemoveOne:
        FreeSlot(command.slot);
        break;
    case Op::RemoveAll:
        generation_.Next();
        for (int i = 0; i < capacity_; ++i) FreeSlot(i);
        break;
    case Op::Quit:
        break;
    }
}

// Slots to post are gathered in a set so that each fires at most once per batch. A queue overflow
// means events were lost, so every live slot fires.
void TChangeHandlerThread::HandleEvents(const std::vector<Inotify::Event>& events) {
    std::set<int> fire;
    for (const Inotify::Event& e : events) {
        if (e.mask & IN_Q_OVERFLOW) {
            for (int i = 0; i < capacity_; ++i)
                if (slots_[static_cast<std::size_t>(i)].used) fire.insert(i);
            continue;
        }
        const auto it = wdSlots_.find(e.wd);
        if (it == wdSlots_.end()) continue;
        // Copied because the code below erases from and inserts into wdSlots_ while it walks the
        // owners.
        const std::set<int> owners = it->second;
        if (e.mask & (IN_DELETE_SELF | IN_UNMOUNT | IN_IGNORED)) {
            // The folder is gone: say so once (unless only the kernel's farewell came), then keep
            // the slots reserved without a watch until their owners free them.
            if (!(e.mask & IN_IGNORED)) fire.insert(owners.begin(), owners.end());
            for (int slot : owners) slots_[static_cast<std::size_t>(slot)].wds.erase(e.wd);
            wdSlots_.erase(e.wd);
            wdPaths_.erase(e.wd);
            continue;
        }
        for (int slot : owners) {
            const Slot& s = slots_[static_cast<std::size_t>(slot)];
            if (Inotify::Matches(e, s.filter) && (s.name.empty() || e.name == s.name)) fire.insert(slot);
            // A folder created in or moved into a watched subtree is walked, and its watches are
            // added to this slot, so the subtree keeps covering new branches.
            if (s.subtree && (e.mask & IN_ISDIR) && (e.mask & (IN_CREATE | IN_MOVED_TO)) && wdPaths_.count(e.wd)) {
                std::vector<int> wds;
                std::map<int, std::string> paths;
                WatchTree(platform::shell::JoinPath(wdPaths_[e.wd], e.name), s.filter, wds, paths);
                for (int wd : wds) {
                    slots_[static_cast<std::size_t>(slot)].wds.insert(wd);
                    wdSlots_[wd].insert(slot);
                }
                wdPaths_.insert(paths.begin(), paths.end());
            }
        }
    }
    const auto now = std::chrono::steady_clock::now();
    for (int slot : fire) Fire(slot, now);
}

void TChangeHandlerThread::HandleMountChange() {
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < capacity_; ++i)
        if (slots_[static_cast<std::size_t>(i)].mounts) Fire(i, now);
}

// Throttles each slot. After a post at 0 ms, a change at 20 ms is held; PostDue then has poll wait
// 30 ms and posts it at 50 ms.
void TChangeHandlerThread::Fire(int slot, std::chrono::steady_clock::time_point now) {
    const auto last = lastPost_.find(slot);
    if (last != lastPost_.end() && now - last->second < kQuietInterval) {
        held_.insert(slot);
        return;
    }
    lastPost_[slot] = now;
    if (target_) target_->Post(message_, slot, nullptr, generation_.Current());
}

// Posts the held slots whose quiet interval has passed. Returns the milliseconds until the next
// one is due, rounded up so poll does not wake early, or -1 when nothing is held, which makes poll
// wait without limit.
int TChangeHandlerThread::PostDue(std::chrono::steady_clock::time_point now) {
    int timeout = -1;
    for (auto it = held_.begin(); it != held_.end();) {
        const auto due = lastPost_[*it] + kQuietInterval;
        if (due <= now) {
            const int slot = *it;
            it = held_.erase(it);
            Fire(slot, now);
            continue;
        }
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
        timeout = timeout < 0 ? static_cast<int>(wait) : std::min(timeout, static_cast<int>(wait));
        ++it;
    }
    return timeout;
}

// Each turn runs commands first, then inotify events, then mount changes. mountsFd_ is read again
// every turn because a command may open or close it.
void TChangeHandlerThread::Execute() {
    // The mount table tells of a change by POLLPRI (with POLLERR) once per change; it is always
    // readable, so POLLIN is not asked for. Without a mount slot its descriptor is -1, which poll skips.
    pollfd fds[3] = {{wakeFd_, POLLIN, 0}, {inotify_.Fd(), POLLIN, 0}, {-1, POLLPRI, 0}};
    std::vector<Inotify::Event> events;
    for (;;) {
        const int timeout = PostDue(std::chrono::steady_clock::now());
        fds[2].fd = mountsFd_;
        if (::poll(fds, 3, timeout) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
            std::unique_lock lock(mutex_);
            // Every queued command runs under the mutex, and done is set there too; waiters are
            // woken once the batch is through.
            while (!queue_.empty()) {
                const auto command = queue_.front();
                queue_.pop_front();
                if (command->op == Op::Quit) return;
                RunCommand(*command);
                command->done = true;
            }
            lock.unlock();
            doneCv_.notify_all();
        }
        if (fds[1].revents & POLLIN)
            while (inotify_.ReadBatch(events)) HandleEvents(events);
        if (fds[2].revents & (POLLPRI | POLLERR)) HandleMountChange();
    }
}
