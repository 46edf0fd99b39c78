#include "curve.h"

#include "shared/format.h"
#include "shared/konstatyapremenne.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

const char* const TooManyPixelsMessage = "Too many pixels. Calibration Failed.";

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
    if (!valmo::TryStrToInt(cell.toStdString(), v))
        return -1;
    return v;
}

// Decimal value of a cell, -1.0 when it is not a finite number or beyond
// any physical range (above 100000 nm).
double WavelengthOf(const QString& cell)
{
    double v = -1.0;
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
    const int last = std::min<long long>(x1, static_cast<long long>(curve.size()) - 1);
    for (int x = std::max(x0 + 1, 0); x <= last; ++x) {
        const double t = static_cast<double>(x - x0) / static_cast<double>(x1 - x0);
        const double straight = b * t + a * (1 - t);
        const double v = smooth ? 0.4 * CosineInterpolate(a, b, t) + 0.6 * straight : straight;
        curve[static_cast<std::size_t>(x)] = v + m;
    }
}

}  // namespace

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

CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& input, int lowNm, int highNm,
                                      int stripWidth, bool smooth)
{
    CalibrationResult result;

    // Cleaning, from the last row up: decimal commas become points, rows with
    // an empty cell go.
    result.rows = input;
    for (std::size_t i = result.rows.size(); i-- > 0;) {
        CalTableRow& row = result.rows[i];
        row.pixel.replace(QLatin1Char(','), QLatin1Char('.'));
        row.nm.replace(QLatin1Char(','), QLatin1Char('.'));
        if (row.pixel.isEmpty() || row.nm.isEmpty())
            result.rows.erase(result.rows.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const auto& rows = result.rows;

    if (rows.empty()) {
        // Nothing to go through: refuse like an invalid row, leave the curve.
        result.outcome = CalibrationOutcome::NoPoints;
        result.message = IncorrectDataMessage(QString(), QString());
        result.errorIcon = true;
        return result;
    }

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
    CalCurve.assign(size, 0.0);

    if (maxPixel >= PixelLimit) {
        result.outcome = CalibrationOutcome::TooManyPixels;
        result.message = QString::fromLatin1(TooManyPixelsMessage);
        result.errorIcon = false;
        return result;
    }

    const double m = minNm;
    CalCurve[0] = lowNm;

    // First segment: from (0, LowNm) to the smallest pixel and wavelength.
    int prevX = static_cast<int>(minPixel);
    double prevY = minNm;
    Segment(CalCurve, 0, lowNm, prevX, prevY, m, smooth);

    // Then from point to point, row 2 onwards.
    for (std::size_t j = 1; j < rows.size(); ++j) {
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
        for (int x = pn + 1; x <= lastColumn; ++x)
            CalCurve[static_cast<std::size_t>(x)] = CalCurve[static_cast<std::size_t>(x - 1)] + step;
    }

    for (int x = width; x <= width + 2; ++x)
        CalCurve[static_cast<std::size_t>(x)] = highNm;

    result.outcome = CalibrationOutcome::Generated;
    return result;
}

CalibrationResult GenerateCalibration(const std::vector<CalTableRow>& rows)
{
    return GenerateCalibration(rows, LowNm, HighNm, StripWidth, IsChecked(Menus.smoothmn));
}
