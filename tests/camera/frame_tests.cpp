/*
 * Checks the frame handler from raw pixels to column waves, totals, previews, caption and posted
 * messages. Most tests lay out a strip, paint a synthetic frame, run it through the handler once
 * or many times, and compare the shared spectrum state and the recorded sink calls with values
 * worked out by hand. The strip layout, switches, totals and waves are global, so the order
 * matters: reset the state, compute the strip, set the switches, then run frames. Time comes from
 * a replaced tick source, which makes the frame rate and the refresh intervals exact.
 */
#include "camera/frame.h"
#include "camera/strip.h"
#include "frame_test_support.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/ticks.h"

#include <QAction>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Holds the clock and the sink for one test. The shared state is reset both before and after, so
// neither leftovers from another test nor those of this one can influence a result.
class FramePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        tick = 100000;
        // The source reads the member through this, so a test moves the clock simply by changing
        // tick. TearDown removes the source before the fixture is destroyed.
        valmo::SetTickSource([this] { return tick; });
    }
    void TearDown() override
    {
        valmo::SetTickSource({});
        ResetSharedState();
    }

    // A strip of `w` x `h` at frame column x, row y ("Strip" type).
    static void UseStrip(int x, int y, int w, int h, int type = 0, int resolutionWidth = 1280)
    {
        // The left and top inputs count from 1 while x and y count from 0: x = 2, y = 1 becomes
        // left 3, top 2, and x = -1 gives left 0. StripType is set as well as the input field,
        // since the tests and the handler work with the global.
        StripInput in;
        in.left = x + 1;
        in.top = y + 1;
        in.width = w;
        in.height = h;
        in.stripType = type;
        in.resolutionWidth = resolutionWidth;
        StripType = type;
        ComputeStrip(in);
    }

    // One frame, 40 ms after the previous one.
    void Run(const TestFrame& f, const FrameSwitches& sw = {})
    {
        // The clock moves before the frame is processed, so afterwards tick still holds the time
        // at which that frame was handled.
        tick += 40;
        ProcessFrame(f.data(), f.width, f.height, sw, sink);
    }

    static const TSpectrumColumn& Col(int k) { return SpectrumColumns[static_cast<std::size_t>(k)]; }

    std::uint64_t tick = 0;
    RecordingSink sink;
};

TEST_F(FramePipeline, BlackStripGivesTinyMeansNeverZero)
{
    for (int h : {1, 3, 50}) {
        SCOPED_TRACE(h);
        UseStrip(10, 10, 20, h);
        Run(TestFrame(64, 64));
        for (int k = 0; k < 20; ++k) {
            // A black column is expected to hold a tiny positive sum divided by the number of
            // rows: 1e-16 for one row, 2e-18 for 50. The exact value matters here, because a plain
            // zero would fail the check on Red below.
            EXPECT_DOUBLE_EQ(Col(k)[Blue], 1e-16 / h);
            EXPECT_DOUBLE_EQ(Col(k)[Green], 1e-16 / h);
            EXPECT_DOUBLE_EQ(Col(k)[Red], 1e-16 / h);
            EXPECT_GT(Col(k)[Red], 0.0);
        }
    }
}

TEST_F(FramePipeline, ChannelMeansMeanAndMax)
{
    UseStrip(2, 1, 3, 2);
    TestFrame f(8, 8);
    f.Set(2, 1, 10, 20, 30);
    f.Set(2, 2, 20, 40, 61);
    f.Set(3, 1, 200, 0, 0);
    Run(f);
    EXPECT_DOUBLE_EQ(Col(0)[Blue], 15.0);
    EXPECT_DOUBLE_EQ(Col(0)[Green], 30.0);
    EXPECT_DOUBLE_EQ(Col(0)[Red], 45.5);
    // The factor is the nine-digit constant and not 1.0 / 3. The two differ by about one part in a
    // billion, which is far more than EXPECT_DOUBLE_EQ tolerates, so the handler and this
    // expectation must use the same constant.
    EXPECT_DOUBLE_EQ(Col(0)[Mean], (15.0 + 30.0 + 45.5) * 0.333333333);
    EXPECT_DOUBLE_EQ(Col(0)[Max], 45.5);
    EXPECT_DOUBLE_EQ(Col(1)[Blue], 100.0);
    EXPECT_DOUBLE_EQ(Col(1)[Max], 100.0);
    EXPECT_DOUBLE_EQ(Col(1)[Green], 1e-16 / 2);
    // StripRows is indexed by row first and column second: strip row 1, column 0 is frame pixel
    // (2, 2).
    EXPECT_EQ(StripRows[1][0], (TPixel{20, 40, 61}));
    // The extra last entry is left alone.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Col(3)[i], 0.0);
}

