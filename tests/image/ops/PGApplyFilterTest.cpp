/*
 * Checks TPixelGraphic::ApplyFilter with colour filters and convolution filters. Colour filters on
 * an 8-bit source can run on the palette in place or pixel by pixel into a 24-bit target, and both
 * paths must match FilterColor and FilterPixel. Further tests cover what an abort in the progress
 * callback leaves, and the refusal of a neighbourhood filter whose source is its target. The last
 * test checks convolution results against direct sums and compares indexed with true-colour
 * sources.
 */
#include "image/PGraphic.h"
#include "image/ops/ConvFilter.h"
#include "tests/image/ops/PGOpsSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace opstest;

namespace {

// A seeded generator, so two calls with the same arguments build identical images; entry 7 is set
// to grey, which has zero saturation.
std::unique_ptr<TPixelGraphic> RandomIndexed(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<TColor> palette;
    for (int i = 0; i < 256; ++i) palette.push_back(ColorFromValue(rng() & 0xFFFFFF));
    palette[7] = RGB(128, 128, 128);
    return Make(w, h, pf8Bit, [&](int, int) { return rng() % 256; }, palette);
}

// One instance of each colour filter with non-trivial settings. The uint8_t casts wrap: the HLS
// table maps 240 to 14 (240 + 30 - 256), and the HSV table maps 10 to 196 (10 - 70 + 256). The HLS
// second table is capped at 255 by min.
std::vector<std::unique_ptr<TPGFilter>> ColourFilters() {
    std::vector<std::unique_ptr<TPGFilter>> out;
    out.push_back(std::make_unique<TNegativeFilter>());
    out.push_back(std::make_unique<TGrayScaleFilter>(true));
    out.push_back(std::make_unique<TGrayScaleFilter>(false));
    auto bcg = std::make_unique<TBCGFilter>();
    bcg->Contrast = 1.4L, bcg->Gamma = 0.8L, bcg->Brightness = -5;
    out.push_back(std::move(bcg));
    auto bcgY = std::make_unique<TBCGFilter>();
    bcgY->UseY = true, bcgY->Brightness = 12;
    out.push_back(std::move(bcgY));
    auto rgb = std::make_unique<TRGBFilter>();
    for (int i = 0; i < 256; ++i) rgb->T1[i] = std::uint8_t(255 - i);
    out.push_back(std::move(rgb));
    auto cmy = std::make_unique<TCMYFilter>();
    for (int i = 0; i < 256; ++i) cmy->T2[i] = std::uint8_t(i / 2);
    out.push_back(std::move(cmy));
    auto hls = std::make_unique<THLSFilter>();
    for (int i = 0; i < 256; ++i) hls->T0[i] = std::uint8_t(i + 30), hls->T2[i] = std::uint8_t(std::min(255, i * 3 / 2));
    out.push_back(std::move(hls));
    auto hsv = std::make_unique<THSVFilter>();
    for (int i = 0; i < 256; ++i) hsv->T0[i] = std::uint8_t(i - 70), hsv->T2[i] = std::uint8_t(i * 3 / 4);
    out.push_back(std::move(hsv));
    return out;
}

// The palette path (8-bit in place) and the pixel path (into 24 bits) agree, and both agree
// with FilterColor of each pixel.
TEST(PGApplyFilter, PalettePathEqualsPixelPath) {
    // Each filter runs three ways: into a new graphic, in place on an identical indexed copy, and
    // in place on a 24-bit copy.
    for (auto& f : ColourFilters()) {
        auto src = RandomIndexed(23, 17, 5);
        const auto original = Colors(*src);
        TPixelGraphic viaPixels;
        viaPixels.ApplyFilter(f.get(), src.get());
        // Filtering into another graphic always yields 24 bits here, even from an 8-bit source.
        EXPECT_EQ(viaPixels.GetPixelFormat(), pf24Bit);
        auto inPlace = RandomIndexed(23, 17, 5);
        inPlace->ApplyFilter(f.get(), inPlace.get());
        EXPECT_EQ(Colors(viaPixels), Colors(*inPlace)) << typeid(*f).name();
        f->BeginFilter(src.get());
        // Every 37th pixel is sampled; i % 23 and i / 23 recover x and y for the width 23.
        for (std::size_t i = 0; i < original.size(); i += 37) {
            EXPECT_EQ(Colors(viaPixels)[i], ColorValue(f->FilterColor(TColor(original[i]))));
            EXPECT_EQ(ColorValue(f->FilterPixel(int(i % 23), int(i / 23))), Colors(viaPixels)[i]);
        }
        f->EndFilter();
        // A true-colour copy filtered in place gives the same again.
        TPixelGraphic rgb;
        rgb.SetFormat(23, 17, pf24Bit);
        rgb.CopyRect(src.get());
        rgb.ApplyFilter(f.get(), &rgb);
        EXPECT_EQ(Colors(rgb), Colors(viaPixels)) << typeid(*f).name();
    }
}

// An in-place negative on an indexed image rewrites only the palette, inverting each entry's low
// 24 bits; a second pass restores it.
TEST(PGApplyFilter, NegativeInPlaceChangesOnlyThePalette) {
    auto g = RandomIndexed(9, 4, 8);
    std::vector<std::uint8_t> bytes(g->GetBits(), g->GetBits() + g->GetImageBytes());
    const auto palette = g->GetPalette();
    TNegativeFilter f;
    g->ApplyFilter(&f, g.get());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), g->GetBits()));
    for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(ColorValue(g->GetPalette()[i]), ColorValue(palette[i]) ^ 0xFFFFFFu);
    g->ApplyFilter(&f, g.get());
    EXPECT_EQ(g->GetPalette(), palette);
}

