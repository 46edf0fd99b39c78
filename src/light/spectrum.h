#pragma once
// A spectrum as the strip gives it: one wavelength and one value per strip
// column, with the columns that cannot be trusted marked.
#include <cstddef>
#include <vector>

namespace valmo::light {

struct Spectrum {
    std::vector<double> nm;     // wavelength of each column; strictly increasing or decreasing
    std::vector<double> value;  // relative power (any scale)
    std::vector<bool> usable;   // empty: every column usable

    std::size_t size() const { return nm.size(); }
    bool isUsable(std::size_t k) const { return usable.empty() || usable[k]; }
};

// Checks the shape of a spectrum: as many values (and flags, when there are
// any) as wavelengths, at least two columns, finite wavelengths above 0 that
// strictly increase or strictly decrease. Returns an empty text when it is
// sound, otherwise the reason in words.
const char* SpectrumShapeError(const Spectrum& s);

}  // namespace valmo::light
