// The frame handler's work on whole camera frames as the program runs it:
// strip 1070 x 50, level cut, noise subtraction, horizontal filter, peak wave
// and strip preview on, each frame arriving right after Qt has drawn. The
// counter allocs_per_frame counts operator new calls during the timed frames.
#include "camera/frame.h"
#include "camera/strip.h"

#include "shared/konstatyapremenne.h"
#include "after_drawing.h"
#include "allocation_counter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// The camera window's part: caption, width editor and the strip preview's
// bitmap (no live window).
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

void BM_FrameSpectrum(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    ResetSharedState();
    StripInput in;
    in.left = 101;  // strip columns 100..1169, rows 200..249
    in.top = 201;
    in.width = 1070;
    in.height = 50;
    in.stripType = 0;
    in.resolutionWidth = width;
    ComputeStrip(in);
    LevelCut = 10;
    DetectNoise = true;

    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t seed = 12345;
    for (auto& b : frame) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    FrameSwitches sw;
    sw.horizontalFilter = true;
    sw.peakDetect = true;
    sw.previewStrip = true;
    BenchSink sink;
    sink.strip = QImage(StripWidth, StripHeight, QImage::Format_RGB32);
    sink.strip.fill(Qt::black);

    ProcessFrame(frame.data(), width, height, sw, sink);  // warm up
    const long before = AllocationCount();
    for (auto _ : state) {
        AfterQtDrawing();
        ProcessFrame(frame.data(), width, height, sw, sink);
        benchmark::ClobberMemory();
    }
    state.counters["allocs_per_frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
    ResetSharedState();
}

BENCHMARK(BM_FrameSpectrum)
    ->Args({640, 480})
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
