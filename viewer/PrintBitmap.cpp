#include "viewer/PrintBitmap.h"

#include "image/qt/PGDraw.h"
#include "platform/Exception.h"

#include <QPainter>
#include <QPrinter>

void PrintBitmap(QPainter& Canvas, TPixelGraphic& Bitmap, int x, int y) {
    const QImage image = PGToQImage(Bitmap);
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Printing goes through PDF, which would otherwise store the pixels as JPEG.
    Canvas.setRenderHint(QPainter::LosslessImageRendering, true);
    // The paint engine keeps the picture once and scales it on the page: no copy nine times as big.
    Canvas.drawImage(QRect(x, y, 3 * image.width(), 3 * image.height()), image);
}

void PrintPicture(QPrinter& Printer, TPixelGraphic& Bitmap) {
    QPainter painter;
    if (!painter.begin(&Printer)) throw platform::Exception("No printer is available.");
    try {
        PrintBitmap(painter, Bitmap, 0, 0);
    } catch (...) {
        Printer.abort();
        painter.end();
        throw;
    }
    painter.end();
}
