#include "kit/base/HotKey.h"

#include "platform/qt/GlobalHotKey.h"

#include <atomic>

namespace {
// Stands in for the global atom: a number no other component of the process uses.
std::atomic<int> g_nextId{0xC000};
} // namespace

unsigned KitHotKeyModifiers(platform::TShiftState shift) {
    unsigned m = 0;
    if (shift & platform::ssShift) m |= platform::MOD_SHIFT;
    if (shift & platform::ssAlt) m |= platform::MOD_ALT;
    if (shift & platform::ssCtrl) m |= platform::MOD_CONTROL;
    return m;
}

TKitGlobalHotKey::TKitGlobalHotKey(QObject* owner) : TKitComponent(owner), id_(g_nextId++) {}

TKitGlobalHotKey::~TKitGlobalHotKey() {
    if (hotKey_ != 0) SetHotKey(0);
}

void TKitGlobalHotKey::Register(std::uint16_t key) {
    int vk;
    platform::TShiftState shift;
    platform::ShortCutToKey(key, vk, shift);
    registered_ = platform::RegisterHotKey(id_, KitHotKeyModifiers(shift), vk, [this] { Pressed(); });
}

void TKitGlobalHotKey::Unregister() {
    platform::UnregisterHotKey(id_);
    registered_ = false;
}

void TKitGlobalHotKey::SetActive(bool on) {
    if (on == active_) return;
    active_ = on;
    if (on && hotKey_ != 0) Register(hotKey_); // key 0 can never be registered
    else if (hotKey_ != 0) Unregister();
}

void TKitGlobalHotKey::SetHotKey(std::uint16_t key) {
    if (key == hotKey_) return;
    if (active_) {
        // The old key goes first: a grab left behind would keep firing system-wide.
        if (hotKey_ != 0) Unregister();
        if (key != 0) Register(key);
    }
    hotKey_ = key;
}

void TKitGlobalHotKey::Pressed() {
    if (!OnKeyDown) return;
    int key;
    platform::TShiftState shift;
    platform::ShortCutToKey(hotKey_, key, shift);
    OnKeyDown(this, key, shift);
}
