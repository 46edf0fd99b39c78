#pragma once
// A lamp's published spectrum as a text file of two columns, wavelength in
// nm and relative power: one pair a line, separated by a comma, a semicolon,
// a tab or spaces, "." as the decimal point; "#" starts a comment; blank
// lines are skipped and one line of column names may come before the data.
#include <QString>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace valmo::light {

struct ReferencePoint {
    double nm = 0.0;
    double power = 0.0;
};

struct ReferenceSpectrum {
    std::vector<ReferencePoint> points;  // ascending wavelength, no repeats
    std::string error;                   // why the text was refused; empty when read
    bool ok() const { return error.empty(); }
};

constexpr std::size_t ReferenceMaxBytes = 8 * 1024 * 1024;
constexpr std::size_t ReferenceMaxPoints = 100000;
constexpr double ReferenceMinNm = 100.0;
constexpr double ReferenceMaxNm = 3000.0;

// Reads the text. Anything that is not such a table is refused with the
// line and the reason: a line that is not two numbers, a wavelength outside
// 100..3000 nm or given twice, a negative or non-finite power, fewer than two
// points, no power above 0.
ReferenceSpectrum ParseReferenceSpectrum(std::string_view text);

// The same from a file; a missing, unreadable or oversized file is refused.
ReferenceSpectrum ReadReferenceSpectrumFile(const QString& fileName);

// The power at a wavelength, linear between the points; NaN outside them.
double ReferencePowerAt(const std::vector<ReferencePoint>& points, double nm);

}  // namespace valmo::light
