#pragma once
// Camera frames of a spectrum whose lines are known exactly: Gaussian lines
// at fractional columns over a flat dark level, with the 8-bit rounding and
// the level noise of a real camera when asked for.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

struct SyntheticLine {
    double column = 0.0;     // centre, in strip columns
    double sigma = 1.0;      // in columns
    double amplitude = 0.0;  // green levels above the dark level; red gets 0.4, blue 0.1 of it
};

struct SyntheticFrame {
    int width = 0;
    int height = 0;
    int stripLeft = 0;  // frame column of strip column 0
    double dark = 6.0;  // level of every channel without light
    int noise = 0;      // each byte moves by a random whole level in -noise..noise
    std::uint32_t seed = 1;
    std::vector<SyntheticLine> lines;

    // Intensity of the green channel at strip column x, before rounding.
    double Green(double x) const
    {
        double v = 0.0;
        for (const SyntheticLine& l : lines) {
            const double d = (x - l.column) / l.sigma;
            v += l.amplitude * std::exp(-0.5 * d * d);
        }
        return v;
    }

    // Packed BGR24, every row alike apart from the noise.
    std::vector<std::uint8_t> Bytes() const
    {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(width) * height * 3);
        std::uint32_t state = seed;
        const auto level = [&](double v) {
            if (noise > 0) {
                state = state * 1664525u + 1013904223u;
                v += static_cast<int>((state >> 16) % static_cast<std::uint32_t>(2 * noise + 1)) - noise;
            }
            return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0));
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double g = Green(x - stripLeft);
                std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * 3];
                p[0] = level(dark + 0.1 * g);
                p[1] = level(dark + g);
                p[2] = level(dark + 0.4 * g);
            }
        return bytes;
    }
};
