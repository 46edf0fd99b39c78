#pragma once
// The strip rows shifted back along the lines' shape (TLineShape): for each
// strip row a whole-column offset and a linear-interpolation weight, worked
// out once per shape and strip height, so that summing a row shifted costs
// two taps per value.
#include "shared/konstatyapremenne.h"

#include <array>

namespace valmo {

// The two taps' weights add up to this.
inline constexpr int RowShiftWeightOne = 64;
// No row is shifted by more columns than this; the shapes the measurement
// accepts stay well inside it.
inline constexpr int MaxRowShift = 16;
// Tilt and smile beyond these are not lines worth straightening: a camera
// turned this far is turned back instead.
inline constexpr double MaxLineTiltDegrees = 10.0;
inline constexpr double MaxLineSmileColumns = 8.0;

// Strip row j shifted back: its value at strip column k is
//   ((RowShiftWeightOne - weight) * row[k + offset] + weight * row[k + offset + 1]) / RowShiftWeightOne
// with row[] the row's pixels (one channel), k + offset counted from the
// strip's first column.
struct RowShift {
    int offset = 0;
    int weight = 0;  // 0 .. RowShiftWeightOne - 1
    bool operator==(const RowShift&) const = default;
};

struct RowShiftPlan {
    int rows = 0;  // strip rows planned, 0 .. StripMaxHeight
    std::array<RowShift, StripMaxHeight> shift{};

    // Every row is taken as it is.
    bool IsIdentity() const;
    bool operator==(const RowShiftPlan&) const = default;
};

// Where the line that crosses the strip's middle row at column 0 lies v rows
// below that row (v negative above it), in columns.
double LineShift(const TLineShape& shape, double v);

// The plan for a strip of `rows` rows (rows above StripMaxHeight are not
// planned): row j is read at its own shift LineShift(shape, j - (rows - 1) / 2),
// rounded to 1/RowShiftWeightOne of a column (halves to even) and limited to
// +-MaxRowShift, so that every line comes back to where the middle row has it.
RowShiftPlan PlanRowShifts(const TLineShape& shape, int rows);

// The smile at the ends of a strip of `rows` rows: the curvature's share of a
// line's displacement in the first and last row, in columns.
double SmileAtEnds(const TLineShape& shape, int rows);
// The curvature that gives `smileColumns` at the ends of a strip of `rows`
// rows (0 for fewer than 2 rows).
double CurvatureForSmile(double smileColumns, int rows);

// Tilt and smile (at the ends of a strip of `rows` rows) within the limits
// above, and finite.
bool IsStraightenable(const TLineShape& shape, int rows);

}  // namespace valmo
