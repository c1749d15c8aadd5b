#pragma once
// System-wide hot keys (RegisterHotKey): on X11 a passive key grab on every root window, for each
// keycode of the key and every combination of the lock modifiers (Caps Lock, Num Lock, Scroll
// Lock), since Windows ignores lock states. One registration per key combination in the process;
// a key another client holds is refused. The handler runs on the GUI thread; its exceptions go
// to the application's handler.
#include <functional>
#include <memory>

namespace platform {

enum : unsigned { MOD_ALT = 1, MOD_CONTROL = 2, MOD_SHIFT = 4 };

// Where the grabs are made; the X11 one unless a test installs another.
class HotKeyBackend {
public:
    virtual ~HotKeyBackend() = default;
    // Grabs the key for id; false when the key cannot be had.
    virtual bool Grab(int id, unsigned modifiers, int vk) = 0;
    virtual void Ungrab(int id) = 0;
};
// Installs backend (null: back to X11); returns the previous one.
std::unique_ptr<HotKeyBackend> SetHotKeyBackend(std::unique_ptr<HotKeyBackend> backend);

// Registers virtual key vk with MOD_* modifiers under id; false (and a warning in the log) when
// the combination is already registered in this process or the server refuses it.
bool RegisterHotKey(int id, unsigned modifiers, int vk, std::function<void()> handler);
// Releases id's key; nothing when id holds none.
void UnregisterHotKey(int id);
// Runs id's handler as a key press would (backends call it).
void DispatchHotKey(int id);

} // namespace platform
