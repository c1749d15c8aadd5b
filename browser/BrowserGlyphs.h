#pragma once
// The pictures of the browser's speed buttons and its program icon, drawn at run time.
#include <QIcon>

// "largeicons", "smallicons", "list", "details", "previous", "next", "zoomout", "zoomin" and
// "browser" (the program icon); a null icon for other names. Qt derives the disabled look.
QIcon BrowserGlyph(const char* name);
