#pragma once
// Where the display control puts its picture box: the twelve stretch rules, the effective zoom
// and centring. Pure arithmetic, so the rules can be checked as a table.
#include <cstdint>

enum TStretch : std::uint8_t {
    sNeverKAR,
    sAlways,
    sAlwaysKAR,
    sShrink,
    sShrinkKAR,
    sEnlarge,
    sEnlargeKAR,
    sAlwaysLongerEdgeKAR,
    sShrinkLongerEdgeKAR,
    sEnlargeShrinkLongerEdgeKAR,
    sEnlargeLongerEdgeKAR,
    sZoomKAR
};

// Largest picture box side; a child widget cannot be larger.
constexpr int kMaxPicBoxSize = 16777215;

struct TPGBoxSize {
    int Width = 0;
    int Height = 0;
    long double Zoom = 1.0L; // -1 when the axes were stretched independently
};

// The zoom of "Fit to Window" in the viewer and the browser: the smaller of the two ratios (each
// in single precision) less 0.08, or less 8 % of it where that is the smaller margin. A fixed 0.08
// alone would leave almost nothing of a picture shrunk to fit (and 0 or less means actual size).
long double FitZoomFactor(int controlWidth, int controlHeight, int imageWidth, int imageHeight);

// Picture-box size for an image of W x H shown in an available area of AW x AH.
// sbHeight is the horizontal scroll bar's height, sbWidth the vertical one's width.
TPGBoxSize LayoutPictureBox(TStretch stretch, long double zoomFactor, int W, int H, int AW, int AH, int sbHeight,
                            int sbWidth);

struct TPGBoxPlace {
    int Left = 0;
    int Top = 0;
    bool HorzBar = false; // a scroll bar is expected on that axis
    bool VertBar = false;
};

// Centring of a picture box of boxW x boxH in an available area of AW x AH, leaving room for
// the scroll bars the box will need.
TPGBoxPlace CenterPictureBox(int boxW, int boxH, int AW, int AH, int sbHeight, int sbWidth);

// Which scroll bars a picture box of boxW x boxH needs in an available area of AW x AH: two
// rounds, since one bar can make room for the other too small.
void PredictScrollBars(int boxW, int boxH, int AW, int AH, int sbHeight, int sbWidth, bool& horz, bool& vert);
