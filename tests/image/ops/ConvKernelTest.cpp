/*
 * Checks how TConvFilter builds its kernels: the default identity, the rectangular smooth,
 * sharpen, detail and contour setups, the blur ring, and the Gaussian and tent profiles. The
 * profiles are compared with the output of a Python script. The last test feeds refused sizes and
 * values and expects EPGConvFilter with a set message while the kernel stays unchanged. Kernels
 * are compared as row-major lists built by the Kernel helper.
 */
#include "image/MessageTable.h"
#include "image/ops/ConvFilter.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Row-major flattening: GetElement takes column then row, so element (c, r) lands at index r *
// Width + c.
std::vector<int> Kernel(const TConvFilter& f) {
    std::vector<int> k;
    for (int r = 0; r < f.Height(); ++r)
        for (int c = 0; c < f.Width(); ++c) k.push_back(f.GetElement(c, r));
    return k;
}

// A fresh filter is a 1 x 1 kernel of weight 1 with factor 1 and bias 0, so it copies pixels
// unchanged.
TEST(ConvKernel, NewFilterIsIdentity) {
    TConvFilter f;
    EXPECT_EQ(f.Width(), 1);
    EXPECT_EQ(f.Height(), 1);
    EXPECT_EQ(Kernel(f), std::vector<int>{1});
    EXPECT_EQ(f.OffsetX(), 0);
    EXPECT_EQ(f.Bias(), 0);
    EXPECT_EQ(f.Factor(), 1);
    EXPECT_FALSE(f.CanFilterPalette());
}

// Rectangular setups on 3 x 3 kernels; offsets of -1 centre them on the pixel.
TEST(ConvKernel, RectSetupsOnThreeByThree) {
    const std::vector<int> ones(9, 1);
    const std::vector<int> negated = {-1, -1, -1, -1, 9, -1, -1, -1, -1};
    TConvFilter f;
    f.SetupSmooth(dsRect, false, 100, 1);
    EXPECT_EQ(Kernel(f), ones);
    EXPECT_EQ(f.OffsetX(), -1);
    EXPECT_EQ(f.OffsetY(), -1);
    f.SetupSmooth(dsRect, true, 50, 1); // radial: corners at sqrt 2 < sqrt 3 still count
    // At 50 percent the centre becomes 10 while the corners stay 1.
    EXPECT_EQ(f.GetElement(1, 1), 1 + 9);
    EXPECT_EQ(f.GetElement(0, 0), 1);
    f.SetupSharpen(dsRect, false, 100, 1);
    EXPECT_EQ(Kernel(f), negated);
    f.SetupSharpen(dsRect, false, 50, 1);
    // Halving the percent doubles the sharpen centre from 9 to 18.
    EXPECT_EQ(f.GetElement(1, 1), 18);
    f.SetupDetail(dsRect, false, 100, 1); // 100 / Percent * (S - wc + 1)
    EXPECT_EQ(f.GetElement(1, 1), 9);
    f.SetupDetail(dsRect, false, 200, 1);
    EXPECT_EQ(f.GetElement(1, 1), 4); // 4.5 rounds to even
    f.SetupContour(dsRect, false, true, 300, 1);
    EXPECT_EQ(Kernel(f), negated);
    EXPECT_EQ(f.Bias(), 100);
    // White contour: the negated kernel with bias 100 and factor 300; the black one has bias 0 and
    // factor -300.
    EXPECT_EQ(f.Factor(), 300);
    f.SetupContour(dsRect, false, false, 300, 1);
    EXPECT_EQ(f.Bias(), 0);
    EXPECT_EQ(f.Factor(), -300);
}

TEST(ConvKernel, BlurRing) {
    TConvFilter f;
    f.SetupBlur(100, 1);
    ASSERT_EQ(f.Width(), 3);
    EXPECT_EQ(f.OffsetX(), -1);
    // Whole degrees with |sin| at most one half (ties round to even) land on the vertical axis,
    // those with |cos| at most one half on the horizontal one, the rest in the corners.
    int total = 0;
    // Each whole degree casts one vote, so the weights sum to 360: four edges of 61 and four
    // corners of 29 give 244 + 116.
    for (int v : Kernel(f)) total += v;
    EXPECT_EQ(total, 360);
    EXPECT_EQ(f.GetElement(1, 1), 0);
    EXPECT_EQ(f.GetElement(1, 2), 61); // 330..359 and 0..30
    EXPECT_EQ(f.GetElement(1, 0), 61); // 150..210
    EXPECT_EQ(f.GetElement(2, 1), 61); // 60..120
    EXPECT_EQ(f.GetElement(0, 1), 61);
    EXPECT_EQ(f.GetElement(2, 2), 29); // 31..59
    EXPECT_EQ(f.GetElement(0, 0), 29);
    f.SetupBlur(50, 1);
    // At 50 percent the centre weight is 360.
    EXPECT_EQ(f.GetElement(1, 1), 360);
    f.SetupBlur(100, 2.5L); // rounds to even: 5 x 5
    EXPECT_EQ(f.Width(), 5);
}

