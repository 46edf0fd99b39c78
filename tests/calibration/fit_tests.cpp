// Least-squares fits of the wavelength scale and the least-squares mode of
// the curve generation.
#include "calibration/curve.h"
#include "calibration/fit.h"

#include "shared/konstatyapremenne.h"

#include <QAction>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using valmo::CalPoint;

// The truth a fit is checked against. The degree is handed to the fit as it stands, so it must be
// high enough for the polynomial to reproduce nm without a remainder.
struct Dispersion {
    const char* name;
    std::function<double(double)> nm;  // wavelength at a column of a 1000-column strip
    int degree;                        // the lowest degree that describes it exactly
};

// Four exact polynomials, three rising and one falling. The flipped one runs from 800 nm at column
// 0 to 350 nm at column 1000, so a fit that assumed a rising scale would fail on it.
const std::vector<Dispersion>& Dispersions()
{
    static const std::vector<Dispersion> table{
        {"linear", [](double x) { return 380.0 + 0.45 * x; }, 1},
        // 0.30 nm per column at column 0 rising to 0.60 at column 1000.
        {"quadratic", [](double x) { return 380.0 + 0.30 * x + 0.00015 * x * x; }, 2},
        {"cubic", [](double x) { return 380.0 + 0.30 * x + 0.0001 * x * x + 4e-8 * x * x * x; }, 3},
        // A strip that runs from red to blue.
        {"flipped", [](double x) { return 800.0 - 0.30 * x - 0.00015 * x * x; }, 2},
    };
    return table;
}

// Each set needs at least four different columns, because every set is also fitted with the cubic,
// which has four coefficients.
struct PointSet {
    const char* name;
    std::vector<double> columns;
};

const std::vector<PointSet>& PointSets()
{
    static const std::vector<PointSet> table{
        {"four fractional", {91.37, 331.5, 602.25, 877.8}},
        {"six spread", {12.0, 180.5, 356.25, 512.0, 740.75, 990.0}},
        {"clustered middle", {400.0, 430.5, 470.25, 520.0, 555.5}},
    };
    return table;
}

// The wavelengths carry no noise or rounding to decimals, so any residual left by a fit of the
// right degree is floating-point error.
std::vector<CalPoint> PointsOn(const Dispersion& d, const std::vector<double>& columns)
{
    std::vector<CalPoint> points;
    for (double c : columns)
        points.push_back({c, d.nm(c)});
    return points;
}

TEST(LeastSquaresFit, RecoversEveryDispersionFromEveryPointSet)
{
    for (const Dispersion& d : Dispersions()) {
        for (const PointSet& set : PointSets()) {
            const auto report = valmo::FitWithResiduals(PointsOn(d, set.columns), d.degree);
            // Stops the test here when no fit came back, since the lines below dereference the
            // result.
            ASSERT_TRUE(report) << d.name << " / " << set.name;
            EXPECT_EQ(report->polynomial.degree(), d.degree);
            EXPECT_LT(report->rms, 1e-9) << d.name << " / " << set.name;
            for (double r : report->residuals)
                EXPECT_NEAR(r, 0.0, 1e-9);
            // Also away from the points, to the ends of the strip.
            for (double x = 0.0; x <= 1002.0; x += 7.0)
                EXPECT_NEAR(report->polynomial(x), d.nm(x), 1e-6) << d.name << " / " << set.name << " at " << x;
        }
    }
}

// The best line is 400.1 + 0.5 x: the slope comes from the two outer points, and the high middle
// one lifts the whole line by a third of its 0.3 nm. The fitted values are 400.1, 450.1 and 500.1,
// hence residuals of -0.1, 0.2 and -0.1.
TEST(LeastSquaresFit, ResidualsOfAnOverdeterminedFitAreObservedMinusFitted)
{
    // A straight line through three points, one of them 0.3 nm high.
    const std::vector<CalPoint> points{{0.0, 400.0}, {100.0, 450.3}, {200.0, 500.0}};
    const auto report = valmo::FitWithResiduals(points, 1);
    ASSERT_TRUE(report);
    EXPECT_NEAR(report->residuals[0], -0.1, 1e-9);
    EXPECT_NEAR(report->residuals[1], 0.2, 1e-9);
    EXPECT_NEAR(report->residuals[2], -0.1, 1e-9);
    // The squares are divided by the number of points, 3, and not by the one degree of freedom
    // left over.
    EXPECT_NEAR(report->rms, std::sqrt((0.01 + 0.04 + 0.01) / 3.0), 1e-9);
}

TEST(LeastSquaresFit, OutlierIsMoreThanThreeTimesTheRms)
{
    EXPECT_TRUE(valmo::IsOutlier(0.31, 0.1));
    EXPECT_TRUE(valmo::IsOutlier(-0.31, 0.1));
    EXPECT_FALSE(valmo::IsOutlier(0.29, 0.1));
    // The comparison is strict, so a point lying exactly on a perfect fit (residual 0, RMS 0) is
    // not flagged.
    EXPECT_FALSE(valmo::IsOutlier(0.0, 0.0));
}

