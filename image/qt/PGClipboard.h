#pragma once
// Clipboard exchange of pixel images as device-independent bitmaps (GUI thread only).
#include "image/PGraphic.h"

// True when the clipboard holds an image.
bool ClipboardHasBitmap();
// Puts the graphic on the clipboard (the packed DIB becomes an image other programs read).
void CopyToClipboard(TPixelGraphic& Graphic);
// Loads the clipboard's image as a packed DIB, transparent parts over white;
// EPGUnknownClipboardFormat when it holds none.
void PasteFromClipboard(TPixelGraphic& Graphic);
