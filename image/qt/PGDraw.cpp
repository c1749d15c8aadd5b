/*
 * Converts pixel graphics to QImage for painting and the clipboard, and turns a QImage back into a
 * pixel graphic through a packed DIB. PGToQImage flushes any due canvas drawing before it reads
 * scanlines, and both drawing entry points go through it. PackedDIBFromQImage writes the header,
 * colour table and bottom-up rows that a clipboard paste passes on directly, and that
 * LoadFromBitmap wraps in a BMP file header before streaming it into the graphic.
 */
#include "image/qt/PGDraw.h"

#include "image/FileFormatReaderWriter.h"

#include <cstring>

namespace {

// Converts the first count palette entries to opaque QRgb values; callers pass 2, 16 or 256 by
// pixel format.
QList<QRgb> ColorTable(const TPixelGraphic& g, int count) {
    QList<QRgb> table(count);
    const TColor* t = g.GetColorTable();
    for (int i = 0; i < count; ++i) table[i] = qRgb(GetRValue(t[i]), GetGValue(t[i]), GetBValue(t[i]));
    return table;
}

// Little-endian appends, as the DIB and BMP headers store their fields.
void PutLE16(std::vector<std::uint8_t>& b, std::uint32_t v) {
    b.push_back(std::uint8_t(v));
    b.push_back(std::uint8_t(v >> 8));
}
void PutLE32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    PutLE16(b, v);
    PutLE16(b, v >> 16);
}

} // namespace

QImage PGToQImage(TPixelGraphic& Graphic) {
    if (Graphic.GetEmpty()) return QImage();
    // Pending canvas drawing must reach the store before its scanlines are copied, or the copy
    // misses it.
    Graphic.FlushCanvasIfDue();
    const int w = Graphic.GetWidth(), h = Graphic.GetHeight();
    switch (Graphic.GetPixelFormat()) {
    case pf1Bit: {
        QImage img(w, h, QImage::Format_Mono);
        img.setColorTable(ColorTable(Graphic, 2));
        for (int y = 0; y < h; ++y) std::memcpy(img.scanLine(y), Graphic.GetScanLine(y), std::size_t((w + 7) / 8));
        return img;
    }
    case pf4Bit:
    case pf8Bit: {
        QImage img(w, h, QImage::Format_Indexed8);
        img.setColorTable(ColorTable(Graphic, Graphic.GetPixelFormat() == pf8Bit ? 256 : 16));
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = Graphic.GetScanLine(y);
            uchar* dst = img.scanLine(y);
            // In 4-bit rows each byte holds two pixels, the even x in the high nibble: byte 0xA3
            // gives x=0 → 10 and x=1 → 3.
            if (Graphic.GetPixelFormat() == pf8Bit) std::memcpy(dst, src, std::size_t(w));
            else
                for (int x = 0; x < w; ++x) dst[x] = uchar((x & 1) ? src[x >> 1] & 0x0F : src[x >> 1] >> 4);
        }
        return img;
    }
    default: {
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* src = Graphic.GetScanLine(y);
            QRgb* dst = reinterpret_cast<QRgb*>(img.scanLine(y));
            // The 24-bit store keeps each pixel as blue, green, red bytes, so src[2] is red.
            for (int x = 0; x < w; ++x, src += 3) dst[x] = qRgb(src[2], src[1], src[0]);
        }
        return img;
    }
    }
}

void DrawToDC(TPixelGraphic& Graphic, QPainter& DC, const QRect& Rect, bool, QPainter::CompositionMode RasterOp) {
    // A zero-sized or empty graphic draws nothing, which also avoids drawing PGToQImage's null
    // result.
    if (Graphic.GetWidth() == 0 || Graphic.GetHeight() == 0 || Graphic.GetEmpty()) return;
    const QImage img = PGToQImage(Graphic);
    // save and restore hand the caller's painter back with its own composition mode and smoothing
    // hint.
    DC.save();
    DC.setRenderHint(QPainter::SmoothPixmapTransform, false);
    DC.setCompositionMode(RasterOp);
    DC.drawImage(Rect, img);
    DC.restore();
}

