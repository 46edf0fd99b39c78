#pragma once
// Locale-independent number formatting. The decimal separator is always ".",
// whatever locale the desktop runs in.
//
// Format() understands the printf-like patterns the program uses:
//   %d %u %x   integers, with optional flags (- 0 +), width
//   %f %.Nf    fixed point; %f without a precision gives 2 decimals
//   %e %g      exponent and general forms
//   %s         strings (UTF-8)
//   %%         a percent sign
// and width/precision as in "%5.1f". Anything else is copied as it stands.
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace valmo {

class FormatArg {
public:
    FormatArg(int v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(unsigned long long v) : value_(static_cast<std::int64_t>(v)) {}
    FormatArg(double v) : value_(v) {}
    FormatArg(const char* v) : value_(std::string(v)) {}
    FormatArg(std::string v) : value_(std::move(v)) {}
    FormatArg(std::string_view v) : value_(std::string(v)) {}
    FormatArg(const QString& v) : value_(v.toStdString()) {}

    const std::variant<std::int64_t, double, std::string>& value() const { return value_; }

private:
    std::variant<std::int64_t, double, std::string> value_;
};

// printf-like formatting, UTF-8 in and out.
std::string FormatStd(std::string_view pattern, std::initializer_list<FormatArg> args);
QString Format(std::string_view pattern, std::initializer_list<FormatArg> args);

// Fixed-point text with the given number of decimals ("%.2f"); a negative
// value that rounds to zero keeps its minus ("-0.00"), as printf prints it.
std::string FormatFixed(double x, int decimals);

// General format with at most 15 significant digits, no trailing zeros:
// 1.0 -> "1", 1.1 -> "1.1", 0.5 -> "0.5", 1e20 -> "1E20".
std::string FormatGeneral(double x);

// Integer to decimal text.
std::string IntToStr(std::int64_t v);

// Parses a whole decimal integer (one optional sign, surrounding spaces
// allowed).
// Returns false for anything else, including values outside 32 bits.
bool TryStrToInt(std::string_view text, std::int32_t& out);
bool TryStrToInt64(std::string_view text, std::int64_t& out);

// Parses a decimal number with "." as separator (one optional sign, optional
// exponent).
bool TryStrToFloat(std::string_view text, double& out);

}  // namespace valmo