TEST_F(FramePipeline, LevelCut)
{
    struct Case {
        int levelCut;
        std::uint8_t red0, red1;  // the column's two strip rows
        double red;
    };
    // The cut is applied to the mean of the column and not to single pixels: rows 9 and 10 average
    // 9.5, which is below 10, so the whole channel becomes 1.0, although one of the pixels reaches
    // the cut.
    const Case cases[] = {
        {10, 9, 10, 1.0},     // mean 9.5 is below the cut
        {10, 10, 10, 10.0},   // a mean equal to the cut stays
        {10, 11, 12, 11.5},
        {10, 0, 0, 1.0},      // black is cut up to 1.0 as well
        {0, 9, 10, 9.5},      // 0 switches the cut off
        {-1, 9, 10, 9.5},
        {255, 254, 255, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cut " << c.levelCut << " rows " << int(c.red0) << "/" << int(c.red1));
        ResetSharedState();
        UseStrip(0, 0, 2, 2);
        LevelCut = c.levelCut;
        TestFrame f(4, 4, 50, 50, 50);
        f.Set(0, 0, 50, 50, c.red0);
        f.Set(0, 1, 50, 50, c.red1);
        Run(f);
        EXPECT_DOUBLE_EQ(Col(0)[Red], c.red);
        // Each channel is cut on its own. Blue is 50 in both rows, so only the cut of 255 brings
        // it down to 1.0, while Red changes in other cases too.
        EXPECT_DOUBLE_EQ(Col(0)[Blue], c.levelCut >= 255 ? 1.0 : 50.0);
    }
}

TEST_F(FramePipeline, NoiseSubtractionClipsAtZero)
{
    UseStrip(0, 0, 3, 2);
    DetectNoise = true;
    TestFrame f(6, 8, 20, 50, 100);  // strip and every other row
    f.SetRow(8 - 3, 30, 10, 0);       // the noise row: third from the bottom
    // One brighter pixel among six raises each mean by 1: blue is (5 * 30 + 36) / 6 = 31. It is
    // also the last pixel of the row, which is the one NoisePixel is expected to hold.
    f.Set(5, 8 - 3, 36, 16, 6);       // makes the row's means 31, 11, 1
    Run(f);
    EXPECT_DOUBLE_EQ(NoiseBlue, 31.0);
    EXPECT_DOUBLE_EQ(NoiseGreen, 11.0);
    EXPECT_DOUBLE_EQ(NoiseRed, 1.0);
    EXPECT_EQ(NoisePixel, (TPixel{36, 16, 6}));
    EXPECT_EQ(Col(0)[Blue], 0.0);  // brighter noise: clipped
    EXPECT_DOUBLE_EQ(Col(0)[Green], 39.0);
    EXPECT_DOUBLE_EQ(Col(0)[Red], 99.0);
    // Mean and Max are formed after the subtraction, from 0, 39 and 99, and not from the raw 20,
    // 50 and 100.
    EXPECT_DOUBLE_EQ(Col(0)[Mean], (0.0 + 39.0 + 99.0) * 0.333333333);
    EXPECT_DOUBLE_EQ(Col(0)[Max], 99.0);

    // The level cut's 1.0 is subtracted from too.
    LevelCut = 25;
    Run(f);
    // Blue 20 is below the cut of 25 and becomes 1.0, then the noise of 31 takes it to 0. With the
    // two steps swapped, the cut would lift the clipped 0 back to 1.0.
    EXPECT_EQ(Col(0)[Blue], 0.0);

    // Without the switch the noise values are kept and not subtracted.
    DetectNoise = false;
    LevelCut = 0;
    // The noise row is now black, so a handler that still measured it would lose the 31 expected
    // below.
    f.SetRow(8 - 3, 0, 0, 0);
    Run(f);
    EXPECT_DOUBLE_EQ(NoiseBlue, 31.0);
    EXPECT_DOUBLE_EQ(Col(0)[Blue], 20.0);
}

TEST_F(FramePipeline, TimeFilterFirstFrameAndConvergence)
{
    struct Case {
        bool aggressive;
        double firstFactor;
        int frames;
    };
    // Both filters settle at (Max + Mean) / 2 but at different speeds. With Max 160 and Mean about
    // 93.3, the first frame gives about 25.3 in normal mode and 6.3 in aggressive mode. The slower
    // one therefore needs more frames to come within 1e-6 of the final value.
    const Case cases[] = {{false, 0.1, 200}, {true, 0.025, 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aggressive ? "aggressive" : "normal");
        ResetSharedState();
        UseStrip(0, 0, 6, 2);
        AggressiveFilter = c.aggressive;
        TestFrame f(8, 4, 40, 80, 160);
        Run(f);
        const double max = 160.0;
        const double mean = (40.0 + 80.0 + 160.0) * 0.333333333;
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(Col(k)[Filtered], c.firstFactor * (max + mean), 1e-12);
        for (int i = 1; i < c.frames; ++i)
            Run(f);
        for (int k = 0; k < 6; ++k)
            EXPECT_NEAR(Col(k)[Filtered], (max + mean) / 2, 1e-6);
    }
}

// What a column adds to the peak wave: Max below 180, above it Max with the
// Filtered wave blended in, its share rising from 0 at 180 to 1/32 at 255.
double ExpectedPeakInput(double max, double filtered)
{
    // With max 200 and filtered 64 the share is 20 / 75, so the result is 200 + 0.2667 * 64 / 32,
    // about 200.53. The limit of 1.0 keeps the added part at filtered / 32 for a max of 255 or
    // more.
    return max < 180.0 ? max : max + std::min(1.0, (max - 180.0) / 75.0) * filtered / 32.0;
}

TEST_F(FramePipeline, PeakWaveFollowsMaxAndLeansOnFilteredWhenBright)
{
    struct Case {
        std::uint8_t red;
        bool horizontal;
    };
    const Case cases[] = {{100, false}, {100, true}, {200, false}, {200, true}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "red " << int(c.red) << " horizontal " << c.horizontal);
        ResetSharedState();
        UseStrip(0, 0, 9, 3);
        FrameSwitches sw;
        sw.peakDetect = true;
        sw.horizontalFilter = c.horizontal;
        // All columns are alike, so averaging neighbours changes nothing and the same target holds
        // with and without the horizontal filter.
        TestFrame f(12, 5, 10, 20, c.red);
        // The peak wave keeps 0.9 of its old value per frame. After 400 frames the start from zero
        // has faded far below the tolerance of 1e-6, even though Filtered, which feeds it, has to
        // settle as well.
        for (int i = 0; i < 400; ++i)
            Run(f, sw);
        for (int k = 0; k < 9; ++k) {
            const double max = Col(k)[Max];
            const double target = c.red < 180 ? max : max + (max - 180.0) / 75.0 * Col(k)[Filtered] / 32.0;
            EXPECT_NEAR(Col(k)[Peak], target, 1e-6) << k;
        }
    }
}

