/*
 * Checks a spectrum in an order where each test makes the next one possible: the lengths must
 * agree and reach two before columns are compared.
 */
#include "light/spectrum.h"

#include <cmath>

namespace valmo::light {

const char* SpectrumShapeError(const Spectrum& s)
{
    const std::size_t n = s.nm.size();
    if (s.value.size() != n || (!s.usable.empty() && s.usable.size() != n))
        return "the spectrum's wavelengths, values and flags differ in number";
    if (n < 2)
        return "the spectrum has fewer than two columns";
    for (double nm : s.nm)
        if (!std::isfinite(nm) || nm <= 0.0)
            return "the spectrum has a wavelength that is not a positive number";
    // The first pair sets the direction; two equal wavelengths count as falling and then fail the
    // strict comparison.
    const bool rising = s.nm[1] > s.nm[0];
    for (std::size_t k = 1; k < n; ++k)
        if (rising ? !(s.nm[k] > s.nm[k - 1]) : !(s.nm[k] < s.nm[k - 1]))
            return "the spectrum's wavelengths do not run one way along the strip";
    return "";
}

}  // namespace valmo::light
