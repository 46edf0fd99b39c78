// One graph redraw with its history line, as the main window does it for each
// frame: N = 1070 columns, colourized area, grid, all seven curves, cursor and
// readouts, peak overlay; and the double-size variant.
#include "main/graph.h"
#include "main/history.h"
#include "main/peakoverlay.h"
#include "camera/wavecolour.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

using namespace valmo;

namespace {

constexpr int N = 1070;

struct Scene {
    xdata columns;
    xdata relative;
    std::vector<double> reference;
    std::array<xdata, HistoryCount> history;
    QImage graph;
    QImage waterfall;
    GraphScene scene;
    PeakOverlay overlay;

    explicit Scene(GraphVariant variant)
    {
        const auto size = static_cast<std::size_t>(N) + 1;
        columns.resize(size);
        relative.assign(size, TSpectrumColumn{});
        reference.resize(size);
        for (auto& line : history)
            line.assign(size, TSpectrumColumn{});
        // A lamp-like spectrum: a continuum with a few sharp lines and noise.
        for (std::size_t i = 0; i < size; ++i) {
            const double x = static_cast<double>(i);
            double v = 40.0 + 30.0 * std::sin(x / 90.0);
            for (double line : {120.0, 310.0, 460.0, 505.0, 720.0, 900.0})
                v += 180.0 * std::exp(-(x - line) * (x - line) / 18.0);
            v += (std::rand() % 7) - 3;
            const double b = v * 0.6, g = v * 0.9, r = std::min(v, 255.0);
            columns[i] = {b, g, r, (b + g + r) * 0.333333333, std::max({b, g, r}), v * 0.95, v};
            reference[i] = std::round(v * 0.8);
        }
        scene.variant = variant;
        scene.n = N;
        scene.columns = &columns;
        scene.relative = &relative;
        scene.reference = &reference;
        scene.columnToNm = [](int c) { return 400.0 + c * 450.0 / N; };
        scene.colourOf = &SpectrumColour;
        const GraphGeometry geometry =
            ComputeGraphGeometry(N, 1.0, variant == GraphVariant::Double, variant == GraphVariant::Relative);
        scene.zoom = geometry.zoom;
        scene.baseline = geometry.baseline;
        scene.colourizeWave = Filtered;
        scene.grid = true;
        scene.curves = GraphCurves{true, true, true, true, true, true, true};
        scene.cursorX = 40 + 500;
        scene.mouseX = 40 + 300;
        graph = QImage(geometry.width, geometry.height, QImage::Format_RGB32);
        waterfall = QImage(N, HistoryRows, QImage::Format_RGB32);
        waterfall.fill(Qt::black);

        overlay.columns = &columns;
        overlay.n = N;
        overlay.baseline = scene.baseline;
        overlay.zoom = scene.zoom;
        overlay.colourizeWave = Filtered;
        overlay.columnToNm = scene.columnToNm;
    }

    void redraw()
    {
        DrawGraph(graph, scene);
        benchmark::DoNotOptimize(GraphReadouts(scene));
        if (scene.variant != GraphVariant::Double)
            DrawPeakOverlay(graph, overlay);
        AddWaterfallRow(waterfall, columns, N);
        PushHistoryLine(history, columns);
    }
};

void BM_RedrawNormal(benchmark::State& state)
{
    Scene s(GraphVariant::Normal);
    for (auto _ : state) {
        s.redraw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawNormal)->Unit(benchmark::kMicrosecond);

void BM_RedrawDouble(benchmark::State& state)
{
    Scene s(GraphVariant::Double);
    for (auto _ : state) {
        s.redraw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawDouble)->Unit(benchmark::kMicrosecond);

void BM_RedrawRelative(benchmark::State& state)
{
    Scene s(GraphVariant::Relative);
    for (auto _ : state) {
        s.redraw();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawRelative)->Unit(benchmark::kMicrosecond);

// The default view frame after frame: colourized area and the filtered
// curve, no cursor, no peak labels; the spectrum's noise differs in every
// frame. Drawn whole each time (0) or with the image kept between redraws
// (1), as the main window does.
void BM_RedrawDefaultView(benchmark::State& state)
{
    Scene s(GraphVariant::Normal);
    s.scene.curves = GraphCurves{};
    s.scene.curves.filtered = true;
    s.scene.cursorX = -1;
    s.scene.mouseX = -1;
    // Eight frames of the same lamp with fresh noise.
    std::array<xdata, 8> frames;
    for (auto& f : frames) {
        f = s.columns;
        for (auto& e : f)
            for (double& v : e)
                v = std::clamp(v + (std::rand() % 7) - 3, 0.0, 255.0);
    }
    const bool kept = state.range(0) != 0;
    GraphPainter painter;
    std::size_t k = 0;
    for (auto _ : state) {
        s.scene.columns = &frames[k++ % frames.size()];
        if (kept) {
            painter.draw(s.graph, s.scene);
            benchmark::DoNotOptimize(painter.finish(s.graph, QRect()));
        } else
            DrawGraph(s.graph, s.scene);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RedrawDefaultView)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    // Text needs a GUI application; no display is used.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
