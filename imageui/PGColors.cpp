#include "imageui/PGColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

QPalette::ColorRole SystemRole(unsigned index) {
    switch (index) {
    case 5: return QPalette::Base;        // window background
    case 6: return QPalette::Shadow;      // window frame
    case 8: return QPalette::WindowText;
    case 15: return QPalette::Button;     // button face
    case 16: return QPalette::Dark;       // button shadow
    case 20: return QPalette::Light;      // button highlight
    case 21: return QPalette::Shadow;     // 3D dark shadow
    case 22: return QPalette::Midlight;   // 3D light
    default: return QPalette::Window;
    }
}

} // namespace

QColor PGQColor(TColor color, const QWidget* widget) {
    const std::uint32_t v = ColorValue(color);
    if (v & 0x80000000u) {
        const QPalette pal = widget ? widget->palette() : QApplication::palette();
        return pal.color(SystemRole(v & 0xFFu));
    }
    return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

TColor PGTColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }
