#pragma once
// Pixel-level drawing into a 32-bit image: background fills, horizontal and
// vertical runs, straight lines. Every call clips to the image, so callers may
// pass coordinates far outside it.
#include <QImage>

#include <cstdint>

namespace valmo {

class Canvas {
public:
    // The image is converted to Format_RGB32 when it has another format.
    explicit Canvas(QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }

    QRgb at(int x, int y) const;
    void pixel(int x, int y, QRgb colour);
    // Inclusive at both ends, in either order.
    void hline(int x0, int x1, int y, QRgb colour);
    void vline(int x, int y0, int y1, QRgb colour);
    // Both end points are painted. Width 2 adds the neighbouring pixel across
    // the line's main direction (below for flat lines, right for steep ones).
    void line(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, QRgb colour,
              int width = 1);

private:
    bool inside(std::int64_t x, std::int64_t y) const
    {
        return x >= 0 && y >= 0 && x < width_ && y < height_;
    }
    std::uint32_t* row(int y) const { return bits_ + static_cast<qsizetype>(y) * stride_; }

    std::uint32_t* bits_ = nullptr;
    qsizetype stride_ = 0;  // in pixels
    int width_ = 0;
    int height_ = 0;
};

}  // namespace valmo
