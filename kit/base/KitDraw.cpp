/*
 * Draws bitmaps into a QPainter with a placement mode (centre, stretch or fit, tile, natural size)
 * and a transparency mode (brush copy, mask, transparent colour), fills gradients from a colour
 * list, writes a QImage as a BMP file, and places and animates windows. Bitmap drawing runs
 * KitDrawBitmapArea, then KitDrawBitmapAreaPal, then KitDrawCanvasArea, which builds transparent
 * pixels through EffectiveSource; the transparent-colour mode first builds a mask with
 * KitMakeMaskPair. Gradients run KitGradientFill, then KitGradientColors, then KitFillGradient,
 * then PaintGradient. The explode effects build a rectangle sequence and Animate outlines it on
 * the screen.
 */
#include "kit/base/KitDraw.h"

#include "kit/base/KitApplication.h"
#include "platform/Numbers.h"
#include "platform/qt/Application.h"
#include "platform/qt/ScreenOutline.h"
#include "platform/qt/SysColors.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace {

// TRect keeps exclusive right and bottom edges, and QRect takes left, top, width and height.
QRect Q(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
// The colour is reduced to its red, green and blue bytes and made opaque.
QRgb Rgb(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }
QColor Col(TColor c) { return platform::ToQColor(c); }
int Round(long double x) { return static_cast<int>(platform::Round(x)); }

// Without a primary screen the size is empty, so the placement tests compare against zero.
QSize PrimarySize() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().size() : QSize();
}

// The clip offset's low word is x and its high word y, both signed.
QPoint ClipOffset(int offset) {
    // E.g. 0xFFFF0005 gives x = 5 and y = -1, because each 16-bit half is read as signed.
    return QPoint(static_cast<std::int16_t>(offset & 0xFFFF), static_cast<std::int16_t>((static_cast<unsigned>(offset) >> 16) & 0xFFFF));
}

// The source area with the transparency the flags ask for, as an image drawn with SourceOver.
QImage EffectiveSource(const QImage& source, const QRect& area, const QImage* mask, TColor color, unsigned flags) {
    // Converted to ARGB32 so that a pixel set to 0 is fully transparent when drawn with
    // SourceOver.
    QImage img = source.copy(area).convertToFormat(QImage::Format_ARGB32);
    if (flags & kdBrushCopy) {
        // Brush copy: the bitmap's own transparent colour (its bottom-left pixel) in the brush colour.
        const QRgb key = source.isNull() || source.height() == 0 ? 0 : source.pixel(0, source.height() - 1) & 0xFFFFFF;
        const QRgb brush = Rgb(platform::ColorToRGB(color));
        for (int y = 0; y < img.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                // Matching pixels become the brush colour, fully opaque; all other pixels are
                // kept.
                if ((row[x] & 0xFFFFFF) == key) row[x] = brush | 0xFF000000;
            }
        }
    } else if ((flags & kdMask) && mask) {
        const QImage m = mask->copy(area).convertToFormat(QImage::Format_RGB32);
        // The loops stop at the smaller of image and mask, so a mask smaller than the area leaves
        // the rest opaque.
        for (int y = 0; y < img.height() && y < m.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
            const auto* mrow = reinterpret_cast<const QRgb*>(m.constScanLine(y));
            for (int x = 0; x < img.width() && x < m.width(); ++x) {
                if ((mrow[x] & 0xFFFFFF) != 0) row[x] = 0; // white mask pixels are transparent
            }
        }
    } else if (flags & kdTransparentColor) {
        QImage maskImg, image;
        // KitMakeMaskPair returns an area-sized image and mask; the recursive call with kdMask
        // then clears every pixel the mask marks white.
        KitMakeMaskPair(source, TRect{area.left(), area.top(), area.left() + area.width(), area.top() + area.height()},
                        maskImg, color, image);
        return EffectiveSource(image, image.rect(), &maskImg, color, kdMask);
    }
    return img;
}

} // namespace

