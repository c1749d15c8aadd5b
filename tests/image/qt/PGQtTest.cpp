// Drawing, QImage conversion, the canvas and the clipboard of the pixel image.
#include "image/FileFormatReaderWriter.h"
#include "image/qt/PGCanvas.h"
#include "image/qt/PGClipboard.h"
#include "image/qt/PGDraw.h"

#include "tests/common/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

namespace {

// Drops the alpha channel so Qt pixels compare directly with TColor values.
TColor ToColor(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

// A 7x5 test image in the given format: 1-bit gets two custom entries and alternating indices,
// 4-bit and 8-bit use indices 0 to 15 of a fixed palette, and 24-bit gets a gradient.
std::unique_ptr<TPixelGraphic> Picture(TPGPixelFormat format) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(7, 5, format);
    if (format == pf1Bit) g->SetPaletteEntries({RGB(10, 20, 30), RGB(200, 100, 50)});
    if (format == pf4Bit) g->SetPaletteIdent(pSys16);
    if (format == pf8Bit) g->SetPaletteIdent(pSpecial252);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            g->SetPixel(x, y, format == pf24Bit ? ColorValue(RGB(x * 30, y * 50, 77)) : std::uint32_t(x + y * 3) % (format == pf1Bit ? 2 : 16));
    return g;
}

TEST(PGQt, ToQImageAndDrawMatchThePixels) {
    for (TPGPixelFormat format : {pf1Bit, pf4Bit, pf8Bit, pf24Bit}) {
        SCOPED_TRACE(int(format));
        auto g = Picture(format);
        const QImage img = PGToQImage(*g);
        ASSERT_EQ(img.size(), QSize(7, 5));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(ToColor(img.pixel(x, y)), g->GetPixelColor(x, y)) << x << "," << y;
        // Drawn twice as large at an offset: every pixel doubled, no smoothing.
        QImage target(20, 14, QImage::Format_RGB32);
        target.fill(Qt::magenta);
        {
            QPainter p(&target);
            // The 14x10 rectangle at (3,2) is exactly twice the 7x5 image.
            DrawToDC(*g, p, QRect(3, 2, 14, 10), true);
        }
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(ToColor(target.pixel(3 + x, 2 + y)), g->GetPixelColor(x / 2, y / 2)) << x << "," << y;
        // The pixel just left of the rectangle keeps the fill, so nothing is drawn outside it.
        EXPECT_EQ(target.pixel(2, 2), QColor(Qt::magenta).rgb());
        // The file written by us agrees with Qt's own BMP reader.
        platform::MemoryStream bmp;
        g->SaveToStream(bmp);
        QImage viaQt;
        ASSERT_TRUE(viaQt.loadFromData(bmp.Memory(), int(bmp.Size()), "BMP"));
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(ToColor(viaQt.pixel(x, y)), g->GetPixelColor(x, y));
    }
}

TEST(PGQt, CanvasPaintsTrueColourInPlace) {
    TPixelGraphic g;
    g.SetFormat(10, 8, pf24Bit);
    TPGCanvas& c = GetCanvas(g);
    // The 3x2 rectangle at (2,1) covers x 2 to 4 and y 1 to 2; the checks below take its corners
    // and the pixels just outside.
    c.Handle().fillRect(QRect(2, 1, 3, 2), QColor(255, 0, 0));
    EXPECT_EQ(g.GetPixelColor(2, 1), RGB(255, 0, 0)); // top-down coordinates
    EXPECT_EQ(g.GetPixelColor(4, 2), RGB(255, 0, 0));
    EXPECT_EQ(g.GetPixelColor(5, 1), clBlack);
    EXPECT_EQ(g.GetPixelColor(2, 3), clBlack);
    // The canvas is created once per image and returned again on later calls.
    EXPECT_EQ(&GetCanvas(g), &c);
    g.SetFormat(4, 4, pf24Bit); // releases the painter before the store goes
    EXPECT_FALSE(c.HandleAllocated());
}

TEST(PGQt, CanvasOnIndexedImagesWritesBackByNearestIndex) {
    TPixelGraphic g;
    g.SetFormat(6, 4, pf4Bit);
    g.SetPaletteIdent(pSys16);
    // 200 % 16 = 8, checked below to show pixels outside the fill keep their index.
    g.SetPixel(0, 0, 200 % 16);
    g.SetPixel(5, 3, 3);
    QPainter& p = GetCanvas(g).Handle();
    p.fillRect(QRect(1, 1, 2, 2), QColor(250, 5, 5));
    // Direct access flushes pending drawing first.
    EXPECT_EQ(g.GetPixel(1, 1), 9u); // FF0000
    EXPECT_EQ(g.GetPixel(2, 2), 9u);
    EXPECT_EQ(g.GetPixel(5, 3), 3u); // untouched pixels keep their index
    EXPECT_EQ(g.GetPixel(0, 0), 8u);
    // This write-back happens when the handle is released, not on a direct pixel read.
    GetCanvas(g).Handle().fillRect(QRect(0, 3, 1, 1), QColor(0, 0, 255));
    GetCanvas(g).ReleaseHandle();
    // Pure blue maps to index 12 of the system palette.
    EXPECT_EQ(g.GetPixel(0, 3), 12u);
}

TEST(PGQt, BitmapRoundTrip) {
    for (TPGPixelFormat format : {pf1Bit, pf8Bit, pf24Bit}) {
        auto g = Picture(format);
        QImage img;
        SaveToBitmap(*g, img);
        TPixelGraphic back;
        int changes = 0;
        // Counts change notifications to confirm loading from the QImage reports a change.
        back.OnChange = [&](TPixelGraphic*) { ++changes; };
        LoadFromBitmap(back, img);
        EXPECT_GE(changes, 1);
        EXPECT_EQ(back.GetPixelFormat(), format == pf4Bit ? pf8Bit : format);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(back.GetPixelColor(x, y), g->GetPixelColor(x, y));
    }
}

TEST(PGQt, ClipboardExchange) {
    auto g = Picture(pf24Bit);
    CopyToClipboard(*g);
    ASSERT_TRUE(ClipboardHasBitmap());
    TPixelGraphic back;
    PasteFromClipboard(back);
    ASSERT_EQ(back.GetWidth(), 7);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(back.GetPixelColor(x, y), g->GetPixelColor(x, y));
    QGuiApplication::clipboard()->setText("text only");
    // A clipboard holding only text must throw EPGUnknownClipboardFormat with message text 4, and
    // must not load anything.
    try {
        PasteFromClipboard(back);
        FAIL();
    } catch (const EPGUnknownClipboardFormat& e) {
        EXPECT_EQ(e.Message(), PGText(4));
    }
}

} // namespace
