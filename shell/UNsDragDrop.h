#pragma once
// Drag and drop of the shell controls: the data object of dragged items (the item ID list array,
// file URIs and plain text, in that order), the effects a drag allows, the drag itself, and the
// edge auto-scroll of a view under a drag.
#include "shell/NsPidlList.h"

#include <QPoint>

#include <cstdint>
#include <vector>

class QAbstractScrollArea;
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
