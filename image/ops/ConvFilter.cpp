// Kernel storage and the set-ups of the convolution filter.
#include "image/ops/ConvFilter.h"

#include "image/MessageTable.h"
#include "platform/Numbers.h"

#include <cmath>
#include <numbers>

namespace {

constexpr int kMaxSize = 99;
// The half-width search stops here: 2 * 50 - 1 is the largest size SetWidth accepts.
constexpr int kMaxHalfWidth = 50;

// Raises the convolution error, with the named property inserted into message 41.
[[noreturn]] void RaiseOutOfRange(const char* what) { throw EPGConvFilter(PGTextFmt(41, what)); }

// A unit-area weight profile. Tent and rect take the reach a at which their variance equals sigma
// squared: a squared over 6 for the tent and over 3 for the rect.
struct Profile {
    TDistributionShape shape;
    long double sigma;
    long double a; // reach of tent and rect

    Profile(TDistributionShape s, long double sd) : shape(s), sigma(sd) {
        a = s == dsTent ? std::sqrt(6.0L) * sd : std::sqrt(3.0L) * sd;
    }
    long double operator()(long double x) const {
        switch (shape) {
        case dsGaussian:
            return std::exp(-x * x / (2 * sigma * sigma)) / (sigma * std::sqrt(2 * std::numbers::pi_v<long double>));
        // A triangle of height 1/a on a base of 2a, so its area is 1.
        case dsTent: return std::fabs(x) <= a ? 1 / a - std::fabs(x) / (a * a) : 0;
        default: return std::fabs(x) <= a ? 1 / (2 * a) : 0;
        }
    }
};

// Sine of whole degrees, exact where it is rational (0, 1/2, 1), so that ties round as
// the mathematics says rather than as the last bit of sinl happens to fall.
long double SinDeg(int deg) {
    // Folds any angle into 0..90 and keeps the sign. For example, -90 becomes 270, which gives
    // sign -1 and 90 degrees, so the result is -1.
    deg = ((deg % 360) + 360) % 360;
    const int sign = deg >= 180 ? -1 : 1;
    if (deg >= 180) deg -= 180;
    if (deg > 90) deg = 180 - deg;
    long double v;
    switch (deg) {
    case 0: v = 0; break;
    case 30: v = 0.5L; break;
    case 90: v = 1; break;
    default: v = std::sin(deg * std::numbers::pi_v<long double> / 180);
    }
    return sign * v;
}

void CheckPercent(long double Percent) {
    // Zero is refused because every set-up divides 100 by Percent.
    if (Percent == 0) RaiseOutOfRange("TConvFilter.Percent");
}

} // namespace

TConvFilter::TConvFilter() = default;

void TConvFilter::SetWidth(int N) {
    if (N < 1 || N > kMaxSize) RaiseOutOfRange("TConvFilter.Width");
    // An unchanged size keeps the existing weights; Resize zeroes them all.
    if (N != FWidth) Resize(N, FHeight);
}

void TConvFilter::SetHeight(int N) {
    if (N < 1 || N > kMaxSize) RaiseOutOfRange("TConvFilter.Height");
    if (N != FHeight) Resize(FWidth, N);
}

void TConvFilter::Resize(int width, int height) {
    FKernel.assign(static_cast<std::size_t>(width) * height, 0);
    FWidth = width;
    FHeight = height;
}

int TConvFilter::GetElement(int Col, int Row) const {
    if (Col < 0 || Col >= FWidth || Row < 0 || Row >= FHeight) throw EPGConvFilter(PGText(1));
    return FKernel[Col + Row * FWidth];
}

void TConvFilter::SetElement(int Col, int Row, int Weight) {
    if (Col < 0 || Col >= FWidth || Row < 0 || Row >= FHeight) throw EPGConvFilter(PGText(1));
    FKernel[Col + Row * FWidth] = Weight;
}

long double TConvFilter::Sum() const {
    long double s = 0;
    for (int w : FKernel) s += w;
    return s;
}

// The weight whose offset is (0, 0). This relies on the offsets placing that cell inside the
// kernel.
int& TConvFilter::Centre() { return FKernel[-FOffsetX + -FOffsetY * FWidth]; }

void TConvFilter::NegateAll() {
    for (int& w : FKernel) w = -w;
}

