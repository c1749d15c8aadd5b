/*
 * Gives a TPixelGraphic a QPainter. A non-empty 24-bit graphic is painted directly in its store;
 * any other is rendered into an RGB32 scratch image whose changed pixels go back as nearest
 * palette indexes on Flush or ReleaseHandle. A global set records canvases holding a painter so
 * ReleaseAllCanvasHandles can end them all.
 */
#include "image/qt/PGCanvas.h"

#include "image/qt/PGDraw.h"

#include <mutex>
#include <set>

namespace {
std::mutex g_liveMutex;
std::set<TPGCanvas*> g_live;

void SetLive(TPGCanvas* c, bool live) {
    std::lock_guard lock(g_liveMutex);
    if (live) g_live.insert(c);
    else g_live.erase(c);
}
} // namespace

TPGCanvas::TPGCanvas(TPixelGraphic& Graphic) : graphic_(Graphic) {}

TPGCanvas::~TPGCanvas() { ReleaseHandle(); }

QPainter& TPGCanvas::Handle() {
    if (painter_) return *painter_;
    if (graphic_.GetPixelFormat() == pf24Bit && !graphic_.GetEmpty()) {
        // The store's rows are bottom-up: wrap it as it lies and paint through a flip, which
        // keeps text and shapes upright in image space.
        surface_ = QImage(graphic_.GetScanLine(graphic_.GetHeight() - 1), graphic_.GetWidth(), graphic_.GetHeight(),
                          graphic_.GetRowBytes(), QImage::Format_BGR888);
        painter_ = std::make_unique<QPainter>(&surface_);
        painter_->setTransform(QTransform(1, 0, 0, -1, 0, graphic_.GetHeight()));
    } else {
        surface_ = PGToQImage(graphic_);
        if (surface_.isNull()) surface_ = QImage(1, 1, QImage::Format_RGB32);
        surface_ = surface_.convertToFormat(QImage::Format_RGB32);
        // original_ is the snapshot WriteBack compares against to find painted pixels.
        original_ = surface_.copy();
        painter_ = std::make_unique<QPainter>(&surface_);
    }
    SetLive(this, true);
    // Building the surface flushed; drawing from here on is pending again.
    graphic_.MarkCanvasFlushDue();
    return *painter_;
}

void TPGCanvas::WriteBack() {
    if (original_.isNull() || graphic_.GetEmpty()) return;
    const int w = graphic_.GetWidth(), h = graphic_.GetHeight();
    for (int y = 0; y < h; ++y) {
        const QRgb* now = reinterpret_cast<const QRgb*>(surface_.constScanLine(y));
        QRgb* before = reinterpret_cast<QRgb*>(original_.scanLine(y));
        std::uint8_t* row = graphic_.GetScanLine(y);
        for (int x = 0; x < w; ++x)
            if (now[x] != before[x]) {
                graphic_.SetRawPixel(row, x, graphic_.NearestColorIndex(RGB(qRed(now[x]), qGreen(now[x]), qBlue(now[x]))));
                before[x] = now[x];
            }
    }
}

void TPGCanvas::Flush() {
    if (!painter_) return;
    if (!original_.isNull()) {
        // Pending drawing lands in the scratch image once the painter is ended.
        painter_->end();
        WriteBack();
        // The painter is begun again so drawing can continue after a flush.
        painter_->begin(&surface_);
    }
}

void TPGCanvas::ReleaseHandle() {
    if (!painter_) return;
    painter_->end();
    WriteBack();
    painter_.reset();
    surface_ = QImage();
    original_ = QImage();
    SetLive(this, false);
}

TPGCanvas& GetCanvas(TPixelGraphic& Graphic) {
    // An existing canvas is reused, and a new one is owned by the graphic.
    auto* canvas = dynamic_cast<TPGCanvas*>(Graphic.CanvasLink());
    if (!canvas) {
        auto fresh = std::make_unique<TPGCanvas>(Graphic);
        canvas = fresh.get();
        Graphic.AttachCanvas(std::move(fresh));
    }
    Graphic.MarkCanvasFlushDue();
    return *canvas;
}

void ReleaseAllCanvasHandles() {
    std::set<TPGCanvas*> live;
    {
        std::lock_guard lock(g_liveMutex);
        // The set is copied under the lock and released outside it, because ReleaseHandle calls
        // SetLive, which locks the same non-recursive mutex.
        live = g_live;
    }
    for (TPGCanvas* c : live) c->ReleaseHandle();
}
