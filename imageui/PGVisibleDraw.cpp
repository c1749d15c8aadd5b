#include "imageui/PGVisibleDraw.h"

#include <QImage>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdint>
#include <latch>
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

// Below this many pixels a band's hand-over costs more than it saves.
constexpr std::int64_t kBandPixels = 128 * 1024;

// A pool of its own: a paint never waits behind other work queued on Qt's global pool.
QThreadPool& BandPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // lives as long as the process: paints may come until the end
        p->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 7));
        return p;
    }();
    return *pool;
}

// Runs sample(first, last) over rows 0..rows-1 in bands, the calling thread taking the first
// band. Every row is computed the same way wherever it runs, so the result never depends on
// the split.
template <class Fn>
void SampleInBands(int rows, std::int64_t rowPixels, const Fn& sample) {
    const std::int64_t wanted = rows * rowPixels / kBandPixels;
    const int bands = int(std::clamp<std::int64_t>(wanted, 1, BandPool().maxThreadCount() + 1));
    if (bands == 1) {
        sample(0, rows);
        return;
    }
    std::latch done(bands - 1);
    auto bandStart = [rows, bands](int b) { return int(std::int64_t(rows) * b / bands); };
    for (int b = 1; b < bands; ++b) {
        auto band = [&, b] {
            sample(bandStart(b), bandStart(b + 1));
            done.count_down();
        };
        try {
            BandPool().start(band);
        } catch (...) {
            band(); // no room to queue it: this thread does it
        }
    }
    sample(0, bandStart(1));
    done.wait();
}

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
    const bool trueColor = g.GetPixelFormat() == pf24Bit;
    // Row addresses from the image taken once here: its scanLine() is not for several threads.
    std::uint8_t* const outBits = out.bits();
    const qsizetype outRowBytes = out.bytesPerLine();
    SampleInBands(part.height(), part.width(), [&](int first, int last) {
        for (int y = first; y < last; ++y) {
            const std::uint8_t* src = g.GetScanLine(rows[std::size_t(y)]);
            QRgb* dst = reinterpret_cast<QRgb*>(outBits + y * outRowBytes);
            if (trueColor) {
                for (int x = 0; x < part.width(); ++x) {
                    const std::uint8_t* p = src + 3 * std::int64_t(cols[std::size_t(x)]);
                    dst[x] = qRgb(p[2], p[1], p[0]);
                }
            } else {
                for (int x = 0; x < part.width(); ++x) dst[x] = table[g.RawPixel(src, cols[std::size_t(x)]) & 0xFF];
            }
        }
    });
    painter.drawImage(part.topLeft(), out);
}
