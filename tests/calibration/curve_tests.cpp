/*
 * Runs GenerateCalibration on small tables of pixel and wavelength texts and checks both the
 * result it returns and the shared state it writes: CalCurve, CalPixels and CalPointCount. A
 * successful run builds the curve in pieces: from LowNm at column 0 to the first point, from point
 * to point, then a tail up to HighNm at the last strip column and three more entries of HighNm.
 * Tests of refused input first plant a known earlier curve and then check what is left of it.
 * Because this state is global, the fixture resets it around each of its tests.
 */
#include "calibration/curve.h"

#include "shared/konstatyapremenne.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class CalibrationCurve : public ::testing::Test {
protected:
    // The reset before the test removes whatever ran earlier in the process, and the one in
    // TearDown keeps this test's curve from reaching later tests.
    void SetUp() override { ResetSharedState(); }
    void TearDown() override { ResetSharedState(); }

    // Cells stay as text because reading and cleaning them is part of what GenerateCalibration is
    // tested for.
    static std::vector<CalTableRow> Rows(std::initializer_list<std::pair<const char*, const char*>> cells)
    {
        std::vector<CalTableRow> rows;
        for (const auto& c : cells)
            rows.push_back({QString::fromUtf8(c.first), QString::fromUtf8(c.second)});
        return rows;
    }

    // Puts a recognisable earlier curve in place.
    static void EarlierCurve()
    {
        // Each entry gets its own nonzero value, so clearing, shifting or partly overwriting the
        // table shows up.
        for (std::size_t i = 0; i < CalCurve.size(); ++i)
            CalCurve[i] = 500.0 + static_cast<double>(i);
        CalPixels[1] = 77;
        CalPointCount = 1;
    }

    // The planted values must have been set by EarlierCurve in the same test. A failing ASSERT
    // leaves only this helper, and the calling test carries on.
    static void ExpectEarlierCurve()
    {
        ASSERT_EQ(CalCurve.size(), 3003u);
        for (std::size_t i = 0; i < CalCurve.size(); ++i)
            ASSERT_EQ(CalCurve[i], 500.0 + static_cast<double>(i)) << i;
        EXPECT_EQ(CalPixels[1], 77);
        EXPECT_EQ(CalPointCount, 1);
    }
};

TEST_F(CalibrationCurve, WorkedExampleStraight)
{
    // With a strip of 100 columns the pieces are (0, 401) to (10, 400), then (24, 424), then the
    // tail to (99, 851).
    const auto r = GenerateCalibration(Rows({{"10", "400"}, {"24", "424"}}), 401, 851, 100, false);
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_EQ(r.invalidRow, -1);
    ASSERT_EQ(CalCurve.size(), 3003u);

    EXPECT_EQ(CalCurve[0], 401.0);
    for (int x = 1; x <= 10; ++x)
        EXPECT_NEAR(CalCurve[x], 401.0 - 0.1 * x, 1e-9) << x;
    EXPECT_EQ(CalCurve[10], 400.0);
    for (int x = 11; x <= 24; ++x)
        EXPECT_NEAR(CalCurve[x], 400.0 + (x - 10) * 24.0 / 14.0, 1e-9) << x;
    EXPECT_EQ(CalCurve[24], 424.0);
    // The tail spans 99 - 24 = 75 columns, so each step is 427 / 75, about 5.69 nm. Checking
    // differences proves the slope, and the next check pins its end.
    for (int x = 25; x <= 99; ++x)
        EXPECT_NEAR(CalCurve[x] - CalCurve[x - 1], (851.0 - 424.0) / 75.0, 1e-9) << x;
    EXPECT_NEAR(CalCurve[99], 851.0, 1e-9);
    // The three entries from width to width + 2 hold HighNm itself, and the table is zero after
    // them.
    for (int x = 100; x <= 102; ++x)
        EXPECT_EQ(CalCurve[x], 851.0) << x;
    for (int x = 103; x < 3003; ++x)
        ASSERT_EQ(CalCurve[x], 0.0) << x;

    // Points are recorded from index 1, and entry 0 stays 0.
    EXPECT_EQ(CalPixels[0], 0);
    EXPECT_EQ(CalPixels[1], 10);
    EXPECT_EQ(CalPixels[2], 24);
    EXPECT_EQ(CalPointCount, 2);
}

