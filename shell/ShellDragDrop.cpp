// Drag and drop of the shell controls.
#include "shell/ShellDragDrop.h"

#include "platform/Clock.h"
#include "platform/shell/DataFormats.h"
#include "platform/shell/DropTarget.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

using namespace platform::shell;

// The caller owns the returned object. Every item goes into the ID list array, but items with no
// file-system path are left out of the URI list and the text.
QMimeData* NewShellDataObject(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items) {
    auto* data = new QMimeData;
    const ItemIdList parent = folder ? folder->Pidl() : ItemIdList::Empty();
    std::vector<std::string> paths;
    for (const ItemIdList& item : items) {
        const std::string p = ItemPath(parent.Concat(item));
        if (!p.empty()) paths.push_back(p);
    }
    data->setData(kShellIdListArrayMime, BuildIdListArray(parent, items));
    data->setData(kUriListMime, BuildUriList(paths));
    QByteArray text;
    // The plain text has one path per line, each ending in a newline.
    for (const std::string& p : paths) text += QByteArray::fromStdString(p) + "\n";
    data->setData(kPlainTextMime, text);
    return data;
}

std::uint32_t AllowedEffects(const ShellFolderPtr& folder, const std::vector<ItemIdList>& items) {
    std::uint32_t attrs = SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANLINK;
    // A null folder or an empty item list is treated the same as a query that fails.
    if (!folder || items.empty() || Failed(folder->GetAttributesOf(items, attrs))) return DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // SFGAO_CANCOPY, _CANMOVE and _CANLINK have the bits of DROPEFFECT_COPY, _MOVE and _LINK.
    return attrs;
}

std::uint32_t DataObjectEffects(const QMimeData* data, Qt::DropActions possible) {
    ItemIdList parent;
    std::vector<ItemIdList> items;
    // The array is used only when it parses, holds items and its parent binds; otherwise the
    // source's possible actions are used.
    if (data && data->hasFormat(kShellIdListArrayMime) && ParseIdListArray(data->data(kShellIdListArrayMime), parent, items) &&
        !items.empty()) {
        ShellFolderPtr folder;
        if (Succeeded(ShellFolder::Bind(parent, folder))) return AllowedEffects(folder, items);
    }
    return FromDropActions(possible);
}

std::uint32_t KeyStateOf(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    std::uint32_t k = 0;
    if (buttons & Qt::LeftButton) k |= MK_LBUTTON;
    if (buttons & Qt::RightButton) k |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton) k |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier) k |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier) k |= MK_CONTROL;
    if (modifiers & Qt::AltModifier) k |= MK_ALT;
    return k;
}

// Bits other than copy, move and link are dropped, in this function and in the reverse one below.
Qt::DropActions ToDropActions(std::uint32_t effects) {
    Qt::DropActions a;
    if (effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK) a |= Qt::LinkAction;
    return a;
}

std::uint32_t FromDropActions(Qt::DropActions actions) {
    std::uint32_t e = 0;
    if (actions & Qt::CopyAction) e |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction) e |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction) e |= DROPEFFECT_LINK;
    return e;
}

namespace {

// Cancels the running drag when a button other than the drag's is pressed: Qt's drag loop
// would otherwise drop on that button's release.
class OtherButtonCancels : public QObject {
public:
    // Filters every event in the application for as long as the guard lives; the destructor
    // removes the filter.
    explicit OtherButtonCancels(Qt::MouseButton button) : button_(button) { qApp->installEventFilter(this); }
    ~OtherButtonCancels() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Presses of the drag's own button pass through. Any other press cancels the drag and is
        // swallowed.
        if (event->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(event)->button() == button_) return false;
        QDrag::cancel();
        return true;
    }

private:
    Qt::MouseButton button_;
};

} // namespace

std::uint32_t DoDragDrop(QWidget* source, QMimeData* data, std::uint32_t allowed, Qt::MouseButton button) {
    // The drag is parented to source. setMimeData hands ownership of data to the QDrag, so the
    // caller must not free it.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    // Across programs the target's volume is unknown and a wrong move loses the source: copy
    // unless the user asks otherwise.
    OtherButtonCancels guard(button);
    // Copy is the default action only when copy is allowed; when only move and link are allowed,
    // the default is IgnoreAction.
    const Qt::DropAction done = drag->exec(ToDropActions(allowed), allowed & DROPEFFECT_COPY ? Qt::CopyAction : Qt::IgnoreAction);
    // A cancelled or refused drag returns IgnoreAction, which maps to 0.
    return FromDropActions(done);
}

