#include "imageui/PGVisibleDraw.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace {

// Source index of each target pixel along one axis (the pixel whose area holds the centre).
std::vector<int> SampleMap(int first, int count, int targetSize, int sourceSize, bool flip) {
    std::vector<int> map(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        std::int64_t u = first + i;
        if (flip) u = targetSize - 1 - u;
        map[std::size_t(i)] = static_cast<int>((2 * u + 1) * sourceSize / (2 * std::int64_t(targetSize)));
    }
    return map;
}

QRgb ToQRgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

void DrawPixelGraphicPart(QPainter& painter, TPixelGraphic& graphic, const QRect& target, const QRect& visible,
                          bool flipHorizontal, bool flipVertical) {
    const QRect part = target.intersected(visible);
    const int w = graphic.GetWidth(), h = graphic.GetHeight();
    if (part.isEmpty() || w <= 0 || h <= 0 || graphic.GetEmpty()) return;
    graphic.FlushCanvasIfDue();
    const std::vector<int> cols =
        SampleMap(part.left() - target.left(), part.width(), target.width(), w, flipHorizontal);
    const std::vector<int> rows = SampleMap(part.top() - target.top(), part.height(), target.height(), h, flipVertical);
    QImage out(part.size(), QImage::Format_RGB32);
    QRgb table[256];
    if (graphic.GetPixelFormat() != pf24Bit)
        for (int i = 0; i < 256; ++i) table[i] = ToQRgb(graphic.ColorTableEntry(std::uint32_t(i)));
    const TPixelGraphic& g = graphic;
    for (int y = 0; y < part.height(); ++y) {
        const std::uint8_t* src = g.GetScanLine(rows[std::size_t(y)]);
        QRgb* dst = reinterpret_cast<QRgb*>(out.scanLine(y));
        if (g.GetPixelFormat() == pf24Bit) {
            for (int x = 0; x < part.width(); ++x) {
                const std::uint8_t* p = src + 3 * std::int64_t(cols[std::size_t(x)]);
                dst[x] = qRgb(p[2], p[1], p[0]);
            }
        } else {
            for (int x = 0; x < part.width(); ++x) dst[x] = table[g.RawPixel(src, cols[std::size_t(x)]) & 0xFF];
        }
    }
    painter.drawImage(part.topLeft(), out);
}
