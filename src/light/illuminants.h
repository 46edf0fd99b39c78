#pragma once
// Light of known spectrum: Planckian radiators, CIE daylight, and the CIE
// tables read at any wavelength.
#include "light/ciedata.h"

#include <array>

namespace valmo::light {

// Second radiation constant c2 = 1.4388e-2 m·K (CIE 15:2004), in nm·K.
constexpr double PlanckC2 = 1.4388e7;

// Spectral power of a Planckian radiator at `kelvin`, relative to its power
// at 560 nm (so 1 at 560 nm).
double PlanckRelative(double nm, double kelvin);

// CIE daylight at a correlated colour temperature: the chromaticity of the
// daylight locus and the weights M1, M2 of the basis (rounded to three
// decimals, as the CIE recommends). Defined for 4000..25000 K; outside that
// the nearer formula is extended.
struct DaylightWeights {
    double x = 0.0;
    double y = 0.0;
    double m1 = 0.0;
    double m2 = 0.0;
};
DaylightWeights DaylightAt(double kelvin);

// S0 + M1·S1 + M2·S2 at a wavelength (linear between the 5 nm entries;
// outside 300..830 nm the end values are kept). 100 at 560 nm.
double DaylightPower(const DaylightWeights& w, double nm);

// A 5 nm table of the common 380..780 nm grid read at a wavelength, linear
// between entries, 0 outside the grid.
double TableAt(const std::array<double, cie::Count>& table, double nm);

// The 1931 observer at 1 nm, 380..780 nm: the 5 nm table interpolated with
// Sprague's formula (CIE 167:2005).
constexpr int Observer1nmCount = 401;
const std::array<std::array<double, 3>, Observer1nmCount>& Observer1nm();

// x̄, ȳ, z̄ of the 1931 observer at a wavelength: the 1 nm table read
// linearly, 0 outside 380..780 nm.
std::array<double, 3> ObserverAt(double nm);

// ∫ x̄, ∫ ȳ, ∫ z̄ (as ObserverAt reads them) over [fromNm, toNm], limited
// to 380..780 nm.
std::array<double, 3> ObserverIntegral(double fromNm, double toNm);

}  // namespace valmo::light
