#include "measure/measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace valmo;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMeasure();
        MeasureClock = [] { return std::int64_t{1700000000000}; };
    }
    void TearDown() override
    {
        ResetMeasure();
        MeasureClock = {};
    }
};

TEST(Ratio, TransmittanceAndAbsorbanceOfKnownValues)
{
    struct Case {
        double s, d, r;
        double t;  // NaN: a gap
        double a;
    };
    const Case cases[] = {
        {60.0, 10.0, 110.0, 0.5, std::log10(2.0)},
        {110.0, 10.0, 110.0, 1.0, 0.0},
        {20.0, 10.0, 110.0, 0.1, 1.0},
        {11.0, 10.0, 110.0, 0.01, 2.0},
        {10.0, 10.0, 12.0, 0.0, AbsorbanceCap},    // no light left: capped
        {9.0, 10.0, 110.0, -0.01, AbsorbanceCap},  // below the dark: capped
        {50.0, 10.0, 10.0, NaN, NaN},              // zero denominator
        {50.0, 10.0, 4.0, NaN, NaN},               // negative denominator
        {50.0, 10.0, 11.99, NaN, NaN},             // below the floor
        {50.0, NaN, 100.0, NaN, NaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << " " << c.d << " " << c.r);
        const double t = Transmittance(c.s, c.d, c.r);
        const double a = Absorbance(t);
        if (std::isnan(c.t)) {
            EXPECT_TRUE(std::isnan(t));
            EXPECT_TRUE(std::isnan(a));
        } else {
            EXPECT_NEAR(t, c.t, 1e-12);
            EXPECT_NEAR(a, c.a, 1e-9);
            EXPECT_TRUE(std::isfinite(a));
        }
    }
}

TEST(Ratio, AbsorbanceFollowsLog10AcrossItsRange)
{
    for (double t = 1.0001e-5; t < 3.0; t *= 1.01)
        ASSERT_NEAR(Absorbance(t), -std::log10(t), 1e-9) << t;
    EXPECT_EQ(Absorbance(1e-5), AbsorbanceCap);
    EXPECT_EQ(Absorbance(-std::numeric_limits<double>::infinity()), AbsorbanceCap);
}

// A spectrum of four columns against a reference and a dark, with the
// expected transmittance of each channel.
xdata Spectrum(const std::vector<std::array<double, 3>>& channels)
{
    xdata out;
    for (const auto& c : channels)
        out.push_back({c[0], c[1], c[2], 0, 0, 0, 0});
    out.push_back({});  // the spare entry
    return out;
}

TEST_F(MeasureTest, RatiosPerChannelWithGapsAndTheBestChannel)
{
    MeasureState& m = Measure();
    m.dark = {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4};
    const xdata reference = Spectrum({{104, 54, 24}, {5, 5, 5}, {204, 4, 54}, {4, 3, 2}});
    ASSERT_TRUE(StoreReference(reference, 4));
    const xdata sample = Spectrum({{54, 9, 24}, {5, 5, 5}, {24, 4, 4}, {4, 3, 2}});

    xdata t, a;
    ComputeRatios(sample, 4, t, a);
    ASSERT_EQ(t.size(), 4u);
    ASSERT_EQ(a.size(), 4u);
    // Column 0: 50 %, 10 %, 100 %; the sums 87 / 182; blue has the most light.
    EXPECT_NEAR(t[0][Blue], 50.0, 1e-9);
    EXPECT_NEAR(t[0][Green], 10.0, 1e-9);
    EXPECT_NEAR(t[0][Red], 100.0, 1e-9);
    EXPECT_NEAR(t[0][Mean], 100.0 * 75.0 / 170.0, 1e-9);
    EXPECT_NEAR(t[0][Max], 50.0, 1e-9);
    EXPECT_NEAR(a[0][Green], 1.0, 1e-9);
    EXPECT_NEAR(a[0][Max], std::log10(2.0), 1e-9);
    // Column 1: one level above the dark is below the floor everywhere.
    for (int w = 0; w < 7; ++w) {
        EXPECT_TRUE(std::isnan(t[1][w])) << w;
        EXPECT_TRUE(std::isnan(a[1][w])) << w;
    }
    // Column 2: green has no light (a gap), red and blue do.
    EXPECT_TRUE(std::isnan(t[2][Green]));
    EXPECT_NEAR(t[2][Blue], 10.0, 1e-9);
    EXPECT_NEAR(t[2][Red], 0.0, 1e-9);
    EXPECT_EQ(a[2][Red], AbsorbanceCap);
    // Column 3: the reference is below the dark: negative denominators.
    EXPECT_TRUE(std::isnan(t[3][Max]));
    EXPECT_TRUE(std::isnan(t[3][Mean]));
    // One column at a time (the time series' T and A): the Mean element.
    for (int k = 0; k < 4; ++k) {
        const double tk = ColumnRatio(sample, 4, k, false), ak = ColumnRatio(sample, 4, k, true);
        if (std::isnan(t[k][Mean])) {
            EXPECT_TRUE(std::isnan(tk) && std::isnan(ak)) << k;
        } else {
            EXPECT_DOUBLE_EQ(tk, t[k][Mean]) << k;
            EXPECT_DOUBLE_EQ(ak, a[k][Mean]) << k;
        }
    }
    EXPECT_TRUE(std::isnan(ColumnRatio(sample, 4, 4, false)));
    EXPECT_TRUE(std::isnan(ColumnRatio(sample, 3, 0, false)));  // no reference of 3 columns
}

