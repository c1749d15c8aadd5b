#include "platform/qt/ControlCanvas.h"

#include <QRegion>
#include <QWidget>

#include <algorithm>

namespace platform {

ControlCanvas::ControlCanvas(QWidget& widget) : widget_(widget) {}

ControlCanvas::~ControlCanvas() { CloseRecording(false); }

QPainter& ControlCanvas::Handle() {
    if (bound_) return *bound_;
    if (!recorder_) {
        picture_ = std::make_unique<QPicture>();
        recorder_ = std::make_unique<QPainter>(picture_.get());
        recorder_->setFont(widget_.font());
        // What is drawn in this turn of the event loop is shown at the next paint.
        closer_ = std::make_unique<QObject>();
        QMetaObject::invokeMethod(closer_.get(), [this] { CloseRecording(true); }, Qt::QueuedConnection);
    }
    return *recorder_;
}

void ControlCanvas::Bind(QPainter& painter, QPoint origin) {
    painter.save();
    painter.translate(origin);
    bound_ = &painter;
}

void ControlCanvas::Unbind() {
    if (!bound_) return;
    bound_->restore();
    bound_ = nullptr;
}

void ControlCanvas::CloseRecording(bool request) {
    if (!recorder_) return;
    recorder_->end();
    recorder_.reset();
    // A pen is drawn half outside the path; antialiasing reaches one more pixel.
    const QRect bounds = picture_->boundingRect().adjusted(-2, -2, 2, 2) & widget_.rect();
    // A hidden widget shows nothing, as a hidden window's device context draws nothing.
    if (picture_->size() > 0 && !bounds.isEmpty() && widget_.isVisible()) {
        waiting_.push_back({*picture_, QPoint(), bounds, request});
        if (request) widget_.update(bounds);
    }
    picture_.reset();
    closer_.reset();
}

// Drawing only partly painted stays: the paint it asked for is still to come. Parts hidden by
// other windows or widgets never get painted, so they do not count.
void ControlCanvas::Play(QPainter& painter, const QRegion& region) {
    CloseRecording(false);
    const QRegion hidden = QRegion(widget_.rect()) - widget_.visibleRegion();
    std::erase_if(waiting_, [&](Recorded& r) {
        if (region.intersects(r.bounds)) painter.drawPicture(r.offset, r.picture);
        if ((QRegion(r.bounds) - region - hidden).isEmpty()) return true;
        if (!r.requested) widget_.update(r.bounds);
        r.requested = true;
        return false;
    });
}

void ControlCanvas::Discard() {
    CloseRecording(false);
    waiting_.clear();
}

void ControlCanvas::Scroll(int dx, int dy) {
    CloseRecording(false);
    for (Recorded& r : waiting_) {
        r.offset += QPoint(dx, dy);
        r.bounds = r.bounds.translated(dx, dy) & widget_.rect();
        widget_.update(r.bounds);
    }
    std::erase_if(waiting_, [](const Recorded& r) { return r.bounds.isEmpty(); });
}

} // namespace platform
