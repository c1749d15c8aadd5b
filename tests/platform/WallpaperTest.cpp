/*
 * Checks how the wallpaper code picks a desktop family from XDG_CURRENT_DESKTOP, and what it
 * writes for GNOME. The family test sets the variable to each name list and compares the result.
 * The GNOME test points GSETTINGS_BACKEND at the keyfile backend and saves a small bitmap whose
 * name holds a quote and a space. It then reads the keys back through the gsettings tool.
 */
#include "platform/qt/Wallpaper.h"

#include "../common/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(Wallpaper, DesktopFamilyFromTheSessionsNames) {
    const struct {
        const char* names;
        platform::WallpaperDesktop family;
    } cases[] = {
        {"", platform::WallpaperDesktop::None},          {"ubuntu:GNOME", platform::WallpaperDesktop::Gnome},
        {"MATE", platform::WallpaperDesktop::Mate},       {"X-Cinnamon", platform::WallpaperDesktop::Cinnamon},
        {"XFCE", platform::WallpaperDesktop::Xfce},       {"KDE", platform::WallpaperDesktop::None},
        {"Budgie:GNOME", platform::WallpaperDesktop::Gnome},
    };
    for (const auto& c : cases) {
        ::setenv("XDG_CURRENT_DESKTOP", c.names, 1);
        // Streaming the names makes a failing case show its own input.
        EXPECT_EQ(platform::CurrentWallpaperDesktop(), c.family) << c.names;
    }
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

// GNOME's setting, in a settings file of the test's own (never the user's desktop).
TEST(Wallpaper, GnomeTakesTheFileAndTheLayout) {
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ::setenv("GSETTINGS_BACKEND", "keyfile", 1);
    const auto file = qvtest::TestDir() / "it's here.bmp";
    QImage(4, 4, QImage::Format_RGB32).save(QString::fromStdString(file.string()));
    const auto get = [](const char* key) {
        return qvtest::Run({"gsettings", "get", "org.gnome.desktop.background", key}).out;
    };
    // true is read back below as the 'wallpaper' layout, false as 'centered'.
    ASSERT_TRUE(platform::SetWallpaper(QString::fromStdString(file.string()), true));
    // gsettings prints a text holding a quote in double quotes.
    EXPECT_EQ(get("picture-uri"), "\"file://" + qvtest::TestDir().string() + "/it's%20here.bmp\"\n");
    // The dark variant must hold the same URI as the light one.
    EXPECT_EQ(get("picture-uri-dark"), get("picture-uri"));
    EXPECT_EQ(get("picture-options"), "'wallpaper'\n");
    ASSERT_TRUE(platform::SetWallpaper(QString::fromStdString(file.string()), false));
    EXPECT_EQ(get("picture-options"), "'centered'\n");
    ::unsetenv("GSETTINGS_BACKEND");
    ::unsetenv("XDG_CURRENT_DESKTOP");
}

} // namespace