TEST_F(CalibrationCurve, SharedStateVariantReadsLowHighWidthAndSmooth)
{
    LowNm = 401;
    HighNm = 851;
    StripWidth = 100;
    ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"24", "424"}})).ok());
    EXPECT_EQ(CalCurve[0], 401.0);
    EXPECT_NEAR(CalCurve[5], 400.5, 1e-9);  // straight: Menus.smoothmn is not registered
    // Index 102 is StripWidth + 2, so this value is right only if both StripWidth and HighNm were
    // taken from the shared state.
    EXPECT_EQ(CalCurve[102], 851.0);
}

TEST_F(CalibrationCurve, CleaningAndRejectedRows)
{
    struct Case {
        const char* name;
        std::vector<CalTableRow> in;
        CalibrationOutcome outcome;
        // The rows as handed back after cleaning. Commas become points in both columns, even when
        // the row is then refused, and rows with an empty cell are gone.
        std::vector<CalTableRow> cleaned;
        // Zero-based index of the refused row, or -1 when no single row is to blame, which
        // includes the case of no rows at all.
        int invalidRow;
        const char* message;
    };
    // Wavelengths of 0.99 and 100000.5 are refused while 100000 is accepted. In the row 0 / 0 it
    // is the wavelength that fails, because pixel 0 is a valid point, as SegmentEdgeCases shows.
    const Case cases[] = {
        {"decimal comma in nm is rewritten and read",
         Rows({{"5", "400"}, {"20", "412,5"}}), CalibrationOutcome::Generated,
         Rows({{"5", "400"}, {"20", "412.5"}}), -1, ""},
        {"decimal comma in pixel is not an integer",
         Rows({{"5", "400"}, {"12,5", "410"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "400"}, {"12.5", "410"}}), 1, "Incorrect data: 12.5 410\n\n Calibration Aborted!"},
        {"rows with an empty cell are removed",
         Rows({{"5", "400"}, {"", "405"}, {"7", ""}, {"", ""}, {"20", "420"}}), CalibrationOutcome::Generated,
         Rows({{"5", "400"}, {"20", "420"}}), -1, ""},
        {"inserted row 0 / 0 is rejected",
         Rows({{"5", "400"}, {"0", "0"}, {"20", "420"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "400"}, {"0", "0"}, {"20", "420"}}), 1, "Incorrect data: 0 0\n\n Calibration Aborted!"},
        {"wavelength just below 1",
         Rows({{"5", "0.99"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "0.99"}}), 0, "Incorrect data: 5 0.99\n\n Calibration Aborted!"},
        {"negative pixel",
         Rows({{"-5", "400"}}), CalibrationOutcome::IncorrectData,
         Rows({{"-5", "400"}}), 0, "Incorrect data: -5 400\n\n Calibration Aborted!"},
        {"text in a cell",
         Rows({{"5", "abc"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "abc"}}), 0, "Incorrect data: 5 abc\n\n Calibration Aborted!"},
        {"infinite wavelength is not a number here",
         Rows({{"5", "inf"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "inf"}}), 0, "Incorrect data: 5 inf\n\n Calibration Aborted!"},
        {"nan wavelength",
         Rows({{"5", "nan"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "nan"}}), 0, "Incorrect data: 5 nan\n\n Calibration Aborted!"},
        {"wavelength far beyond any spectrum",
         Rows({{"5", "400"}, {"20", "3000000000"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "400"}, {"20", "3000000000"}}), 1, "Incorrect data: 20 3000000000\n\n Calibration Aborted!"},
        {"wavelength just above 100000",
         Rows({{"5", "100000.5"}}), CalibrationOutcome::IncorrectData,
         Rows({{"5", "100000.5"}}), 0, "Incorrect data: 5 100000.5\n\n Calibration Aborted!"},
        {"wavelength of 100000 is still taken",
         Rows({{"5", "400"}, {"20", "100000"}}), CalibrationOutcome::Generated,
         Rows({{"5", "400"}, {"20", "100000"}}), -1, ""},
        {"no row at all",
         Rows({}), CalibrationOutcome::NoPoints, Rows({}), -1, "Incorrect data:  \n\n Calibration Aborted!"},
        {"no row left after cleaning",
         Rows({{"", "400"}, {"5", ""}}), CalibrationOutcome::NoPoints, Rows({}), -1,
         "Incorrect data:  \n\n Calibration Aborted!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Planted anew for each case, since a generated case replaces the curve and the next
        // refused one needs it intact.
        EarlierCurve();
        const auto r = GenerateCalibration(c.in, 401, 851, 100, false);
        EXPECT_EQ(r.outcome, c.outcome);
        ASSERT_EQ(r.rows.size(), c.cleaned.size());
        for (std::size_t i = 0; i < r.rows.size(); ++i) {
            EXPECT_EQ(r.rows[i].pixel, c.cleaned[i].pixel) << i;
            EXPECT_EQ(r.rows[i].nm, c.cleaned[i].nm) << i;
        }
        EXPECT_EQ(r.invalidRow, c.invalidRow);
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
        if (c.outcome == CalibrationOutcome::Generated) {
            EXPECT_FALSE(r.errorIcon);
            // Entry 0 becomes LowNm, 401 here, so it can no longer hold the planted 500.
            EXPECT_NE(CalCurve[0], 500.0);
        } else {
            EXPECT_TRUE(r.errorIcon);
            ExpectEarlierCurve();
        }
    }
    // The rewritten comma is read as 12.5 nm above 400: the point lands exactly.
    GenerateCalibration(Rows({{"5", "400"}, {"20", "412,5"}}), 401, 851, 100, false);
    EXPECT_EQ(CalCurve[20], 412.5);
}

// Unlike a refused row, this outcome clears the curve to zeros but leaves the recorded points as
// they were. The limit of 3000 does not depend on the strip width, which is 1280 here. The second
// value is the largest 32-bit int, where adding even 1 to the pixel would overflow.
TEST_F(CalibrationCurve, PixelAt3000OrBeyondLeavesTableZero)
{
    for (const char* pixel : {"3000", "2147483647"}) {
        SCOPED_TRACE(pixel);
        EarlierCurve();
        const auto r = GenerateCalibration(Rows({{"10", "400"}, {pixel, "800"}}), 401, 851, 1280, false);
        EXPECT_EQ(r.outcome, CalibrationOutcome::TooManyPixels);
        EXPECT_EQ(r.message, QStringLiteral("Too many pixels. Calibration Failed."));
        EXPECT_FALSE(r.errorIcon);
        ASSERT_EQ(CalCurve.size(), 3003u);
        for (double v : CalCurve)
            ASSERT_EQ(v, 0.0);
        EXPECT_EQ(CalPixels[1], 77);
        EXPECT_EQ(CalPointCount, 1);
    }
    // 2999 is still a point.
    EXPECT_TRUE(GenerateCalibration(Rows({{"2999", "800"}}), 401, 851, 1280, false).ok());
}

TEST_F(CalibrationCurve, SegmentEdgeCases)
{
    {
        SCOPED_TRACE("point at pixel 0: entry 0 keeps LowNm, next segment starts at (0, smallest nm)");
        // The segment runs from (0, 390) to (10, 400), 1 nm per column, so column 1 is 391
        // although column 0 still shows 401.
        ASSERT_TRUE(GenerateCalibration(Rows({{"0", "390"}, {"10", "400"}}), 401, 851, 100, false).ok());
        EXPECT_EQ(CalCurve[0], 401.0);
        EXPECT_NEAR(CalCurve[1], 391.0, 1e-9);
        EXPECT_EQ(CalCurve[10], 400.0);
    }
    {
        SCOPED_TRACE("a row not right of the previous writes nothing; the next starts from it");
        ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"20", "420"}, {"15", "430"}, {"25", "440"}}), 401,
                                        851, 100, false)
                        .ok());
        EXPECT_EQ(CalCurve[15], 410.0);  // from (10, 400) to (20, 420); the row at 15 wrote nothing
        // The next segment starts from (15, 430) and overwrites 16..25.
        for (int x = 16; x <= 25; ++x)
            EXPECT_NEAR(CalCurve[x], 430.0 + (x - 15), 1e-9) << x;
        EXPECT_EQ(CalCurve[25], 440.0);
        // The row at 15 counts as a point and keeps its place in CalPixels, even though it wrote
        // no part of the curve.
        EXPECT_EQ(CalPointCount, 4);
        EXPECT_EQ(CalPixels[3], 15);
    }
    {
        SCOPED_TRACE("last point at the last column: no tail, HighNm after the strip");
        // The last point already sits at column width - 1, so a tail would have length 0 and its
        // slope a zero divisor. Column 99 therefore keeps 800 and does not reach 851.
        ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"99", "800"}}), 401, 851, 100, false).ok());
        EXPECT_EQ(CalCurve[99], 800.0);
        for (int x = 100; x <= 102; ++x)
            EXPECT_EQ(CalCurve[x], 851.0) << x;
    }
    {
        SCOPED_TRACE("last point beyond the strip: its segment runs on, HighNm after the strip");
        ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"150", "800"}}), 401, 851, 100, false).ok());
        // The slope is 400 / 140 nm per column, which gives about 654.29 at column 99. The HighNm
        // entries at 100 to 102 replace part of this segment, so they have to be written after it.
        EXPECT_NEAR(CalCurve[99], 400.0 + 89.0 * 400.0 / 140.0, 1e-9);
        for (int x = 100; x <= 102; ++x)
            EXPECT_EQ(CalCurve[x], 851.0) << x;
        EXPECT_EQ(CalCurve[150], 800.0);
    }
    {
        SCOPED_TRACE("the first segment goes to the smallest pixel and wavelength, not to row 1");
        // Rows are taken in the order given and are not sorted. The start at (10, 410) lies left
        // of row 1, so row 1 is drawn first, but the tail from row 2 then overwrites it: column 20
        // ends near 459.55 and not at 420.
        ASSERT_TRUE(GenerateCalibration(Rows({{"20", "420"}, {"10", "410"}}), 401, 851, 100, false).ok());
        EXPECT_EQ(CalCurve[10], 410.0);
        // Row 2 starts from (10, 410) and ends there; the tail runs from it.
        EXPECT_NEAR(CalCurve[20], 410.0 + 10.0 * (851.0 - 410.0) / 89.0, 1e-9);
        EXPECT_EQ(CalPixels[1], 20);
        EXPECT_EQ(CalPixels[2], 10);
    }
}

