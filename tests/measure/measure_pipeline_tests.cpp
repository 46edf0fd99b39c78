// Averaging, dark and absorbance through the frame handler, on pictures of
// the demo camera with the simulated camera's noise.
#include "camera/frame.h"
#include "camera/strip.h"
#include "capture/sim/DemoSpectrum.h"
#include "capture/sim/SimNoise.h"
#include "frame_test_support.h"
#include "measure/measure.h"
#include "analysis/bands.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace {

using namespace valmo;

// Frames as the simulated camera sends them: a noise-free picture plus the
// camera's noise table (normal, 1.2 levels), read from a random offset for
// every frame.
class NoisyCamera {
public:
    explicit NoisyCamera(double sigma = 1.2) : noise_(NoiseTableSize)
    {
        std::normal_distribution<double> normal(0.0, sigma);
        std::mt19937 random(4242);
        for (auto& n : noise_)
            n = static_cast<std::int8_t>(std::clamp(Round(normal(random)), -100, 100));
    }
    void Show(std::vector<std::uint8_t> picture, int width, int height)
    {
        picture_ = std::move(picture);
        frame_.resize(picture_.size());
        width_ = width;
        height_ = height;
    }
    // Processes `count` frames of the picture on show.
    void Feed(int count)
    {
        RecordingSink sink;
        FrameSwitches sw;
        for (int i = 0; i < count; ++i) {
            AddNoise(picture_.data(), frame_.data(), picture_.size(), noise_.data(),
                     static_cast<std::uint32_t>(random_()));
            ProcessFrame(frame_.data(), width_, height_, sw, sink);
        }
    }

private:
    std::vector<std::int8_t> noise_;
    std::vector<std::uint8_t> picture_;
    std::vector<std::uint8_t> frame_;
    int width_ = 0;
    int height_ = 0;
    std::mt19937 random_{77};
};

class MeasurePipeline : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        ResetMeasure();
    }
    void TearDown() override
    {
        ResetMeasure();
        ResetSharedState();
    }
};

// Standard deviation of the three channels over the columns of a flat
// spectrum.
double SpatialNoise()
{
    double sum = 0.0, squares = 0.0;
    int count = 0;
    for (int k = 0; k < StripWidth; ++k) {
        for (int c = 0; c < 3; ++c) {
            const double v = SpectrumColumns[static_cast<std::size_t>(k)][static_cast<std::size_t>(c)];
            sum += v;
            squares += v * v;
            ++count;
        }
    }
    const double mean = sum / count;
    return std::sqrt(squares / count - mean * mean);
}

TEST_F(MeasurePipeline, NoiseOfAFlatSpectrumFallsAsOneOverRootN)
{
    StripInput in;
    in.left = 101;
    in.top = 201;
    in.width = 1070;
    in.height = 5;
    ComputeStrip(in);
    const int width = 1280, height = 720;
    NoisyCamera camera;
    camera.Show(std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 120), width, height);

    camera.Feed(1);
    const double single = SpatialNoise();
    // 1.2 levels per pixel over five rows.
    EXPECT_NEAR(single, 1.2 / std::sqrt(5.0), 0.06);
    for (int n : {2, 4, 16, 64}) {
        SCOPED_TRACE(n);
        SetAverage(n);
        camera.Feed(n);
        const double averaged = SpatialNoise();
        EXPECT_NEAR(single / averaged, std::sqrt(static_cast<double>(n)), 0.1 * std::sqrt(static_cast<double>(n)));
        double level = 0.0;
        for (int k = 0; k < StripWidth; ++k)
            level += SpectrumColumns[static_cast<std::size_t>(k)][Green];
        EXPECT_NEAR(level / StripWidth, 120.0, 0.05);
    }
}

TEST_F(MeasurePipeline, AveragingOneLeavesThePipelineAsItWas)
{
    StripInput in;
    in.width = 300;
    in.height = 5;
    ComputeStrip(in);
    NoisyCamera camera;
    camera.Show(std::vector<std::uint8_t>(640 * 480 * 3, 77), 640, 480);
    camera.Feed(3);
    const xdata before = SpectrumColumns;
    // The same frames again with averaging switched on and back off.
    ResetSharedState();
    ComputeStrip(in);
    NoisyCamera again;
    again.Show(std::vector<std::uint8_t>(640 * 480 * 3, 77), 640, 480);
    SetAverage(8);
    SetAverage(1);
    again.Feed(3);
    for (int k = 0; k < StripWidth; ++k)
        for (int w = 0; w < 7; ++w)
            ASSERT_EQ(before[static_cast<std::size_t>(k)][static_cast<std::size_t>(w)],
                      SpectrumColumns[static_cast<std::size_t>(k)][static_cast<std::size_t>(w)]);
}

