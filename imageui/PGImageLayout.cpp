/*
 * Works out how the display control sizes and places its picture box. LayoutPictureBox rejects
 * non-positive sizes, hands the stretch rule to StretchRule, and keeps each side at least 1 pixel.
 * StretchRule builds its answers from Fit, which keeps the aspect ratio, and FitLongerEdge, which
 * fills one axis and lets the other scroll. CenterPictureBox first runs PredictScrollBars, takes
 * the room of the predicted bars off the area, and then centres the box. FitZoomFactor gives the
 * zoom for fitting to the window, and no function keeps any state.
 */
#include "imageui/PGImageLayout.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>

namespace {

using Ext = long double;

// Truncates toward zero and caps at kMaxPicBoxSize, so 299.9 gives 299. The negated comparison
// sends 0, negatives and NaN to 0.
int ClampSide(Ext v) {
    if (!(v > 0)) return 0; // also NaN
    return static_cast<int>(std::min<Ext>(std::trunc(v), kMaxPicBoxSize));
}

// Uses the same guard as ClampSide but rounds instead of truncating. The cap is applied before
// rounding, so the cast stays within int.
int RoundSide(Ext v) {
    if (!(v > 0)) return 0;
    return static_cast<int>(platform::Round(std::min<Ext>(v, kMaxPicBoxSize)));
}

// Keeps the aspect ratio and fills one axis.
TPGBoxSize Fit(int W, int H, int AW, int AH) {
    // For 800 x 600 in 400 x 400 the ratio is 1.333, which is above 1. The width is then the
    // limit, and the result is {400, 300, 0.5}, with the zoom AW / W.
    const Ext ratio = Ext(W) / H;
    // An image that is relatively taller, or of equal ratio, is limited by the height, and the
    // zoom is AH / H. H and AH are positive because LayoutPictureBox checks them first.
    if (ratio <= Ext(AW) / AH) return {ClampSide(AH * ratio), AH, Ext(AH) / H};
    return {AW, ClampSide(AW / ratio), Ext(AW) / W};
}

// Fits, then fills the other axis when the fit leaves more than a scroll bar's room on both.
TPGBoxSize FitLongerEdge(int W, int H, int AW, int AH, int sbHeight, int sbWidth) {
    TPGBoxSize fit = Fit(W, H, AW, AH);
    // Example: 100 x 400 in 400 x 400 with 16-pixel bars. Fit gives {100, 400}, and 100 < 384, so
    // the code goes on. The ratio 0.25 fills the width to 384, giving a height of 1536 and a zoom
    // of 3.84.
    if (fit.Width >= AW - sbWidth && fit.Height >= AH - sbHeight) return fit;
    const Ext ratio = Ext(W) / H;
    if (ratio < Ext(AW) / AH) {
        // The max keeps the side at 0 when the scroll bar is wider than the area.
        const int w = std::max(AW - sbWidth, 0);
        return {w, ClampSide(w / ratio), Ext(w) / W};
    }
    // A wide image fills the height that is left above a horizontal bar, and its width overflows
    // and scrolls.
    const int h = std::max(AH - sbHeight, 0);
    return {ClampSide(h * ratio), h, Ext(h) / H};
}

} // namespace

