// The GIF LZW coder alone, on 8-bit indexes with the runs and noise of a dithered photograph.
#include "image/gif/GIFDecoder.h"
#include "image/gif/LZWEncoder.h"
#include "platform/Stream.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kW = 1024, kH = 768;

// Fills one byte per pixel with bands that step by 7 every 6 columns or 5 rows, plus the top two
// bits of a hashed x*y (0 to 3) as noise; the uint8_t cast wraps the sum mod 256, so x=12, y=10
// gives (2+2)*7 = 28 plus 0 to 3.
std::vector<std::uint8_t> Indexes() {
    std::vector<std::uint8_t> p(std::size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            p[std::size_t(y) * kW + x] = std::uint8_t((x / 6 + y / 5) * 7 + ((unsigned(x * y) * 2654435761u) >> 30));
    return p;
}

std::vector<std::uint8_t> Encode(const std::vector<std::uint8_t>& pixels) {
    platform::MemoryStream s;
    TLZWEncoder e;
    e.Encode(s, pixels.data(), kW, kH, false, 256, 8);
    return std::vector<std::uint8_t>(s.Memory(), s.Memory() + s.Size());
}

void BM_LZWEncode(benchmark::State& state) {
    const auto pixels = Indexes();
    // Each timed run includes a fresh stream, its growth and the copy into a new vector, not just
    // the coder.
    for (auto _ : state) benchmark::DoNotOptimize(Encode(pixels));
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_LZWEncode)->Unit(benchmark::kMillisecond);

void BM_LZWDecode(benchmark::State& state) {
    // The compressed input is made once, outside the timing, and the output buffer is reused.
    const auto data = Encode(Indexes());
    std::vector<std::uint8_t> out(std::size_t(kW) * kH);
    for (auto _ : state) {
        // The view is rebuilt on every run so that each decode reads from the first byte.
        platform::ByteViewStream s(data.data(), data.size());
        // The empty callback drops every warning, so that reporting costs nothing in the timing.
        DecodeGIFImageData(s, out.data(), kW, kH, false, 0, [](TGIFSeverity, const std::string&) {});
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * kW * kH);
}
BENCHMARK(BM_LZWDecode)->Unit(benchmark::kMillisecond);

}  // namespace