void KitFitRect(const TRect& sourceSize, const TRect& target, TRect& out) {
    // An empty source gives an empty rectangle at the target's top-left corner.
    if (sourceSize.Width() <= 0 || sourceSize.Height() <= 0) {
        out = Rect(target.Left, target.Top, target.Left, target.Top);
        return;
    }
    // The smaller ratio keeps both sides inside: a 200×100 source in a 50×50 target scales by 0.25
    // to 50×25, kept at the top-left, not centred.
    const long double scale = std::min(static_cast<long double>(target.Width()) / sourceSize.Width(),
                                       static_cast<long double>(target.Height()) / sourceSize.Height());
    out = Rect(target.Left, target.Top, target.Left + Round(sourceSize.Width() * scale), target.Top + Round(sourceSize.Height() * scale));
}

void KitDrawCanvasArea(QPainter& target, const TRect& targetRect, const QImage& source, TRect& drawn, const QImage* mask,
                       TColor color, unsigned flags, const TRect& sourceRect) {
    // Cleared first so that every early return reports nothing drawn.
    drawn = TRect{};
    if (targetRect.Width() <= 0 || targetRect.Height() <= 0) return;
    const int sw = sourceRect.Width(), sh = sourceRect.Height();
    // An empty source has nothing to draw and no aspect to keep.
    if (sw <= 0 || sh <= 0 || source.isNull()) return;
    const int tw = targetRect.Width(), th = targetRect.Height();
    TRect dest;
    bool tile = false;
    if (flags & kdCenter) {
        // At natural size around the target's centre; a source wider than the target overhangs
        // both sides, e.g. target 10 and source 16 put the left edge at -3.
        const int l = targetRect.Left + (tw - sw) / 2, t = targetRect.Top + (th - sh) / 2;
        dest = Rect(l, t, l + sw, t + sh);
    } else if (flags & kdStretch) {
        dest = targetRect;
        // The fit bits are compared as a whole: all of kdFitInside keeps the aspect inside the
        // target, kdFitWidth derives the height, e.g. width 100 for a 50×20 source gives height
        // 40, kdFitHeight derives the width, and any other value stretches to the target.
        const unsigned fit = flags & kdFitInside;
        if (fit == kdFitInside) KitFitRect(Rect(0, 0, sw, sh), targetRect, dest);
        else if (fit == kdFitWidth) dest.Bottom = dest.Top + Round(static_cast<long double>(tw) / sw * sh);
        else if (fit == kdFitHeight) dest.Right = dest.Left + Round(static_cast<long double>(th) / sh * sw);
    } else if (flags & kdTile) {
        tile = true;
        // Rounded up to whole tiles plus one: tw = 100 and sw = 30 give (3 + 1) × 30 = 120, which
        // reaches past the target.
        dest = Rect(targetRect.Left, targetRect.Top, targetRect.Left + (tw / sw + 1) * sw, targetRect.Top + (th / sh + 1) * sh);
    } else {
        dest = Rect(targetRect.Left, targetRect.Top, targetRect.Left + sw, targetRect.Top + sh);
    }
    // drawn is the placed rectangle, or the target rectangle if placement left it empty.
    drawn = dest.Width() > 0 && dest.Height() > 0 ? dest : targetRect;
    const QRect area = Q(sourceRect);
    // Without a transparency flag the source is drawn directly, with no converted copy.
    const bool plain = !(flags & (kdBrushCopy | kdMask | kdTransparentColor));
    target.save();
    // Smoothing off, so stretched pixels are repeated, not blended.
    target.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (tile) {
        // One texture brush instead of a draw per tile: the same pixels.
        QBrush brush(plain ? source.copy(area) : EffectiveSource(source, area, mask, color, flags));
        // The brush origin sits at the placed rectangle's corner, so the first tile starts there
        // and not at the painter origin.
        brush.setTransform(QTransform::fromTranslate(dest.Left, dest.Top));
        target.fillRect(Q(dest), brush);
    } else if (plain) {
        target.drawImage(Q(dest), source, area);
    } else {
        target.drawImage(Q(dest), EffectiveSource(source, area, mask, color, flags));
    }
    target.restore();
}

