/*
 * Turns numbers and strings into text and parses text back into numbers, using std::to_chars and
 * std::from_chars, which ignore the locale. FormatStd walks the pattern once: each conversion has
 * its flags, width and precision gathered into a Spec, takes the next argument through AsInt,
 * AsDouble or AsString, and leaves the width to Pad. The parsers first go through StripPlus,
 * because from_chars accepts neither spaces nor a plus sign, and they write to their output only
 * on success.
 */
#include "format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace valmo {

namespace {

// A precision of -1 means none was given, which differs from 0: "%f" prints two decimals, "%.0f"
// prints none.
struct Spec {
    bool left = false;
    bool zero = false;
    bool plus = false;
    int width = 0;
    int precision = -1;
    char conv = 0;
};

// A body that already fills the width comes back whole, never cut. Left alignment wins over zero
// fill, and zeros go between the sign and the digits: "-5" at width 5 becomes "-0005".
std::string Pad(std::string body, const Spec& s, bool numeric)
{
    if (static_cast<int>(body.size()) >= s.width)
        return body;
    const std::size_t fill = static_cast<std::size_t>(s.width) - body.size();
    if (s.left)
        return body + std::string(fill, ' ');
    if (s.zero && numeric) {
        std::size_t signLen = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
        return body.substr(0, signLen) + std::string(fill, '0') + body.substr(signLen);
    }
    return std::string(fill, ' ') + body;
}

std::string ToChars(double x, std::chars_format fmt, int precision)
{
    if (std::isnan(x))
        return "Nan";
    if (std::isinf(x))
        return x > 0 ? "+Inf" : "-Inf";
    // The largest double has 309 digits before the point, so with sign and point there is still
    // room for 89 decimals. A longer result makes to_chars report an error, which ends as "?".
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
    if (res.ec != std::errc())
        return "?";
    return std::string(buf, res.ptr);
}

double AsDouble(const FormatArg& a)
{
    if (auto p = std::get_if<double>(&a.value()))
        return *p;
    if (auto p = std::get_if<std::int64_t>(&a.value()))
        return static_cast<double>(*p);
    // A string argument ends up here: its text is not parsed.
    return 0.0;
}

std::int64_t AsInt(const FormatArg& a)
{
    if (auto p = std::get_if<std::int64_t>(&a.value()))
        return *p;
    // The fraction is dropped toward zero, so -2.7 becomes -2.
    if (auto p = std::get_if<double>(&a.value()))
        return static_cast<std::int64_t>(*p);
    return 0;
}

std::string AsString(const FormatArg& a)
{
    if (auto p = std::get_if<std::string>(&a.value()))
        return *p;
    // Integers are handled before the general form, whose 15 significant digits are too few for a
    // large 64-bit value.
    if (auto p = std::get_if<std::int64_t>(&a.value()))
        return IntToStr(*p);
    return FormatGeneral(AsDouble(a));
}

}  // namespace

std::string FormatFixed(double x, int decimals)
{
    // As printf: a negative value keeps its "-" even when it rounds to zero.
    return ToChars(x, std::chars_format::fixed, decimals < 0 ? 0 : decimals);
}

std::string FormatGeneral(double x)
{
    // This also catches -0.0, which compares equal to 0.0 and would otherwise print as "-0".
    if (x == 0.0)
        return "0";
    std::string s = ToChars(x, std::chars_format::general, 15);
    // to_chars writes e+20 / e-05; show the exponent as E20 / E-5.
    const std::size_t e = s.find('e');
    // "Nan" and the infinities contain no lower-case e and pass through unchanged.
    if (e != std::string::npos) {
        std::string mant = s.substr(0, e);
        int ex = std::atoi(s.c_str() + e + 1);
        s = mant + "E" + IntToStr(ex);
    }
    return s;
}

