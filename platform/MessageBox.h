#pragma once
// Warning boxes raised from library code. The application installs a hook that shows a real
// box on the GUI thread; tests install their own answer. Without a hook the answer is OK.
#include <functional>
#include <string>

namespace platform {

enum class MsgBoxButtons { OK, OKCancel };
enum class MsgBoxResult { OK, Cancel };

using MessageBoxHook = std::function<MsgBoxResult(const std::string& text, const std::string& caption, MsgBoxButtons)>;

MsgBoxResult ShowMessageBox(const std::string& text, const std::string& caption, MsgBoxButtons buttons);
// Returns the previous hook.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);

} // namespace platform
