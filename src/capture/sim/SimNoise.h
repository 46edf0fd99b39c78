#pragma once
// The simulated camera's sensor noise: a fixed table of small signed values
// added to the rendered picture with saturation.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace valmo {

// Entries in a noise table; indices wrap around it.
constexpr std::size_t NoiseTableSize = 1u << 16;

// target[i] = source[i] + noise[(i + offset) mod NoiseTableSize], limited to
// 0..255, for i < n. `noise` holds NoiseTableSize values in -128..127.
void AddNoise(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
              std::uint32_t offset);

// A picture prepared for AddNoise. Most of the demo picture is rows of one
// byte value (the dark level); for such a value the noisy table is worked out
// once, so that its rows are copied from that table without reading the
// picture or adding anything.
class NoisePlan {
public:
    // Splits the picture (`size` bytes, rows of `rowBytes`) into runs of
    // whole rows of one value and runs to be added byte by byte. `noise`
    // holds NoiseTableSize values, as for AddNoise.
    void Prepare(const std::uint8_t* picture, std::size_t size, std::size_t rowBytes, const std::int8_t* noise);

    // Writes exactly what AddNoise(picture, target, n, noise, offset) writes,
    // for the picture and table given to Prepare; n is at most its size.
    void Draw(const std::uint8_t* picture, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
              std::uint32_t offset) const;

private:
    struct Run {
        std::size_t begin = 0;
        std::size_t length = 0;
        int table = -1;  // index into tables_; -1: added from the picture
    };
    std::vector<Run> runs_;
    std::vector<std::vector<std::uint8_t>> tables_;  // NoiseTableSize bytes each
};

}  // namespace valmo
