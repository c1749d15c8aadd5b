// Drawing routines: drawn rectangles and pixels of the copier, gradients, DIBs read back by
// ImageMagick, window placement geometry and the explode sequences.
#include "kit/base/KitDraw.h"

#include "platform/Exception.h"
#include "platform/qt/SysColors.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <fstream>

namespace {

// Packs the R, G and B parts of a TColor into an opaque QRgb, so colour constants can be compared
// directly with pixels read from a canvas.
QRgb Q(TColor c) { return qRgb(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A 10 x 10 source: left half red, right half blue, a white pixel at (0, 0).
QImage Source() {
    // RGB32 pixels carry no transparency, so every pixel() read below compares equal to a plain
    // qRgb value.
    QImage img(10, 10, QImage::Format_RGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) img.setPixel(x, y, x < 5 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
    // The lone white pixel marks where the source's origin lands, which lets the tile and stretch
    // tests find the start of each copy.
    img.setPixel(0, 0, qRgb(255, 255, 255));
    return img;
}

// The source never contains green, so a green pixel after a draw is one the call left untouched.
QImage Canvas(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::green);
    return img;
}

TEST(KitDrawCanvasArea, DrawnRectanglesTable) {
    const QImage src = Source();
    struct Case {
        unsigned flags;
        TRect target, source, drawn;
    };
    // Worked cases: centring 10 x 10 in 30 x 20 offsets by (30 - 10) / 2 = 10 and (20 - 10) / 2 =
    // 5; a 10 x 5 source scaled by 4 becomes 40 x 20 under each fit flag, the smaller of the width
    // scale 4 and the height scale 8 for kdFitInside; a 25-wide target needs three 10-wide tiles,
    // so 30.
    const Case cases[] = {
        {0, Rect(0, 0, 5, 5), Rect(0, 0, 10, 10), Rect(0, 0, 10, 10)},          // larger source: its size
        {kdCenter, Rect(0, 0, 30, 20), Rect(0, 0, 10, 10), Rect(10, 5, 20, 15)},
        {kdStretch, Rect(2, 2, 42, 12), Rect(0, 0, 10, 10), Rect(2, 2, 42, 12)},
        {kdStretch | kdFitHeight, Rect(0, 0, 40, 20), Rect(0, 0, 10, 5), Rect(0, 0, 40, 20)},
        {kdStretch | kdFitWidth, Rect(0, 0, 40, 40), Rect(0, 0, 10, 5), Rect(0, 0, 40, 20)},
        {kdStretch | kdFitInside, Rect(0, 0, 40, 40), Rect(0, 0, 10, 5), Rect(0, 0, 40, 20)},
        {kdTile, Rect(0, 0, 25, 25), Rect(0, 0, 10, 10), Rect(0, 0, 30, 30)},     // 3 x 3 tiles
        {0, Rect(0, 0, 0, 5), Rect(0, 0, 10, 10), TRect{}},                        // empty target
        {kdStretch | kdFitInside, Rect(0, 0, 5, 5), Rect(0, 0, 0, 10), TRect{}},   // empty source
    };
    for (const auto& c : cases) {
        QImage canvas = Canvas(50, 50);
        QPainter p(&canvas);
        // Starting from a non-empty rectangle proves that the two empty-input rows reset drawn to
        // an empty TRect rather than leaving it as it was.
        TRect drawn{1, 1, 1, 1};
        KitDrawCanvasArea(p, c.target, src, drawn, nullptr, clBlack, c.flags, c.source);
        // The flags are printed in hex so a failure names its table row.
        EXPECT_EQ(drawn, c.drawn) << std::hex << c.flags;
    }
}

TEST(KitDrawCanvasArea, TilesRepeatFromTheTargetAndAreNotClipped) {
    QImage canvas = Canvas(40, 40);
    QPainter p(&canvas);
    TRect drawn;
    // The tiles start at x = 3, 13 and 23 and at the same y values, anchored to the target's
    // top-left corner rather than to the canvas origin.
    KitDrawCanvasArea(p, Rect(3, 3, 28, 28), Source(), drawn, nullptr, clBlack, kdTile, Rect(0, 0, 10, 10));
    p.end();
    // Along the diagonal, each tile's first pixel is the white marker, and the pixel 6 to the
    // right of it lies in the blue half of that tile.
    for (int t = 0; t < 3; ++t) {
        EXPECT_EQ(canvas.pixel(3 + 10 * t, 3), qRgb(255, 255, 255)) << t;
        EXPECT_EQ(canvas.pixel(3 + 10 * t + 6, 3 + 10 * t + 1), qRgb(0, 0, 255)) << t;
    }
    EXPECT_EQ(canvas.pixel(32, 32), qRgb(0, 0, 255)); // the third tile runs past the target
    // The third tile spans 23 to 32, so 34 lies past it and keeps the canvas green.
    EXPECT_EQ(canvas.pixel(34, 34), qRgb(0, 255, 0));
}

TEST(KitDrawCanvasArea, StretchAndCentrePixels) {
    QImage canvas = Canvas(40, 20);
    QPainter p(&canvas);
    TRect drawn;
    // Stretching 10 x 10 into 40 x 20 scales x by 4 and y by 2. Pixel x = 19 maps to source column
    // 4 (red), and x = 20 maps to column 5 (blue).
    KitDrawCanvasArea(p, Rect(0, 0, 40, 20), Source(), drawn, nullptr, clBlack, kdStretch, Rect(0, 0, 10, 10));
    p.end();
    EXPECT_EQ(canvas.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(canvas.pixel(4, 0), qRgb(255, 0, 0));   // one source pixel is 4 wide
    EXPECT_EQ(canvas.pixel(19, 10), qRgb(255, 0, 0));
    EXPECT_EQ(canvas.pixel(20, 10), qRgb(0, 0, 255));
}

TEST(KitDrawCanvasArea, TransparencyByColourBrushCopyAndMask) {
    const QImage src = Source();
    TRect drawn;
    // 0x40: red pixels are not drawn.
    QImage a = Canvas(10, 10);
    QPainter pa(&a);
    // With clRed as the transparent colour, the red half leaves the green canvas showing, while
    // the blue half and the white marker are drawn.
    KitDrawCanvasArea(pa, Rect(0, 0, 10, 10), src, drawn, nullptr, clRed, kdTransparentColor, Rect(0, 0, 10, 10));
    pa.end();
    EXPECT_EQ(a.pixel(2, 2), qRgb(0, 255, 0));
    EXPECT_EQ(a.pixel(7, 2), qRgb(0, 0, 255));
    EXPECT_EQ(a.pixel(0, 0), qRgb(255, 255, 255));
    // 0x80: the bitmap's own transparent colour (bottom-left, red) becomes the brush colour.
    QImage b = Canvas(10, 10);
    QPainter pb(&b);
    KitDrawCanvasArea(pb, Rect(0, 0, 10, 10), src, drawn, nullptr, clYellow, kdBrushCopy, Rect(0, 0, 10, 10));
    pb.end();
    EXPECT_EQ(b.pixel(2, 2), Q(clYellow));
    EXPECT_EQ(b.pixel(7, 2), qRgb(0, 0, 255));
    // 0x100: white mask pixels keep the target.
    QImage mask(10, 10, QImage::Format_RGB32);
    mask.fill(Qt::black);
    for (int y = 0; y < 10; ++y) mask.setPixel(9, y, qRgb(255, 255, 255));
    QImage c = Canvas(10, 10);
    QPainter pc(&c);
    KitDrawCanvasArea(pc, Rect(0, 0, 10, 10), src, drawn, &mask, clBlack, kdMask, Rect(0, 0, 10, 10));
    pc.end();
    EXPECT_EQ(c.pixel(9, 4), qRgb(0, 255, 0));
    EXPECT_EQ(c.pixel(8, 4), qRgb(0, 0, 255));
    // The pair: mask white where red, image black there.
    QImage m, img;
    // With clRed as the key, the mask is white where the source is red and black elsewhere, and
    // the image is black at red pixels while other pixels keep their own colour.
    KitMakeMaskPair(src, Rect(0, 0, 10, 10), m, clRed, img);
    EXPECT_EQ(m.pixel(1, 1), qRgb(255, 255, 255));
    EXPECT_EQ(m.pixel(8, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(1, 1), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(8, 1), qRgb(0, 0, 255));
}

TEST(KitGradient, ColoursTable) {
    std::vector<TColor> list;
    KitGradientColors(clBlack, clWhite, 3, list);
    // The middle of three steps is 128 when going up from black and 127 when going down from
    // white, so the steps are not symmetric.
    EXPECT_EQ(list, (std::vector<TColor>{clBlack, RGB(128, 128, 128), clWhite}));
    KitGradientColors(clWhite, clBlack, 3, list);
    EXPECT_EQ(list, (std::vector<TColor>{clWhite, RGB(127, 127, 127), clBlack}));
    // A count of 1 gives only the start colour, a count of 0 gives no colours, and an empty
    // palette input yields an empty palette.
    KitGradientColors(clRed, clBlue, 1, list);
    EXPECT_EQ(list, std::vector<TColor>{clRed});
    KitGradientColors(clRed, clBlue, 0, list);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(KitCreateGradientPalette({}).empty());
}

TEST(KitGradient, StylesPaintBandsInOrder) {
    struct Case {
        int style;
        QPoint first, last; // pixels that get the first and the last colour
    };
    const Case cases[] = {
        {0, {0, 10}, {39, 10}}, {1, {10, 0}, {10, 19}}, {2, {0, 0}, {20, 10}}, {3, {0, 0}, {20, 10}},
        {4, {39, 19}, {0, 0}}, {5, {0, 19}, {39, 0}}, {6, {39, 0}, {0, 19}}, {7, {0, 0}, {39, 19}},
    };
    for (const auto& c : cases) {
        // Every style must give the same corner colours whether or not it paints offscreen.
        for (unsigned flags : {0u, unsigned(kdOffscreen)}) {
            QImage canvas = Canvas(40, 20);
            QPainter p(&canvas);
            KitGradientFill(p, Rect(0, 0, 40, 20), clRed, 0, flags, c.style, 4, clBlue);
            p.end();
            EXPECT_EQ(canvas.pixel(c.first), Q(clRed)) << c.style;
            EXPECT_EQ(canvas.pixel(c.last), Q(clBlue)) << c.style;
        }
    }
}

TEST(KitGradient, ClipWithOffset) {
    QImage canvas = Canvas(40, 20);
    QPainter p(&canvas);
    // x offset -10 (low word), y offset 0: only the part left of x = 30 is painted.
    KitGradientFill(p, Rect(0, 0, 40, 20), clRed, 0xFFF6, kdClip, 0, 2, clBlue);
    p.end();
    // With the offset, the pixel at x = 25 already has the end colour, while x = 35 lies outside
    // the painted part and stays green.
    EXPECT_EQ(canvas.pixel(25, 5), Q(clBlue));
    EXPECT_EQ(canvas.pixel(35, 5), qRgb(0, 255, 0));
}

TEST(KitDIB, CodesReadBackByImageMagick) {
    if (!qvtest::HaveTool("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick missing";
    QImage img(5, 3, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setPixel(0, 0, qRgb(0, 0, 0));
    img.setPixel(4, 2, qRgb(255, 0, 0));
    struct Case {
        int code, bits, tableEntries;
    };
    // The code argument picks the bit depth: 0 gives 24 bits with no colour table, and 2, 16 and
    // 256 give 1, 4 and 8 bits with that many table entries.
    for (const Case c : {Case{0, 24, 0}, Case{2, 1, 2}, Case{16, 4, 16}, Case{256, 8, 256}}) {
        const QByteArray dib = KitBitmapToDIB(img, nullptr, c.code);
        EXPECT_EQ(dib.left(2), "BM");
        // In a BMP file, byte 28 is the low byte of the bit count, and bytes 10 and 11 are the low
        // half of the pixel-data offset.
        EXPECT_EQ(static_cast<uchar>(dib[28]), c.bits);
        const int offset = static_cast<uchar>(dib[10]) | static_cast<uchar>(dib[11]) << 8;
        // The offset is the 14-byte file header plus the 40-byte info header, plus 4 bytes per
        // table entry; for example, 256 entries give 54 + 1024 = 1078.
        EXPECT_EQ(offset, 54 + 4 * c.tableEntries);
        const auto file = qvtest::TestDir() / ("dib" + std::to_string(c.code) + ".bmp");
        qvtest::WriteFileBytes(file, std::vector<std::uint8_t>(dib.begin(), dib.end()));
        const auto decoded = qvtest::DecodeWithImageMagick(file);
        ASSERT_EQ(decoded.width, 5);
        ASSERT_EQ(decoded.height, 3);
        auto px = [&](int x, int y) {
            // The decoded pixels are packed row by row, 3 bytes each, 5 to a row.
            const auto* p = &decoded.rgb[3 * (y * 5 + x)];
            return qRgb(p[0], p[1], p[2]);
        };
        EXPECT_EQ(px(0, 0), qRgb(0, 0, 0)) << c.code;
        EXPECT_EQ(px(2, 1), qRgb(255, 255, 255)) << c.code;
        // One bit has no red: the nearest of black and white.
        EXPECT_EQ(px(4, 2), c.bits == 1 ? qRgb(0, 0, 0) : qRgb(255, 0, 0)) << c.code;
    }
    try {
        // An invalid (null) QImage must throw, so reaching FAIL means no exception was raised.
        KitBitmapToDIB(QImage(), nullptr, 0);
        FAIL();
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    }
}

TEST(KitPlace, PositionsTable) {
    const QSize screen(1024, 768);
    const TRect ref = Rect(100, 100, 500, 400);
    const QSize w(100, 50);
    struct {
        int pos;
        QPoint at;
    } cases[] = {{0, {100, 100}}, {1, {100, 100}}, {2, {250, 100}}, {3, {400, 100}}, {4, {100, 225}}, {5, {250, 225}},
                 {6, {400, 225}}, {7, {100, 350}}, {8, {250, 350}}, {9, {400, 350}}};
    // The reference is 400 x 300 at (100, 100) and the window is 100 x 50. Columns are at x = 100,
    // 100 + (400 - 100) / 2 = 250 and 500 - 100 = 400. Rows are at y = 100, 100 + (300 - 50) / 2 =
    // 225 and 400 - 50 = 350. Position 0 places like 1.
    for (const auto& c : cases) EXPECT_EQ(KitPlacePosition(w, ref, c.pos, screen), c.at) << c.pos;
    // At the screen's bottom-right corner, position 9 stays inside.
    EXPECT_EQ(KitPlacePosition(w, Rect(824, 668, 1024, 768), 9, screen), QPoint(924, 718));
    // Passing the screen: moved to the reference's edge; negative becomes 0.
    EXPECT_EQ(KitPlacePosition(QSize(300, 50), Rect(900, 0, 1000, 100), 0, screen), QPoint(700, 0));
    EXPECT_EQ(KitPlacePosition(QSize(300, 50), Rect(-50, -20, 100, 100), 0, screen), QPoint(0, 0));
    TRect out;
    // 200 x 100 into a 50 x 100 box scales by 1/4 to 50 x 25, kept at the box's top-left corner.
    KitFitRect(Rect(0, 0, 200, 100), Rect(10, 10, 60, 110), out);
    EXPECT_EQ(out, Rect(10, 10, 60, 35));
}

TEST(KitExplodeSequence, GrowsFromThePointToTheWindow) {
    const TRect w = Rect(100, 50, 500, 350);
    const auto rects = KitExplodeRects(TPoint{0, 0}, w, 40);
    ASSERT_EQ(rects.size(), 40u);
    EXPECT_EQ(rects.back(), w);
    EXPECT_EQ(rects.front(), Rect(2, 1, 12, 8)); // round(2.5) = 2 and round(1 + 7.5) = 8: ties to even
    // A count of 3 still yields 40 rectangles.
    EXPECT_EQ(KitExplodeRects(TPoint{0, 0}, w, 3).size(), 40u);
    const auto ext = KitExplodeExtRects(TPoint{0, 0}, w, 40);
    // The extended sequence has two stages of 40 rectangles each; index 39 is the last of the
    // first stage.
    ASSERT_EQ(ext.size(), 80u);
    EXPECT_EQ(ext[39], Rect(50, 350, 70, 360)); // stage 1 ends at M = (P.x + (W.left - P.x) div 2, W.bottom)
    EXPECT_EQ(ext.back(), w);
}

} // namespace
