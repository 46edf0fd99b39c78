#include "stripsum.h"

#include "alignment/rowshift.h"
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

// The shifted rows 32 bytes at a time: each byte and the one 3 bytes (one
// pixel) further are paired and weighted in one multiply-add of unsigned
// bytes by signed weights (at most 255 x 64 in each 16-bit lane), four rows
// are summed in the 16-bit lanes (at most 65280) and then widened into the
// block's 32-bit sums, which stay in registers across all rows.
constexpr int ShiftedBlockBytes = 32;
constexpr int ShiftedRowsPer16Bits = 4;
static_assert(255 * valmo::RowShiftWeightOne * ShiftedRowsPer16Bits <= 65535);
static_assert(valmo::RowShiftWeightOne <= 127, "the weights are signed bytes");

__attribute__((target("avx2"))) void AddShiftedRowsAvx2(const ShiftedRowsPass& p, std::uint32_t* sums)
{
    const std::size_t bytes = static_cast<std::size_t>(p.columns) * 3;
    const std::size_t blocks = bytes / ShiftedBlockBytes;
    // Per row the (first tap, second tap) weight pair in every 16-bit lane.
    constexpr int MaxChunk = 64;
    std::int16_t pairs[MaxChunk];
    for (int j0 = 0; j0 < p.rows; j0 += MaxChunk) {
        const int j1 = std::min(p.rows, j0 + MaxChunk);
        for (int j = j0; j < j1; ++j) {
            const int w = p.weight[j];
            pairs[j - j0] = static_cast<std::int16_t>((valmo::RowShiftWeightOne - w) | (w << 8));
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t i = b * ShiftedBlockBytes;
            __m256i s0 = _mm256_setzero_si256();  // bytes i + 0..7
            __m256i s1 = _mm256_setzero_si256();  // i + 8..15
            __m256i s2 = _mm256_setzero_si256();  // i + 16..23
            __m256i s3 = _mm256_setzero_si256();  // i + 24..31
            int j = j0;
            while (j < j1) {
                const int jEnd = std::min(j1, j + ShiftedRowsPer16Bits);
                __m256i lo = _mm256_setzero_si256();  // i + 0..7 | 16..23
                __m256i hi = _mm256_setzero_si256();  // i + 8..15 | 24..31
                for (; j < jEnd; ++j) {
                    const std::uint8_t* s = p.src[j] + i;
                    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
                    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 3));
                    const __m256i w = _mm256_set1_epi16(pairs[j - j0]);
                    lo = _mm256_add_epi16(lo, _mm256_maddubs_epi16(_mm256_unpacklo_epi8(x, y), w));
                    hi = _mm256_add_epi16(hi, _mm256_maddubs_epi16(_mm256_unpackhi_epi8(x, y), w));
                }
                s0 = _mm256_add_epi32(s0, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(lo)));
                s1 = _mm256_add_epi32(s1, _mm256_cvtepu16_epi32(_mm256_castsi256_si128(hi)));
                s2 = _mm256_add_epi32(s2, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(lo, 1)));
                s3 = _mm256_add_epi32(s3, _mm256_cvtepu16_epi32(_mm256_extracti128_si256(hi, 1)));
            }
            __m256i* out = reinterpret_cast<__m256i*>(sums + i);
            _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out), s0));
            _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1), s1));
            _mm256_storeu_si256(out + 2, _mm256_add_epi32(_mm256_loadu_si256(out + 2), s2));
            _mm256_storeu_si256(out + 3, _mm256_add_epi32(_mm256_loadu_si256(out + 3), s3));
        }
        // The bytes after the last whole block.
        for (int j = j0; j < j1; ++j) {
            const std::uint32_t w = static_cast<std::uint32_t>(p.weight[j]);
            const std::uint32_t a = valmo::RowShiftWeightOne - w;
            const std::uint8_t* s = p.src[j];
            for (std::size_t k = blocks * ShiftedBlockBytes; k < bytes; ++k)
                sums[k] += a * s[k] + w * s[k + 3];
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

void AddShiftedRowsPlain(const ShiftedRowsPass& p, std::uint32_t* sums)
{
    if (p.columns <= 0)
        return;
    const std::size_t bytes = static_cast<std::size_t>(p.columns) * 3;
    for (int j = 0; j < p.rows; ++j) {
        const std::uint32_t w = static_cast<std::uint32_t>(p.weight[j]);
        const std::uint32_t a = valmo::RowShiftWeightOne - w;
        const std::uint8_t* __restrict s = p.src[j];
        std::uint32_t* __restrict acc = sums;
        for (std::size_t k = 0; k < bytes; ++k)
            acc[k] += a * s[k] + w * s[k + 3];
    }
}

void AddShiftedRows(const ShiftedRowsPass& p, std::uint32_t* sums)
{
#ifdef VALMO_HAVE_X86_SUMS
    static const bool avx2 = HasAvx2();
    if (avx2) {
        AddShiftedRowsAvx2(p, sums);
        return;
    }
#endif
    AddShiftedRowsPlain(p, sums);
}