void Draw(TPixelGraphic& Graphic, QPainter& Canvas, const QRect& Rect) {
    DrawToDC(Graphic, Canvas, Rect, true, Canvas.compositionMode());
}

std::vector<std::uint8_t> PackedDIBFromQImage(const QImage& Image) {
    QImage img = Image;
    int bits = 24;
    // MonoLSB is converted to Mono because DIB bits run from the most significant bit, as Mono's
    // do; indexed images keep their bytes and table, and everything else becomes RGB32 and is
    // written as 24 bits.
    if (img.format() == QImage::Format_Mono || img.format() == QImage::Format_MonoLSB) {
        img = img.convertToFormat(QImage::Format_Mono);
        bits = 1;
    } else if (img.format() == QImage::Format_Indexed8) {
        bits = 8;
    } else {
        img = img.convertToFormat(QImage::Format_RGB32);
    }
    const int w = img.width(), h = img.height();
    const std::size_t rowBytes = std::size_t(DIBRowBytes(w, bits));
    const QList<QRgb> table = bits == 24 ? QList<QRgb>() : img.colorTable();
    std::vector<std::uint8_t> dib;
    // A 40-byte info header: size, width, positive height (bottom-up rows), one plane, bit count,
    // no compression, image size, two zero resolutions, colours used (the table's length), colours
    // important.
    PutLE32(dib, 40);
    PutLE32(dib, std::uint32_t(w));
    PutLE32(dib, std::uint32_t(h));
    PutLE16(dib, 1);
    PutLE16(dib, std::uint32_t(bits));
    PutLE32(dib, 0);
    PutLE32(dib, std::uint32_t(rowBytes * std::size_t(h)));
    PutLE32(dib, 0);
    PutLE32(dib, 0);
    PutLE32(dib, std::uint32_t(table.size()));
    PutLE32(dib, 0);
    for (QRgb c : table) dib.insert(dib.end(), {std::uint8_t(qBlue(c)), std::uint8_t(qGreen(c)), std::uint8_t(qRed(c)), 0});
    const std::size_t start = dib.size();
    // resize zero-fills, so each row's padding beyond its pixel bytes stays zero.
    dib.resize(start + rowBytes * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // DIB rows run bottom-up: with h = 3, image row 0 lands in DIB row 2.
        std::uint8_t* dst = dib.data() + start + std::size_t(h - 1 - y) * rowBytes;
        const uchar* src = img.constScanLine(y);
        if (bits == 24) {
            const QRgb* px = reinterpret_cast<const QRgb*>(src);
            for (int x = 0; x < w; ++x) {
                dst[3 * x] = std::uint8_t(qBlue(px[x]));
                dst[3 * x + 1] = std::uint8_t(qGreen(px[x]));
                dst[3 * x + 2] = std::uint8_t(qRed(px[x]));
            }
        } else {
            std::memcpy(dst, src, bits == 1 ? std::size_t((w + 7) / 8) : std::size_t(w));
        }
    }
    return dib;
}

void LoadFromBitmap(TPixelGraphic& Graphic, const QImage& Bitmap) {
    Graphic.SetFileGamma(DisplayGamma);
    const std::vector<std::uint8_t> dib = PackedDIBFromQImage(Bitmap);
    std::vector<std::uint8_t> file = {'B', 'M'};
    // The colours-used field, at offset 32 of the info header.
    const std::uint32_t table = dib[32] | (dib[33] << 8) | (dib[34] << 16);
    PutLE32(file, std::uint32_t(14 + dib.size()));
    PutLE32(file, 0);
    // The bits start after the 14-byte file header, the 40-byte info header and the table: 8 bits
    // with 256 entries gives 14 + 40 + 1024 = 1078.
    PutLE32(file, 14 + 40 + 4 * table);
    file.insert(file.end(), dib.begin(), dib.end());
    platform::MemoryStream stream(std::move(file));
    Graphic.LoadFromStream(stream);
    Graphic.DerivePaletteIdent();
    Graphic.Changed();
}

void SaveToBitmap(TPixelGraphic& Graphic, QImage& Bitmap) { Bitmap = PGToQImage(Graphic); }
