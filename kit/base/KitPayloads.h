#pragma once
// The payloads the list containers store: string lists and bitmaps, each compressed or as a
// sized payload (see KitLZRW.h). Bitmaps are Windows bitmap files.
#include "platform/Exception.h"
#include "platform/Stream.h"

#include <QImage>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

// A stored bitmap that is not a bitmap file the reader can load ("Bitmap image is not valid").
class EInvalidGraphic : public platform::Exception {
public:
    EInvalidGraphic() : Exception("Bitmap image is not valid") {}
};

// The list's text (each line followed by CR LF, UTF-8).
std::vector<std::uint8_t> KitStringListPayload(const QStringList& list);
// Lines end at CR LF, CR or LF; a final line break adds no empty line.
QStringList KitStringListOfPayload(std::span<const std::uint8_t> payload);
void KitSaveStringList(platform::Stream& stream, const QStringList& list, bool compressed);
void KitLoadStringList(platform::Stream& stream, QStringList& list, bool compressed);

// A bitmap file of the colour code's depth (nothing for a null bitmap). colorCode: -1 or 0 the
// bitmap's own depth, 2 one bit, 16 four bits, 256 eight bits per pixel; a monochrome bitmap is
// always stored compressed with code 2.
std::vector<std::uint8_t> KitBitmapPayload(const QImage& bitmap, bool compressed, int colorCode);
// Raises EInvalidGraphic when the payload is no loadable bitmap file (an empty one gives a null image).
QImage KitBitmapOfPayload(std::span<const std::uint8_t> payload);
void KitSaveBitmap(platform::Stream& stream, const QImage& bitmap, bool compressed, int colorCode);
void KitLoadBitmap(platform::Stream& stream, QImage& bitmap, bool compressed);
