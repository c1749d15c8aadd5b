#include "kit/base/KitPayloads.h"

#include "kit/base/KitDraw.h"
#include "kit/base/KitLZRW.h"

#include <QByteArray>

namespace {

std::span<const std::uint8_t> BytesOf(const QByteArray& a) {
    return {reinterpret_cast<const std::uint8_t*>(a.constData()), static_cast<std::size_t>(a.size())};
}

} // namespace

void KitSaveStringList(platform::Stream& stream, const QStringList& list, bool compressed) {
    QByteArray text;
    for (const QString& line : list) text += line.toUtf8() + "\r\n";
    KitWritePayload(stream, BytesOf(text), compressed);
}

void KitLoadStringList(platform::Stream& stream, QStringList& list, bool compressed) {
    const platform::MemoryStream payload = KitReadPayload(stream, compressed);
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(payload.Memory()),
                                           static_cast<qsizetype>(payload.Data().size()));
    list.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        list.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) list.append(text.mid(start));
}

void KitSaveBitmap(platform::Stream& stream, const QImage& bitmap, bool compressed, int colorCode) {
    if (compressed && bitmap.depth() == 1) colorCode = 2;
    // The class library's own bitmap form is a bitmap file of the bitmap's own depth.
    if (colorCode == -1) colorCode = 0;
    KitWritePayload(stream, BytesOf(bitmap.isNull() ? QByteArray() : KitBitmapToDIB(bitmap, nullptr, colorCode)),
                    compressed);
}

void KitLoadBitmap(platform::Stream& stream, QImage& bitmap, bool compressed) {
    const platform::MemoryStream payload = KitReadPayload(stream, compressed);
    bitmap = QImage();
    if (payload.Data().empty()) return;
    if (!bitmap.loadFromData(payload.Memory(), static_cast<int>(payload.Data().size()), "BMP")) throw EInvalidGraphic();
}
