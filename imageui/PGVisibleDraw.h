#pragma once
// Draws the visible part of a pixel image stretched into a target rectangle, sampling the
// nearest source pixel for each screen pixel. The work is proportional to the visible area,
// not to the image, so a large image scrolls and zooms at screen speed.
#include "image/PGraphic.h"

#include <QPainter>
#include <QRect>

// Draws the part of target inside visible; flips mirror the image within target.
void DrawPixelGraphicPart(QPainter& painter, TPixelGraphic& graphic, const QRect& target, const QRect& visible,
                          bool flipHorizontal, bool flipVertical);
