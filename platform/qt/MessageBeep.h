#pragma once
// The system beep of refused keys, behind a replaceable hook so that tests can count beeps.
#include <functional>

namespace platform {

void MessageBeep();
using MessageBeepHook = std::function<void()>;
// An empty hook restores QApplication::beep; returns the previous hook.
MessageBeepHook SetMessageBeepHook(MessageBeepHook hook);

} // namespace platform
