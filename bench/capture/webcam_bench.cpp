// Webcam frames through the real libv4l2: the simulated camera sits below
// libv4l2 (tests/support/libv4l2_route.h) and sends YUYV, MJPEG or BGR24;
// libv4l2 converts to BGR24 in the capture thread, which hands the frame to an
// empty OnFrame handler on the GUI thread. One iteration is one frame arriving
// at the handler, so its time is libv4l2's conversion plus the hand-over. The
// camera is free-running and draws (and encodes) each buffer once, so its own
// drawing is not counted. Besides the wall time per frame, the process's CPU
// time per frame is reported (all threads), which a busy machine disturbs less.
//
// Beside it: libjpeg-turbo alone decoding a frame of the same kind (the same
// picture, noise and encoder) into BGR24.
#include "support/libv4l2_route.h"

#include "capture/sim/DemoSpectrum.h"
#include "capture/sim/SimulatedCamera.h"
#include "capture/sim/SimulatedCameraFrames.h"
#include "capture/Video4L2.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <csetjmp>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

#include <jpeglib.h>

namespace {

void HandOver(benchmark::State& state, std::uint32_t format, bool throughLibv4l2)
{
    if (!route_test::RouteActive()) {
        state.SkipWithError("syscall() is not exported");
        return;
    }
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    valmo::SimulatedCameraOptions options = format == V4L2_PIX_FMT_BGR24
        ? valmo::SimulatedCameraOptions{}
        : valmo::WebcamOptions({format});
    options.formats = {format};
    options.freeRunning = true;  // a frame as soon as a buffer comes back
    options.renderEveryFrame = false;
    auto camera = std::make_shared<valmo::SimulatedCamera>(options);
    // Below libv4l2 through the route; without it through the registry, as
    // the demo camera is reached.
    const std::string path = "/dev/valmo-bench-webcam";
    std::optional<route_test::Libv4l2Route> route;
    if (throughLibv4l2)
        route.emplace(path, camera);
    else
        valmo::SimulatedCamera::Register(path, camera);
    struct Unregister {
        std::string path;
        ~Unregister() { valmo::SimulatedCamera::Unregister(path); }
    } unregister{throughLibv4l2 ? std::string() : path};

    std::uint64_t frames = 0;
    TVideo4L2 vid;
    vid.SetUseLibV4l(throughLibv4l2);
    vid.SetWidth(width);
    vid.SetHeight(height);
    vid.SetFrameRate(30);
    vid.SetPixelFormat(uvcpf_BGR24);
    vid.SetDevice(QString::fromStdString(path));
    vid.OnFrame = [&frames](TVideo4L2*, const std::uint8_t* frame) {
        benchmark::DoNotOptimize(frame);
        ++frames;
    };
    try {
        vid.SetActive(true);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (vid.Handle() < 0 || vid.Width() != width || vid.Height() != height) {
        state.SkipWithError("the simulated camera did not start at that size");
        return;
    }
    while (frames < 8)  // every buffer drawn once
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

    for (auto _ : state) {
        const std::uint64_t target = frames + 1;
        while (frames < target)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
    vid.SetActive(false);
}

void BM_Libv4l2YuyvHandOver(benchmark::State& state)
{
    HandOver(state, V4L2_PIX_FMT_YUYV, true);
}
BENCHMARK(BM_Libv4l2YuyvHandOver)->Args({1280, 720})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

void BM_Libv4l2MjpegHandOver(benchmark::State& state)
{
    HandOver(state, V4L2_PIX_FMT_MJPEG, true);
}
BENCHMARK(BM_Libv4l2MjpegHandOver)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// BGR24 needs no conversion; libv4l2 still copies it into its own buffers.
void BM_Libv4l2Bgr24HandOver(benchmark::State& state)
{
    HandOver(state, V4L2_PIX_FMT_BGR24, true);
}
BENCHMARK(BM_Libv4l2Bgr24HandOver)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The same BGR24 camera with the system calls, no libv4l2.
void BM_Bgr24HandOverWithoutLibv4l2(benchmark::State& state)
{
    HandOver(state, V4L2_PIX_FMT_BGR24, false);
}
BENCHMARK(BM_Bgr24HandOverWithoutLibv4l2)->Args({1280, 720})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// --- libjpeg-turbo alone ------------------------------------------------------

// An MJPEG frame as the simulated camera sends it: the lamp picture with
// noise of 1.2 levels, encoded with the camera's encoder and quality.
std::vector<std::uint8_t> CameraJpeg(int width, int height)
{
    valmo::DemoPictureSettings settings;
    settings.width = width;
    settings.height = height;
    settings.pixelFormat = V4L2_PIX_FMT_BGR24;
    std::vector<std::uint8_t> picture = valmo::RenderDemoPicture(settings);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, valmo::SimulatedCameraOptions{}.noise);
    for (auto& v : picture)
        v = static_cast<std::uint8_t>(std::clamp(static_cast<int>(std::lround(v + noise(random))), 0, 255));
    std::vector<std::uint8_t> jpeg;
    valmo::simcam::EncodeJpeg(picture.data(), width, height, valmo::SimulatedCameraOptions{}.jpegQuality, jpeg);
    return jpeg;
}

struct DecodeError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void DecodeErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<DecodeError*>(info->err)->jump, 1);
}

bool DecodeToBgr(const std::vector<std::uint8_t>& jpeg, std::vector<std::uint8_t>& bgr)
{
    jpeg_decompress_struct info{};
    DecodeError error{};
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = &DecodeErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
    bgr.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = bgr.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

void BM_LibjpegTurboDecode(benchmark::State& state)
{
    const auto jpeg = CameraJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::vector<std::uint8_t> bgr;
    for (auto _ : state) {
        if (!DecodeToBgr(jpeg, bgr)) {
            state.SkipWithError("decoding failed");
            return;
        }
        benchmark::DoNotOptimize(bgr.data());
    }
    state.counters["jpeg_bytes"] = static_cast<double>(jpeg.size());
}
BENCHMARK(BM_LibjpegTurboDecode)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
