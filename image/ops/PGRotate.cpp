// Rotation by any angle: exact index mapping for multiples of 90 degrees, otherwise nearest
// or bilinear sampling of the inverse-mapped position. Positive angles turn clockwise.
#include "image/PGraphic.h"
#include "image/ops/PGPixelRows.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool NearRightAngle(long double angle) {
    return std::fabs(angle - 90 * (platform::Round(angle) / 90)) < 0.01L;
}

// Ties to even, as platform::Round, inline and for |x| < 2^62 only (every position and colour
// sum here): adding and taking away 2^63 leaves no fraction bits in the 64-bit mantissa.
inline long double RoundNear(long double x) {
    constexpr long double k = 0x1p63L;
    return x >= 0 ? (x + k) - k : (x - k) + k;
}
inline long double FloorOf(long double x) {
    const long double r = RoundNear(x);
    return r > x ? r - 1 : r;
}
inline long double CeilOf(long double x) {
    const long double r = RoundNear(x);
    return r < x ? r + 1 : r;
}

// Colour of a pixel (inside) as blue, green, red.
inline void PixelBGR(const TPixelGraphic& g, int x, int y, int out[3]) {
    std::uint8_t p[3];
    ReadRowBGR(g, y, x, 1, p);
    out[0] = p[0], out[1] = p[1], out[2] = p[2];
}

