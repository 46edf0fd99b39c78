/*
 * Paints a chromaticity chart into an image in layers, later ones covering earlier ones: grid and
 * numbers, shaded locus, wavelength marks, Planckian curve and last the optional point. FrameOf
 * turns the image size into an origin and one scale, and At maps x and y through them to pixels.
 * DiagramPosition takes the same two steps, so its result agrees with what DrawChromaticityDiagram
 * paints at that size. Nothing is kept between calls.
 */
#include "light/diagram.h"

#include "light/illuminants.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

namespace valmo::light {

namespace {

constexpr double MarginLeft = 28.0;
constexpr double MarginBottom = 18.0;
constexpr double MarginTop = 6.0;
constexpr double MarginRight = 6.0;

struct Frame {
    double left;
    double bottom;
    double scale;  // pixels per unit of x and y
};

// The tighter direction sets the scale, so both axes fit with equal units. For 434 × 384 pixels
// the width allows 400 / 0.8 = 500 and the height 360 / 0.9 = 400, so the scale is 400 and y = 0
// lies at 6 + 360 = 366. The floor of 1 keeps the scale positive when the margins use up the
// image.
Frame FrameOf(QSize size)
{
    const double w = size.width() - MarginLeft - MarginRight;
    const double h = size.height() - MarginTop - MarginBottom;
    const double scale = std::max(1.0, std::min(w / DiagramMaxX, h / DiagramMaxY));
    return {MarginLeft, MarginTop + DiagramMaxY * scale, scale};
}

QPointF At(const Frame& f, double x, double y)
{
    // Image rows count downwards, so y is subtracted from the bottom.
    return {f.left + x * f.scale, f.bottom - y * f.scale};
}

}  // namespace

QPointF DiagramPosition(QSize size, const Xy& c)
{
    return At(FrameOf(size), c.x, c.y);
}

QImage DrawChromaticityDiagram(QSize size, const std::optional<Xy>& point)
{
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(DiagramBackground);
    if (size.width() < 60 || size.height() < 60)
        return image;
    const Frame f = FrameOf(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);

    // Grid and axis numbers.
    QFont font = p.font();
    font.setPixelSize(9);
    p.setFont(font);
    for (int i = 0; i <= 9; ++i) {
        // Dividing gives exactly the limit 0.8 at i = 8; a running sum of 0.1 would carry rounding
        // errors into the comparison below.
        const double v = i / 10.0;
        p.setPen(QPen(QColor::fromRgba(DiagramGrid), 1.0));
        if (v <= DiagramMaxX)
            p.drawLine(At(f, v, 0.0), At(f, v, DiagramMaxY));
        p.drawLine(At(f, 0.0, v), At(f, DiagramMaxX, v));
        p.setPen(QColor::fromRgba(DiagramLocus));
        const QString label = QString::number(v, 'f', 1);
        if (v <= DiagramMaxX && i > 0)
            p.drawText(QRectF(At(f, v, 0.0) + QPointF(-12, 2), QSizeF(24, 12)), Qt::AlignHCenter | Qt::AlignTop, label);
        p.drawText(QRectF(At(f, 0.0, v) + QPointF(-MarginLeft, -6), QSizeF(MarginLeft - 3, 12)),
                   Qt::AlignRight | Qt::AlignVCenter, label);
    }

    // The spectral locus, closed by the purple line, its inside shaded.
    QPolygonF locus;
    for (const Xy& c : SpectralLocus(1.0))
        locus << At(f, c.x, c.y);
    p.setPen(QPen(QColor::fromRgba(DiagramLocus), 1.2));
    p.setBrush(QColor::fromRgba(DiagramInside));
    p.drawPolygon(locus);
    p.setBrush(Qt::NoBrush);

    // Some wavelengths, written outwards from the white point.
    const QPointF white = At(f, WhitePointE.x, WhitePointE.y);
    for (int nm : {460, 480, 500, 520, 540, 560, 580, 600, 620}) {
        const auto o = ObserverAt(nm);
        const Xy c = ToXy({o[0], o[1], o[2]});
        const QPointF q = At(f, c.x, c.y);
        QPointF d = q - white;
        d /= std::max(1e-9, std::hypot(d.x(), d.y()));
        p.drawLine(q, q + d * 3.0);
        // Inside the locus where outside would cover the axis numbers.
        QPointF label = q + d * 12.0;
        if (label.x() < f.left + 10.0)
            label = q - d * 12.0;
        p.drawText(QRectF(label - QPointF(12, 6), QSizeF(24, 12)), Qt::AlignCenter, QString::number(nm));
    }

    // The Planckian locus from 1000 K to 100000 K, with ticks at some
    // temperatures.
    QPolygonF planck;
    // Steps of 3 percent rather than of fixed kelvins, because the curve moves ever less per
    // kelvin as the temperature rises.
    for (double t = CctMinKelvin; t <= CctMaxKelvin; t *= 1.03) {
        const Xy c = ToXy(PlanckianXyz(t));
        planck << At(f, c.x, c.y);
    }
    p.setPen(QPen(QColor::fromRgba(DiagramPlanckian), 1.2));
    p.drawPolyline(planck);
    for (double t : {2000.0, 3000.0, 4000.0, 6500.0, 10000.0}) {
        const Xy c = ToXy(PlanckianXyz(t));
        // A temperature 1 percent higher gives the direction of the curve here, and the tick is
        // drawn at right angles to it.
        const Xy c2 = ToXy(PlanckianXyz(t * 1.01));
        QPointF along = At(f, c2.x, c2.y) - At(f, c.x, c.y);
        along /= std::max(1e-9, std::hypot(along.x(), along.y()));
        const QPointF across(-along.y(), along.x());
        const QPointF q = At(f, c.x, c.y);
        p.drawLine(q - across * 3.0, q + across * 3.0);
    }

    if (point && std::isfinite(point->x) && std::isfinite(point->y)) {
        const QPointF q = At(f, point->x, point->y);
        p.setPen(QPen(QColor::fromRgba(DiagramLocus), 1.0));
        p.setBrush(QColor::fromRgba(DiagramPoint));
        p.drawEllipse(q, 4.0, 4.0);
    }
    return image;
}

}  // namespace valmo::light
