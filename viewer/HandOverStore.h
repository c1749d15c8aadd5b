#pragma once
// The hand-over a second start leaves in the settings store when the first instance does not
// answer on its socket. "ToOpen" holds one command line, as every start reads and writes it;
// requests that come while it still holds one wait behind it in "ToOpenQueue", each ended by a
// NUL (the one character no file name holds). One value cannot hold several command lines: a reader that
// knows only "ToOpen" opens its whole text as one name. Such a reader opens the first request,
// and the rest wait until one that knows the queue runs.
#include <QString>
#include <QStringList>

// Leaves text for the first instance, after every text left before it. Raises, saying why, when
// the store cannot be written or is full.
void LeaveHandOver(const QString& text);
// Takes every text left, oldest first, emptying both values in the same locked update: each text
// is taken exactly once, whoever writes meanwhile. Empty when there is none, or when the store
// cannot be read or written (it warns once itself; a poll must not raise at every tick).
QStringList TakeHandOvers();
