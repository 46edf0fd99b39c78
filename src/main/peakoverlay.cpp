/*
 * Marks spectrum peaks in the graph image with lines and upright wavelength labels and, on
 * request, adds the score dots and the peak curve. The peaks come from the caller or from a search
 * made here. Lines and dots go through a Canvas while labels are drawn on the image directly, so
 * the returned rectangle unites both areas.
 */
#include "peakoverlay.h"

#include "graphtext.h"
#include "raster.h"
#include "shared/format.h"
#include "shared/rounding.h"


#include <algorithm>

namespace valmo {

namespace {

constexpr QRgb ScoreColour = 0xFFFF00FF;
constexpr QRgb PeakWaveColour = 0xFF800000;
constexpr std::int64_t CoordLimit = 1 << 24;

double P(const xdata& c, int i)
{
    return c[static_cast<std::size_t>(i)][Peak];
}

std::int64_t Y(int baseline, double v, double zoom)
{
    return std::clamp<std::int64_t>(baseline - Round64(v * zoom), -CoordLimit, CoordLimit);
}

}  // namespace

QRect DrawPeakOverlay(QImage& image, const PeakOverlay& o)
{
    if (image.isNull() || !o.columns)
        return QRect();
    const xdata& c = *o.columns;
    const int n = std::min<int>(o.n, static_cast<int>(c.size()));
    if (n < 5)
        return QRect();
    // The canvas holds a raw pointer to the pixels, so image must not be reassigned or detached
    // while it is in use.
    Canvas canvas(image);
    const int halfHeight = GraphTextHeight() / 2;  // of "000": one line of the font

    std::vector<SpectrumPeak> own;
    const std::vector<SpectrumPeak>* peaks = o.peaks;
    if (!peaks) {
        PeakInput in;
        in.columns = &c;
        in.n = n;
        in.columnToNm = o.columnToNm;
        own = FindSpectrumPeaks(in);
        peaks = &own;
    }
    QRect texts;
    for (const SpectrumPeak& p : *peaks) {
        // A refined peak position is fractional; rounding and clamping turn it into a valid index
        // of c.
        const int i = static_cast<int>(std::clamp<std::int64_t>(Round64(p.column), 0, n - 1));
        const int x = o.left + i;
        const QString label = Format(" %.1f", {p.nm});
        const std::int64_t y0 =
            o.colourizeWave >= 1
                ? Y(o.baseline, c[static_cast<std::size_t>(i)][static_cast<std::size_t>(std::clamp(o.colourizeWave, 0, 6))],
                    o.zoom)
                : o.baseline;
        canvas.line(x, y0, x, 10, PeakLineColour);
        // Written upwards, centred on the line, ending 5 pixels below the top.
        texts = texts.united(DrawGraphTextUp(image, x - halfHeight, GraphTextWidth(label) + 5, label));
    }
    if (o.showPeakWave)
        for (int i = 2; i <= n - 3; ++i)
            canvas.pixel(o.left + i, static_cast<int>(Y(o.baseline, PeakScore(c, i), o.zoom)), ScoreColour);

    if (o.showPeakWave) {
        std::int64_t px = o.left;
        std::int64_t py = Y(o.baseline, P(c, 0), o.zoom);
        for (int i = 2; i <= n - 3; ++i) {
            const std::int64_t x = o.left + i - 1;
            const std::int64_t y = Y(o.baseline, P(c, i), o.zoom);
            canvas.line(px, py, x, y, PeakWaveColour);
            px = x;
            py = y;
        }
    }
    return texts.united(canvas.touched());
}

}  // namespace valmo
