#pragma once
// Measuring how the spectrum's lines run through the strip rows: each row's
// shift against the strip's middle row, found on the lines themselves, and
// the tilt and smile (TLineShape) that fit those shifts.
#include "lightimage.h"

#include "shared/konstatyapremenne.h"

#include <string>
#include <vector>

namespace valmo {

// Refusal texts.
inline constexpr char StripOutsideText[] =
    "The strip must lie inside the camera picture and be at least 3 rows high and 16 columns wide.";
inline constexpr char NoLinesText[] = "No lines to measure: the strip shows no sharp lines.";
inline constexpr char TooTurnedText[] =
    "The lines are too tilted or curved to straighten: turn the camera or the slit.";

// A strip in frame pixels: columns firstColumn .. firstColumn + width - 1,
// rows firstRow .. firstRow + height - 1.
struct StripBox {
    int firstColumn = 0;
    int firstRow = 0;
    int width = 0;
    int height = 0;
};

// The strip of the "Strip" type as the frame handler cuts it (StripLeft,
// StripTop, StripWidth, StripHeight).
StripBox CurrentStripBox();

struct LineShapeMeasurement {
    bool ok = false;
    std::string refusal;  // one of the texts above unless ok

    TLineShape shape;
    // The curvature's share of the lines' shift at the strip's first and
    // last row, in columns.
    double smileColumns = 0.0;
    // One standard deviation of the tilt (degrees) and of the smile
    // (columns), from the scatter of the rows about the fitted shape.
    double tiltUncertainty = 0.0;
    double smileUncertainty = 0.0;
    // Root mean square of the rows' shifts about the fitted shape, columns.
    double residual = 0.0;
    // Rows whose shift went into the fit.
    int rowsUsed = 0;
    // Per strip row: its measured shift against the middle row (columns)
    // and that shift's standard deviation; NaN for rows without one.
    std::vector<double> rowShift;
    std::vector<double> rowUncertainty;
};

// Measures the shape on the average of the frames in `light` within the
// strip `strip`. Every row is compared with the others on all the strip's
// lines at once (and up to a few columns beyond its ends where the picture
// has them): first against the middle rows, then against the other rows
// straightened along the shape found so far. Strips of fewer than 6 rows get
// a tilt only (no smile). Refused when the strip does not lie inside the
// picture, when it holds no lines sharp and bright enough to tell the shape
// within a few tenths of a degree, or when the shape is beyond what the
// frame handler straightens (MaxLineTiltDegrees, MaxLineSmileColumns).
LineShapeMeasurement MeasureLineShape(const LightImage& light, const StripBox& strip);

}  // namespace valmo
