// The colour of a light from a strip of 1070 columns (400..850 nm, the
// default scale): every figure of the "Light and colour" window, and the
// response correction that comes before it. A window refreshing its
// figures with the live spectrum pays this per frame.
#include "after_drawing.h"
#include "light/colourfigures.h"
#include "light/response.h"
#include "light/sources.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace valmo::light;

constexpr int Columns = 1070;

// The source on the strip, its brightest column at 200 levels.
Spectrum Strip(LightSource source)
{
    Spectrum s;
    double top = 0.0;
    for (int k = 0; k < Columns; ++k) {
        const double nm = 400.0 + k * 450.0 / Columns;
        s.nm.push_back(nm);
        s.value.push_back(LightSourcePower(source, nm));
        top = std::max(top, s.value.back());
    }
    for (int k = 0; k < Columns; ++k)
        s.value[static_cast<std::size_t>(k)] = 200.0 * s.value[static_cast<std::size_t>(k)] / top + 0.3 * std::sin(k * 1.7);
    return s;
}

void BM_ColourFigures(benchmark::State& state)
{
    Spectrum s = Strip(static_cast<LightSource>(state.range(0)));
    // As a corrected spectrum has them: the far red beyond the camera's
    // reach and a few columns in between unusable.
    s.usable.assign(s.size(), true);
    for (std::size_t k = 0; k < s.size(); ++k)
        s.usable[k] = s.nm[k] < 700.0 && (k < 500 || k > 504);
    benchmark::DoNotOptimize(ComputeColourFigures(s));  // the tables are built once
    for (auto _ : state) {
        AfterQtDrawing();
        const ColourFigures f = ComputeColourFigures(s);
        benchmark::DoNotOptimize(f);
        const std::string csv = ColourCsv(f);
        benchmark::DoNotOptimize(csv.data());
    }
    state.SetLabel(LightSourceName(static_cast<LightSource>(state.range(0))));
}
BENCHMARK(BM_ColourFigures)
    ->Arg(static_cast<int>(LightSource::Tungsten2856))
    ->Arg(static_cast<int>(LightSource::Daylight6500))
    ->Arg(static_cast<int>(LightSource::WhiteLed))
    ->Unit(benchmark::kMicrosecond);

void BM_ApplyResponse(benchmark::State& state)
{
    const Spectrum lamp = Strip(LightSource::Tungsten2856);
    const ResponseResult calibrated = CalibrateResponseWithLamp(lamp, 2856.0, 0);
    if (!calibrated.ok()) {
        state.SkipWithError(calibrated.error.c_str());
        return;
    }
    const StoredResponse& response = *calibrated.response;
    const Spectrum light = Strip(LightSource::WhiteLed);
    for (auto _ : state) {
        AfterQtDrawing();
        const CorrectionResult r = ApplyResponse(light, response);
        benchmark::DoNotOptimize(r.spectrum.value.data());
    }
}
BENCHMARK(BM_ApplyResponse)->Unit(benchmark::kMicrosecond);

void BM_CalibrateResponse(benchmark::State& state)
{
    const Spectrum lamp = Strip(LightSource::Tungsten2856);
    for (auto _ : state) {
        const ResponseResult r = CalibrateResponseWithLamp(lamp, 2856.0, 0);
        if (!r.ok()) {
            state.SkipWithError(r.error.c_str());
            break;
        }
        benchmark::DoNotOptimize(r.response->value.data());
    }
}
BENCHMARK(BM_CalibrateResponse)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