namespace {

// "same" is the actual size at zoom 1. A zoom of -1 marks a result whose axes were scaled
// independently.
TPGBoxSize StretchRule(TStretch stretch, long double zoomFactor, int W, int H, int AW, int AH, int sbHeight,
                       int sbWidth) {
    TPGBoxSize same{W, H, 1.0L};
    switch (stretch) {
    case sNeverKAR:
        return same;
    case sAlways:
        return {AW, AH, -1.0L};
    case sAlwaysKAR:
        return Fit(W, H, AW, AH);
    case sShrink: {
        TPGBoxSize r = same;
        if (AW < W) r.Width = AW;
        if (AH < H) r.Height = AH;
        if (r.Width != W || r.Height != H) r.Zoom = -1.0L;
        return r;
    }
    case sShrinkKAR:
        return AW >= W && AH >= H ? same : Fit(W, H, AW, AH);
    case sEnlarge: {
        // A horizontal bar is expected when the image is wider than the area, so the height to
        // fill loses sbHeight, and the width likewise. For 500 x 100 in 400 x 300 with 16-pixel
        // bars, the height becomes 284, the width stays 500, and the zoom is -1.
        const int ah = AW < W ? AH - sbHeight : AH;
        const int aw = AH < H ? AW - sbWidth : AW;
        TPGBoxSize r = same;
        if (W < aw) r.Width = aw;
        if (H < ah) r.Height = ah;
        if (r.Width != W || r.Height != H) r.Zoom = -1.0L;
        return r;
    }
    case sEnlargeKAR:
        return W < AW && H < AH ? Fit(W, H, AW, AH) : same;
    case sAlwaysLongerEdgeKAR:
        return FitLongerEdge(W, H, AW, AH, sbHeight, sbWidth);
    case sShrinkLongerEdgeKAR:
        // The image stays at actual size unless it overflows both axes. Overflowing one axis is
        // allowed when the other axis still fits beside that axis's scroll bar.
        if ((AW >= W || AH - sbHeight >= H) && (AW - sbWidth >= W || AH >= H)) return same;
        return FitLongerEdge(W, H, AW, AH, sbHeight, sbWidth);
    case sEnlargeShrinkLongerEdgeKAR:
        if (W < AW && H < AH) return Fit(W, H, AW, AH);
        // An image that is not smaller on both axes falls through to the shrink rule.
        return StretchRule(sShrinkLongerEdgeKAR, zoomFactor, W, H, AW, AH, sbHeight, sbWidth);
    case sEnlargeLongerEdgeKAR:
        return W < AW || H < AH ? FitLongerEdge(W, H, AW, AH, sbHeight, sbWidth) : same;
    case sZoomKAR:
        // A zoom that is zero, negative or NaN falls back to actual size.
        if (!(zoomFactor > 0)) return same;
        // 333 pixels at 1.5 gives 499.5, which platform::Round turns into the side.
        return {RoundSide(W * zoomFactor), RoundSide(H * zoomFactor), zoomFactor};
    }
    // Reached only for values outside the enum.
    return same;
}

} // namespace

TPGBoxSize LayoutPictureBox(TStretch stretch, long double zoomFactor, int W, int H, int AW, int AH, int sbHeight,
                            int sbWidth) {
    // Checking these first also keeps the divisions in Fit away from zero.
    if (W <= 0 || H <= 0 || AW <= 0 || AH <= 0) return {W, H, 1.0L};
    TPGBoxSize box = StretchRule(stretch, zoomFactor, W, H, AW, AH, sbHeight, sbWidth);
    // A picture never vanishes: a side that rounds or cuts to 0 (1 pixel at 50 %) keeps 1.
    box.Width = std::max(box.Width, 1);
    box.Height = std::max(box.Height, 1);
    return box;
}

void PredictScrollBars(int boxW, int boxH, int AW, int AH, int sbHeight, int sbWidth, bool& horz, bool& vert) {
    horz = vert = false;
    // Example: a box of 390 x 500 in 400 x 400 with 16-pixel bars. Round one finds only the
    // vertical bar, and AW drops to 384. Round two then finds the horizontal bar, since 384 < 390.
    // A flag, once set, is never cleared.
    for (int round = 0; round < 2; ++round) {
        if (!horz && AW < boxW) {
            horz = true;
            AH -= sbHeight;
        }
        if (!vert && AH < boxH) {
            vert = true;
            AW -= sbWidth;
        }
    }
}

TPGBoxPlace CenterPictureBox(int boxW, int boxH, int AW, int AH, int sbHeight, int sbWidth) {
    TPGBoxPlace p;
    PredictScrollBars(boxW, boxH, AW, AH, sbHeight, sbWidth, p.HorzBar, p.VertBar);
    // PredictScrollBars worked on its own copies of AW and AH, so the room of the bars is taken
    // off again here.
    if (p.HorzBar) AH -= sbHeight;
    if (p.VertBar) AW -= sbWidth;
    // A box larger than the area stays at 0. Integer division floors, so (384 - 101) / 2 gives
    // 141.
    if (boxH < AH) p.Top = (AH - boxH) / 2;
    if (boxW < AW) p.Left = (AW - boxW) / 2;
    return p;
}

long double FitZoomFactor(int controlWidth, int controlHeight, int imageWidth, int imageHeight) {
    const float rW = float(controlWidth) / float(imageWidth);
    const float rH = float(controlHeight) / float(imageHeight);
    const long double fit = std::min(rW, rH);
    // Fit 0.5 gives max(0.42, 0.46) = 0.46, and fit 2 gives max(1.92, 1.84) = 1.92.
    return std::max(fit - 0.08L, 0.92L * fit);
}
