// The hand-over of frames: the simulated camera fills a buffer, the capture
// thread dequeues it and hands it to an empty OnFrame handler on the GUI
// thread, waits for the handler, and queues the buffer back. One iteration is
// one frame arriving at the handler. Besides the time per frame, the counters
// give the CPU time per frame of the whole process (capture thread, simulated
// camera and GUI thread together) and of the GUI thread alone.
#include "capture/sim/SimulatedCamera.h"
#include "capture/Video4L2.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdint>

#include <time.h>

namespace {

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void HandOver(benchmark::State& state, bool drawEveryFrame, int width, int height)
{
    valmo::SimulatedCameraOptions options;
    options.freeRunning = true;  // a frame as soon as a buffer comes back
    options.renderEveryFrame = drawEveryFrame;
    const std::string path = "/dev/valmo-bench0";
    auto camera = valmo::SimulatedCamera::RegisterNew(path, options);

    std::uint64_t frames = 0;
    {
        TVideo4L2 vid;
        vid.SetWidth(width);
        vid.SetHeight(height);
        vid.SetFrameRate(30);
        vid.SetPixelFormat(uvcpf_BGR24);
        vid.SetDevice(QString::fromStdString(path));
        vid.OnFrame = [&frames](TVideo4L2*, const std::uint8_t* frame) {
            benchmark::DoNotOptimize(frame);
            ++frames;
        };
        vid.SetActive(true);
        if (vid.Handle() < 0) {
            state.SkipWithError("the simulated camera did not start");
            valmo::SimulatedCamera::Unregister(path);
            return;
        }
        while (frames < 8)  // every buffer drawn once
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double gui0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        for (auto _ : state) {
            const std::uint64_t target = frames + 1;
            while (frames < target)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const double n = static_cast<double>(state.iterations());
        state.counters["process_cpu_us_per_frame"] = (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0) * 1e6 / n;
        state.counters["gui_cpu_us_per_frame"] = (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0) * 1e6 / n;
        state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
        vid.SetActive(false);
    }
    valmo::SimulatedCamera::Unregister(path);
}

// The component's own cost: the picture stays in the buffers.
void BM_FrameHandOver(benchmark::State& state)
{
    HandOver(state, false, 1280, 720);
}
BENCHMARK(BM_FrameHandOver)->Unit(benchmark::kMicrosecond)->UseRealTime();

// With the simulated camera drawing every frame (picture plus noise).
void BM_FrameHandOverDrawn(benchmark::State& state)
{
    HandOver(state, true, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_FrameHandOverDrawn)->Args({640, 480})->Args({1280, 720})->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
