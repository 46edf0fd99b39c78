// The configuration file: read -> write -> read -> write. The second write
// must say what the first said (the table may only grow by the empty rows
// every save adds, and a section rewritten from nothing moves to the end),
// and every value the reader hands on lies in the range it promises.
#include "config/config.h"
#include "fuzz_support.h"

#include <QByteArray>

#include <cmath>
#include <map>

namespace {

// The settings of a document in a form that ignores section order: for each
// section (lower case) its key=value lines in order. The calibration table
// is left out here and compared as rows.
std::map<QByteArray, QByteArray> Canonical(const IniDocument& doc)
{
    std::map<QByteArray, QByteArray> out;
    for (const QString& section : doc.sections()) {
        if (section.compare(QStringLiteral("CalTable"), Qt::CaseInsensitive) == 0)
            continue;
        QByteArray& lines = out[section.toUtf8().toLower()];
        for (const QString& key : doc.keys(section))
            lines += key.toUtf8() + '=' + doc.readString(section, key, QString()).toUtf8() + '\n';
    }
    return out;
}

std::string Printable(const QByteArray& bytes)
{
    std::string out;
    for (char c : bytes) {
        if ((c >= 32 && c < 127) || c == '\n') {
            out += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

std::vector<CalTableRow> FilledRows(std::vector<CalTableRow> rows)
{
    while (!rows.empty() && rows.back().pixel.isEmpty() && rows.back().nm.isEmpty())
        rows.pop_back();
    return rows;
}

void CheckRanges(const ConfigValues& v, const ConfigResult& r)
{
    FUZZ_CHECK(v.StripType >= 0 && v.StripType <= 2, std::to_string(v.StripType));
    FUZZ_CHECK(v.CalTable.size() <= std::size_t(CalTableMaxRows - 1), std::to_string(v.CalTable.size()));
    FUZZ_CHECK(std::isfinite(v.VerticalZoom), "");
    FUZZ_CHECK(v.CalCurve.empty() || v.CalCurve.size() >= 3003, std::to_string(v.CalCurve.size()));
    FUZZ_CHECK(!r.calibrationRead || v.CalCurve.size() >= 3003, "");
    for (double x : v.CalCurve)
        FUZZ_CHECK(std::isfinite(x), "");
}

// One read and write as the program does it: a fresh state, the strip width
// taken from the editor as the window would limit it.
QByteArray Cycle(const QByteArray& text, ConfigValues& v)
{
    IniDocument doc;
    doc.parse(text);
    ConfigResult r;
    // A narrower editor than the window's 2000 keeps the runs quick; the
    // rules do not depend on the width.
    ReadConfigValues(doc, v, r, 300);
    CheckRanges(v, r);
    v.StripWidth = std::clamp(v.Width, 1, 300);
    WriteConfigValues(doc, v);
    return doc.serialize();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ConfigValues first;
    const QByteArray out1 = Cycle(text, first);
    ConfigValues second;
    const QByteArray out2 = Cycle(out1, second);

    IniDocument d1, d2;
    d1.parse(out1);
    d2.parse(out2);
    const auto c1 = Canonical(d1);
    const auto c2 = Canonical(d2);
    if (c1 != c2) {
        std::string detail;
        for (const auto& [section, lines] : c1) {
            const auto other = c2.find(section);
            if (other == c2.end() || other->second != lines)
                detail += "\n[" + Printable(section) + "] first:\n" + Printable(lines) + "second:\n" +
                          (other == c2.end() ? std::string("(missing)\n") : Printable(other->second));
        }
        for (const auto& [section, lines] : c2)
            if (!c1.count(section))
                detail += "\n[" + Printable(section) + "] only second:\n" + Printable(lines);
        fuzz::Fail("the second write differs from the first", detail);
    }
    ConfigValues t1, t2;
    ConfigResult r1, r2;
    ReadConfigValues(d1, t1, r1);
    ReadConfigValues(d2, t2, r2);
    FUZZ_CHECK(FilledRows(t1.CalTable) == FilledRows(t2.CalTable), "");
    return 0;
}
