#include "alignment/lineshape.h"
#include "alignment/rowshift.h"
#include "camera/frame.h"
#include "camera/strip.h"
#include "frame_test_support.h"
#include "shared/konstatyapremenne.h"
#include "shared/ticks.h"
#include "tilted_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace valmo;

namespace {

class StraightenPipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        valmo::SetTickSource([this] { return tick += 40; });
    }
    void TearDown() override
    {
        valmo::SetTickSource({});
        ResetSharedState();
    }

    // A "Strip" of w x h whose first pixel is frame column x, row y.
    static void UseStrip(int x, int y, int w, int h, int frameWidth, int type = 0)
    {
        StripInput in;
        in.left = x + 1;
        in.top = y + 1;
        in.width = w;
        in.height = h;
        in.stripType = type;
        in.resolutionWidth = frameWidth;
        StripType = type;
        ComputeStrip(in);
    }

    void Run(const std::uint8_t* frame, int width, int height, const FrameSwitches& sw = {})
    {
        ProcessFrame(frame, width, height, sw, sink);
    }

    std::uint64_t tick = 100000;
    RecordingSink sink;
};

// Everything the frame leaves in the shared state that straightening could
// touch.
struct Outcome {
    xdata columns;
    std::vector<std::vector<TPixel>> rows;
    std::int32_t pixels, blue, green, red, all;
    bool operator==(const Outcome&) const = default;
};

Outcome Taken()
{
    return Outcome{SpectrumColumns, StripRows, PixelCount, TotalBlue, TotalGreen, TotalRed, TotalAll};
}

std::vector<std::uint8_t> RandomFrame(int width, int height, std::uint32_t seed)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = (seed >> 29) == 0 ? 255 : static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

}  // namespace

// Off, or on with a shape that moves no row, or on for a line strip: the
// frame gives exactly what it gave before straightening existed.
TEST_F(StraightenPipeline, UnmovedRowsGiveTheSameSpectrumBitForBit)
{
    const int width = 160, height = 90;
    const std::vector<std::uint8_t> frame = RandomFrame(width, height, 99);
    struct Case {
        int type;
        bool flip;
        bool straighten;
        TLineShape shape;
    };
    const Case cases[] = {
        {0, false, true, TLineShape{}},
        {0, true, true, TLineShape{0.0, 1e-6}},
        {0, false, true, TLineShape{0.01, 0.0}},  // less than half a 64th at the ends
        {1, false, true, TLineShape{3.0, 0.002}},
        {2, true, true, TLineShape{-3.0, 0.002}},
    };
    FrameSwitches sw;
    sw.horizontalFilter = true;
    sw.peakDetect = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " flip " << c.flip);
        const auto run = [&](bool straighten) {
            ResetSharedState();
            TotaliserShown = true;
            LevelCut = 3;
            FlipStrip = c.flip;
            StraightenLines = straighten;
            LineShape = c.shape;
            UseStrip(20, 30, 117, 13, width, c.type);
            Run(frame.data(), width, height, sw);
            Run(frame.data(), width, height, sw);
            return Taken();
        };
        const Outcome before = run(false);
        EXPECT_EQ(run(c.straighten), before);
    }
}

