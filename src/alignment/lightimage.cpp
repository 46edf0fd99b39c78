/*
 * Sums camera frames pixel by pixel in whole numbers and divides by the frame count only on
 * reading, so nothing is rounded while adding. A frame count of zero means that no size is set
 * yet.
 */
#include "lightimage.h"

#include <limits>

namespace valmo {

bool LightImage::Add(const std::uint8_t* bgr, int width, int height)
{
    if (!bgr || width <= 0 || height <= 0)
        return false;
    if (frames_ > 0 && (width != width_ || height != height_))
        return false;
    // 765 per pixel and frame: the sums hold millions of frames, far more
    // than anyone averages; refuse rather than wrap.
    if (static_cast<std::uint64_t>(frames_ + 1) * 765u > std::numeric_limits<std::uint32_t>::max())
        return false;
    if (frames_ == 0) {
        width_ = width;
        height_ = height;
        sums_.assign(static_cast<std::size_t>(width) * height, 0u);
    }
    const std::size_t n = sums_.size();
    std::uint32_t* out = sums_.data();
    for (std::size_t i = 0; i < n; ++i, bgr += 3)
        out[i] += static_cast<std::uint32_t>(bgr[0]) + bgr[1] + bgr[2];
    ++frames_;
    return true;
}

void LightImage::Clear()
{
    sums_.clear();
    // With the count back at 0, the next Add may bring another size.
    width_ = height_ = frames_ = 0;
}

double LightImage::Level(int x, int y) const
{
    // Without frames this also avoids dividing by zero.
    if (frames_ == 0 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0.0;
    // The cast keeps the fraction: a sum of 301 over 4 frames gives 75.25.
    return static_cast<double>(Row(y)[x]) / frames_;
}

}  // namespace valmo
