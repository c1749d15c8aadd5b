#pragma once
// The class library's colour constants and the system colours (0x80000000 + a Windows colour
// index): one table for every window of both programs. System colours follow the application's
// (or a widget's) palette where Qt has a matching role and keep the classic values where it has
// none (captions, borders, the desktop); colour texts use the class library's form.
#include "platform/Types.h"

#include <QColor>
#include <QMetaType>
#include <QString>

class QWidget;

constexpr TColor SysColor(unsigned index) { return TColor(0x80000000u | index); }
constexpr bool IsSysColor(TColor c) { return (ColorValue(c) & 0xFF000000u) == 0x80000000u; }

constexpr TColor clMaroon = RGB(128, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0);
constexpr TColor clOlive = RGB(128, 128, 0);
constexpr TColor clNavy = RGB(0, 0, 128);
constexpr TColor clPurple = RGB(128, 0, 128);
constexpr TColor clTeal = RGB(0, 128, 128);
constexpr TColor clGray = RGB(128, 128, 128);
constexpr TColor clSilver = RGB(192, 192, 192);
constexpr TColor clRed = RGB(255, 0, 0);
constexpr TColor clLime = RGB(0, 255, 0);
constexpr TColor clYellow = RGB(255, 255, 0);
constexpr TColor clBlue = RGB(0, 0, 255);
constexpr TColor clFuchsia = RGB(255, 0, 255);
constexpr TColor clAqua = RGB(0, 255, 255);
constexpr TColor clLtGray = clSilver;
constexpr TColor clDkGray = clGray;
constexpr TColor clNone = TColor(0x1FFFFFFFu);
constexpr TColor clDefault = TColor(0x20000000u);

constexpr TColor clScrollBar = SysColor(0);
constexpr TColor clBackground = SysColor(1);
constexpr TColor clActiveCaption = SysColor(2);
constexpr TColor clInactiveCaption = SysColor(3);
constexpr TColor clMenu = SysColor(4);
constexpr TColor clWindow = SysColor(5);
constexpr TColor clWindowFrame = SysColor(6);
constexpr TColor clMenuText = SysColor(7);
constexpr TColor clWindowText = SysColor(8);
constexpr TColor clCaptionText = SysColor(9);
constexpr TColor clActiveBorder = SysColor(10);
constexpr TColor clInactiveBorder = SysColor(11);
constexpr TColor clAppWorkSpace = SysColor(12);
constexpr TColor clHighlight = SysColor(13);
constexpr TColor clHighlightText = SysColor(14);
constexpr TColor clBtnFace = SysColor(15);
constexpr TColor clBtnShadow = SysColor(16);
constexpr TColor clGrayText = SysColor(17);
constexpr TColor clBtnText = SysColor(18);
constexpr TColor clInactiveCaptionText = SysColor(19);
constexpr TColor clBtnHighlight = SysColor(20);
constexpr TColor cl3DDkShadow = SysColor(21);
constexpr TColor cl3DLight = SysColor(22);
constexpr TColor clInfoText = SysColor(23);
constexpr TColor clInfoBk = SysColor(24);

Q_DECLARE_METATYPE(TColor)

namespace platform {

// The colour to paint with: system colours from widget's palette (the application's when null),
// clNone and clDefault as transparent and the palette's window colour.
QColor ToQColor(TColor color, const QWidget* widget = nullptr);
// A Qt colour as a plain TColor.
TColor ToTColor(const QColor& color);
// The plain RGB value a system colour stands for now (ColorToRGB); plain colours unchanged.
TColor ColorToRGB(TColor color, const QWidget* widget = nullptr);
// "clXxx" when the colour has a name, else "$00BBGGRR" (eight hex digits).
QString ColorToString(TColor color);
// A "clXxx" name (case-insensitive), "$hex", "0xhex" or decimal; false when it is none of these.
bool StringToColor(const QString& text, TColor& color);
// Name and value tables for persistence ("clBlack" ... "clInfoBk", "clNone", "clDefault").
bool ColorToIdent(TColor color, QString& ident);
bool IdentToColor(const QString& ident, TColor& color);

} // namespace platform
