#include "alignment/rowshift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace valmo;

namespace {

// The tilt whose tangent is t.
double TiltOf(double t)
{
    return std::atan(t) * 180.0 / std::numbers::pi;
}

}  // namespace

// Five rows leaning 0.1 column per row: shifts -0.2 .. 0.2 in 1/64 of a
// column, the whole part always the one below (so the weight is never
// negative).
TEST(RowShiftPlan, WholeColumnsAndWeightsPerRow)
{
    const RowShiftPlan plan = PlanRowShifts(TLineShape{TiltOf(0.1), 0.0}, 5);
    ASSERT_EQ(plan.rows, 5);
    const RowShift expected[] = {{-1, 51}, {-1, 58}, {0, 0}, {0, 6}, {0, 13}};
    for (int j = 0; j < 5; ++j)
        EXPECT_EQ(plan.shift[static_cast<std::size_t>(j)], expected[j]) << "row " << j;
    EXPECT_FALSE(plan.IsIdentity());

    // Four rows bowing: v = -1.5, -0.5, 0.5, 1.5 and 0.2 column per row
    // squared give 0.45, 0.05, 0.05, 0.45 (in 64ths 28.8 -> 29 and 3.2 -> 3).
    const RowShiftPlan bow = PlanRowShifts(TLineShape{0.0, 0.2}, 4);
    const RowShift bowed[] = {{0, 29}, {0, 3}, {0, 3}, {0, 29}};
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(bow.shift[static_cast<std::size_t>(j)], bowed[j]) << "row " << j;
}

// Every row of tall strips of many shapes is read within half a 64th of a
// column of where its line is.
TEST(RowShiftPlan, FollowsTheShapeOnEveryRow)
{
    for (int rows : {1, 2, 7, 50}) {
        for (double tilt : {-9.0, -3.0, -0.4, 0.0, 1.0, 5.5}) {
            for (double smile : {-3.0, 0.0, 0.5, 2.0}) {
                const TLineShape shape{tilt, CurvatureForSmile(smile, rows)};
                const RowShiftPlan plan = PlanRowShifts(shape, rows);
                ASSERT_EQ(plan.rows, rows);
                for (int j = 0; j < rows; ++j) {
                    const RowShift& r = plan.shift[static_cast<std::size_t>(j)];
                    ASSERT_GE(r.weight, 0);
                    ASSERT_LT(r.weight, RowShiftWeightOne);
                    const double planned = r.offset + static_cast<double>(r.weight) / RowShiftWeightOne;
                    ASSERT_NEAR(planned, LineShift(shape, j - (rows - 1) / 2.0), 0.5 / RowShiftWeightOne + 1e-12)
                        << rows << " rows, tilt " << tilt << ", smile " << smile << ", row " << j;
                }
            }
        }
    }
}

TEST(RowShiftPlan, LevelStraightLinesMoveNoRow)
{
    EXPECT_TRUE(PlanRowShifts(TLineShape{}, 50).IsIdentity());
    // Less than half a 64th at the strip's ends.
    EXPECT_TRUE(PlanRowShifts(TLineShape{TiltOf(0.007 / 24.5), 0.0}, 50).IsIdentity());
    EXPECT_FALSE(PlanRowShifts(TLineShape{TiltOf(0.009 / 24.5), 0.0}, 50).IsIdentity());
    EXPECT_TRUE(PlanRowShifts(TLineShape{30.0, 1.0}, 1).IsIdentity());  // one row is its own middle
    EXPECT_EQ(PlanRowShifts(TLineShape{30.0, 1.0}, 0).rows, 0);
}

TEST(RowShiftPlan, LimitsShiftsAndRows)
{
    const RowShiftPlan steep = PlanRowShifts(TLineShape{80.0, 0.0}, 50);
    EXPECT_EQ(steep.shift[0], (RowShift{-MaxRowShift, 0}));
    EXPECT_EQ(steep.shift[49], (RowShift{MaxRowShift, 0}));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(PlanRowShifts(TLineShape{nan, nan}, 20).IsIdentity());
    EXPECT_EQ(PlanRowShifts(TLineShape{1.0, 0.0}, 80).rows, StripMaxHeight);
}

TEST(RowShiftPlan, SmileAtTheStripEnds)
{
    EXPECT_DOUBLE_EQ(SmileAtEnds(TLineShape{0.0, 0.002}, 51), 0.002 * 25 * 25);
    EXPECT_DOUBLE_EQ(SmileAtEnds(TLineShape{2.0, CurvatureForSmile(0.5, 50)}, 50), 0.5);
    EXPECT_DOUBLE_EQ(LineShift(TLineShape{0.0, CurvatureForSmile(0.5, 50)}, -24.5), 0.5);
    EXPECT_EQ(SmileAtEnds(TLineShape{0.0, 1.0}, 1), 0.0);
    EXPECT_EQ(CurvatureForSmile(1.0, 1), 0.0);

    EXPECT_TRUE(IsStraightenable(TLineShape{MaxLineTiltDegrees, CurvatureForSmile(MaxLineSmileColumns, 50)}, 50));
    EXPECT_FALSE(IsStraightenable(TLineShape{-MaxLineTiltDegrees - 0.01, 0.0}, 50));
    EXPECT_FALSE(IsStraightenable(TLineShape{0.0, CurvatureForSmile(-MaxLineSmileColumns - 0.01, 50)}, 50));
    EXPECT_FALSE(IsStraightenable(TLineShape{std::numeric_limits<double>::infinity(), 0.0}, 50));
}
