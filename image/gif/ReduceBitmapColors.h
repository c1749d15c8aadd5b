#pragma once
// Turns a bitmap into a new 8-bit bitmap over one of eight palettes.
#include "image/gif/GIFBitmap.h"

#include <memory>

// Reduction: 0 an empty bitmap; 1 the 20 default colours; 2 the halftone palette; 3 four
// greys; 4 black and white; 5 256 greys; 6 the 216-colour cube; 7 an optimised palette of
// 2^ReductionBits colours (ReductionBits clamped to 1..8); 8 an optimised palette with the
// 20 system colours. DitherMode: 0 nearest colour, 1 Floyd-Steinberg, else no pixels.
std::unique_ptr<TGIFBitmap> ReduceBitmapColors(TGIFBitmap& Bitmap, int Reduction, int DitherMode, int ReductionBits);
