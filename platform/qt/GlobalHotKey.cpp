/*
 * Keeps a process-wide table of hot key registrations keyed by id, plus a replaceable backend that
 * makes the real key grabs. RegisterHotKey refuses a combination already in the table, asks the
 * backend to grab the key, and stores the handler only when the grab succeeds; UnregisterHotKey
 * erases the entry and then ungrabs. The X11 backend turns a virtual key into every keycode that
 * produces it and grabs each one on every root window under each lock-modifier combination. After
 * the first successful grab it installs itself as a native event filter, and a matching key press
 * then reaches DispatchHotKey, which runs the stored handler.
 */
#include "platform/qt/GlobalHotKey.h"

#include "platform/qt/Application.h"
#include "platform/qt/Keys.h"
#include "platform/qt/X11.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <map>
#include <vector>

namespace platform {

namespace {

struct Registration {
    unsigned modifiers;
    int vk;
    std::function<void()> handler;
};

// A function-local static, so the table is built on first use.
std::map<int, Registration>& Registrations() {
    static std::map<int, Registration> table;
    return table;
}

// X11: grabs on the root windows, dispatched by a native event filter.
class X11HotKeys : public HotKeyBackend, public QAbstractNativeEventFilter {
public:
    ~X11HotKeys() override {
        // The filter is removed only if it was installed and the application object still exists.
        if (installed_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool Grab(int id, unsigned modifiers, int vk) override {
        xcb_connection_t* c = X11Connection();
        const xcb_keysym_t keysym = VirtualKeyToKeysym(vk);
        // Without a connection, or for a virtual key that has no keysym, the grab is refused at
        // once.
        if (!c || !keysym) return false;
        Grabbed g;
        g.mods = XMods(modifiers);
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
        if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym)) {
            // The keycode list ends with XCB_NO_SYMBOL and is released with free.
            for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) g.keycodes.push_back(*k);
            std::free(codes);
        }
        // The lock combinations are recomputed on each grab and shared by every grab; Ungrab uses
        // them too.
        locks_ = LockMasks(c, symbols);
        xcb_key_symbols_free(symbols);
        if (g.keycodes.empty()) return false;
        // Checked requests let every error be collected afterwards. For example, 1 screen, 2
        // keycodes and 4 lock combinations give 8 grab requests.
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_window_t root : Roots(c)) {
            for (xcb_keycode_t k : g.keycodes) {
                for (uint16_t lock : locks_)
                    cookies.push_back(xcb_grab_key_checked(c, 1, root, g.mods | lock, k, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            }
        }
        bool refused = false;
        for (auto cookie : cookies) {
            if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
                refused = true; // BadAccess: another client holds the key
                std::free(e);
            }
        }
        // Stored before any refusal is handled, so Ungrab can find and release the grabs that did
        // succeed.
        grabs_[id] = g;
        if (refused) {
            Ungrab(id);
            return false;
        }
        Install();
        return true;
    }

    void Ungrab(int id) override {
        const auto it = grabs_.find(id);
        if (it == grabs_.end()) return;
        if (xcb_connection_t* c = X11Connection()) {
            for (xcb_window_t root : Roots(c)) {
                for (xcb_keycode_t k : it->second.keycodes) {
                    for (uint16_t lock : locks_) xcb_ungrab_key(c, k, root, it->second.mods | lock);
                }
            }
            xcb_flush(c);
        }
        grabs_.erase(it);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        auto* ev = static_cast<xcb_generic_event_t*>(message);
        // The high bit marks an event that another client sent, so it is masked off before the
        // type is compared.
        if ((ev->response_type & 0x7F) != XCB_KEY_PRESS) return false;
        auto* key = reinterpret_cast<xcb_key_press_event_t*>(ev);
        uint16_t allLocks = 0;
        for (uint16_t l : locks_) allLocks |= l;
        // The lock bits are cleared and only Shift, Control and Mod1 are kept, so a press with
        // Caps Lock on still matches the grab's modifiers.
        const uint16_t mods = key->state & ~allLocks & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
        // The first grab whose modifiers and keycode both match dispatches and consumes the event;
        // an event that matches nothing goes on to Qt.
        for (const auto& [id, g] : grabs_) {
            if (g.mods != mods) continue;
            for (xcb_keycode_t k : g.keycodes) {
                if (k == key->detail) {
                    DispatchHotKey(id);
                    return true;
                }
            }
        }
        return false;
    }

private:
    struct Grabbed {
        uint16_t mods = 0;
        std::vector<xcb_keycode_t> keycodes;
    };

