/*
 * Turns a wavelength in whole nanometres into display bytes: WavelengthToRGB picks a base hue from
 * linear ramps and a dimming factor, then ColourComponent applies the gamma and rounding to each
 * channel.
 */
#include "colours.h"

#include "shared/rounding.h"

#include <cmath>

int ColourComponent(double base, double factor)
{
    if (base == 0.0)
        return 0;
    const double x = base * factor;
    if (!(x > 0.0))  // log of zero or of a negative value has no colour
        return 0;
    const int v = valmo::Round(255.0 * std::exp(0.8 * std::log(x)));
    // Needed for arguments above 1, whose result would not fit the caller's byte.
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

void WavelengthToRGB(int wavelength, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue)
{
    const int w = wavelength;
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    if (w < 380) {
        // black
    } else if (w <= 439) {
        r = (440 - w) / 60.0;
        b = 1.0;
    } else if (w <= 489) {
        g = (w - 440) / 50.0;
        b = 1.0;
    } else if (w <= 509) {
        g = 1.0;
        b = (510 - w) / 20.0;
    } else if (w <= 579) {
        r = (w - 510) / 70.0;
        g = 1.0;
    } else if (w <= 644) {
        r = 1.0;
        g = (645 - w) / 65.0;
    } else if (w <= 780) {
        r = 1.0;
    }

    // The dimming goes in before the gamma. At 400 nm r is 40/60, b is 1 and f is 0.3 + 0.7 *
    // 20/40 = 0.65, giving red 131, green 0 and blue 181.
    double f = 0.0;
    if (w < 380)
        f = 0.0;
    else if (w <= 419)
        f = 0.3 + 0.7 * (w - 380) / 40.0;
    else if (w <= 700)
        f = 1.0;
    else if (w <= 780)
        f = 0.3 + 0.7 * (780 - w) / 80.0;

    red = static_cast<std::uint8_t>(ColourComponent(r, f));
    green = static_cast<std::uint8_t>(ColourComponent(g, f));
    blue = static_cast<std::uint8_t>(ColourComponent(b, f));
}
