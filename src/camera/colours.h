#pragma once
// Display colour of light of a given wavelength: violet, blue, cyan, green,
// yellow and red over 380..780 nm, dimmed towards both ends of the visible
// range, with a gamma of 0.8.
#include <cstdint>

// Colour of `wavelength` nm as red, green and blue bytes. Outside 380..780 nm
// the colour is black.
void WavelengthToRGB(int wavelength, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// One base component (0..1) scaled by the intensity factor and the gamma:
// 0 when `base` is exactly 0, else round(255 * (base * factor)^0.8), halves to
// even. The result is 0..255 for base and factor in 0..1.
int ColourComponent(double base, double factor);
