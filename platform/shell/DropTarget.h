#pragma once
// Drop targets of namespace items, with the four-call protocol of the shell views (enter, over,
// leave, drop): folders copy, move or link what is dropped, the Trash trashes it, executable
// .desktop applications are started with it. Other items take no drops.
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <QPoint>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMimeData;
class QWidget;

namespace platform::shell {

class ShellFolder;

constexpr std::uint32_t DROPEFFECT_NONE = 0;
constexpr std::uint32_t DROPEFFECT_COPY = 1;
constexpr std::uint32_t DROPEFFECT_MOVE = 2;
constexpr std::uint32_t DROPEFFECT_LINK = 4;
constexpr std::uint32_t DROPEFFECT_SCROLL = 0x80000000u;

constexpr std::uint32_t MK_LBUTTON = 1;
constexpr std::uint32_t MK_RBUTTON = 2;
constexpr std::uint32_t MK_SHIFT = 4;
constexpr std::uint32_t MK_CONTROL = 8;
constexpr std::uint32_t MK_MBUTTON = 16;
constexpr std::uint32_t MK_ALT = 32;

// The local files a drag carries (its file URIs).
std::vector<std::string> DroppedPaths(const QMimeData* data);

class DropTarget {
public:
    virtual ~DropTarget() = default;
    // effect: in, the effects the source allows; out, the one a drop here would have (0: none).
    HResult DragEnter(const QMimeData* data, std::uint32_t keyState, QPoint point, std::uint32_t& effect);
    HResult DragOver(std::uint32_t keyState, QPoint point, std::uint32_t& effect);
    HResult DragLeave();
    HResult Drop(const QMimeData* data, std::uint32_t keyState, QPoint point, std::uint32_t& effect);

protected:
    explicit DropTarget(QWidget* window) : window_(window) {}
    // The effect for these keys among the allowed ones.
    virtual std::uint32_t Choose(std::uint32_t keyState, std::uint32_t allowed) const = 0;
    // Does the drop; effect may change (a right-drop menu) to what was done.
    virtual HResult Perform(std::uint32_t keyState, std::uint32_t& effect) = 0;

    QWidget* window_;
    std::vector<std::string> paths_;
    std::uint32_t allowed_ = 0; // what the source allows, as the last call gave it
};

// The drop target of an item of folder (an empty item: the folder itself); null when it takes no drops.
std::unique_ptr<DropTarget> CreateDropTarget(const ShellFolder& folder, const ItemIdList& item, QWidget* window);

} // namespace platform::shell
