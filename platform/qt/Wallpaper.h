#pragma once
// The desktop wallpaper: set through the desktop's own setting where one is detected (GNOME, MATE
// and Cinnamon through gsettings, XFCE through xfconf-query), else as the X root window's pixmap.
#include <QString>

namespace platform {

// The desktop families that keep a wallpaper setting of their own.
enum class WallpaperDesktop { None, Gnome, Mate, Cinnamon, Xfce };
// The family XDG_CURRENT_DESKTOP names (a ":"-separated list, the first known entry wins).
WallpaperDesktop CurrentWallpaperDesktop();

// Shows the image file tiled or centred; false when nothing could be set.
bool SetWallpaper(const QString& imageFile, bool tile);

} // namespace platform
