#pragma once
// Dragging one control onto another inside the application, the way the class library does it
// (Qt's own drag and drop carries MIME data between programs, which these drags do not need).
// A drag begins on a left press in automatic mode, or when the program calls BeginDrag; while
// it lasts the mouse belongs to the drag, the control under the pointer is asked through
// OnDragOver whether it takes the drag, and the pointer shows the source's DragCursor or the
// no-drop cursor. Releasing the button drops on an accepting control (OnDragDrop); Esc cancels.
// Either way the source hears OnEndDrag, with the target (null when nothing took the drop).
#include <QCursor>

#include <cstdint>
#include <functional>

class QMouseEvent;
class QObject;
class QWidget;

enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };

namespace platform {

// The drag side of one widget. Sender, Source and Target in the events are the widget's
// identity object: the widget itself, or the control a child widget speaks for.
class DragControl {
public:
    // DragObject starts null (the source control is what is dragged); a handler may name
    // another object to stand for the drag as Source.
    using TStartDragEvent = std::function<void(QObject* Sender, QObject*& DragObject)>;
    // Accept starts true; a control without this handler takes no drops.
    using TDragOverEvent =
        std::function<void(QObject* Sender, QObject* Source, int X, int Y, TDragState State, bool& Accept)>;
    using TDragDropEvent = std::function<void(QObject* Sender, QObject* Source, int X, int Y)>;
    // X, Y: the drop point in the target's coordinates; 0, 0 when nothing took the drop.
    using TEndDragEvent = std::function<void(QObject* Sender, QObject* Target, int X, int Y)>;

    explicit DragControl(QWidget& widget, QObject* identity = nullptr);
    ~DragControl();
    DragControl(const DragControl&) = delete;
    DragControl& operator=(const DragControl&) = delete;

    TDragMode DragMode = dmManual;
    QCursor DragCursor{Qt::DragMoveCursor};
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;
    // For the owning widget: a drag from it has taken the mouse, so its own press handling ends.
    std::function<void()> OnDragBegun;

    // Starts a drag from the widget at the pointer's position: at once, or once the pointer
    // has moved Threshold pixels on an axis (-1: the platform's drag distance). Nothing when a
    // drag is already under way.
    void BeginDrag(bool Immediate, int Threshold = -1);
    // Ends this widget's drag: dropped on the control under the pointer when Drop and it
    // accepts, else cancelled.
    void EndDrag(bool Drop);
    bool Dragging() const;

    // For the widget's press handler: in automatic mode a left press starts a drag and belongs
    // to it alone (true); otherwise false and the press is handled as usual.
    bool AutoDragPress(const QMouseEvent& event);

    QWidget& Widget() const { return widget_; }
    QObject* Identity() const { return identity_; }

private:
    QWidget& widget_;
    QObject* identity_;
};

} // namespace platform
