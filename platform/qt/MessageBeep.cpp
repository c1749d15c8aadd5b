/*
 * Beeps through a process-wide hook when one is set, otherwise through QApplication::beep;
 * SetMessageBeepHook swaps hooks.
 */
#include "platform/qt/MessageBeep.h"

#include <QApplication>

namespace platform {

namespace {
MessageBeepHook& Hook() {
    static MessageBeepHook hook;
    return hook;
}
} // namespace

void MessageBeep() {
    if (Hook()) Hook()();
    else QApplication::beep();
}

MessageBeepHook SetMessageBeepHook(MessageBeepHook hook) { return std::exchange(Hook(), std::move(hook)); }

} // namespace platform
