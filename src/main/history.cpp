/*
 * Keeps past spectra in two parallel forms, an array of column data and a waterfall image, each
 * shifted by one place per call so that index 0 is the newest.
 */
#include "history.h"

#include "shared/rounding.h"

#include <algorithm>
#include <cstring>

int HistoryIndex = 0;

namespace valmo {

int ClampHistoryIndex(int index)
{
    return std::clamp(index, 0, HistoryRows - 1);
}

void PushHistoryLine(std::array<xdata, HistoryCount>& lines, const xdata& spectrum)
{
    // Rotating the vectors moves only their handles; the oldest line's buffer
    // then takes the copy.
    std::rotate(lines.begin(), lines.end() - 1, lines.end());
    lines[0].assign(spectrum.begin(), spectrum.end());
}

namespace {

std::uint8_t Channel(double v)
{
    return static_cast<std::uint8_t>(std::clamp(Round(v), 0, 255));
}

}  // namespace

void AddWaterfallRow(QImage& image, const xdata& spectrum, int n)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int rows = std::min(image.height(), HistoryRows);
    const qsizetype rowBytes = static_cast<qsizetype>(image.width()) * 4;
    // Works from the bottom up: from the top down, each row would be overwritten before it was
    // copied, and row 0 would smear over the whole image.
    for (int y = rows - 1; y >= 1; --y)
        std::memcpy(image.scanLine(y), image.constScanLine(y - 1), static_cast<std::size_t>(rowBytes));

    // If the spectrum has fewer columns than the image, the pixels to the right of count keep the
    // previous row 0.
    const int count = std::min({n, image.width(), static_cast<int>(spectrum.size())});
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(0));
    for (int i = 0; i < count; ++i) {
        const TSpectrumColumn& e = spectrum[static_cast<std::size_t>(i)];
        row[i] = qRgb(Channel(e[Red]), Channel(e[Green]), Channel(e[Blue]));
    }
}

}  // namespace valmo