TEST_F(CalibrationCurve, AscendingPointsAreReproducedExactly)
{
    const auto rows = Rows({{"3", "405.5"}, {"40", "436.25"}, {"77", "546.1"}, {"150", "611.75"}, {"300", "700"}});
    for (bool smooth : {false, true}) {
        SCOPED_TRACE(smooth ? "smooth" : "straight");
        ASSERT_TRUE(GenerateCalibration(rows, 400, 850, 640, smooth).ok());
        EXPECT_DOUBLE_EQ(CalCurve[3], 405.5);
        EXPECT_DOUBLE_EQ(CalCurve[40], 436.25);
        EXPECT_DOUBLE_EQ(CalCurve[77], 546.1);
        EXPECT_DOUBLE_EQ(CalCurve[150], 611.75);
        EXPECT_DOUBLE_EQ(CalCurve[300], 700.0);
        EXPECT_NEAR(CalCurve[639], 850.0, 1e-9);
        EXPECT_EQ(CalCurve[640], 850.0);
        EXPECT_EQ(CalCurve[642], 850.0);
        // LowNm is below the first point and HighNm above the last, so with ascending rows no
        // piece may fall or stay level in either form.
        for (int x = 1; x < 640; ++x)
            ASSERT_GT(CalCurve[x], CalCurve[x - 1]) << x;  // rising everywhere after column 0
    }
}