TEST(PeakWaveInput, ContinuousAndRisingThroughTheBrightRange)
{
    // No step at 180, and a brighter column always adds more: the top of a
    // bright line can never dip below its flanks.
    EXPECT_EQ(PeakWaveInput(179.9, 100.0), 179.9);
    EXPECT_NEAR(PeakWaveInput(180.0, 100.0), 180.0, 1e-12);
    double last = 0.0;
    // Half steps are exact in binary, so the loop lands on 180.0 and on 255.0 and covers both ends
    // of the blended range.
    for (double max = 150.0; max <= 255.0; max += 0.5) {
        const double filtered = max * 0.6;  // a coloured line: Filtered well below Max
        const double v = PeakWaveInput(max, filtered);
        EXPECT_GT(v, last) << max;
        EXPECT_GE(v, max) << max;
        last = v;
    }
    // On a saturated plateau the Filtered wave alone gives the shape.
    EXPECT_DOUBLE_EQ(PeakWaveInput(255.0, 200.0), 255.0 + 200.0 / 32.0);
    // At a max of 255 a difference of 1 in Filtered still moves the result by 1 / 32, so columns
    // with the same saturated Max can be told apart.
    EXPECT_GT(PeakWaveInput(255.0, 201.0), PeakWaveInput(255.0, 200.0));
}

TEST_F(FramePipeline, PeakUnchangedWhenNotDetecting)
{
    UseStrip(0, 0, 5, 1);
    // A marker value stands in for an earlier peak wave. The bright frame would pull it away from
    // 42 if the peak filter ran.
    SpectrumColumns[2][Peak] = 42.0;
    Run(TestFrame(8, 4, 100, 100, 100));
    EXPECT_EQ(Col(2)[Peak], 42.0);
}

TEST_F(FramePipeline, HorizontalFilterTakesUnfilteredNeighbours)
{
    UseStrip(0, 0, 7, 1);
    TestFrame f(8, 2);
    const std::uint8_t reds[7] = {10, 0, 50, 0, 100, 0, 70};
    for (int k = 0; k < 7; ++k)
        f.Set(k, 0, 0, 0, reds[k]);
    FrameSwitches sw;
    sw.horizontalFilter = true;
    Run(f, sw);
    // The time filter first: Filtered = 0.1 x (Max + Mean) from zero.
    std::vector<double> v(7);
    for (int k = 0; k < 7; ++k) {
        // Black channels take the value 1e-16 instead of 0, as the handler's means do. The terms
        // are added in a fixed order to keep rounding differences within what EXPECT_DOUBLE_EQ
        // accepts.
        const double blue = 1e-16, green = 1e-16, red = reds[k] ? reds[k] : 1e-16;
        const double mean = (blue + green + red) * 0.333333333;
        const double max = std::max(std::max(green, blue), red);
        v[k] = 0.0 * 0.8 + max * 0.1 + mean * 0.1;
    }
    // Every output from the values before filtering; the edges stay.
    const std::vector<double> before = v;
    // Five neighbouring columns are averaged, so with 7 columns only 2, 3 and 4 have two
    // neighbours on either side. Column 2 averages the inputs from reds 10, 0, 50, 0 and 100,
    // about 4.27. Reading from the copy matters: in place, column 3 would already see the smoothed
    // column 2.
    for (int k = 2; k <= 4; ++k)
        v[k] = 0.2 * before[k + 2] + 0.2 * before[k + 1] + 0.2 * before[k - 2] + 0.2 * before[k - 1] +
               0.2 * before[k];
    for (int k = 0; k < 7; ++k)
        EXPECT_DOUBLE_EQ(Col(k)[Filtered], v[k]) << k;
}