std::string IntToStr(std::int64_t v)
{
    // A 64-bit integer needs at most 20 characters, sign included, so the conversion cannot run
    // out of room.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

std::string FormatStd(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(pattern.size() + 16);
    auto arg = args.begin();
    const auto argEnd = args.end();
    // Stands in once the arguments run out, so a surplus conversion prints 0, even "%s". Surplus
    // arguments are ignored.
    static const FormatArg none(std::int64_t{0});
    auto next = [&]() -> const FormatArg& { return arg != argEnd ? *arg++ : none; };

    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        std::size_t j = i + 1;
        if (j < pattern.size() && pattern[j] == '%') {
            out += '%';
            i = j;
            continue;
        }
        Spec s;
        // Flags may come in any order. A 0 met here is a flag, not a digit of the width: "%05d"
        // sets zero and then reads width 5.
        for (; j < pattern.size(); ++j) {
            const char f = pattern[j];
            if (f == '-') s.left = true;
            else if (f == '0') s.zero = true;
            else if (f == '+') s.plus = true;
            else break;
        }
        while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
            s.width = s.width * 10 + (pattern[j++] - '0');
        if (j < pattern.size() && pattern[j] == '.') {
            ++j;
            // A point without digits means precision 0, not the default.
            s.precision = 0;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9')
                s.precision = s.precision * 10 + (pattern[j++] - '0');
        }
        // The pattern ended inside a conversion: its text is copied from the percent sign on and
        // no argument is used up.
        if (j >= pattern.size()) {
            out.append(pattern.substr(i));
            break;
        }
        s.conv = pattern[j];
        std::string body;
        bool numeric = true;
        switch (s.conv) {
        case 'd':
        case 'i':
        case 'u': {
            body = IntToStr(AsInt(next()));
            // The plus goes in before padding so that Pad sees it as a sign: 42 with "%+05d" gives
            // "+0042".
            if (s.plus && body[0] != '-') body.insert(0, "+");
            break;
        }
        case 'x':
        case 'X': {
            char buf[32];
            // The unsigned cast shows a negative value as its 64-bit two's complement pattern: -1
            // prints as sixteen f digits.
            auto v = static_cast<std::uint64_t>(AsInt(next()));
            auto res = std::to_chars(buf, buf + sizeof buf, v, 16);
            body.assign(buf, res.ptr);
            if (s.conv == 'X')
                for (auto& ch : body) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            break;
        }
        case 'f':
            body = FormatFixed(AsDouble(next()), s.precision < 0 ? 2 : s.precision);
            if (s.plus && body[0] != '-') body.insert(0, "+");
            break;
        case 'e':
        case 'E':
            body = ToChars(AsDouble(next()), std::chars_format::scientific, s.precision < 0 ? 6 : s.precision);
            if (s.conv == 'E')
                for (auto& ch : body) if (ch == 'e') ch = 'E';
            break;
        case 'g':
            // The two branches write exponents differently: 1e20 gives "1E20" with "%g" but
            // "1e+20" with "%.3g".
            body = s.precision < 0 ? FormatGeneral(AsDouble(next()))
                                   : ToChars(AsDouble(next()), std::chars_format::general, s.precision);
            break;
        case 's':
            body = AsString(next());
            // For a string the precision is a maximum length in bytes: "%.3s" turns "abcdef" into
            // "abc".
            if (s.precision >= 0 && static_cast<int>(body.size()) > s.precision)
                body.resize(static_cast<std::size_t>(s.precision));
            // Keeps Pad from filling a string with zeros.
            numeric = false;
            break;
        default:
            // Unknown conversion: copy it as it stands.
            out.append(pattern.substr(i, j - i + 1));
            i = j;
            // Continues the loop over the pattern, not the switch, so Pad is skipped; no argument
            // has been taken.
            continue;
        }
        out += Pad(std::move(body), s, numeric);
        // j stands on the conversion letter; the loop's own increment steps past it.
        i = j;
    }
    return out;
}

QString Format(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    return QString::fromStdString(FormatStd(pattern, args));
}

namespace {
std::string_view Trim(std::string_view t)
{
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
        t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n'))
        t.remove_suffix(1);
    return t;
}

// The trimmed text with one leading "+" removed; false when nothing is left
// or another sign follows ("+-5", "++5" are not numbers).
bool StripPlus(std::string_view& text)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+'))
            return false;
    }
    return !text.empty();
}
}  // namespace

bool TryStrToInt64(std::string_view text, std::int64_t& out)
{
    if (!StripPlus(text))
        return false;
    std::int64_t v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The number must use up the whole text: "12abc" stops at the a and is refused. Overflow is
    // refused through the error code.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = v;
    return true;
}

// Parses at 64 bits and then checks the range, so 2147483648 is read correctly and refused instead
// of wrapping.
bool TryStrToInt(std::string_view text, std::int32_t& out)
{
    std::int64_t v = 0;
    if (!TryStrToInt64(text, v) || v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Text left over after the number is refused here too, so "1,5" fails at the comma.
bool TryStrToFloat(std::string_view text, double& out)
{
    if (!StripPlus(text))
        return false;
    double v = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size())
        return false;
    out = v;
    return true;
}

}  // namespace valmo