TEST_F(MeasureTest, WholeSpectrumAndOneColumnAgreeToTheBit)
{
    // The whole-spectrum ratios may run vectorised; one column at a time runs
    // plain. Transmittances from far below the cap to above 100 %.
    std::vector<std::array<double, 3>> reference, sample;
    for (int k = 0; k < 600; ++k) {
        reference.push_back({20.0 + k % 200, 240.0 - k % 170, 30.0 + (k * 7) % 210});
        const double fraction = std::pow(10.0, -5.5 + 6.0 * k / 600.0);
        sample.push_back({reference.back()[0] * fraction, reference.back()[1] * (1.0 - fraction / 2),
                          reference.back()[2] * 0.5});
    }
    Measure().dark.assign(600 * 3, 1.0);
    ASSERT_TRUE(StoreReference(Spectrum(reference), 600));
    const xdata s = Spectrum(sample);
    xdata t, a;
    ComputeRatios(s, 600, t, a);
    for (int k = 0; k < 600; ++k) {
        const auto column = static_cast<std::size_t>(k);
        const double tk = ColumnRatio(s, 600, k, false), ak = ColumnRatio(s, 600, k, true);
        EXPECT_TRUE(tk == t[column][Mean] || (std::isnan(tk) && std::isnan(t[column][Mean]))) << k;
        EXPECT_TRUE(ak == a[column][Mean] || (std::isnan(ak) && std::isnan(a[column][Mean]))) << k;
        const double blue = (sample[column][0] - 1.0) / (reference[column][0] - 1.0);
        EXPECT_NEAR(a[column][Blue], blue > 1e-5 ? Absorbance(blue) : AbsorbanceCap, 1e-12) << k;
    }
}

TEST_F(MeasureTest, RatiosAreTheSameWhetherThePipelineTookTheDarkOff)
{
    MeasureState& m = Measure();
    m.dark = {10, 20, 30};
    const xdata rawReference = Spectrum({{110, 120, 130}});
    const xdata rawSample = Spectrum({{60, 30, 130}});
    ASSERT_TRUE(StoreReference(rawReference, 1));
    xdata t1, a1;
    ComputeRatios(rawSample, 1, t1, a1);

    // With the subtraction on, the pipeline shows S - D; a reference stored
    // then is kept with the dark added back.
    m.subtractDark = true;
    ASSERT_TRUE(StoreReference(Spectrum({{100, 100, 100}}), 1));
    EXPECT_EQ(m.reference, (std::vector<double>{110, 120, 130}));
    xdata t2, a2;
    ComputeRatios(Spectrum({{50, 10, 100}}), 1, t2, a2);
    for (int w = 0; w < 7; ++w)
        EXPECT_NEAR(t1[0][w], t2[0][w], 1e-9) << w;
    EXPECT_NEAR(t2[0][Blue], 50.0, 1e-9);
    EXPECT_NEAR(t2[0][Green], 10.0, 1e-9);
}

TEST_F(MeasureTest, NoReferenceGivesNoRatios)
{
    xdata t{{}}, a{{}};
    ComputeRatios(Spectrum({{1, 2, 3}}), 1, t, a);
    EXPECT_TRUE(t.empty());
    EXPECT_TRUE(a.empty());
    const MeasureSnapshot s = CurrentMeasureSnapshot(Spectrum({{1, 2, 3}}), 1);
    EXPECT_TRUE(s.dark.empty());
    EXPECT_TRUE(s.reference.empty());
    EXPECT_EQ(s.darkTaken, 0);
    EXPECT_EQ(s.average, 1);
}

TEST_F(MeasureTest, AveragingIsTheMeanOfTheLastNFramesAndOneIsUntouched)
{
    const std::uint32_t frames[][3] = {{10, 20, 30}, {20, 20, 30}, {30, 20, 31}, {40, 21, 30}, {50, 20, 30}};
    EXPECT_EQ(PrepareColumnSums(frames[0], 3, 2), nullptr);
    UpdateLastMeans();
    EXPECT_EQ(Measure().lastMeans, (std::vector<double>{5, 10, 15}));

    SetAverage(4);
    const double* p = nullptr;
    for (const auto& f : frames)
        p = PrepareColumnSums(f, 3, 2);
    ASSERT_NE(p, nullptr);
    // Frames 1..4.
    EXPECT_DOUBLE_EQ(p[0], 35.0);
    EXPECT_DOUBLE_EQ(p[1], 20.25);
    EXPECT_DOUBLE_EQ(p[2], 30.25);
    UpdateLastMeans();
    EXPECT_DOUBLE_EQ(Measure().lastMeans[0], 17.5);

    // The dark comes off the sums, scaled to the rows.
    ASSERT_TRUE(StoreDark());
    EXPECT_EQ(Measure().darkTaken, 1700000000000);
    Measure().subtractDark = true;
    p = PrepareColumnSums(frames[4], 3, 2);  // frames 2, 3, 4, 4
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(p[0], 42.5 - 2 * 17.5, 1e-12);
    EXPECT_NEAR(p[1], 0.0, 1e-12);

    SetAverage(3);  // not a choice: 1
    EXPECT_EQ(Measure().average, 1);
}

}  // namespace
