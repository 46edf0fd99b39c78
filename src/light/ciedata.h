#pragma once
// Colorimetric tables of the CIE, kept as data. Every table is sampled at
// 5 nm; the values are those of the published tables, not fitted or
// recomputed. ciedata.cpp names where each one comes from.
#include <array>

namespace valmo::light::cie {

// The common grid of the observer, the test colour samples and the test
// illuminants: 380, 385, ... 780 nm.
constexpr double FirstNm = 380.0;
constexpr double LastNm = 780.0;
constexpr double StepNm = 5.0;
constexpr int Count = 81;

// Wavelength of grid entry i.
constexpr double GridNm(int i) { return FirstNm + StepNm * i; }

// CIE 1931 2° standard colorimetric observer: x̄, ȳ, z̄ per grid entry.
extern const std::array<std::array<double, 3>, Count> Observer1931;

// The fourteen test colour samples of the colour rendering index (spectral
// radiance factors, 0..1), TCS01 .. TCS14 at index 0 .. 13.
constexpr int TestSampleCount = 14;
extern const std::array<std::array<double, Count>, TestSampleCount> TestSamples;

// The daylight basis S0, S1, S2 over the longer range of its table,
// 300 .. 830 nm at 5 nm (107 entries).
constexpr double DaylightFirstNm = 300.0;
constexpr int DaylightCount = 107;
extern const std::array<double, DaylightCount> DaylightS0;
extern const std::array<double, DaylightCount> DaylightS1;
extern const std::array<double, DaylightCount> DaylightS2;

// Relative spectral power of CIE standard illuminant D65 (100 at 560 nm)
// and of the fluorescent illuminants F2 (cool white), F7 (broadband
// daylight) and F11 (narrow three-band), on the common grid.
extern const std::array<double, Count> IlluminantD65;
extern const std::array<double, Count> IlluminantF2;
extern const std::array<double, Count> IlluminantF7;
extern const std::array<double, Count> IlluminantF11;

// CIE standard illuminant A by its defining formula: a Planckian radiator at
// 2848 K with c2 = 1.435e-2 m·K (the same as 2856 K with today's c2),
// 100 at 560 nm. Defined for any wavelength above 0.
double IlluminantA(double nm);

}  // namespace valmo::light::cie