    static uint16_t XMods(unsigned modifiers) {
        uint16_t m = 0;
        if (modifiers & MOD_SHIFT) m |= XCB_MOD_MASK_SHIFT;
        if (modifiers & MOD_CONTROL) m |= XCB_MOD_MASK_CONTROL;
        // Alt is mapped to Mod1.
        if (modifiers & MOD_ALT) m |= XCB_MOD_MASK_1;
        return m;
    }

    static std::vector<xcb_window_t> Roots(xcb_connection_t* c) {
        std::vector<xcb_window_t> roots;
        // One root window per screen of the connection.
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) roots.push_back(it.data->root);
        return roots;
    }

    // The modifier bit that holds keysym's key, 0 when none does.
    static uint16_t ModifierOf(xcb_connection_t* c, xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
        uint16_t mask = 0;
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        auto* map = xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (codes && map) {
            const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(map);
            const int per = map->keycodes_per_modifier;
            for (int mod = 0; mod < 8; ++mod) {
                for (int i = 0; i < per; ++i) {
                    for (xcb_keycode_t* k = codes; *k != XCB_NO_SYMBOL; ++k) {
                        if (keys[mod * per + i] == *k && *k != 0) mask = static_cast<uint16_t>(1u << mod);
                    }
                }
            }
        }
        std::free(map);
        std::free(codes);
        return mask;
    }

    // Every combination of Caps Lock, Num Lock and (when mapped) Scroll Lock.
    static std::vector<uint16_t> LockMasks(xcb_connection_t* c, xcb_key_symbols_t* symbols) {
        std::vector<uint16_t> bits{XCB_MOD_MASK_LOCK};
        for (xcb_keysym_t sym : {0xFF7Fu, 0xFF14u}) { // Num_Lock, Scroll_Lock
            const uint16_t m = ModifierOf(c, symbols, sym);
            // A bit that is missing, or that equals Caps Lock's bit, is skipped so the
            // combinations hold no duplicates.
            if (m && m != XCB_MOD_MASK_LOCK) bits.push_back(m);
        }
        // Each bit doubles the list. For example, if Num Lock sits on Mod2 and Scroll Lock is
        // unmapped, the result is 0, Lock, Mod2 and Lock|Mod2.
        std::vector<uint16_t> combos{0};
        for (uint16_t b : bits) {
            const std::size_t n = combos.size();
            for (std::size_t i = 0; i < n; ++i) combos.push_back(combos[i] | b);
        }
        return combos;
    }

    void Install() {
        if (installed_ || !QCoreApplication::instance()) return;
        QCoreApplication::instance()->installNativeEventFilter(this);
        installed_ = true;
    }

    std::map<int, Grabbed> grabs_;
    // Starts as only "no lock bits", until the first Grab computes the real set.
    std::vector<uint16_t> locks_{0};
    bool installed_ = false;
};

std::unique_ptr<HotKeyBackend>& Backend() {
    static std::unique_ptr<HotKeyBackend> backend;
    // The X11 backend is created lazily on first use.
    if (!backend) backend = std::make_unique<X11HotKeys>();
    return backend;
}

} // namespace

std::unique_ptr<HotKeyBackend> SetHotKeyBackend(std::unique_ptr<HotKeyBackend> backend) {
    // Moving out leaves the static empty, and the next line fills it again.
    std::unique_ptr<HotKeyBackend> previous = std::move(Backend());
    Backend() = backend ? std::move(backend) : std::make_unique<X11HotKeys>();
    return previous;
}

bool RegisterHotKey(int id, unsigned modifiers, int vk, std::function<void()> handler) {
    // Re-registering the same id releases its old key first, so that id's previous entry is never
    // mistaken for a duplicate.
    UnregisterHotKey(id);
    for (const auto& [other, r] : Registrations()) {
        if (r.modifiers == modifiers && r.vk == vk) {
            qWarning("Hot key %s is already registered", qPrintable(ShortCutToText(static_cast<std::uint16_t>(vk))));
            return false;
        }
    }
    if (!Backend()->Grab(id, modifiers, vk)) {
        qWarning("Hot key %d (modifiers %u) refused", vk, modifiers);
        return false;
    }
    Registrations()[id] = Registration{modifiers, vk, std::move(handler)};
    return true;
}

void UnregisterHotKey(int id) {
    // The backend is asked to ungrab only when a registration existed.
    if (Registrations().erase(id) == 0) return;
    Backend()->Ungrab(id);
}

void DispatchHotKey(int id) {
    const auto it = Registrations().find(id);
    if (it == Registrations().end() || !it->second.handler) return;
    // The copy keeps the running function alive even if the handler erases its own map entry.
    const auto handler = it->second.handler; // the handler may unregister itself
    try {
        handler();
    } catch (const std::exception& e) {
        // A std::exception goes to the application's handler with no sender.
        if (auto* app = Application::Instance()) app->HandleException(nullptr, e);
    }
}

} // namespace platform