// Each row is read where the plan says, between two frame pixels in 64ths,
// black beyond the frame, the sums rounded to whole levels with halves to
// even; mirrored when flipped. The strip rows and the preview stay the
// frame's own pixels.
TEST_F(StraightenPipeline, RowsAreReadAlongThePlan)
{
    const int width = 150, height = 80;
    const std::vector<std::uint8_t> frame = RandomFrame(width, height, 4242);
    const auto pixel = [&](std::int64_t x, std::int64_t y, int c) -> std::uint32_t {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return 0;
        return frame[static_cast<std::size_t>((y * width + x) * 3 + c)];
    };
    struct Case {
        int x, y, w, h;
        bool flip;
        TLineShape shape;
    };
    const Case cases[] = {
        {30, 10, 90, 50, false, TLineShape{2.0, CurvatureForSmile(1.0, 50)}},
        {30, 10, 90, 50, true, TLineShape{-1.5, CurvatureForSmile(-0.7, 50)}},
        {0, 5, 70, 21, false, TLineShape{-4.0, 0.0}},      // reaches past the left edge
        {100, 40, 50, 17, false, TLineShape{5.0, 0.01}},   // past the right edge
        {10, 70, 40, 20, true, TLineShape{1.0, 0.0}},      // past the bottom
        {60, 20, 1, 9, false, TLineShape{6.0, 0.0}},       // one column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.x << ", " << c.y << " flip " << c.flip);
        ResetSharedState();
        TotaliserShown = true;
        FlipStrip = c.flip;
        UseStrip(c.x, c.y, c.w, c.h, width);
        QImage plainPreview(c.w, c.h, QImage::Format_RGB32);
        plainPreview.fill(Qt::black);
        FrameSwitches sw;
        sw.previewStrip = true;
        sink.strip = &plainPreview;
        Run(frame.data(), width, height, sw);
        const std::vector<std::vector<TPixel>> plainRows = StripRows;

        StraightenLines = true;
        LineShape = c.shape;
        QImage preview(c.w, c.h, QImage::Format_RGB32);
        preview.fill(Qt::black);
        sink.strip = &preview;
        Run(frame.data(), width, height, sw);

        const RowShiftPlan plan = PlanRowShifts(c.shape, c.h);
        std::int64_t totals[3] = {0, 0, 0};
        for (int k = 0; k < c.w; ++k) {
            const int column = c.flip ? c.w - 1 - k : k;
            for (int ch = 0; ch < 3; ++ch) {
                std::uint32_t acc = 0;
                for (int j = 0; j < c.h; ++j) {
                    const RowShift& r = plan.shift[static_cast<std::size_t>(j)];
                    const std::int64_t x = StripLeft + k + r.offset;
                    const std::uint32_t w = static_cast<std::uint32_t>(r.weight);
                    acc += (64 - w) * pixel(x, StripTop + j, ch) + w * pixel(x + 1, StripTop + j, ch);
                }
                std::uint32_t sum = acc / 64;
                const std::uint32_t rest = acc % 64;
                if (rest > 32 || (rest == 32 && sum % 2 == 1))
                    ++sum;
                totals[ch] += sum;
                ASSERT_EQ(SpectrumColumns[static_cast<std::size_t>(column)][ch], (1e-16 + sum) * (1.0 / c.h))
                    << "column " << k << " channel " << ch;
            }
        }
        EXPECT_EQ(TotalBlue, totals[0]);
        EXPECT_EQ(TotalGreen, totals[1]);
        EXPECT_EQ(TotalRed, totals[2]);
        EXPECT_EQ(PixelCount, c.w * c.h);
        EXPECT_EQ(StripRows, plainRows);
        EXPECT_EQ(preview, plainPreview);
    }
}

namespace {

// A 1070 x 50 strip on a tall band, the camera turned by `tilt` degrees and
// the lines bowing `smile` columns at the strip's ends, about the strip's
// middle row or about the band's middle (which, the camera turned, runs
// through other rows at other columns).
struct GoalScene {
    TiltedSpectrum s;
    StripBox strip{100, 300, 1070, 50};

    GoalScene(double tilt, double smile, bool smileFollowsBand)
    {
        s.centreRow = strip.firstRow + 24.5;
        s.centreColumn = strip.firstColumn + 535.0;
        s.bandHeight = 90.0;
        s.spectrumFirst = 120.0;
        s.spectrumLast = 1150.0;
        s.Turn(tilt);
        s.curvature = CurvatureForSmile(smile, 50);
        s.smileFollowsBand = smileFollowsBand;
        s.lines = LampLines(s.spectrumFirst, s.spectrumLast);
        s.continuum = 5.0;
    }
};

// The lamp's narrow lines that stand clear of the other narrow lines (the
// broad bands only lift what lies under them).
std::vector<TiltedLine> ClearLines(const std::vector<TiltedLine>& lines)
{
    std::vector<TiltedLine> clear;
    for (const TiltedLine& l : lines) {
        if (l.sigma != 1.5 || l.amplitude < 40.0)
            continue;
        bool alone = true;
        for (const TiltedLine& o : lines)
            if (&o != &l && o.sigma < 5.0 && std::abs(o.column - l.column) < 12.0)
                alone = false;
        if (alone)
            clear.push_back(l);
    }
    return clear;
}

int Brightest(const TiltedLine& l)
{
    return l.green >= l.blue && l.green >= l.red ? Green : l.blue >= l.red ? Blue : Red;
}

}  // namespace

