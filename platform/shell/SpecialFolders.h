#pragma once
// Special folders by their Windows numbers (CSIDL), mapped to the XDG user folders.
#include "platform/shell/HResult.h"
#include "platform/shell/ItemIdList.h"

#include <string>

namespace platform::shell {

constexpr int CSIDL_DESKTOP = 0;
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_SENDTO = 9;
constexpr int CSIDL_BITBUCKET = 10;
constexpr int CSIDL_DESKTOPDIRECTORY = 16;
constexpr int CSIDL_DRIVES = 17;
constexpr int CSIDL_MYPICTURES = 39;

// Our Send To folder: $XDG_DATA_HOME/qvviewer/SendTo, made empty on first use.
std::string SendToFolderPath();
// The absolute list of a special folder; fails for numbers with no Linux meaning and for
// folders that do not exist.
HResult SpecialFolderLocation(int csidl, ItemIdList& out);

} // namespace platform::shell