void KitDrawBitmapAreaPal(QPainter& target, const TRect& targetRect, const QImage& bitmap, TRect& drawn, TColor color,
                          unsigned flags) {
    // The whole bitmap is the source and no mask is passed, so kdMask alone falls through to a
    // plain converted copy.
    KitDrawCanvasArea(target, targetRect, bitmap, drawn, nullptr, color, flags, Rect(0, 0, bitmap.width(), bitmap.height()));
}

void KitDrawBitmapArea(QPainter& target, const TRect& targetRect, const QImage& bitmap, TColor color, int clipOffset,
                       unsigned flags) {
    target.save();
    // The clip is the target rectangle moved by the clip offset and intersected with the current
    // clip; save and restore confine it to this call.
    if (flags & kdClip) target.setClipRect(Q(targetRect).translated(ClipOffset(clipOffset)), Qt::IntersectClip);
    TRect drawn;
    KitDrawBitmapAreaPal(target, targetRect, bitmap, drawn, color, flags);
    target.restore();
}

void KitMakeMaskPair(const QImage& source, const TRect& sourceRect, QImage& mask, TColor transparent, QImage& image) {
    // Pixels of the transparent colour turn black in the image and white in the mask; every other
    // mask pixel is black, matching the white-is-transparent rule EffectiveSource applies.
    image = source.copy(Q(sourceRect)).convertToFormat(QImage::Format_RGB32);
    const QRgb key = Rgb(platform::ColorToRGB(transparent)) & 0xFFFFFF;
    mask = QImage(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        auto* mrow = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const bool clear = (row[x] & 0xFFFFFF) == key;
            mrow[x] = clear ? 0xFFFFFFFF : 0xFF000000;
            if (clear) row[x] = 0xFF000000;
        }
    }
}

void KitFillBitmap(QImage& bitmap, const TRect& rect, TColor color) {
    // Negative sizes are clamped to 0, giving a null image.
    bitmap = QImage(std::max(0, rect.Width()), std::max(0, rect.Height()), QImage::Format_RGB32);
    bitmap.fill(Col(color));
}

void KitIconToBitmap(QImage& bitmap, const QIcon& icon, TColor color) {
    const QList<QSize> sizes = icon.availableSizes();
    // The first size the icon offers, or 32×32; the fill shows through the icon's transparent
    // parts.
    const QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    bitmap = QImage(size, QImage::Format_RGB32);
    bitmap.fill(Col(color));
    QPainter p(&bitmap);
    icon.paint(&p, QRect(QPoint(0, 0), size));
}

void KitGradientColors(TColor a, TColor b, int count, std::vector<TColor>& list) {
    list.clear();
    // A count of zero or less leaves the list empty.
    if (count <= 0) return;
    if (count == 1) {
        list.push_back(a); // MulDiv by count - 1 = 0 would give -1 for every component
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Linear interpolation per component: a = 0, b = 200 and count 3 give 0, 100, 200, with
        // the last entry equal to b.
        auto mix = [&](int ca, int cb) { return ca + platform::MulDiv(i, cb - ca, count - 1); };
        list.push_back(RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b))));
    }
}

// The list is returned as a copy, unchanged.
std::vector<TColor> KitCreateGradientPalette(const std::vector<TColor>& list) { return list; }

