// Printing: three device pixels per picture pixel from the printable area's top-left corner,
// checked on a QImage for every pixel format and in real PDF files rasterised by pdftoppm.
#include "viewer/PrintBitmap.h"

#include "image/PGraphic.h"
#include "platform/Exception.h"
#include "tests/common/TestSupport.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// A w x h picture in the given format whose pixels differ from their neighbours.
std::unique_ptr<TPixelGraphic> Picture(int w, int h, TPGPixelFormat format) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(w, h, format);
    // A 24-bit picture needs no palette; palette formats get the largest palette their format
    // allows. Entries run red up, green down, and blue as (i * 97) & 0xFF.
    const int colours = format == pf24Bit ? 0 : TPixelGraphic::MaxPaletteCountOf(format);
    std::vector<TColor> palette;
    for (int i = 0; i < colours; ++i) palette.push_back(RGB(i * 255 / (colours - 1), 255 - i * 255 / (colours - 1), (i * 97) & 0xFF));
    if (colours) g->SetPaletteEntries(palette);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The index is (x + 3y) mod colours, so horizontal neighbours differ by 1 and vertical
            // ones by 3. With 2 colours, 3 mod 2 = 1 still makes vertical neighbours differ.
            if (colours) g->SetPixel(x, y, std::uint32_t((x + 3 * y) % colours));
            else g->SetPixelColor(x, y, RGB(x * 40, y * 50, 255 - x * 20));
        }
    return g;
}

// The colour value holds red in its low byte, then green, then blue, as the shifts read it.
QRgb Expected(TPixelGraphic& g, int x, int y) {
    const std::uint32_t c = ColorValue(g.GetPixelColor(x, y));
    return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

TEST(PrintBitmap, EveryPixelBecomesAThreeByThreeBlockAtTheGivenCorner) {
    for (TPGPixelFormat format : {pf1Bit, pf4Bit, pf8Bit, pf24Bit}) {
        auto g = Picture(7, 5, format);
        QImage page(40, 30, QImage::Format_RGB32);
        page.fill(Qt::white);
        {
            QPainter p(&page);
            PrintBitmap(p, *g, 4, 2);
        }
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                // A 7 x 5 picture at (4, 2) in 3 x 3 blocks covers x 4..24 and y 2..16 of the 40 x
                // 30 page. For example, page pixel (10, 8) maps to picture pixel ((10-4)/3,
                // (8-2)/3) = (2, 2).
                const bool inside = x >= 4 && x < 4 + 21 && y >= 2 && y < 2 + 15;
                const QRgb want = inside ? Expected(*g, (x - 4) / 3, (y - 2) / 3) : qRgb(255, 255, 255);
                ASSERT_EQ(page.pixel(x, y), want) << "format " << int(format) << " at " << x << "," << y;
            }
    }
}

// The page count pdfinfo reports for a file; -1 when it reports none.
int PdfPages(const std::filesystem::path& pdf) {
    // rfind(..., 0) == 0 tests for the prefix, and stoi skips the padding spaces after "Pages:".
    std::istringstream out(qvtest::Run({"/usr/bin/pdfinfo", pdf.string()}).out);
    for (std::string line; std::getline(out, line);)
        if (line.rfind("Pages:", 0) == 0) return std::stoi(line.substr(6));
    return -1;
}

struct PdfCase {
    int resolution;
    QPageSize::PageSizeId size;
    QPageLayout::Orientation orientation;
    double marginPt;
};

