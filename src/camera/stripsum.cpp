#include "stripsum.h"

#include "shared/pixels.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VALMO_HAVE_X86_SUMS 1
#endif

namespace {

// acc[i] += bytes[i] for i < n. The two never overlap, which lets the
// compiler vectorise the loop.
void AddBytes(std::uint32_t* __restrict acc, const std::uint8_t* __restrict bytes, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += bytes[i];
}

#ifdef VALMO_HAVE_X86_SUMS
// Blocks of 16 pixels (48 bytes) across all rows: the block's bytes are
// summed in three registers of 16-bit lanes, which hold 257 rows of 255
// before they could overflow, and only then widened into the 32-bit sums.
// Each row's 48 bytes are loaded once for the sums and the copy; the preview
// reads them again from the first-level cache. Small blocks keep everything
// in registers.
constexpr int BlockPixels = 16;
constexpr int RowsPer16Bits = 257;

template <bool Copy, bool Preview>
__attribute__((target("avx2"))) void AddStripRowsAvx2(const StripRowsPass& p, std::uint32_t* sums)
{
    const int n = p.columns;
    const std::uint8_t* const* srcRows = p.src;
    std::uint8_t* const* copyRows = p.copy;
    std::uint32_t* const* previewRows = p.preview;
    // Frame bytes 0..11 into slots 0..3 of a lane, and 4..15 likewise.
    const __m256i spreadLow = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                               0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m256i spreadHigh = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                                4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));

    for (int j0 = 0; j0 < p.rows; j0 += RowsPer16Bits) {
        const int j1 = std::min(p.rows, j0 + RowsPer16Bits);
        int done = 0;  // pixels whose sums are in
        while (done < n) {
            // The last block ends at the last pixel; where it reaches back
            // over pixels already summed, only the new ones are added.
            const int x = std::min(done, n - BlockPixels);
            const std::size_t byte = static_cast<std::size_t>(x) * 3;
            __m256i acc0 = _mm256_setzero_si256();
            __m256i acc1 = _mm256_setzero_si256();
            __m256i acc2 = _mm256_setzero_si256();
            for (int j = j0; j < j1; ++j) {
                const std::uint8_t* s = srcRows[j] + byte;
                const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
                const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
                if constexpr (Copy) {
                    std::uint8_t* d = copyRows[j] + byte;
                    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v0);
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), v1);
                }
                acc0 = _mm256_add_epi16(acc0, _mm256_cvtepu8_epi16(_mm256_castsi256_si128(v0)));
                acc1 = _mm256_add_epi16(acc1, _mm256_cvtepu8_epi16(_mm256_extracti128_si256(v0, 1)));
                acc2 = _mm256_add_epi16(acc2, _mm256_cvtepu8_epi16(v1));
                if constexpr (Preview) {
                    // Bytes 0..15 | 12..27 and 24..39 | 32..47 spread into
                    // slots, byte 3 of each slot kept.
                    __m256i* d = reinterpret_cast<__m256i*>(previewRows[j] + x);
                    const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 12),
                                                          reinterpret_cast<const __m128i*>(s));
                    const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(s + 32),
                                                          reinterpret_cast<const __m128i*>(s + 24));
                    const __m256i d0 = _mm256_and_si256(_mm256_loadu_si256(d), keep);
                    const __m256i d1 = _mm256_and_si256(_mm256_loadu_si256(d + 1), keep);
                    _mm256_storeu_si256(d, _mm256_or_si256(_mm256_shuffle_epi8(a, spreadLow), d0));
                    _mm256_storeu_si256(d + 1, _mm256_or_si256(_mm256_shuffle_epi8(b, spreadHigh), d1));
                }
            }
            std::uint32_t* out = sums + byte;
            if (x == done) {
                const __m256i acc[3] = {acc0, acc1, acc2};
                for (int i = 0; i < 3; ++i) {
                    __m256i* o = reinterpret_cast<__m256i*>(out + 16 * i);
                    const __m256i lo = _mm256_cvtepu16_epi32(_mm256_castsi256_si128(acc[i]));
                    const __m256i hi = _mm256_cvtepu16_epi32(_mm256_extracti128_si256(acc[i], 1));
                    _mm256_storeu_si256(o, _mm256_add_epi32(_mm256_loadu_si256(o), lo));
                    _mm256_storeu_si256(o + 1, _mm256_add_epi32(_mm256_loadu_si256(o + 1), hi));
                }
            } else {
                alignas(32) std::uint16_t block[BlockPixels * 3];
                _mm256_store_si256(reinterpret_cast<__m256i*>(block), acc0);
                _mm256_store_si256(reinterpret_cast<__m256i*>(block + 16), acc1);
                _mm256_store_si256(reinterpret_cast<__m256i*>(block + 32), acc2);
                for (std::size_t i = static_cast<std::size_t>(done - x) * 3; i < BlockPixels * 3; ++i)
                    out[i] += block[i];
            }
            done = x + BlockPixels;
        }
    }
}

using AddRowsFn = void (*)(const StripRowsPass&, std::uint32_t*);

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

}  // namespace

void AddStripRowsPlain(const StripRowsPass& p, std::uint32_t* sums)
{
    if (p.columns <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(p.columns) * 3;
    for (int j = 0; j < p.rows; ++j) {
        if (p.copy)
            std::memcpy(p.copy[j], p.src[j], bytes);
        if (p.preview)
            CopyPixelsToSlots(p.src[j], p.preview[j], p.columns);
        AddBytes(sums, p.src[j], bytes);
    }
}

void AddStripRows(const StripRowsPass& p, std::uint32_t* sums)
{
#ifdef VALMO_HAVE_X86_SUMS
    static const bool avx2 = HasAvx2();
    if (avx2 && p.columns >= BlockPixels) {
        static constexpr AddRowsFn kernels[2][2] = {
            {AddStripRowsAvx2<false, false>, AddStripRowsAvx2<false, true>},
            {AddStripRowsAvx2<true, false>, AddStripRowsAvx2<true, true>},
        };
        kernels[p.copy != nullptr][p.preview != nullptr](p, sums);
        return;
    }
#endif
    AddStripRowsPlain(p, sums);
}
