/*
 * Draws a series as a framed line plot with its extents as labels. The widget only keeps a pointer
 * to the points, so paintEvent reads their current state on each repaint, and whoever changes them
 * must call update(). BoundsOf supplies the scale afresh each time, so the axes follow the data.
 */
#include "seriesplot.h"

#include "shared/format.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

TSeriesPlot::TSeriesPlot(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 160);
}

void TSeriesPlot::SetPoints(const std::vector<valmo::SeriesPoint>* points)
{
    points_ = points;
    update();
}

void TSeriesPlot::SetValueName(const QString& name)
{
    valueName_ = name;
    update();
}

void TSeriesPlot::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    // Leaves margins for the value labels on the left and the seconds below.
    const QRectF area = QRectF(rect()).adjusted(56, 10, -10, -24);
    p.setPen(QColor(0xA0, 0xA0, 0xA0));
    p.drawRect(area);
    // Without points BoundsOf gives 0 to 1 on both axes, so an empty frame with labels is drawn.
    static const std::vector<valmo::SeriesPoint> none;
    const auto& points = points_ ? *points_ : none;
    const valmo::SeriesBounds b = valmo::BoundsOf(points);
    p.setPen(QColor(0x80, 0x80, 0x80));
    const auto text = [](double v) { return QString::fromStdString(valmo::FormatGeneral(std::round(v * 1000.0) / 1000.0)); };
    p.drawText(QRectF(0, area.top() - 6, 52, 14), Qt::AlignRight, text(b.v1));
    p.drawText(QRectF(0, area.bottom() - 8, 52, 14), Qt::AlignRight, text(b.v0));
    p.drawText(QRectF(area.left(), area.bottom() + 4, 100, 16), Qt::AlignLeft, text(b.t0) + QStringLiteral(" s"));
    p.drawText(QRectF(area.right() - 100, area.bottom() + 4, 100, 16), Qt::AlignRight, text(b.t1) + QStringLiteral(" s"));
    p.drawText(QRectF(area.left() + 4, area.top() + 2, area.width() - 8, 16), Qt::AlignLeft, valueName_);

    // One pen position per plot column at most: long runs are thinned
    // to what the width can show.
    const double xs = area.width() / (b.t1 - b.t0);
    const double ys = area.height() / (b.v1 - b.v0);
    // For a plot 600 wide, 864000 points give 864000 / 1200 = 720, so each 720th point is used;
    // below 2400 points all are. The inner max keeps the divisor at 1 or more in a very narrow
    // widget.
    const std::size_t step = std::max<std::size_t>(1, points.size() / static_cast<std::size_t>(std::max(1.0, area.width() * 2)));
    QPainterPath path;
    bool drawing = false;
    for (std::size_t i = 0; i < points.size(); i += step) {
        const valmo::SeriesPoint& pt = points[i];
        if (!std::isfinite(pt.value)) {
            // The next finite point then starts with moveTo, which leaves the gap open.
            drawing = false;
            continue;
        }
        // Widget y grows downwards, so the scaled value is subtracted from the bottom edge.
        const QPointF at(area.left() + (pt.seconds - b.t0) * xs, area.bottom() - (pt.value - b.v0) * ys);
        if (drawing)
            path.lineTo(at);
        else
            path.moveTo(at);
        drawing = true;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x00, 0x80), 1.5));
    p.drawPath(path);
}
