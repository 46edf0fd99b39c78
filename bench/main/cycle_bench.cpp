// One frame's whole path on the GUI thread of the running program: the
// camera window's frame handler, the main window's redraw with its history
// line, the totaliser's refresh and the paint of every window that asked for
// one into its off-screen surface (offscreen platform). The counter
// allocs_per_frame counts operator new calls during the timed frames.
#include "running_program.h"
#include "allocation_counter.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void FrameCycle(benchmark::State& state, const RunningProgramOptions& options)
{
    RunningProgram program(options);
    if (!program.ready()) {
        state.SkipWithError("the program's windows did not come up");
        return;
    }
    if (options.liveWindow && !program.liveShowsFrames()) {
        state.SkipWithError("the live window does not take the frames");
        return;
    }
    const long before = AllocationCount();
    for (auto _ : state)
        program.Cycle();
    state.counters["allocs_per_frame"] =
        static_cast<double>(AllocationCount() - before) / static_cast<double>(state.iterations());
}

// The frame size from the benchmark's arguments, the strip 717x5 at 281/361.
RunningProgramOptions DefaultStripAt(const benchmark::State& state)
{
    RunningProgramOptions o;
    o.width = static_cast<int>(state.range(0));
    o.height = static_cast<int>(state.range(1));
    o.stripLeft = 281;
    o.stripTop = 361;
    o.stripWidth = 717;
    o.stripHeight = 5;
    return o;
}

// The default view: graph, history and strip preview.
void BM_FrameCycleDefaultView(benchmark::State& state)
{
    RunningProgramOptions o = DefaultStripAt(state);
    FrameCycle(state, o);
}
BENCHMARK(BM_FrameCycleDefaultView)
    ->Args({1280, 720})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// With the live window and the totaliser open.
void BM_FrameCycleLiveAndTotaliser(benchmark::State& state)
{
    RunningProgramOptions o = DefaultStripAt(state);
    o.liveWindow = true;
    o.totaliser = true;
    FrameCycle(state, o);
}
BENCHMARK(BM_FrameCycleLiveAndTotaliser)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
