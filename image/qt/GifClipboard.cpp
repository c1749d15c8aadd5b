/*
 * Puts a GIF on a Qt clipboard both as the raw image/gif stream and as a plain RGB image of the
 * bitmap AssignTo yields, and reads back either form. The bitmap's pixel bytes are in reverse
 * channel order to RGB888, so both directions swap bytes 0 and 2.
 */
#include "image/qt/GifClipboard.h"

#include "image/gif/GIFImage.h"

#include "platform/Stream.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <cstring>

void SaveGIFToMimeData(TGIFImage& Image, QMimeData& Data) {
    platform::MemoryStream s;
    Image.SaveToStream(s);
    Data.setData(GIFClipboardMimeType,
                 QByteArray(reinterpret_cast<const char*>(s.Memory()), static_cast<qsizetype>(s.Size())));
    TGIFBitmap first;
    // The plain image comes from the bitmap AssignTo produces.
    Image.AssignTo(first);
    QImage img(first.Width(), first.Height(), QImage::Format_RGB888);
    for (int y = 0; y < first.Height(); ++y) {
        const std::uint8_t* in = first.ScanLine(y);
        uchar* out = img.scanLine(y);
        for (int x = 0; x < first.Width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    Data.setImageData(img);
}

bool LoadGIFFromMimeData(TGIFImage& Image, const QMimeData& Data) {
    // The GIF stream is preferred, so every frame survives a round trip.
    if (Data.hasFormat(GIFClipboardMimeType)) {
        const QByteArray bytes = Data.data(GIFClipboardMimeType);
        platform::ByteViewStream s(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        Image.LoadFromStream(s);
        return true;
    }
    if (!Data.hasImage()) return false;
    // Any other image is converted to RGB888 and becomes the image's only content through Assign.
    const QImage img = qvariant_cast<QImage>(Data.imageData()).convertToFormat(QImage::Format_RGB888);
    TGIFBitmap bmp(img.width(), img.height(), TGIFPixelFormat::pf24bit);
    for (int y = 0; y < img.height(); ++y) {
        const uchar* in = img.constScanLine(y);
        std::uint8_t* out = bmp.ScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    Image.Assign(bmp);
    return true;
}

void SaveGIFToClipboard(TGIFImage& Image) {
    auto* data = new QMimeData;
    SaveGIFToMimeData(Image, *data);
    // The clipboard takes ownership of data.
    QGuiApplication::clipboard()->setMimeData(data);
}

bool LoadGIFFromClipboard(TGIFImage& Image) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && LoadGIFFromMimeData(Image, *data);
}
