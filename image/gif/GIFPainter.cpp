#include "image/gif/GIFImage.h"

void TGIFImage::StopDraw() {}
void TGIFImage::Draw(const TGIFCanvas&, const TRect&) {}
