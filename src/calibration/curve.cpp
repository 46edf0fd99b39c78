/*
 * Turns text rows of pixel and wavelength into the shared table CalCurve, one wavelength per strip
 * column. Rows are cleaned and validated first, then either joined segment by segment between the
 * two end wavelengths or replaced by a fitted polynomial. The rows-only overload takes limits,
 * width and mode from shared state, and the CurveSettings overload picks the algorithm. A
 * CalibrationResult carries back the cleaned rows with the fit figures or the refusal text.
 * Validation runs before shared state is written, so a bad row leaves the previous curve usable.
 */
#include "curve.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

// Both message constants go through QString::fromLatin1, so their text has to stay within Latin-1.
const char* const TooManyPixelsMessage = "Too many pixels. Calibration Failed.";
const char* const NotMonotonicMessage =
    "The fitted curve does not rise (or fall) steadily across the strip.\n\n Calibration Aborted!";

namespace {

constexpr double Pi = 3.141592653589793;
// Calibration points lie below this pixel.
constexpr int PixelLimit = 3000;
// No grating spectrum reaches this far; a larger wavelength is a typing slip.
constexpr double WavelengthLimit = 100000.0;

// Integer value of a cell, -1 when it is not an integer.
int PixelOf(const QString& cell)
{
    std::int32_t v = -1;
    // A negative integer passes through unchanged; the caller's pixel < 0 test rejects it together
    // with the -1 used for failure.
    if (!valmo::TryStrToInt(cell.toStdString(), v))
        return -1;
    return v;
}

// Decimal value of a cell, -1.0 when it is not a finite number or beyond
// any physical range (above 100000 nm).
double WavelengthOf(const QString& cell)
{
    double v = -1.0;
    // The callers test nm < 1.0, so the -1.0 returned here and real entries below 1 nm are refused
    // by the same check.
    if (!valmo::TryStrToFloat(cell.toStdString(), v) || !std::isfinite(v) || v > WavelengthLimit)
        return -1.0;
    return v;
}

// Writes the entries x0 + 1 .. x1 of the segment from (x0, y0) to (x1, y1),
// the wavelengths taken relative to m. Never past the end of the table.
void Segment(std::vector<double>& curve, int x0, double y0, int x1, double y1, double m, bool smooth)
{
    const double a = y0 - m;
    const double b = y1 - m;
    // The clamp is done in long long because the table size is unsigned; an empty table gives -1
    // and the loop does not run.
    const int last = std::min<long long>(x1, static_cast<long long>(curve.size()) - 1);
    // Starts after x0, whose entry belongs to the previous segment. When x1 <= x0 nothing is
    // written, which also keeps the division by x1 - x0 away from zero.
    for (int x = std::max(x0 + 1, 0); x <= last; ++x) {
        const double t = static_cast<double>(x - x0) / static_cast<double>(x1 - x0);
        const double straight = b * t + a * (1 - t);
        // Smooth mode mixes 40 % cosine with 60 % straight line. With a = 0, b = 100 and t = 0.25
        // the cosine part is 14.64 and the straight part 25, giving 5.86 + 15 = 20.86.
        const double v = smooth ? 0.4 * CosineInterpolate(a, b, t) + 0.6 * straight : straight;
        curve[static_cast<std::size_t>(x)] = v + m;
    }
}

}  // namespace

// The weight f has zero slope at t = 0 and t = 1, so the curve leaves a and reaches b flat. It is
// 0.146 at t = 0.25 and 0.5 at t = 0.5, where it meets the straight line.
double CosineInterpolate(double a, double b, double t)
{
    const double f = (1 - std::cos(t * Pi)) * 0.5;
    return a * (1 - f) + b * f;
}

QString IncorrectDataMessage(const QString& pixelCell, const QString& nmCell)
{
    return QStringLiteral("Incorrect data: ") + pixelCell + QStringLiteral(" ") + nmCell +
           QStringLiteral("\n\n Calibration Aborted!");
}

