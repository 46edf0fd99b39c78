#pragma once
// Pixel-level drawing into a 32-bit image: background fills, horizontal and
// vertical runs, straight lines. Every call clips to the image, so callers may
// pass coordinates far outside it.
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace valmo {

// Sets `count` pixels from `p` on to one colour, 16 bytes at a store.
void FillPixels(std::uint32_t* p, qsizetype count, std::uint32_t colour);

class Canvas {
public:
    // The image is converted to Format_RGB32 when it has another format.
    explicit Canvas(QImage& image);

    int width() const { return width_; }
    int height() const { return height_; }

    // Writes only inside this rectangle of the image from now on (the whole
    // image by default). A line keeps the pixels it has without the clip:
    // its walk is laid out on the image, and the clip only masks writes.
    void setClip(const QRect& clip);

    // A rectangle holding every pixel written so far: the boxes of the runs
    // and lines drawn (a line with the box of its end points), limited to
    // the clip in force when asked; empty when nothing was written.
    QRect touched() const;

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
    bool writable(std::int64_t x, std::int64_t y) const
    {
        return x >= clipLeft_ && y >= clipTop_ && x <= clipRight_ && y <= clipBottom_;
    }
    bool clipped() const
    {
        return clipLeft_ > 0 || clipTop_ > 0 || clipRight_ < width_ - 1 || clipBottom_ < height_ - 1;
    }
    // Takes in a box of written pixels (limited to the clip when read).
    void touch(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
    {
        touchedLeft_ = std::min(touchedLeft_, x0);
        touchedTop_ = std::min(touchedTop_, y0);
        touchedRight_ = std::max(touchedRight_, x1);
        touchedBottom_ = std::max(touchedBottom_, y1);
    }
    std::uint32_t* row(int y) const { return bits_ + static_cast<qsizetype>(y) * stride_; }

    std::uint32_t* bits_ = nullptr;
    qsizetype stride_ = 0;  // in pixels
    int width_ = 0;
    int height_ = 0;
    // The clip, inclusive.
    int clipLeft_ = 0;
    int clipTop_ = 0;
    int clipRight_ = -1;
    int clipBottom_ = -1;
    // What was written, inclusive; left > right while nothing was.
    std::int64_t touchedLeft_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t touchedTop_ = std::numeric_limits<std::int64_t>::max();
    std::int64_t touchedRight_ = std::numeric_limits<std::int64_t>::min();
    std::int64_t touchedBottom_ = std::numeric_limits<std::int64_t>::min();
};

}  // namespace valmo
