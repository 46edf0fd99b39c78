/*
 * Adds a table of signed noise to picture bytes, clamping each result to 0..255. AddNoise cuts its
 * range where the table index wraps and hands each piece to AddRun, which uses the widest vector
 * steps available and finishes byte by byte. NoisePlan saves work on rows of a single value:
 * Prepare builds their noisy bytes once, and Draw copies them, falling back on AddNoise for the
 * other runs. Both paths use the same table index for a given byte and offset, so their output
 * matches. Prepare has to run again whenever the picture or the noise table changes.
 */
#include "SimNoise.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace valmo {

namespace {

#if defined(__x86_64__) || defined(__i386__)
// The target attribute enables AVX2 for this one function, so a caller has to check the processor
// before calling it. The macro tells AddRun that the function exists.
#define VALMO_NOISE_AVX2 1
// As AddRun below, 32 bytes at a step; returns how many bytes it did.
__attribute__((target("avx2"))) std::size_t AddRunAvx2(const std::uint8_t* source, std::uint8_t* target,
                                                      std::size_t n, const std::int8_t* noise)
{
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(noise + i));
        const __m256i negative = _mm256_cmpgt_epi8(zero, v);
        const __m256i up = _mm256_andnot_si256(negative, v);
        // Negating -128 in eight bits gives 0x80 again, which the unsigned subtraction below reads
        // as 128, so even the lowest noise value comes out right.
        const __m256i down = _mm256_and_si256(negative, _mm256_sub_epi8(zero, v));
        const __m256i r = _mm256_subs_epu8(_mm256_adds_epu8(s, up), down);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), r);
    }
    return i;
}
#endif

void AddRun(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise)
{
    // The three loops share i, each taking over where the one before stopped. With AVX2 and n =
    // 60, the first does 32 bytes, the second 16 and the last 12.
    std::size_t i = 0;
#if defined(VALMO_NOISE_AVX2)
    // The processor is asked once and the answer kept for later calls.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        i = AddRunAvx2(source, target, n, noise);
#endif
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

// Calls f(i, at, length) for the runs of 0..n-1 over which the table index
// (i + offset) mod NoiseTableSize does not wrap; `at` is the index at i.
template <class F>
void ForEachTableRun(std::size_t n, std::size_t offset, F f)
{
    for (std::size_t i = 0; i < n;) {
        // The mask replaces a modulo, which works only while NoiseTableSize is a power of two.
        // With offset 65530 and n = 20, the first run has at = 65530 and length 6, the second at =
        // 0 and length 14.
        const std::size_t at = (i + offset) & (NoiseTableSize - 1);
        const std::size_t length = std::min(n - i, NoiseTableSize - at);
        f(i, at, length);
        i += length;
    }
}

}  // namespace

void AddNoise(const std::uint8_t* source, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
              std::uint32_t offset)
{
    ForEachTableRun(n, offset, [&](std::size_t i, std::size_t at, std::size_t length) {
        AddRun(source + i, target + i, length, noise + at);
    });
}

void NoisePlan::Prepare(const std::uint8_t* picture, std::size_t size, std::size_t rowBytes,
                        const std::int8_t* noise)
{
    runs_.clear();
    tables_.clear();
    std::vector<int> values;  // the byte value of each table
    // More tables than this would stop fitting in the cache next to each other.
    constexpr std::size_t MaxTables = 4;
    for (std::size_t at = 0; at < size;) {
        // A rowBytes of 0 treats the whole picture as one row, and a last row may be shorter than
        // the others.
        const std::size_t length = rowBytes == 0 ? size - at : std::min(rowBytes, size - at);
        const std::uint8_t first = picture[at];
        const bool uniform = std::all_of(picture + at, picture + at + length, [first](std::uint8_t b) { return b == first; });
        int table = -1;
        if (uniform) {
            const auto found = std::find(values.begin(), values.end(), first);
            if (found != values.end()) {
                table = static_cast<int>(found - values.begin());
            } else if (values.size() < MaxTables) {
                table = static_cast<int>(values.size());
                values.push_back(first);
                std::vector<std::uint8_t> noisy(NoiseTableSize);
                // The table is indexed by noise position, not by picture position, so one table
                // serves rows of this value anywhere and at any offset.
                for (std::size_t i = 0; i < NoiseTableSize; ++i) {
                    const int v = first + noise[i];
                    noisy[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
                }
                tables_.push_back(std::move(noisy));
            }
        }
        // Neighbouring rows with the same table become one run, including rows without a table, so
        // runs_ stays short and in ascending order without gaps.
        if (!runs_.empty() && runs_.back().table == table)
            runs_.back().length += length;
        else
            runs_.push_back(Run{at, length, table});
        at += length;
    }
}

void NoisePlan::Draw(const std::uint8_t* picture, std::uint8_t* target, std::size_t n, const std::int8_t* noise,
                     std::uint32_t offset) const
{
    for (const Run& run : runs_) {
        // Runs are in ascending order, so the first one starting at or after n ends the work.
        if (run.begin >= n)
            break;
        const std::size_t length = std::min(run.length, n - run.begin);
        // Wrapping at 2^32 does no harm, because 2^32 is a multiple of NoiseTableSize and the
        // masked index stays the same.
        const std::uint32_t start = offset + static_cast<std::uint32_t>(run.begin);
        if (run.table < 0) {
            AddNoise(picture + run.begin, target + run.begin, length, noise, start);
            continue;
        }
        const std::uint8_t* table = tables_[static_cast<std::size_t>(run.table)].data();
        std::uint8_t* const out = target + run.begin;
        ForEachTableRun(length, start, [&](std::size_t i, std::size_t at, std::size_t piece) {
            std::memcpy(out + i, table + at, piece);
        });
    }
}

}  // namespace valmo
