/*
 * Implements the browser's zoom stepping, the stretch mode a picture size needs, the folder
 * caption and the filter box's list rules as plain functions over numbers and strings.
 */
#include "browser/BrowserRules.h"

#include <algorithm>

const char* const kDefaultFilter = "*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle";

int ZoomIndex(int percent) {
    const auto it = std::find(kBrowserZoomSteps.begin(), kBrowserZoomSteps.end(), percent);
    // Counts from 1 so that 0 can mean "not a step": 100 sits at offset 9 and gives 10.
    return it == kBrowserZoomSteps.end() ? 0 : int(it - kBrowserZoomSteps.begin()) + 1;
}

int ZoomStepUp(int percent) {
    const int i = ZoomIndex(percent);
    // The clamp keeps the position between 1 and 19: at 1000 (position 19) the step up stays 1000,
    // and a value that is no step (position 0) steps up to 10.
    return kBrowserZoomSteps[std::clamp(i + 1, 1, int(kBrowserZoomSteps.size())) - 1];
}

int ZoomStepDown(int percent) {
    const int i = ZoomIndex(percent);
    // At 10 (position 1) the step down stays 10; a value that is no step also gives 10.
    return kBrowserZoomSteps[std::clamp(i - 1, 1, int(kBrowserZoomSteps.size())) - 1];
}

TStretchMode StretchModeFor(int imageWidth, int imageHeight) {
    return imageWidth > kMediumStretchLimit || imageHeight > kMediumStretchLimit ? smMedium : smFast;
}

QString FolderCaption(const QString& path) { return QStringLiteral("QvBrowser -[") + path + QLatin1Char(']'); }

QStringList InitialFilterList(const QString& defaultFilter, const QString& text) {
    QStringList list {defaultFilter};
    if (text != defaultFilter) list << text;
    return list;
}

QStringList FilterListAfterEnter(const QStringList& list, const QString& text) {
    if (list.contains(text, Qt::CaseSensitive)) return list;
    return list + QStringList {text};
}
