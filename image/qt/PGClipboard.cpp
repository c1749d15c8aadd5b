#include "image/qt/PGClipboard.h"

#include "image/qt/PGDraw.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

bool ClipboardHasBitmap() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasImage();
}

void CopyToClipboard(TPixelGraphic& Graphic) {
    // The desktop's clipboard carries images; Qt offers them to other programs in their formats.
    QGuiApplication::clipboard()->setImage(PGToQImage(Graphic));
}

void PasteFromClipboard(TPixelGraphic& Graphic) {
    const QImage image = ClipboardHasBitmap() ? QGuiApplication::clipboard()->image() : QImage();
    if (image.isNull()) {
        Graphic.LoadFromClipboardFormat(1 /* text or anything else */, nullptr, 0);
        return;
    }
    const std::vector<std::uint8_t> dib = PackedDIBFromQImage(image);
    Graphic.LoadFromClipboardFormat(TPixelGraphic::CF_DIB, dib.data(), dib.size());
}
