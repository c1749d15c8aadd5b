#pragma once
// Screen facts for the image code.

namespace platform {

// Bits per pixel of the screen; QV_SCREEN_DEPTH overrides it.
int ScreenBitsPerPixel();

} // namespace platform
