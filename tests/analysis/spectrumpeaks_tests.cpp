// Peaks of a spectrum: detection, sub-pixel position and measures, on waves
// and on camera frames whose lines are known exactly.
#include "analysis/spectrumpeaks.h"

#include "camera/frame.h"
#include "camera/frame_test_support.h"
#include "camera/strip.h"
#include "shared/konstatyapremenne.h"
#include "support/spectrum_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace valmo;

namespace {

constexpr double Sigmas[] = {0.8, 1.5, 3.0};
constexpr double Offsets[] = {0.0, 0.13, 0.25, 0.37, 0.5, 0.62, 0.81, 0.94};
constexpr double NoiseFreeTolerance = 0.05;
constexpr double CameraTolerance = 0.1;

double Nm(int column)
{
    return 400.0 + column * 450.0 / 1070.0;
}

// A spectrum whose Max and peak waves are both `wave`.
xdata Columns(const std::vector<double>& wave)
{
    xdata c(wave.size() + 1);
    for (std::size_t i = 0; i < wave.size(); ++i)
        c[i][Max] = c[i][Peak] = c[i][Green] = wave[i];
    return c;
}

std::vector<double> GaussianWave(int n, double dark, const std::vector<SyntheticLine>& lines)
{
    SyntheticFrame f;
    f.lines = lines;
    std::vector<double> w(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        w[static_cast<std::size_t>(k)] = std::min(255.0, dark + f.Green(k));
    return w;
}

PeakInput Input(const xdata& c, int n, TPeakSettings settings = {})
{
    PeakInput in;
    in.columns = &c;
    in.n = n;
    in.settings = settings;
    in.columnToNm = Nm;
    return in;
}

std::vector<int> Tops(const std::vector<SpectrumPeak>& peaks)
{
    std::vector<int> tops;
    for (const SpectrumPeak& p : peaks)
        tops.push_back(p.top);
    return tops;
}

}  // namespace

TEST(SpectrumPeaks, DetectionOnThePeakWave)
{
    // The default rule: strictly above two neighbours on each side and a
    // score above 5.0; two equal columns on top (a line halfway between
    // them) count as one.
    struct Case {
        const char* name;
        std::vector<double> p;
        std::vector<int> peaks;
    };
    const Case cases[] = {
        {"single spike", {0, 0, 10, 0, 0}, {2}},
        {"score 4.0 is too small", {100, 100, 100.02, 100, 100}, {}},
        {"two equal tops: one peak", {0, 0, 10, 10, 0, 0}, {2}},
        {"plateau of three", {0, 0, 10, 10, 10, 0, 0}, {}},
        {"four columns", {0, 10, 0, 0}, {}},
        {"edges never", {50, 0, 0, 0, 0, 0, 50}, {}},
        {"two peaks", {0, 0, 10, 0, 0, 0, 20, 0, 0}, {2, 6}},
        {"near neighbour higher", {0, 0, 10, 11, 0, 0, 0}, {3}},
        {"score just above 5", {0, 0, 2.3, 0, 0}, {2}},
        {"score just below 5", {0, 0, 2.2, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        xdata wave(c.p.size() + 1);
        for (std::size_t i = 0; i < c.p.size(); ++i)
            wave[i][Peak] = c.p[i];
        EXPECT_EQ(Tops(FindSpectrumPeaks(Input(wave, static_cast<int>(c.p.size())))), c.peaks) << c.name;
    }
    xdata spike(6);
    spike[2][Peak] = 10.0;
    EXPECT_DOUBLE_EQ(PeakScore(spike, 2), 100.0);
}

TEST(SpectrumPeaks, InterpolatedWavelength)
{
    const auto curve = [](int i) { return 400.0 + i * i; };
    EXPECT_DOUBLE_EQ(InterpolatedNm(3.0, curve), 409.0);
    EXPECT_DOUBLE_EQ(InterpolatedNm(3.25, curve), 409.0 + 0.25 * 7.0);
    EXPECT_DOUBLE_EQ(InterpolatedNm(-0.5, curve), 401.0 - 0.5 * 1.0);
}

TEST(SpectrumPeaks, PeakNearAClick)
{
    std::vector<SpectrumPeak> peaks(3);
    peaks[0].column = 100.4;
    peaks[1].column = 108.0;
    peaks[2].column = 300.0;
    const struct {
        double column;
        int peak;
    } cases[] = {{100.0, 0}, {104.1, 0}, {104.3, 1}, {113.9, 1}, {114.1, -1}, {294.0, 2}, {200.0, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(PeakNear(peaks, c.column, 6.0), c.peak) << c.column;
    EXPECT_EQ(PeakNear({}, 100.0, 6.0), -1);
}

TEST(SpectrumPeaks, NoiseFreeLinesAtAnyOffset)
{
    // Exact Gaussian waves: every single line at every sub-column offset is
    // found once and placed within 0.05 column; its width and height follow.
    constexpr int n = 120;
    for (double sigma : Sigmas)
        for (double amplitude : {60.0, 170.0, 230.0})
            for (double offset : Offsets) {
                const double centre = 57.0 + offset;
                SCOPED_TRACE(testing::Message() << "sigma " << sigma << " amplitude " << amplitude << " at " << centre);
                const xdata c = Columns(GaussianWave(n, 6.0, {{centre, sigma, amplitude}}));
                const std::vector<SpectrumPeak> peaks = FindSpectrumPeaks(Input(c, n));
                ASSERT_EQ(peaks.size(), 1u);
                const SpectrumPeak& p = peaks[0];
                EXPECT_NEAR(p.column, centre, NoiseFreeTolerance);
                EXPECT_NEAR(p.nm, 400.0 + centre * 450.0 / 1070.0, NoiseFreeTolerance * 450.0 / 1070.0);
                EXPECT_NEAR(p.fwhmColumns, 2.3548 * sigma, 0.05 * 2.3548 * sigma);
                EXPECT_NEAR(p.fwhmNm, p.fwhmColumns * 450.0 / 1070.0, 1e-9);
                EXPECT_NEAR(p.height, amplitude, 0.02 * amplitude);
                EXPECT_NEAR(p.baseline, 6.0, 0.5);
                EXPECT_FALSE(p.saturated);
            }
}

TEST(SpectrumPeaks, SaturatedPlateauIsOnePeakAtItsCentre)
{
    constexpr int n = 120;
    for (double offset : Offsets) {
        const double centre = 60.0 + offset;
        SCOPED_TRACE(centre);
        // Clipped over about five columns.
        const xdata c = Columns(GaussianWave(n, 6.0, {{centre, 2.0, 600.0}}));
        for (bool fine : {false, true}) {
            TPeakSettings s;
            s.Fine = fine;
            const std::vector<SpectrumPeak> peaks = FindSpectrumPeaks(Input(c, n, s));
            ASSERT_EQ(peaks.size(), 1u) << fine;
            EXPECT_TRUE(peaks[0].saturated);
            EXPECT_NEAR(peaks[0].column, centre, NoiseFreeTolerance) << fine;
        }
    }
}

TEST(SpectrumPeaks, ProminenceAndSeparationSettings)
{
    constexpr int n = 200;
    // Lines of 10, 40 and 120 levels; the 40 one six columns from the 120 one.
    const xdata c = Columns(GaussianWave(n, 6.0, {{40.2, 1.5, 10.0}, {100.4, 1.5, 120.0}, {106.6, 1.5, 40.0}}));
    struct Case {
        double prominence;
        int separation;
        std::vector<int> tops;
    };
    const Case cases[] = {
        {0.0, 0, {40, 100, 107}},
        {5.0, 0, {100, 107}},    // 12.75 levels: the 10 one goes
        {20.0, 0, {100}},        // 51 levels: the 40 one stands 23 above its valley
        {0.0, 7, {40, 100}},     // the lower of the close pair goes
        {0.0, 6, {40, 100, 107}},
    };
    for (const Case& k : cases) {
        TPeakSettings s;
        s.MinProminence = k.prominence;
        s.MinSeparation = k.separation;
        EXPECT_EQ(Tops(FindSpectrumPeaks(Input(c, n, s))), k.tops) << k.prominence << " " << k.separation;
    }
}

TEST(SpectrumPeaks, NoiseMeasures)
{
    constexpr int n = 200;
    SyntheticFrame noisy;
    xdata c = Columns(GaussianWave(n, 20.0, {{100.3, 1.5, 100.0}}));
    // Alternating +-1 around the baseline: a noise of about one level.
    for (int k = 0; k < n; ++k)
        if (std::abs(k - 100) > 8)
            c[static_cast<std::size_t>(k)][Max] += (k % 2 ? 1.0 : -1.0);
    PeakInput in = Input(c, n);
    std::vector<SpectrumPeak> peaks = FindSpectrumPeaks(in);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_NEAR(peaks[0].noise, 2.0 * 1.048, 0.01);  // every difference is 2 levels
    EXPECT_NEAR(peaks[0].snr, peaks[0].height / peaks[0].noise, 1e-9);
    // With noise subtraction on, the measured noise row of the top's channel.
    in.noiseSubtracted = true;
    in.noiseRow[Blue] = 1.0;
    in.noiseRow[Green] = 4.0;
    in.noiseRow[Red] = 2.0;
    peaks = FindSpectrumPeaks(in);
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_DOUBLE_EQ(peaks[0].noise, 4.0);
}

TEST(SpectrumPeaks, FinderAllocatesOnlyWhenReserving)
{
    constexpr int n = 1070;
    std::vector<SyntheticLine> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back({30.0 + i * 51.3, 1.2 + 0.1 * i, 40.0 + 9.0 * i});
    const xdata c = Columns(GaussianWave(n, 6.0, lines));
    PeakFinder finder;
    finder.Reserve(n);
    const PeakInput in = Input(c, n);
    const SpectrumPeak* first = finder.Find(in).data();
    EXPECT_EQ(finder.Find(in).size(), 20u);
    EXPECT_EQ(finder.Find(in).data(), first);  // the same storage every time
}

// ---------------------------------------------------------------------------
// Through the frame pipeline

class PeaksOfFrames : public ::testing::Test {
protected:
    static constexpr int StripColumns = 160;
    static constexpr int Rows = 5;

    void SetUp() override
    {
        ResetSharedState();
        StripInput strip;
        strip.left = 11;  // frame column 10
        strip.top = 4;
        strip.width = StripColumns;
        strip.height = Rows;
        ComputeStrip(strip);
        LowNm = 400;
        HighNm = 560;  // 1 nm per column
    }
    void TearDown() override { ResetSharedState(); }

    // The peaks after enough frames for the peak wave to settle.
    std::vector<SpectrumPeak> PeaksOf(const SyntheticFrame& f, TPeakSettings settings = {})
    {
        const std::vector<std::uint8_t> bytes = f.Bytes();
        FrameSwitches sw;
        sw.peakDetect = true;
        RecordingSink sink;
        for (int i = 0; i < 80; ++i)
            ProcessFrame(bytes.data(), f.width, f.height, sw, sink);
        PeakInput in = CurrentPeakInput();
        in.settings = settings;
        return FindSpectrumPeaks(in);
    }

    static SyntheticFrame Frame(std::vector<SyntheticLine> lines, int noise, std::uint32_t seed = 7)
    {
        SyntheticFrame f;
        f.width = StripColumns + 20;
        f.height = 12;
        f.stripLeft = 10;
        f.noise = noise;
        f.seed = seed;
        f.lines = std::move(lines);
        return f;
    }
};

TEST_F(PeaksOfFrames, LabelsSitOnTheirLines)
{
    // Single lines of every width and brightness at sub-column offsets, a
    // clipped line, and two lines three columns apart, each with the 8-bit
    // rounding alone and with +-2 levels of noise.
    struct Case {
        std::vector<SyntheticLine> lines;
        bool fine;
    };
    std::vector<Case> cases;
    std::uint32_t variant = 0;
    for (double sigma : Sigmas)
        for (double amplitude : {60.0, 170.0, 230.0}) {
            const double offset = Offsets[variant++ % std::size(Offsets)];
            cases.push_back({{{80.0 + offset, sigma, amplitude}}, false});
        }
    cases.push_back({{{70.4, 2.0, 600.0}}, false});                          // plateau at 255
    cases.push_back({{{70.3, 0.8, 170.0}, {73.3, 0.8, 170.0}}, true});        // a pair, fine mode
    cases.push_back({{{90.7, 0.8, 200.0}, {93.7, 0.8, 120.0}}, true});
    for (int noise : {0, 2})
        for (const Case& c : cases)
            for (std::uint32_t seed : {3u, 11u, 29u}) {
                SCOPED_TRACE(testing::Message() << "noise " << noise << " seed " << seed << " line at "
                                                << c.lines[0].column << " sigma " << c.lines[0].sigma
                                                << " amplitude " << c.lines[0].amplitude);
                TPeakSettings s;
                s.Fine = c.fine;
                const std::vector<SpectrumPeak> peaks = PeaksOf(Frame(c.lines, noise, seed), s);
                ASSERT_EQ(peaks.size(), c.lines.size());
                for (std::size_t i = 0; i < peaks.size(); ++i)
                    EXPECT_NEAR(peaks[i].nm, 400.0 + c.lines[i].column, CameraTolerance) << i;
                if (noise == 0)
                    break;
            }
}

TEST_F(PeaksOfFrames, BrightColouredLineKeepsItsLabel)
{
    // A green line far above 180 whose mean (and so the Filtered wave) stays
    // well below its Max: the peak wave must not dip at its top.
    const std::vector<SpectrumPeak> peaks = PeaksOf(Frame({{50.5, 1.5, 240.0}}, 0));
    ASSERT_EQ(peaks.size(), 1u);
    EXPECT_NEAR(peaks[0].column, 50.5, CameraTolerance);
    int top = 0;
    for (int k = 1; k < StripColumns; ++k)
        if (SpectrumColumns[static_cast<std::size_t>(k)][Peak] > SpectrumColumns[static_cast<std::size_t>(top)][Peak])
            top = k;
    EXPECT_NEAR(top, 50.5, 1.0);
}
