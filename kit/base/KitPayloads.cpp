/*
 * Turns string lists and bitmaps into byte payloads and back, and stores them with KitWritePayload
 * and KitReadPayload. Saving builds the payload and writes it either compressed or sized. Loading
 * reads the payload into a memory stream and parses its bytes. Lists travel as UTF-8 text. Bitmaps
 * come from KitBitmapToDIB and are read back with Qt's BMP loader.
 */
#include "kit/base/KitPayloads.h"

#include "kit/base/KitDraw.h"
#include "kit/base/KitLZRW.h"

#include <QByteArray>

#include <climits>

namespace {

std::vector<std::uint8_t> BytesOf(const QByteArray& a) {
    const auto* data = reinterpret_cast<const std::uint8_t*>(a.constData());
    return {data, data + a.size()};
}

} // namespace

std::vector<std::uint8_t> KitStringListPayload(const QStringList& list) {
    QByteArray text;
    // Every line, the last one included, gets CR LF, so ["a","b"] becomes "a\r\nb\r\n".
    for (const QString& line : list) text += line.toUtf8() + "\r\n";
    return BytesOf(text);
}

QStringList KitStringListOfPayload(std::span<const std::uint8_t> payload) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(payload.data()), static_cast<qsizetype>(payload.size()));
    QStringList list;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        list.append(text.mid(start, i - start));
        // Treats CR LF as one break by skipping the LF. For "a\r\n\nb": the CR at 1 ends "a" and
        // skips to 2, the LF at 3 ends "", and "b" is left for after the loop.
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    // Text after the last break becomes the final line. A trailing break leaves start at the end,
    // so it adds no empty line.
    if (start < text.size()) list.append(text.mid(start));
    return list;
}

void KitSaveStringList(platform::Stream& stream, const QStringList& list, bool compressed) {
    KitWritePayload(stream, KitStringListPayload(list), compressed);
}

void KitLoadStringList(platform::Stream& stream, QStringList& list, bool compressed) {
    list = KitStringListOfPayload(KitReadPayload(stream, compressed).Data());
}

std::vector<std::uint8_t> KitBitmapPayload(const QImage& bitmap, bool compressed, int colorCode) {
    // A null bitmap gives an empty payload, which KitBitmapOfPayload turns back into a null image.
    if (bitmap.isNull()) return {};
    if (compressed && bitmap.depth() == 1) colorCode = 2;
    // The class library's own bitmap form is a bitmap file of the bitmap's own depth.
    if (colorCode == -1) colorCode = 0;
    return BytesOf(KitBitmapToDIB(bitmap, nullptr, colorCode));
}

QImage KitBitmapOfPayload(std::span<const std::uint8_t> payload) {
    QImage bitmap;
    if (payload.empty()) return bitmap;
    // A payload longer than INT_MAX cannot be passed as loadFromData's int length, so it raises
    // the same error as an unreadable file.
    if (payload.size() > static_cast<std::size_t>(INT_MAX) ||
        !bitmap.loadFromData(payload.data(), static_cast<int>(payload.size()), "BMP"))
        throw EInvalidGraphic();
    return bitmap;
}

void KitSaveBitmap(platform::Stream& stream, const QImage& bitmap, bool compressed, int colorCode) {
    KitWritePayload(stream, KitBitmapPayload(bitmap, compressed, colorCode), compressed);
}

void KitLoadBitmap(platform::Stream& stream, QImage& bitmap, bool compressed) {
    bitmap = KitBitmapOfPayload(KitReadPayload(stream, compressed).Data());
}