TEST_F(CalibrationCurve, SmoothFormFlattensNearPoints)
{
    ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"110", "500"}}), 400, 850, 300, true).ok());
    // Between the points the straight slope is 1 nm per column.
    const double nearPoint = CalCurve[11] - CalCurve[10];
    // The cosine part is flat at the points and steepest halfway. The first step is therefore
    // about 0.61 nm and the middle one about 1.23 nm, against 1 nm for the straight form.
    const double midway = CalCurve[61] - CalCurve[60];
    EXPECT_LT(nearPoint, 1.0);
    EXPECT_GT(midway, 1.0);
    // 0.4 x cosine + 0.6 x straight at t = 0.25.
    const double t = 0.25;
    EXPECT_NEAR(CalCurve[35], 400.0 + 0.4 * CosineInterpolate(0.0, 100.0, t) + 0.6 * 100.0 * t, 1e-9);
    EXPECT_NEAR(CalCurve[299], 850.0, 1e-9);  // the smooth tail ends at HighNm
}

// The weight of the second value is (1 - cos(pi t)) / 2: 0 at the start, one half in the middle
// and 1 at the end. At t = 0.25 it is about 0.146, below the 0.25 of a straight line.
TEST(CosineInterpolateTest, Values)
{
    EXPECT_DOUBLE_EQ(CosineInterpolate(2.0, 10.0, 0.0), 2.0);
    EXPECT_DOUBLE_EQ(CosineInterpolate(2.0, 10.0, 1.0), 10.0);
    EXPECT_NEAR(CosineInterpolate(2.0, 10.0, 0.5), 6.0, 1e-12);
    EXPECT_NEAR(CosineInterpolate(0.0, 1.0, 0.25), (1 - std::cos(0.25 * 3.141592653589793)) * 0.5, 1e-15);
}