// Counts BeginFilter and EndFilter calls and then forwards to the negative filter.
class CountingFilter : public TNegativeFilter {
public:
    int begins = 0, ends = 0;
    void BeginFilter(TPixelGraphic* s) override { ++begins, TNegativeFilter::BeginFilter(s); }
    void EndFilter() override { ++ends, TNegativeFilter::EndFilter(); }
};

// Setting abort at step 1 keeps row 1 (white, negated black) and leaves row 2 at 0, and EndFilter
// still runs exactly once.
TEST(PGApplyFilter, AbortKeepsFinishedRowsAndEndsTheFilter) {
    auto src = MakeRGB(5, 4, [](int, int) { return RGB(0, 0, 0); });
    TPixelGraphic dst;
    dst.OnProgress = [](TPixelGraphic*, int step, int, bool& abort) { abort = step == 1; };
    CountingFilter f;
    dst.ApplyFilter(&f, src.get());
    EXPECT_EQ(f.begins, 1);
    EXPECT_EQ(f.ends, 1);
    EXPECT_EQ(ColorValue(dst.GetPixelColor(4, 1)), 0xFFFFFFu);
    EXPECT_EQ(ColorValue(dst.GetPixelColor(0, 2)), 0u);
}

// Even the 1 x 1 identity convolution refuses a target that is also the source, and the image
// stays as it was.
TEST(PGApplyFilter, NeighbourhoodFilterRefusesInPlace) {
    auto g = MakeRGB(3, 3, [](int x, int y) { return RGB(x, y, 0); });
    const auto before = Colors(*g);
    TConvFilter f;
    try {
        g->ApplyFilter(&f, g.get());
        FAIL();
    } catch (const EPGFilter& e) {
        EXPECT_EQ(e.Message(), "Cannot apply this filter to a source that is identical to the target");
    }
    EXPECT_EQ(Colors(*g), before);
}

// Identity and smoothing are checked against direct computation, contour on flat grey, and indexed
// against true-colour input.
TEST(PGConvFilter, Cases) {
    std::mt19937 rng(2);
    auto noisy = MakeRGB(6, 5, [&](int, int) { return ColorFromValue(rng() & 0xFFFFFF); });
    auto grey = MakeRGB(6, 5, [](int, int) { return RGB(128, 128, 128); });
    {
        TConvFilter identity;
        TPixelGraphic out;
        out.ApplyFilter(&identity, noisy.get());
        EXPECT_EQ(Colors(out), Colors(*noisy));
    }
    {
        // The mean of the 3 x 3 neighbourhood, of the neighbours that exist at edges.
        TConvFilter smooth;
        smooth.SetupSmooth(dsRect, false, 100, 1);
        TPixelGraphic out;
        out.ApplyFilter(&smooth, noisy.get());
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 6; ++x) {
                long double sum = 0;
                int n = 0;
                for (int j = y - 1; j <= y + 1; ++j)
                    for (int i = x - 1; i <= x + 1; ++i)
                        if (i >= 0 && i < 6 && j >= 0 && j < 5) sum += GetBValue(noisy->GetPixelColor(i, j)), ++n;
                // Only the blue channel is checked, against the rounded mean; at a corner only 4
                // neighbours exist.
                EXPECT_EQ(GetBValue(out.GetPixelColor(x, y)), std::lrint(sum / n)) << x << "," << y;
            }
    }
    for (bool white : {false, true}) {
        TConvFilter contour;
        contour.SetupContour(dsGaussian, false, white, 300, 0.7L);
        TPixelGraphic out;
        out.ApplyFilter(&contour, grey.get());
        // A flat grey source gives a contour of all white or all black, depending on the flag.
        for (std::uint32_t c : Colors(out)) EXPECT_EQ(c, white ? 0xFFFFFFu : 0u);
    }
    {
        // Indexed sources read through the palette; the result matches the true-colour one.
        auto indexed = RandomIndexed(7, 6, 4);
        TPixelGraphic rgb;
        rgb.SetFormat(7, 6, pf24Bit);
        rgb.CopyRect(indexed.get());
        TConvFilter sharpen;
        sharpen.SetupSharpen(dsGaussian, true, 50, 1.0L);
        TPixelGraphic a, b;
        a.ApplyFilter(&sharpen, indexed.get());
        b.ApplyFilter(&sharpen, &rgb);
        EXPECT_EQ(Colors(a), Colors(b));
        sharpen.BeginFilter(&rgb);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 7; ++x) EXPECT_EQ(ColorValue(sharpen.FilterPixel(x, y)), Colors(b)[y * 7 + x]);
        sharpen.EndFilter();
    }
}

} // namespace
