#pragma once
// TPGCanvas: a QPainter over a pixel image's store. 24-bit images are painted in place; the
// indexed formats are painted on a true-colour scratch copy whose changed pixels are written
// back by nearest palette index when the canvas is flushed or released.
#include "image/PGraphic.h"

#include <QImage>
#include <QPainter>

#include <memory>

class TPGCanvas : public TPGCanvasLink {
public:
    explicit TPGCanvas(TPixelGraphic& Graphic);
    ~TPGCanvas() override;

    // The painter (the canvas's handle), created on first use; coordinates are image pixels,
    // (0, 0) the top-left.
    QPainter& Handle();
    bool HandleAllocated() const { return painter_ != nullptr; }
    // Writes pending drawing into the pixel store (indexed formats) and keeps painting.
    void Flush() override;
    // Ends the painter and writes back; the next Handle starts afresh.
    void ReleaseHandle() override;
    // Tells the graphic's owners that the pixels changed.
    void Changed() { graphic_.Changed(); }

private:
    void WriteBack();

    TPixelGraphic& graphic_;
    QImage surface_;
    QImage original_; // indexed formats: the scratch copy as it was, to find changed pixels
    std::unique_ptr<QPainter> painter_;
};

// The graphic's canvas, created and attached on first use. Every call marks a flush as due:
// drawing may be pending when pixels are next read directly.
TPGCanvas& GetCanvas(TPixelGraphic& Graphic);

// Releases the painters of all live canvases (library exit).
void ReleaseAllCanvasHandles();
