// Decode and encode of every codec through the library's stream entry points, in memory.
#include "BenchImages.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <string>

namespace {

std::vector<std::uint8_t> Encode(TPixelGraphic& g, const std::string& ext) {
    platform::MemoryStream s;
    g.SaveToFileStream(s, ext);
    return std::vector<std::uint8_t>(s.Memory(), s.Memory() + s.Size());
}

void BM_Encode(benchmark::State& state, const char* ext) {
    auto g = qvbench::MakePhoto();
    // One stream for every run: its memory is kept, so the figure is the writer's, not the
    // page faults of a fresh buffer.
    platform::MemoryStream s;
    try {
        for (auto _ : state) {
            s.Clear();
            g->SaveToFileStream(s, ext);
            benchmark::DoNotOptimize(s.Memory());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(state.iterations() * qvbench::kWidth * qvbench::kHeight);
}

void BM_Decode(benchmark::State& state, const char* ext) {
    try {
        auto g = qvbench::MakePhoto();
        const auto bytes = Encode(*g, ext);
        for (auto _ : state) {
            TPixelGraphic d;
            d.SetReadWarningAction(pgwaIgnore);
            platform::ByteViewStream s(bytes.data(), bytes.size());
            d.LoadFromStreamWithExt(s, ext);
            benchmark::DoNotOptimize(d.GetBits());
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
    state.SetItemsProcessed(state.iterations() * qvbench::kWidth * qvbench::kHeight);
}

}  // namespace

#define QV_CODEC(ext)                                  \
    BENCHMARK_CAPTURE(BM_Decode, ext, #ext)->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(BM_Encode, ext, #ext)->Unit(benchmark::kMillisecond)

QV_CODEC(bmp);
QV_CODEC(ppm);
QV_CODEC(tga);
QV_CODEC(tif);
QV_CODEC(gif);
QV_CODEC(jpg);
QV_CODEC(png);
