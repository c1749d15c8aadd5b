/*
 * Turns a TColor into a QColor. A value without the top bit is read as its red, green and blue
 * parts. A value with the top bit is a system colour, and its low byte selects either a fixed
 * colour or a role of the widget's palette. The application palette is used when the widget is
 * null. Any index not listed falls back to the Window role.
 */
#include "kit/framed/SysColorStandIn.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

QColor ToQColor(TColor color, const QWidget* widget) {
    const std::uint32_t v = ColorValue(color);
    if (!(v & 0x80000000u)) return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    switch (v & 0xFFu) {
    case 2: return QColor(0, 0, 128);
    case 5: return pal.color(QPalette::Base);
    case 6: return QColor(0, 0, 0);
    case 8: return pal.color(QPalette::WindowText);
    case 9: return QColor(255, 255, 255);
    case 13: return pal.color(QPalette::Highlight);
    case 15: return pal.color(QPalette::Button);
    case 16: return pal.color(QPalette::Dark);
    case 17: return pal.color(QPalette::Disabled, QPalette::WindowText);
    case 18: return pal.color(QPalette::ButtonText);
    case 20: return pal.color(QPalette::Light);
    default: return pal.color(QPalette::Window);
    }
}
