#pragma once
// The calibration curve plot: one screen pixel per strip column across and
// one per nanometre up. Pure drawing over a QImage, no widgets, so the plot
// can be kept, repainted at will and checked pixel by pixel.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace valmo {

// What the plot shows: the curve (one wavelength per strip column), the
// calibration points' pixels at index 1..pointCount (index 0 unused) and the
// strip width.
struct CalPlotData {
    int stripWidth = 0;
    std::span<const double> curve;
    std::span<const std::int32_t> pixels;
    int pointCount = 0;
};

// Strip column p is drawn at x = p + CalPlotColumnX.
constexpr int CalPlotColumnX = 41;
// The mouse readout names column X - 43 for panel x X (X > 42), two columns
// left of the one drawn there; kept as users know it.
constexpr int CalReadoutColumnOffset = 43;
// Bounds of the curve's drawing height H (one pixel per nm, plus 2): a flat
// or falling curve still gets H = 2, and a curve spanning more than 3000 nm
// is not given a bitmap taller than this.
constexpr int CalPlotMinCurveHeight = 2;
constexpr int CalPlotMaxCurveHeight = 3002;

// The curve value at a column; 0.0 outside the table.
double CalCurveAt(std::span<const double> curve, std::int64_t column);

// H: the rounded span from column 0 to column stripWidth, plus 2, bounded
// as above.
int CalPlotCurveHeight(const CalPlotData& data);

// The panel size for the plot: (stripWidth + 44) x (H + 50).
QSize CalPlotPanelSize(const CalPlotData& data);

// One text of the plot's scales: its top-left corner, text and colour.
struct CalPlotLabel {
    QPoint at;
    QString text;
    QColor colour;
};

// The scales' texts in drawing order: "pixel" and the 19 strip columns at
// 5 % steps of the strip width (olive, along the bottom), then "nm" and the
// 19 wavelengths at those steps, highest at the top (green, down the left).
std::vector<CalPlotLabel> CalPlotLabels(const CalPlotData& data);

// Draws the plot into `image`, which becomes the panel's size
// (CalPlotPanelSize), transparent except for what is drawn: the pixel and
// wavelength scales (texts on `textBackground`), the curve in navy and the
// calibration points as small blue circles filled white.
void DrawCalPlot(QImage& image, const CalPlotData& data, const QColor& textBackground);

// The strip column under panel x, or nothing left of the plot's first column
// or beyond the curve table.
std::optional<int> CalPlotColumnAtX(int x, std::span<const double> curve);

// The readout line for a column: " pixel 12  :  401.50 nm".
QString CalReadoutText(int column, double nm);

}  // namespace valmo
