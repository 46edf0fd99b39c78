/*
 * Turns a tilt and a curvature into per-row read positions and bounds the shapes accepted for it.
 * PlanRowShifts evaluates LineShift at each row's distance from the middle row and splits the
 * result into offset and weight. SmileAtEnds and CurvatureForSmile undo each other for two or more
 * rows.
 */
#include "rowshift.h"

#include "shared/rounding.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace valmo {

bool RowShiftPlan::IsIdentity() const
{
    for (int j = 0; j < rows; ++j)
        if (shift[static_cast<std::size_t>(j)] != RowShift{})
            return false;
    return true;
}

double LineShift(const TLineShape& shape, double v)
{
    return std::tan(shape.TiltDegrees * std::numbers::pi / 180.0) * v + shape.Curvature * v * v;
}

RowShiftPlan PlanRowShifts(const TLineShape& shape, int rows)
{
    RowShiftPlan plan;
    plan.rows = std::clamp(rows, 0, StripMaxHeight);
    // Taken from the uncapped row count, so a strip taller than StripMaxHeight keeps its true
    // middle.
    const double middle = (rows - 1) / 2.0;
    for (int j = 0; j < plan.rows; ++j) {
        double s = LineShift(shape, j - middle);
        if (!std::isfinite(s))
            s = 0.0;
        s = std::clamp(s, -static_cast<double>(MaxRowShift), static_cast<double>(MaxRowShift));
        // In 1/64 columns: the whole part is the offset, the rest the weight
        // of the second tap.
        const std::int64_t steps = Round64(s * RowShiftWeightOne);
        // Rounds down, not toward zero, so the weight stays in 0 .. 63: s = -0.25 gives steps =
        // -16, whole = -1 and weight = 48.
        const std::int64_t whole = steps >= 0 ? steps / RowShiftWeightOne : -((-steps + RowShiftWeightOne - 1) / RowShiftWeightOne);
        RowShift& r = plan.shift[static_cast<std::size_t>(j)];
        r.offset = static_cast<int>(whole);
        r.weight = static_cast<int>(steps - whole * RowShiftWeightOne);
    }
    return plan;
}

double SmileAtEnds(const TLineShape& shape, int rows)
{
    if (rows < 2)
        return 0.0;
    const double half = (rows - 1) / 2.0;
    return shape.Curvature * half * half;
}

double CurvatureForSmile(double smileColumns, int rows)
{
    if (rows < 2)
        return 0.0;
    const double half = (rows - 1) / 2.0;
    return smileColumns / (half * half);
}

bool IsStraightenable(const TLineShape& shape, int rows)
{
    // Tested first because SmileAtEnds returns 0 below two rows, which would hide a non-finite
    // curvature.
    if (!std::isfinite(shape.TiltDegrees) || !std::isfinite(shape.Curvature))
        return false;
    return std::abs(shape.TiltDegrees) <= MaxLineTiltDegrees &&
           std::abs(SmileAtEnds(shape, rows)) <= MaxLineSmileColumns;
}

}  // namespace valmo
