/*
 * Turns a spectrum and the facts about how it was taken into CSV text held in memory; nothing here
 * touches a file. CalibrationPoints, SetControlValues and IsoDateTime prepare parts of the
 * description, BuildCsvMetadata orders them as key and value pairs, and SpectrumCsv puts such
 * pairs above the header row and the data rows. SaturatedColumns yields flags in the form the
 * saturated column takes. The functions share no state and work only from their arguments.
 */
#include "csvexport.h"

#include "camera/controlslogic.h"
#include "shared/format.h"

#include <cmath>

namespace valmo {

namespace {

// One line of text: line breaks become spaces, surrounding spaces go.
QString OneLine(QString s)
{
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s.trimmed();
}

// The comma goes in before the value is tested, so NaN or infinity leaves an empty cell and the
// cells after it keep their columns.
void AddCell(std::string& line, double v, int decimals)
{
    line += ',';
    if (std::isfinite(v))
        line += FormatFixed(v, decimals);
}

// Points into the input's vectors without copying them, so an entry must not outlive the
// SpectrumCsvInput it was built from.
struct OptionalColumn {
    const char* header;
    const std::vector<double>* values;
    int decimals;
};

QString Number(double v, int decimals)
{
    return QString::fromStdString(FormatFixed(v, decimals));
}

// Type 0 and any unknown number both give "Strip".
const char* StripTypeName(int type)
{
    switch (type) {
    case 1: return "Line Up";
    case 2: return "Line Down";
    default: return "Strip";
    }
}

}  // namespace

QByteArray SpectrumCsv(const SpectrumCsvInput& in)
{
    std::string text;
    for (const auto& [key, value] : in.metadata)
        text += ("# " + OneLine(key) + QStringLiteral(": ") + OneLine(value)).toStdString() + '\n';

    // The smaller of the two counts keeps the row loop inside the data. Without columns n is 0,
    // and the result still has its metadata and header row.
    const int n = in.columns ? std::min(in.columnCount, static_cast<int>(in.columns->size())) : 0;
    const auto has = [](const std::vector<double>& v) { return !v.empty(); };
    // One table drives both the header and the cells, so an optional column appears in both or in
    // neither, and in the same order.
    const OptionalColumn optional[] = {
        {"dark", &in.dark, 4},
        {"reference", &in.reference, 4},
        {"T", &in.transmittance, 4},
        {"A", &in.absorbance, 5},
    };
    text += "px,nm,B,G,R,mean,Max,Filtered,saturated";
    for (const OptionalColumn& c : optional)
        if (has(*c.values)) {
            text += ',';
            text += c.header;
        }
    text += '\n';

    std::string line;
    for (int k = 0; k < n; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const TSpectrumColumn& c = (*in.columns)[i];
        line = IntToStr(k);
        AddCell(line, in.nm ? in.nm(k) : NAN, 3);
        // This order must match the fixed names in the header text above.
        for (int wave : {Blue, Green, Red, Mean, Max, Filtered})
            AddCell(line, c[static_cast<std::size_t>(wave)], 4);
        // The comma is written even when no flag exists for this row, which leaves the cell empty,
        // not 0.
        line += ',';
        if (i < in.saturated.size())
            line += in.saturated[i] ? '1' : '0';
        // A vector shorter than the row count is padded with empty cells; only a wholly empty one
        // drops its column.
        for (const OptionalColumn& o : optional)
            if (has(*o.values))
                AddCell(line, i < o.values->size() ? (*o.values)[i] : NAN, o.decimals);
        line += '\n';
        text += line;
    }
    return QByteArray::fromStdString(text);
}

std::vector<std::uint8_t> SaturatedColumns(const std::vector<std::vector<TPixel>>& rows, int rowCount, int columns)
{
    // Negative counts are raised to 0 before the cast, which would otherwise turn them into huge
    // sizes.
    std::vector<std::uint8_t> flags(static_cast<std::size_t>(std::max(columns, 0)), 0);
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(rowCount, 0)), rows.size());
    for (std::size_t j = 0; j < count; ++j) {
        // Rows may differ in length: pixels beyond `columns` are ignored, and columns a short row
        // lacks keep their flag.
        const std::size_t width = std::min(flags.size(), rows[j].size());
        for (std::size_t k = 0; k < width; ++k) {
            const TPixel& p = rows[j][k];
            if (p[0] == 255 || p[1] == 255 || p[2] == 255)
                flags[k] = 1;
        }
    }
    return flags;
}

