/*
 * Converts between TColor and QColor through the platform colour functions.
 */
#include "imageui/PGColors.h"

QColor PGQColor(TColor color, const QWidget* widget) { return platform::ToQColor(color, widget); }

TColor PGTColor(const QColor& color) { return platform::ToTColor(color); }
