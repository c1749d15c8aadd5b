// An 8-bit picture whose colour table is shorter than its pixel indexes (an old BMP with a
// small biClrUsed) shows the indexes past the table in the first colour; every writer stores
// a table that covers them, so that other readers see the same pixels as we show.
#include "CodecTestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace codectest;

void Put16(Bytes& b, std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); }
void Put32(Bytes& b, std::uint32_t v) {
    Put16(b, v);
    Put16(b, v >> 16);
}

// 4 x 2 pixels, 8 bits, a table of two entries (red, green): the bottom row uses 0, 1, 5 and
// 200, the top row 1, 0, 255 and 7.
Bytes ShortTableBmp() {
    const Bytes table = {0, 0, 255, 0, 0, 255, 0, 0};
    const Bytes pixels = {0, 1, 5, 200, 1, 0, 255, 7};
    Bytes b = {'B', 'M'};
    Put32(b, std::uint32_t(54 + table.size() + pixels.size()));
    Put32(b, 0);
    Put32(b, std::uint32_t(54 + table.size()));
    Put32(b, 40);
    Put32(b, 4);
    Put32(b, 2);
    Put16(b, 1);
    Put16(b, 8);
    Put32(b, 0);
    Put32(b, std::uint32_t(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 2); // biClrUsed
    Put32(b, 0);
    b.insert(b.end(), table.begin(), table.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(ShortPaletteSave, EveryWriterStoresWhatIsShown) {
    const fs::path source = qvtest::TestDir() / "short-table.bmp";
    qvtest::WriteFileBytes(source, ShortTableBmp());
    TPixelGraphic shown;
    shown.LoadFromFile(source);
    ASSERT_EQ(shown.GetPixelFormat(), pf8Bit);
    ASSERT_EQ(shown.GetPaletteCount(), 2);
    // Indexes past the table show as its first colour.
    const qvtest::RgbImage want = RgbOf(shown);
    qvtest::RgbImage expected{4, 2, {}};
    for (bool green : {true, false, false, false, false, true, false, false})
        expected.rgb.insert(expected.rgb.end(), {std::uint8_t(green ? 0 : 255), std::uint8_t(green ? 255 : 0), 0});
    ExpectSameImage(expected, want, "shown");

    // ImageMagick leaves a bottom-up Targa upside down and reads TIFF colour maps of
    // component x 256 one step dark; netpbm reads those two.
    const struct {
        const char* ext;
        const char* netpbm; // nullptr: ImageMagick
    } formats[] = {{"png", nullptr}, {"bmp", nullptr}, {"gif", nullptr}, {"tga", "tgatoppm"}, {"tif", "tifftopnm"}};
    for (const auto& f : formats) {
        const std::string ext = f.ext;
        const fs::path saved = qvtest::TestDir() / ("saved." + ext);
        shown.SetSaveColorResWarningAction(pgwaRaise);
        ASSERT_NO_THROW(shown.SaveToFile(saved)) << ext;
        ExpectSameImage(want, f.netpbm ? DecodeWithNetpbm(f.netpbm, saved) : qvtest::DecodeWithImageMagick(saved),
                        std::string(f.netpbm ? f.netpbm : "ImageMagick") + " reads " + ext);
        ExpectSameImage(want, DecodeWithPillow(saved), "Pillow reads " + ext);
        TPixelGraphic back;
        back.LoadFromFile(saved);
        ExpectSameImage(want, RgbOf(back), "we read " + ext);
    }
}

} // namespace
