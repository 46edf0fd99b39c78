/*
 * Finds bands greedily: the curve is smoothed, then the highest unclaimed column becomes a top, is
 * widened to half its height and claimed with those columns. Each pass claims at least its top, so
 * the search ends even when passes yield no band. Tops and widths come from the smoothed curve,
 * centres from the raw values.
 */
#include "analysis/bands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valmo {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

std::vector<AbsorptionBand> FindAbsorptionBands(const std::vector<double>& a, double minHeight, std::size_t maxBands)
{
    const int n = static_cast<int>(a.size());
    constexpr int Radius = 3;
    // A boxcar over the columns that are not gaps.
    std::vector<double> smooth(a.size(), NaN);
    for (int k = 0; k < n; ++k) {
        // A gap stays NaN in the smoothed curve too, so no band grows across it.
        if (std::isnan(a[static_cast<std::size_t>(k)]))
            continue;
        double sum = 0.0;
        int count = 0;
        for (int j = std::max(0, k - Radius); j <= std::min(n - 1, k + Radius); ++j) {
            const double v = a[static_cast<std::size_t>(j)];
            if (!std::isnan(v)) {
                sum += v;
                ++count;
            }
        }
        smooth[static_cast<std::size_t>(k)] = sum / count;
    }

    std::vector<AbsorptionBand> bands;
    std::vector<bool> claimed(a.size(), false);
    while (bands.size() < maxBands) {
        int top = -1;
        for (int k = 0; k < n; ++k) {
            const double v = smooth[static_cast<std::size_t>(k)];
            if (!claimed[static_cast<std::size_t>(k)] && !std::isnan(v)
                && (top < 0 || v > smooth[static_cast<std::size_t>(top)]))
                top = k;
        }
        if (top < 0 || !(smooth[static_cast<std::size_t>(top)] >= minHeight))
            break;
        const double height = smooth[static_cast<std::size_t>(top)];
        // Half height is measured from zero absorbance, not from a local baseline.
        const double half = height / 2.0;
        const auto above = [&](int k) {
            const double v = smooth[static_cast<std::size_t>(k)];
            return !claimed[static_cast<std::size_t>(k)] && !std::isnan(v) && v >= half;
        };
        int lo = top;
        int hi = top;
        while (lo > 0 && above(lo - 1))
            --lo;
        while (hi < n - 1 && above(hi + 1))
            ++hi;
        // A top on a shoulder of a band already found is part of that band.
        const bool shoulder = (lo > 0 && claimed[static_cast<std::size_t>(lo - 1)])
                              || (hi < n - 1 && claimed[static_cast<std::size_t>(hi + 1)]);
        // Each raw value weighs by its excess over half: with half = 0.2, values 0.3, 0.5 and 0.4
        // at columns 10 to 12 give 6.7 / 0.6 = 11.17.
        double weight = 0.0;
        double moment = 0.0;
        for (int k = lo; k <= hi; ++k) {
            const double v = a[static_cast<std::size_t>(k)];
            if (std::isnan(v) || v <= half)
                continue;
            weight += v - half;
            moment += (v - half) * k;
        }
        // Claimed even when the top is dropped below, so it is not picked again. After a band 1.0
        // high takes the columns down to 0.5, a neighbour at 0.49 can become the next top and is
        // dropped as a shoulder.
        for (int k = lo; k <= hi; ++k)
            claimed[static_cast<std::size_t>(k)] = true;
        if (shoulder || weight <= 0.0)
            continue;
        AbsorptionBand band;
        band.column = moment / weight;
        band.height = height;
        band.fwhm = hi - lo + 1;
        band.top = top;
        bands.push_back(band);
    }
    return bands;
}

}  // namespace valmo
