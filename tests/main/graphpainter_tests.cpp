// Redrawing the graph frame after frame: the kept image must always equal a
// full drawing of the same scene, and the rectangle reported as changed must
// hold every pixel that changed.
#include "graph_test_support.h"
#include "main/graph.h"
#include "main/peakoverlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using namespace valmo;
using namespace graphtest;

namespace {

// One frame of a sequence: the scene's settings and what its data look like.
struct Frame {
    const char* name;
    GraphVariant variant = GraphVariant::Normal;
    double zoom = 1.0;
    double peak = 120.0;  // height of the tallest line; 0: a flat, empty strip
    int peakColumn = 60;
    int colourize = Max;
    int cursorX = -1;
    QRgb background = White;
    bool curves = true;
    bool overlay = false;
    bool foreignWrite = false;  // something else writes into the image first
    double nmShift = 0.0;       // a calibration moved by this many nm
};

struct Data {
    xdata columns, relative, ratio;
    std::vector<double> reference;
};

// Noise around a floor with one line, different in every frame.
void Fill(Data& d, int n, const Frame& f, std::mt19937& random)
{
    std::uniform_real_distribution<double> noise(0.0, 6.0);
    d.columns.assign(static_cast<std::size_t>(n) + 1, TSpectrumColumn{});
    d.relative.assign(static_cast<std::size_t>(n) + 1, TSpectrumColumn{});
    d.ratio.assign(static_cast<std::size_t>(n) + 1, TSpectrumColumn{});
    d.reference.assign(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i <= n; ++i) {
        const double dx = i - f.peakColumn;
        const double line = f.peak * std::exp(-dx * dx / 8.0);
        auto& e = d.columns[static_cast<std::size_t>(i)];
        for (int w = 0; w < 7; ++w)
            e[static_cast<std::size_t>(w)] = f.peak > 0 ? std::min(255.0, 10.0 + line + noise(random)) : 0.0;
        e[Max] = f.peak > 0 ? std::min(255.0, e[Max] + 140.0 * (i == f.peakColumn)) : 0.0;
        for (int w = 0; w < 7; ++w)
            d.relative[static_cast<std::size_t>(i)][static_cast<std::size_t>(w)] = 40.0 + noise(random);
        d.reference[static_cast<std::size_t>(i)] = 30.0 + noise(random);
        // Absorbance dips below zero (under the wavelength labels) near the
        // line and has a gap of two columns.
        for (int w = 0; w < 7; ++w)
            d.ratio[static_cast<std::size_t>(i)][static_cast<std::size_t>(w)] =
                i == 20 || i == 21 ? std::numeric_limits<double>::quiet_NaN() : 1.0 - line / 40.0 + noise(random) / 10;
    }
}

GraphScene SceneOf(const GraphFixture& fixture, const Data& d, const Frame& f)
{
    GraphScene s = fixture.scene(f.variant, f.zoom);
    s.columns = &d.columns;
    s.relative = &d.relative;
    s.reference = &d.reference;
    s.ratio = &d.ratio;
    s.colourizeWave = f.colourize;
    s.cursorX = f.cursorX;
    s.cursorWave = Max;
    s.background = f.background;
    s.whiteBackground = f.background == White;
    s.curves.mean = f.curves;  // two pixels wide
    s.curves.max = f.curves;   // lifted by one
    s.curves.reference = f.curves;
    s.curves.filtered = f.curves;
    if (f.nmShift != 0.0)
        s.columnToNm = [n = fixture.n, shift = f.nmShift](int c) { return 400 + c * 450.0 / n + shift; };
    return s;
}

// Draws what the main window draws on top: the peak overlay with its wave.
QRect Overlay(QImage& image, const Data& d, const GraphScene& s)
{
    PeakOverlay o;
    o.columns = &d.columns;
    o.n = s.n;
    o.left = s.left;
    o.baseline = s.baseline;
    o.zoom = s.zoom;
    o.colourizeWave = s.colourizeWave;
    o.showPeakWave = true;
    o.columnToNm = s.columnToNm;
    return DrawPeakOverlay(image, o);
}

}  // namespace