TEST(PrintPicture, PdfPagesPlaceThePictureAtTheMarginInPrinterDots) {
    if (!qvtest::HaveTool("/usr/bin/pdftoppm")) GTEST_SKIP() << "poppler-utils missing";
    const PdfCase cases[] = {
        {300, QPageSize::A4, QPageLayout::Portrait, 36},
        {600, QPageSize::Letter, QPageLayout::Landscape, 18},
        {150, QPageSize::A5, QPageLayout::Portrait, 0},
    };
    auto g = Picture(20, 10, pf24Bit);
    for (const PdfCase& c : cases) {
        const auto pdf = qvtest::TestDir() / ("page" + std::to_string(c.resolution) + ".pdf");
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf.string()));
        printer.setResolution(c.resolution);
        printer.setPageLayout(QPageLayout(QPageSize(c.size), c.orientation, QMarginsF(c.marginPt, c.marginPt, c.marginPt, c.marginPt), QPageLayout::Point));
        printer.setFullPage(false);
        PrintPicture(printer, *g);

        // Rendered at three times the printer's resolution, each printer dot is 3 x 3 pixels and
        // each picture pixel 9 x 9: enough for pdftoppm to scale without smoothing.
        const int render = 3 * c.resolution, block = 9;
        // The margin converted from points to render pixels, rounded: at 300 dpi the render is
        // 900, so 36 pt gives 36 * 900 / 72 = 450.
        const int origin = int(c.marginPt * render / 72 + 0.5);
        // The margin plus the 20 picture blocks plus two spare blocks for the white check: 450 +
        // 180 + 18 = 648 in the first case.
        const int span = origin + block * 20 + 2 * block;
        const auto out = qvtest::TestDir() / ("page" + std::to_string(c.resolution));
        const auto r = qvtest::Run({"/usr/bin/pdftoppm", "-r", std::to_string(render), "-x", "0", "-y", "0", "-W",
                                    std::to_string(span), "-H", std::to_string(span), "-singlefile", pdf.string(), out.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const qvtest::RgbImage shot = qvtest::ParsePnm(qvtest::ReadFileBytes(out.string() + ".ppm"));
        ASSERT_EQ(shot.width, span);
        // The rendered PPM's bytes as RGB triples, row by row across shot.width.
        const auto at = [&](int x, int y) {
            const std::uint8_t* p = &shot.rgb[std::size_t(3 * (y * shot.width + x))];
            return qRgb(p[0], p[1], p[2]);
        };
        // Each sample sits at offset 4 of its 9-pixel block, its centre, away from any blending at
        // the block's edges.
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(at(origin + block * x + 4, origin + block * y + 4), Expected(*g, x, y))
                    << c.resolution << " dpi, pixel " << x << "," << y;
        // Paper beyond the picture's last block, and before its first one, stays white.
        EXPECT_EQ(at(origin + block * 20 + 4, origin + 4), qRgb(255, 255, 255)) << c.resolution;
        EXPECT_EQ(at(origin + 4, origin + block * 10 + 4), qRgb(255, 255, 255)) << c.resolution;
        // With a zero margin there is no paper before the picture to sample.
        if (origin > 4) {
            EXPECT_EQ(at(origin - 4, origin + 4), qRgb(255, 255, 255)) << c.resolution;
        }
        EXPECT_EQ(PdfPages(pdf), 1);
    }
}

TEST(PrintPicture, APictureLargerThanThePageIsCutToOnePage) {
    if (!qvtest::HaveTool("/usr/bin/pdfinfo")) GTEST_SKIP() << "poppler-utils missing";
    const auto pdf = qvtest::TestDir() / "big.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setResolution(72);
    auto g = Picture(1000, 500, pf8Bit); // 3000 x 1500 points: far beyond an A4 page
    // The printer is left at its default page; the picture's 3000 x 1500 points must still yield
    // one page.
    PrintPicture(printer, *g);
    EXPECT_EQ(PdfPages(pdf), 1);
}

TEST(PrintPicture, APrinterThatCannotStartAJobRaisesTheMessage) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // A folder that doesn't exist keeps the job from starting, and PrintPicture is expected to
    // raise a platform::Exception with this message.
    printer.setOutputFileName("/nonexistent/folder/out.pdf");
    auto g = Picture(2, 2, pf24Bit);
    try {
        PrintPicture(printer, *g);
        FAIL() << "no error";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(e.Message(), "No printer is available.");
    }
}

} // namespace
