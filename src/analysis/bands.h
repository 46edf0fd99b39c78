#pragma once
// Absorption bands: the maxima of an absorbance curve, which the ratio views
// mark as the intensity views mark peaks.
#include <cstddef>
#include <vector>

namespace valmo {

// An absorption band found on an absorbance curve.
struct AbsorptionBand {
    double column = 0.0;  // centre, a fractional column
    double height = 0.0;  // absorbance at the top (smoothed)
    double fwhm = 0.0;    // full width at half height, in columns
    int top = 0;          // column of the top
};
// The bands of `a` (NaN for gaps) at least `minHeight` high, tallest first:
// the top of a lightly smoothed curve, the centre the centroid of the
// part above half the top's height.
std::vector<AbsorptionBand> FindAbsorptionBands(const std::vector<double>& a, double minHeight = 0.05,
                                                std::size_t maxBands = 20);

}  // namespace valmo
