#include "SimNoise.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace valmo {

namespace {

void AddRun(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // The positive part of each noise value is added and the negative part
    // subtracted, both with unsigned saturation: the same as clamping the
    // sum to 0..255.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + i));
        const __m128i negative = _mm_cmpgt_epi8(zero, v);
        const __m128i up = _mm_andnot_si128(negative, v);
        const __m128i down = _mm_and_si128(negative, _mm_sub_epi8(zero, v));
        const __m128i r = _mm_subs_epu8(_mm_adds_epu8(s, up), down);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i), r);
    }
#endif
    for (; i < n; ++i) {
        const int v = source[i] + noise[i];
        target[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

}  // namespace

void AddNoise(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
              std::uint32_t offset)
{
    // Runs over which the table index does not wrap.
    std::size_t i = 0;
    while (i < n) {
        const std::size_t at = (i + offset) & (NoiseTableSize - 1);
        const std::size_t run = std::min(n - i, NoiseTableSize - at);
        AddRun(source + i, target + i, run, noise + at);
        i += run;
    }
}

}  // namespace valmo
