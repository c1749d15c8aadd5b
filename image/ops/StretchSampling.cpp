/*
 * Builds, for each target offset along one axis, the source columns that feed it and their integer
 * weights, by point sampling, two-column interpolation or area averaging. Each record's weights
 * add up to the axis divisor, so a weighted sum divided by it stays on the source's scale.
 */
#include "image/ops/StretchSampling.h"

#include <algorithm>

namespace {

// Two columns around the target centre x = (2u + 1) * b in units of 1/2f.
TStretchSample Interpolated(std::int64_t u, std::int64_t f, std::int64_t b, int s0) {
    const std::int64_t x = (2 * u + 1) * b;
    // With f 4, b 2 and u 0, x is 2 and d is -2 / 8 = 0, so the leftmost target takes column 0
    // alone with weight 8.
    const std::int64_t d = (x - f) / (2 * f); // truncates toward zero, as the weights expect
    const std::int64_t e = (x + f) / (2 * f);
    TStretchSample r;
    if (x == 2 * f * d + f || d == e) {
        r.first = r.last = static_cast<int>(s0 + d);
        r.wFirst = static_cast<int>(2 * f);
        return r;
    }
    // With f 4, b 2 and u 1, x is 6, d is 0 and e is 1, giving weights 6 and 2, which sum to 2f =
    // 8.
    r.wFirst = static_cast<int>(2 * f - (x - (2 * f * d + f)));
    r.wLast = static_cast<int>(2 * f - ((2 * f * e + f) - x));
    // Enlarging: a pair reaching past the source edge reads the edge column.
    r.first = static_cast<int>(s0 + std::clamp<std::int64_t>(d, 0, b - 1));
    r.last = static_cast<int>(s0 + std::clamp<std::int64_t>(e, 0, b - 1));
    if (r.first == r.last) r.wFirst += r.wLast, r.wLast = 0;
    return r;
}

// The source columns covering target column u, weighted by the covered part.
TStretchSample Averaged(std::int64_t u, std::int64_t f, std::int64_t b, int s0) {
    const std::int64_t p = b * u / f;
    std::int64_t q = b * (u + 1) / f;
    // A target ending exactly on a column boundary does not cover the next column. For example f
    // 2, b 4, u 0 gives q 1, not 2.
    if ((b * (u + 1)) % f == 0) --q;
    TStretchSample r;
    r.first = static_cast<int>(s0 + p);
    r.last = static_cast<int>(s0 + q);
    if (p == q) {
        r.wFirst = static_cast<int>(b);
        return r;
    }
    // With f 2, b 5 and u 0, columns 0..2 get weights 2, 2 and 1, which sum to b.
    r.wFirst = static_cast<int>(f * (p + 1) - b * u);
    r.wMiddle = static_cast<int>(f);
    r.wLast = static_cast<int>(b * (u + 1) - q * f);
    return r;
}

} // namespace

TStretchAxis BuildStretchAxis(TStretchKind kind, int dst, int src, int srcStart) {
    TStretchAxis axis;
    if (dst <= 0 || src <= 0) return axis;
    // Equal sizes always sample point to point.
    if (dst == src) kind = TStretchKind::Fast;
    axis.samples.resize(dst);
    const std::int64_t f = dst, b = src;
    switch (kind) {
    case TStretchKind::Fast:
        for (std::int64_t u = 0; u < f; ++u) {
            auto& r = axis.samples[u];
            r.first = r.last = static_cast<int>(srcStart + (f == b ? u : b * u / f));
            r.wFirst = 1;
        }
        axis.divisor = 1;
        break;
    case TStretchKind::Interpolate:
        for (std::int64_t u = 0; u < f; ++u) axis.samples[u] = Interpolated(u, f, b, srcStart);
        axis.divisor = static_cast<int>(2 * f);
        break;
    case TStretchKind::AreaAverage:
        for (std::int64_t u = 0; u < f; ++u) axis.samples[u] = Averaged(u, f, b, srcStart);
        axis.divisor = static_cast<int>(b);
        break;
    }
    return axis;
}
