#pragma once
// A strip for the graph tests and pixel helpers.
#include "main/graph.h"
#include "main/graphtext.h"
#include "camera/wavecolour.h"

#include <QFontMetrics>
#include <QPainter>

namespace graphtest {

using namespace valmo;

inline constexpr QRgb White = 0xFFFFFFFF;
inline constexpr QRgb Black = 0xFF000000;
inline constexpr QRgb GridOnWhite = 0xFFC0C0C0;
inline constexpr QRgb GridOnBlack = 0xFF606060;
inline constexpr QRgb CursorColour = 0xFF008080;

// A strip of n columns on the linear 400..850 nm scale, all values zero.
struct GraphFixture {
    xdata columns;
    xdata relative;
    std::vector<double> reference;
    int n = 0;

    explicit GraphFixture(int columnsCount) : n(columnsCount)
    {
        columns.assign(static_cast<std::size_t>(n) + 1, TSpectrumColumn{});
        relative.assign(static_cast<std::size_t>(n) + 1, TSpectrumColumn{});
        reference.assign(static_cast<std::size_t>(n) + 1, 0.0);
    }

    void setAll(int wave, double v)
    {
        for (auto& e : columns)
            e[static_cast<std::size_t>(wave)] = v;
    }

    // Grid on, nothing else: no colourized area, no curves, no cursor.
    GraphScene scene(GraphVariant variant = GraphVariant::Normal, double zoom = 1.0) const
    {
        GraphScene s;
        s.variant = variant;
        s.n = n;
        s.columns = &columns;
        s.relative = &relative;
        s.reference = &reference;
        const int width = n;
        s.columnToNm = [width](int c) { return 400 + c * 450.0 / width; };
        s.colourOf = &SpectrumColour;
        const GraphGeometry g = ComputeGraphGeometry(n, zoom, variant == GraphVariant::Double,
                                                     variant == GraphVariant::Relative);
        s.zoom = g.zoom;
        s.baseline = g.baseline;
        s.colourizeWave = 0;
        s.grid = true;
        s.curves = GraphCurves{};
        s.cursorX = -1;
        s.mouseX = -1;
        return s;
    }

    QImage draw(const GraphScene& s) const
    {
        const GraphGeometry g = ComputeGraphGeometry(n, s.zoom, s.variant == GraphVariant::Double,
                                                     s.variant == GraphVariant::Relative);
        QImage image(g.width, g.height, QImage::Format_RGB32);
        DrawGraph(image, s);
        return image;
    }
};

inline QRgb Px(const QImage& image, int x, int y)
{
    return image.pixel(x, y) | 0xFF000000u;
}

// True when every pixel of the rectangle equals the reference image's.
inline bool SameRegion(const QImage& a, const QImage& b, const QRect& r)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (Px(a, x, y) != Px(b, x, y))
                return false;
    return true;
}

// The text as the graph writes it, on an image of the given background.
inline QImage TextImage(const QSize& size, QRgb background, int x, int y, const QString& text, QRect* box)
{
    QImage ref(size, QImage::Format_RGB32);
    ref.fill(background);
    QPainter p(&ref);
    const QFont font = GraphFont();
    p.setFont(font);
    p.setPen(QColor::fromRgb(GraphTextColour));
    const QFontMetrics fm(font, &ref);
    p.drawText(x, y + fm.ascent(), text);
    *box = QRect(x, y, fm.horizontalAdvance(text), fm.height()).intersected(ref.rect());
    return ref;
}


}  // namespace graphtest
