// The per-frame cost of the measurement modes on a strip of 1070 columns:
// averaging the strip sums over N frames with the dark taken off (what the
// frame handler adds), and the transmittance and absorbance of the spectrum
// against the stored reference (what a ratio view adds to a redraw).
#include "after_drawing.h"
#include "measure/measure.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

constexpr int Columns = 1070;
constexpr int Rows = 50;

void BM_AverageDarkAndRatios(benchmark::State& state)
{
    using namespace valmo;
    ResetMeasure();
    SetAverage(static_cast<int>(state.range(0)));
    const std::size_t values = static_cast<std::size_t>(Columns) * 3;
    std::vector<std::uint32_t> sums(values);
    for (std::size_t i = 0; i < values; ++i)
        sums[i] = static_cast<std::uint32_t>(Rows * (40 + (i * 37) % 180));
    ReserveMeasureBuffers(Columns);
    PrepareColumnSums(sums.data(), values, Rows);
    StoreDark();
    Measure().subtractDark = true;

    xdata spectrum(Columns + 1);
    for (int k = 0; k < Columns; ++k)
        for (int c = 0; c < 3; ++c)
            spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] = 60.0 + (k * 7 + c * 13) % 150;
    StoreReference(spectrum, Columns);
    // The sample: the reference behind a band that takes up to 90 % away.
    for (int k = 0; k < Columns; ++k)
        for (int c = 0; c < 3; ++c)
            spectrum[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)] *= 1.0 - 0.9 * ((k * 13) % 97) / 97.0;
    xdata t, a;
    ComputeRatios(spectrum, Columns, t, a);

    std::uint32_t tick = 0;
    for (auto _ : state) {
        sums[tick % values] += 1;  // a new frame
        ++tick;
        AfterQtDrawing();  // a redraw runs these right after Qt's drawing
        const double* prepared = PrepareColumnSums(sums.data(), values, Rows);
        benchmark::DoNotOptimize(prepared);
        ComputeRatios(spectrum, Columns, t, a);
        benchmark::DoNotOptimize(t.data());
        benchmark::DoNotOptimize(a.data());
        benchmark::ClobberMemory();
    }
    ResetMeasure();
}
BENCHMARK(BM_AverageDarkAndRatios)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
