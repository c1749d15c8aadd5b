#include "image/qt/PGClipboard.h"

#include "image/qt/PGDraw.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

bool ClipboardHasBitmap() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void CopyToClipboard(TPixelGraphic& Graphic) {
    // The desktop's clipboard carries images; Qt offers them to other programs in their formats.
    QGuiApplication::clipboard()->setImage(PGToQImage(Graphic));
}

namespace {
// Transparent parts become white: other programs leave the colour of fully transparent pixels
// undefined, and a white page is what they show behind them.
QImage OverWhite(const QImage& image) {
    if (!image.hasAlphaChannel()) return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter p(&flat);
    p.drawImage(0, 0, image);
    return flat;
}
} // namespace

void PasteFromClipboard(TPixelGraphic& Graphic) {
    const QImage image = ClipboardHasBitmap() ? OverWhite(QGuiApplication::clipboard()->image()) : QImage();
    if (image.isNull()) {
        Graphic.LoadFromClipboardFormat(1 /* text or anything else */, nullptr, 0);
        return;
    }
    const std::vector<std::uint8_t> dib = PackedDIBFromQImage(image);
    Graphic.LoadFromClipboardFormat(TPixelGraphic::CF_DIB, dib.data(), dib.size());
}