bool TNsDragScroller::Step(QAbstractScrollArea* area, QPoint p) {
    const std::uint64_t now = platform::GetTickCount();
    // last_ starts at 0, so the first call goes ahead.
    if (now - last_ <= 100) return false;
    const QSize size = area->viewport()->size();
    // Qt's range already leaves out the page: room means a range at all.
    auto room = [](QScrollBar* bar) { return bar->maximum() > bar->minimum(); };
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    bool scrolled = false;
    // For a viewport 300 pixels wide, x = 280 is greater than 274 and steps right. The horizontal
    // and vertical axes are tested separately, so a corner scrolls both ways at once.
    if (p.x() < 26 && room(h)) scrolled = (h->triggerAction(QAbstractSlider::SliderSingleStepSub), true);
    else if (p.x() > size.width() - 26 && room(h)) scrolled = (h->triggerAction(QAbstractSlider::SliderSingleStepAdd), true);
    if (p.y() < 20 && room(v)) scrolled = (v->triggerAction(QAbstractSlider::SliderSingleStepSub), true);
    else if (p.y() > size.height() - 20 && room(v)) scrolled = (v->triggerAction(QAbstractSlider::SliderSingleStepAdd), true);
    // The time is stored even when nothing scrolled, so every call restarts the 100 ms wait.
    last_ = platform::GetTickCount();
    return scrolled;
}

// ---- drop handler ---------------------------------------------------------------------------

TNsDropHandler::TNsDropHandler(std::function<QAbstractScrollArea*()> area, std::function<TNsDropChoice(QPoint, std::uint32_t, bool)> choose,
                               std::function<void(void*, bool)> mark)
    : area_(area), choose_(std::move(choose)), mark_(std::move(mark)) {}

void TNsDropHandler::Highlight(void* item) {
    // The old item is unmarked before the new one is marked. Passing the same item twice makes no
    // mark calls.
    if (item == highlighted_) return;
    if (highlighted_ && mark_) mark_(highlighted_, false);
    highlighted_ = item;
    if (highlighted_ && mark_) mark_(highlighted_, true);
}

std::uint32_t TNsDropHandler::Probe(const QMimeData* data, QPoint point, std::uint32_t keys, std::uint32_t allowed, bool over) {
    // A fixed effect wins over asking the target; with neither a fixed effect nor a target, the
    // effect is 0.
    TNsDropChoice choice = choose_(point, keys, false);
    std::uint32_t effect = DROPEFFECT_NONE;
    if (choice.fixedEffect) {
        effect = *choice.fixedEffect;
    } else if (choice.target) {
        effect = allowed;
        choice.target->DragEnter(data, keys, point, effect);
        if (over) {
            effect = allowed;
            choice.target->DragOver(keys, point, effect);
        }
        // DragLeave always follows, so no target stays entered between events and each probe
        // starts afresh.
        choice.target->DragLeave();
    }
    Highlight(effect || choice.highlightAlways ? choice.highlight : nullptr);
    return effect;
}

void TNsDropHandler::DragEnter(QDragEnterEvent* event) {
    // Only the mouse buttons are kept; Drop adds the modifiers that are current at the drop.
    buttons_ = KeyStateOf(event->buttons(), {}) & (MK_LBUTTON | MK_RBUTTON);
    const std::uint32_t effect = Probe(event->mimeData(), event->position().toPoint(), KeyStateOf(event->buttons(), event->modifiers()),
                                       FromDropActions(event->possibleActions()), false);
    // The drag stays accepted over the whole view; each move says what a drop there would do.
    event->setDropAction(effect ? static_cast<Qt::DropAction>(static_cast<int>(ToDropActions(effect & -effect))) : Qt::IgnoreAction);
    event->accept();
}

void TNsDropHandler::DragMove(QDragMoveEvent* event) {
    buttons_ = KeyStateOf(event->buttons(), {}) & (MK_LBUTTON | MK_RBUTTON);
    const QPoint p = event->position().toPoint();
    const std::uint32_t effect = Probe(event->mimeData(), p, KeyStateOf(event->buttons(), event->modifiers()),
                                       FromDropActions(event->possibleActions()), true);
    // Scrolling is tried on every move, whether or not a drop is possible at this point.
    scroller_.Step(area_(), p);
    if (effect) {
        event->setDropAction(static_cast<Qt::DropAction>(static_cast<int>(ToDropActions(effect & -effect))));
        event->accept();
    } else {
        event->ignore();
    }
}

void TNsDropHandler::DragLeave() { Highlight(nullptr); }

void TNsDropHandler::Drop(QDropEvent* event) {
    const QPoint p = event->position().toPoint();
    // Qt reports no buttons at a drop, so the remembered buttons are joined to the current
    // modifiers.
    const std::uint32_t keys = KeyStateOf({}, event->modifiers()) | buttons_;
    TNsDropChoice choice = choose_(p, keys, true);
    Highlight(nullptr);
    std::uint32_t effect = DROPEFFECT_NONE;
    if (choice.target) {
        const QMimeData* data = event->mimeData();
        // removeAtDrop takes effects away before the target sees them.
        const std::uint32_t allowed = FromDropActions(event->possibleActions()) & ~choice.removeAtDrop;
        effect = allowed;
        choice.target->DragEnter(data, keys, p, effect);
        effect = allowed;
        choice.target->DragOver(keys, p, effect);
        // Only the final Drop sees the intersection with what the data permits; the answers from
        // DragEnter and DragOver are discarded.
        effect = allowed & DataObjectEffects(data, event->possibleActions());
        choice.target->Drop(data, keys, p, effect);
    }
    // Without a target, effect stays 0 and the drop is ignored.
    if (effect) {
        event->setDropAction(static_cast<Qt::DropAction>(static_cast<int>(ToDropActions(effect & -effect))));
        event->accept();
    } else {
        event->ignore();
    }
}
