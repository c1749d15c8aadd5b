/*
 * Checks the nearest-neighbour drawing of a pixel graphic into a Qt painter, both against
 * ImageMagick's -sample output and against itself. Noise builds a pseudo-random 24-bit graphic
 * and, in the same loop, the same pixels as a binary PPM for the external tool. Draw paints a
 * graphic into a black RGB32 image of a given size, limited to a visible rectangle and optionally
 * mirrored. One test compares every pixel with the converted file; the other checks that a partial
 * draw equals the whole inside the part and stays black outside, and that flipping both axes
 * mirrors the whole.
 */
#include "imageui/PGVisibleDraw.h"

#include "tests/common/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

// A deterministic 24-bit image and the same pixels as a binary PPM.
std::unique_ptr<TPixelGraphic> Noise(int w, int h, std::vector<std::uint8_t>& ppm) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, pf24Bit);
    const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    ppm.assign(header.begin(), header.end());
    // A fixed seed gives the same pixels on every run, so the file handed to ImageMagick and the
    // graphic under test always agree.
    std::uint32_t s = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            s = s * 1103515245u + 12345u;
            const TColor c = RGB(s >> 24, s >> 16, s >> 8);
            g->SetPixel(x, y, ColorValue(c));
            // Bytes go in red, green, blue order per pixel, row by row, which is the P6 layout
            // that follows the header.
            ppm.insert(ppm.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
        }
    return g;
}

QImage Draw(TPixelGraphic& g, QSize size, QRect visible, bool flipH = false, bool flipV = false) {
    QImage out(size, QImage::Format_RGB32);
    // The black fill gives pixels outside the visible rectangle a known colour, which the part
    // test compares against.
    out.fill(Qt::black);
    QPainter p(&out);
    // The target is the whole output image; the visible rectangle only limits which of its pixels
    // get painted.
    DrawPixelGraphicPart(p, g, QRect(QPoint(0, 0), size), visible, flipH, flipV);
    return out;
}

// Nearest-neighbour scaling agrees with ImageMagick's -sample (each pixel takes the source pixel
// under its centre), enlarging and shrinking.
TEST(PGVisibleDraw, MatchesImageMagickSample) {
    if (!qvtest::HaveTool("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick missing";
    std::vector<std::uint8_t> ppm;
    auto g = Noise(37, 23, ppm);
    const auto in = qvtest::TestDir() / "noise.ppm";
    qvtest::WriteFileBytes(in, ppm);
    // The last size is sampled in bands on several threads.
    for (const QSize size : {QSize(101, 59), QSize(13, 9), QSize(37, 23), QSize(80, 11), QSize(1201, 733)}) {
        const auto out = qvtest::TestDir() / "sampled.ppm";
        // The trailing "!" makes ImageMagick ignore the aspect ratio, so 37x23 becomes exactly
        // 101x59 and not the nearest proportional size.
        const std::string geometry = std::to_string(size.width()) + "x" + std::to_string(size.height()) + "!";
        ASSERT_EQ(qvtest::Run({"/usr/bin/convert", in.string(), "-sample", geometry, out.string()}).exitCode, 0);
        const qvtest::RgbImage want = qvtest::ParsePnm(qvtest::ReadFileBytes(out));
        const QImage got = Draw(*g, size, QRect(QPoint(0, 0), size));
        int mismatches = 0;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // The parsed image is packed at three bytes per pixel, row-major: pixel (2, 1) at
                // width 101 starts at byte 3 * 103 = 309.
                const std::uint8_t* w = &want.rgb[std::size_t(3 * (y * want.width + x))];
                const QRgb p = got.pixel(x, y);
                // Mismatches are counted rather than asserted one by one, so a failure gives a
                // single report that names the size.
                mismatches += qRed(p) != w[0] || qGreen(p) != w[1] || qBlue(p) != w[2];
            }
        EXPECT_EQ(mismatches, 0) << size.width() << "x" << size.height();
    }
}

// Drawing a part gives the same pixels as drawing the whole, and only inside the part.
TEST(PGVisibleDraw, PartsAgreeWithTheWholeAndFlipsMirror) {
    std::vector<std::uint8_t> ppm;
    auto g = Noise(29, 17, ppm);
    const QSize size(113, 61);
    const QImage whole = Draw(*g, size, QRect(QPoint(0, 0), size));
    const QRect part(40, 20, 30, 25);
    const QImage some = Draw(*g, size, part);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(some.pixel(x, y), part.contains(x, y) ? whole.pixel(x, y) : qRgb(0, 0, 0)) << x << "," << y;
    const QImage mirrored = Draw(*g, size, QRect(QPoint(0, 0), size), true, true);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(mirrored.pixel(x, y), whole.pixel(size.width() - 1 - x, size.height() - 1 - y));
}

} // namespace
