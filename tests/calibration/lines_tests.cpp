// Known lines and the matching of peaks to lamp lines, the peaks found by
// the graph's own peak search as "Identify lamp lines" finds them, on
// spectra whose true dispersion the test sets: Gaussian lines (sigma 1.5
// columns) with camera-like noise (shot and read noise on every row of a
// five-row strip, each pixel quantised to 8 bits).
#include "calibration/fit.h"
#include "calibration/lines.h"
#include "analysis/spectrumpeaks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

using valmo::CalPoint;
using valmo::PeakPosition;

constexpr int Width = 1000;

// The eight lines of a compact fluorescent lamp used for the accuracy goals.
const std::vector<std::pair<double, double>> LampTruth{
    {404.6565, 0.35}, {407.7837, 0.08}, {435.8335, 0.80}, {487.7, 0.35},
    {546.0750, 1.00}, {576.9610, 0.15}, {579.0670, 0.18}, {611.6, 0.90},
};

struct Dispersion {
    const char* name;
    std::function<double(double)> nm;
};

double Quadratic(double x) { return 380.0 + 0.30 * x + 0.00015 * x * x; }

const std::vector<Dispersion>& Dispersions()
{
    static const std::vector<Dispersion> table{
        {"linear", [](double x) { return 380.0 + 0.45 * x; }},
        {"quadratic", Quadratic},
        {"cubic", [](double x) { return 380.0 + 0.33 * x + 0.00005 * x * x + 7e-8 * x * x * x; }},
        {"flipped", [](double x) { return Quadratic(Width - 1 - x); }},
    };
    return table;
}

