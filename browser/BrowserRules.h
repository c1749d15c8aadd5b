#pragma once
// The browser's number and text rules, free of widgets so they can be checked as tables: the
// zoom steps, the stretch mode a size needs, the caption of a folder and the filter box's list.
#include "image/PGraphic.h"
// FitZoomFactor: the fit rule the viewer shares.
#include "imageui/PGImageLayout.h"

#include <QString>
#include <QStringList>

#include <array>

// The zoom percentages, ascending; positions 1 to 19 in ZoomIndex's counting.
constexpr std::array<int, 19> kBrowserZoomSteps = {10,  11,  12,  14,  16,  20,  25,  33,  50, 100,
                                                   200, 300, 400, 500, 600, 700, 800, 900, 1000};
// The position (1 to 19) of a step; 0 for a value that is none.
int ZoomIndex(int percent);
// The next step up or down from a step; the ends stay where they are.
int ZoomStepUp(int percent);
int ZoomStepDown(int percent);

// Pictures wider or taller than this are stretched with the medium (smoothing) mode.
constexpr int kMediumStretchLimit = 1000;
TStretchMode StretchModeFor(int imageWidth, int imageHeight);

// "QvBrowser -[" + path + "]": the main caption and the application title after a folder change.
QString FolderCaption(const QString& path);

// The filter masks the list starts with.
extern const char* const kDefaultFilter;
// The filter box's first list: the default filter, then the box's text when it differs.
QStringList InitialFilterList(const QString& defaultFilter, const QString& text);
// The list after Enter on text: appended unless an entry equal to it is there.
QStringList FilterListAfterEnter(const QStringList& list, const QString& text);