TEST_F(FramePipeline, SpatialFiltersKeepASymmetricLineCentred)
{
    // A line centred on column 20 of 41; both filtered waves must peak there
    // and stay mirror-symmetric around it.
    constexpr int width = 41;
    UseStrip(0, 0, width, 1);
    TestFrame f(width + 2, 4);
    for (int k = 0; k < width; ++k) {
        const double d = k - 20;
        // The distance enters only as a square, so columns 18 and 22 get the same rounded byte,
        // 91. Any asymmetry found later must therefore come from the filters.
        f.Set(k, 0, 0, static_cast<std::uint8_t>(std::lround(150.0 * std::exp(-d * d / 8.0))), 0);
    }
    FrameSwitches sw;
    sw.horizontalFilter = true;
    sw.peakDetect = true;
    for (int i = 0; i < 30; ++i)
        Run(f, sw);
    for (int wave : {Filtered, Peak}) {
        SCOPED_TRACE(wave);
        int top = 0;
        // The strict comparison keeps the first of equal maxima, so a flat top covering columns 19
        // and 20 would be reported as 19 and fail.
        for (int k = 1; k < width; ++k)
            if (Col(k)[wave] > Col(top)[wave])
                top = k;
        EXPECT_EQ(top, 20);
        // The comparison covers columns 4 to 36 and leaves out the outermost four on each side.
        for (int d = 1; d <= 16; ++d)
            EXPECT_NEAR(Col(20 - d)[wave], Col(20 + d)[wave], 1e-9) << d;
    }
}

TEST_F(FramePipeline, NarrowStripsLeaveSpatialFiltersInert)
{
    // The horizontal filter needs two neighbours on both sides, hence at least 5 columns. Widths 1
    // to 4 have no column to smooth, so the runs with the switch off and on must agree exactly.
    for (int width : {1, 2, 3, 4}) {
        SCOPED_TRACE(width);
        std::vector<TSpectrumColumn> results[2];
        for (int on = 0; on < 2; ++on) {
            ResetSharedState();
            UseStrip(0, 0, width, 1);
            TestFrame f(8, 2);
            for (int k = 0; k < width; ++k)
                f.Set(k, 0, 0, static_cast<std::uint8_t>(30 * k), static_cast<std::uint8_t>(200 - 40 * k));
            FrameSwitches sw;
            sw.horizontalFilter = on;
            sw.peakDetect = true;
            for (int i = 0; i < 3; ++i)
                Run(f, sw);
            results[on] = SpectrumColumns;
            // The peak wave got only its time filter.
            for (int k = 0; k < width; ++k) {
                // Replays three frames by hand. Max and Mean are the same in each because the
                // frame does not change. Filtered is updated before the peak wave uses it, which
                // matters in column 0, where red 200 lies in the blended range above 180.
                double peak = 0.0, filtered = 0.0;
                const double max = Col(k)[Max], mean = Col(k)[Mean];
                for (int i = 0; i < 3; ++i) {
                    filtered = filtered * 0.8 + max * 0.1 + mean * 0.1;
                    peak = peak * 0.9 + ExpectedPeakInput(max, filtered) * 0.1;
                }
                EXPECT_DOUBLE_EQ(Col(k)[Peak], peak) << k;
                EXPECT_DOUBLE_EQ(Col(k)[Filtered], filtered) << k;
            }
        }
        EXPECT_EQ(results[0], results[1]);
    }
}

TEST_F(FramePipeline, FlipMirrorsTheSpectrumInTheSameFrame)
{
    UseStrip(3, 2, 10, 4);
    FlipStrip = true;
    TestFrame f(20, 10);
    // With the flip, strip position (0, 0) of a 10 x 4 strip moves to column 9, row 3. One pixel
    // of 200 in four rows gives a mean of 50, so the test can see both the mirrored column and the
    // turned row.
    f.Set(3, 2, 0, 0, 200);  // leftmost strip column, top strip row
    Run(f);
    EXPECT_DOUBLE_EQ(Col(9)[Red], 50.0);
    EXPECT_DOUBLE_EQ(Col(0)[Red], 1e-16 / 4);
    EXPECT_EQ(StripRows[3][9], (TPixel{0, 0, 200}));  // turned by 180 degrees
    EXPECT_EQ(StripRows[0][0], (TPixel{0, 0, 0}));

    FlipStrip = false;
    Run(f);
    EXPECT_DOUBLE_EQ(Col(0)[Red], 50.0);
    EXPECT_EQ(StripRows[0][0], (TPixel{0, 0, 200}));
}

TEST_F(FramePipeline, LineTypesReadAtTheOffsets)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        ResetSharedState();
        // The resolution width must equal the frame width of 40, because line offsets are computed
        // with that stride. Unlike the plain strip, which would begin at (9, 19), Line Down has
        // its column 0 at (10, 20), the editor values themselves.
        UseStrip(9, 19, 6, 3, type, 40);  // editors L 10, T 20; frames 40 wide
        TestFrame f(40, 30);
        // Line Down passes (12, 21); Line Up passes (12, 21) too, (10, 22) first.
        f.Set(12, 21, 0, 0, 120);
        f.Set(10, type == 1 ? 22 : 20, 0, 90, 0);
        Run(f);
        // A line contributes one pixel per column whatever height was entered, so the count is 6
        // and not 18, and the 120 below is not thinned out by averaging.
        EXPECT_EQ(PixelCount, 6);
        EXPECT_DOUBLE_EQ(Col(2)[Red], 120.0);
        EXPECT_DOUBLE_EQ(Col(0)[Green], 90.0);
        EXPECT_DOUBLE_EQ(Col(1)[Red], 1e-16);
    }
}

