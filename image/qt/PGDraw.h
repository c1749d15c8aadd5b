#pragma once
// Drawing a pixel image on Qt surfaces, and conversions between pixel images and QImage.
#include "image/PGraphic.h"

#include <QImage>
#include <QPainter>
#include <QRect>

// An upright copy: 1 bit as Mono, 4 and 8 bits as Indexed8 with the padded colour table,
// 24 bits as RGB32. Null for an empty graphic.
QImage PGToQImage(TPixelGraphic& Graphic);

// Stretches the whole image into Rect with nearest-neighbour sampling (no smoothing) and the
// given composition mode (the raster operation; Source copies). ForceBackground and the
// graphic's NoRealizePalette concern palette-managed displays and change nothing here.
void DrawToDC(TPixelGraphic& Graphic, QPainter& DC, const QRect& Rect, bool ForceBackground,
              QPainter::CompositionMode RasterOp = QPainter::CompositionMode_Source);
// DrawToDC(Canvas, Rect, True, the painter's composition mode).
void Draw(TPixelGraphic& Graphic, QPainter& Canvas, const QRect& Rect);

// The graphic from a QImage (as a BMP would carry it): 1 bit for Mono images, 8 bits for
// indexed ones, else 24 bits (alpha dropped). File gamma = DisplayGamma; fires Changed.
void LoadFromBitmap(TPixelGraphic& Graphic, const QImage& Bitmap);
// The QImage of the graphic (PGToQImage).
void SaveToBitmap(TPixelGraphic& Graphic, QImage& Bitmap);
// A packed DIB (BITMAPINFOHEADER, colour table, bits) of a QImage, as the clipboard carries it.
std::vector<std::uint8_t> PackedDIBFromQImage(const QImage& Image);
