#pragma once
// The light of one or several camera frames: blue + green + red of every
// pixel, summed over the frames added, so that the spectrum can be looked
// for on their average.
#include <cstdint>
#include <vector>

namespace valmo {

class LightImage {
public:
    // Adds one packed BGR24 frame of width x height pixels (rows top to
    // bottom, no gaps). The first frame sets the size; a frame of another
    // size, a null frame or an empty size is not added (false).
    bool Add(const std::uint8_t* bgr, int width, int height);
    // Forgets every frame.
    void Clear();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Frames() const { return frames_; }
    bool Empty() const { return frames_ == 0; }

    // Row y of the sums: Width() values, each blue + green + red of that
    // pixel summed over the frames (0 .. 765 x Frames()).
    const std::uint32_t* Row(int y) const { return sums_.data() + static_cast<std::size_t>(y) * width_; }
    // The average light of pixel (x, y) over the frames, 0 .. 765.
    double Level(int x, int y) const;

private:
    std::vector<std::uint32_t> sums_;
    int width_ = 0;
    int height_ = 0;
    int frames_ = 0;
};

}  // namespace valmo
