/*
 * Forwards each box to one process-wide hook kept under a mutex; the hook is copied under the lock
 * and called outside it, so a hook may itself call SetMessageBoxHook without deadlocking.
 */
#include "platform/MessageBox.h"

#include <mutex>

namespace platform {

namespace {
std::mutex g_mutex;
MessageBoxHook g_hook;
} // namespace

MsgBoxResult ShowMessageBox(const std::string& text, const std::string& caption, MsgBoxButtons buttons) {
    MessageBoxHook hook;
    {
        std::lock_guard lock(g_mutex);
        hook = g_hook;
    }
    return hook ? hook(text, caption, buttons) : MsgBoxResult::OK;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook) {
    std::lock_guard lock(g_mutex);
    std::swap(g_hook, hook);
    return hook;
}

} // namespace platform
