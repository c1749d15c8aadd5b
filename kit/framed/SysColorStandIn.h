/*
 * System colours are TColor values with the top bit set and the index in the low bits. ToQColor
 * tells them from plain colours by that bit and resolves them against a palette.
 */
#pragma once
// Stand-in for the platform's system colour table until it lands (removed then).
#include "platform/Types.h"

#include <QColor>

class QWidget;

// ToQColor reads only the low byte of the index, so SysColorOf(5) and SysColorOf(261) resolve
// alike.
constexpr TColor SysColorOf(unsigned index) { return TColor(0x80000000u | index); }
constexpr TColor clActiveCaption = SysColorOf(2);
constexpr TColor clWindow = SysColorOf(5);
constexpr TColor clWindowFrame = SysColorOf(6);
constexpr TColor clWindowText = SysColorOf(8);
constexpr TColor clCaptionText = SysColorOf(9);
constexpr TColor clHighlight = SysColorOf(13);
constexpr TColor clBtnFace = SysColorOf(15);
constexpr TColor clBtnShadow = SysColorOf(16);
constexpr TColor clGrayText = SysColorOf(17);
constexpr TColor clBtnText = SysColorOf(18);
constexpr TColor clBtnHighlight = SysColorOf(20);

QColor ToQColor(TColor color, const QWidget* widget);
