#pragma once
// What the viewer's commands share: the guard every menu item, button and timer runs through
// (see platform/qt/Guarded.h), and the clipboard state the paste commands follow.
#include "platform/qt/Guarded.h"

#include <functional>

using platform::Guarded;
using platform::OnAboutToShow;
using platform::OnTriggered;

// Whether the clipboard holds an image. Asked of the clipboard once per change notice (a live
// query is a round trip to the clipboard's owner), and again on RefreshClipboardState, for
// display servers that send no notice.
bool ClipboardHoldsImage();
void RefreshClipboardState();
// Runs f (for as long as context lives) whenever the answer changes, so that the paste commands
// and their shortcuts follow at once.
void OnClipboardStateChange(QObject* context, std::function<void()> f);
