/*
 * Implements GDI-style text and border drawing on a QPainter. DrawText turns every line break into
 * LF, shortens lines as the ellipsis flags ask, maps the DT_ flags to Qt alignment and text flags,
 * and then either only measures (DT_CALCRECT) or draws clipped to the rectangle. DrawEdge picks
 * the outer and inner ring colours from the edge and BF_ flags, then paints each ring with
 * DrawRing and pulls the working rectangle in with Shrink after each one. FrameRect and
 * DrawFocusRect build their rings from one-pixel fills.
 */
#include "platform/qt/GdiDraw.h"

#include "platform/qt/SysColors.h"

#include <QFontMetrics>
#include <QPainter>

namespace platform {

// Declared ahead of the anonymous namespace because Elide and WidestLine call it before its
// definition.
QString StripMnemonics(const QString& text);

namespace {

// QRect takes a position and a size, so the exclusive right and bottom become a width and a
// height.
QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

QString NormaliseBreaks(QString text) {
    // CR LF must be replaced before a lone CR: otherwise "a\r\nb" would become "a\n\nb", which is
    // two breaks.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace('\r', '\n');
    return text;
}

// A path shortened to width: the folder part is elided, the name after the last "/" kept.
QString ElidePath(const QString& line, const QFontMetrics& fm, int width) {
    if (fm.horizontalAdvance(line) <= width) return line;
    const int slash = line.lastIndexOf('/');
    if (slash < 0) return fm.elidedText(line, Qt::ElideRight, width);
    // The tail keeps its slash, so "/usr/local/lib/file.txt" keeps "/file.txt".
    const QString tail = line.mid(slash);
    const int room = width - fm.horizontalAdvance(tail);
    // When the folder's share of the width is no wider than "...", only "..." plus the tail is
    // returned, and that can still be wider than width.
    if (room <= fm.horizontalAdvance(QStringLiteral("..."))) return QStringLiteral("...") + tail;
    return fm.elidedText(line.left(slash), Qt::ElideRight, room) + tail;
}

// DT_RIGHT wins over DT_CENTER. Vertical alignment is used only with DT_SINGLELINE, and DT_BOTTOM
// wins over DT_VCENTER.
int QtFlags(unsigned flags) {
    int f = 0;
    if (flags & DT_RIGHT) f |= Qt::AlignRight;
    else if (flags & DT_CENTER) f |= Qt::AlignHCenter;
    else f |= Qt::AlignLeft;
    if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) f |= Qt::AlignBottom;
    else if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) f |= Qt::AlignVCenter;
    else f |= Qt::AlignTop;
    if (flags & DT_SINGLELINE) f |= Qt::TextSingleLine;
    if ((flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE)) f |= Qt::TextWordWrap;
    if (flags & DT_EXPANDTABS) f |= Qt::TextExpandTabs;
    if (!(flags & DT_NOPREFIX)) f |= Qt::TextShowMnemonic;
    // Clipping is ours to do (DT_NOCLIP); Qt would otherwise cut at the rectangle itself.
    return f | Qt::TextDontClip;
}

// Each line shortened as the ellipsis flags ask (mnemonic marks are kept out of the measuring).
QString Elide(const QString& text, unsigned flags, const QFontMetrics& fm, int width) {
    // With no ellipsis flag the text, mnemonic marks included, goes on to Qt unchanged.
    if (!(flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS))) return text;
    QStringList lines = text.split('\n');
    for (QString& line : lines) {
        if (!(flags & DT_NOPREFIX)) line = StripMnemonics(line);
        // DT_WORD_ELLIPSIS is elided at the right end, the same as DT_END_ELLIPSIS.
        line = (flags & DT_PATH_ELLIPSIS) ? ElidePath(line, fm, width) : fm.elidedText(line, Qt::ElideRight, width);
    }
    return lines.join('\n');
}

// The text's extent as DrawText reports it: the advance of its widest line.
int WidestLine(const QString& text, unsigned flags, const QFontMetrics& fm) {
    int widest = 0;
    for (const QString& line : text.split('\n')) {
        const QString shown = (flags & DT_NOPREFIX) ? line : StripMnemonics(line);
        // With tabs the width comes from a bounding rectangle with Qt::TextExpandTabs, inside a 1
        // << 20 square so that the limit never shortens it.
        widest = std::max(widest, (flags & DT_EXPANDTABS) ? fm.boundingRect(QRect(0, 0, 1 << 20, 1 << 20), Qt::TextExpandTabs, shown).width()
                                                         : fm.horizontalAdvance(shown));
    }
    return widest;
}

} // namespace