struct TSourceRect {
    int x0, y0, x1, y1; // inside both the rectangle and the source image; x1, y1 exclusive
    bool Inside(std::int64_t x, std::int64_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// The columns x0..x1 (exclusive) of a target row where V = Step * x + Base lies in [Lo, Hi).
void ClipLinear(int step, std::int64_t base, std::int64_t lo, std::int64_t hi, std::int64_t& x0, std::int64_t& x1) {
    if (step > 0) x0 = std::max(x0, lo - base), x1 = std::min(x1, hi - base);
    else x0 = std::max(x0, base - hi + 1), x1 = std::min(x1, base - lo + 1);
}

// Exact quarter turns between 24-bit images, a row at a time: along a target row the source
// position moves by one pixel in x or y, so each row is a strided byte copy of its inside span.
// Every pixel is written once, so the scanning order does not matter.
void QuarterTurnRows(TPixelGraphic& dst, const TPixelGraphic& src, const TSourceRect& r, int quarter, int DstCX,
                     int DstCY, int SrcCX, int SrcCY, int x0, int x1, int y0, int y1) {
    static constexpr int c4[4] = {1, 0, -1, 0}, s4[4] = {0, 1, 0, -1};
    const int c = c4[quarter], s = s4[quarter];
    // Rows are stored bottom-up: one image row down is rowBytes back in memory.
    const std::ptrdiff_t step = c != 0 ? 3 * std::ptrdiff_t(c) : std::ptrdiff_t(s) * src.GetRowBytes();
    for (int y = y0; y < y1; ++y) {
        const std::int64_t dy = std::int64_t(y) - DstCY;
        // sx = c * dx + s * dy + SrcCX, sy = -s * dx + c * dy + SrcCY with dx = x - DstCX.
        const std::int64_t bx = s * dy + SrcCX - std::int64_t(c) * DstCX;
        const std::int64_t by = c * dy + SrcCY + std::int64_t(s) * DstCX;
        std::int64_t a = x0, b = x1;
        if (c != 0) {
            if (by < r.y0 || by >= r.y1) a = b;
            else ClipLinear(c, bx, r.x0, r.x1, a, b);
        } else {
            if (bx < r.x0 || bx >= r.x1) a = b;
            else ClipLinear(-s, by, r.y0, r.y1, a, b);
        }
        if (a < b) {
            const std::int64_t sx = c * a + bx, sy = -s * a + by;
            const std::uint8_t* p = src.GetScanLine(int(sy)) + 3 * sx;
            std::uint8_t* q = dst.GetScanLine(y) + 3 * a;
            for (std::int64_t n = b - a; n > 0; --n, p += step, q += 3) q[0] = p[0], q[1] = p[1], q[2] = p[2];
        }
        if (dst.Progress(y - y0, y1 - 1 - y0)) break;
    }
}

} // namespace

void TPixelGraphic::Rotate(bool Resize, TPixelGraphic* Source, long double Angle) {
    if (!Source || !std::isfinite(Angle)) return;
    std::unique_ptr<TPixelGraphic> holder;
    Source = DetachSource(this, Source, holder);
    const int sw = Source->GetWidth(), sh = Source->GetHeight();
    BeginChange();
    const std::uint8_t interpolation = rotateInterpolation_;
    try {
        if (Resize) {
            // Into 0..360 as repeated subtraction or addition of 360 would bring it (360 stays);
            // each step is exact in extended precision, so fmodl gives the same value.
            if (Angle > 360) {
                Angle = std::fmod(Angle, 360.0L);
                if (Angle == 0) Angle = 360;
            } else if (Angle < 0) {
                Angle = std::fmod(Angle, 360.0L);
                if (Angle < 0) Angle += 360;
            }
        }
        if (Resize && NearRightAngle(Angle)) {
            rotateInterpolation_ = 0;
            switch (platform::Round(Angle) / 90) {
            case 1:
                SetFormat(sh, sw, pixelFormat_);
                RotateRect(width_ - 1, 0, Source, sh, sw, 0, 0, 0, 0, 90);
                break;
            case 2:
                SetFormat(sw, sh, pixelFormat_);
                RotateRect(width_ - 1, height_ - 1, Source, sh, sw, 0, 0, 0, 0, 180);
                break;
            case 3:
                SetFormat(sh, sw, pixelFormat_);
                RotateRect(0, height_ - 1, Source, sh, sw, 0, 0, 0, 0, 270);
                break;
            default:
                SetFormat(sw, sh, pixelFormat_);
                RotateRect(0, 0, Source, sh, sw, 0, 0, 0, 0, 0);
                break;
            }
        } else {
            if (Resize) {
                const long double a = Angle * std::numbers::pi_v<long double> / 180;
                const long double c = std::cos(a), s = std::sin(a);
                const long double xs[4] = {0, sw * c, -sh * s, sw * c - sh * s};
                const long double ys[4] = {0, sw * s, sh * c, sw * s + sh * c};
                const auto [xmin, xmax] = std::minmax_element(xs, xs + 4);
                const auto [ymin, ymax] = std::minmax_element(ys, ys + 4);
                SetFormat(int(Ceil(*xmax) - Floor(*xmin)), int(Ceil(*ymax) - Floor(*ymin)), pixelFormat_);
            }
            RotateRect(width_ / 2, height_ / 2, Source, sh, sw, 0, 0, sh / 2, sw / 2, Angle);
        }
    } catch (...) {
        rotateInterpolation_ = interpolation;
        EndChange();
        throw;
    }
    rotateInterpolation_ = interpolation;
    EndChange();
}

void TPixelGraphic::RotateRect(int DstCX, int DstCY, TPixelGraphic* Source, int SrcHeight, int SrcWidth, int SrcY,
                               int SrcX, int SrcCY, int SrcCX, long double Angle) {
    if (!Source || GetEmpty() || Source->GetEmpty() || !std::isfinite(Angle)) return;
    std::unique_ptr<TPixelGraphic> holder;
    Source = DetachSource(this, Source, holder);
    Source->GetBits();
    GetBits();
    const TSourceRect src{std::max(SrcX, 0), std::max(SrcY, 0), std::min<int>(std::int64_t(SrcX) + SrcWidth, Source->GetWidth()),
                          std::min<int>(std::int64_t(SrcY) + SrcHeight, Source->GetHeight())};
    if (src.x0 >= src.x1 || src.y0 >= src.y1) return;

    const long double a = Angle * std::numbers::pi_v<long double> / 180;
    const long double cs = std::cos(a), sn = std::sin(a);
    // Exact quarter turns map indexes; cos 90 in floating point is not quite 0.
    const long double quarters = Angle / 90;
    const bool exact = quarters == std::floor(quarters) && std::fabs(quarters) < 1e9L;
    const int quarter = exact ? int(((std::int64_t(quarters) % 4) + 4) % 4) : 0;
    const bool nearest = NearRightAngle(Angle) || rotateInterpolation_ == 0;

    // Target pixels in the forward-mapped bounding box of the source rectangle.
    long double xmin = 1e30L, xmax = -1e30L, ymin = 1e30L, ymax = -1e30L;
    for (int k = 0; k < 4; ++k) {
        const long double sx = (k & 1 ? std::int64_t(SrcX) + SrcWidth : SrcX) - SrcCX;
        const long double sy = (k & 2 ? std::int64_t(SrcY) + SrcHeight : SrcY) - SrcCY;
        const long double tx = exact ? 0 : sx * cs - sy * sn, ty = exact ? 0 : sx * sn + sy * cs;
        long double ex = tx, ey = ty;
        if (exact) {
            static constexpr int c4[4] = {1, 0, -1, 0}, s4[4] = {0, 1, 0, -1};
            ex = sx * c4[quarter] - sy * s4[quarter];
            ey = sx * s4[quarter] + sy * c4[quarter];
        }
        xmin = std::min(xmin, ex + DstCX), xmax = std::max(xmax, ex + DstCX);
        ymin = std::min(ymin, ey + DstCY), ymax = std::max(ymax, ey + DstCY);
    }
    const int x0 = int(std::clamp<long double>(std::floor(xmin), 0, width_));
    const int x1 = int(std::clamp<long double>(std::ceil(xmax) + 1, 0, width_));
    int y0 = int(std::clamp<long double>(std::floor(ymin), 0, height_));
    const int y1 = int(std::clamp<long double>(std::ceil(ymax) + 1, 0, height_));
    if (x0 >= x1 || y0 >= y1) return;

    TPGPixelSink sink(*this);
    {
        TPGProgressScope progress(*this);
        if (exact && pixelFormat_ == pf24Bit && Source->GetPixelFormat() == pf24Bit) {
            QuarterTurnRows(*this, *Source, src, quarter, DstCX, DstCY, SrcCX, SrcCY, x0, x1, y0, y1);
            y0 = y1; // done
        }
        for (int y = y0; y < y1; ++y) {
            sink.BeginRow(y);
            const std::int64_t dy = std::int64_t(y) - DstCY;
            ForEachSerpentine(y, x0, x1, [&](int x) {
                const std::int64_t dx = std::int64_t(x) - DstCX;
                int bgr[3];
                if (exact) {
                    static constexpr int c4[4] = {1, 0, -1, 0}, s4[4] = {0, 1, 0, -1};
                    const std::int64_t sx = dx * c4[quarter] + dy * s4[quarter] + SrcCX;
                    const std::int64_t sy = -dx * s4[quarter] + dy * c4[quarter] + SrcCY;
                    if (!src.Inside(sx, sy)) return;
                    PixelBGR(*Source, int(sx), int(sy), bgr);
                    return sink.Put(x, bgr[0], bgr[1], bgr[2]);
                }
                const long double sx = dx * cs + dy * sn + SrcCX;
                const long double sy = -dx * sn + dy * cs + SrcCY;
                if (nearest) {
                    const std::int64_t nx = std::int64_t(RoundNear(sx)), ny = std::int64_t(RoundNear(sy));
                    if (!src.Inside(nx, ny)) return;
                    PixelBGR(*Source, int(nx), int(ny), bgr);
                    return sink.Put(x, bgr[0], bgr[1], bgr[2]);
                }
                // Bilinear: corners outside the source read this graphic's own pixel.
                const long double fx = FloorOf(sx), cx = CeilOf(sx), fy = FloorOf(sy), cy = CeilOf(sy);
                if (!(std::fabs(fx) < 1e9L && std::fabs(fy) < 1e9L)) return;
                const std::int64_t ix[2] = {std::int64_t(fx), std::int64_t(cx)};
                const std::int64_t iy[2] = {std::int64_t(fy), std::int64_t(cy)};
                const long double wx[2] = {fx == cx ? 0.5L : 1 - (sx - fx), fx == cx ? 0.5L : 1 - (cx - sx)};
                const long double wy[2] = {fy == cy ? 0.5L : 1 - (sy - fy), fy == cy ? 0.5L : 1 - (cy - sy)};
                long double sum[3] = {0, 0, 0};
                bool any = false;
                int own[3];
                bool ownRead = false;
                for (int i = 0; i < 2; ++i)
                    for (int j = 0; j < 2; ++j) {
                        int c[3];
                        if (src.Inside(ix[i], iy[j])) {
                            PixelBGR(*Source, int(ix[i]), int(iy[j]), c);
                            any = true;
                        } else {
                            if (!ownRead) PixelBGR(*this, x, y, own), ownRead = true;
                            std::copy(own, own + 3, c);
                        }
                        for (int k = 0; k < 3; ++k) sum[k] += wx[i] * wy[j] * c[k];
                    }
                if (!any) return;
                for (int k = 0; k < 3; ++k) bgr[k] = int(std::clamp<std::int64_t>(std::int64_t(RoundNear(sum[k])), 0, 255));
                sink.Put(x, bgr[0], bgr[1], bgr[2]);
            });
            if (Progress(y - y0, y1 - 1 - y0)) break;
        }
    }
    Changed();
}
