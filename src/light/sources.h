#pragma once
// Light sources whose spectra are known exactly, for the demo camera to look
// at: a tungsten lamp, daylight and a white LED.
#include <array>

namespace valmo::light {

enum class LightSource {
    Tungsten2856,  // a Planckian radiator at 2856 K (CIE illuminant A)
    Daylight6500,  // CIE daylight D65 (nominally 6500 K, correlated 6504 K)
    WhiteLed,      // a blue die at 450 nm under a broad yellow phosphor
};
constexpr std::array<LightSource, 3> LightSources = {LightSource::Tungsten2856, LightSource::Daylight6500,
                                                     LightSource::WhiteLed};

// The source's name as the program shows it: "tungsten 2856 K",
// "daylight 6500 K", "white LED".
const char* LightSourceName(LightSource s);

// Relative spectral power at any wavelength above 0. Tungsten and daylight
// are 1 at 560 nm; the LED is 1 at the top of its blue peak. Daylight keeps
// the value of its table's end beyond 300..830 nm.
double LightSourcePower(LightSource s, double nm);

// The LED's make-up: blue peak (centre, full width at half maximum) and the
// phosphor as two broad bands with their heights relative to the blue peak.
struct WhiteLedModel {
    double blueNm = 450.0;
    double blueFwhmNm = 20.0;
    double phosphorNm = 550.0;
    double phosphorFwhmNm = 100.0;
    double phosphorHeight = 0.4;
    double redNm = 610.0;
    double redFwhmNm = 90.0;
    double redHeight = 0.2;
};
double WhiteLedPower(const WhiteLedModel& m, double nm);

}  // namespace valmo::light