TEST(GraphPainter, EveryRedrawEqualsAFullDrawingAndReportsWhatChanged)
{
    const int n = 120;
    GraphFixture fixture(n);
    const Frame frames[] = {
        {"first"},
        {"line moves", GraphVariant::Normal, 1.0, 200.0, 90},
        {"line sinks", GraphVariant::Normal, 1.0, 30.0, 90},
        {"flat and empty", GraphVariant::Normal, 1.0, 0.0},
        {"line again", GraphVariant::Normal, 1.0, 150.0, 30},
        {"cursor comes", GraphVariant::Normal, 1.0, 150.0, 30, Max, 40 + 70},
        {"cursor level moves", GraphVariant::Normal, 1.0, 60.0, 30, Max, 40 + 70},
        {"cursor column moves", GraphVariant::Normal, 1.0, 60.0, 30, Max, 40 + 10},
        {"cursor goes", GraphVariant::Normal, 1.0, 60.0, 30},
        {"overlay comes", GraphVariant::Normal, 1.0, 180.0, 70, Max, -1, White, true, true},
        {"overlay follows", GraphVariant::Normal, 1.0, 100.0, 20, Max, -1, White, true, true},
        {"overlay goes", GraphVariant::Normal, 1.0, 100.0, 20},
        {"no colourized area", GraphVariant::Normal, 1.0, 100.0, 50, 0},
        {"area back", GraphVariant::Normal, 1.0, 100.0, 50},
        {"black background", GraphVariant::Normal, 1.0, 100.0, 50, Max, -1, Black},
        {"button face", GraphVariant::Normal, 1.0, 100.0, 50, Max, -1, 0xFFF0F0F0},
        {"no curves", GraphVariant::Normal, 1.0, 100.0, 50, Max, -1, Black, false},
        {"written over", GraphVariant::Normal, 1.0, 100.0, 50, Max, -1, Black, false, false, true},
        {"recalibrated", GraphVariant::Normal, 1.0, 100.0, 50, Max, -1, Black, false, false, false, 7.0},
        {"zoomed", GraphVariant::Normal, 1.6, 100.0, 50},
        {"relative", GraphVariant::Relative, 1.0, 20.0, 50},
        {"relative line", GraphVariant::Relative, 1.0, 220.0, 80, Max, 40 + 80},
        {"double size", GraphVariant::Double, 1.0, 120.0, 40},
        {"double size line", GraphVariant::Double, 1.0, 60.0, 100},
        {"absorbance", GraphVariant::Absorbance, 1.0, 120.0, 40},
        {"absorbance line", GraphVariant::Absorbance, 1.0, 200.0, 60, Max, 40 + 59},
        {"transmittance", GraphVariant::Transmittance, 1.0, 120.0, 40},
        {"normal again", GraphVariant::Normal, 1.0, 120.0, 40},
        {"and once more", GraphVariant::Normal, 1.0, 110.0, 45},
    };
    std::mt19937 random(7);
    GraphPainter painter;
    QImage image;
    Data d;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.name);
        Fill(d, n, f, random);
        const GraphScene s = SceneOf(fixture, d, f);
        const GraphGeometry g =
            ComputeGraphGeometry(n, f.zoom, f.variant == GraphVariant::Double, f.variant == GraphVariant::Relative);
        if (image.size() != QSize(g.width, g.height)) {
            image = QImage(g.width, g.height, QImage::Format_RGB32);
            image.fill(0xFF123456);
        }
        if (f.foreignWrite)
            image.setPixel(10, 10, 0xFF123456);
        const QImage before = image.copy();

        QRect changed = painter.draw(image, s);
        if (f.overlay)
            changed = painter.finish(image, Overlay(image, d, s));
        else
            changed = painter.finish(image, QRect());

        QImage full(image.size(), QImage::Format_RGB32);
        DrawGraph(full, s);
        if (f.overlay)
            Overlay(full, d, s);
        ASSERT_EQ(image, full);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!changed.contains(x, y)) {
                    ASSERT_EQ(before.pixel(x, y), image.pixel(x, y)) << "unreported change at " << x << " " << y;
                }
    }
}

TEST(GraphPainter, AQuietSpectrumRedrawsOnlyItsBand)
{
    // The point of keeping the image: a low spectrum without cursor or
    // overlay leaves the texts at the left and the rows above its band alone.
    const int n = 120;
    GraphFixture fixture(n);
    Data d;
    std::mt19937 random(3);
    GraphPainter painter;
    QImage image(n + 40, 300, QImage::Format_RGB32);
    Frame f{"low", GraphVariant::Normal, 1.0, 40.0, 60};
    Fill(d, n, f, random);
    EXPECT_EQ(painter.draw(image, SceneOf(fixture, d, f)), image.rect());
    painter.finish(image, QRect());
    // The highest point of both frames: the Max curve (lifted by one) at
    // the line's spike.
    double highest = 0.0;
    const auto take = [&] {
        for (const auto& e : d.columns)
            for (double v : e)
                highest = std::max(highest, v);
    };
    take();
    f.peak = 30.0;
    Fill(d, n, f, random);
    take();
    const QRect changed = painter.draw(image, SceneOf(fixture, d, f));
    EXPECT_GE(changed.left(), 40);
    EXPECT_GE(changed.top(), 270 - static_cast<int>(std::ceil(highest)) - 2);
    EXPECT_LE(changed.bottom(), 271);  // the mean curve is two pixels wide
    EXPECT_LT(changed.height(), 200);
}
