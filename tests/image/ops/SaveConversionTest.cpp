// The converted copy a writer gets when it cannot store the image's colour class.
#include "image/FileFormatReaderWriter.h"
#include "image/PGraphic.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

// Keeps a copy of what it is asked to write.
class KeepingWriter : public TFileFormatWriter {
public:
    explicit KeepingWriter(TPGColorResSet classes) : TFileFormatWriter("TKeepingWriter", "keep", "Keeping", true, classes) {}
    // Copies the image it receives so the test can inspect what SaveWithWriter handed to the
    // writer.
    void Write(platform::Stream&, TPixelGraphic& g) override { kept.Assign(&g); }
    TPixelGraphic kept;
};

TEST(SaveConversion, ReducedClasses) {
    std::mt19937 rng(4);
    auto src = MakeRGB(40, 30, [&](int x, int y) { return RGB(x * 6, y * 8, (rng() & 0x3F) + 100); });
    // Ignore makes the save go ahead with the converted copy instead of acting on the colour-class
    // warning.
    src->SetSaveColorResWarningAction(pgwaIgnore);
    const struct {
        TPGColorRes writable;
        TPGPixelFormat format;
        int maxColours;
    } cases[] = {{pgcr2Colors, pf1Bit, 2}, {pgcr16Colors, pf4Bit, 16}, {pgcr256Colors, pf8Bit, 252}};
    for (const auto& c : cases) {
        KeepingWriter writer(TPGColorResSet{c.writable});
        platform::MemoryStream s;
        src->SaveWithWriter(writer, false, "", &s);
        TPixelGraphic& out = writer.kept;
        ASSERT_EQ(out.GetPixelFormat(), c.format);
        ASSERT_EQ(out.GetWidth(), 40);
        EXPECT_LE(out.GetPaletteCount(), c.maxColours);
        EXPECT_GE(out.GetPaletteCount(), 2);
        // The pixels follow the source: mean brightness within a few levels.
        double want = 0, got = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                want += GrayValue(src->GetPixelColor(x, y), true);
                got += GrayValue(out.GetPixelColor(x, y), true);
            }
        // 1200 is the 40*30 pixel count; two colours can only approximate, so they get a wider
        // tolerance of 30 levels.
        EXPECT_NEAR(got / 1200, want / 1200, c.maxColours == 2 ? 30 : 8) << int(c.writable);
    }
    // 256 colours: 236 computed, then the 16 system colours.
    KeepingWriter gifLike(TPGColorResSet{pgcr256Colors});
    auto rich = MakeRGB(64, 64, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    rich->SetSaveColorResWarningAction(pgwaIgnore);
    platform::MemoryStream s;
    rich->SaveWithWriter(gifLike, false, "", &s);
    ASSERT_EQ(gifLike.kept.GetPaletteCount(), 252);
    const auto& sys = FixedPalette(pSys16);
    // The system colours fill indices 236 to 251, in the order of the pSys16 palette.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(ColorValue(gifLike.kept.GetPalette()[236 + i]), ColorValue(sys[i]));
}

} // namespace
