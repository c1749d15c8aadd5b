#include "imageui/PGImageLayout.h"

#include <gtest/gtest.h>

namespace {

constexpr int kSb = 17;

struct LayoutCase {
    TStretch stretch;
    long double zoom;
    int w, h, aw, ah;
    int wantW, wantH;
    long double wantZoom;
};

TEST(PGImageLayout, StretchRules) {
    const LayoutCase cases[] = {
        // Zoom rounds half to even: 50.5 -> 50, 25.5 -> 26.
        {sZoomKAR, 0.5L, 101, 51, 500, 500, 50, 26, 0.5L},
        {sZoomKAR, 4.0L, 30, 20, 50, 50, 120, 80, 4.0L},
        {sZoomKAR, 0.0L, 101, 51, 500, 500, 101, 51, 1.0L},
        {sZoomKAR, -2.0L, 101, 51, 500, 500, 101, 51, 1.0L},
        // A huge zoom stops at the largest widget size.
        {sZoomKAR, 1e30L, 10, 10, 50, 50, kMaxPicBoxSize, kMaxPicBoxSize, 1e30L},
        // 66.67 is cut to 66.
        {sAlwaysKAR, 1, 3, 2, 100, 100, 100, 66, 100.0L / 3},
        {sAlwaysKAR, 1, 400, 100, 200, 100, 200, 50, 0.5L},
        // Empty image or empty area: image size at 100 %.
        {sAlways, 1, 0, 0, 100, 100, 0, 0, 1.0L},
        {sAlways, 1, 50, 40, 0, 100, 50, 40, 1.0L},
        {sAlwaysKAR, 1, 50, 40, 100, 0, 50, 40, 1.0L},
        {sNeverKAR, 1, 500, 400, 100, 100, 500, 400, 1.0L},
        {sAlways, 1, 50, 40, 200, 100, 200, 100, -1.0L},
        {sShrink, 1, 300, 50, 200, 100, 200, 50, -1.0L},
        {sShrink, 1, 50, 40, 200, 100, 50, 40, 1.0L},
        {sShrinkKAR, 1, 50, 40, 200, 100, 50, 40, 1.0L},
        {sShrinkKAR, 1, 400, 100, 200, 100, 200, 50, 0.5L},
        {sEnlarge, 1, 50, 40, 200, 100, 200, 100, -1.0L},
        // Too wide: the horizontal bar will take room from the height.
        {sEnlarge, 1, 300, 40, 200, 100, 300, 100 - kSb, -1.0L},
        {sEnlarge, 1, 300, 300, 200, 100, 300, 300, 1.0L},
        {sEnlargeKAR, 1, 50, 40, 200, 100, 125, 100, 2.5L},
        {sEnlargeKAR, 1, 300, 40, 200, 100, 300, 40, 1.0L},
        // The longer edge fills the area less one scroll bar; the other axis scrolls.
        {sAlwaysLongerEdgeKAR, 1, 400, 320, 200, 200, 228, 183, 183.0L / 320},
        {sAlwaysLongerEdgeKAR, 1, 320, 400, 200, 200, 183, 228, 183.0L / 320},
        {sAlwaysLongerEdgeKAR, 1, 100, 100, 200, 200, 200, 200, 2.0L},
        // Near the threshold: a fit within one bar's room of both edges is kept.
        {sAlwaysLongerEdgeKAR, 1, 170, 160, 200, 200, 200, 188, 200.0L / 170},
        {sAlwaysLongerEdgeKAR, 1, 180, 160, 200, 200, 205, 183, 183.0L / 160},
        {sShrinkLongerEdgeKAR, 1, 150, 150, 200, 200, 150, 150, 1.0L},
        {sShrinkLongerEdgeKAR, 1, 400, 100, 200, 200, 400, 100, 1.0L}, // one bar is enough
        {sShrinkLongerEdgeKAR, 1, 190, 190, 200, 200, 190, 190, 1.0L},
        {sShrinkLongerEdgeKAR, 1, 400, 320, 200, 200, 228, 183, 183.0L / 320},
        {sEnlargeShrinkLongerEdgeKAR, 1, 50, 40, 200, 100, 125, 100, 2.5L},
        {sEnlargeShrinkLongerEdgeKAR, 1, 400, 320, 200, 200, 228, 183, 183.0L / 320},
        {sEnlargeLongerEdgeKAR, 1, 50, 40, 200, 100, 183, 146, 183.0L / 50},
        {sEnlargeLongerEdgeKAR, 1, 300, 300, 200, 200, 300, 300, 1.0L},
        // A picture never vanishes: a side that rounds (0.5 -> 0) or cuts to 0 keeps 1 pixel.
        {sZoomKAR, 0.5L, 1, 1, 100, 100, 1, 1, 0.5L},
        {sZoomKAR, 0.5L, 101, 1, 100, 100, 50, 1, 0.5L},
        {sZoomKAR, 0.5L, 1, 101, 100, 100, 1, 50, 0.5L},
        {sZoomKAR, 0.1L, 30, 4, 100, 100, 3, 1, 0.1L},
        {sAlwaysKAR, 1, 1000, 1, 100, 100, 100, 1, 0.1L},
        {sShrinkKAR, 1, 1, 1000, 100, 100, 1, 100, 0.1L},
    };
    for (const auto& c : cases) {
        const TPGBoxSize r = LayoutPictureBox(c.stretch, c.zoom, c.w, c.h, c.aw, c.ah, kSb, kSb);
        SCOPED_TRACE(testing::Message() << "stretch " << int(c.stretch) << " image " << c.w << "x" << c.h << " in "
                                        << c.aw << "x" << c.ah);
        EXPECT_EQ(r.Width, c.wantW);
        EXPECT_EQ(r.Height, c.wantH);
        EXPECT_EQ(r.Zoom, c.wantZoom);
    }
}

TEST(PGImageLayout, CentringLeavesRoomForTheBars) {
    const struct {
        int bw, bh, aw, ah;
        int left, top;
        bool horz, vert;
    } cases[] = {
        {100, 50, 200, 100, 50, 25, false, false},
        {190, 95, 200, 100, 5, 2, false, false},
        {300, 50, 200, 100, 0, 16, true, false}, // (83 - 50) div 2
        {50, 300, 200, 100, 66, 0, false, true}, // (183 - 50) div 2
        {300, 95, 200, 100, 0, 0, true, true},   // the horizontal bar makes the height too small
        {195, 90, 200, 100, 2, 5, false, false},
    };
    for (const auto& c : cases) {
        const TPGBoxPlace p = CenterPictureBox(c.bw, c.bh, c.aw, c.ah, kSb, kSb);
        SCOPED_TRACE(testing::Message() << c.bw << "x" << c.bh << " in " << c.aw << "x" << c.ah);
        EXPECT_EQ(p.Left, c.left);
        EXPECT_EQ(p.Top, c.top);
        EXPECT_EQ(p.HorzBar, c.horz);
        EXPECT_EQ(p.VertBar, c.vert);
    }
}

// Fit to Window in both programs.
TEST(PGImageLayout, FitLeavesAMarginAndNeverThePictureAtFullSize) {
    struct Row {
        int cw, ch, iw, ih;
        long double factor;
    } const rows[] = {
        {400, 300, 100, 100, 3.0L - 0.08L},  // enlarged: the height decides
        {400, 300, 50, 100, 3.0L - 0.08L},
        {400, 300, 400, 100, 1.0L - 0.08L},  // the width decides; the two margins meet at 1:1
        {400, 300, 1000, 600, 0.92L * 0.4L}, // shrunk: 8 % of the ratio, not 0.32
        {400, 300, 4000, 3000, 0.092L},      // not 0.02
        {400, 300, 8000, 6000, 0.046L},      // not a zoom of 0 or less
        {1000, 800, 5640, 3000, 0.92L * float(1000.0 / 5640)}, // 920 pixels wide, not 548
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.iw << "x" << r.ih);
        EXPECT_NEAR(double(FitZoomFactor(r.cw, r.ch, r.iw, r.ih)), double(r.factor), 1e-6);
        EXPECT_GT(FitZoomFactor(r.cw, r.ch, r.iw, r.ih), 0);
    }
    // Each ratio is a single-precision value.
    EXPECT_EQ(FitZoomFactor(100, 100, 30, 30), static_cast<long double>(float(100.0L / 30)) - 0.08L);
}

} // namespace
