/*
 * Computes the relative power of the demo's light sources at a wavelength: tungsten from Planck's
 * law, daylight from the CIE daylight functions and the LED as a sum of three Gaussian bands.
 */
#include "light/sources.h"

#include "light/illuminants.h"

#include <cmath>

namespace valmo::light {

namespace {

// A Gaussian of height 1 at its centre. With a full width of 20 nm, 10 nm off the centre gives
// exp(-0.693) = 0.5.
double Band(double nm, double centre, double fwhm)
{
    const double d = (nm - centre) / (fwhm / 2.3548200450309493);
    return std::exp(-0.5 * d * d);
}

}  // namespace

const char* LightSourceName(LightSource s)
{
    switch (s) {
    case LightSource::Tungsten2856:
        return "tungsten 2856 K";
    case LightSource::Daylight6500:
        return "daylight 6500 K";
    case LightSource::WhiteLed:
        return "white LED";
    }
    return "";
}

double WhiteLedPower(const WhiteLedModel& m, double nm)
{
    return Band(nm, m.blueNm, m.blueFwhmNm) + m.phosphorHeight * Band(nm, m.phosphorNm, m.phosphorFwhmNm) +
           m.redHeight * Band(nm, m.redNm, m.redFwhmNm);
}

double LightSourcePower(LightSource s, double nm)
{
    switch (s) {
    case LightSource::Tungsten2856:
        return PlanckRelative(nm, 2856.0);
    case LightSource::Daylight6500: {
        // D65: 6500 K on the scale of c2 = 1.4380e-2, 6504 K on today's.
        static const DaylightWeights d65 = DaylightAt(6500.0 * 1.4388 / 1.4380);
        // The weights above are computed once, on first use. Dividing by 100 brings daylight to 1
        // at 560 nm, like tungsten.
        return DaylightPower(d65, nm) / 100.0;
    }
    case LightSource::WhiteLed:
        return WhiteLedPower(WhiteLedModel{}, nm);
    }
    return 0.0;
}

}  // namespace valmo::light