// An "&" that has a next character is skipped and that character is kept; a final "&" is dropped.
// For example "a&&b&" gives "a&b".
QString StripMnemonics(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        else if (text[i] == '&') continue;
        out += text[i];
    }
    return out;
}

int DrawText(QPainter& painter, const QString& source, TRect& rect, unsigned flags) {
    const QFontMetrics fm(painter.font());
    QString text = NormaliseBreaks(source);
    if (flags & DT_SINGLELINE) text.replace('\n', ' ');
    unsigned f = flags;
    text = Elide(text, flags, fm, rect.Width());
    // Shortened lines were measured without their mnemonic marks, which Elide took out.
    if (flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS)) f |= DT_NOPREFIX;
    const int qtFlags = QtFlags(f);
    const bool wrap = (flags & DT_WORDBREAK) && !(flags & DT_SINGLELINE);
    // With wrapping the width is at least 1, so an empty rect still wraps; without wrapping the
    // text is measured in an unbounded area.
    const QRect limit = wrap ? QRect(rect.Left, rect.Top, std::max(1, rect.Width()), 1 << 20) : QRect(rect.Left, rect.Top, 1 << 20, 1 << 20);
    // The alignment bits are masked off so the extent is measured from the limit's top-left
    // corner, whatever alignment was asked for.
    const QRect extent = fm.boundingRect(limit, qtFlags & ~(Qt::AlignVertical_Mask | Qt::AlignHorizontal_Mask), text);
    // Empty text still counts as one line of the font's height.
    const int height = text.isEmpty() ? fm.height() : extent.height();
    if (flags & DT_CALCRECT) {
        // Empty text gives a width of 0, wrapped text the wrapped extent, and other text the width
        // of its widest line.
        rect.Right = rect.Left + (text.isEmpty() ? 0 : wrap ? extent.width() : WidestLine(text, f, fm));
        rect.Bottom = rect.Top + height;
        return height;
    }
    QRect box = ToQRect(rect);
    if ((flags & DT_EDITCONTROL) && !(flags & DT_SINGLELINE)) {
        // Only whole lines: a partly visible last line is dropped.
        const int lines = std::max(1, box.height() / std::max(1, fm.lineSpacing()));
        box.setHeight(std::min(box.height(), lines * fm.lineSpacing()));
    }
    // Saving and restoring keeps the layout direction and the clip from reaching the caller's
    // later drawing.
    painter.save();
    if (flags & DT_RTLREADING) painter.setLayoutDirection(Qt::RightToLeft);
    if (!(flags & DT_NOCLIP)) painter.setClipRect(box, Qt::IntersectClip);
    painter.drawText(box, qtFlags, text);
    painter.restore();
    // The return value is the bottom of the text relative to rect's top: rect's height for
    // DT_BOTTOM, and for DT_VCENTER, with rect 40 high and text 16 high, (40 + 16) / 2 = 28.
    if ((flags & DT_SINGLELINE) && (flags & DT_BOTTOM)) return rect.Height();
    if ((flags & DT_SINGLELINE) && (flags & DT_VCENTER)) return (rect.Height() + height) / 2;
    return height;
}

namespace {
// The colour of the top and left sides, and the colour of the bottom and right sides, of one ring.
struct Ring {
    TColor topLeft;
    TColor bottomRight;
};

void DrawRing(QPainter& p, const TRect& r, const Ring& ring, unsigned flags, const QWidget* widget) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const QColor tl = ToQColor(ring.topLeft, widget);
    const QColor br = ToQColor(ring.bottomRight, widget);
    // Top and left stop short of the far corners; bottom and right cover them, as GDI draws.
    if (flags & BF_TOP) p.fillRect(r.Left, r.Top, r.Width() - 1, 1, tl);
    if (flags & BF_LEFT) p.fillRect(r.Left, r.Top, 1, r.Height() - 1, tl);
    // Bottom and Right are exclusive, so the last row and column are at Bottom - 1 and Right - 1.
    if (flags & BF_BOTTOM) p.fillRect(r.Left, r.Bottom - 1, r.Width(), 1, br);
    if (flags & BF_RIGHT) p.fillRect(r.Right - 1, r.Top, 1, r.Height(), br);
}