// Gaussian and tent kernels for the dialogs' ranges against an independent computation.
TEST(ConvKernel, ProfilesAgreeWithPython) {
    // The profile is scaled so the centre weight is 16. The extent e is the first whole offset
    // whose rounded weight is 0, so the kernel is 2e - 1 wide with centre e - 1. The tent's
    // half-width sqrt(6) * s gives it standard deviation s. Non-radial kernels multiply the two
    // one-dimensional profiles.
    const char* script = R"(
import math
def prof(shape, s):
    if shape == 0:
        return lambda x: math.exp(-x * x / (2 * s * s)) / (s * math.sqrt(2 * math.pi))
    a = math.sqrt(6) * s
    return lambda x: (1 / a - abs(x) / a / a) if abs(x) <= a else 0.0
for shape in (0, 1):
    for s in (0.4, 0.55, 0.7, 1.0, 1.3):
        for radial in (0, 1):
            f = prof(shape, s); f0 = f(0)
            e = 0
            while round(16 * f(e) / f0) != 0: e += 1
            n = 2 * e - 1; c = e - 1
            k = []
            for j in range(n):
                for i in range(n):
                    if radial: k.append(round(16 * f(math.hypot(i - c, j - c)) / f0))
                    else: k.append(round(16 * f(i - c) * f(j - c) / f0 / f0))
            print(shape, s, radial, n, *k)
)";
    const auto res = qvtest::Run({"/usr/bin/python3", "-c", script});
    ASSERT_EQ(res.exitCode, 0) << res.err;
    std::istringstream in(res.out);
    int shape, radial, n, lines = 0;
    double s;
    // Each line holds shape, deviation, radial flag and width n, followed by n * n weights.
    while (in >> shape >> s >> radial >> n) {
        std::vector<int> want(n * n);
        for (int& v : want) in >> v;
        TConvFilter f;
        f.SetupKernel(shape ? dsTent : dsGaussian, radial != 0, s);
        EXPECT_EQ(f.Width(), n) << shape << " " << s << " " << radial;
        EXPECT_EQ(Kernel(f), want) << shape << " " << s << " " << radial;
        // For the odd width n, n / 2 is the centre, e - 1.
        EXPECT_EQ(f.GetElement(n / 2, n / 2), 16);
        ++lines;
    }
    // 2 shapes times 5 deviations times 2 radial settings give 20 lines.
    EXPECT_EQ(lines, 20);
}

// Each refused call must throw EPGConvFilter with its message and leave the earlier 3 x 3 kernel
// untouched.
TEST(ConvKernel, RefusedSizesAndValues) {
    TConvFilter f;
    f.SetupSmooth(dsRect, false, 100, 1);
    const auto before = Kernel(f);
    const struct {
        const char* what;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"SetWidth(100)", [&] { f.SetWidth(100); }, "TConvFilter.Width out of range"},
        {"SetHeight(0)", [&] { f.SetHeight(0); }, "TConvFilter.Height out of range"},
        {"blur radius 50", [&] { f.SetupBlur(100, 50); }, "TConvFilter.Width out of range"},
        {"huge deviation", [&] { f.SetupSmooth(dsGaussian, false, 100, 1000); }, "TConvFilter.Width out of range"},
        {"zero deviation", [&] { f.SetupSmooth(dsGaussian, false, 100, 0); }, "TConvFilter.StdDeviation out of range"},
        {"negative deviation", [&] { f.SetupKernel(dsTent, false, -1); }, "TConvFilter.StdDeviation out of range"},
        {"zero percent", [&] { f.SetupSharpen(dsGaussian, false, 0, 1); }, "TConvFilter.Percent out of range"},
        {"element outside", [&] { f.SetElement(3, 0, 1); }, "X, Y index out of range"},
        {"element outside", [&] { (void)f.GetElement(0, -1); }, "X, Y index out of range"},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what;
        } catch (const EPGConvFilter& e) {
            EXPECT_EQ(e.Message(), c.message) << c.what;
        }
        EXPECT_EQ(Kernel(f), before) << c.what;
    }
    // Changing the width clears the weights, while setting the same width again keeps them, as the
    // 7 at (4, 2) shows.
    f.SetWidth(5); // a changed size clears the weights
    EXPECT_EQ(f.GetElement(0, 0), 0);
    f.SetElement(4, 2, 7);
    f.SetWidth(5);
    EXPECT_EQ(f.GetElement(4, 2), 7);
}

} // namespace
