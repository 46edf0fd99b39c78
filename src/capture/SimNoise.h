#pragma once
// The simulated camera's sensor noise: a fixed table of small signed values
// added to the rendered picture with saturation, sixteen bytes at a time.
#include <cstddef>
#include <cstdint>

namespace valmo {

// Entries in a noise table; indices wrap around it.
constexpr std::size_t NoiseTableSize = 1u << 16;

// target[i] = source[i] + noise[(i + offset) mod NoiseTableSize], limited to
// 0..255, for i < n. `noise` holds NoiseTableSize values in -128..127.
void AddNoise(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
              std::uint32_t offset);

}  // namespace valmo
