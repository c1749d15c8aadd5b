/*
 * Wraps one non-blocking inotify descriptor that the constructor opens. AddWatch turns Windows
 * notify-filter bits into an inotify mask and merges it into the folder's existing watch.
 * ReadBatch drains the queued records into Event values. Matches maps an event back to filter
 * bits, so a caller can route it to the watchers whose filter asks for it.
 */
#include "platform/shell/Inotify.h"

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform::shell {

namespace {

std::uint32_t MaskOf(unsigned filter) {
    // Name changes and the folder's own deletion or move are asked for whatever the filter is;
    // IN_ONLYDIR makes the watch fail on anything but a directory.
    std::uint32_t mask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) mask |= IN_ATTRIB;
    if (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) mask |= IN_MODIFY | IN_CLOSE_WRITE;
    return mask;
}

} // namespace

Inotify::Inotify() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}

Inotify::~Inotify() {
    if (fd_ >= 0) ::close(fd_);
}

int Inotify::AddWatch(const std::string& path, unsigned filter, int& err) {
    // IN_MASK_ADD ORs this mask into the folder's existing watch instead of replacing it, so two
    // filters on one folder keep both sets of events.
    const int wd = ::inotify_add_watch(fd_, path.c_str(), MaskOf(filter) | IN_MASK_ADD);
    err = wd < 0 ? errno : 0;
    return wd;
}

void Inotify::RemoveWatch(int wd) { ::inotify_rm_watch(fd_, wd); }

bool Inotify::ReadBatch(std::vector<Event>& events) {
    events.clear();
    alignas(inotify_event) char buffer[64 * 1024];
    ssize_t n;
    do n = ::read(fd_, buffer, sizeof buffer);
    while (n < 0 && errno == EINTR);
    // Both end of data (0) and EAGAIN on the non-blocking descriptor (-1) give false.
    if (n <= 0) return false;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back({e->wd, e->mask, e->len ? std::string(e->name) : std::string()});
        // Each record is a header plus len name bytes, so the next record starts right after the
        // name; the loop stops when a whole header no longer fits.
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
    return true;
}

bool Inotify::Matches(const Event& e, unsigned filter) {
    if (e.mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO))
        return (filter & ((e.mask & IN_ISDIR) ? FILE_NOTIFY_CHANGE_DIR_NAME : FILE_NOTIFY_CHANGE_FILE_NAME)) != 0;
    if (e.mask & IN_ATTRIB) return (filter & FILE_NOTIFY_CHANGE_ATTRIBUTES) != 0;
    if (e.mask & (IN_MODIFY | IN_CLOSE_WRITE)) return (filter & (FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE)) != 0;
    return false;
}

} // namespace platform::shell
