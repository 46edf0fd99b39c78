#pragma once
// Rounding used everywhere a real number becomes an integer pixel, label or
// stored value: nearest integer, halves to even (2.5 -> 2, 3.5 -> 4).
#include <cstdint>

namespace valmo {

// Rounds halves to even. Values outside the 64-bit range saturate; NaN gives 0.
std::int64_t Round64(double x);

// As Round64, saturated to the 32-bit signed range.
std::int32_t Round(double x);

// A value limited to the 16-bit signed range of the up-down editors.
std::int32_t ClampToInt16(std::int64_t value);

}  // namespace valmo
