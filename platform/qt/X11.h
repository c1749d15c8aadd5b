#pragma once
// Qt's own xcb connection, for the few things Qt has no call for (grabs, keyboard and server
// settings). Null when the program does not run on X11.
#include <cstdint>

struct xcb_connection_t;

namespace platform {

xcb_connection_t* X11Connection();
// The root window of the default screen; 0 without X.
std::uint32_t X11Root();
// The atom of name (created when missing); 0 without X.
std::uint32_t X11Atom(const char* name);
// Waits until the server has handled every request sent so far.
void X11Sync();

} // namespace platform
