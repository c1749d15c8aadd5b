#pragma once
// Colours of the display control: TColor values, including the class library's system colours
// (0x80000000 + a system colour index), resolved through the widget's palette.
#include "platform/Types.h"

#include <QColor>

class QWidget;

constexpr TColor PGSysColor(unsigned index) { return TColor(0x80000000u | index); }
constexpr TColor clWindowText = PGSysColor(8);
constexpr TColor clBtnFace = PGSysColor(15);
constexpr TColor clBtnShadow = PGSysColor(16);
constexpr TColor clRed = RGB(255, 0, 0);

// The colour to paint with; system colours come from the widget's palette.
QColor PGQColor(TColor color, const QWidget* widget);
// A Qt colour as a plain TColor.
TColor PGTColor(const QColor& color);
