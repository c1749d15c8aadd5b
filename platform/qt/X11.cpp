/*
 * Reaches Qt's own xcb connection through the QGuiApplication's native interface, and builds on it
 * the default screen's root window, atom lookup and a round trip to the server. Each call gives 0
 * or does nothing when there is no GUI application or it does not run on X11.
 */
#include "platform/qt/X11.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace platform {

xcb_connection_t* X11Connection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

std::uint32_t X11Root() {
    xcb_connection_t* c = X11Connection();
    if (!c) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return screen ? screen->root : 0;
}

std::uint32_t X11Atom(const char* name) {
    xcb_connection_t* c = X11Connection();
    if (!c) return 0;
    // Waits for the reply at once; only_if_exists is 0, so the server creates a missing atom, and
    // the reply xcb allocated is freed here (free ignores null).
    auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const std::uint32_t atom = r ? r->atom : 0;
    std::free(r);
    return atom;
}

void X11Sync() {
    xcb_connection_t* c = X11Connection();
    if (!c) return;
    // GetInputFocus is a small request with a reply, so receiving it means every earlier request
    // was handled; the reply itself is thrown away.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace platform