// The goal: on a 50-row strip at a 1 degree tilt with a 0.5-column smile,
// lines of sigma 1.5 columns are, straightened, within 5 % of a single row's
// width, and their peaks within 0.05 column of where they cross the strip's
// middle. The shape is measured by the alignment on four averaged frames,
// the spectrum taken from one more frame through the frame handler. Also
// for a steeper, more curved strip, and for lines bowing about the band's
// middle: with the camera turned, that runs through other rows at other
// columns, so the lines lean a little differently along the strip, which one
// shift per row cannot follow; there the straightened lines are only held
// to being narrower than the rows summed as they are.
TEST_F(StraightenPipeline, StraightenedLinesAreAsNarrowAsInOneRow)
{
    struct Case {
        double tilt, smile;
        bool follows;
        bool everyLine;  // every line within 5 % of one row's width
    };
    for (const Case& c : {Case{1.0, 0.5, false, true}, Case{1.0, 0.5, true, true}, Case{3.0, 1.0, false, true},
                          Case{-2.0, -0.8, true, false}}) {
        SCOPED_TRACE(testing::Message() << "tilt " << c.tilt << ", smile " << c.smile
                                        << (c.follows ? " about the band's middle" : " about the strip's middle"));
        GoalScene scene(c.tilt, c.smile, c.follows);
        LightImage light;
        for (std::uint32_t i = 0; i < 4; ++i) {
            const std::vector<std::uint8_t> bytes = scene.s.Bytes(300 + i);
            ASSERT_TRUE(light.Add(bytes.data(), scene.s.width, scene.s.height));
        }
        const LineShapeMeasurement m = MeasureLineShape(light, scene.strip);
        ASSERT_TRUE(m.ok) << m.refusal;
        std::printf("tilt %.1f smile %.1f%s: measured tilt %.4f (+-%.4f) deg, smile %.4f (+-%.4f) columns\n", c.tilt,
                    c.smile, c.follows ? " about the band" : "", m.shape.TiltDegrees, m.tiltUncertainty,
                    m.smileColumns, m.smileUncertainty);

        const std::vector<std::uint8_t> frame = scene.s.Bytes(777);
        const auto spectrum = [&](bool straighten) {
            ResetSharedState();
            UseStrip(scene.strip.firstColumn, scene.strip.firstRow, scene.strip.width, scene.strip.height,
                     scene.s.width);
            StraightenLines = straighten;
            LineShape = m.shape;
            Run(frame.data(), scene.s.width, scene.s.height);
            return SpectrumColumns;
        };
        const xdata plain = spectrum(false);
        const xdata straight = spectrum(true);

        std::printf("column   one row  straight (ratio)   plain (ratio) | peak off: straight  plain\n");
        const std::vector<TiltedLine> lines = ClearLines(scene.s.lines);
        ASSERT_GE(lines.size(), 6u);
        double worstRatio = 0.0, worstPeak = 0.0, worstPlainRatio = 0.0, worstPlainPeak = 0.0;
        for (const TiltedLine& l : lines) {
            const int ch = Brightest(l);
            const double truth = l.column - scene.strip.firstColumn;
            // One row of the picture without noise: the row above the
            // strip's middle.
            const int y = scene.strip.firstRow + 24;
            const std::vector<double> row = scene.s.RowLight(y, ch);
            const std::vector<double> rowInStrip(row.begin() + scene.strip.firstColumn,
                                                 row.begin() + scene.strip.firstColumn + scene.strip.width);
            const LineWidth one = MeasureLine(rowInStrip, scene.s.LineColumn(l, y) - scene.strip.firstColumn);
            std::vector<double> a, b;
            for (int k = 0; k < scene.strip.width; ++k) {
                a.push_back(straight[static_cast<std::size_t>(k)][ch]);
                b.push_back(plain[static_cast<std::size_t>(k)][ch]);
            }
            const LineWidth s = MeasureLine(a, truth);
            const LineWidth p = MeasureLine(b, truth);
            ASSERT_TRUE(one.ok && s.ok && p.ok) << "line at " << l.column;
            std::printf("%7.2f   %6.3f  %6.3f (%5.3f)   %6.3f (%5.3f) | %8.3f  %8.3f\n", truth, one.fwhm, s.fwhm,
                        s.fwhm / one.fwhm, p.fwhm, p.fwhm / one.fwhm, s.centre - truth, p.centre - truth);
            EXPECT_NEAR(one.fwhm, 2.0 * std::sqrt(2.0 * std::log(2.0)) * 1.5, 0.02);
            if (c.everyLine) {
                EXPECT_LE(s.fwhm / one.fwhm, 1.05) << "line at " << l.column;
            }
            EXPECT_NEAR(s.centre, truth, 0.05) << "line at " << l.column;
            worstRatio = std::max(worstRatio, s.fwhm / one.fwhm);
            worstPeak = std::max(worstPeak, std::abs(s.centre - truth));
            worstPlainRatio = std::max(worstPlainRatio, p.fwhm / one.fwhm);
            worstPlainPeak = std::max(worstPlainPeak, std::abs(p.centre - truth));
        }
        std::printf("worst: straightened width ratio %.4f, peak off %.4f; as summed today %.4f, %.4f\n", worstRatio,
                    worstPeak, worstPlainRatio, worstPlainPeak);
        // At 1 degree the rows summed as they are widen sigma 1.5 lines by
        // about 2 %, as much as the interpolation between two columns does;
        // steeper, straightening is what keeps them narrow. The peaks it
        // always brings back to the middle row, which the smile moves
        // by a third of itself in the plain sum.
        if (std::abs(c.tilt) >= 2.0) {
            EXPECT_LT(worstRatio, worstPlainRatio);
        }
        EXPECT_LT(worstPeak, worstPlainPeak);
    }
}