// The fractional column where a monotonic scale reaches nm.
double ColumnOf(const std::function<double(double)>& scale, double nm)
{
    double lo = 0.0, hi = Width - 1;
    const bool rising = scale(hi) > scale(lo);
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        ((scale(mid) < nm) == rising ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

// The strip's averaged signal, one value per column.
std::vector<double> Spectrum(const std::function<double(double)>& scale, unsigned seed)
{
    std::vector<double> centres;
    for (const auto& line : LampTruth)
        centres.push_back(ColumnOf(scale, line.first));
    std::mt19937 random(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> s(Width);
    for (int x = 0; x < Width; ++x) {
        double clean = 6.0;
        for (std::size_t l = 0; l < centres.size(); ++l)
            for (int k = 0; k < 8; ++k) {  // over the pixel's width
                const double d = (x - 0.5 + (k + 0.5) / 8.0 - centres[l]) / 1.5;
                clean += 160.0 * LampTruth[l].second * std::exp(-0.5 * d * d) / 8.0;
            }
        double sum = 0.0;
        for (int row = 0; row < 5; ++row) {
            const double noisy = clean + normal(random) * std::sqrt(1.0 + 0.1 * clean);
            sum += std::clamp(std::round(noisy), 0.0, 255.0);
        }
        s[static_cast<std::size_t>(x)] = sum / 5.0;
    }
    return s;
}

// The peaks as "Identify lamp lines" takes them: the fine search of the
// graph's peak finder on a spectrum whose Max wave is the signal.
std::vector<PeakPosition> Peaks(const std::vector<double>& s)
{
    xdata columns(s.size() + 1);
    for (std::size_t x = 0; x < s.size(); ++x)
        columns[x][Max] = columns[x][Green] = s[x];
    valmo::PeakInput in;
    in.columns = &columns;
    in.n = static_cast<int>(s.size());
    in.settings.Fine = true;
    in.columnToNm = [](int column) { return static_cast<double>(column); };
    std::vector<PeakPosition> peaks;
    for (const valmo::SpectrumPeak& p : valmo::FindSpectrumPeaks(in))
        peaks.push_back({p.column, p.height});
    return peaks;
}

// The refined peak nearest to a column.
double NearestPeak(const std::vector<PeakPosition>& peaks, double column)
{
    double best = -1e9;
    for (const PeakPosition& p : peaks)
        if (std::fabs(p.column - column) < std::fabs(best - column))
            best = p.column;
    return best;
}

TEST(KnownLines, TablesAndNeighbours)
{
    EXPECT_EQ(valmo::LampLines(valmo::Lamp::Fluorescent).size(), 10u);
    for (valmo::Lamp lamp : {valmo::Lamp::Fluorescent, valmo::Lamp::Neon, valmo::Lamp::Argon}) {
        const auto& lines = valmo::LampLines(lamp);
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end(),
                                   [](const auto& a, const auto& b) { return a.nm < b.nm; }))
            << valmo::LampName(lamp);
    }
    const auto near = valmo::LinesNear(546.5, 4.5);
    ASSERT_EQ(near.size(), 3u);
    EXPECT_DOUBLE_EQ(near[0].nm, 546.0750);
    EXPECT_DOUBLE_EQ(near[1].nm, 544.7);
    EXPECT_DOUBLE_EQ(near[2].nm, 544.7 - 2.3);
    const auto sodium = valmo::LinesNear(589.3, 0.5);
    ASSERT_EQ(sodium.size(), 2u);
    EXPECT_TRUE(valmo::LinesNear(300.0, 5.0).empty());
}

// The accuracy goals: three and five calibration lines through the scale
// 0.30 -> 0.60 nm per column, the other lamp lines read back from the fit.
// Two figures per frame: the scale error (the fit at each other line's true
// column) and the reading error (the fit at that line's measured peak, which
// adds the peak's own noise: the weak 407.78 and 576.96 lines dominate it).
TEST(CalibrationAccuracy, ThreeAndFiveLinesOnAQuadraticDispersion)
{
    const std::vector<double> three{435.8335, 546.0750, 611.6};
    const std::vector<double> five{404.6565, 435.8335, 487.7, 546.0750, 611.6};
    std::vector<double> scale3, scale5, read3, read5;
    for (unsigned seed = 1; seed <= 25; ++seed) {
        const auto s = Spectrum(Quadratic, seed);
        const auto peaks = Peaks(s);
        for (const auto* chosen : {&three, &five}) {
            std::vector<CalPoint> points;
            for (double nm : *chosen)
                points.push_back({NearestPeak(peaks, ColumnOf(Quadratic, nm)), nm});
            const auto fit = valmo::FitPolynomial(points, valmo::DefaultFitDegree(static_cast<int>(points.size())));
            ASSERT_TRUE(fit);
            double scaleWorst = 0.0, readWorst = 0.0;
            for (const auto& line : LampTruth) {
                if (std::find(chosen->begin(), chosen->end(), line.first) != chosen->end())
                    continue;
                const double truth = ColumnOf(Quadratic, line.first);
                scaleWorst = std::max(scaleWorst, std::fabs((*fit)(truth) - line.first));
                readWorst = std::max(readWorst, std::fabs((*fit)(NearestPeak(peaks, truth)) - line.first));
            }
            (chosen == &three ? scale3 : scale5).push_back(scaleWorst);
            (chosen == &three ? read3 : read5).push_back(readWorst);
        }
    }
    for (auto* v : {&scale3, &scale5, &read3, &read5})
        std::sort(v->begin(), v->end());
    const auto median = [](const std::vector<double>& v) { return v[v.size() / 2]; };
    std::printf("25 frames, worst other line per frame (median / max, nm):\n"
                "  3 lines: scale %.4f / %.4f, reading %.4f / %.4f\n"
                "  5 lines: scale %.4f / %.4f, reading %.4f / %.4f\n",
                median(scale3), scale3.back(), median(read3), read3.back(), median(scale5), scale5.back(),
                median(read5), read5.back());
    EXPECT_LE(scale3.back(), 0.1);
    EXPECT_LE(read3.back(), 0.1);
    EXPECT_LE(scale5.back(), 0.05);
    EXPECT_LE(median(read5), 0.05);
    EXPECT_LE(read5.back(), 0.1);
}

// Identification from a scale guess that is off: the guess is the true scale
// shifted by `offset` nm and stretched by `stretch` about the middle.
TEST(LampMatching, IdentifiesEveryLineForEveryDispersionAndGuess)
{
    for (const Dispersion& d : Dispersions()) {
        const auto s = Spectrum(d.nm, 7);
        const auto peaks = Peaks(s);
        const double mid = d.nm(Width / 2.0);
        for (double offset : {-30.0, 0.0, 30.0}) {
            for (double stretch : {0.8, 1.0, 1.25}) {
                const auto guess = [&](double c) { return mid + offset + stretch * (d.nm(c) - mid); };
                const auto matches =
                    valmo::MatchLampLines(peaks, guess, valmo::LampLines(valmo::Lamp::Fluorescent));
                const auto where = [&] { return std::string(d.name) + " offset " + std::to_string(offset) +
                                                " stretch " + std::to_string(stretch); };
                ASSERT_EQ(matches.size(), LampTruth.size()) << where();
                std::vector<CalPoint> points;
                for (std::size_t i = 0; i < matches.size(); ++i) {
                    EXPECT_DOUBLE_EQ(matches[i].nm, LampTruth[i].first) << where();
                    EXPECT_NEAR(matches[i].column, ColumnOf(d.nm, matches[i].nm), 0.25) << where();
                    points.push_back({matches[i].column, matches[i].nm});
                }
                const auto report = valmo::FitWithResiduals(points, 3);
                ASSERT_TRUE(report);
                EXPECT_LT(report->rms, 0.05) << where();
            }
        }
    }
}

TEST(LampMatching, FewPeaksOrAWrongLampMatchLittle)
{
    const auto s = Spectrum(Quadratic, 3);
    const auto peaks = Peaks(s);
    const auto scale = [](double c) { return Quadratic(c); };
    // Two peaks only: at most two matches, never a third from nowhere.
    const std::vector<PeakPosition> two(peaks.begin(), peaks.begin() + 2);
    EXPECT_LE(valmo::MatchLampLines(two, scale, valmo::LampLines(valmo::Lamp::Fluorescent)).size(), 2u);
    EXPECT_TRUE(valmo::MatchLampLines({}, scale, valmo::LampLines(valmo::Lamp::Fluorescent)).empty());
    // The right lamp explains more peaks than a wrong one.
    EXPECT_LT(valmo::MatchLampLines(peaks, scale, valmo::LampLines(valmo::Lamp::Argon)).size(),
              valmo::MatchLampLines(peaks, scale, valmo::LampLines(valmo::Lamp::Fluorescent)).size());
}

}  // namespace
