#pragma once
// Cubic B-spline interpolation of evenly spaced samples: the curve passes
// through every sample, and between them follows the samples' shape far more
// closely than straight lines or a four-point cubic do, so sub-column shifts
// of narrow lines can be measured without the interpolation's own bias.
#include <vector>

namespace valmo {

class CubicSpline {
public:
    CubicSpline() = default;
    // Samples at 0, 1, .., n - 1; mirrored at both ends.
    explicit CubicSpline(const std::vector<double>& samples);
    void Fit(const double* samples, int n);

    int Size() const { return static_cast<int>(coeffs_.size()); }
    // The curve and its slope at x (mirrored beyond the ends).
    double Value(double x) const;
    double Slope(double x) const;
    // Both at once.
    void ValueAndSlope(double x, double& value, double& slope) const;

private:
    double Coeff(long k) const;
    std::vector<double> coeffs_;
};

}  // namespace valmo
