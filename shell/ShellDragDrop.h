#pragma once
// Drag and drop of the shell controls: the data object of dragged items (the item ID list array,
// file URIs and plain text, in that order), the effects a drag allows, the drag itself, and the
// edge auto-scroll of a view under a drag.
#include "shell/NsPidlList.h"

#include <QPoint>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/shell/DropTarget.h"

class QAbstractScrollArea;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QWidget;

// The data object of items of folder (all three formats made at once).
QMimeData* NewShellDataObject(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items);
// The items' common CANCOPY, CANMOVE and CANLINK attributes as drop effects; all three when
// they cannot be read.
std::uint32_t AllowedEffects(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items);
// The effects data permits: those of the items of its item ID list array when it carries a
// valid one, else the source's possible actions.
std::uint32_t DataObjectEffects(const QMimeData* data, Qt::DropActions possible);
// MK_* bits of buttons and modifiers.
std::uint32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
Qt::DropActions ToDropActions(std::uint32_t effects);
std::uint32_t FromDropActions(Qt::DropActions actions);
// Runs a drag of data from source with button; Escape cancels, and so does a press of any other
// button. Returns the effect the target performed (0 when cancelled).
std::uint32_t DoDragDrop(QWidget* source, QMimeData* data, std::uint32_t allowed, Qt::MouseButton button);

// Scrolls a view one step when a drag hovers less than 26 pixels from its left or right edge
// or 20 pixels from its top or bottom, at most once per 100 ms, and only where the scroll bar
// has room.
class TNsDragScroller {
public:
    // True when it scrolled.
    bool Step(QAbstractScrollArea* area, QPoint viewportPoint);

private:
    std::uint64_t last_ = 0;
};

// Where a drop at a point would go, as a control decides it.
struct TNsDropChoice {
    std::unique_ptr<platform::shell::DropTarget> target; // null: no drop here
    void* highlight = nullptr;                            // the node or item to mark while the effect is not 0
    bool highlightAlways = false;                         // mark it whatever the effect
    std::optional<std::uint32_t> fixedEffect;             // an answer given without asking the target
    std::uint32_t removeAtDrop = 0;                       // effects taken away at the drop
};

// Runs the shell views' drop protocol on Qt's drag events: each event picks the target under the
// point, which gets DragEnter (and DragOver) and DragLeave to learn the effect; a drop gets
// DragEnter, DragOver, the effect limited to what the data allows, then Drop. The buttons are
// remembered from enter and move (Qt reports none at the drop); the view auto-scrolls near its
// edges.
class TNsDropHandler {
public:
    TNsDropHandler(std::function<QAbstractScrollArea*()> area, std::function<TNsDropChoice(QPoint point, std::uint32_t keyState, bool drop)> choose,
                   std::function<void(void* highlight, bool on)> mark);
    void DragEnter(QDragEnterEvent* event);
    void DragMove(QDragMoveEvent* event);
    void DragLeave();
    void Drop(QDropEvent* event);

private:
    std::uint32_t Probe(const QMimeData* data, QPoint point, std::uint32_t keys, std::uint32_t allowed, bool over);
    void Highlight(void* item);

    std::function<QAbstractScrollArea*()> area_;
    std::function<TNsDropChoice(QPoint, std::uint32_t, bool)> choose_;
    std::function<void(void*, bool)> mark_;
    TNsDragScroller scroller_;
    std::uint32_t buttons_ = 0;
    void* highlighted_ = nullptr;
};