// Only the sides named in flags move in, so the next ring stays flush on the sides that were not
// drawn.
void Shrink(TRect& r, unsigned flags) {
    if (flags & BF_LEFT) ++r.Left;
    if (flags & BF_TOP) ++r.Top;
    if (flags & BF_RIGHT) --r.Right;
    if (flags & BF_BOTTOM) --r.Bottom;
}
} // namespace

// BF_MONO wins over BF_FLAT, and both replace the edge bits. Within edge, a raised bit wins over a
// sunken one, and BF_SOFT swaps which of clBtnHighlight and cl3DLight goes on the top-left.
void DrawEdge(QPainter& painter, TRect& rect, unsigned edge, unsigned flags, const QWidget* widget) {
    const bool soft = flags & BF_SOFT;
    Ring outer{}, inner{};
    bool hasOuter = true, hasInner = true;
    if (flags & BF_MONO) {
        outer = {clWindowFrame, clWindowFrame};
        inner = {clWindow, clWindow};
    } else if (flags & BF_FLAT) {
        outer = {clBtnShadow, clBtnShadow};
        inner = {clBtnFace, clBtnFace};
    } else {
        if (edge & BDR_RAISEDOUTER) outer = {soft ? clBtnHighlight : cl3DLight, cl3DDkShadow};
        else if (edge & BDR_SUNKENOUTER) outer = {clBtnShadow, clBtnHighlight};
        else hasOuter = false;
        if (edge & BDR_RAISEDINNER) inner = {soft ? cl3DLight : clBtnHighlight, clBtnShadow};
        else if (edge & BDR_SUNKENINNER) inner = {cl3DDkShadow, cl3DLight};
        else hasInner = false;
    }
    // The rings work on a copy; rect gets the shrunk rectangle only with BF_ADJUST.
    TRect r = rect;
    if (hasOuter) {
        DrawRing(painter, r, outer, flags, widget);
        Shrink(r, flags);
    }
    if (hasInner) {
        DrawRing(painter, r, inner, flags, widget);
        Shrink(r, flags);
    }
    // The middle is filled only when the rings leave some room inside.
    if ((flags & BF_MIDDLE) && r.Width() > 0 && r.Height() > 0) painter.fillRect(ToQRect(r), ToQColor(clBtnFace, widget));
    if (flags & BF_ADJUST) rect = r;
}

void FrameRect(QPainter& painter, const TRect& rect, const QColor& color) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    painter.fillRect(rect.Left, rect.Top, rect.Width(), 1, color);
    painter.fillRect(rect.Left, rect.Bottom - 1, rect.Width(), 1, color);
    painter.fillRect(rect.Left, rect.Top, 1, rect.Height(), color);
    painter.fillRect(rect.Right - 1, rect.Top, 1, rect.Height(), color);
}

void DrawFocusRect(QPainter& painter, const TRect& rect) {
    if (rect.Width() <= 0 || rect.Height() <= 0) return;
    painter.save();
    // XOR with white inverts each pixel, so a second call with the same rect restores the pixels.
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(Qt::NoPen);
    const QColor white(Qt::white);
    // Every other pixel along the ring, counted from the top-left corner.
    auto dot = [&](int x, int y) {
        // Parity is counted from rect's corner, so repeated calls hit the same pixels, and the
        // corner itself is always inverted.
        if (((x - rect.Left) + (y - rect.Top)) % 2 == 0) painter.fillRect(x, y, 1, 1, white);
    };
    for (int x = rect.Left; x < rect.Right; ++x) {
        dot(x, rect.Top);
        // With a height of 1 the bottom row is the top row, and inverting it twice would cancel
        // the dots.
        if (rect.Height() > 1) dot(x, rect.Bottom - 1);
    }
    // The side columns skip the first and last rows, which the row loop has already inverted.
    for (int y = rect.Top + 1; y < rect.Bottom - 1; ++y) {
        dot(rect.Left, y);
        if (rect.Width() > 1) dot(rect.Right - 1, y);
    }
    painter.restore();
}

} // namespace platform
