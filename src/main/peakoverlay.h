#pragma once
// Peak detection on the peak wave and the peak overlay of the graph.
#include "shared/konstatyapremenne.h"
#include "analysis/spectrumpeaks.h"

#include <QImage>
#include <QRect>

#include <functional>
#include <vector>

namespace valmo {

struct PeakOverlay {
    const xdata* columns = nullptr;  // n + 1 entries
    int n = 0;
    int left = 40;
    int baseline = 270;
    double zoom = 1.0;
    int colourizeWave = 5;  // the peak line starts on this wave (0: at the baseline)
    bool showPeakWave = false;
    std::function<double(int)> columnToNm;
    // The peaks to mark, in column order; without them the overlay finds
    // them itself with the default settings.
    const std::vector<SpectrumPeak>* peaks = nullptr;
};

constexpr QRgb PeakLineColour = 0xFFD0D0D0;

// Marks every peak with a line at its nearest column up to y = 10 and its
// wavelength (at the refined position) written upwards; with showPeakWave also the score dashes and the peak wave itself.
// Returns the rectangle of the image it drew into.
QRect DrawPeakOverlay(QImage& image, const PeakOverlay& overlay);

}  // namespace valmo
