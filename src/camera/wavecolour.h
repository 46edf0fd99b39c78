#pragma once
// The graph's colour of a wavelength, as a pixel value.
#include <QRgb>

namespace valmo {

QRgb SpectrumColour(int nm);

}  // namespace valmo
