#pragma once
// Colorimetry of a light: tristimulus values with the CIE 1931 2° observer,
// chromaticity in the 1931, 1960 and 1976 diagrams, correlated colour
// temperature and Duv, dominant wavelength and excitation purity.
#include <array>
#include <string>
#include <vector>

namespace valmo::light {

struct Xyz {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};
struct Xy {
    double x = 0.0;
    double y = 0.0;
};
struct Uv {
    double u = 0.0;
    double v = 0.0;
};

Xy ToXy(const Xyz& c);
// CIE 1960 UCS: u = 4X / (X + 15Y + 3Z), v = 6Y / (X + 15Y + 3Z).
Uv ToUv1960(const Xyz& c);
Uv XyToUv1960(const Xy& c);
// CIE 1976 UCS: u′ = 4X / (X + 15Y + 3Z), v′ = 9Y / (X + 15Y + 3Z).
Uv ToUvPrime(const Xyz& c);

// The wavelengths of a spectrum (ascending, within 380..780 nm) with the
// weight each has in an integral (trapezoids, in nm) and the observer's
// x̄ ȳ z̄ there, already multiplied by that weight. Sums over it are
// integrals of a spectrum taken as linear between its samples.
struct Sampling {
    std::vector<double> nm;
    std::vector<double> weight;
    std::vector<std::array<double, 3>> observer;
};
Sampling PrepareSampling(const std::vector<double>& ascendingNm);

// X, Y, Z of a spectral power given at the sampling's wavelengths.
Xyz Tristimulus(const Sampling& s, const std::vector<double>& power);

// The Planckian locus: X, Y, Z of a Planckian radiator over 380..780 nm
// with the 1 nm observer, and its 1960 u, v.
Xyz PlanckianXyz(double kelvin);
Uv PlanckianUv(double kelvin);

// Correlated colour temperature and Duv by Ohno's combined method (Y. Ohno,
// "Practical use and calculation of CCT and Duv", LEUKOS 10(1), published
// 2013): the nearest point of a Planckian table in 1 % steps and the
// triangular solution for |Duv| < 0.002, the parabolic one beyond; then the
// same again (a cascade) on three locus points 0.05 % apart around that
// first answer. Duv is positive above the locus. Refused outside
// 1000..100000 K and for |Duv| > 0.05, where no colour temperature is
// defined.
struct CctResult {
    bool ok = false;
    double kelvin = 0.0;
    double duv = 0.0;
    std::string error;
};
CctResult CctOhno(const Uv& uv);
constexpr double CctMinKelvin = 1000.0;
constexpr double CctMaxKelvin = 100000.0;
constexpr double CctMaxDuv = 0.05;

// The white point the dominant wavelength is taken from: the equal-energy
// stimulus E (x = y = 1/3).
constexpr Xy WhitePointE{1.0 / 3.0, 1.0 / 3.0};

// Dominant wavelength: where the line from the white point through the
// chromaticity meets the spectral locus. When it meets the purple line
// instead, the complementary wavelength (the line extended backwards) is
// given and `complementary` set. Excitation purity: distance from the white
// point to the chromaticity over the distance to the locus (or the purple
// line) on that line. The spectral locus is that of the 1 nm observer,
// linear between its entries. Refused for a chromaticity at the white point
// or outside the locus.
struct DominantResult {
    bool ok = false;
    double nm = 0.0;
    bool complementary = false;
    double purity = 0.0;  // 0..1
    std::string error;
};
DominantResult DominantWavelength(const Xy& c, const Xy& white = WhitePointE);

// The spectral locus as chromaticities of the pure colours 380..780 nm in
// `stepNm` steps (for drawing).
std::vector<Xy> SpectralLocus(double stepNm);

}  // namespace valmo::light
