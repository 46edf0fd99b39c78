#pragma once
// Spectral response correction. The camera, its Bayer filters and the
// grating weigh every wavelength differently, so a measured spectrum is the
// light times the instrument's response. The response is found once from a
// lamp whose spectrum is known, a tungsten lamp of known colour temperature
// or a lamp with a published spectrum, and later spectra are divided by it.
#include "light/referencefile.h"
#include "light/spectrum.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valmo::light {

struct ResponseOptions {
    // Full width at half maximum of the Gaussian weights with which the
    // response is smoothed along the strip (a local quadratic fit), in nm;
    // 0 leaves it as measured.
    double smoothingNm = 5.0;
    // Columns whose response is below this share of its peak are unusable:
    // dividing by them would blow the noise up.
    double floorFraction = 0.05;
    // A measured value at or above this level (the 8-bit channel scale) is
    // taken as saturated and the calibration refused; 0 or less: no check.
    double saturationLevel = 254.0;
    // The calibration is refused unless the response is usable over an
    // unbroken stretch of at least this many nm (a lamp with lines instead
    // of a continuum leaves only its lines).
    double minUsableSpanNm = 50.0;
};

// A response as the program keeps it: one value per strip column (1 at
// its peak) and which columns can be used, with what it was calibrated
// with and when.
struct StoredResponse {
    std::vector<double> value;
    std::vector<bool> usable;
    std::string lamp;            // "tungsten lamp 2856 K" or the reference file's name
    double kelvin = 0.0;         // the lamp's colour temperature; 0 for a reference spectrum
    std::int64_t takenMs = 0;    // when, in ms since the Unix epoch (UTC); 0: not known
    double firstNm = 0.0;        // wavelength of the first and the last column then
    double lastNm = 0.0;

    int usableCount() const;
};

struct ResponseResult {
    std::optional<StoredResponse> response;
    std::string error;  // why it was refused
    bool ok() const { return response.has_value(); }
};

// response(λ) = measured(λ) / Planck(λ, kelvin), smoothed, normalised to 1
// at its peak, columns below the floor unusable. The measured spectrum is
// the lamp with the dark taken off; its unusable columns stay unusable.
// Refused for a malformed spectrum, a temperature outside 1000..20000 K, a
// saturated or dark measurement, or a response usable over too short a
// stretch.
ResponseResult CalibrateResponseWithLamp(const Spectrum& measured, double kelvin, std::int64_t takenMs,
                                         const ResponseOptions& options = {});

// The same with a lamp of published spectrum: columns outside the
// reference's wavelengths, or where it has no power, are unusable. `name`
// describes the lamp (the file's name).
ResponseResult CalibrateResponseWithReference(const Spectrum& measured, const std::vector<ReferencePoint>& reference,
                                              const std::string& name, std::int64_t takenMs,
                                              const ResponseOptions& options = {});

// A spectrum divided by the response, scaled to 0..100 % of its largest
// usable value. Columns where the response or the measurement is unusable
// are gaps (usable false, value 0). Refused when the strip has a different
// number of columns than the response, when its first or last wavelength
// lies more than `scaleToleranceNm` from the response's (the scale changed
// since the calibration), or when nothing usable holds light.
struct CorrectionResult {
    bool ok = false;
    std::string error;
    Spectrum spectrum;  // the measured wavelengths, values in percent, gaps unusable
};
CorrectionResult ApplyResponse(const Spectrum& measured, const StoredResponse& response,
                               double scaleToleranceNm = 2.0);

}  // namespace valmo::light
