#pragma once
// The CIE colour rendering index (CIE 13.3-1995): how the fourteen test
// colour samples look under the light compared with a reference illuminant
// of the same correlated colour temperature.
#include "light/colour.h"

#include <array>
#include <string>
#include <vector>

namespace valmo::light {

struct RenderingResult {
    bool ok = false;
    std::string error;
    double ra = 0.0;            // general index: mean of R1..R8
    std::array<double, 14> r{};  // special indices R1..R14
    bool daylightReference = false;  // CIE daylight (else Planckian)
    double referenceKelvin = 0.0;
    // Distance of the light from its reference in the 1960 diagram; CIE 13.3
    // holds the index meaningful up to RenderingMaxDc.
    double dc = 0.0;
};
constexpr double RenderingMaxDc = 5.4e-3;
// Reference daylight is defined up to this temperature.
constexpr double RenderingMaxKelvin = 25000.0;

// The index of a light given as power at the sampling's wavelengths, with
// its correlated colour temperature `cct`. The reference illuminant is a
// Planckian radiator below 5000 K and CIE daylight from 5000 K on, taken at
// the same wavelengths; the samples' colours are adapted with the von Kries
// transform in the 1960 diagram and compared in U*V*W* (CIE 1964).
RenderingResult ColourRendering(const Sampling& s, const std::vector<double>& power, double cct);

}  // namespace valmo::light