TEST_F(FramePipeline, PixelCountAndTotals)
{
    struct Case {
        int type, w, h;
        bool totaliser;
        int pixels;
    };
    const Case cases[] = {
        {0, 1070, 50, false, 1070 * 50}, {0, 1070, 50, true, 1070 * 50}, {0, 7, 1, true, 7},
        {1, 300, 20, true, 300},         {2, 300, 20, false, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.w << "x" << c.h << " totaliser " << c.totaliser);
        ResetSharedState();
        UseStrip(100, 100, c.w, c.h, c.type, 1280);
        // The pixel count is kept with or without the totaliser; the sums and the refresh post
        // depend on it. For 1070 x 50 pixels of (1, 2, 3) TotalAll is 53500 * 6 = 321000.
        TotaliserShown = c.totaliser;
        // Stale totals of an earlier frame: every frame starts them afresh.
        TotalBlue = TotalGreen = TotalRed = TotalAll = PixelCount = 77;
        sink = RecordingSink{};
        Run(TestFrame(1280, 720, 1, 2, 3));
        EXPECT_EQ(PixelCount, c.pixels);
        EXPECT_EQ(TotalBlue, c.totaliser ? c.pixels * 1 : 0);
        EXPECT_EQ(TotalGreen, c.totaliser ? c.pixels * 2 : 0);
        EXPECT_EQ(TotalRed, c.totaliser ? c.pixels * 3 : 0);
        EXPECT_EQ(TotalAll, c.totaliser ? c.pixels * 6 : 0);
        EXPECT_EQ(sink.mainPosts, 1);
        EXPECT_EQ(sink.totaliserPosts, c.totaliser ? 1 : 0);
    }
}

TEST_F(FramePipeline, FrozenFrameTouchesNoSpectrumState)
{
    UseStrip(0, 0, 8, 2);
    DetectNoise = true;
    TotaliserShown = true;
    Menus = MenuSwitches{};
    TestFrame first(16, 8, 10, 20, 30);
    Run(first);
    // These are copies taken after a normal frame, so the state compared later is filled and not
    // just the reset one. The sink is then replaced so that its counters cover the frozen frame
    // alone.
    const xdata before = SpectrumColumns;
    const int pixelsBefore = PixelCount;
    const int totalBefore = TotalAll;
    const double noiseBefore = NoiseBlue;
    const double fpsBefore = MeasuredFps;
    sink = RecordingSink{};

    QImage live(16, 8, QImage::Format_RGB32);
    live.fill(0);
    QImage strip(8, 2, QImage::Format_RGB32);
    strip.fill(0);
    sink.live = &live;
    sink.strip = &strip;
    LiveInterval = 0;

    FrameSwitches sw;
    sw.freeze = true;
    sw.liveWindowShown = true;
    sw.previewStrip = true;
    sw.peakDetect = true;
    sw.horizontalFilter = true;
    // The colours differ from the first frame in every channel, so spectrum values, totals or
    // noise would visibly change if the frozen frame were evaluated. They also show that both
    // previews come from the new frame.
    TestFrame second(16, 8, 200, 100, 50);
    Run(second, sw);

    EXPECT_EQ(SpectrumColumns, before);
    EXPECT_EQ(PixelCount, pixelsBefore);
    EXPECT_EQ(TotalAll, totalBefore);
    EXPECT_EQ(NoiseBlue, noiseBefore);
    EXPECT_EQ(sink.mainPosts, 0);
    EXPECT_EQ(sink.totaliserPosts, 0);
    // Still running: frame rate, caption, live image, strip preview.
    EXPECT_NE(MeasuredFps, fpsBefore);
    EXPECT_EQ(LastFrameTick, static_cast<std::uint32_t>(tick));
    EXPECT_EQ(sink.captions, 1);
    EXPECT_EQ(sink.liveUpdates, 1);
    EXPECT_EQ(sink.stripUpdates, 1);
    EXPECT_EQ(qBlue(live.pixel(5, 5)), 200);
    EXPECT_EQ(qRed(strip.pixel(3, 1)), 50);
}

