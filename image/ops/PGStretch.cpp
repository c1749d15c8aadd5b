// Copying a rectangle of one graphic onto another, scaled in one of three quality modes:
// setup of the per-column and per-row sampling records, then one loop over target rows.
#include "image/PGraphic.h"
#include "image/ops/PGPixelRows.h"
#include "image/ops/StretchSampling.h"

#include <algorithm>
#include <vector>

namespace {

// Fast mode, or equal sizes on this axis, gives point sampling. Medium mode interpolates when
// shrinking and area-averages when enlarging. Every other mode does the reverse, so for example
// dst 50 from src 100 gives AreaAverage.
TStretchKind KindFor(TStretchMode mode, int dst, int src) {
    if (mode == smFast || dst == src) return TStretchKind::Fast;
    const bool shrinking = dst < src;
    if (mode == smMedium) return shrinking ? TStretchKind::Interpolate : TStretchKind::AreaAverage;
    return shrinking ? TStretchKind::AreaAverage : TStretchKind::Interpolate;
}

// Whether the sample's source columns (or rows) all lie in 0..limit-1. Target offsets whose
// samples fail this are skipped and keep their old pixels.
bool SampleInside(const TStretchSample& s, int limit) { return s.first >= 0 && s.last < limit; }

// Applies a sample's weights to consecutive values at stride 3 starting at v (the first column).
inline std::int64_t Weighted(const TStretchSample& s, const std::int32_t* v, std::ptrdiff_t stride) {
    // A single-column sample uses wFirst alone. Otherwise the first value takes wFirst, the n - 1
    // values between take wMiddle and the last takes wLast. For first 4 and last 6 this is
    // v[0]*wFirst + v[3]*wMiddle + v[6]*wLast.
    if (s.first == s.last) return std::int64_t(v[0]) * s.wFirst;
    std::int64_t sum = std::int64_t(v[0]) * s.wFirst;
    const int n = s.last - s.first;
    for (int i = 1; i < n; ++i) sum += std::int64_t(v[i * stride]) * s.wMiddle;
    return sum + std::int64_t(v[n * stride]) * s.wLast;
}

// Source rows resampled horizontally (one value per channel and target column), kept while
// consecutive target rows share them.
class THorizontalRows {
public:
    // slots_ is a ring of span + 1 resampled source rows, and a tag of -1 marks an unfilled slot.
    // colLo_..colHi_ becomes the union of source columns read by target columns u0..u1-1 whose
    // samples are inside.
    THorizontalRows(TPixelGraphic& src, const TStretchAxis& cols, int u0, int u1, int span)
        : src_(src), cols_(cols), u0_(u0), u1_(u1), slots_(span + 1), tags_(span + 1, -1) {
        // The source columns any target column reads.
        colLo_ = src.GetWidth();
        colHi_ = -1;
        for (int u = u0; u < u1; ++u)
            if (SampleInside(cols.samples[u], src.GetWidth())) {
                colLo_ = std::min(colLo_, cols.samples[u].first);
                colHi_ = std::max(colHi_, cols.samples[u].last);
            }
        // When no sample is inside, the buffers stay empty and Fill does nothing.
        if (colHi_ >= colLo_) {
            bgr_.resize(3 * std::size_t(colHi_ - colLo_ + 1));
            wide_.resize(bgr_.size());
        }
        for (auto& s : slots_) s.resize(3 * std::size_t(u1 - u0));
    }

    // Slot y mod (span + 1): up to span consecutive source rows land in distinct slots, so one
    // target row's reads never evict each other. A tag hit reuses a row already resampled for the
    // previous target row.
    const std::int32_t* Row(int y) {
        const std::size_t slot = std::size_t(y) % slots_.size();
        if (tags_[slot] != y) {
            Fill(y, slots_[slot].data());
            tags_[slot] = y;
        }
        return slots_[slot].data();
    }

private:
    void Fill(int y, std::int32_t* out) {
        if (colHi_ < colLo_) return;
        // The used columns are read once as BGR bytes and widened to int32 for Weighted.
        ReadRowBGR(src_, y, colLo_, colHi_ - colLo_ + 1, bgr_.data());
        std::copy(bgr_.begin(), bgr_.end(), wide_.begin());
        const std::int64_t div = cols_.divisor;
        for (int u = u0_; u < u1_; ++u, out += 3) {
            const TStretchSample& s = cols_.samples[u];
            if (!SampleInside(s, src_.GetWidth())) continue;
            const std::int32_t* v = wide_.data() + 3 * std::ptrdiff_t(s.first - colLo_);
            // Dividing by the axis divisor, which the sample's weights add up to, brings the value
            // back to byte scale.
            for (int c = 0; c < 3; ++c) out[c] = std::int32_t(Weighted(s, v + c, 3) / div);
        }
    }

