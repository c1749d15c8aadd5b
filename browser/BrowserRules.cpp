#include "browser/BrowserRules.h"

#include <algorithm>

const char* const kDefaultFilter = "*.bmp;*.jpg;*.pcx;*.png;*.tga;*.tif;*.pgm;*.dib;*.ppm;*.pbm;*.rle";

int ZoomIndex(int percent) {
    const auto it = std::find(kBrowserZoomSteps.begin(), kBrowserZoomSteps.end(), percent);
    return it == kBrowserZoomSteps.end() ? 0 : int(it - kBrowserZoomSteps.begin()) + 1;
}

int ZoomStepUp(int percent) {
    const int i = ZoomIndex(percent);
    return kBrowserZoomSteps[std::clamp(i + 1, 1, int(kBrowserZoomSteps.size())) - 1];
}

int ZoomStepDown(int percent) {
    const int i = ZoomIndex(percent);
    return kBrowserZoomSteps[std::clamp(i - 1, 1, int(kBrowserZoomSteps.size())) - 1];
}

TStretchMode StretchModeFor(int imageWidth, int imageHeight) {
    return imageWidth > kMediumStretchLimit || imageHeight > kMediumStretchLimit ? smMedium : smFast;
}

long double FitZoomFactor(int controlWidth, int controlHeight, int imageWidth, int imageHeight) {
    const float rW = float(controlWidth) / float(imageWidth);
    const float rH = float(controlHeight) / float(imageHeight);
    const long double fit = std::min(rW, rH);
    // A fixed 0.08 margin would leave almost nothing of a shrunk picture (and 0 or less means
    // "actual size"): when shrinking, the same 8 % margin is taken proportionally.
    return std::max(fit - 0.08L, 0.92L * fit);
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
