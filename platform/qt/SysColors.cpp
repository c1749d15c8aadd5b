/*
 * Turns TColor values into QColor and text and back. A system colour carries a Windows colour
 * index in its low byte; ToQColor looks that index up in a 31-entry table and reads the palette
 * role where the entry has one, or otherwise the entry's fixed classic colour. The palette is the
 * given widget's or the application's, so the same value can paint differently per widget. Names
 * are read and written through one name/value table; any value without a name is written as "$"
 * and eight hex digits, which StringToColor also accepts.
 */
#include "platform/qt/SysColors.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <array>
#include <optional>

namespace platform {

namespace {

// role and group choose the palette colour; classic is used only when role is empty.
struct SysEntry {
    std::optional<QPalette::ColorRole> role; // from the palette when set
    QPalette::ColorGroup group = QPalette::Active;
    TColor classic = clBlack;                // otherwise this classic value
};

// Windows colour indexes 0-30. Qt has no caption or border roles; those keep the classic values
// the caption gradient was designed for.
const std::array<SysEntry, 31>& SysTable() {
    static const std::array<SysEntry, 31> table = {{
        {QPalette::Button, QPalette::Active, clSilver},              // 0 scroll bar
        {std::nullopt, QPalette::Active, RGB(0, 128, 128)},          // 1 desktop
        {std::nullopt, QPalette::Active, RGB(0, 0, 128)},            // 2 active caption
        {std::nullopt, QPalette::Active, RGB(128, 128, 128)},        // 3 inactive caption
        {QPalette::Window, QPalette::Active, clSilver},              // 4 menu
        {QPalette::Base, QPalette::Active, clWhite},                 // 5 window
        {std::nullopt, QPalette::Active, clBlack},                   // 6 window frame
        {QPalette::WindowText, QPalette::Active, clBlack},           // 7 menu text
        {QPalette::WindowText, QPalette::Active, clBlack},           // 8 window text
        {std::nullopt, QPalette::Active, clWhite},                   // 9 caption text
        {std::nullopt, QPalette::Active, clSilver},                  // 10 active border
        {std::nullopt, QPalette::Active, clSilver},                  // 11 inactive border
        {QPalette::Mid, QPalette::Active, RGB(128, 128, 128)},       // 12 application workspace
        {QPalette::Highlight, QPalette::Active, RGB(0, 0, 128)},     // 13 highlight
        {QPalette::HighlightedText, QPalette::Active, clWhite},      // 14 highlight text
        {QPalette::Button, QPalette::Active, clSilver},              // 15 button face
        {QPalette::Dark, QPalette::Active, RGB(128, 128, 128)},      // 16 button shadow
        {QPalette::Text, QPalette::Disabled, RGB(128, 128, 128)},    // 17 grey text
        {QPalette::ButtonText, QPalette::Active, clBlack},           // 18 button text
        {std::nullopt, QPalette::Active, clSilver},                  // 19 inactive caption text
        {QPalette::Light, QPalette::Active, clWhite},                // 20 button highlight
        {QPalette::Shadow, QPalette::Active, clBlack},               // 21 3D dark shadow
        {QPalette::Midlight, QPalette::Active, clSilver},            // 22 3D light
        {QPalette::ToolTipText, QPalette::Active, clBlack},          // 23 info text
        {QPalette::ToolTipBase, QPalette::Active, RGB(255, 255, 225)}, // 24 info background
        {std::nullopt, QPalette::Active, clSilver},                  // 25 (unused)
        {QPalette::Link, QPalette::Active, RGB(0, 0, 255)},          // 26 hot light
        {std::nullopt, QPalette::Active, RGB(16, 132, 208)},         // 27 gradient active caption
        {std::nullopt, QPalette::Active, RGB(181, 181, 181)},        // 28 gradient inactive caption
        {QPalette::Highlight, QPalette::Active, RGB(0, 0, 128)},     // 29 menu highlight
        {QPalette::Button, QPalette::Active, clSilver},              // 30 menu bar
    }};
    return table;
}

// ColorToIdent returns the first name with a matching value. clLtGray and clDkGray are not listed,
// so they are written as clSilver and clGray.
struct NamedColor {
    const char* name;
    TColor value;
};

constexpr NamedColor kColorNames[] = {
    {"clBlack", clBlack}, {"clMaroon", clMaroon}, {"clGreen", clGreen}, {"clOlive", clOlive},
    {"clNavy", clNavy}, {"clPurple", clPurple}, {"clTeal", clTeal}, {"clGray", clGray},
    {"clSilver", clSilver}, {"clRed", clRed}, {"clLime", clLime}, {"clYellow", clYellow},
    {"clBlue", clBlue}, {"clFuchsia", clFuchsia}, {"clAqua", clAqua}, {"clWhite", clWhite},
    {"clScrollBar", clScrollBar}, {"clBackground", clBackground}, {"clActiveCaption", clActiveCaption},
    {"clInactiveCaption", clInactiveCaption}, {"clMenu", clMenu}, {"clWindow", clWindow},
    {"clWindowFrame", clWindowFrame}, {"clMenuText", clMenuText}, {"clWindowText", clWindowText},
    {"clCaptionText", clCaptionText}, {"clActiveBorder", clActiveBorder}, {"clInactiveBorder", clInactiveBorder},
    {"clAppWorkSpace", clAppWorkSpace}, {"clHighlight", clHighlight}, {"clHighlightText", clHighlightText},
    {"clBtnFace", clBtnFace}, {"clBtnShadow", clBtnShadow}, {"clGrayText", clGrayText}, {"clBtnText", clBtnText},
    {"clInactiveCaptionText", clInactiveCaptionText}, {"clBtnHighlight", clBtnHighlight},
    {"cl3DDkShadow", cl3DDkShadow}, {"cl3DLight", cl3DLight}, {"clInfoText", clInfoText}, {"clInfoBk", clInfoBk},
    {"clNone", clNone}, {"clDefault", clDefault},
};

// Only the red, green and blue parts are kept, so any high byte of the value is dropped.
QColor Plain(TColor c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

} // namespace

QColor ToQColor(TColor color, const QWidget* widget) {
    // clNone and clDefault are tested first; neither has 0x80 as its top byte, so IsSysColor would
    // not catch them.
    if (color == clNone) return QColor(Qt::transparent);
    const QPalette pal = widget ? widget->palette() : QApplication::palette();
    if (color == clDefault) return pal.color(QPalette::Window);
    if (!IsSysColor(color)) return Plain(color);
    // clBtnFace has index 15 and reads the active Button colour; clGrayText has index 17 and reads
    // Text from the Disabled group.
    const unsigned index = ColorValue(color) & 0xFFu;
    // A system colour whose index lies past the table, such as SysColor(40), paints black.
    if (index >= SysTable().size()) return Plain(clBlack);
    const SysEntry& e = SysTable()[index];
    return e.role ? pal.color(e.group, *e.role) : Plain(e.classic);
}

TColor ToTColor(const QColor& color) { return RGB(color.red(), color.green(), color.blue()); }

TColor ColorToRGB(TColor color, const QWidget* widget) {
    // The system colour is resolved now against the palette and flattened to plain RGB; clNone and
    // clDefault are not system colours and pass through unchanged.
    return IsSysColor(color) ? ToTColor(ToQColor(color, widget)) : color;
}

bool ColorToIdent(TColor color, QString& ident) {
    for (const auto& c : kColorNames) {
        if (c.value == color) {
            ident = QString::fromLatin1(c.name);
            return true;
        }
    }
    return false;
}

bool IdentToColor(const QString& ident, TColor& color) {
    for (const auto& c : kColorNames) {
        // The comparison ignores case, so "CLRED" and "clred" both match.
        if (ident.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.value;
            return true;
        }
    }
    return false;
}

QString ColorToString(TColor color) {
    QString ident;
    if (ColorToIdent(color, ident)) return ident;
    // The number is padded to eight hex digits and upper-cased: SysColor(40) becomes "$80000028".
    return QStringLiteral("$%1").arg(ColorValue(color), 8, 16, QChar('0')).toUpper();
}

bool StringToColor(const QString& text, TColor& color) {
    // Names are tried before numbers, so a name always wins over a numeric reading.
    const QString t = text.trimmed();
    if (IdentToColor(t, color)) return true;
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith('$')) v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) v = t.mid(2).toLongLong(&ok, 16);
    else v = t.toLongLong(&ok, 10);
    // Signed and unsigned 32-bit spellings are both accepted. "-16777216" is cast to 0xFF000000,
    // while "4294967296" is over UINT32_MAX and refused.
    if (!ok || v < INT32_MIN || v > UINT32_MAX) return false;
    color = TColor(static_cast<std::uint32_t>(v));
    return true;
}

} // namespace platform
