/*
 * Draws the toolbar's pictures and the program's icon in code from a table that pairs each name
 * with a drawing function. ToolbarGlyphImage searches the table for the name, makes a 16 x 16 ARGB
 * image filled with the caller's background, gives the painter a thin black pen and runs the
 * matching function. ToolbarGlyph draws the same picture on a transparent background and wraps it
 * in an icon. The helpers Page, Magnifier and DashedRect draw parts that several entries share,
 * and they leave the painter's pen and brush as the entries expect.
 */
#include "viewer/ToolbarGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cstring>
#include <functional>
#include <utility>

namespace {
// The side of every image. The table's coordinates assume it: for example, drawRect(1, 1, 14, 14)
// with a 1-pixel pen reaches pixel 15, the last column and row.
constexpr int kSize = 16;

// A white-filled rectangle outlined with the current pen. The brush stays white afterwards, so any
// later shape in the same glyph is also filled white unless it sets its own brush.
void Page(QPainter& p, int x, int y, int w, int h) {
    p.setBrush(Qt::white);
    p.drawRect(x, y, w, h);
}

// A light blue lens from 1 to 11 with a 2-pixel handle towards the lower right. The pen goes back
// to 1-pixel black so the minus bar and the optional plus bar are thin; both cross at (6, 6).
void Magnifier(QPainter& p, bool plus) {
    p.setBrush(QColor(220, 235, 255));
    p.drawEllipse(1, 1, 10, 10);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(10, 10, 14, 14);
    p.setPen(Qt::black);
    p.drawLine(4, 6, 8, 6);
    if (plus) p.drawLine(6, 4, 6, 8);
}

// The dotted outline is drawn with no fill. The solid black pen is restored afterwards, so lines
// the caller draws next, such as the cross in moveselection, are solid.
void DashedRect(QPainter& p, const QRect& r) {
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
    p.drawRect(r);
    p.setPen(Qt::black);
}

// The lookup uses the first name that matches, so names must be unique; the order only affects
// search time. Each entry starts with a black 1-pixel pen and the painter's default empty brush,
// so shapes drawn before any setBrush are outlines only.
const std::pair<const char*, std::function<void(QPainter&)>> kGlyphs[] = {
    {"open", [](QPainter& p) {
         p.setBrush(QColor(240, 200, 80));
         p.drawRect(1, 4, 13, 10);
         p.drawRect(1, 2, 5, 2);
     }},
    {"save", [](QPainter& p) {
         p.setBrush(QColor(60, 90, 170));
         p.drawRect(1, 1, 14, 14);
         Page(p, 4, 2, 8, 5);
         p.setBrush(Qt::lightGray);
         p.drawRect(4, 10, 8, 5);
     }},
    {"print", [](QPainter& p) {
         Page(p, 4, 1, 8, 6);
         p.setBrush(Qt::gray);
         p.drawRect(1, 7, 14, 6);
         Page(p, 4, 11, 8, 4);
     }},
    {"delete", [](QPainter& p) {
         // A red 2-pixel pen draws both diagonals of the cross.
         p.setPen(QPen(QColor(200, 0, 0), 2));
         p.drawLine(3, 3, 13, 13);
         p.drawLine(13, 3, 3, 13);
     }},
    {"copy", [](QPainter& p) {
         Page(p, 1, 1, 8, 10);
         Page(p, 6, 5, 8, 10);
     }},
    {"paste", [](QPainter& p) {
         p.setBrush(QColor(180, 130, 70));
         p.drawRect(1, 2, 10, 13);
         Page(p, 6, 6, 8, 9);
     }},
    {"zoomout", [](QPainter& p) { Magnifier(p, false); }},
    {"zoomin", [](QPainter& p) { Magnifier(p, true); }},
    {"acquire", [](QPainter& p) {
         p.setBrush(Qt::gray);
         p.drawRect(1, 6, 14, 7);
         p.setBrush(QColor(120, 200, 255));
         p.drawRect(3, 8, 10, 2);
     }},
    {"unselect", [](QPainter& p) {
         p.setPen(QPen(Qt::black, 1));
         // A closed outline of a pointer arrow, filled white and stroked with the thin black pen.
         QPainterPath arrow;
         arrow.moveTo(4, 1);
         arrow.lineTo(4, 13);
         arrow.lineTo(7, 10);
         arrow.lineTo(10, 15);
         arrow.lineTo(12, 14);
         arrow.lineTo(9, 9);
         arrow.lineTo(13, 9);
         arrow.closeSubpath();
         p.setBrush(Qt::white);
         p.drawPath(arrow);
     }},
    {"select", [](QPainter& p) { DashedRect(p, QRect(1, 2, 13, 11)); }},
    {"moveselection", [](QPainter& p) {
         DashedRect(p, QRect(1, 1, 9, 8));
         p.drawLine(8, 12, 15, 12);
         p.drawLine(12, 8, 12, 15);
     }},
    {"viewer", [](QPainter& p) {
         p.setBrush(QColor(150, 200, 255));
         p.drawRect(0, 1, 15, 13);
         p.setBrush(QColor(40, 140, 60));
         // A five-point hill shape over the blue sky rectangle, drawn in the current black pen.
         p.drawPolygon(QPolygon({QPoint(1, 13), QPoint(6, 6), QPoint(9, 10), QPoint(11, 8), QPoint(14, 13)}));
         p.setBrush(QColor(255, 220, 0));
         p.drawEllipse(10, 3, 3, 3);
     }},
    {"crop", [](QPainter& p) {
         // Two overlapping L-shaped crop marks, drawn with a 2-pixel pen.
         p.setPen(QPen(Qt::black, 2));
         p.drawLine(4, 0, 4, 12);
         p.drawLine(1, 12, 12, 12);
         p.drawLine(12, 12, 12, 15);
         p.drawLine(4, 4, 15, 4);
         p.drawLine(12, 4, 12, 12);
     }},
};
} // namespace

QImage ToolbarGlyphImage(const char* name, QColor background) {
    for (const auto& [n, draw] : kGlyphs) {
        if (std::strcmp(n, name) != 0) continue;
        // ARGB32 keeps the alpha channel, so a transparent background stays transparent in the
        // icon.
        QImage image(kSize, kSize, QImage::Format_ARGB32);
        // The fill must come before the painter is opened on the image.
        image.fill(background);
        QPainter p(&image);
        // Every entry starts from this pen; the brush is left at the painter's default.
        p.setPen(Qt::black);
        draw(p);
        return image;
    }
    // An unknown name gives a null image, with no painting.
    return QImage();
}

QIcon ToolbarGlyph(const char* name) {
    // A null image becomes an empty icon rather than an icon with no pixmap.
    const QImage image = ToolbarGlyphImage(name, Qt::transparent);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
