/*
 * Writes a stored response as text keys and builds it again from them. Both readers share one
 * path: the one for pairs puts them in a map and passes a lookup to the other, which makes all the
 * checks. That one fills a local response and hands it over only at the end, so the caller gets a
 * complete response, or an error, or neither when there is no "Columns" key.
 */
#include "light/responsekeys.h"

#include "shared/format.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace valmo::light {

namespace {

// Line breaks are replaced before trimming, so breaks at either end disappear too. A CR LF pair
// inside the text leaves two spaces, and text made only of blanks becomes empty.
std::string OneLine(std::string s)
{
    for (char& c : s)
        if (c == '\r' || c == '\n')
            c = ' ';
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// Collects runs of false flags: unusable columns 0, 1 and 3 give "0-1,3". With every column usable
// the text is empty.
std::string Ranges(const std::vector<bool>& usable)
{
    std::string out;
    const std::size_t n = usable.size();
    std::size_t k = 0;
    while (k < n) {
        if (usable[k]) {
            ++k;
            continue;
        }
        std::size_t end = k;
        while (end + 1 < n && !usable[end + 1])
            ++end;
        if (!out.empty())
            out += ',';
        out += IntToStr(static_cast<std::int64_t>(k));
        if (end > k)
            out += "-" + IntToStr(static_cast<std::int64_t>(end));
        k = end + 1;
    }
    return out;
}

// Only clears flags, so the caller must pass them all set. On failure some may already be cleared,
// and the flags must then be discarded.
bool ParseRanges(const std::string& text, std::vector<bool>& usable)
{
    std::size_t pos = 0;
    std::int64_t previous = -1;
    const auto n = static_cast<std::int64_t>(usable.size());
    while (pos < text.size()) {
        const std::size_t comma = text.find(',', pos);
        const std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() : comma + 1;
        // The search starts at the second character, so a leading minus stays part of the first
        // number and the range test below refuses it as negative.
        const std::size_t dash = item.find('-', 1);
        std::int64_t a = 0;
        std::int64_t b = 0;
        if (!TryStrToInt64(item.substr(0, dash), a))
            return false;
        b = a;
        if (dash != std::string::npos && !TryStrToInt64(item.substr(dash + 1), b))
            return false;
        // Ranges must rise without overlapping. As `previous` starts at -1, negative columns fail
        // here as well, and the limit on b keeps the writes below inside the vector.
        if (a <= previous || b < a || b >= n)
            return false;
        for (std::int64_t k = a; k <= b; ++k)
            usable[static_cast<std::size_t>(k)] = false;
        previous = b;
        if (comma != std::string::npos && pos == text.size())
            return false;  // a trailing comma
    }
    return true;
}

std::string LowerAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

KeyValues ResponseKeyValues(const StoredResponse& r)
{
    KeyValues kv;
    const std::size_t n = r.value.size();
    // Seven keys come before the column values.
    kv.reserve(n + 7);
    kv.emplace_back("Columns", IntToStr(static_cast<std::int64_t>(n)));
    kv.emplace_back("Lamp", OneLine(r.lamp));
    kv.emplace_back("Temperature", FormatGeneral(r.kelvin));
    // Without this case an unknown time would be written as the start of 1970.
    kv.emplace_back("Taken", r.takenMs != 0 ? QDateTime::fromMSecsSinceEpoch(r.takenMs, Qt::UTC)
                                                   .toString(Qt::ISODateWithMs)
                                                   .toStdString()
                                             : std::string());
    kv.emplace_back("FirstNm", FormatGeneral(r.firstNm));
    kv.emplace_back("LastNm", FormatGeneral(r.lastNm));
    std::vector<bool> usable = r.usable;
    // If there are fewer flags than values, the columns without one are written as unusable.
    usable.resize(n, false);
    kv.emplace_back("Unusable", Ranges(usable));
    for (std::size_t k = 0; k < n; ++k)
        kv.emplace_back("R" + IntToStr(static_cast<std::int64_t>(k)), FormatFixed(r.value[k], 6));
    return kv;
}

ResponseReadResult ReadResponseKeyValues(const KeyLookup& lookup)
{
    ResponseReadResult out;
    const auto columnsText = lookup("Columns");
    if (!columnsText)
        return out;
    const auto damaged = [&](const std::string& why) {
        out.error = "the stored response is damaged (" + why + ") and is not used";
        return out;
    };
    std::int32_t columns = 0;
    // The limit is tested before anything is allocated from the number. The lower bound of two
    // columns is the same as SpectrumShapeError's.
    if (!TryStrToInt(*columnsText, columns) || columns < 2 || columns > ResponseMaxColumns)
        return damaged("Columns");
    const auto number = [&](const std::string& key, double& value) {
        const auto text = lookup(key);
        return text && TryStrToFloat(*text, value) && std::isfinite(value);
    };
    StoredResponse r;
    // On a strip of at least two columns with wavelengths running one way, the two ends always
    // differ.
    if (!number("FirstNm", r.firstNm) || !number("LastNm", r.lastNm) || r.firstNm == r.lastNm)
        return damaged("FirstNm, LastNm");
    // A missing or empty temperature is accepted and leaves 0. The negated comparison refuses a
    // value that is not a number.
    if (const auto t = lookup("Temperature"); t && !t->empty() && (!TryStrToFloat(*t, r.kelvin) || !(r.kelvin >= 0.0)))
        return damaged("Temperature");
    r.lamp = lookup("Lamp").value_or(std::string());
    if (const auto taken = lookup("Taken"); taken && !taken->empty()) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(*taken), Qt::ISODateWithMs);
        if (!t.isValid())
            return damaged("Taken");
        r.takenMs = t.toMSecsSinceEpoch();
    }
    const auto n = static_cast<std::size_t>(columns);
    r.value.assign(n, 0.0);
    // All columns start as usable because ParseRanges only clears flags; a missing "Unusable" key
    // therefore means no gaps.
    r.usable.assign(n, true);
    for (std::size_t k = 0; k < n; ++k) {
        const std::string key = "R" + IntToStr(static_cast<std::int64_t>(k));
        // Unusable columns need their key too, though their value may be 0.
        if (!number(key, r.value[k]) || r.value[k] < 0.0)
            return damaged(key);
    }
    if (!ParseRanges(lookup("Unusable").value_or(std::string()), r.usable))
        return damaged("Unusable");
    // ApplyResponse divides by usable values, so these must be above 0. The test has to follow
    // ParseRanges, which settles the flags.
    for (std::size_t k = 0; k < n; ++k)
        if (r.usable[k] && !(r.value[k] > 0.0))
            return damaged("R" + IntToStr(static_cast<std::int64_t>(k)));
    if (r.usableCount() == 0)
        return damaged("no usable column");
    out.response = std::move(r);
    return out;
}

ResponseReadResult ReadResponseKeyValues(const KeyValues& keys)
{
    std::unordered_map<std::string, std::string> byKey;
    for (const auto& kv : keys)
        byKey.emplace(LowerAscii(kv.first), kv.second);  // the first of repeated keys counts
    // The lambda converts to KeyLookup, so this calls the other overload and not itself. It refers
    // to the local map, which outlives the call.
    return ReadResponseKeyValues([&](const std::string& key) -> std::optional<std::string> {
        const auto it = byKey.find(LowerAscii(key));
        if (it == byKey.end())
            return std::nullopt;
        return it->second;
    });
}

}  // namespace valmo::light
