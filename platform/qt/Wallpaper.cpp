/*
 * Sets the desktop wallpaper from an image file, choosing a route by the desktop named in
 * XDG_CURRENT_DESKTOP. GNOME-like, MATE and Cinnamon desktops get gsettings keys, and XFCE gets
 * xfconf-query properties; both tools run as time-limited child processes through one helper. When
 * no known desktop is named, the image is painted onto a pixmap that becomes the X root window's
 * background and is published in the root properties. Each route reports success as a bool.
 */
#include "platform/qt/Wallpaper.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace platform {

namespace {
// How long a tool may run before it is killed and counted as failed.
constexpr int kToolTimeoutMs = 10000;

// Runs a tool with its arguments (never through a shell); true when it ends with 0.
bool RunTool(const QString& program, const QStringList& args, QString* out = nullptr) {
    QProcess p;
    p.start(program, args);
    // An overrunning tool is killed and waited for again so it has ended before returning; its
    // output is dropped.
    if (!p.waitForFinished(kToolTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return false;
    }
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    // A crash counts as failure whatever exit code it leaves.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A GVariant string literal.
QString Quoted(QString text) {
    // Backslashes are escaped first so those added before quotes are not doubled: it's becomes
    // 'it\'s'.
    text.replace('\\', "\\\\").replace('\'', "\\'");
    return '\'' + text + '\'';
}

bool GSet(const QString& schema, const QString& key, const QString& value) {
    return RunTool("gsettings", {"set", schema, key, value});
}

bool SetGsettingsWallpaper(WallpaperDesktop desktop, const QString& file, bool tile) {
    const QString uri = Quoted(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    const QString options = Quoted(tile ? "wallpaper" : "centered");
    switch (desktop) {
    case WallpaperDesktop::Gnome: {
        const QString schema = "org.gnome.desktop.background";
        // Success rests on these two keys only; the dark key's result is ignored.
        const bool ok = GSet(schema, "picture-options", options) && GSet(schema, "picture-uri", uri);
        GSet(schema, "picture-uri-dark", uri); // only newer desktops know it
        return ok;
    }
    case WallpaperDesktop::Mate:
        // MATE's key takes a quoted plain path, not a URI.
        return GSet("org.mate.background", "picture-options", options) &&
               GSet("org.mate.background", "picture-filename", Quoted(file));
    case WallpaperDesktop::Cinnamon:
        return GSet("org.cinnamon.desktop.background", "picture-options", options) &&
               GSet("org.cinnamon.desktop.background", "picture-uri", uri);
    default:
        return false;
    }
}

// Every monitor's and workspace's backdrop of XFCE's desktop.
bool SetXfceWallpaper(const QString& file, bool tile) {
    QString list;
    // -l lists every property of the channel, one per line.
    if (!RunTool("xfconf-query", {"-c", "xfce4-desktop", "-l"}, &list)) return false;
    bool any = false;
    for (const QString& property : list.split('\n', Qt::SkipEmptyParts)) {
        if (!property.startsWith("/backdrop/") || !property.endsWith("/last-image")) continue;
        // Swaps the 10-character "last-image" ending (sizeof counts the NUL, hence the -1) for
        // "image-style", so /backdrop/screen0/monitor0/workspace0/last-image gives
        // .../workspace0/image-style.
        const QString style = property.left(property.size() - int(sizeof("last-image") - 1)) + "image-style";
        // -n creates a missing property; the style is 2 when tiling and 1 otherwise.
        any |= RunTool("xfconf-query", {"-c", "xfce4-desktop", "-p", property, "-n", "-t", "string", "-s", file}) &&
               RunTool("xfconf-query",
                       {"-c", "xfce4-desktop", "-p", style, "-n", "-t", "int", "-s", tile ? "2" : "1"});
    }
    // True when at least one backdrop took both settings; false when none is listed.
    return any;
}

// ---- X root window pixmap ----

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// XCB replies are malloc'ed and must be released with free; the owner does that on every return
// path.
template <class Reply>
XcbReply<Reply> Owned(Reply* r) {
    return XcbReply<Reply>(r, &std::free);
}

// only_if_exists is 0, so the atom is created if the server lacks it.
xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    const auto reply =
        Owned(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The pixmap a root property names; XCB_NONE when it names none.
xcb_pixmap_t PixmapProperty(xcb_connection_t* c, xcb_window_t root, xcb_atom_t property) {
    const auto reply =
        Owned(xcb_get_property_reply(c, xcb_get_property(c, 0, root, property, XCB_ATOM_PIXMAP, 0, 1), nullptr));
    // Only a single 32-bit value counts; any other reply shape yields XCB_NONE.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) return XCB_NONE;
    return *static_cast<const xcb_pixmap_t*>(xcb_get_property_value(reply.get()));
}

// The screen's picture: the image tiled from the top left, or centred on black.
QImage ScreenPicture(const QImage& image, int width, int height, bool tile) {
    QImage screen(width, height, QImage::Format_RGB32);
    screen.fill(Qt::black);
    QPainter p(&screen);
    if (tile)
        p.fillRect(screen.rect(), QBrush(image));
    else
        p.drawImage((width - image.width()) / 2, (height - image.height()) / 2, image);
    return screen;
}

// 32-bit rows in bands that fit one request.
void PutImage(xcb_connection_t* c, xcb_pixmap_t pixmap, xcb_gcontext_t gc, const QImage& image, std::uint8_t depth) {
    // The limit is in 4-byte units, with 64 bytes kept for the request header. With 262143 units
    // that leaves 1048508 bytes; a 1920-pixel row is 7680 bytes, giving 136 rows per request.
    const std::uint32_t maxBytes = xcb_get_maximum_request_length(c) * 4 - 64;
    const int rowBytes = image.width() * 4;
    // At least one row is sent even when a single row exceeds the limit.
    const int rows = std::max(1, int(maxBytes / std::uint32_t(rowBytes)));
    for (int y = 0; y < image.height(); y += rows) {
        const int n = std::min(rows, image.height() - y);
        xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, std::uint16_t(image.width()), std::uint16_t(n), 0,
                      std::int16_t(y), 0, depth, std::uint32_t(n * rowBytes), image.constScanLine(y));
    }
}

bool SetRootPixmap(const QString& file, bool tile) {
    const QImage image(file);
    if (image.isNull()) return false;
    int screenNumber = 0;
    // A null display name means DISPLAY is used, and screenNumber receives its default screen.
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    const auto disconnect = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>(c, &xcb_disconnect);
    if (xcb_connection_has_error(c)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // Steps the roots iterator to that screen; it.rem runs out if the number is past the last
    // screen.
    for (int i = 0; i < screenNumber && it.rem; ++i) xcb_screen_next(&it);
    if (!it.rem) return false;
    const xcb_screen_t& screen = *it.data;
    // Pixels are sent as 32-bit XRGB, which 24- and 32-bit true-colour screens take as they are.
    if (screen.root_depth != 24 && screen.root_depth != 32) return false;

    // Converted to RGB32 so each row is exactly width × 4 bytes, as PutImage expects.
    const QImage picture = ScreenPicture(image.convertToFormat(QImage::Format_RGB32), screen.width_in_pixels,
                                         screen.height_in_pixels, tile);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    xcb_create_pixmap(c, screen.root_depth, pixmap, screen.root, screen.width_in_pixels, screen.height_in_pixels);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    // A default graphics context only for the upload; it is freed right after.
    xcb_create_gc(c, gc, pixmap, 0, nullptr);
    PutImage(c, pixmap, gc, picture, screen.root_depth);
    xcb_free_gc(c, gc);

    // The previous setter's pixmap is freed only when both properties agree that it is one.
    const xcb_atom_t rootId = Atom(c, "_XROOTPMAP_ID");
    const xcb_atom_t esetrootId = Atom(c, "ESETROOT_PMAP_ID");
    const xcb_pixmap_t old = PixmapProperty(c, screen.root, rootId);
    // Killing by a resource ID frees the client that created it, releasing whatever the earlier
    // setter retained.
    if (old != XCB_NONE && old == PixmapProperty(c, screen.root, esetrootId)) xcb_kill_client(c, old);
    for (xcb_atom_t property : {rootId, esetrootId})
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, screen.root, property, XCB_ATOM_PIXMAP, 32, 1, &pixmap);
    // Sets the root background, then clears the whole window (zero width and height reach the
    // edges) so it repaints at once.
    xcb_change_window_attributes(c, screen.root, XCB_CW_BACK_PIXMAP, &pixmap);
    xcb_clear_area(c, 0, screen.root, 0, 0, 0, 0);
    // The pixmap outlives this connection.
    xcb_set_close_down_mode(c, XCB_CLOSE_DOWN_RETAIN_PERMANENT);
    // A round trip flushes the requests and surfaces errors before the connection is closed.
    const auto sync = Owned(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return sync && !xcb_connection_has_error(c);
}
} // namespace

WallpaperDesktop CurrentWallpaperDesktop() {
    // The variable is a colon-separated list compared case-insensitively; the first known name
    // wins, so "ubuntu:GNOME" gives Gnome.
    const QStringList names = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts);
    for (const QString& n : names) {
        const QString name = n.toUpper();
        if (name == "GNOME" || name == "UNITY" || name == "UBUNTU" || name == "GNOME-CLASSIC" || name == "GNOME-FLASHBACK")
            return WallpaperDesktop::Gnome;
        if (name == "MATE") return WallpaperDesktop::Mate;
        if (name == "X-CINNAMON" || name == "CINNAMON") return WallpaperDesktop::Cinnamon;
        if (name == "XFCE") return WallpaperDesktop::Xfce;
    }
    return WallpaperDesktop::None;
}

bool SetWallpaper(const QString& imageFile, bool tile) {
    switch (CurrentWallpaperDesktop()) {
    case WallpaperDesktop::None:
        return SetRootPixmap(imageFile, tile);
    case WallpaperDesktop::Xfce:
        return SetXfceWallpaper(imageFile, tile);
    default:
        // Gnome, Mate and Cinnamon reach here; the desktop is looked up again rather than reused.
        return SetGsettingsWallpaper(CurrentWallpaperDesktop(), imageFile, tile);
    }
}

} // namespace platform
