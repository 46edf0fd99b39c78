#pragma once
// The calibration curve: one wavelength per strip column, generated from the
// calibration points of the calibration window's grid. It runs from LowNm at
// column 0 through every point to HighNm at column StripWidth - 1, straight or
// smoothed between neighbouring points.
#include "shared/konstatyapremenne.h"

#include <QString>

#include <vector>


enum class CalibrationOutcome {
    Generated,      // CalCurve, CalPixels and CalPointCount hold the new curve
    IncorrectData,  // a row is not a valid point; nothing changed
    NoPoints,       // no row left after cleaning; nothing changed
    TooManyPixels,  // a point lies at pixel 3000 or beyond; CalCurve is all zero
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

// The same with LowNm, HighNm, StripWidth and the "Smooth curve" switch
// (Menus.smoothmn) of the shared state.
CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows);

// a * (1 - f) + b * f with f = (1 - cos(t * pi)) * 0.5.
double CosineInterpolate(double a, double b, double t);

// The message texts.
QString IncorrectDataMessage(const QString& pixelCell, const QString& nmCell);
extern const char* const TooManyPixelsMessage;  // "Too many pixels. Calibration Failed."
