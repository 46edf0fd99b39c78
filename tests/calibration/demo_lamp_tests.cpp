// "Identify lamp lines" on what the demo camera shows at its default
// settings: frames of a simulated compact fluorescent lamp with camera
// noise, run through the frame handler, their peaks found as the graph finds
// them, matched from the default straight scale 401..851 nm and fitted; then
// the peaks labelled on the fitted scale. The truth is the demo's own
// dispersion and line list.
#include "calibration/curve.h"
#include "calibration/lines.h"
#include "camera/frame.h"
#include "camera/frame_test_support.h"
#include "camera/strip.h"
#include "capture/DemoSpectrum.h"
#include "main/spectrumpeaks.h"
#include "shared/format.h"
#include "shared/konstatyapremenne.h"

#include <QAction>

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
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

// True for a line with a comparable line within 3 nm: the default search
// on the smoothed peak wave sees the two as one peak.
bool Blended(const valmo::DemoLine& line)
{
    for (const valmo::DemoLine& other : valmo::DemoLampLines())
        if (&other != &line && std::fabs(other.nm - line.nm) < 3.0 && other.amplitude >= 0.5 * line.amplitude)
            return true;
    return false;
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
    // Identification searches the Max wave finely, with peak detection off
    // (the default) or on; the labels are then read with detection on, on
    // the fitted curve.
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
            const std::vector<valmo::SpectrumPeak> found = valmo::FindSpectrumPeaks(input);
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

            // The labels on the fitted curve, with detection on, as the
            // graph shows them by default and in fine mode. The default
            // search blends the yellow mercury pair into one peak between
            // its lines; every other line's label sits on it.
            useCurve.setChecked(true);
            if (!detectingFirst) {
                detect.setChecked(true);
                ShowFrames(SettleFrames, random);
            }
            // On the spectrum identified and on later frames, which move
            // the labels with their own noise.
            const double tolerance = 0.1;
            for (const bool fine : {false, true}) {
                PeakSettings.Fine = fine;
                int labelled = 0;
                double worstLabel = 0.0;
                for (const valmo::SpectrumPeak& p : valmo::CurrentSpectrumPeaks()) {
                    const valmo::DemoLine* line = LineAt(p.column, 1.0);
                    if (!line || (!fine && Blended(*line)))
                        continue;
                    ++labelled;
                    worstLabel = std::max(worstLabel, std::fabs(p.nm - line->nm));
                    EXPECT_NEAR(p.nm, line->nm, tolerance) << line->nm << " fine " << fine;
                }
                EXPECT_GE(labelled, fine ? visible - 1 : 5) << fine;
                std::printf("detecting %d seed %u: %d of %d visible lines matched, RMS %.4f nm (degree %d); "
                            "%s labels: %d on lines, worst %.4f nm\n",
                            detectingFirst, seed, matched, visible, result.rms, result.degree,
                            fine ? "fine" : "default", labelled, worstLabel);
            }
            PeakSettings.Fine = false;
        }
}

}  // namespace
