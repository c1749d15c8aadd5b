#pragma once
// Telling the user, in the first window, that settings will not outlast the session: a desktop
// user never reads the line a program prints on stderr.

namespace platform {

// When no folder of the home can hold the settings safely, says so once in a box: once for the
// life of the settings kept in the runtime folder (both programs share the telling), or at every
// start when they cannot be kept at all. Shown once the event loop runs, over the first window.
void TellWhenSettingsDoNotLast();

} // namespace platform