TEST_F(FramePipeline, FrameRateEstimateAndCaption)
{
    UseStrip(0, 0, 4, 2);
    LastFrameTick = static_cast<std::uint32_t>(tick);
    MeasuredFps = 10.0;
    Run(TestFrame(640, 480));  // 40 ms later
    // A new frame rate weighs 5 percent: 40 ms is 25 fps, so 25 * 0.05 + 10 * 0.95 = 10.75, shown
    // as 10.8.
    EXPECT_DOUBLE_EQ(MeasuredFps, (1.0 / (40 * 0.001)) * 0.05 + 10.0 * 0.95);
    EXPECT_EQ(LastFrameTick, static_cast<std::uint32_t>(tick));
    EXPECT_EQ(sink.Caption(), valmo::FormatStd("Video size: %d×%d px   %.1f fps   Strip size: %d×%d px",
                                               {640, 480, MeasuredFps, 4, 2}));
    EXPECT_EQ(sink.Caption(), "Video size: 640×480 px   10.8 fps   Strip size: 4×2 px");
    EXPECT_EQ(sink.widthMaximum, 640);

    // Two frames in the same millisecond: the estimate is left as it is.
    const double fps = MeasuredFps;
    // ProcessFrame is called directly because Run would move the clock. The temporary frame lives
    // until the end of the full expression, so its data pointer stays valid during the call.
    ProcessFrame(TestFrame(640, 480).data(), 640, 480, {}, sink);
    EXPECT_EQ(MeasuredFps, fps);
    EXPECT_TRUE(std::isfinite(MeasuredFps));

    // The 32-bit tick wraps: still finite, and the caption never shows "-0.0".
    tick = 0x100000000ull + 5;
    LastFrameTick = 0xFFFFFFF0u;
    MeasuredFps = 0.0;
    ProcessFrame(TestFrame(640, 480).data(), 640, 480, {}, sink);
    EXPECT_TRUE(std::isfinite(MeasuredFps));
    EXPECT_LE(MeasuredFps, 0.0);
    EXPECT_EQ(sink.Caption(), "Video size: 640×480 px   0.0 fps   Strip size: 4×2 px");
}

TEST_F(FramePipeline, LiveWindowRefresh)
{
    struct Case {
        const char* name;
        bool shown;
        int imageWidth, imageHeight;
        // The offset is subtracted from the frame's tick: 1 puts the due time one millisecond in
        // the past, while 0 makes it equal to the frame's tick, which does not yet count as due.
        std::uint32_t nextLive;  // relative to the frame's tick
        bool copied;
        QImage::Format format = QImage::Format_RGB32;
    };
    const Case cases[] = {
        {"shown and due", true, 6, 4, 1, true},
        {"same pixel count, other shape", true, 4, 6, 1, true},
        {"not shown", false, 6, 4, 1, false},
        {"other size", true, 6, 5, 1, false},
        {"not yet due", true, 6, 4, 0, false},
        {"32-bit bitmap with the bytes in another order", true, 6, 4, 1, false, QImage::Format_RGBX8888},
        {"premultiplied ARGB bitmap", true, 6, 4, 1, true, QImage::Format_ARGB32_Premultiplied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        UseStrip(0, 0, 2, 1);
        LiveInterval = 250;
        sink = RecordingSink{};
        // A padded bitmap: 8 bytes more than the pixels on every line.
        const int bpl = c.imageWidth * 4 + 8;
        std::vector<uchar> memory(static_cast<std::size_t>(bpl) * c.imageHeight, 0xEE);
        QImage live(memory.data(), c.imageWidth, c.imageHeight, bpl, c.format);
        sink.live = &live;
        TestFrame f(6, 4);
        for (int i = 0; i < 24; ++i)
            f.Set(i % 6, i / 6, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i + 100),
                  static_cast<std::uint8_t>(i + 200));
        // Run adds 40 ms before processing, so the tick of the coming frame is worked out in
        // advance.
        const std::uint32_t frameTick = static_cast<std::uint32_t>(tick + 40);
        NextLiveTick = frameTick - c.nextLive;
        FrameSwitches sw;
        sw.liveWindowShown = c.shown;
        Run(f, sw);
        EXPECT_EQ(sink.liveUpdates, c.copied ? 1 : 0);
        // A copy sets the next due time to the frame's tick plus the interval of 250. A skipped
        // copy must leave it alone, so the window is refreshed as soon as the obstacle is gone.
        EXPECT_EQ(NextLiveTick, c.copied ? frameTick + 250 : frameTick - c.nextLive);
        if (!c.copied) {
            for (uchar b : memory)
                ASSERT_EQ(b, 0xEE);
            continue;
        }
        // Frame order into consecutive slots; byte 3 and the padding untouched.
        for (int i = 0; i < 24; ++i) {
            const uchar* slot = memory.data() + (i / c.imageWidth) * bpl + (i % c.imageWidth) * 4;
            EXPECT_EQ(slot[0], i);
            EXPECT_EQ(slot[1], i + 100);
            EXPECT_EQ(slot[2], i + 200);
            EXPECT_EQ(slot[3], 0xEE);
        }
        for (int y = 0; y < c.imageHeight; ++y)
            for (int p = c.imageWidth * 4; p < bpl; ++p)
                ASSERT_EQ(memory[static_cast<std::size_t>(y * bpl + p)], 0xEE);
    }
}