TEST(DemoScene, CuvetteBandSourcesAndCoveredSlit)
{
    // The band: 0.8 at its centre, half of it 15 nm to either side.
    EXPECT_DOUBLE_EQ(CuvetteAbsorbance(520.0), 0.8);
    EXPECT_NEAR(CuvetteAbsorbance(505.0), 0.4, 1e-12);
    EXPECT_NEAR(CuvetteAbsorbance(535.0), 0.4, 1e-12);
    DemoScene scene;
    scene.source = DemoSource::Tungsten;
    scene.cuvette = true;
    for (double nm : {450.0, 520.0, 530.0, 600.0})
        EXPECT_NEAR(DemoSceneLight(scene, nm) / DemoSourceEmission(DemoSource::Tungsten, nm),
                    std::pow(10.0, -CuvetteAbsorbance(nm)), 1e-12);
    EXPECT_DOUBLE_EQ(DemoSceneLight(DemoScene{}, 546.0), DemoLampEmission(546.0));
    // Continuous sources: light at every visible wavelength.
    for (double nm = 430.0; nm <= 650.0; nm += 5.0) {
        EXPECT_GT(DemoSourceEmission(DemoSource::Tungsten, nm), 0.2) << nm;
        EXPECT_GT(DemoSourceEmission(DemoSource::WhiteLed, nm), 0.05) << nm;
    }

    // Covered: the black level everywhere.
    DemoPictureSettings picture;
    picture.width = 320;
    picture.height = 180;
    picture.pixelFormat = V4L2_PIX_FMT_BGR24;
    picture.scene.slitCovered = true;
    const auto dark = RenderDemoPicture(picture);
    EXPECT_TRUE(std::all_of(dark.begin(), dark.end(), [](std::uint8_t v) { return v == 4; }));
    // Lit, the brightest channel of the white source stays below saturation.
    picture.scene = DemoScene{DemoSource::WhiteLed, false, false};
    const auto lit = RenderDemoPicture(picture);
    const std::uint8_t top = *std::max_element(lit.begin(), lit.end());
    EXPECT_GT(top, 150);
    EXPECT_LT(top, 230);
}

TEST_F(MeasurePipeline, CuvetteAbsorbanceAndBandCentreOnTheDemoCamera)
{
    const int width = 1280, height = 720;
    StripInput in;
    in.left = 219;
    in.top = 236;
    in.width = 717;
    in.height = 5;
    in.lowNm = 401;
    in.highNm = 851;
    ComputeStrip(in);
    ASSERT_EQ(StripLeft, 218);

    DemoPictureSettings picture;
    picture.width = width;
    picture.height = height;
    picture.pixelFormat = V4L2_PIX_FMT_BGR24;
    picture.scene.source = DemoSource::Tungsten;
    NoisyCamera camera;
    SetAverage(16);

    // Dark: the slit covered.
    picture.scene.slitCovered = true;
    camera.Show(RenderDemoPicture(picture), width, height);
    camera.Feed(16);
    ASSERT_TRUE(StoreDark());
    Measure().subtractDark = true;

    // Reference: the lamp without the cuvette.
    picture.scene.slitCovered = false;
    camera.Show(RenderDemoPicture(picture), width, height);
    camera.Feed(16);
    ASSERT_TRUE(StoreReference(SpectrumColumns, StripWidth));

    // Sample: through the cuvette.
    picture.scene.cuvette = true;
    camera.Show(RenderDemoPicture(picture), width, height);
    camera.Feed(16);
    xdata t, a;
    ComputeRatios(SpectrumColumns, StripWidth, t, a);
    ASSERT_EQ(a.size(), static_cast<std::size_t>(StripWidth));

    // The column that sees the band's centre, and the truth there.
    const int centre = Round(DemoColumnOfNm(CuvetteCentreNm, width)) - StripLeft;
    const double truth = CuvetteAbsorbance(DemoNmAtColumn(StripLeft + centre, width));
    EXPECT_NEAR(truth, CuvettePeakAbsorbance, 0.01);
    EXPECT_NEAR(a[static_cast<std::size_t>(centre)][Max], truth, 0.02);
    EXPECT_NEAR(t[static_cast<std::size_t>(centre)][Max], 100.0 * std::pow(10.0, -truth), 1.0);

    std::vector<double> curve;
    for (const auto& column : a)
        curve.push_back(column[Max]);
    const auto bands = FindAbsorptionBands(curve, 0.2);
    ASSERT_FALSE(bands.empty());
    const double centreNm = DemoNmAtColumn(StripLeft + bands[0].column, width);
    RecordProperty("absorbance_at_centre", std::to_string(a[static_cast<std::size_t>(centre)][Max]));
    RecordProperty("absorbance_truth", std::to_string(truth));
    RecordProperty("band_centre_nm", std::to_string(centreNm));
    EXPECT_NEAR(centreNm, CuvetteCentreNm, 1.0);
    EXPECT_NEAR(bands[0].height, CuvettePeakAbsorbance, 0.03);

    // Nothing drawn is infinite or past the cap; unlit columns are gaps.
    for (const auto& column : a)
        for (double v : column)
            EXPECT_TRUE(std::isnan(v) || (v >= -1.0 && v <= AbsorbanceCap));
}

}  // namespace
