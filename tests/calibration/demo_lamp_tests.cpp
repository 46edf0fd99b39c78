// "Identify lamp lines" on what the demo camera shows at its default
// settings: frames of a simulated compact fluorescent lamp with camera
// noise, run through the frame handler and stored in the history as the
// graph stores them, their peaks found over the last frames, matched from the
// default straight scale 401..851 nm and fitted; then the peaks labelled on
// the fitted scale. The truth is the demo's own dispersion and line list.
#include "calibration/curve.h"
#include "calibration/lines.h"
#include "camera/frame.h"
#include "camera/frame_test_support.h"
#include "camera/strip.h"
#include "capture/sim/DemoSpectrum.h"
#include "main/history.h"
#include "analysis/recentpeaks.h"
#include "analysis/spectrumpeaks.h"
#include "shared/format.h"
#include "shared/konstatyapremenne.h"

#include <QAction>

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int FrameWidth = 1280;
constexpr int FrameHeight = 720;
constexpr int StripLeft = 218;  // strip column 0 (left editor 219)
constexpr int StripColumns = 717;
// Frames until the peak wave has settled.
constexpr int SettleFrames = 60;
// Level noise of the simulated camera.
constexpr double CameraNoise = 1.2;
// Frames whose labels are read after identification.
constexpr int LabelFrames = 30;

double DefaultScale(double column) { return 401.0 + column * 450.0 / StripColumns; }

double TrueColumn(double nm) { return valmo::DemoColumnOfNm(nm, FrameWidth) - StripLeft; }

class DemoLamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        StripInput strip;
        strip.left = 219;
        strip.top = 236;
        strip.width = StripColumns;
        strip.height = 5;
        strip.lowNm = 401;
        strip.highNm = 851;
        ComputeStrip(strip);
        LowNm = 401;
        HighNm = 851;
        detect.setCheckable(true);
        useCurve.setCheckable(true);
        useCurve.setChecked(false);
        Menus.peakdetectmn = &detect;
        Menus.usecalcumn = &useCurve;
        valmo::DemoPictureSettings settings;
        settings.pixelFormat = V4L2_PIX_FMT_BGR24;
        picture = valmo::RenderDemoPicture(settings);
    }
    void TearDown() override
    {
        Menus.peakdetectmn = nullptr;
        Menus.usecalcumn = nullptr;
        ResetSharedState();
    }

    // Frames of the demo picture, each with fresh level noise on the rows
    // around the strip, through the frame handler.
    void ShowFrames(int count, std::mt19937& random)
    {
        std::normal_distribution<double> noise(0.0, CameraNoise);
        std::vector<std::uint8_t> frame = picture;
        FrameSwitches switches;
        switches.peakDetect = detect.isChecked();
        RecordingSink sink;
        for (int i = 0; i < count; ++i) {
            for (std::size_t at = std::size_t{228} * FrameWidth * 3; at < std::size_t{248} * FrameWidth * 3; ++at)
                frame[at] = static_cast<std::uint8_t>(std::clamp(std::round(picture[at] + noise(random)), 0.0, 255.0));
            ProcessFrame(frame.data(), FrameWidth, FrameHeight, switches, sink);
            valmo::PushHistoryLine(HistoryLines, SpectrumColumns);  // as the graph's redraw does
        }
    }

    QAction detect;
    QAction useCurve;
    std::vector<std::uint8_t> picture;
};

// The demo line whose true column lies within `reach` columns of `column`.
const valmo::DemoLine* LineAt(double column, double reach)
{
    for (const valmo::DemoLine& line : valmo::DemoLampLines())
        if (std::fabs(column - TrueColumn(line.nm)) < reach)
            return &line;
    return nullptr;
}

