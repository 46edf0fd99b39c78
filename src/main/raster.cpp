#include "raster.h"

#include "shared/rounding.h"

#include <algorithm>
#include <cstdlib>

namespace valmo {

Canvas::Canvas(QImage& image)
{
    if (image.isNull())
        return;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32 &&
        image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    bits_ = reinterpret_cast<std::uint32_t*>(image.bits());
    stride_ = image.bytesPerLine() / 4;
    width_ = image.width();
    height_ = image.height();
}

QRgb Canvas::at(int x, int y) const
{
    return inside(x, y) ? row(y)[x] : 0;
}

void Canvas::pixel(int x, int y, QRgb colour)
{
    if (inside(x, y))
        row(y)[x] = colour | 0xFF000000u;
}

void Canvas::hline(int x0, int x1, int y, QRgb colour)
{
    if (y < 0 || y >= height_)
        return;
    if (x0 > x1)
        std::swap(x0, x1);
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width_ - 1);
    if (x0 > x1)
        return;
    std::fill(row(y) + x0, row(y) + x1 + 1, colour | 0xFF000000u);
}

void Canvas::vline(int x, int y0, int y1, QRgb colour)
{
    if (x < 0 || x >= width_)
        return;
    if (y0 > y1)
        std::swap(y0, y1);
    y0 = std::max(y0, 0);
    y1 = std::min(y1, height_ - 1);
    if (y0 > y1)
        return;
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
    double t0 = 0.0;
    double t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0, w - 1 - x0, y0, h - 1 - y0};
    for (int i = 0; i < 4; ++i) {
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
        return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30));
    };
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
    std::int64_t err = dx + dy;
    if (!thick) {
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
        if (inside(x, y))
            row(static_cast<int>(y))[x] = c;
        if (thick) {
            const std::int64_t tx = flat ? x : x + 1;
            const std::int64_t ty = flat ? y + 1 : y;
            if (inside(tx, ty))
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
