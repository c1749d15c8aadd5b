// The pixel-moving operations on a photograph-like 1024 x 768 image: scaling in each mode,
// rotation, dithering, colour reduction, every colour filter and the convolutions.
#include "BenchImages.h"
#include "image/ops/ConvFilter.h"
#include "image/ops/PGFilter.h"
#include "image/ops/ReduceColors.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using qvbench::kHeight;
using qvbench::kWidth;

// Sets items per second; the count defaults to the 1024 x 768 source, but scaling passes the
// destination area so the rate follows the pixels written.
void Pixels(benchmark::State& state, std::int64_t n = std::int64_t(kWidth) * kHeight) {
    state.SetItemsProcessed(state.iterations() * n);
}

// Half size and double size from the same source (mode: 0 fast, 1 medium, 2 precise).
void BM_StretchRect(benchmark::State& state) {
    const auto src = qvbench::MakePhoto();
    // The percent argument scales both sides: 50 gives 512 x 384 and 200 gives 2048 x 1536.
    const int w = int(kWidth * state.range(1) / 100), h = int(kHeight * state.range(1) / 100);
    TPixelGraphic dst;
    dst.SetFormat(w, h, pf24Bit);
    dst.SetStretchMode(TStretchMode(state.range(0)));
    for (auto _ : state) dst.StretchRect(0, 0, src.get(), kHeight, kWidth, 0, 0, h, w);
    Pixels(state, std::int64_t(w) * h);
}
BENCHMARK(BM_StretchRect)->ArgsProduct({{smFast, smMedium, smPrecise}, {50, 200}})->ArgNames({"mode", "percent"})
    ->Unit(benchmark::kMillisecond);

// Angle 90 takes the exact path; 30 samples bilinear (1) or nearest (0).
void BM_Rotate(benchmark::State& state) {
    const auto src = qvbench::MakePhoto();
    TPixelGraphic dst;
    dst.SetRotateInterpolation(std::uint8_t(state.range(1)));
    for (auto _ : state) dst.Rotate(true, src.get(), state.range(0));
    Pixels(state);
}
BENCHMARK(BM_Rotate)->Args({90, 0})->Args({30, 0})->Args({30, 1})->ArgNames({"angle", "bilinear"})
    ->Unit(benchmark::kMillisecond);

// Makes an empty indexed image of the same size to receive palette output: 16 or fewer colours
// give 4 bits per pixel, so 16 takes pf4Bit while 252 and 256 take pf8Bit.
std::unique_ptr<TPixelGraphic> Indexed(const TPixelGraphic& like, int count) {
    auto g = std::make_unique<TPixelGraphic>();
    g->SetFormat(like.GetWidth(), like.GetHeight(), count <= 16 ? pf4Bit : pf8Bit);
    return g;
}

void BM_ReduceColors(benchmark::State& state) {
    const auto src = qvbench::MakePhoto();
    const auto dst = Indexed(*src, int(state.range(0)));
    // The last argument is true only for the 252 case.
    for (auto _ : state) ReduceColors(dst.get(), src.get(), int(state.range(0)), state.range(0) == 252);
    Pixels(state);
}
BENCHMARK(BM_ReduceColors)->Arg(16)->Arg(252)->Arg(256)->Unit(benchmark::kMillisecond);

// Mapping a photograph onto a reduced palette: limited-error dithering or the nearest entry.
void BM_Dither(benchmark::State& state) {
    const auto src = qvbench::MakePhoto();
    const auto dst = Indexed(*src, 256);
    // The palette is built once, before the loop, so that the loop times only the mapping of
    // pixels done by CopyRect.
    ReduceColors(dst.get(), src.get(), 256, false);
    dst->SetDither(state.range(0) != 0);
    for (auto _ : state) dst->CopyRect(src.get());
    Pixels(state);
}
BENCHMARK(BM_Dither)->Arg(1)->Arg(0)->ArgName("dither")->Unit(benchmark::kMillisecond);

// A filter applied as the editor applies it: colour filters in place, convolutions into a new
// 24-bit image.
void RunFilter(benchmark::State& state, const std::function<std::unique_ptr<TPGFilter>()>& make) {
    auto src = qvbench::MakePhoto();
    const auto filter = make();
    TPixelGraphic dst;
    // Filters that report CanFilterPalette run in place, so from the second run on each one works
    // on the previous run's result; the others write into dst, which is reused on every run.
    const bool inPlace = filter->CanFilterPalette();
    for (auto _ : state) inPlace ? src->ApplyFilter(filter.get(), src.get()) : dst.ApplyFilter(filter.get(), src.get());
    Pixels(state);
}

// Default-constructs the filter, for those that need no settings.
template <class F> std::unique_ptr<TPGFilter> Make() { return std::make_unique<F>(); }

std::unique_ptr<TPGFilter> ShiftedHls() {
    auto f = std::make_unique<THLSFilter>();
    // T0 adds 64 and wraps through the uint8_t cast (200 becomes 8); T1 adds 25 and stops at 255.
    for (int i = 0; i < 256; ++i) f->T0[i] = std::uint8_t(i + 64), f->T1[i] = std::uint8_t(std::min(255, i + 25));
    return f;
}
std::unique_ptr<TPGFilter> ShiftedHsv() {
    auto f = std::make_unique<THSVFilter>();
    // T0 wraps the same way as in ShiftedHls; T2 subtracts 25 and stops at 0.
    for (int i = 0; i < 256; ++i) f->T0[i] = std::uint8_t(i + 64), f->T2[i] = std::uint8_t(std::max(0, i - 25));
    return f;
}
std::unique_ptr<TPGFilter> Bcg(bool useY) {
    auto f = std::make_unique<TBCGFilter>();
    // The four settings are assigned in one statement joined by the comma operator.
    f->Brightness = 10, f->Contrast = 1.3L, f->Gamma = 0.8L, f->UseY = useY;
    return f;
}
std::unique_ptr<TPGFilter> Gaussian7x7() {
    auto f = std::make_unique<TConvFilter>();
    f->SetupSmooth(dsGaussian, true, 100, 1.4L);
    return f;
}
std::unique_ptr<TPGFilter> BlurRing() {
    auto f = std::make_unique<TConvFilter>();
    f->SetupBlur(100, 2.5L);
    return f;
}
std::unique_ptr<TPGFilter> Sharpen() {
    auto f = std::make_unique<TConvFilter>();
    f->SetupSharpen(dsGaussian, true, 50, 0.75L);
    return f;
}

} // namespace

// Each line registers RunFilter under its own name; the factory is stored in a std::function and
// called once per benchmark, before the timing starts.
BENCHMARK_CAPTURE(RunFilter, Negative, Make<TNegativeFilter>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, GrayScale, Make<TGrayScaleFilter>)->Unit(benchmark::kMillisecond);
// Lambdas wrap Bcg because it takes an argument, which the factory signature does not allow.
BENCHMARK_CAPTURE(RunFilter, BCG, [] { return Bcg(false); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, BCG_UseY, [] { return Bcg(true); })->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, RGB, Make<TRGBFilter>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, CMY, Make<TCMYFilter>)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, HLS, ShiftedHls)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, HSV, ShiftedHsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, Gaussian7x7, Gaussian7x7)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, BlurRing, BlurRing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RunFilter, Sharpen, Sharpen)->Unit(benchmark::kMillisecond);