// The degree steps up at three and at five points and stays at 3 from there. One point still gives
// degree 1, which the fit itself then refuses.
TEST(LeastSquaresFit, DefaultDegreeFollowsThePointCount)
{
    const std::pair<int, int> table[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {12, 3}};
    for (const auto& [count, degree] : table)
        EXPECT_EQ(valmo::DefaultFitDegree(count), degree) << count;
}

TEST(LeastSquaresFit, NeedsDegreePlusOneDistinctColumns)
{
    // Three points but only two different columns, 10 and 50: enough for a straight line, not for
    // a parabola.
    const std::vector<CalPoint> repeated{{10.0, 400.0}, {10.0, 400.5}, {50.0, 420.0}};
    EXPECT_FALSE(valmo::FitPolynomial(repeated, 2));
    EXPECT_TRUE(valmo::FitPolynomial(repeated, 1));
    EXPECT_FALSE(valmo::FitPolynomial({{10.0, 400.0}}, 1));
    // Five different columns would satisfy the count for degree 4, so what is refused here is the
    // degree itself.
    EXPECT_FALSE(valmo::FitPolynomial({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 4));
}

// The result is a direction: 1 for rising, -1 for falling, and 0 when the scale turns within the
// range.
TEST(LeastSquaresFit, MonotonyOverTheStrip)
{
    valmo::Polynomial rising{{400.0, 100.0}, 500.0, 500.0};
    EXPECT_EQ(valmo::Monotony(rising, 0, 1000), 1);
    valmo::Polynomial falling{{400.0, -100.0}, 500.0, 500.0};
    EXPECT_EQ(valmo::Monotony(falling, 0, 1000), -1);
    // A parabola with its vertex inside the strip.
    valmo::Polynomial turning{{400.0, 0.0, 50.0}, 500.0, 500.0};
    EXPECT_EQ(valmo::Monotony(turning, 0, 1000), 0);
}

// ---------------------------------------------------------------------------
// The least-squares mode of the generation

class LeastSquaresGeneration : public ::testing::Test {
protected:
    // The generation writes its results to globals such as CalCurve, CalPixels and CalPointCount,
    // so each test starts from a reset state.
    void SetUp() override { ResetSharedState(); }
    void TearDown() override { ResetSharedState(); }

    // Builds rows from text, as the table holds them, so that number parsing is part of what is
    // tested.
    static std::vector<CalTableRow> Rows(std::initializer_list<std::pair<const char*, const char*>> cells)
    {
        std::vector<CalTableRow> rows;
        for (const auto& c : cells)
            rows.push_back({QString::fromUtf8(c.first), QString::fromUtf8(c.second)});
        return rows;
    }

    // Degree 0 lets the generation choose by point count, for example 2 for three rows.
    static CalibrationResult Fit(const std::vector<CalTableRow>& rows, int degree = 0, int width = 1000)
    {
        return GenerateCalibration(rows, 401, 851, width, CurveSettings{CurveMode::LeastSquares, degree});
    }
};

TEST_F(LeastSquaresGeneration, QuadraticThroughThreePointsCoversTheWholeStrip)
{
    const auto nm = [](double x) { return 380.0 + 0.30 * x + 0.00015 * x * x; };
    std::vector<CalTableRow> rows;
    // The wavelengths are rounded to six decimals on their way through text, which is why the
    // checks below allow 1e-5 rather than 1e-9.
    for (double c : {187.25, 512.5, 903.75})
        rows.push_back({QString::number(c, 'f', 2), QString::number(nm(c), 'f', 6)});
    const auto r = Fit(rows);
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_EQ(r.degree, 2);
    ASSERT_EQ(r.residuals.size(), 3u);
    EXPECT_LT(r.rms, 1e-5);
    // Not pinned to LowNm / HighNm: the polynomial runs to the three extra entries.
    for (int x : {0, 1, 500, 999, 1000, 1001, 1002})
        EXPECT_NEAR(CalCurve[x], nm(x), 1e-5) << x;
    // Entry 1002, the width plus 2, is the last one written; the next still holds the zero from
    // the reset.
    EXPECT_EQ(CalCurve[1003], 0.0);
    EXPECT_EQ(CalPointCount, 3);
    // CalPixels is filled from index 1, with the fractional columns rounded to whole pixels:
    // 187.25 becomes 187 and 903.75 becomes 904.
    EXPECT_EQ(CalPixels[1], 187);
    EXPECT_EQ(CalPixels[2], 512);  // halves to even
    EXPECT_EQ(CalPixels[3], 904);
}

TEST_F(LeastSquaresGeneration, FractionalPixelsOnlyInTheFitMode)
{
    const auto rows = Rows({{"231.38", "435.83"}, {"500", "546.07"}, {"700,5", "611.6"}});
    EXPECT_TRUE(Fit(rows).ok());
    // A decimal comma is accepted and comes back in the returned row as a point.
    EXPECT_EQ(Fit(rows).rows[2].pixel, QStringLiteral("700.5"));
    // Both pinned modes take whole pixels only, so they already stop at the first row, index 0,
    // and quote it in the message.
    for (bool smooth : {false, true}) {
        const auto r = GenerateCalibration(rows, 401, 851, 1000, smooth);
        EXPECT_EQ(r.outcome, CalibrationOutcome::IncorrectData) << smooth;
        EXPECT_EQ(r.invalidRow, 0);
        EXPECT_EQ(r.message, QStringLiteral("Incorrect data: 231.38 435.83\n\n Calibration Aborted!"));
    }
}

TEST_F(LeastSquaresGeneration, RefusalsLeaveTheCurveAlone)
{
    // A ramp with a different value in every entry, so that an overwritten entry shows: 500 at
    // index 0, 1502 at index 1002.
    for (std::size_t i = 0; i < CalCurve.size(); ++i)
        CalCurve[i] = 500.0 + static_cast<double>(i);
    // No successful fit can leave a count of 1, as even a straight line needs two points.
    CalPointCount = 1;
    struct Case {
        const char* name;
        std::vector<CalTableRow> rows;
        int degree;
        CalibrationOutcome outcome;
        QString message;
    };
    // The message counts different pixels, not rows: three rows with pixel 10 twice are reported
    // as 2 given. In the turning case the parabola peaks at column 500, midway between two equal
    // wavelengths.
    const Case cases[] = {
        {"two points for degree 2", Rows({{"10", "400"}, {"500", "600"}}), 2, CalibrationOutcome::TooFewPoints,
         "Too few points: a curve of degree 2 needs 3 points at different pixels, 2 given.\n\n Calibration Aborted!"},
        {"one point, default degree", Rows({{"10", "400"}}), 0, CalibrationOutcome::TooFewPoints,
         "Too few points: a curve of degree 1 needs 2 points at different pixels, 1 given.\n\n Calibration Aborted!"},
        {"same pixel twice", Rows({{"10", "400"}, {"10", "401"}, {"20", "410"}}), 2,
         CalibrationOutcome::TooFewPoints,
         "Too few points: a curve of degree 2 needs 3 points at different pixels, 2 given.\n\n Calibration Aborted!"},
        {"turns inside the strip", Rows({{"100", "500"}, {"500", "600"}, {"900", "500"}}), 0,
         CalibrationOutcome::NotMonotonic, NotMonotonicMessage},
        {"negative pixel", Rows({{"-3.5", "400"}, {"500", "600"}}), 0, CalibrationOutcome::IncorrectData,
         "Incorrect data: -3.5 400\n\n Calibration Aborted!"},
        {"beyond 3000", Rows({{"10", "400"}, {"3000.5", "600"}}), 0, CalibrationOutcome::TooManyPixels,
         TooManyPixelsMessage},
    };
    for (const Case& c : cases) {
        const auto r = Fit(c.rows, c.degree);
        EXPECT_EQ(r.outcome, c.outcome) << c.name;
        EXPECT_EQ(r.message, c.message) << c.name;
        // The pixel limit is the one refusal reported without the error icon.
        EXPECT_EQ(r.errorIcon, c.outcome != CalibrationOutcome::TooManyPixels) << c.name;
        // The size is the 3000-pixel limit plus the three extra entries; checking it first keeps
        // the indexing below in range.
        ASSERT_EQ(CalCurve.size(), 3003u);
        EXPECT_EQ(CalCurve[0], 500.0) << c.name;
        EXPECT_EQ(CalCurve[1002], 1502.0) << c.name;
        EXPECT_EQ(CalPointCount, 1) << c.name;
    }
}

TEST_F(LeastSquaresGeneration, FallingScaleOfAFlippedStripIsAccepted)
{
    // The slope steepens from -0.375 to -0.45 nm per column between the two halves, so the fitted
    // parabola falls over the whole strip and does not turn.
    const auto r = Fit(Rows({{"100", "750"}, {"500", "600"}, {"900", "420"}}));
    ASSERT_TRUE(r.ok()) << r.message.toStdString();
    EXPECT_GT(CalCurve[0], CalCurve[1000]);
}

TEST_F(LeastSquaresGeneration, SwitchesSelectTheMode)
{
    QAction smooth;
    QAction fit;
    smooth.setCheckable(true);
    fit.setCheckable(true);
    // The settings are read from the check state of the actions that Menus points to, so the test
    // puts its own in place.
    Menus.smoothmn = &smooth;
    Menus.leastsquaresmn = &fit;
    CalFitDegree = 3;
    EXPECT_EQ(CurrentCurveSettings().mode, CurveMode::Straight);
    smooth.setChecked(true);
    EXPECT_EQ(CurrentCurveSettings().mode, CurveMode::Smooth);
    // The smooth action is still checked here, which shows that least squares takes precedence
    // when both are on.
    fit.setChecked(true);
    EXPECT_EQ(CurrentCurveSettings().mode, CurveMode::LeastSquares);
    EXPECT_EQ(CurrentCurveSettings().degree, 3);
}

}  // namespace
