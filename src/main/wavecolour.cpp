/*
 * Packs the three channels WavelengthToRGB fills in for nm into one opaque QRgb.
 */
#include "wavecolour.h"

#include "camera/colours.h"

namespace valmo {

QRgb SpectrumColour(int nm)
{
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    WavelengthToRGB(nm, red, green, blue);
    return qRgb(red, green, blue);
}

}  // namespace valmo
