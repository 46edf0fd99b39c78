/*
 * Reads and writes the [Measure] section for ReadConfigValues and WriteConfigValues. The dark is
 * stored as a column count and one comma-separated triple per column, and reading takes it whole
 * or not at all. The writer drops the old section and builds it anew, so a dark is kept in the
 * file only while SaveDark is on.
 */
#include "config/configmeasure.h"

#include "measure/measure.h"

#include <QDateTime>

#include <cmath>

namespace {

const QString MeasureSection = QStringLiteral("Measure");
// Columns of a stored dark a file may hold.
constexpr std::int32_t DarkMaxColumns = 20000;

}  // namespace

void ReadMeasureValues(const IniDocument& doc, MeasureConfigValues& v)
{
    v.Average = valmo::ValidAverage(doc.readInteger(MeasureSection, QStringLiteral("Average"), 1));
    v.SubtractDark = doc.readBool(MeasureSection, QStringLiteral("SubtractDark"), false);
    v.SaveDark = doc.readBool(MeasureSection, QStringLiteral("SaveDark"), false);
    // Emptied first, so each early return below means "no dark".
    v.Dark.clear();
    v.DarkTaken = 0;
    const std::int32_t columns = doc.readInteger(MeasureSection, QStringLiteral("DarkColumns"), 0);
    // The count is checked before it sizes the buffer, which therefore holds at most 60000
    // numbers.
    if (columns <= 0 || columns > DarkMaxColumns)
        return;
    std::vector<double> dark(static_cast<std::size_t>(columns) * 3);
    for (std::int32_t k = 0; k < columns; ++k) {
        const QStringList parts =
            doc.readString(MeasureSection, QStringLiteral("D") + QString::number(k), QString()).split(QLatin1Char(','));
        if (parts.size() != 3)
            return;  // a dark with a column missing is no dark
        for (int c = 0; c < 3; ++c) {
            bool ok = false;
            const double value = parts[c].trimmed().toDouble(&ok);
            if (!ok || !std::isfinite(value))
                return;
            // Three numbers per column in a row: column 2, component 1 goes to index 7.
            dark[static_cast<std::size_t>(k) * 3 + static_cast<std::size_t>(c)] = value;
        }
    }
    // Handed over only after the last column has passed, so v never holds part of a dark.
    v.Dark = std::move(dark);
    const QDateTime taken =
        QDateTime::fromString(doc.readString(MeasureSection, QStringLiteral("DarkTaken"), QString()), Qt::ISODate);
    // A missing or malformed time does not reject the dark; it reads as 0.
    v.DarkTaken = taken.isValid() ? taken.toMSecsSinceEpoch() : 0;
}

void WriteMeasureValues(IniDocument& doc, const MeasureConfigValues& v)
{
    const bool dark = v.SaveDark && !v.Dark.empty() && v.Dark.size() % 3 == 0;
    if (v.Average == 1 && !v.SubtractDark && !v.SaveDark && !doc.sectionExists(MeasureSection))
        return;
    // Removes the D keys of a wider earlier dark, which would otherwise stay behind the new ones.
    doc.eraseSection(MeasureSection);
    doc.writeInteger(MeasureSection, QStringLiteral("Average"), valmo::ValidAverage(v.Average));
    doc.writeBool(MeasureSection, QStringLiteral("SubtractDark"), v.SubtractDark);
    doc.writeBool(MeasureSection, QStringLiteral("SaveDark"), v.SaveDark);
    if (!dark)
        return;
    const QDateTime taken = QDateTime::fromMSecsSinceEpoch(v.DarkTaken, Qt::UTC);
    doc.writeString(MeasureSection, QStringLiteral("DarkTaken"), taken.toString(Qt::ISODate));
    const std::size_t columns = v.Dark.size() / 3;
    doc.writeInteger(MeasureSection, QStringLiteral("DarkColumns"), static_cast<std::int64_t>(columns));
    for (std::size_t k = 0; k < columns; ++k) {
        QString text;
        for (std::size_t c = 0; c < 3; ++c) {
            if (c > 0)
                text += QLatin1Char(',');
            // Fixed notation with four decimals: 12.5 is stored as 12.5000.
            text += QString::number(v.Dark[k * 3 + c], 'f', 4);
        }
        doc.writeString(MeasureSection, QStringLiteral("D") + QString::number(k), text);
    }
}

