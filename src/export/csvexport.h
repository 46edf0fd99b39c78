#pragma once
// The self-describing spectrum file: "# key: value" lines that say how the
// spectrum was taken, then one comma-separated header row and one row per
// strip column. Spreadsheets and pandas.read_csv(comment="#") open it as it
// is. Numbers use "." whatever the locale. No widgets.
#include "shared/konstatyapremenne.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace valmo {

// The "# key: value" block, in order.
using CsvMetadata = std::vector<std::pair<QString, QString>>;

struct SpectrumCsvInput {
    CsvMetadata metadata;
    int columnCount = 0;                 // N, the number of data rows
    const xdata* columns = nullptr;      // B, G, R, mean, Max, Filtered of columns 0..N-1
    std::function<double(int)> nm;       // wavelength of column i
    // 1 where a strip pixel of the column reached 255 in any channel; empty:
    // not known (the cells stay empty).
    std::vector<std::uint8_t> saturated;
    // Optional columns: an empty vector leaves the column out, NaN leaves a
    // cell empty. Transmittance in percent, absorbance in absorbance units.
    std::vector<double> dark;
    std::vector<double> reference;
    std::vector<double> transmittance;
    std::vector<double> absorbance;
};

// The file content, UTF-8 with LF line ends. Metadata keys and values lose
// line breaks; a value never starts a data line.
QByteArray SpectrumCsv(const SpectrumCsvInput& in);

// Per strip column, 1 when any of its pixels in `rows` (strip rows of
// `columns` pixels, as the frame handler stores them) has a channel at 255.
std::vector<std::uint8_t> SaturatedColumns(const std::vector<std::vector<TPixel>>& rows, int rowCount,
                                           int columns);

// What the metadata block describes; empty or unset fields are left out
// unless said otherwise.
struct CsvCalibrationPoint {
    double column = 0.0;
    double nm = 0.0;
    std::optional<double> residual;  // nm - the curve at the column
};

struct CsvMetadataInput {
    QString program = QStringLiteral("VALMO");
    QString version;
    QDateTime taken;
    QString device;
    int resolutionWidth = 0;
    int resolutionHeight = 0;
    int stripLeft = 0;
    int stripTop = 0;
    int stripWidth = 0;
    int stripHeight = 0;
    int stripType = 0;  // 0 Strip, 1 Line Up, 2 Line Down
    bool flip = false;
    // "linear 401-851 nm", "straight", "smooth", "least squares degree 2".
    QString calibrationMode;
    std::vector<CsvCalibrationPoint> calibrationPoints;
    // Saved camera controls that are set, by configuration key.
    std::vector<std::pair<QString, int>> controls;
    int averaging = 1;
    // When the dark and reference spectra were taken; unset: none stored.
    std::optional<QDateTime> darkTaken;
    std::optional<QDateTime> referenceTaken;
    QString view;     // "normal", "double size", "relative", ...
    QString display;  // "live", "frozen", "frozen, history line 7"
};

// The calibration table's points (decimal commas read as points; rows that
// are not two numbers left out), each with its distance from `curve`.
std::vector<CsvCalibrationPoint> CalibrationPoints(const std::vector<CalTableRow>& rows,
                                                   const std::vector<double>& curve);
// The controls that hold a saved value, by configuration key.
std::vector<std::pair<QString, int>> SetControlValues(const TSavedControls& controls);

// The block: program, version, date, device, resolution, strip, strip type,
// flip, calibration, calibration points, camera controls, averaging, dark,
// reference, view, display.
CsvMetadata BuildCsvMetadata(const CsvMetadataInput& in);

// "2024-10-04T23:14:07+02:00": local date and time with the offset from UTC.
QString IsoDateTime(const QDateTime& t);

// Wavelength of a fractional column on a per-column curve, straight between
// neighbouring entries; NaN outside the curve.
double CurveAt(const std::vector<double>& curve, double column);

}  // namespace valmo
