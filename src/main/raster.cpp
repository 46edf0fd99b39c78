/*
 * Draws pixels and lines straight into the memory of a 32-bit image. Canvas takes the pixel
 * pointer, stride and size once at construction, and each drawing method limits itself to the clip
 * rectangle before writing. Along the way the methods extend a touched area, which touched()
 * returns cut to the clip. Vertical and horizontal lines use vline and hline, and other slopes are
 * walked pixel by pixel.
 */
#include "raster.h"

#include "shared/rounding.h"

#include <algorithm>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace valmo {

void FillPixels(std::uint32_t* p, qsizetype count, std::uint32_t colour)
{
    qsizetype i = 0;
#if defined(__SSE2__)
    // The compiler leaves a loop of unknown length unvectorised at -O2.
    const __m128i v = _mm_set1_epi32(static_cast<int>(colour));
    // Blocks of 16, then 4, then single pixels: a count of 23 is written as 16 + 4 + 3. The
    // unaligned stores let p start at any pixel, and a count of zero or less writes nothing.
    for (; i + 16 <= count; i += 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 12), v);
    }
    for (; i + 4 <= count; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), v);
#endif
    for (; i < count; ++i)
        p[i] = colour;
}

Canvas::Canvas(QImage& image)
{
    if (image.isNull())
        return;
    // The conversion replaces the caller's image, so its format may differ afterwards.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    // bits() detaches a shared image first, so copies of it keep their pixels. The pointer is
    // valid as long as the image keeps this buffer.
    bits_ = reinterpret_cast<std::uint32_t*>(image.bits());
    // The stride counts pixels, not bytes, because rows are addressed through 32-bit pointers.
    stride_ = image.bytesPerLine() / 4;
    width_ = image.width();
    height_ = image.height();
    clipRight_ = width_ - 1;
    clipBottom_ = height_ - 1;
}

void Canvas::setClip(const QRect& clip)
{
    const QRect r = clip.intersected(QRect(0, 0, width_, height_));
    if (r.isEmpty()) {
        clipLeft_ = clipTop_ = 0;
        // A right edge of -1 left of 0 makes hline and vline return early, so an empty clip draws
        // nothing.
        clipRight_ = clipBottom_ = -1;
        return;
    }
    clipLeft_ = r.left();
    clipTop_ = r.top();
    clipRight_ = r.right();
    clipBottom_ = r.bottom();
}

QRect Canvas::touched() const
{
    // line() records its box without regard to the clip, so the cut is made here. It uses the
    // current clip: changing the clip after drawing changes the result.
    const std::int64_t left = std::max<std::int64_t>(touchedLeft_, clipLeft_);
    const std::int64_t top = std::max<std::int64_t>(touchedTop_, clipTop_);
    const std::int64_t right = std::min<std::int64_t>(touchedRight_, clipRight_);
    const std::int64_t bottom = std::min<std::int64_t>(touchedBottom_, clipBottom_);
    if (left > right || top > bottom)
        return QRect();
    return QRect(QPoint(static_cast<int>(left), static_cast<int>(top)),
                 QPoint(static_cast<int>(right), static_cast<int>(bottom)));
}

QRgb Canvas::at(int x, int y) const
{
    return inside(x, y) ? row(y)[x] : 0;
}

void Canvas::pixel(int x, int y, QRgb colour)
{
    if (writable(x, y)) {
        // The alpha byte is forced to 255, so colours are written opaque whatever alpha they
        // carry.
        row(y)[x] = colour | 0xFF000000u;
        touch(x, y, x, y);
    }
}

void Canvas::hline(int x0, int x1, int y, QRgb colour)
{
    if (y < clipTop_ || y > clipBottom_)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    x0 = std::max(x0, clipLeft_);
    x1 = std::min(x1, clipRight_);
    if (x0 > x1)
        return;
    FillPixels(row(y) + x0, x1 - x0 + 1, colour | 0xFF000000u);
    touch(x0, y, x1, y);
}

void Canvas::vline(int x, int y0, int y1, QRgb colour)
{
    if (x < clipLeft_ || x > clipRight_)
        return;
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, clipTop_);
    y1 = std::min(y1, clipBottom_);
    if (y0 > y1)
        return;
    touch(x, y0, x, y1);
    const std::uint32_t c = colour | 0xFF000000u;
    std::uint32_t* p = row(y0) + x;
    for (int y = y0; y <= y1; ++y, p += stride_)
        *p = c;
}