// How far one frame's level noise moves a line's fitted position: the
// standard deviation, in nm, that the best fit to a Gaussian line of its
// height (on the noise-free picture) still has.
double OneFrameScatterNm(const valmo::DemoLine& line, const std::vector<std::uint8_t>& picture)
{
    const double column = TrueColumn(line.nm);
    const double dispersion = valmo::DemoNmAtColumn(column + StripLeft + 0.5, FrameWidth) -
                              valmo::DemoNmAtColumn(column + StripLeft - 0.5, FrameWidth);
    const std::size_t at = (std::size_t{237} * FrameWidth + static_cast<std::size_t>(std::lround(column) + StripLeft)) * 3;
    const double height = *std::max_element(picture.begin() + static_cast<std::ptrdiff_t>(at),
                                            picture.begin() + static_cast<std::ptrdiff_t>(at + 3)) - 4.0;
    const double sigma = line.sigmaNm / dispersion;
    const double noise = CameraNoise / std::sqrt(5.0);  // the strip's five rows averaged
    return noise * std::sqrt(2.0 * sigma / std::sqrt(std::numbers::pi)) / height * dispersion;
}

// True for another line within 3 nm of `line` and at least half as high:
// the default search on the smoothed peak wave sees the two as one peak.
bool Comparable(const valmo::DemoLine& line, const valmo::DemoLine& other)
{
    return &other != &line && std::fabs(other.nm - line.nm) < 3.0 && other.amplitude >= 0.5 * line.amplitude;
}

bool Blended(const valmo::DemoLine& line)
{
    const auto& lines = valmo::DemoLampLines();
    return std::any_of(lines.begin(), lines.end(), [&line](const valmo::DemoLine& other) { return Comparable(line, other); });
}

TEST_F(DemoLamp, DefaultStraightScaleIsVisiblyALittleOff)
{
    // Mid-strip the straight scale reads a few nm high; at the ends it is right.
    EXPECT_NEAR(DefaultScale(TrueColumn(401.0)), 401.0, 0.01);
    EXPECT_NEAR(DefaultScale(TrueColumn(546.075)) - 546.075, 3.6, 0.5);
    detect.setChecked(true);
    std::mt19937 random(1);
    ShowFrames(SettleFrames, random);
    double worst = 0.0;
    for (const valmo::SpectrumPeak& p : valmo::CurrentSpectrumPeaks())
        if (const valmo::DemoLine* line = LineAt(p.column, 0.5))
            worst = std::max(worst, std::fabs(p.nm - line->nm));
    EXPECT_GT(worst, 2.0);
}

