/*
 * Paints the browser's button pictures and its program icon into transparent 16 by 16 pixmaps at
 * run time. BrowserGlyph matches the name against a fixed set and hands the painter to one helper:
 * Items draws grids of squares for the view styles, Arrow the back and forward arrows, Lens the
 * zoom magnifier, and ProgramIcon the icon. An unknown name returns a null icon without drawing
 * anything.
 */
#include "browser/BrowserGlyphs.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygon>

#include <cstring>

namespace {

constexpr int kGlyphSize = 16;
const QColor kInk(0, 0, 0);
const QColor kSky(64, 128, 200);

// Squares in a grid, each with a text line after it when lineLength > 0: the view styles.
void Items(QPainter& p, int tile, int columns, int rows, int lineLength) {
    const int columnWidth = tile + (lineLength > 0 ? lineLength + 2 : 0) + 2;
    const int rowHeight = tile + 2;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int x = 1 + c * columnWidth;
            const int y = 1 + r * rowHeight;
            p.fillRect(x, y, tile, tile, kSky);
            // The line is 1 pixel high at half the square's height: for tile 2 it lies at y + 1.
            if (lineLength > 0) p.fillRect(x + tile + 1, y + tile / 2, lineLength, 1, kInk);
        }
    }
}

void Arrow(QPainter& p, bool right) {
    // The arrow points left, with its tip at (3, 8) and a shaft from x = 9 to 14 between y = 5 and
    // 11.
    const QPolygon left({QPoint(3, 8), QPoint(9, 2), QPoint(9, 5), QPoint(14, 5), QPoint(14, 11), QPoint(9, 11),
                         QPoint(9, 14)});
    p.setBrush(QColor(40, 150, 60));
    p.setPen(kInk);
    if (right) {
        // Maps x to 16 - x, so the tip at (3, 8) lands at (13, 8) and the arrow points right.
        QTransform mirror(-1, 0, 0, 1, kGlyphSize, 0);
        p.drawPolygon(mirror.map(left));
    } else {
        p.drawPolygon(left);
    }
}

void Lens(QPainter& p, bool plus) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(230, 240, 255));
    p.drawEllipse(QRect(1, 1, 9, 9));
    p.setPen(QPen(QColor(120, 80, 30), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(11, 11, 14, 14);
    p.setPen(QPen(kInk, 1));
    p.drawLine(3, 5, 8, 5);
    if (plus) p.drawLine(5, 3, 5, 8);
}

void ProgramIcon(QPainter& p) {
    p.fillRect(0, 2, 6, 12, QColor(240, 200, 80));
    p.setPen(kInk);
    p.setBrush(QColor(150, 200, 255));
    p.drawRect(6, 2, 9, 11);
    p.setBrush(QColor(40, 140, 60));
    p.drawPolygon(QPolygon({QPoint(7, 12), QPoint(10, 7), QPoint(12, 10), QPoint(14, 12)}));
}

} // namespace

QIcon BrowserGlyph(const char* name) {
    QPixmap pixmap(kGlyphSize, kGlyphSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (!std::strcmp(name, "largeicons")) Items(p, 6, 2, 2, 0);
    else if (!std::strcmp(name, "smallicons")) Items(p, 3, 3, 3, 0);
    else if (!std::strcmp(name, "list")) Items(p, 2, 2, 4, 3);
    else if (!std::strcmp(name, "details")) Items(p, 2, 1, 4, 11);
    else if (!std::strcmp(name, "previous")) Arrow(p, false);
    else if (!std::strcmp(name, "next")) Arrow(p, true);
    else if (!std::strcmp(name, "zoomout")) Lens(p, false);
    else if (!std::strcmp(name, "zoomin")) Lens(p, true);
    else if (!std::strcmp(name, "browser")) ProgramIcon(p);
    else return QIcon();
    p.end();
    return QIcon(pixmap);
}
