/*
 * Turns two-column text into a checked, sorted spectrum and interpolates in it.
 * ReadReferenceSpectrumFile loads the bytes and passes them to ParseReferenceSpectrum, then puts
 * the file's name before an error. The parser cuts lines, Fields splits them, Number converts the
 * parts, and the collected entries are sorted and checked as a whole. The first problem ends the
 * parse, and points are filled just at the very end, so a refused text leaves them empty.
 * ReferencePowerAt relies on the order and uniqueness established here.
 */
#include "light/referencefile.h"

#include "shared/format.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace valmo::light {

namespace {

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Picks the separator for each line by itself: semicolon before tab before comma, else spaces.
// Thus "560;0,5" gives "560" and "0,5", and the comma left in a field lets the parser hint at a
// decimal comma. The fields are views into the line and must not outlive its text.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> out;
    char sep = 0;
    if (line.find(';') != std::string_view::npos)
        sep = ';';
    else if (line.find('\t') != std::string_view::npos)
        sep = '\t';
    else if (line.find(',') != std::string_view::npos)
        sep = ',';
    if (sep != 0) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = line.find(sep, start);
            out.push_back(Trim(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)));
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        // Separators at the end of a line add no columns: "560,1.0," still has two. An empty field
        // in the middle stays and makes the count wrong, as with two tabs in a row.
        while (!out.empty() && out.back().empty())
            out.pop_back();
    } else {
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            if (i > start)
                out.push_back(line.substr(start, i - start));
        }
    }
    return out;
}

// Infinity and NaN are refused here, so the range comparisons and the sort in the parser meet
// finite values.
bool Number(std::string_view field, double& out)
{
    return TryStrToFloat(field, out) && std::isfinite(out);
}

std::string Quote(std::string_view line)
{
    constexpr std::size_t shown = 40;
    std::string s(line.substr(0, shown));
    if (line.size() > shown)
        s += "…";
    return "\"" + s + "\"";
}

}  // namespace

ReferenceSpectrum ParseReferenceSpectrum(std::string_view text)
{
    ReferenceSpectrum r;
    if (text.size() > ReferenceMaxBytes) {
        r.error = "the file is larger than 8 MB";
        return r;
    }
    // A UTF-8 byte order mark would otherwise stick to the first field and keep it from being read
    // as a number.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Control characters other than tabs and line ends: not a text file.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // As unsigned, the bytes of UTF-8 characters are 0x80 and above and pass; as signed char
        // they could be negative and count as control characters.
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7F) {
            const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), '\n');
            r.error = "line " + IntToStr(line) + ": the file is not text";
            return r;
        }
    }
    struct Entry {
        ReferencePoint p;
        int line;
    };
    std::vector<Entry> entries;
    bool headerAllowed = true;
    int lineNo = 0;
    std::size_t pos = 0;
    // Runs up to and including text.size(), so a last line without a line end is read too. After a
    // final line end this gives one more, empty line, which is skipped; size + 1 then ends the
    // loop.
    while (pos <= text.size()) {
        const std::size_t end = text.find('\n', pos);
        std::string_view raw = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        pos = end == std::string_view::npos ? text.size() + 1 : end + 1;
        ++lineNo;
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        // The comment goes before trimming, so a line holding nothing else counts as blank.
        // Without a "#" find gives npos and substr keeps the whole line.
        std::string_view line = raw.substr(0, raw.find('#'));
        line = Trim(line);
        if (line.empty())
            continue;
        const std::string where = "line " + IntToStr(lineNo) + ": ";
        const auto f = Fields(line);
        double nm = 0.0;
        double power = 0.0;
        const bool nmOk = f.size() == 2 && Number(f[0], nm);
        const bool powerOk = f.size() == 2 && Number(f[1], power);
        if (!nmOk || !powerOk) {
            double dummy = 0.0;
            const bool noNumber = std::none_of(f.begin(), f.end(), [&](std::string_view x) {
                return TryStrToFloat(x, dummy);
            });
            const bool words = std::any_of(line.begin(), line.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            });
            // A header needs a letter and no field that reads as a number: "nm;power" passes,
            // "560;abc" does not. It is accepted once and just before the first data line; blank
            // and comment lines do not use up the chance.
            if (headerAllowed && noNumber && words) {
                headerAllowed = false;  // column names
                continue;
            }
            r.error = where + Quote(line) + " is not a wavelength and a power";
            const bool commaInField =
                std::any_of(f.begin(), f.end(), [](std::string_view x) { return x.find(',') != std::string_view::npos; });
            // Commas both as separator and decimal point: "560,0,8" splits into three fields.
            const bool threeByCommas = f.size() == 3 && std::count(line.begin(), line.end(), ',') == 2;
            if (commaInField || threeByCommas)
                r.error += " (a decimal comma? use a point)";
            return r;
        }
        headerAllowed = false;
        if (nm < ReferenceMinNm || nm > ReferenceMaxNm) {
            r.error = where + "the wavelength " + FormatGeneral(nm) + " nm lies outside 100..3000 nm";
            return r;
        }
        if (power < 0.0) {
            r.error = where + "the power " + FormatGeneral(power) + " is negative";
            return r;
        }
        // Checked before adding, so exactly 100000 points are accepted.
        if (entries.size() >= ReferenceMaxPoints) {
            r.error = "the file has more than 100000 points";
            return r;
        }
        entries.push_back({{nm, power}, lineNo});
    }
    // The lines may come in any order. Sorting brings equal wavelengths side by side, so the next
    // loop need compare neighbours alone; each entry keeps its line number for the message.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.p.nm < b.p.nm; });
    for (std::size_t i = 1; i < entries.size(); ++i)
        if (entries[i].p.nm == entries[i - 1].p.nm) {
            r.error = "line " + IntToStr(std::max(entries[i].line, entries[i - 1].line)) + ": the wavelength " +
                      FormatGeneral(entries[i].p.nm) + " nm is given twice";
            return r;
        }
    if (entries.size() < 2) {
        r.error = "the file holds fewer than two wavelength and power pairs";
        return r;
    }
    if (std::none_of(entries.begin(), entries.end(), [](const Entry& e) { return e.p.power > 0.0; })) {
        r.error = "every power in the file is 0";
        return r;
    }
    r.points.reserve(entries.size());
    for (const Entry& e : entries)
        r.points.push_back(e.p);
    return r;
}