namespace {

// Liang-Barsky clipping of a segment to [0, w-1] x [0, h-1]; false when
// nothing of it is left.
bool ClipSegment(double& x0, double& y0, double& x1, double& y1, double w, double h)
{
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // t0 and t1 bound the visible part as fractions of the segment. From (-50, 10) to (50, 20) in
    // a 100 x 100 image, the left edge gives t = -50 / -100 = 0.5, so the start moves to (0, 15)
    // and the end stays.
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - 1 - x0, y0, h - 1 - y0};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this edge: it lies wholly outside or the edge does not
        // limit it, and dividing by zero is avoided.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const double ox = x0;
    const double oy = y0;
    x0 = ox + t0 * dx;
    y0 = oy + t0 * dy;
    x1 = ox + t1 * dx;
    y1 = oy + t1 * dy;
    return true;
}

}  // namespace

void Canvas::line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, QRgb colour,
                  int width)
{
    if (width_ <= 0 || height_ <= 0)
        return;
    const bool thick = width >= 2;
    const auto toInt = [](std::int64_t v) {
        // The limit of 2^30 leaves room in int for the + 1 of thick lines.
        return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
    };
    // This also covers a single point, so the walk below starts with ends that differ, except
    // where clipping has brought them together.
    if (x0 == x1) {
        vline(toInt(x0), toInt(y0), toInt(y1), colour);
        if (thick)
            vline(toInt(x0) + 1, toInt(y0), toInt(y1), colour);
        return;
    }
    if (y0 == y1) {
        hline(toInt(x0), toInt(x1), toInt(y0), colour);
        if (thick)
            hline(toInt(x0), toInt(x1), toInt(y0) + 1, colour);
        return;
    }
    if (!inside(x0, y0) || !inside(x1, y1)) {
        // Only the visible part is walked, so far-away end points cost nothing.
        double fx0 = static_cast<double>(x0), fy0 = static_cast<double>(y0);
        double fx1 = static_cast<double>(x1), fy1 = static_cast<double>(y1);
        if (!ClipSegment(fx0, fy0, fx1, fy1, width_, height_))
            return;
        x0 = Round64(fx0);
        y0 = Round64(fy0);
        x1 = Round64(fx1);
        y1 = Round64(fy1);
    }
    const std::int64_t dx = std::llabs(x1 - x0);
    const std::int64_t dy = -std::llabs(y1 - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1;
    const std::int64_t sy = y0 < y1 ? 1 : -1;
    const bool flat = dx >= -dy;
    const std::uint32_t c = colour | 0xFF000000u;
    // Bresenham's walk, with dy kept negative. From (0, 0) to (4, 2), dx is 4, dy is -2 and err
    // starts at 2; the pixels are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
    std::int64_t err = dx + dy;
    touch(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + (thick && !flat ? 1 : 0),
          std::max(y0, y1) + (thick && flat ? 1 : 0));
    // This faster loop writes without testing each pixel, so it must not run with a narrowed clip
    // or a second pixel beside the line.
    if (!thick && !clipped()) {
        // Both ends inside (or clipped inside): every pixel of the walk is.
        int x = static_cast<int>(x0);
        int y = static_cast<int>(y0);
        const int ex = static_cast<int>(x1);
        const int ey = static_cast<int>(y1);
        const int stepX = static_cast<int>(sx);
        const qsizetype stepY = sy * stride_;
        std::uint32_t* p = row(y) + x;
        for (;;) {
            *p = c;
            if (x == ex && y == ey)
                break;
            // Taken before either step, because both tests need the same error value; a diagonal
            // move passes both.
            const std::int64_t e2 = 2 * err;
            if (e2 >= dy) {
                err += dy;
                x += stepX;
                p += stepX;
            }
            if (e2 <= dx) {
                err += dx;
                y += static_cast<int>(sy);
                p += stepY;
            }
        }
        return;
    }
    std::int64_t x = x0;
    std::int64_t y = y0;
    for (;;) {
        if (writable(x, y))
            row(static_cast<int>(y))[x] = c;
        if (thick) {
            // The second pixel goes below flat lines and to the right of steep ones. It has its
            // own test because it can fall outside where the first is inside.
            const std::int64_t tx = flat ? x : x + 1;
            const std::int64_t ty = flat ? y + 1 : y;
            if (writable(tx, ty))
                row(static_cast<int>(ty))[tx] = c;
        }
        if (x == x1 && y == y1)
            break;
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

}  // namespace valmo