namespace {
void PaintGradient(QPainter& p, const QRect& r, int style, const std::vector<TColor>& list) {
    // Style 0 paints vertical bands left to right, 1 horizontal bands top to bottom, 2 concentric
    // rectangles, 3 concentric ellipses, and any other style shrinking rectangles anchored to a
    // corner.
    const int n = static_cast<int>(list.size());
    const int w = r.width(), h = r.height();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        p.setBrush(Col(list[i]));
        switch (style) {
        case 0: {
            // Each band ends where the next begins, since both edges come from the same MulDiv of
            // neighbouring indices, so no gap or overlap appears.
            const int x0 = platform::MulDiv(i, w, n), x1 = platform::MulDiv(i + 1, w, n);
            p.drawRect(QRect(r.left() + x0, r.top(), x1 - x0, h));
            break;
        }
        case 1: {
            const int y0 = platform::MulDiv(i, h, n), y1 = platform::MulDiv(i + 1, h, n);
            p.drawRect(QRect(r.left(), r.top() + y0, w, y1 - y0));
            break;
        }
        case 2: {
            // Each later colour is drawn inset over the earlier ones, ending nearest the centre.
            const int dx = platform::MulDiv(i, w / 2, n), dy = platform::MulDiv(i, h / 2, n);
            p.drawRect(r.adjusted(dx, dy, -dx, -dy));
            break;
        }
        case 3: {
            // The largest ellipse reaches past the corners: half-axes of the size divided by 1.4.
            const long double rx = w / 1.4L * (n - i) / n, ry = h / 1.4L * (n - i) / n;
            const QPointF c(r.left() + w / 2.0, r.top() + h / 2.0);
            p.drawEllipse(c, static_cast<double>(rx), static_cast<double>(ry));
            break;
        }
        default: {
            // The first rectangle is full size and each later one shrinks toward the corner: style
            // 5 top-right, 6 bottom-left, 7 bottom-right, and the rest top-left; r.right() + 1 is
            // the exclusive right edge.
            const int cw = platform::MulDiv(n - i, w, n), ch = platform::MulDiv(n - i, h, n);
            const bool right = style == 5 || style == 7, bottom = style == 6 || style == 7;
            p.drawRect(QRect(right ? r.right() + 1 - cw : r.left(), bottom ? r.bottom() + 1 - ch : r.top(), cw, ch));
            break;
        }
        }
    }
}
} // namespace

void KitFillGradient(QPainter& canvas, const TRect& rect, int style, int clipOffset, unsigned flags,
                     const std::vector<TColor>& list) {
    // An empty list or an empty rectangle paints nothing.
    if (list.empty() || rect.Width() <= 0 || rect.Height() <= 0) return;
    canvas.save();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    if (flags & kdClip) canvas.setClipRect(Q(rect).translated(ClipOffset(clipOffset)), Qt::IntersectClip);
    if (flags & kdOffscreen) {
        // The gradient is painted into a black image of the rectangle's size, then drawn in one
        // call.
        QImage off(rect.Width(), rect.Height(), QImage::Format_RGB32);
        off.fill(Qt::black);
        QPainter p(&off);
        PaintGradient(p, off.rect(), style, list);
        p.end();
        canvas.drawImage(rect.Left, rect.Top, off);
    } else {
        // Clipping to the rectangle keeps the ellipses of style 3, which reach past it, inside.
        canvas.setClipRect(Q(rect), Qt::IntersectClip);
        PaintGradient(canvas, Q(rect), style, list);
    }
    canvas.restore();
}

void KitGradientFill(QPainter& canvas, const TRect& rect, TColor a, int clipOffset, unsigned flags, int style, int count,
                     TColor b) {
    std::vector<TColor> list;
    // System colours are resolved to RGB before mixing, since the mix works on raw components.
    KitGradientColors(platform::ColorToRGB(a), platform::ColorToRGB(b), count, list);
    KitFillGradient(canvas, rect, style, clipOffset, flags, list);
}

