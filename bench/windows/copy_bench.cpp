// The live-window copy of one camera frame into the live picture's bitmap, as
// the frame handler does it: right after Qt has drawn.
#include "shared/pixels.h"

#include "after_drawing.h"

#include <QImage>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

void BM_CopyFrameToImage(benchmark::State& state)
{
    const int w = static_cast<int>(state.range(0));
    const int h = static_cast<int>(state.range(1));
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 3);
    std::mt19937 rng(1);
    for (auto& b : frame)
        b = static_cast<std::uint8_t>(rng());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (auto _ : state) {
        AfterQtDrawing();
        const bool copied = CopyFrameToImage(frame.data(), w, h, image);
        benchmark::DoNotOptimize(copied);
        benchmark::DoNotOptimize(image.constBits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(w) * h * 3);
}
BENCHMARK(BM_CopyFrameToImage)
    ->Args({1920, 1080})
    ->Args({1280, 720})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