TEST_F(FramePipeline, StripPreview)
{
    struct Case {
        const char* name;
        int type;
        bool flip;
    };
    const Case cases[] = {{"Strip", 0, false}, {"Strip, not mirrored by the flip", 0, true},
                          {"Line Down", 2, false}, {"Line Up", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        const StripLayout layout = [&] {
            StripInput in;
            in.left = 3;
            in.top = 2;
            in.width = 5;
            in.height = 3;
            in.stripType = c.type;
            in.resolutionWidth = 10;
            StripType = c.type;
            return ComputeStrip(in);
        }();
        FlipStrip = c.flip;
        const int bpl = layout.stripImageWidth * 4 + 4;
        std::vector<uchar> memory(static_cast<std::size_t>(bpl) * layout.stripImageHeight, 0xEE);
        QImage strip(memory.data(), layout.stripImageWidth, layout.stripImageHeight, bpl, QImage::Format_RGB32);
        sink = RecordingSink{};
        sink.strip = &strip;
        TestFrame f(10, 8);
        // Each pixel carries its own coordinates, blue for x and green for y, so a preview pixel
        // tells which frame position it was read from.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x)
                f.Set(x, y, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7);
        FrameSwitches sw;
        sw.previewStrip = true;
        sw.freeze = c.type == 2;  // the preview runs while frozen too
        Run(f, sw);
        ASSERT_EQ(sink.stripUpdates, 1);
        for (int y = 0; y < layout.stripImageHeight; ++y) {
            for (int k = 0; k < layout.stripImageWidth; ++k) {
                const uchar* slot = memory.data() + y * bpl + k * 4;
                int fx = 2 + k, fy = 1 + y;  // "Strip": (StripLeft, StripTop) onwards
                if (c.type > 0) {
                    // Offsets count bytes, so they are divided by 3 and then split by the frame
                    // width of 10: offset 102 is pixel 34, at x = 4, y = 3. The row y of the
                    // preview plays no part, as its rows all repeat the same line.
                    fx = static_cast<int>(StripOffsets[static_cast<std::size_t>(k)] / 3 % 10);
                    fy = static_cast<int>(StripOffsets[static_cast<std::size_t>(k)] / 3 / 10);
                }
                EXPECT_EQ(slot[0], fx) << y << "," << k;
                EXPECT_EQ(slot[1], fy) << y << "," << k;
                EXPECT_EQ(slot[2], 7);
                EXPECT_EQ(slot[3], 0xEE);
            }
            EXPECT_EQ(memory[static_cast<std::size_t>(y * bpl + bpl - 1)], 0xEE);
        }
    }
}

TEST_F(FramePipeline, FramesSmallerThanTheStripAreNeverReadOutside)
{
    // Each frame is an exact-size heap block, so a read past it is caught by
    // the address sanitizer in CI.
    struct Case {
        const char* name;
        int type, x, y, w, h;
        int frameWidth, frameHeight;
        int resolutionWidth;
    };
    const Case cases[] = {
        {"default strip on a 640 x 480 frame", 0, 219, 236, 1070, 50, 640, 480, 1280},
        {"strip below the frame", 0, 0, 470, 100, 50, 640, 480, 1280},
        {"strip left of the frame (left editor 0)", 0, -1, 10, 30, 5, 640, 480, 1280},
        {"frame of one row", 0, 0, 0, 30, 5, 40, 1, 1280},
        {"line with the stride of a wider resolution", 2, 100, 400, 1000, 50, 640, 480, 1920},
        {"Line Up above the frame", 1, 10, 0, 100, 50, 640, 480, 640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        UseStrip(c.x, c.y, c.w, c.h, c.type, c.resolutionWidth);
        DetectNoise = true;
        TotaliserShown = true;
        const TestFrame f(c.frameWidth, c.frameHeight, 10, 20, 30);
        const int bpl = StripWidth * 4;
        std::vector<uchar> memory(static_cast<std::size_t>(bpl) * (StripType > 0 ? 4 : StripHeight), 0);
        QImage strip(memory.data(), StripWidth, StripType > 0 ? 4 : StripHeight, bpl, QImage::Format_RGB32);
        sink = RecordingSink{};
        sink.strip = &strip;
        FrameSwitches sw;
        sw.previewStrip = true;
        sw.horizontalFilter = true;
        sw.peakDetect = true;
        Run(f, sw);
        EXPECT_EQ(PixelCount, StripWidth * StripHeight);
        // Pixels inside the frame count, the rest is black.
        long long inside = 0;
        for (int j = 0; j < StripHeight; ++j)
            for (int k = 0; k < StripWidth; ++k) {
                if (StripType > 0) {
                    const auto off = StripOffsets[static_cast<std::size_t>(k)];
                    // A line pixel counts when its three bytes lie within the buffer. For 640 x
                    // 480 that is 921600 bytes, so 921597 is the last offset that fits. The column
                    // is not considered, which matters when the stride belongs to a wider
                    // resolution.
                    inside += off >= 0 && off + 3 <= static_cast<long long>(f.bytes.size());
                } else {
                    const int fx = StripLeft + k, fy = StripTop + j;
                    // A strip starting at column 219 has 421 columns inside a frame 640 wide; the
                    // others are read as black but still belong to PixelCount.
                    inside += fx >= 0 && fx < c.frameWidth && fy >= 0 && fy < c.frameHeight;
                }
            }
        // The totals add up raw pixels: the noise switch is on and the noise row has the same blue
        // of 10, yet nothing is subtracted here.
        EXPECT_EQ(TotalBlue, inside * 10);
        for (int k = 0; k < StripWidth; ++k)
            ASSERT_TRUE(std::isfinite(Col(k)[Filtered]));
        EXPECT_EQ(sink.mainPosts, 1);
    }
}

TEST_F(FramePipeline, NoiseRowNeedsThreeRows)
{
    UseStrip(0, 0, 4, 1);
    DetectNoise = true;
    NoiseBlue = 5.0;
    Run(TestFrame(8, 2, 50, 50, 50));
    EXPECT_EQ(NoiseBlue, 5.0);  // no third row from the bottom: kept
    // The kept noise value is still applied: 50 - 5 = 45. With three rows, row 0 is the third from
    // the bottom and is measured, although it is the strip's own row as well.
    EXPECT_DOUBLE_EQ(Col(0)[Blue], 45.0);
    Run(TestFrame(8, 3, 50, 50, 50));
    EXPECT_EQ(NoiseBlue, 50.0);
}

TEST_F(FramePipeline, BeforeTheFirstStripComputation)
{
    // No strip yet: no spectrum array is touched, the rest runs as usual.
    Run(TestFrame(320, 240, 9, 9, 9));
    EXPECT_TRUE(SpectrumColumns.empty());
    EXPECT_EQ(PixelCount, 0);
    EXPECT_EQ(sink.captions, 1);
    EXPECT_EQ(sink.mainPosts, 1);
    EXPECT_EQ(sink.Caption(), valmo::FormatStd("Video size: %d×%d px   %.1f fps   Strip size: %d×%d px",
                                               {320, 240, MeasuredFps, 0, 0}));

    // No frame at all.
    ProcessFrame(nullptr, 320, 240, {}, sink);
    // A null frame still updates the caption, so the count rises from 1 to 2.
    EXPECT_EQ(sink.captions, 2);
}

TEST_F(FramePipeline, CountsLargerThanTheArraysAreCut)
{
    UseStrip(0, 0, 10, 5);
    // The arrays were sized for 10 x 5 and have one spare entry and one spare row. The globals now
    // claim far more, so the handler has to limit its loops by the array sizes.
    StripWidth = 5000;  // set without a strip computation
    StripHeight = 60;
    Run(TestFrame(64, 64, 1, 1, 1));
    // Only what the arrays hold (11 entries, 6 rows) is processed.
    EXPECT_EQ(PixelCount, 11 * 6);
    EXPECT_EQ(SpectrumColumns.size(), 11u);
}

TEST_F(FramePipeline, SwitchesFromTheMenusAndDefaultPosts)
{
    QAction freeze, horizontal, peak, preview, live;
    // An action that is not checkable ignores setChecked, so this has to come first.
    for (QAction* a : {&freeze, &horizontal, &peak, &preview, &live})
        a->setCheckable(true);
    Menus.freezemn = &freeze;
    Menus.horfiltermn = &horizontal;
    Menus.peakdetectmn = &peak;
    Menus.previewstripmn = &preview;
    Menus.livevideowindmn = &live;
    EXPECT_FALSE(CurrentFrameSwitches().freeze);
    freeze.setChecked(true);
    peak.setChecked(true);
    live.setChecked(true);
    const FrameSwitches s = CurrentFrameSwitches();
    EXPECT_TRUE(s.freeze);
    EXPECT_FALSE(s.horizontalFilter);
    EXPECT_TRUE(s.peakDetect);
    EXPECT_FALSE(s.previewStrip);
    EXPECT_TRUE(s.liveWindowShown);

    // The default posts reach the stored handles.
    struct Receiver : QObject {
        std::vector<std::tuple<int, std::intptr_t, std::intptr_t>> got;
        bool event(QEvent* e) override
        {
            // The cast below is valid only for the registered message type; any other event goes
            // on to QObject.
            if (e->type() != valmo::WindowMessage::eventType())
                return QObject::event(e);
            auto* m = static_cast<valmo::WindowMessage*>(e);
            got.emplace_back(m->msg(), m->wParam(), m->lParam());
            return true;
        }
    } main, totaliser;
    MainWindowHandle = &main;
    TotaliserWindowHandle = &totaliser;
    // The two post methods are deliberately not overridden, so the base class versions run and
    // send to the stored window handles.
    struct PostingSink : FrameSink {
        void SetVideoCaption(std::string_view) override {}
        void SetWidthMaximum(int) override {}
        QImage* LiveBitmap() override { return nullptr; }
        void LiveBitmapUpdated() override {}
        QImage* StripBitmap() override { return nullptr; }
        void StripBitmapUpdated() override {}
    } posting;
    UseStrip(0, 0, 4, 1);
    TotaliserShown = true;
    ProcessFrame(TestFrame(8, 4).data(), 8, 4, {}, posting);
    // Posted events wait in the queue until they are dispatched, and no event loop is running
    // here. Without this call both receivers would still be empty.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(main.got.size(), 1u);
    EXPECT_EQ(main.got[0], std::make_tuple(1032, std::intptr_t{1}, std::intptr_t{1}));
    ASSERT_EQ(totaliser.got.size(), 1u);
    EXPECT_EQ(totaliser.got[0], std::make_tuple(1033, std::intptr_t{1}, std::intptr_t{1}));
}

}  // namespace
