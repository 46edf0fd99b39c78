#pragma once
// Least-squares polynomial fits of the wavelength scale: calibration points
// (a fractional strip column and the wavelength known to fall there) in, a
// polynomial of degree 1 to 3 out, with each point's residual. Plain data,
// no widgets.
#include <optional>
#include <vector>

namespace valmo {

struct CalPoint {
    double column = 0.0;
    double nm = 0.0;
};

constexpr int MinFitDegree = 1;
constexpr int MaxFitDegree = 3;

// The degree used when none is chosen: 1 with up to 2 points, 2 with 3 or 4,
// 3 with 5 or more.
int DefaultFitDegree(int pointCount);

// A polynomial in t = (column - centre) / span; the scaling keeps the
// normal equations well conditioned for any strip width.
struct Polynomial {
    std::vector<double> coefficients;  // of t^0, t^1, ...
    double centre = 0.0;
    double span = 1.0;

    int degree() const { return static_cast<int>(coefficients.size()) - 1; }
    double operator()(double column) const;
};

// The least-squares polynomial of `degree` through the points; none when
// there are fewer distinct columns than degree + 1 or a value is not finite.
std::optional<Polynomial> FitPolynomial(const std::vector<CalPoint>& points, int degree);

struct FitReport {
    Polynomial polynomial;
    std::vector<double> fitted;     // the fit at each point's column
    std::vector<double> residuals;  // nm - fitted, per point
    double rms = 0.0;               // root mean square of the residuals
};

// Fits and reports the residuals; none when FitPolynomial gives none.
std::optional<FitReport> FitWithResiduals(const std::vector<CalPoint>& points, int degree);

// True when |residual| is more than three times the RMS (and the RMS is not 0).
bool IsOutlier(double residual, double rms);

// The direction of the curve over columns first..last: +1 strictly
// increasing, -1 strictly decreasing, 0 neither.
int Monotony(const Polynomial& p, int first, int last);

}  // namespace valmo
