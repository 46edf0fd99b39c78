// Peak detection, sub-column refinement and measures on a spectrum of 1070
// columns with 20 lines, a little noise and a sloping dark level, in the
// default and in fine mode with a prominence. The counter allocs_per_search
// counts operator new calls during the timed searches.
#include "analysis/spectrumpeaks.h"

#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

using namespace valmo;

namespace {

xdata Spectrum(int n)
{
    xdata c(static_cast<std::size_t>(n) + 1);
    std::uint32_t seed = 4711;
    for (int k = 0; k < n; ++k) {
        double v = 8.0 + 6.0 * k / n;
        for (int i = 0; i < 20; ++i) {
            const double d = (k - (25.3 + i * 52.37)) / (0.9 + 0.11 * i);
            v += (30.0 + 11.0 * i) * std::exp(-0.5 * d * d);
        }
        seed = seed * 1664525u + 1013904223u;
        v += ((seed >> 16) % 1000) / 1000.0 - 0.5;
        auto& e = c[static_cast<std::size_t>(k)];
        e[Blue] = e[Red] = 0.5 * v;
        e[Green] = e[Max] = v;
    }
    // The peak wave as the frame handler leaves it: smoothed over five columns.
    for (int k = 2; k < n - 2; ++k) {
        double s = 0.0;
        for (int j = -2; j <= 2; ++j)
            s += c[static_cast<std::size_t>(k + j)][Max];
        c[static_cast<std::size_t>(k)][Peak] = 0.2 * s;
    }
    return c;
}

void BM_PeakSearch(benchmark::State& state)
{
    constexpr int n = 1070;
    const xdata c = Spectrum(n);
    PeakInput in;
    in.columns = &c;
    in.n = n;
    in.settings.Fine = state.range(0) != 0;
    in.settings.MinProminence = in.settings.Fine ? 2.0 : 0.0;
    in.columnToNm = [](int column) { return 400.0 + column * 450.0 / 1070.0; };
    PeakFinder finder;
    finder.Reserve(n);
    std::size_t found = finder.Find(in).size();
    const long before = AllocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(finder.Find(in).data());
        benchmark::ClobberMemory();
    }
    state.counters["peaks"] = static_cast<double>(found);
    state.counters["allocs_per_search"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
}

BENCHMARK(BM_PeakSearch)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
