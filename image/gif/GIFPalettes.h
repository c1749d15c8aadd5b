#pragma once
// Fixed palettes of the GIF module and the platform's standard palettes.
#include "image/gif/GIFBitmap.h"

TGIFPalette CreateCubePalette216();      // entry r*36 + g*6 + b = (r*51, g*51, b*51)
TGIFPalette CreateGray256Palette();
TGIFPalette CreateBlackWhitePalette();
TGIFPalette CreateGray4Palette();        // 0, 128, 192, 255
TGIFPalette CreateScreenHalftonePalette();

// The system's default palette: 20 static colours, ten dark ones, then ten light ones.
const TGIFPalette& DefaultPalette20();
// The 16-colour system palette used when a frame has no palette of its own.
const TGIFPalette& SystemPalette16();
