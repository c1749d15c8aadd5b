#pragma once
// The display control's four 32 x 32 monochrome cursors. Made on first use: Qt cannot make
// cursors before the application object exists.
#include <QCursor>

const QCursor& PGPanCursor();     // open hand, hot spot (16, 12)
const QCursor& PGPanningCursor(); // closed hand, hot spot (16, 12)
const QCursor& PGCreateCursor();  // dashed cross with an open centre, hot spot (15, 15)
const QCursor& PGMoveCursor();    // four-way arrow, hot spot (16, 15)