TEST_F(DemoLamp, IdentifiedLinesPutEveryLabelOnItsLine)
{
    // Identification searches the Max wave of the last frames finely, with
    // peak detection off (the default) or on; the labels are then read with
    // detection on, on the fitted curve.
    for (const bool detectingFirst : {false, true})
        for (unsigned seed = 1; seed <= 4; ++seed) {
            SCOPED_TRACE(testing::Message() << "detecting " << detectingFirst << " seed " << seed);
            SetUp();
            std::mt19937 random(seed);
            detect.setChecked(detectingFirst);
            ShowFrames(SettleFrames, random);

            // What "Identify lamp lines" does.
            const valmo::PeakInput input = valmo::IdentificationPeakInput();
            ASSERT_TRUE(input.settings.Fine);
            const std::vector<valmo::SpectrumPeak> found = valmo::IdentificationPeaks();
            std::vector<valmo::PeakPosition> peaks;
            for (const valmo::SpectrumPeak& p : found)
                peaks.push_back({p.column, p.height});
            const auto scale = [&input](double c) { return valmo::InterpolatedNm(c, input.columnToNm); };
            const std::vector<valmo::LineMatch> matches =
                valmo::MatchLampLines(peaks, scale, valmo::LampLines(valmo::Lamp::Fluorescent));

            // Visible: a line with a peak of its own close to where it falls.
            int visible = 0, matched = 0;
            for (const valmo::DemoLine& line : valmo::DemoLampLines()) {
                const bool own = std::any_of(found.begin(), found.end(), [&](const valmo::SpectrumPeak& p) {
                    return std::fabs(p.column - TrueColumn(line.nm)) < 1.0;
                });
                const auto match = std::find_if(matches.begin(), matches.end(),
                                                [&](const valmo::LineMatch& m) { return m.nm == line.nm; });
                if (match != matches.end()) {
                    EXPECT_NEAR(match->column, TrueColumn(line.nm), 0.5) << line.nm;
                }
                visible += own;
                matched += own && match != matches.end();
            }
            EXPECT_GE(visible, 6);
            EXPECT_EQ(matched, visible);

            std::vector<CalTableRow> rows;
            for (const valmo::LineMatch& m : matches)
                rows.push_back({QString::fromStdString(valmo::FormatFixed(m.column, 2)),
                                QString::fromStdString(valmo::FormatGeneral(m.nm))});
            const CalibrationResult result =
                GenerateCalibration(rows, LowNm, HighNm, StripWidth, {CurveMode::LeastSquares, 0});
            ASSERT_TRUE(result.ok()) << result.message.toStdString();
            EXPECT_LE(result.rms, 0.1);

            // The identified peaks on the fitted curve.
            useCurve.setChecked(true);
            const double tolerance = 0.1;
            for (const valmo::SpectrumPeak& p : valmo::IdentificationPeaks()) {
                if (const valmo::DemoLine* line = LineAt(p.column, 1.0)) {
                    EXPECT_NEAR(p.nm, line->nm, tolerance) << line->nm << " identified";
                }
            }

            // The labels on the fitted curve, with detection on, as the
            // graph shows them by default and in fine mode, on the frame on
            // show and the frames after it. The default search blends the
            // yellow mercury pair into one peak between its lines, and fine
            // mode does so on a frame whose noise hides the dip between
            // them; every other default label sits on its line on every
            // frame (the fine ones on the frame on show), but for a line too
            // weak to be placed on one frame to a fifth of the tolerance:
            // its labels scatter with each frame's noise, around the line.
            if (!detectingFirst) {
                detect.setChecked(true);
                ShowFrames(SettleFrames, random);
            }
            const auto& lines = valmo::DemoLampLines();
            std::vector<double> sum[2], worst = {0.0, 0.0};
            std::vector<int> count[2];
            for (const bool fine : {false, true}) {
                sum[fine].assign(lines.size(), 0.0);
                count[fine].assign(lines.size(), 0);
            }
            for (int frame = 0; frame < LabelFrames; ++frame) {
                if (frame > 0)
                    ShowFrames(1, random);
                for (const bool fine : {false, true}) {
                    PeakSettings.Fine = fine;
                    const std::vector<valmo::SpectrumPeak> peaks = valmo::CurrentSpectrumPeaks();
                    const auto labelled = [&peaks](const valmo::DemoLine& line) {
                        return std::any_of(peaks.begin(), peaks.end(),
                                           [&line](const valmo::SpectrumPeak& p) { return LineAt(p.column, 1.0) == &line; });
                    };
                    // A blended line is labelled on its own only in fine
                    // mode, and only with each comparable neighbour labelled.
                    const auto parted = [&](const valmo::DemoLine& line) {
                        return std::all_of(lines.begin(), lines.end(), [&](const valmo::DemoLine& other) {
                            return !Comparable(line, other) || labelled(other);
                        });
                    };
                    int onLines = 0;
                    for (const valmo::SpectrumPeak& p : peaks) {
                        const valmo::DemoLine* line = LineAt(p.column, 1.0);
                        if (!line || (Blended(*line) && (!fine || !parted(*line))))
                            continue;
                        ++onLines;
                        const std::size_t at = static_cast<std::size_t>(line - lines.data());
                        sum[fine][at] += p.nm - line->nm;
                        ++count[fine][at];
                        if (5.0 * OneFrameScatterNm(*line, picture) > tolerance || (fine && frame > 0))
                            continue;
                        worst[fine] = std::max(worst[fine], std::fabs(p.nm - line->nm));
                        EXPECT_NEAR(p.nm, line->nm, tolerance) << line->nm << " fine " << fine << " frame " << frame;
                    }
                    if (frame == 0) {
                        EXPECT_GE(onLines, fine ? visible - 1 : 5) << fine;
                    }
                }
            }
            for (const bool fine : {false, true}) {
                for (std::size_t i = 0; i < lines.size(); ++i)
                    if (2 * count[fine][i] >= LabelFrames) {
                        EXPECT_NEAR(sum[fine][i] / count[fine][i], 0.0, tolerance) << lines[i].nm << " mean, fine " << fine;
                    }
                std::printf("detecting %d seed %u: %d of %d visible lines matched, RMS %.4f nm (degree %d); "
                            "worst %s label %.4f nm\n",
                            detectingFirst, seed, matched, visible, result.rms, result.degree,
                            fine ? "fine" : "default", worst[fine]);
            }
            PeakSettings.Fine = false;
        }
}

}  // namespace
