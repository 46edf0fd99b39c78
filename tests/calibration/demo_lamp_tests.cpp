// "Identify lamp lines" on what the demo camera shows at its default
// settings: the strip of a simulated compact fluorescent lamp with camera
// noise, matched from the default straight scale 401..851 nm.
#include "calibration/fit.h"
#include "calibration/lines.h"
#include "capture/DemoSpectrum.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int StripLeft = 218;  // strip column 0 (left editor 219)
constexpr int StripTop = 235;   // first strip row (top editor 236)
constexpr int StripWidth = 717;
constexpr int StripRows = 5;

// The strip's Max wave: per column the largest of the three channel means.
std::vector<double> DemoStrip(unsigned seed)
{
    valmo::DemoPictureSettings settings;
    settings.pixelFormat = V4L2_PIX_FMT_BGR24;
    const std::vector<std::uint8_t> frame = valmo::RenderDemoPicture(settings);
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, 1.2);
    std::vector<double> strip(StripWidth);
    for (int k = 0; k < StripWidth; ++k) {
        double sums[3] = {0, 0, 0};
        for (int row = StripTop; row < StripTop + StripRows; ++row)
            for (int c = 0; c < 3; ++c) {
                const double v = frame[(static_cast<std::size_t>(row) * 1280 + StripLeft + k) * 3 + c] + noise(random);
                sums[c] += std::clamp(std::round(v), 0.0, 255.0);
            }
        strip[static_cast<std::size_t>(k)] = *std::max_element(sums, sums + 3) / StripRows;
    }
    return strip;
}

double DefaultScale(double column) { return 401.0 + column * 450.0 / StripWidth; }

double TrueColumn(double nm) { return valmo::DemoColumnOfNm(nm, 1280) - StripLeft; }

TEST(DemoLamp, DefaultStraightScaleIsVisiblyALittleOff)
{
    // Mid-strip the straight scale reads a few nm high; at the ends it is right.
    EXPECT_NEAR(DefaultScale(TrueColumn(401.0)), 401.0, 0.01);
    EXPECT_NEAR(DefaultScale(TrueColumn(546.075)) - 546.075, 3.6, 0.5);
    const auto peaks = valmo::PeaksOfSignal(DemoStrip(1));
    double worst = 0.0;
    for (const auto& line : valmo::DemoLampLines())
        for (const auto& p : peaks)
            if (std::fabs(p.column - TrueColumn(line.nm)) < 0.5)
                worst = std::max(worst, std::fabs(DefaultScale(p.column) - line.nm));
    EXPECT_GT(worst, 2.0);
}

TEST(DemoLamp, IdentifyingTheLampFindsEveryVisibleLine)
{
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const auto peaks = valmo::PeaksOfSignal(DemoStrip(seed));
        const auto matches =
            valmo::MatchLampLines(peaks, DefaultScale, valmo::LampLines(valmo::Lamp::Fluorescent));
        // Visible: a line with a peak of its own close to where it falls.
        int visible = 0, found = 0;
        for (const auto& line : valmo::DemoLampLines()) {
            const bool own = std::any_of(peaks.begin(), peaks.end(), [&](const valmo::PeakPosition& p) {
                return std::fabs(p.column - TrueColumn(line.nm)) < 1.0;
            });
            const auto match = std::find_if(matches.begin(), matches.end(),
                                            [&](const valmo::LineMatch& m) { return m.nm == line.nm; });
            if (match != matches.end()) {
                EXPECT_NEAR(match->column, TrueColumn(line.nm), 0.5) << line.nm << " seed " << seed;
            }
            visible += own;
            found += own && match != matches.end();
        }
        // The faint violet line at the strip's edge and the terbium shoulder
        // beside the mercury green never stand out; with the camera noise a
        // weak line of a close pair sometimes does not either.
        EXPECT_GE(visible, 6) << seed;
        EXPECT_EQ(found, visible) << seed;
        std::printf("seed %u: %d of %d visible lines matched\n", seed, found, visible);

        std::vector<valmo::CalPoint> points;
        for (const auto& m : matches)
            points.push_back({m.column, m.nm});
        const auto fit = valmo::FitWithResiduals(points, valmo::DefaultFitDegree(static_cast<int>(points.size())));
        ASSERT_TRUE(fit);
        EXPECT_LE(fit->rms, 0.1) << seed;
        // Every peak read through the fit lands on its line, and the fit
        // meets the true scale between the outermost lines.
        double worstPeak = 0.0, worstScale = 0.0;
        for (const auto& m : matches) {
            worstPeak = std::max(worstPeak, std::fabs(fit->polynomial(m.column) - m.nm));
        }
        const double first = matches.front().column, last = matches.back().column;
        for (double k = first; k <= last; k += 3.0)
            worstScale = std::max(worstScale,
                                  std::fabs(fit->polynomial(k) - valmo::DemoNmAtColumn(StripLeft + k, 1280)));
        std::printf("seed %u: %zu lines matched, RMS %.4f nm, worst peak %.4f nm, worst scale %.4f nm\n", seed,
                    matches.size(), fit->rms, worstPeak, worstScale);
        EXPECT_LE(worstPeak, 0.11) << seed;
        EXPECT_LE(worstScale, 0.2) << seed;
    }
}

}  // namespace
