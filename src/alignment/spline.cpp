#include "spline.h"

#include <algorithm>
#include <cmath>

namespace valmo {

namespace {

// The pole of the cubic B-spline's inverse filter.
const double Pole = std::sqrt(3.0) - 2.0;

}  // namespace

CubicSpline::CubicSpline(const std::vector<double>& samples)
{
    Fit(samples.data(), static_cast<int>(samples.size()));
}

void CubicSpline::Fit(const double* samples, int n)
{
    coeffs_.assign(samples, samples + (n > 0 ? n : 0));
    if (n < 2)
        return;
    // The inverse filter as a causal and an anticausal first-order
    // recursion, with mirrored ends.
    const double z = Pole;
    const double gain = (1.0 - z) * (1.0 - 1.0 / z);
    double* c = coeffs_.data();
    for (int k = 0; k < n; ++k)
        c[k] *= gain;
    // Start of the causal pass: the mirrored sum, cut where z^k no longer
    // counts.
    const int horizon = std::min(n, static_cast<int>(std::ceil(std::log(1e-12) / std::log(std::abs(z)))));
    double sum = c[0];
    double zk = z;
    for (int k = 1; k < horizon; ++k) {
        sum += zk * c[k];
        zk *= z;
    }
    c[0] = sum;
    for (int k = 1; k < n; ++k)
        c[k] += z * c[k - 1];
    c[n - 1] = (z / (z * z - 1.0)) * (z * c[n - 2] + c[n - 1]);
    for (int k = n - 2; k >= 0; --k)
        c[k] = z * (c[k + 1] - c[k]);
}

double CubicSpline::Coeff(long k) const
{
    const long n = static_cast<long>(coeffs_.size());
    if (n == 1)
        return coeffs_[0];
    // Mirror without repeating the end sample: .. 2 1 | 0 1 2 .. n-1 | n-2 ..
    const long period = 2 * (n - 1);
    k %= period;
    if (k < 0)
        k += period;
    if (k >= n)
        k = period - k;
    return coeffs_[static_cast<std::size_t>(k)];
}

void CubicSpline::ValueAndSlope(double x, double& value, double& slope) const
{
    value = slope = 0.0;
    if (coeffs_.empty())
        return;
    const double fl = std::floor(x);
    const long i = static_cast<long>(fl);
    const double t = x - fl;
    const double t2 = t * t;
    const double t3 = t2 * t;
    const double u = 1.0 - t;
    // Basis weights of coefficients i - 1 .. i + 2 and their slopes.
    const double w0 = u * u * u / 6.0;
    const double w1 = (3.0 * t3 - 6.0 * t2 + 4.0) / 6.0;
    const double w2 = (-3.0 * t3 + 3.0 * t2 + 3.0 * t + 1.0) / 6.0;
    const double w3 = t3 / 6.0;
    const double d0 = -u * u / 2.0;
    const double d1 = (3.0 * t2 - 4.0 * t) / 2.0;
    const double d2 = (-3.0 * t2 + 2.0 * t + 1.0) / 2.0;
    const double d3 = t2 / 2.0;
    double c0, c1, c2, c3;
    const long n = static_cast<long>(coeffs_.size());
    if (i >= 1 && i + 2 < n) {
        const double* c = coeffs_.data() + (i - 1);
        c0 = c[0];
        c1 = c[1];
        c2 = c[2];
        c3 = c[3];
    } else {
        c0 = Coeff(i - 1);
        c1 = Coeff(i);
        c2 = Coeff(i + 1);
        c3 = Coeff(i + 2);
    }
    value = w0 * c0 + w1 * c1 + w2 * c2 + w3 * c3;
    slope = d0 * c0 + d1 * c1 + d2 * c2 + d3 * c3;
}

double CubicSpline::Value(double x) const
{
    double v, s;
    ValueAndSlope(x, v, s);
    return v;
}

double CubicSpline::Slope(double x) const
{
    double v, s;
    ValueAndSlope(x, v, s);
    return s;
}

}  // namespace valmo
