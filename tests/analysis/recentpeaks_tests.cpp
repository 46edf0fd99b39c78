// Peaks over the recent frames: the averaged search places a weak line far
// better than one noisy frame does, spectra of another scene count for
// nothing, and the history lines before the spectrum on show are found
// whether it is stored already or not.
#include "analysis/recentpeaks.h"

#include "shared/konstatyapremenne.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace valmo;

namespace {

constexpr int Columns = 400;

// Gaussian lines (centre, sigma, height in levels) over a dark level of 5
// with Gaussian level noise of `noise`.
xdata Spectrum(const std::vector<std::array<double, 3>>& lines, double noise, std::mt19937& random)
{
    std::normal_distribution<double> level(0.0, noise);
    xdata c(Columns + 1);
    for (int k = 0; k < Columns; ++k) {
        double v = 5.0;
        for (const auto& l : lines) {
            const double d = (k - l[0]) / l[1];
            v += l[2] * std::exp(-0.5 * d * d);
        }
        c[static_cast<std::size_t>(k)][Max] = v + (noise > 0.0 ? level(random) : 0.0);
    }
    return c;
}

PeakInput Fine(const xdata& c)
{
    PeakInput in;
    in.columns = &c;
    in.n = Columns;
    in.settings.Fine = true;
    in.columnToNm = [](int k) { return 400.0 + 0.6 * k; };
    return in;
}

// The position of the peak nearest to `column`, or NaN.
double Nearest(const std::vector<SpectrumPeak>& peaks, double column)
{
    const int at = PeakNear(peaks, column, 1.0);
    return at < 0 ? std::nan("") : peaks[static_cast<std::size_t>(at)].column;
}

}  // namespace

TEST(SteadyPeaks, AveragedFramesPlaceAWeakLineBetter)
{
    // A weak line (12 levels, the noise half a level) beside strong ones:
    // over 32 frames its position scatters about a fifth as much as on one.
    const std::vector<std::array<double, 3>> lines = {{60.3, 1.3, 180.0}, {150.62, 1.3, 12.0}, {300.81, 1.6, 90.0}};
    std::mt19937 random(7);
    double single = 0.0, steady = 0.0;
    int trials = 0;
    SteadyPeakFinder finder;
    for (int t = 0; t < 40; ++t) {
        std::vector<xdata> frames;
        for (int f = 0; f < SteadyFrames; ++f)
            frames.push_back(Spectrum(lines, 0.55, random));
        std::vector<const xdata*> earlier;
        for (int f = 1; f < SteadyFrames; ++f)
            earlier.push_back(&frames[static_cast<std::size_t>(f)]);
        const double one = Nearest(FindSpectrumPeaks(Fine(frames[0])), 150.62) - 150.62;
        const double many = Nearest(finder.Find(Fine(frames[0]), earlier), 150.62) - 150.62;
        ASSERT_FALSE(std::isnan(one));
        ASSERT_FALSE(std::isnan(many));
        single += one * one;
        steady += many * many;
        ++trials;
    }
    single = std::sqrt(single / trials);
    steady = std::sqrt(steady / trials);
    EXPECT_GT(single, 0.02);
    EXPECT_LT(steady, 0.4 * single) << single;
}

TEST(SteadyPeaks, AnotherSceneCountsForNothing)
{
    // Spectra whose lines lie elsewhere (the strip moved by two columns, or
    // another lamp) leave the search as it is without them.
    std::mt19937 random(3);
    const std::vector<std::array<double, 3>> lines = {{60.3, 1.3, 80.0}, {150.62, 1.3, 30.0}, {300.81, 1.6, 60.0}};
    std::vector<std::array<double, 3>> moved = lines;
    for (auto& l : moved)
        l[0] += 2.0;
    const xdata shown = Spectrum(lines, 0.5, random);
    const xdata same = Spectrum(lines, 0.5, random);
    const xdata shifted = Spectrum(moved, 0.5, random);
    const xdata other = Spectrum({{100.0, 1.3, 80.0}, {220.0, 1.3, 80.0}}, 0.5, random);
    SteadyPeakFinder finder;
    const std::vector<SpectrumPeak> expected = finder.Find(Fine(shown), {&same});
    const std::vector<SpectrumPeak> got = finder.Find(Fine(shown), {&shifted, &same, &other});
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i].column, expected[i].column);
    // Without earlier spectra: the spectrum on show alone.
    const std::vector<SpectrumPeak> alone = finder.Find(Fine(shown), {});
    const std::vector<SpectrumPeak> plain = FindSpectrumPeaks(Fine(shown));
    ASSERT_EQ(alone.size(), plain.size());
    for (std::size_t i = 0; i < alone.size(); ++i)
        EXPECT_EQ(alone[i].column, plain[i].column);
}

TEST(SteadyPeaks, EarlierSpectraFollowTheOneOnShow)
{
    constexpr int n = 8;
    std::array<xdata, HistoryCount> history;
    for (std::size_t k = 0; k < history.size(); ++k) {
        history[k].assign(n + 1, TSpectrumColumn{});
        if (k < 40)  // lines 40.. never filled
            for (int i = 0; i < n; ++i)
                history[k][static_cast<std::size_t>(i)][Max] = 10.0 + static_cast<double>(k) + 0.1 * i;
    }
    const auto indices = [&history](const std::vector<const xdata*>& lines) {
        std::vector<std::size_t> out;
        for (const xdata* l : lines)
            out.push_back(static_cast<std::size_t>(l - history.data()));
        return out;
    };
    // Stored (live after the redraw, or frozen on line 3): the lines after it.
    EXPECT_EQ(indices(EarlierSpectra(history[0], n, history, 3)), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(indices(EarlierSpectra(history[3], n, history, 2)), (std::vector<std::size_t>{4, 5}));
    // Newer than any stored line: all of them, up to the unfilled ones.
    xdata newer = history[0];
    newer[2][Max] += 1.0;
    EXPECT_EQ(EarlierSpectra(newer, n, history, 100).size(), 40u);
    EXPECT_EQ(indices(EarlierSpectra(history[38], n, history, 100)), (std::vector<std::size_t>{39}));
}