TEST_F(CalibrationCurve, MorePointsThanCalPixelsHolds)
{
    std::vector<CalTableRow> rows;
    for (int i = 1; i <= 60; ++i)
        rows.push_back({QString::number(i * 10), QString::number(400 + i * 5)});
    ASSERT_TRUE(GenerateCalibration(rows, 400, 850, 1280, false).ok());
    // CalPixels has room for points 1 to 52, so the count stops there and the last recorded pixel
    // is 52 * 10 = 520. The curve is built from all 60 rows.
    EXPECT_EQ(CalPointCount, 52);
    EXPECT_EQ(CalPixels[52], 520);
    EXPECT_EQ(CalCurve[600], 700.0);  // the curve still goes through point 60
}

TEST_F(CalibrationCurve, StripWiderThanDefaultTable)
{
    ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}, {"2000", "700"}}), 400, 850, 3500, false).ok());
    // The table grows to width + 3 entries, which leaves room for the HighNm values at 3500 to
    // 3502. The points themselves stay below the pixel limit of 3000.
    ASSERT_EQ(CalCurve.size(), 3503u);
    EXPECT_NEAR(CalCurve[3499], 850.0, 1e-9);
    EXPECT_EQ(CalCurve[3500], 850.0);
    EXPECT_EQ(CalCurve[3502], 850.0);
}

TEST_F(CalibrationCurve, NoStripYet)
{
    // Before the first strip computation the width is 0: no tail, no division.
    ASSERT_TRUE(GenerateCalibration(Rows({{"10", "400"}}), 401, 851, 0, false).ok());
    // With width 0 the three HighNm entries fall on 0 to 2 and replace the LowNm first written at
    // column 0. The segment to the point at 10 is still there beyond them.
    EXPECT_EQ(CalCurve[0], 851.0);
    EXPECT_EQ(CalCurve[2], 851.0);
    EXPECT_EQ(CalCurve[10], 400.0);
    for (double v : CalCurve)
        ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