ReferenceSpectrum ReadReferenceSpectrumFile(const QString& fileName)
{
    ReferenceSpectrum r;
    QFile file(fileName);
    const QString name = QFileInfo(fileName).fileName();
    if (!file.open(QIODevice::ReadOnly)) {
        r.error = (name + ": " + file.errorString()).toStdString();
        return r;
    }
    if (file.size() > static_cast<qint64>(ReferenceMaxBytes)) {
        r.error = (name + ": the file is larger than 8 MB").toStdString();
        return r;
    }
    // Asks for one byte above the limit, so a file that grew or whose size was not known
    // beforehand is still refused by the parser instead of being silently cut off.
    const QByteArray bytes = file.read(static_cast<qint64>(ReferenceMaxBytes) + 1);
    if (file.error() != QFileDevice::NoError) {
        r.error = (name + ": " + file.errorString()).toStdString();
        return r;
    }
    // The view borrows from bytes, which outlives the call; the result holds its own numbers and
    // text.
    r = ParseReferenceSpectrum(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!r.ok())
        r.error = name.toStdString() + ": " + r.error;
    return r;
}

// Needs points in ascending order without repeats, as the parser delivers them; otherwise the
// search fails or the division below meets 0. A NaN wavelength and fewer than two points give NaN.
double ReferencePowerAt(const std::vector<ReferencePoint>& points, double nm)
{
    if (points.size() < 2 || !(nm >= points.front().nm) || nm > points.back().nm)
        return std::numeric_limits<double>::quiet_NaN();
    // Finds the first point above nm. The range check rules out the first point, so it - 1 exists,
    // and the end is reached just when nm equals the last wavelength.
    const auto it = std::upper_bound(points.begin(), points.end(), nm,
                                     [](double v, const ReferencePoint& p) { return v < p.nm; });
    if (it == points.end())
        return points.back().power;
    const ReferencePoint& b = *it;
    const ReferencePoint& a = *(it - 1);
    // Between (500, 1) and (510, 3), 504 nm gives 1 + 2 * 4 / 10 = 1.8.
    return a.power + (b.power - a.power) * (nm - a.nm) / (b.nm - a.nm);
}

}  // namespace valmo::light
