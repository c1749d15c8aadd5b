/*
 * Passes an item's warnings to its image, dropping them when it has none, and writes or checks the
 * single byte that ends a GIF.
 */
#include "image/gif/GIFItem.h"

#include "image/gif/GIFImage.h"
#include "image/gif/GIFStreamUtils.h"

void TGIFItem::Warning(TGIFSeverity Severity, const std::string& Text) {
    if (image_) image_->Warning(this, Severity, Text);
}

void TGIFTrailer::SaveToStream(platform::Stream& Stream) { WriteStreamByte(Stream, ';'); }

void TGIFTrailer::LoadFromStream(platform::Stream& Stream) {
    std::uint8_t b = 0;
    if (Stream.Read(&b, 1) != 1 || b != ';') Warning(TGIFSeverity::gsWarning, "Invalid Image trailer");
}
