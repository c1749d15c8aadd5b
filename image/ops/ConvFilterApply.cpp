// The convolution over source rows: taps with non-zero weight only, and away from the image
// edges the full kernel sum, so that the per-tap inside test runs only near the borders.
#include "image/PGraphic.h"
#include "image/ops/ConvFilter.h"
#include "image/ops/PGPixelRows.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <limits>

void TConvFilter::BeginFilter(TPixelGraphic* Source) {
    TPGFilter::BeginFilter(Source);
    taps_.clear();
    tapSum_ = 0;
    minDx_ = minDy_ = 0;
    maxDx_ = maxDy_ = 0;
    for (int row = 0; row < FHeight; ++row)
        for (int col = 0; col < FWidth; ++col)
            if (const int w = FKernel[col + row * FWidth]) {
                const Tap t{FOffsetX + col, FOffsetY + row, w};
                if (taps_.empty()) minDx_ = maxDx_ = t.dx, minDy_ = maxDy_ = t.dy;
                minDx_ = std::min(minDx_, t.dx), maxDx_ = std::max(maxDx_, t.dx);
                minDy_ = std::min(minDy_, t.dy), maxDy_ = std::max(maxDy_, t.dy);
                taps_.push_back(t);
                tapSum_ += w;
            }
    rows_.clear();
    expanded_.clear();
    srcWidth_ = srcHeight_ = 0;
    if (!Source || Source->GetEmpty()) return;
    Source->GetBits();
    srcWidth_ = Source->GetWidth();
    srcHeight_ = Source->GetHeight();
    rows_.resize(srcHeight_);
    PrepareInterior();
    if (Source->GetPixelFormat() == pf24Bit) {
        for (int y = 0; y < srcHeight_; ++y) rows_[y] = Source->GetScanLine(y);
        return;
    }
    // Indexed sources are read through their palette once.
    const std::size_t stride = 3 * std::size_t(srcWidth_);
    expanded_.resize(stride * srcHeight_);
    for (int y = 0; y < srcHeight_; ++y) {
        ReadRowBGR(*Source, y, 0, srcWidth_, expanded_.data() + stride * y);
        rows_[y] = expanded_.data() + stride * y;
    }
}

// Away from the edges every pixel divides by the same weight sum, so the result of a channel
// depends on its integer sum alone: a table of those results replaces the division and the
// rounding, when it is small beside the image.
void TConvFilter::PrepareInterior() {
    std::int64_t positive = 0, negative = 0;
    for (const Tap& t : taps_) (t.w > 0 ? positive : negative) += t.w;
    narrowSums_ = 255 * (positive - negative) <= std::numeric_limits<std::int32_t>::max();
    finish_.clear();
    finishMin_ = 255 * negative;
    const std::int64_t size = 255 * (positive - negative) + 1;
    if (size > std::min<std::int64_t>(std::int64_t(1) << 24, 3 * std::int64_t(srcWidth_) * srcHeight_)) return;
    finish_.resize(std::size_t(size));
    for (std::int64_t i = 0; i < size; ++i) finish_[std::size_t(i)] = std::uint8_t(GetRValue(Finish(0, 0, finishMin_ + i, tapSum_)));
}

void TConvFilter::EndFilter() {
    rows_.clear();
    expanded_.clear();
    expanded_.shrink_to_fit();
    taps_.clear();
    finish_.clear();
    finish_.shrink_to_fit();
    sums32_ = {};
    sums64_ = {};
    TPGFilter::EndFilter();
}

TColor TConvFilter::Finish(std::int64_t b, std::int64_t g, std::int64_t r, std::int64_t w) const {
    const long double bias = FBias * 255 / 100;
    const auto channel = [&](std::int64_t sum) {
        const long double v = w == 0 ? static_cast<long double>(sum) : static_cast<long double>(sum) / w;
        return unsigned(std::clamp<std::int64_t>(platform::Round(FFactor * v + bias), 0, 255));
    };
    return RGB(channel(r), channel(g), channel(b));
}

TColor TConvFilter::FilterPixel(int X, int Y) {
    if (rows_.empty()) return clBlack;
    std::int64_t b = 0, g = 0, r = 0, w = 0;
    for (const Tap& t : taps_) {
        const int x = X + t.dx, y = Y + t.dy;
        if (unsigned(x) >= unsigned(srcWidth_) || unsigned(y) >= unsigned(srcHeight_)) continue;
        const std::uint8_t* p = rows_[y] + 3 * std::ptrdiff_t(x);
        w += t.w;
        b += std::int64_t(t.w) * p[0], g += std::int64_t(t.w) * p[1], r += std::int64_t(t.w) * p[2];
    }
    return Finish(b, g, r, w);
}

void TConvFilter::FilterRow(int Y, TColor* Out) {
    if (rows_.empty()) return;
    const bool rowsInside = Y + minDy_ >= 0 && Y + maxDy_ < srcHeight_;
    // Interior columns: every tap lies inside the image.
    const int xa = rowsInside ? std::max(0, -minDx_) : srcWidth_;
    const int xb = rowsInside ? std::min(srcWidth_, srcWidth_ - maxDx_) : srcWidth_;
    for (int x = 0; x < xa; ++x) Out[x] = FilterPixel(x, Y);
    if (xa < xb) {
        if (narrowSums_) InteriorSums<std::int32_t>(Y, xa, xb, Out);
        else InteriorSums<std::int64_t>(Y, xa, xb, Out);
    }
    for (int x = std::max(xa, xb); x < srcWidth_; ++x) Out[x] = FilterPixel(x, Y);
}

// Columns xa..xb of row Y, where every tap lies inside: one multiply-add pass over the row's
// bytes per tap, then the sums finished per channel.
template <class Sum> void TConvFilter::InteriorSums(int Y, int xa, int xb, TColor* Out) {
    const std::size_t n = 3 * std::size_t(xb - xa);
    std::vector<Sum>& sums = [this]() -> std::vector<Sum>& {
        if constexpr (sizeof(Sum) == 4) return sums32_;
        else return sums64_;
    }();
    sums.assign(n, 0);
    Sum* acc = sums.data();
    // In pieces that keep their sums in the first-level cache across all taps.
    constexpr std::size_t kPiece = 4096 / sizeof(Sum);
    for (std::size_t i0 = 0; i0 < n; i0 += kPiece) {
        const std::size_t i1 = std::min(n, i0 + kPiece);
        for (const Tap& t : taps_) {
            const std::uint8_t* p = rows_[Y + t.dy] + 3 * std::ptrdiff_t(xa + t.dx);
            const Sum w = t.w;
            for (std::size_t i = i0; i < i1; ++i) acc[i] += w * p[i];
        }
    }
    if (!finish_.empty()) {
        const std::uint8_t* table = finish_.data() - finishMin_;
        for (int x = xa; x < xb; ++x, acc += 3) Out[x] = RGB(table[acc[2]], table[acc[1]], table[acc[0]]);
    } else {
        for (int x = xa; x < xb; ++x, acc += 3) Out[x] = Finish(acc[0], acc[1], acc[2], tapSum_);
    }
}