namespace {
std::vector<QRgb> StandardColors(int bits) {
    // 1 bit gets black and white; any other count gets the 16 standard colours.
    if (bits == 1) return {qRgb(0, 0, 0), qRgb(255, 255, 255)};
    static const TColor sixteen[16] = {clBlack, clMaroon, clGreen, clOlive, clNavy, clPurple, clTeal, clSilver,
                                       clGray, clRed, clLime, clYellow, clBlue, clFuchsia, clAqua, clWhite};
    std::vector<QRgb> out;
    for (TColor c : sixteen) out.push_back(Rgb(c));
    return out;
}

// An explicit colour code wins; otherwise 1- and 8-bit images keep their depth and every other
// depth is written as 24 bits.
int BitsFor(const QImage& bitmap, int code) {
    switch (code) {
    case 2: return 1;
    case 16: return 4;
    case 256: return 8;
    default: break;
    }
    const int depth = bitmap.depth();
    return depth == 1 || depth == 8 ? depth : 24;
}

void Put32(QByteArray& b, int at, std::uint32_t v) {
    // Little-endian, as the BMP header fields are stored.
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void Put16(QByteArray& b, int at, std::uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}
} // namespace

QByteArray KitBitmapToDIB(const QImage& bitmap, const std::vector<TColor>* palette, int colorCode) {
    if (bitmap.isNull()) throw platform::Exception("Bitmap image is not valid");
    const int bits = BitsFor(bitmap, colorCode);
    const int w = bitmap.width(), h = bitmap.height();
    QImage pixels;
    QVector<QRgb> table;
    if (bits == 24) {
        pixels = bitmap.convertToFormat(QImage::Format_RGB888);
    } else {
        const auto flags = Qt::ThresholdDither | Qt::AvoidDither;
        if (bits == 8) {
            if (palette && !palette->empty()) {
                for (TColor c : *palette) table << Rgb(c);
                while (table.size() > 256) table.removeLast();
                pixels = bitmap.convertToFormat(QImage::Format_Indexed8, table, flags);
            } else if (bitmap.format() == QImage::Format_Indexed8) {
                pixels = bitmap;
            } else {
                // Exact up to 256 colours; the nearest colour beyond, without dithering.
                pixels = bitmap.convertToFormat(QImage::Format_Indexed8, flags);
            }
        } else {
            const auto std = StandardColors(bits);
            table = QVector<QRgb>(std.begin(), std.end());
            pixels = bitmap.convertToFormat(QImage::Format_Indexed8, table, flags);
        }
        table = pixels.colorTable();
        // Padded with black or cut to exactly 1 << bits entries, so the table written matches
        // tableBytes, e.g. a 200-colour table grows to 256.
        table.resize(1 << bits, qRgb(0, 0, 0));
    }
    // Rows are padded to 4 bytes: w = 10 at 4 bits gives (40 + 31) / 32 × 4 = 8 bytes.
    const int stride = ((w * bits + 31) / 32) * 4;
    const int tableBytes = bits < 24 ? 4 * (1 << bits) : 0;
    // The bits start after the colour table, so readers find them.
    const int offset = 14 + 40 + tableBytes;
    const qint64 total = static_cast<qint64>(offset) + static_cast<qint64>(stride) * h;
    // Computed in 64 bits so the check sees totals a 32-bit int could not hold.
    if (total > INT32_MAX) throw platform::Exception("Bitmap image is not valid");
    // Zero-filled: unset header fields such as compression stay 0, and the 4- and 1-bit loops can
    // OR bits into each row.
    QByteArray out(static_cast<int>(total), '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<std::uint32_t>(total));
    Put32(out, 10, static_cast<std::uint32_t>(offset));
    Put32(out, 14, 40);
    Put32(out, 18, static_cast<std::uint32_t>(w));
    // A positive height marks the rows as bottom-up, so source row y goes to stored row h - 1 - y.
    Put32(out, 22, static_cast<std::uint32_t>(h));
    Put16(out, 26, 1);
    Put16(out, 28, static_cast<std::uint16_t>(bits));
    Put32(out, 34, static_cast<std::uint32_t>(stride * h));
    for (int i = 0; i < tableBytes / 4; ++i) {
        const QRgb c = table[i];
        out[54 + 4 * i] = static_cast<char>(qBlue(c));
        out[55 + 4 * i] = static_cast<char>(qGreen(c));
        // Entries are stored blue, green, red, with the fourth byte left 0.
        out[56 + 4 * i] = static_cast<char>(qRed(c));
    }
    for (int y = 0; y < h; ++y) {
        char* row = out.data() + offset + static_cast<qint64>(stride) * (h - 1 - y);
        const uchar* src = pixels.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            if (bits == 24) {
                // RGB888 scan lines hold red first; the file wants blue first.
                row[3 * x] = static_cast<char>(src[3 * x + 2]);
                row[3 * x + 1] = static_cast<char>(src[3 * x + 1]);
                row[3 * x + 2] = static_cast<char>(src[3 * x]);
            } else if (bits == 8) {
                row[x] = static_cast<char>(src[x]);
            } else if (bits == 4) {
                // Two pixels per byte, with the even pixel in the high nibble.
                row[x / 2] = static_cast<char>(row[x / 2] | ((src[x] & 0xF) << (x % 2 ? 0 : 4)));
            } else {
                // Most significant bit first; a bit is set only for an odd colour index.
                if (src[x] & 1) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
    }
    return out;
}

void KitWriteDIB(platform::Stream& stream, const QImage& bitmap, const std::vector<TColor>* palette, int colorCode,
                 bool withSize) {
    const QByteArray dib = KitBitmapToDIB(bitmap, palette, colorCode);
    if (withSize) {
        const std::int32_t size = static_cast<std::int32_t>(dib.size());
        // An optional int32 size prefix comes before the BMP bytes.
        stream.WriteBuffer(&size, 4);
    }
    stream.WriteBuffer(dib.constData(), static_cast<std::size_t>(dib.size()));
}

void KitCenterForm(QWidget* form) {
    const QSize s = PrimarySize();
    const QRect f = form->frameGeometry();
    // Centred on the primary screen's size, measured from the origin.
    form->move((s.width() - f.width()) / 2, (s.height() - f.height()) / 2);
}

TRect KitGetReferenceRect(int kind) {
    auto fromQ = [](const QRect& r) { return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height()); };
    QScreen* screen = QGuiApplication::primaryScreen();
    // Kind 1 is the screen's available area, 2 the main form, 3 the active window; any other kind
    // or missing window falls back to the whole primary screen, or an empty rectangle without one.
    if (kind == 1 && screen) return fromQ(screen->availableGeometry());
    if (kind == 2) {
        if (auto* app = platform::Application::Instance(); app && app->MainForm()) return fromQ(app->MainForm()->frameGeometry());
    }
    if (kind == 3) {
        if (QWidget* active = QApplication::activeWindow()) return fromQ(active->frameGeometry());
    }
    return screen ? fromQ(screen->geometry()) : TRect{};
}

QPoint KitPlacePosition(const QSize& size, const TRect& ref, int position, const QSize& screen) {
    const int freeW = ref.Width() - size.width(), freeH = ref.Height() - size.height();
    int x = ref.Left, y = ref.Top;
    // Positions form a 3×3 grid read row by row: 2, 5 and 8 centre horizontally, 3, 6 and 9 align
    // right, 4 to 6 centre vertically, 7 to 9 align bottom, and 1 or any other value stays
    // top-left.
    switch (position) {
    case 2: x += freeW / 2; break;
    case 3: x += freeW; break;
    case 4: y += freeH / 2; break;
    case 5: x += freeW / 2; y += freeH / 2; break;
    case 6: x += freeW; y += freeH / 2; break;
    case 7: y += freeH; break;
    case 8: x += freeW / 2; y += freeH; break;
    case 9: x += freeW; y += freeH; break;
    default: break;
    }
    // Tested against the screen, moved within the reference.
    if (y + size.height() > screen.height()) y = ref.Bottom - size.height();
    if (x + size.width() > screen.width()) x = ref.Right - size.width();
    return QPoint(std::max(0, x), std::max(0, y));
}

void KitPlaceWindow(QWidget* window, const TRect& ref, int position) {
    window->move(KitPlacePosition(window->frameGeometry().size(), ref, position, PrimarySize()));
}

std::vector<TRect> KitExplodeRects(const TPoint& p, const TRect& w, int steps) {
    // Fewer than 4 steps means 40.
    if (steps < 4) steps = 40;
    std::vector<TRect> out;
    for (int i = 1; i <= steps; ++i) {
        const long double f = static_cast<long double>(i) / steps;
        // Step i grows from the point toward the window by i/steps: p = (0,0), window
        // (100,100,300,200), 4 steps, i = 2 gives (50,50,150,100).
        const int left = Round(p.X + i * static_cast<long double>(w.Left - p.X) / steps);
        const int top = Round(p.Y + i * static_cast<long double>(w.Top - p.Y) / steps);
        out.push_back(Rect(left, top, Round(left + f * w.Width()), Round(top + f * w.Height())));
    }
    return out;
}

std::vector<TRect> KitExplodeExtRects(const TPoint& p, const TRect& w, int steps) {
    if (steps < 4) steps = 40;
    std::vector<TRect> out;
    // The turning point lies halfway across to the window's left edge, at the window's bottom.
    const TPoint m{p.X + (w.Left - p.X) / 2, w.Bottom};
    for (int i = 1; i <= steps; ++i) {
        const int left = Round(p.X + i * static_cast<long double>(m.X - p.X) / steps);
        const int top = Round(p.Y + i * static_cast<long double>(m.Y - p.Y) / steps);
        // The first phase slides a 20×10 rectangle from the point to the turning point.
        out.push_back(Rect(left, top, left + 20, top + 10));
    }
    for (int i = 1; i <= steps; ++i) {
        const int left = Round(m.X + i * static_cast<long double>(w.Left - m.X) / steps);
        const int top = Round(m.Y + i * static_cast<long double>(w.Top - m.Y) / steps);
        // The second phase grows the rectangle from 20×10 at the turning point to the full window.
        out.push_back(Rect(left, top, Round(left + 20 + i * static_cast<long double>(w.Width() - 20) / steps),
                           Round(top + 10 + i * static_cast<long double>(w.Height() - 10) / steps)));
    }
    return out;
}

namespace {
// Draws the sequence twice on the screen overlay: the second pass erases the first.
void Animate(const std::vector<TRect>& rects) {
    // Only the xcb platform animates; elsewhere the call returns at once.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // Milliseconds per rectangle from the kit application, 3 without one, and never below 1.
    int delay = KitApplication() ? KitApplication()->EffectDelay() : 3;
    if (delay < 1) delay = 1;
    platform::ScreenOutline overlay;
    for (int pass = 0; pass < 2; ++pass) {
        for (const TRect& r : rects) {
            QThread::msleep(static_cast<unsigned long>(delay));
            // Each outline is flushed before the next sleep, so it shows; 40 rectangles at 3 ms
            // block the caller about 240 ms over both passes.
            overlay.XorFocusRect(Q(r));
            platform::ScreenOutline::Flush();
        }
    }
    overlay.Hide();
}

TRect WindowRect(QWidget* w) {
    const QRect r = w->frameGeometry();
    return Rect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
}

TPoint Mouse() {
    const QPoint p = QCursor::pos();
    return TPoint{p.x(), p.y()};
}
} // namespace

// From the cursor position to the window's frame in 40 steps; KitExplodeExt below takes the
// two-phase path.
void KitExplode(QWidget* window) { Animate(KitExplodeRects(Mouse(), WindowRect(window), 40)); }

void KitExplodeExt(QWidget* window) { Animate(KitExplodeExtRects(Mouse(), WindowRect(window), 40)); }