namespace {

// Cleaning, from the last row up: decimal commas become points, rows with an
// empty cell go. False (with the refusal set) when no row is left.
bool CleanRows(const std::vector<CalTableRow>& input, CalibrationResult& result)
{
    result.rows = input;
    // Counting down means an erase shifts only rows already visited. The reference row is dead
    // after the erase and must not be used below it.
    for (std::size_t i = result.rows.size(); i-- > 0;) {
        CalTableRow& row = result.rows[i];
        row.pixel.replace(QLatin1Char(','), QLatin1Char('.'));
        row.nm.replace(QLatin1Char(','), QLatin1Char('.'));
        if (row.pixel.isEmpty() || row.nm.isEmpty())
            result.rows.erase(result.rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (!result.rows.empty())
        return true;
    // Nothing to go through: refuse like an invalid row, leave the curve.
    result.outcome = CalibrationOutcome::NoPoints;
    result.message = IncorrectDataMessage(QString(), QString());
    result.errorIcon = true;
    return false;
}

// Sets only the refusal fields. The cleaned rows stay in the result, and a caller that rejects a
// particular row sets invalidRow itself.
void Refuse(CalibrationResult& result, CalibrationOutcome outcome, const QString& message)
{
    result.outcome = outcome;
    result.message = message;
    result.errorIcon = true;
}

// Every refusal returns before the first write to CalCurve, CalPixels or CalPointCount; keep new
// checks above that point.
CalibrationResult GenerateLeastSquares(const std::vector<CalTableRow>& input, int stripWidth, int degreeSetting)
{
    CalibrationResult result;
    if (!CleanRows(input, result))
        return result;
    const auto& rows = result.rows;

    std::vector<valmo::CalPoint> points;
    double maxPixel = 0.0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::optional<double> pixel = FractionalPixel(rows[i].pixel);
        const double nm = WavelengthOf(rows[i].nm);
        // The pixel has to be tested for presence before it is dereferenced. The index stored
        // below counts cleaned rows, not the rows as passed in.
        if (!pixel || *pixel < 0.0 || nm < 1.0) {
            result.invalidRow = static_cast<int>(i);
            Refuse(result, CalibrationOutcome::IncorrectData, IncorrectDataMessage(rows[i].pixel, rows[i].nm));
            return result;
        }
        points.push_back({*pixel, nm});
        maxPixel = std::max(maxPixel, *pixel);
    }
    // The limit itself is refused: 2999.5 passes, 3000 does not.
    if (maxPixel >= PixelLimit) {
        // Unlike the point-to-point modes nothing is cleared: a refusal.
        result.outcome = CalibrationOutcome::TooManyPixels;
        result.message = QString::fromLatin1(TooManyPixelsMessage);
        return result;
    }

    const int count = static_cast<int>(points.size());
    // A setting outside 1..3, such as 0, selects the default degree from the number of rows,
    // repeated pixels included. Five rows on three different pixels therefore ask for degree 3,
    // which needs four, and end as TooFewPoints.
    const int degree = degreeSetting >= valmo::MinFitDegree && degreeSetting <= valmo::MaxFitDegree
                           ? degreeSetting
                           : valmo::DefaultFitDegree(count);
    const std::optional<valmo::FitReport> fit = valmo::FitWithResiduals(points, degree);
    if (!fit) {
        std::vector<double> columns;
        for (const valmo::CalPoint& p : points)
            columns.push_back(p.column);
        // std::unique removes only adjacent repeats, so the columns must be sorted for the
        // distinct count in the message to be right.
        std::sort(columns.begin(), columns.end());
        const auto distinct = std::unique(columns.begin(), columns.end()) - columns.begin();
        Refuse(result, CalibrationOutcome::TooFewPoints, TooFewPointsMessage(degree, static_cast<int>(distinct)));
        return result;
    }
    // At least 1, because Monotony returns 0 for an empty range and the fit would then be refused
    // whatever its shape.
    const int width = std::max(stripWidth, 1);
    if (valmo::Monotony(fit->polynomial, 0, width) == 0) {
        Refuse(result, CalibrationOutcome::NotMonotonic, QString::fromLatin1(NotMonotonicMessage));
        return result;
    }

    // The highest index written is width + 2, hence width + 3 entries: a width of 4000 gives 4003.
    // Narrow strips get the fixed minimum size.
    const std::size_t size = std::max<std::size_t>(StripOffsetsMinSize, static_cast<std::size_t>(width) + 3);
    CalCurve.assign(size, 0.0);
    for (int x = 0; x <= width + 2; ++x)
        CalCurve[static_cast<std::size_t>(x)] = fit->polynomial(x);
    // CalPixels is filled from index 1, so one slot fewer than its size is available. Further
    // points still shape the fit but are not stored.
    const std::size_t kept = std::min<std::size_t>(points.size(), CalPixelsSize - 1);
    for (std::size_t r = 1; r <= kept; ++r)
        CalPixels[r] = valmo::Round(points[r - 1].column);
    CalPointCount = static_cast<std::int32_t>(kept);

    result.outcome = CalibrationOutcome::Generated;
    result.degree = degree;
    result.residuals = fit->residuals;
    result.rms = fit->rms;
    return result;
}

}  // namespace

QString TooFewPointsMessage(int degree, int pointCount)
{
    return QStringLiteral("Too few points: a curve of degree ") + QString::number(degree) + QStringLiteral(" needs ") +
           QString::number(degree + 1) + QStringLiteral(" points at different pixels, ") +
           QString::number(pointCount) + QStringLiteral(" given.\n\n Calibration Aborted!");
}

// Writes the cell in a form the same mode can read back: column 512.25 becomes "512.25" for least
// squares and "512" for the others, where PixelOf takes integers only.
QString PixelCellText(double column, const CurveSettings& settings)
{
    if (settings.mode == CurveMode::LeastSquares)
        return QString::fromStdString(valmo::FormatFixed(column, 2));
    return QString::number(valmo::Round(column));
}

// Replaces the comma itself, so it also works on cells that have not been through CleanRows.
// Negative numbers are returned as they are; GenerateLeastSquares refuses them.
std::optional<double> FractionalPixel(const QString& cell)
{
    QString text = cell;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    double v = 0.0;
    if (!valmo::TryStrToFloat(text.toStdString(), v) || !std::isfinite(v))
        return std::nullopt;
    return v;
}

CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& input, int lowNm, int highNm,
                                      int stripWidth, const CurveSettings& settings)
{
    // lowNm and highNm have no effect in this mode, because the polynomial sets the ends of the
    // curve too.
    if (settings.mode == CurveMode::LeastSquares)
        return GenerateLeastSquares(input, stripWidth, settings.degree);
    return GenerateCalibration(input, lowNm, highNm, stripWidth, settings.mode == CurveMode::Smooth);
}

CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& input, int lowNm, int highNm,
                                      int stripWidth, bool smooth)
{
    CalibrationResult result;
    if (!CleanRows(input, result))
        return result;
    const auto& rows = result.rows;

    // Validation and the running extremes.
    double minPixel = 1000000.0;
    double maxPixel = 0.0;
    double minNm = 1000000.0;
    double maxNm = 0.0;
    std::vector<int> pixels(rows.size(), 0);
    std::vector<double> nms(rows.size(), 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int pixel = PixelOf(rows[i].pixel);
        const double nm = WavelengthOf(rows[i].nm);
        if (pixel < 0 || nm < 1.0) {
            result.outcome = CalibrationOutcome::IncorrectData;
            result.invalidRow = static_cast<int>(i);
            result.message = IncorrectDataMessage(rows[i].pixel, rows[i].nm);
            result.errorIcon = true;
            return result;
        }
        pixels[i] = pixel;
        nms[i] = nm;
        minPixel = std::min(minPixel, static_cast<double>(pixel));
        maxPixel = std::max(maxPixel, static_cast<double>(pixel));
        minNm = std::min(minNm, nm);
        maxNm = std::max(maxNm, nm);
    }

    const int width = std::max(stripWidth, 0);
    const std::size_t size = std::max<std::size_t>(StripOffsetsMinSize, static_cast<std::size_t>(width) + 3);
    // Cleared before the pixel limit is tested, so a TooManyPixels refusal leaves a zeroed curve
    // while CalPixels and CalPointCount keep their old values.
    CalCurve.assign(size, 0.0);

    // Beyond this check every pixel is a valid index into CalCurve, which the direct read in the
    // straight tail depends on.
    if (maxPixel >= PixelLimit) {
        result.outcome = CalibrationOutcome::TooManyPixels;
        result.message = QString::fromLatin1(TooManyPixelsMessage);
        result.errorIcon = false;
        return result;
    }

    const double m = minNm;
    // Segment begins one column after its start, so column 0 has to be set by hand.
    CalCurve[0] = lowNm;

    // First segment: from (0, LowNm) to the smallest pixel and wavelength.
    int prevX = static_cast<int>(minPixel);
    double prevY = minNm;
    Segment(CalCurve, 0, lowNm, prevX, prevY, m, smooth);

    // Then from point to point, row 2 onwards.
    for (std::size_t j = 1; j < rows.size(); ++j) {
        // A repeated pixel writes nothing but moves the starting wavelength. After (100, 450),
        // (100, 460), (200, 500) in straight mode, column 100 holds 450 and column 101 holds
        // 460.4.
        Segment(CalCurve, prevX, prevY, pixels[j], nms[j], m, smooth);
        prevX = pixels[j];
        prevY = nms[j];
    }
    const std::size_t kept = std::min<std::size_t>(rows.size(), CalPixelsSize - 1);
    for (std::size_t r = 1; r <= kept; ++r)
        CalPixels[r] = pixels[r - 1];
    CalPointCount = static_cast<std::int32_t>(kept);

    // Tail: from the last point to HighNm at the last strip column.
    const int pn = pixels.back();
    const double ln = nms.back();
    const int lastColumn = width - 1;
    if (smooth) {
        Segment(CalCurve, pn, ln, lastColumn, highNm, m, true);
    } else if (lastColumn > pn) {
        const double step = (highNm - CalCurve[static_cast<std::size_t>(pn)]) / (lastColumn - pn);
        // Columns must be filled in ascending order, since each adds the step to its left
        // neighbour. From 500 nm at column 100 to 700 nm at column 300 the step is 1, so column
        // 101 gets 501.
        for (int x = pn + 1; x <= lastColumn; ++x)
            CalCurve[static_cast<std::size_t>(x)] = CalCurve[static_cast<std::size_t>(x - 1)] + step;
    }

    // Three entries past the last strip column repeat the end wavelength; the + 3 in the table
    // size makes room for them.
    for (int x = width; x <= width + 2; ++x)
        CalCurve[static_cast<std::size_t>(x)] = highNm;

    result.outcome = CalibrationOutcome::Generated;
    return result;
}

CurveSettings CurrentCurveSettings()
{
    CurveSettings settings;
    // Least squares wins when both switches are checked, and with neither the mode stays Straight.
    // The degree is copied unchecked because GenerateLeastSquares handles values out of range.
    if (IsChecked(Menus.leastsquaresmn)) {
        settings.mode = CurveMode::LeastSquares;
        settings.degree = CalFitDegree;
    } else if (IsChecked(Menus.smoothmn)) {
        settings.mode = CurveMode::Smooth;
    }
    return settings;
}

CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows)
{
    return GenerateCalibration(rows, LowNm, HighNm, StripWidth, CurrentCurveSettings());
}
