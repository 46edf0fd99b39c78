#pragma once
// The calibration curve: one wavelength per strip column, generated from the
// calibration points of the calibration window's grid. It runs from LowNm at
// column 0 through every point to HighNm at column StripWidth - 1, straight or
// smoothed between neighbouring points; or, as a least-squares fit, a
// polynomial through the points across the whole strip.
#include "calibration/fit.h"
#include "shared/konstatyapremenne.h"

#include <QString>

#include <optional>
#include <vector>


enum class CalibrationOutcome {
    Generated,      // CalCurve, CalPixels and CalPointCount hold the new curve
    IncorrectData,  // a row is not a valid point; nothing changed
    NoPoints,       // no row left after cleaning; nothing changed
    TooManyPixels,  // a point lies at pixel 3000 or beyond; CalCurve is all zero
    TooFewPoints,   // fit: fewer distinct points than degree + 1; nothing changed
    NotMonotonic,   // fit: the curve turns over the strip; nothing changed
};

// How the curve is generated from the points.
enum class CurveMode {
    Straight,      // straight between neighbouring points, LowNm .. HighNm at the ends
    Smooth,        // the same with the cosine blend ("Smooth curve")
    LeastSquares,  // a polynomial fitted to the points over the whole strip
};

struct CurveSettings {
    CurveMode mode = CurveMode::Straight;
    int degree = 0;  // least squares: 1..3, 0 for the default rule
};

struct CalibrationResult {
    CalibrationOutcome outcome = CalibrationOutcome::Generated;
    // The grid after cleaning (decimal commas rewritten, incomplete rows
    // removed), to be written back into the grid's rows 1.. on every outcome.
    std::vector<CalTableRow> rows;
    // Index into `rows` of the rejected row (grid row invalidRow + 1) that
    // becomes the grid's current row; -1 when there is none.
    int invalidRow = -1;
    // The text to show; empty when generated.
    QString message;
    // True: a "VALMO" message box with the error icon (IncorrectData,
    // NoPoints). False with a message: a plain message (TooManyPixels).
    bool errorIcon = false;

    // Least squares: the degree used, each cleaned row's residual in nm
    // (wavelength - curve at its column) and their RMS; empty otherwise.
    int degree = 0;
    std::vector<double> residuals;
    double rms = 0.0;

    bool ok() const { return outcome == CalibrationOutcome::Generated; }
};

// Generates the calibration curve from the grid rows (the "Generate" button).
// Writes CalCurve (sized max(3003, stripWidth + 3), entries 0..stripWidth + 2
// set), CalPixels[1..] and CalPointCount of the shared state on success;
// on TooManyPixels only zeroes CalCurve; otherwise changes nothing.
// CalPixels keeps the pixels of the first 52 points; CalPointCount counts
// those, while the curve runs through all of them.
CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows, int lowNm, int highNm,
                                      int stripWidth, bool smooth);

// The same for any mode. In the least-squares mode the pixel cells may hold
// fractional columns, the curve is the fitted polynomial at columns
// 0..stripWidth + 2 (not tied to LowNm and HighNm), and a fit that is not
// strictly increasing or decreasing over columns 0..stripWidth is refused.
CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows, int lowNm, int highNm,
                                      int stripWidth, const CurveSettings& settings);

// The same with LowNm, HighNm, StripWidth and the mode of the shared state
// (Menus.leastsquaresmn with CalFitDegree, else Menus.smoothmn).
CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows);

// The mode the calibration window's switches select.
CurveSettings CurrentCurveSettings();

// The wavelength of a pixel cell in the least-squares mode: a decimal number
// (a decimal comma counts as a point); none when the cell is no number.
std::optional<double> FractionalPixel(const QString& cell);

// The pixel cell for a point at a fractional column: two decimals in the
// least-squares mode, the nearest whole column in the others.
QString PixelCellText(double column, const CurveSettings& settings);

// a * (1 - f) + b * f with f = (1 - cos(t * pi)) * 0.5.
double CosineInterpolate(double a, double b, double t);

// The message texts.
QString IncorrectDataMessage(const QString& pixelCell, const QString& nmCell);
extern const char* const TooManyPixelsMessage;  // "Too many pixels. Calibration Failed."
QString TooFewPointsMessage(int degree, int pointCount);
extern const char* const NotMonotonicMessage;
