/*
 * Fits a polynomial of wavelength over strip column and judges the result. FitPolynomial scales
 * the columns, builds and solves the normal equations, and returns nothing when they cannot be
 * solved. FitWithResiduals runs it and evaluates the polynomial at the input points, while
 * Monotony and IsOutlier work on finished results. Nothing is shared between calls.
 */
#include "calibration/fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace valmo {

int DefaultFitDegree(int pointCount)
{
    if (pointCount <= 2)
        return 1;
    return pointCount <= 4 ? 2 : 3;
}

double Polynomial::operator()(double column) const
{
    const double t = (column - centre) / span;
    double v = 0.0;
    // Horner's scheme from the highest power down: coefficients 500, 100, 10 at t = 0.5 give 10,
    // then 105, then 552.5.
    for (auto it = coefficients.rbegin(); it != coefficients.rend(); ++it)
        v = v * t + *it;
    return v;
}

std::optional<Polynomial> FitPolynomial(const std::vector<CalPoint>& points, int degree)
{
    if (degree < MinFitDegree || degree > MaxFitDegree)
        return std::nullopt;
    std::set<double> columns;
    for (const CalPoint& p : points) {
        // Tested before the insert because a NaN would break the ordering std::set relies on.
        if (!std::isfinite(p.column) || !std::isfinite(p.nm))
            return std::nullopt;
        columns.insert(p.column);
    }
    if (static_cast<int>(columns.size()) < degree + 1)
        return std::nullopt;

    Polynomial poly;
    const double lo = *columns.begin();
    const double hi = *columns.rbegin();
    poly.centre = 0.5 * (lo + hi);
    // Columns 100 and 101 have a half range of 0.5, which is raised to 1, so t runs from -0.5 to
    // 0.5.
    poly.span = std::max(0.5 * (hi - lo), 1.0);

    // Normal equations in long double, solved by elimination with partial
    // pivoting; t stays within [-1, 1], so degree 3 is harmless.
    const int n = degree + 1;
    // Column n of each row holds the right-hand side.
    std::array<std::array<long double, MaxFitDegree + 2>, MaxFitDegree + 1> a{};
    for (const CalPoint& p : points) {
        const long double t = (p.column - poly.centre) / poly.span;
        std::array<long double, MaxFitDegree + 1> powers{};
        powers[0] = 1.0L;
        for (int k = 1; k < n; ++k)
            powers[k] = powers[k - 1] * t;
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                a[r][c] += powers[r] * powers[c];
            a[r][n] += powers[r] * p.nm;
        }
    }
    for (int col = 0; col < n; ++col) {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        if (std::fabs(a[pivot][col]) < 1e-18L)
            return std::nullopt;
        std::swap(a[pivot], a[col]);
        // Clears the column above the pivot as well as below, so no back substitution is needed
        // and each coefficient is one division.
        for (int r = 0; r < n; ++r) {
            if (r == col)
                continue;
            const long double f = a[r][col] / a[col][col];
            for (int c = col; c <= n; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    poly.coefficients.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
        poly.coefficients[static_cast<std::size_t>(k)] = static_cast<double>(a[k][n] / a[k][k]);
    for (double c : poly.coefficients)
        if (!std::isfinite(c))
            return std::nullopt;
    return poly;
}

std::optional<FitReport> FitWithResiduals(const std::vector<CalPoint>& points, int degree)
{
    std::optional<Polynomial> poly = FitPolynomial(points, degree);
    if (!poly)
        return std::nullopt;
    FitReport report;
    report.polynomial = *poly;
    double sum = 0.0;
    for (const CalPoint& p : points) {
        const double f = (*poly)(p.column);
        report.fitted.push_back(f);
        report.residuals.push_back(p.nm - f);
        sum += (p.nm - f) * (p.nm - f);
    }
    // Divides by the number of points, not by the degrees of freedom left, so a fit through
    // exactly degree + 1 points has an RMS near 0.
    report.rms = points.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(points.size()));
    return report;
}

bool IsOutlier(double residual, double rms)
{
    return rms > 0.0 && std::fabs(residual) > 3.0 * rms;
}

int Monotony(const Polynomial& p, int first, int last)
{
    if (last <= first)
        return 0;
    int direction = 0;
    double previous = p(first);
    for (int x = first + 1; x <= last; ++x) {
        const double v = p(x);
        // Equal neighbours count as a failure too, so a flat stretch between two whole columns
        // returns 0.
        const int step = v > previous ? 1 : (v < previous ? -1 : 0);
        if (step == 0 || (direction != 0 && step != direction))
            return 0;
        direction = step;
        previous = v;
    }
    return direction;
}

}  // namespace valmo