void TConvFilter::SetupKernel(TDistributionShape Shape, bool Radial, long double StdDeviation) {
    // Written as a negated test so that NaN is refused as well.
    if (!(StdDeviation > 0)) RaiseOutOfRange("TConvFilter.StdDeviation");
    const Profile f(Shape, StdDeviation);
    const long double f0 = f(0);
    // Half-width: the first distance whose weight vanishes.
    int e = 0;
    // For a Gaussian with sigma 1, 16*f(e)/f0 rounds to 16, 10, 2, 0 for e = 0..3, so e=3. For a
    // rect with sigma 1 (a = 1.73), f(2) is 0, so e=2.
    if (Shape == dsRect)
        while (e <= kMaxHalfWidth && f(e) != 0) ++e;
    else
        while (e <= kMaxHalfWidth && platform::Round(16 * f(e) / f0) != 0) ++e;
    // e=3 gives size 5 with the centre at index 2. Reaching e=51 gives 101, which is refused.
    const int size = 2 * e - 1;
    // Both checks come first so that a refused size keeps the old kernel.
    if (size < 1 || size > kMaxSize) RaiseOutOfRange("TConvFilter.Width");
    SetWidth(size);
    SetHeight(size);
    const int c = e - 1;
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i) {
            const long double v = Radial ? f(std::sqrt(static_cast<long double>((i - c) * (i - c) + (j - c) * (j - c))))
                                         : f(i - c) * f(j - c);
            int w;
            if (Shape == dsRect)
                w = v > 0 ? 1 : 0;
            else
                w = static_cast<int>(platform::Round(Radial ? 16 * v / f0 : 16 * v / (f0 * f0)));
            FKernel[i + j * size] = w;
        }
    // Negative offsets centre the kernel on the pixel being filtered.
    FOffsetX = FOffsetY = -c;
    FBias = 0;
    FFactor = 1;
}

void TConvFilter::SetupSmooth(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation) {
    CheckPercent(Percent);
    SetupKernel(Shape, Radial, StdDeviation);
    // Percent 100 adds nothing. Percent 50 adds the whole weight sum to the centre, which doubles
    // the total weight.
    Centre() += static_cast<int>(platform::Round((100 / Percent - 1) * Sum()));
}

void TConvFilter::SetupSharpen(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation) {
    CheckPercent(Percent);
    SetupKernel(Shape, Radial, StdDeviation);
    const long double s = Sum();
    NegateAll();
    // Percent 100 sets the centre to the old sum, so the new total is the old centre weight.
    Centre() = static_cast<int>(platform::Round(100 / Percent * s));
}

void TConvFilter::SetupDetail(TDistributionShape Shape, bool Radial, long double Percent, long double StdDeviation) {
    CheckPercent(Percent);
    SetupKernel(Shape, Radial, StdDeviation);
    const long double s = Sum();
    const int wc = Centre();
    NegateAll();
    // At Percent 100 the total weight is (s - wc + 1) - (s - wc) = 1.
    Centre() = static_cast<int>(platform::Round(100 / Percent * (s - wc + 1)));
}

void TConvFilter::SetupContour(TDistributionShape Shape, bool Radial, bool WhiteBackground, long double Percent,
                               long double StdDeviation) {
    CheckPercent(Percent);
    SetupKernel(Shape, Radial, StdDeviation);
    const long double s = Sum();
    const int wc = Centre();
    NegateAll();
    // Also totals 1. The white-background bias of 100 becomes 255 in Finish, and the negative
    // factor for black inverts the edges.
    Centre() = static_cast<int>(s - wc + 1);
    FBias = WhiteBackground ? 100 : 0;
    FFactor = WhiteBackground ? Percent : -Percent;
}

void TConvFilter::SetupBlur(long double Percent, long double Radius) {
    CheckPercent(Percent);
    // Radius 3 gives 7. A negative radius gives a size below 1, which is refused before anything
    // changes.
    const std::int64_t size = 2 * platform::Round(Radius) + 1;
    if (size < 1 || size > kMaxSize) RaiseOutOfRange("TConvFilter.Width");
    SetWidth(static_cast<int>(size));
    SetHeight(static_cast<int>(size));
    FOffsetX = FOffsetY = -(FWidth / 2);
    FBias = 0;
    FFactor = 1;
    // Needed because SetWidth and SetHeight keep old weights when the size is unchanged.
    std::fill(FKernel.begin(), FKernel.end(), 0);
    // A ring drawn at every whole degree.
    for (int deg = 0; deg < 360; ++deg) {
        // SinDeg(deg + 90) is the cosine. Each of the 360 points adds 1 to the cell it rounds to,
        // so cells hit several times weigh more and the ring totals 360.
        const auto col = platform::Round(Radius * SinDeg(deg)) - FOffsetX;
        const auto row = platform::Round(Radius * SinDeg(deg + 90)) - FOffsetY;
        ++FKernel[col + row * FWidth];
    }
    Centre() += static_cast<int>(platform::Round((100 / Percent - 1) * Sum()));
}