QString IsoDateTime(const QDateTime& t)
{
    const int offset = t.offsetFromUtc();
    // The sign is handled apart from the digits, as whole hours alone would lose it: -1800 seconds
    // gives 30 minutes, 0 hours, and so "-00:30".
    const int minutes = std::abs(offset) / 60;
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

double CurveAt(const std::vector<double>& curve, double column)
{
    // The empty test must precede size() - 1, which would wrap around, and the range test must
    // precede the cast to an index.
    if (!std::isfinite(column) || column < 0.0 || curve.empty() || column > static_cast<double>(curve.size() - 1))
        return NAN;
    const auto i = static_cast<std::size_t>(column);
    // A column exactly on the last entry has no right neighbour to blend with.
    if (i + 1 >= curve.size())
        return curve[i];
    // With 500 at index 2 and 504 at index 3, column 2.25 gives 500 * 0.75 + 504 * 0.25 = 501.
    const double f = column - static_cast<double>(i);
    return curve[i] * (1.0 - f) + curve[i + 1] * f;
}

std::vector<CsvCalibrationPoint> CalibrationPoints(const std::vector<CalTableRow>& rows,
                                                   const std::vector<double>& curve)
{
    std::vector<CsvCalibrationPoint> points;
    // The cell is taken by value, so replacing the comma leaves the table row unchanged.
    const auto number = [](QString cell, double& out) {
        return TryStrToFloat(cell.replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toStdString(), out);
    };
    for (const CalTableRow& row : rows) {
        CsvCalibrationPoint p;
        if (!number(row.pixel, p.column) || !number(row.nm, p.nm))
            continue;
        const double onCurve = CurveAt(curve, p.column);
        // A point outside the curve is kept, but its residual stays unset.
        if (std::isfinite(onCurve))
            p.residual = p.nm - onCurve;
        points.push_back(p);
    }
    return points;
}

std::vector<std::pair<QString, int>> SetControlValues(const TSavedControls& controls)
{
    std::vector<std::pair<QString, int>> set;
    for (const CameraControl& c : CameraControls())
        if (ControlIsSet(controls.*(c.member)))
            set.emplace_back(QString::fromLatin1(c.key), controls.*(c.member));
    return set;
}

CsvMetadata BuildCsvMetadata(const CsvMetadataInput& in)
{
    CsvMetadata m;
    // The order of the add calls is the order of the lines in the file.
    const auto add = [&m](const char* key, const QString& value) { m.emplace_back(QString::fromLatin1(key), value); };
    add("program", in.program);
    add("version", in.version);
    if (in.taken.isValid())
        add("date", IsoDateTime(in.taken));
    add("device", in.device);
    add("resolution", QStringLiteral("%1x%2").arg(in.resolutionWidth).arg(in.resolutionHeight));
    add("strip", QStringLiteral("left %1, top %2, width %3, height %4")
                     .arg(in.stripLeft)
                     .arg(in.stripTop)
                     .arg(in.stripWidth)
                     .arg(in.stripHeight));
    add("strip type", QString::fromLatin1(StripTypeName(in.stripType)));
    add("flip", in.flip ? QStringLiteral("yes") : QStringLiteral("no"));
    add("calibration", in.calibrationMode);
    if (!in.calibrationPoints.empty()) {
        QStringList points;
        for (const CsvCalibrationPoint& p : in.calibrationPoints) {
            QString s = QStringLiteral("px %1 = %2 nm").arg(Number(p.column, 2), Number(p.nm, 3));
            // An unset or non-finite residual only drops the bracketed part; the point itself is
            // still listed.
            if (p.residual && std::isfinite(*p.residual))
                s += QStringLiteral(" (residual %1 nm)").arg(Number(*p.residual, 3));
            points << s;
        }
        add("calibration points", points.join(QStringLiteral("; ")));
    }
    QStringList controls;
    for (const auto& [key, value] : in.controls)
        controls << key + QLatin1Char('=') + QString::number(value);
    add("camera controls", controls.isEmpty() ? QStringLiteral("camera defaults") : controls.join(QStringLiteral(", ")));
    add("averaging", QString::number(in.averaging));
    add("dark", in.darkTaken ? QStringLiteral("taken ") + IsoDateTime(*in.darkTaken) : QStringLiteral("none"));
    add("reference",
        in.referenceTaken ? QStringLiteral("taken ") + IsoDateTime(*in.referenceTaken) : QStringLiteral("none"));
    add("view", in.view);
    if (!in.display.isEmpty())
        add("display", in.display);
    return m;
}

}  // namespace valmo
