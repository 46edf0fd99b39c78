/*
 * Computes spectra from formulas and reads tabulated ones between their entries. Daylight takes
 * two steps: DaylightAt turns a temperature into weights once, and DaylightPower applies them at
 * each wavelength. The observer passes through three layers: Observer1nm refines the 5 nm table on
 * first use and keeps it, ObserverAt reads that linearly, and ObserverIntegral sums ObserverAt
 * over a band. Apart from that table, no state is shared.
 */
#include "light/illuminants.h"

#include <algorithm>
#include <cmath>

namespace valmo::light {

// Planck's law divided by its own value at 560 nm, so the constant factors cancel and the fifth
// power of 560 / nm remains. std::expm1 keeps its precision where the exponent is small, at long
// wavelengths and high temperatures. Both arguments must be above 0.
double PlanckRelative(double nm, double kelvin)
{
    const double r = 560.0 / nm;
    return r * r * r * r * r * std::expm1(PlanckC2 / (560.0 * kelvin)) / std::expm1(PlanckC2 / (nm * kelvin));
}

DaylightWeights DaylightAt(double kelvin)
{
    // CIE 15:2004, 3.1: chromaticity of the daylight locus and the weights.
    const double t = kelvin;
    const double t2 = t * t;
    const double t3 = t2 * t;
    DaylightWeights w;
    if (t <= 7000.0)
        w.x = -4.6070e9 / t3 + 2.9678e6 / t2 + 0.09911e3 / t + 0.244063;
    else
        w.x = -2.0064e9 / t3 + 1.9018e6 / t2 + 0.24748e3 / t + 0.237040;
    w.y = -3.000 * w.x * w.x + 2.870 * w.x - 0.275;
    // Both weights share this denominator, and both need x and y of the locus, so the chromaticity
    // comes first.
    const double m = 0.0241 + 0.2562 * w.x - 0.7341 * w.y;
    w.m1 = std::round((-1.3515 - 1.7703 * w.x + 5.9114 * w.y) / m * 1000.0) / 1000.0;
    w.m2 = std::round((0.0300 - 31.4424 * w.x + 30.0717 * w.y) / m * 1000.0) / 1000.0;
    return w;
}

double DaylightPower(const DaylightWeights& w, double nm)
{
    const double pos = (nm - cie::DaylightFirstNm) / cie::StepNm;
    const auto at = [&](int i) {
        return cie::DaylightS0[static_cast<std::size_t>(i)] + w.m1 * cie::DaylightS1[static_cast<std::size_t>(i)] +
               w.m2 * cie::DaylightS2[static_cast<std::size_t>(i)];
    };
    // Written negated so that NaN also ends here and never reaches the cast to int.
    if (!(pos > 0.0))
        return at(0);
    if (pos >= cie::DaylightCount - 1)
        return at(cie::DaylightCount - 1);
    // pos is below the last index here, so i + 1 stays inside the table. At 562 nm pos is 52.4,
    // which mixes 0.6 of the 560 nm entry with 0.4 of the 565 nm entry.
    const int i = static_cast<int>(pos);
    const double f = pos - i;
    return at(i) * (1.0 - f) + at(i + 1) * f;
}

double TableAt(const std::array<double, cie::Count>& table, double nm)
{
    const double pos = (nm - cie::FirstNm) / cie::StepNm;
    if (!(pos >= 0.0) || pos > cie::Count - 1)
        return 0.0;
    // At exactly 780 nm pos is 80; holding i at 79 makes f = 1, which yields the last entry
    // without reading past it.
    const int i = std::min(static_cast<int>(pos), cie::Count - 2);
    const double f = pos - i;
    return table[static_cast<std::size_t>(i)] * (1.0 - f) + table[static_cast<std::size_t>(i) + 1] * f;
}

namespace {

// The observer at 1 nm, interpolated from the 5 nm table with Sprague's
// fifth-order formula as CIE 167:2005 recommends (the ends extended with its
// extrapolation coefficients). Reading it linearly between 1 nm entries
// follows the curvature of the functions, which a straight line between
// 5 nm entries does not: at high colour temperatures that alone would move
// the correlated colour temperature of a finely sampled Planckian radiator
// by a few tenths of a percent.
constexpr int FineCount = Observer1nmCount;
using FineObserver = std::array<std::array<double, 3>, FineCount>;

}  // namespace

// Built once, on the first call, and initialised safely even if several threads arrive together.
// The returned reference stays valid until the program's static objects are destroyed.
const FineObserver& Observer1nm()
{
    static const FineObserver table = [] {
        FineObserver t{};
        for (int c = 0; c < 3; ++c) {
            // The 81 entries with two extrapolated ones on either side.
            std::array<double, cie::Count + 4> p{};
            for (int i = 0; i < cie::Count; ++i)
                p[static_cast<std::size_t>(i) + 2] = cie::Observer1931[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
            // Shifts the index by two, so q(-2) to q(n + 2) are valid. The extrapolations below
            // read just the real entries q(0) to q(5) and q(n - 5) to q(n), so their order does
            // not matter.
            const auto q = [&](int i) { return p[static_cast<std::size_t>(i) + 2]; };
            const int n = cie::Count - 1;
            p[0] = (884 * q(0) - 1960 * q(1) + 3033 * q(2) - 2648 * q(3) + 1080 * q(4) - 180 * q(5)) / 209.0;
            p[1] = (508 * q(0) - 540 * q(1) + 488 * q(2) - 367 * q(3) + 144 * q(4) - 24 * q(5)) / 209.0;
            p[static_cast<std::size_t>(n) + 3] =
                (-24 * q(n - 5) + 144 * q(n - 4) - 367 * q(n - 3) + 488 * q(n - 2) - 540 * q(n - 1) + 508 * q(n)) / 209.0;
            p[static_cast<std::size_t>(n) + 4] = (-180 * q(n - 5) + 1080 * q(n - 4) - 2648 * q(n - 3) +
                                                  3033 * q(n - 2) - 1960 * q(n - 1) + 884 * q(n)) /
                                                 209.0;
            for (int i = 0; i < n; ++i) {
                const double m2 = q(i - 2), m1 = q(i - 1), p0 = q(i), p1 = q(i + 1), p2 = q(i + 2), p3 = q(i + 3);
                // Coefficients of the polynomial between p0 and p1. At x = 0 it gives p0 and at x
                // = 1 it gives p1, so neighbouring intervals join.
                const double a1 = (2 * m2 - 16 * m1 + 16 * p1 - 2 * p2) / 24.0;
                const double a2 = (-m2 + 16 * m1 - 30 * p0 + 16 * p1 - p2) / 24.0;
                const double a3 = (-9 * m2 + 39 * m1 - 70 * p0 + 66 * p1 - 33 * p2 + 7 * p3) / 24.0;
                const double a4 = (13 * m2 - 64 * m1 + 126 * p0 - 124 * p1 + 61 * p2 - 12 * p3) / 24.0;
                const double a5 = (-5 * m2 + 25 * m1 - 50 * p0 + 50 * p1 - 25 * p2 + 5 * p3) / 24.0;
                for (int j = 0; j < 5; ++j) {
                    const double x = j / 5.0;
                    const double v = p0 + x * (a1 + x * (a2 + x * (a3 + x * (a4 + x * a5))));
                    // A fifth-order curve can dip slightly below 0 beside flat stretches of the
                    // table, which an observer function must not.
                    t[static_cast<std::size_t>(i * 5 + j)][static_cast<std::size_t>(c)] = std::max(0.0, v);
                }
            }
            // The loop ends at index 79 * 5 + 4 = 399, so the entry for 780 nm is set here.
            t[FineCount - 1][static_cast<std::size_t>(c)] = q(n);
        }
        return t;
    }();
    return table;
}

std::array<double, 3> ObserverAt(double nm)
{
    const double pos = nm - cie::FirstNm;
    if (!(pos >= 0.0) || pos > FineCount - 1)
        return {0.0, 0.0, 0.0};
    const int i = std::min(static_cast<int>(pos), FineCount - 2);
    const double f = pos - i;
    const auto& table = Observer1nm();
    const auto& a = table[static_cast<std::size_t>(i)];
    const auto& b = table[static_cast<std::size_t>(i) + 1];
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}

std::array<double, 3> ObserverIntegral(double fromNm, double toNm)
{
    fromNm = std::max(fromNm, cie::FirstNm);
    toNm = std::min(toNm, cie::LastNm);
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    // A reversed, empty or NaN range, or one wholly outside the grid, integrates to 0.
    if (!(toNm > fromNm))
        return sum;
    // Exact for the function read linearly between 1 nm entries: trapezoids
    // between the entries and the two ends.
    double a = fromNm;
    while (a < toNm) {
        // The next whole nanometre after a, or the end if nearer: 500.4 to 502.2 splits at 501 and
        // 502 into widths 0.6, 1 and 0.2. The 1e-9 avoids a sliver of a step when rounding leaves
        // a just under a whole number. b exceeds a each time, so the loop ends.
        const double b = std::min(std::floor(a + 1e-9) + 1.0, toNm);
        const auto fa = ObserverAt(a);
        const auto fb = ObserverAt(b);
        for (std::size_t c = 0; c < 3; ++c)
            sum[c] += 0.5 * (fa[c] + fb[c]) * (b - a);
        a = b;
    }
    return sum;
}

}  // namespace valmo::light
