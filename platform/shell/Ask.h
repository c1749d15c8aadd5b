#pragma once
// Questions the verbs and file operations put to the user (confirmations, name clashes), with a
// hook that tests replace. Main thread only.
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace platform::shell {

// Shows text with one button per entry of buttons and returns the index of the one pressed
// (escape or closing gives the last). Button texts may carry '&' mnemonics.
int Ask(QWidget* window, const QString& text, const QStringList& buttons, int defaultButton = 0);
// Shows an error (a box with OK).
void ShowError(QWidget* window, const QString& text);

// Shows a popup menu of items (an empty text is a separator) at the cursor and returns the index
// chosen, -1 when none; the entry defaultItem is shown bold.
int AskPopup(QWidget* window, const QStringList& items, int defaultItem);

using AskHook = std::function<int(const QString& text, const QStringList& buttons, int defaultButton)>;
// Replaces the dialog; returns the previous hook (an empty hook restores the dialog).
AskHook SetAskHook(AskHook hook);
using PopupHook = std::function<int(const QStringList& items, int defaultItem)>;
PopupHook SetPopupHook(PopupHook hook);

} // namespace platform::shell
