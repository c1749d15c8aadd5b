#pragma once
// Colours of the display control: TColor values, including the class library's system colours
// (0x80000000 + a system colour index), resolved through the one system colour table.
#include "platform/qt/SysColors.h"

#include <QColor>

class QWidget;

constexpr TColor PGSysColor(unsigned index) { return SysColor(index); }

// The colour to paint with; system colours come from the widget's palette.
QColor PGQColor(TColor color, const QWidget* widget);
// A Qt colour as a plain TColor.
TColor PGTColor(const QColor& color);
