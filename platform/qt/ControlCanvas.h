#pragma once
// A canvas on a widget that may be drawn on at any time, as on a window's device context.
// Qt lets a widget paint only inside its paint event, so drawing done outside one is recorded
// and played at the next paint of the area it touched, which it asks for. From then on the
// pixels stay on screen until something repaints them, as they would on the device context;
// drawing that the widget repaints over before it was ever shown is dropped the same way.
// Inside a paint that binds it, the canvas draws straight through the paint's painter.
// The canvas lives no longer than its widget.
#include <QObject>
#include <QPainter>
#include <QPicture>
#include <QRect>

#include <memory>
#include <vector>

class QRegion;
class QWidget;

namespace platform {

class ControlCanvas {
public:
    explicit ControlCanvas(QWidget& widget);
    ~ControlCanvas();
    ControlCanvas(const ControlCanvas&) = delete;
    ControlCanvas& operator=(const ControlCanvas&) = delete;

    // The painter to draw with, in the widget's coordinates.
    QPainter& Handle();

    // For paint handlers: while bound, Handle is this painter, moved so that the widget's
    // (0, 0) lies at origin in the painter's coordinates.
    void Bind(QPainter& painter, QPoint origin = QPoint());
    void Unbind();
    // Bound for a scope, however the scope is left.
    class Binding {
    public:
        Binding(ControlCanvas& canvas, QPainter& painter, QPoint origin = QPoint()) : canvas_(canvas) {
            canvas_.Bind(painter, origin);
        }
        ~Binding() { canvas_.Unbind(); }
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

    private:
        ControlCanvas& canvas_;
    };
    // For the widget's paint, after its own drawing: plays the drawing waiting for the painted
    // region. Drawing wholly inside the region is then on screen and is forgotten.
    void Play(QPainter& painter, const QRegion& region);
    // The widget repaints all of itself: drawing not yet shown is painted over.
    void Discard();
    // The widget's contents moved by (dx, dy): drawing not yet shown moves with them.
    void Scroll(int dx, int dy);

private:
    struct Recorded {
        QPicture picture;
        QPoint offset;
        QRect bounds;
        bool requested; // a paint of bounds has been asked for
    };
    // Ends the open recording and keeps what it drew; request: ask for a paint of it.
    void CloseRecording(bool request);

    QWidget& widget_;
    QPainter* bound_ = nullptr;
    std::unique_ptr<QPicture> picture_;
    std::unique_ptr<QPainter> recorder_;
    std::unique_ptr<QObject> closer_; // context of the queued close: gone with the recording
    std::vector<Recorded> waiting_;
};

} // namespace platform
