/*
 * Draws short texts into a QImage by rendering each one once to a small sprite and blending that
 * sprite at every later use. The drawing functions fetch the sprite through Cached, which calls
 * Render on a miss, and hand it to Blend, which clips it and returns the rectangle covered.
 * Measuring goes through the same cache, so a text that is measured first is already rendered when
 * drawn.
 */
#include "graphtext.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>

#include <algorithm>

namespace valmo {

namespace {

constexpr int Margin = 2;  // room for glyphs reaching past their advance
constexpr qsizetype CacheLimit = 1024;

struct Sprite {
    QImage image;  // premultiplied: the text's coverage in the graph colour
    int dx = 0;    // sprite origin relative to the text's anchor
    int dy = 0;
    int width = 0;  // advance of the text
};

// Built on the first call rather than at program start, because Qt fonts need the application
// object to exist.
const QFontMetrics& Metrics()
{
    static const QFontMetrics metrics(GraphFont());
    return metrics;
}

Sprite Render(const QString& text, bool up)
{
    const QFontMetrics& fm = Metrics();
    Sprite s;
    s.width = fm.horizontalAdvance(text);
    const int w = s.width + 2 * Margin;
    const int h = fm.height() + 2 * Margin;
    s.image = QImage(up ? h : w, up ? w : h, QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    QPainter p(&s.image);
    p.setFont(GraphFont());
    p.setPen(QColor::fromRgb(GraphTextColour));
    if (up) {
        // Anchor at (Margin, w - Margin) inside the sprite.
        p.translate(Margin, w - Margin);
        p.rotate(-90);
        p.drawText(0, fm.ascent(), text);
        // With an advance of 30, w is 34 and dy is -32, so the sprite covers rows y - 32 to y + 1
        // and the text runs upwards from its anchor.
        s.dx = -Margin;
        s.dy = -(w - Margin);
    } else {
        p.drawText(Margin, Margin + fm.ascent(), text);
        s.dx = -Margin;
        s.dy = -Margin;
    }
    return s;
}

// The reference points into the cache and holds only until the next call, which may insert or
// clear; use it at once or copy it.
const Sprite& Cached(const QString& text, bool up)
{
    static QHash<QString, Sprite> upright;
    static QHash<QString, Sprite> rotated;
    QHash<QString, Sprite>& cache = up ? rotated : upright;
    auto it = cache.constFind(text);
    if (it != cache.constEnd())
        return *it;
    // Dropping everything keeps memory bounded for changing texts; those still in use are simply
    // rendered again.
    if (cache.size() >= CacheLimit)
        cache.clear();
    return *cache.insert(text, Render(text, up));
}

// Source-over blend of a premultiplied sprite onto a 32-bit image, inside
// the clip only; returns the part of the image it covered.
QRect Blend(QImage& image, const Sprite& s, int x, int y, const QRect& clip)
{
    if (image.isNull())
        return QRect();
    // The loop below reads and writes pixels as 32-bit QRgb words, so any other format is
    // converted first, replacing the caller's image.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    const int left = x + s.dx;
    const int top = y + s.dy;
    const QRect area = QRect(left, top, s.image.width(), s.image.height())
                           .intersected(clip)
                           .intersected(QRect(0, 0, image.width(), image.height()));
    if (area.isEmpty())
        return QRect();
    // Sprite coordinates of the visible part: with left = -3, x0 is 3 and the first three sprite
    // columns are skipped. QRect::right() is inclusive, hence the + 1 in the end bounds.
    const int x0 = area.left() - left;
    const int y0 = area.top() - top;
    const int x1 = area.right() + 1 - left;
    const int y1 = area.bottom() + 1 - top;
    for (int sy = y0; sy < y1; ++sy) {
        const auto* src = reinterpret_cast<const QRgb*>(s.image.constScanLine(sy));
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(top + sy));
        for (int sx = x0; sx < x1; ++sx) {
            QRgb* dst = line + (left + sx);
            const QRgb c = src[sx];
            const int a = qAlpha(c);
            if (a == 0)
                continue;
            const QRgb d = *dst;
            const int k = 255 - a;
            const auto mix = [k](int sc, int dc) {
                // Rounded dc * k / 255 without a division: dc = 200, k = 127 gives 100. The source
                // is already multiplied by its alpha, so the sum stays within 255.
                const int t = dc * k + 128;
                return sc + ((t + (t >> 8)) >> 8);
            };
            *dst = qRgb(mix(qRed(c), qRed(d)), mix(qGreen(c), qGreen(d)), mix(qBlue(c), qBlue(d)));
        }
    }
    return area;
}

QRect Everywhere(const QImage& image)
{
    return QRect(0, 0, image.width(), image.height());
}

}  // namespace

QFont GraphFont()
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);  // 8 points at 96 dpi
    return font;
}

int GraphTextWidth(const QString& text)
{
    return Cached(text, false).width;
}

int GraphTextHeight()
{
    return Metrics().height();
}

// Includes the margin on each side and is not clipped to an image, unlike the rectangles the
// drawing functions return.
QRect GraphTextRect(int x, int y, const QString& text)
{
    const Sprite& s = Cached(text, false);
    return QRect(x + s.dx, y + s.dy, s.image.width(), s.image.height());
}

QRect DrawGraphText(QImage& image, int x, int y, const QString& text)
{
    return Blend(image, Cached(text, false), x, y, Everywhere(image));
}

QRect DrawGraphText(QImage& image, int x, int y, const QString& text, const QRect& clip)
{
    return Blend(image, Cached(text, false), x, y, clip);
}

QRect DrawGraphTextUp(QImage& image, int x, int y, const QString& text)
{
    return Blend(image, Cached(text, true), x, y, Everywhere(image));
}

}  // namespace valmo