    TPixelGraphic& src_;
    const TStretchAxis& cols_;
    int u0_, u1_;
    int colLo_ = 0, colHi_ = -1;
    std::vector<std::uint8_t> bgr_;
    std::vector<std::int32_t> wide_;
    std::vector<std::vector<std::int32_t>> slots_;
    std::vector<int> tags_;
};

} // namespace

// Whole source onto whole target; note the height-before-width and Y-before-X argument order.
void TPixelGraphic::CopyRect(TPixelGraphic* Source) {
    if (!Source) return;
    StretchRect(0, 0, Source, Source->GetHeight(), Source->GetWidth(), 0, 0, height_, width_);
}

void TPixelGraphic::StretchRect(int DstX, int DstY, TPixelGraphic* Source, int SrcHeight, int SrcWidth, int SrcY,
                                int SrcX, int DstHeight, int DstWidth) {
    if (!Source || width_ == 0 || Source->GetWidth() == 0) return;
    if (height_ <= 0 || Source->GetHeight() <= 0 || GetEmpty() || Source->GetEmpty()) return;
    // Equal sizes need no weights and go to the unscaled copy.
    if (DstWidth == SrcWidth && DstHeight == SrcHeight)
        return CopyRectUnscaled(DstX, DstY, Source, SrcY, SrcX, DstHeight, DstWidth);
    std::unique_ptr<TPixelGraphic> holder;
    // holder owns anything DetachSource places in it, keeping it alive until return.
    Source = DetachSource(this, Source, holder);
    Source->GetBits();
    GetBits();

    // Target offsets inside both the target rectangle and the target.
    const int u0 = std::max(0, -DstX), u1 = std::min(DstWidth, width_ - DstX);
    const int v0 = std::max(0, -DstY), v1 = std::min(DstHeight, height_ - DstY);
    // Nothing is visible, but Changed is still signalled.
    if (u0 >= u1 || v0 >= v1 || SrcWidth <= 0 || SrcHeight <= 0) {
        Changed();
        return;
    }
    // Both axes cover the whole target rectangle and are indexed by offsets u and v.
    const TStretchAxis cols = BuildStretchAxis(KindFor(stretchMode_, DstWidth, SrcWidth), DstWidth, SrcWidth, SrcX);
    const TStretchAxis rows = BuildStretchAxis(KindFor(stretchMode_, DstHeight, SrcHeight), DstHeight, SrcHeight, SrcY);
    int span = 1;
    // span is the largest number of source rows any visible target row reads, and it sizes the
    // ring.
    for (int v = v0; v < v1; ++v) span = std::max(span, rows.samples[v].last - rows.samples[v].first + 1);
    // Target columns whose source columns lie inside the source; the others stay as they are.
    std::vector<char> colInside(DstWidth, 0);
    for (int u = u0; u < u1; ++u) colInside[u] = SampleInside(cols.samples[u], Source->GetWidth());

    TPGPixelSink sink(*this);
    THorizontalRows hrows(*Source, cols, u0, u1, span);
    const std::int64_t rowDiv = rows.divisor;
    {
        TPGProgressScope progress(*this);
        const int firstRow = DstY + v0, lastRow = DstY + v1 - 1;
        // Pointers into ring slots stay valid because slot vectors never resize after
        // construction.
        std::vector<const std::int32_t*> lines(span);
        for (int v = v0; v < v1; ++v) {
            const int y = DstY + v;
            sink.BeginRow(y);
            const TStretchSample& rs = rows.samples[v];
            // A row whose source rows fall outside the source is left unchanged, though BeginRow
            // still runs.
            if (SampleInside(rs, Source->GetHeight())) {
                const int n = rs.last - rs.first + 1;
                for (int j = 0; j < n; ++j) lines[j] = hrows.Row(rs.first + j);
                ForEachSerpentine(y, DstX + u0, DstX + u1, [&](int x) {
                    const int u = x - DstX;
                    if (!colInside[u]) return;
                    // Offset of target column u in a horizontally resampled row.
                    const std::ptrdiff_t at = 3 * std::ptrdiff_t(u - u0);
                    std::int64_t total[3];
                    for (int c = 0; c < 3; ++c) {
                        // Vertical weighting mirrors Weighted; with n == 1 only wFirst applies.
                        std::int64_t t = std::int64_t(lines[0][at + c]) * rs.wFirst;
                        if (n > 1) {
                            for (int j = 1; j < n - 1; ++j) t += std::int64_t(lines[j][at + c]) * rs.wMiddle;
                            t += std::int64_t(lines[n - 1][at + c]) * rs.wLast;
                        }
                        total[c] = t / rowDiv;
                    }
                    sink.Put(x, int(total[0]), int(total[1]), int(total[2]));
                });
            }
            // A true Progress result stops the loop; the remaining rows keep their pixels and
            // Changed still runs.
            if (Progress(y - firstRow, lastRow - firstRow)) break;
        }
    }
    Changed();
}
