#pragma once
// Peak detection on the peak wave and the peak overlay of the graph.
#include "shared/konstatyapremenne.h"

#include <QImage>

#include <functional>
#include <vector>

namespace valmo {

// Score of column i (2 <= i <= n - 3): P[i]^2 - ((P[i-2] + P[i-1] + P[i+1] + P[i+2]) / 4)^2.
double PeakScore(const xdata& columns, int i);

// Column i is a peak when its Peak value is strictly above its two
// neighbours on each side and its score exceeds 5.0.
bool IsPeak(const xdata& columns, int i);

// The peak columns of 2 .. n - 3, in increasing order; none when n < 5.
std::vector<int> FindPeaks(const xdata& columns, int n);

struct PeakOverlay {
    const xdata* columns = nullptr;  // n + 1 entries
    int n = 0;
    int left = 40;
    int baseline = 270;
    double zoom = 1.0;
    int colourizeWave = 5;  // the peak line starts on this wave (0: at the baseline)
    bool showPeakWave = false;
    std::function<double(int)> columnToNm;
};

constexpr QRgb PeakLineColour = 0xFFD0D0D0;

// Marks every peak with a line up to y = 10 and its wavelength written
// upwards; with showPeakWave also the score dashes and the peak wave itself.
void DrawPeakOverlay(QImage& image, const PeakOverlay& overlay);

}  // namespace valmo
