// The frame handler's work on a 1280 x 720 frame with a 1070 x 50 strip,
// straightened along a measured tilt and smile and summed as it is, with
// level cut, noise subtraction, horizontal filter, peak wave and strip
// preview on, each frame arriving right after Qt has drawn. The straightened
// frame must stay within twice the plain one: BM_StraightenedToPlain runs
// both in turn and reports the ratio. Finding the band and measuring the
// lines, which run once on the user's request, for scale.
#include "alignment/findspectrum.h"
#include "alignment/lineshape.h"
#include "alignment/rowshift.h"
#include "camera/frame.h"
#include "camera/strip.h"

#include "shared/konstatyapremenne.h"
#include "after_drawing.h"
#include "allocation_counter.h"
#include "tilted_spectrum.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

class BenchSink : public FrameSink {
public:
    QImage strip;

    void SetVideoCaption(std::string_view utf8) override { benchmark::DoNotOptimize(utf8.data()); }
    void SetWidthMaximum(int maximum) override { benchmark::DoNotOptimize(maximum); }
    QImage* LiveBitmap() override { return nullptr; }
    void LiveBitmapUpdated() override {}
    QImage* StripBitmap() override { return &strip; }
    void StripBitmapUpdated() override {}
    void PostMainRedraw() override {}
    void PostTotaliserRefresh() override {}
};

constexpr int FrameWidth = 1280;
constexpr int FrameHeight = 720;

// A lamp through the strip rows 200..249, the camera turned 1 degree, the
// lines bowing 0.5 column at the strip's ends.
TiltedSpectrum Scene()
{
    TiltedSpectrum s;
    s.centreRow = 224.5;
    s.centreColumn = 635.0;
    s.bandHeight = 90.0;
    s.spectrumFirst = 110.0;
    s.spectrumLast = 1160.0;
    s.Turn(1.0);
    s.curvature = valmo::CurvatureForSmile(0.5, 50);
    s.lines = LampLines(s.spectrumFirst, s.spectrumLast);
    s.continuum = 5.0;
    return s;
}

const std::vector<std::uint8_t>& SceneFrame()
{
    static const std::vector<std::uint8_t> frame = Scene().Bytes(1);
    return frame;
}

struct Pipeline {
    FrameSwitches sw;
    BenchSink sink;

    Pipeline()
    {
        ResetSharedState();
        StripInput in;
        in.left = 101;  // strip columns 100..1169, rows 200..249
        in.top = 201;
        in.width = 1070;
        in.height = 50;
        in.stripType = 0;
        in.resolutionWidth = FrameWidth;
        ComputeStrip(in);
        LevelCut = 10;
        DetectNoise = true;
        LineShape = TLineShape{1.0, valmo::CurvatureForSmile(0.5, 50)};
        sw.horizontalFilter = true;
        sw.peakDetect = true;
        sw.previewStrip = true;
        sink.strip = QImage(StripWidth, StripHeight, QImage::Format_RGB32);
        sink.strip.fill(Qt::black);
    }
    ~Pipeline() { ResetSharedState(); }

    void Frame(bool straighten)
    {
        StraightenLines = straighten;
        AfterQtDrawing();
        ProcessFrame(SceneFrame().data(), FrameWidth, FrameHeight, sw, sink);
        benchmark::ClobberMemory();
    }
};

void BM_FrameStrip(benchmark::State& state)
{
    const bool straighten = state.range(0) != 0;
    Pipeline p;
    p.Frame(straighten);  // warm up
    const long before = AllocationCount();
    for (auto _ : state)
        p.Frame(straighten);
    state.counters["allocs_per_frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    state.SetLabel(straighten ? "straightened" : "as it is");
}

// Plain and straightened frames in turn, 50 of each per iteration; the
// iteration's time is the straightened frames', the counter the ratio.
void BM_StraightenedToPlain(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    Pipeline p;
    p.Frame(false);
    p.Frame(true);
    double plain = 0.0, straight = 0.0;
    for (auto _ : state) {
        double s = 0.0;
        for (int i = 0; i < 50; ++i) {
            const auto t0 = Clock::now();
            p.Frame(false);
            const auto t1 = Clock::now();
            p.Frame(true);
            const auto t2 = Clock::now();
            plain += std::chrono::duration<double>(t1 - t0).count();
            s += std::chrono::duration<double>(t2 - t1).count();
        }
        straight += s;
        state.SetIterationTime(s / 50.0);
    }
    state.counters["straightened_to_plain"] = straight / plain;
}

void BM_FindSpectrum(benchmark::State& state)
{
    valmo::LightImage light;
    for (int i = 0; i < 4; ++i)
        light.Add(SceneFrame().data(), FrameWidth, FrameHeight);
    for (auto _ : state) {
        const valmo::SpectrumProposal p = valmo::FindSpectrum(light);
        benchmark::DoNotOptimize(p.height);
    }
}

void BM_MeasureLineShape(benchmark::State& state)
{
    valmo::LightImage light;
    for (int i = 0; i < 4; ++i)
        light.Add(SceneFrame().data(), FrameWidth, FrameHeight);
    for (auto _ : state) {
        const valmo::LineShapeMeasurement m = valmo::MeasureLineShape(light, valmo::StripBox{100, 200, 1070, 50});
        benchmark::DoNotOptimize(m.shape.TiltDegrees);
    }
}

BENCHMARK(BM_FrameStrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_StraightenedToPlain)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FindSpectrum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeasureLineShape)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
