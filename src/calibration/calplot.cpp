#include "calplot.h"

#include "shared/format.h"
#include "shared/rounding.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>

namespace valmo {

namespace {

const QColor kOlive(0x80, 0x80, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kWhite(0xFF, 0xFF, 0xFF);

// A drawing coordinate for a real value, limited to [low, high]: a curve
// value far outside the plot still gives a coordinate the painter can take.
int PlotCoordinate(double value, int low, int high)
{
    return static_cast<int>(std::clamp<std::int64_t>(Round64(value), low, high));
}

// Text with its top-left corner at (x, y) on a filled background box.
void TextOut(QPainter& p, int x, int y, const QString& text, const QColor& background)
{
    const QFontMetrics fm(p.font());
    p.fillRect(QRect(x, y, fm.horizontalAdvance(text), fm.height()), background);
    p.drawText(x, y + fm.ascent(), text);
}

}  // namespace

double CalCurveAt(std::span<const double> curve, std::int64_t column)
{
    if (column < 0 || static_cast<std::uint64_t>(column) >= curve.size())
        return 0.0;
    return curve[static_cast<std::size_t>(column)];
}

int CalPlotCurveHeight(const CalPlotData& data)
{
    const int w = std::max(data.stripWidth, 0);
    const std::int64_t h = Round64(CalCurveAt(data.curve, w) - CalCurveAt(data.curve, 0)) + 2;
    return static_cast<int>(std::clamp<std::int64_t>(h, CalPlotMinCurveHeight, CalPlotMaxCurveHeight));
}

QSize CalPlotPanelSize(const CalPlotData& data)
{
    return QSize(std::max(data.stripWidth, 0) + 44, CalPlotCurveHeight(data) + 50);
}

std::vector<CalPlotLabel> CalPlotLabels(const CalPlotData& data)
{
    const int w = std::max(data.stripWidth, 0);
    const int h = CalPlotCurveHeight(data);
    std::vector<CalPlotLabel> labels;
    labels.reserve(40);

    // Pixel scale along the bottom, in 5 % steps of the strip width.
    labels.push_back({QPoint(41, h + 20), QStringLiteral("pixel"), kOlive});
    for (int i = 1; i <= 19; ++i) {
        const double x = i * w * 0.05;
        labels.push_back({QPoint(Round(x + 41), h + 20), QString::fromStdString(IntToStr(Round64(x))), kOlive});
    }

    // Wavelength scale down the left side, highest at the top.
    labels.push_back({QPoint(10, h), QStringLiteral("nm"), kGreen});
    for (int j = 1; j <= 19; ++j) {
        const double nm = CalCurveAt(data.curve, Round64(w * (20 - j) * 0.05));
        labels.push_back({QPoint(10, Round(j * h * 0.05)), QString::fromStdString(IntToStr(Round64(nm))), kGreen});
    }
    return labels;
}

void DrawCalPlot(QImage& image, const CalPlotData& data, const QColor& textBackground)
{
    const int w = std::max(data.stripWidth, 0);
    const int h = CalPlotCurveHeight(data);
    const double base = CalCurveAt(data.curve, 0);

    image = QImage(CalPlotPanelSize(data), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    QFont font = p.font();
    font.setPointSize(8);
    // Crisp glyphs: every text pixel has exactly the text colour.
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);

    for (const CalPlotLabel& label : CalPlotLabels(data)) {
        p.setPen(label.colour);
        TextOut(p, label.at.x(), label.at.y(), label.text, textBackground);
    }

    // The curve, from just left of column 0 to column W - 2. Values above or
    // below the plot are drawn along the edge just outside the image.
    const int imageBottom = image.height();
    QPolygon line;
    line.reserve(std::max(w, 1));
    line << QPoint(40, h);
    for (int col = 0; col <= w - 2; ++col)
        line << QPoint(col + CalPlotColumnX, PlotCoordinate(h - (CalCurveAt(data.curve, col) - base), -1, imageBottom));
    p.setPen(kNavy);
    p.drawPolyline(line);

    // The calibration points.
    p.setPen(kBlue);
    p.setBrush(kWhite);
    const int count = std::clamp(data.pointCount, 0, static_cast<int>(data.pixels.size()) - 1);
    for (int r = 1; r <= count; ++r) {
        const std::int32_t px = data.pixels[static_cast<std::size_t>(r)];
        if (px < 0 || static_cast<std::size_t>(px) >= data.curve.size())
            continue;
        const double d = CalCurveAt(data.curve, px) - base;
        const int left = px + 38;
        // The box's height comes from the rounded edges (4 to 6 pixels; 5
        // where a value is too large to keep its fraction); a point beyond
        // the plot is marked at the image's edge.
        const std::int64_t top = Round64(h - (d + 1));
        std::int64_t height = Round64(h - (d - 4)) - top;
        if (height < 4 || height > 6)
            height = 5;
        const int y = static_cast<int>(std::clamp<std::int64_t>(top, 0, std::max<std::int64_t>(imageBottom - height, 0)));
        p.drawEllipse(QRect(left, y, 5, static_cast<int>(height)));
    }
}

std::optional<int> CalPlotColumnAtX(int x, std::span<const double> curve)
{
    const std::int64_t col = static_cast<std::int64_t>(x) - CalReadoutColumnOffset;
    if (col < 0 || static_cast<std::uint64_t>(col) >= curve.size())
        return std::nullopt;
    return static_cast<int>(col);
}

QString CalReadoutText(int column, double nm)
{
    return Format(" pixel %d  :  %f nm", {column, nm});
}

}  // namespace valmo
