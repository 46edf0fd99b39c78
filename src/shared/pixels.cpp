/*
 * Copies packed 3-byte pixels into 4-byte image slots while leaving the fourth byte of each slot
 * as it was. A whole frame is checked against the image's format and pixel count, then handed over
 * one image row at a time. The row copy is picked once per process from what the processor
 * supports: AVX2, SSSE3 or plain C++. The vector versions handle blocks of 16 pixels and pass the
 * remainder to the scalar loop, so the result is the same whichever runs.
 */
#include "shared/pixels.h"

#include <cstddef>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VALMO_HAVE_X86_COPY 1
#endif

namespace {

// Frame row of `count` BGR24 pixels into 32-bit slots, byte 3 kept.
void CopyRowScalar(const std::uint8_t* src, std::uint32_t* dst, int count)
{
    for (int i = 0; i < count; ++i, src += 3) {
        // On these little-endian slots src[0] lands in memory byte 0; bytes 10 20 30 (hex) give
        // 0x302010 under the kept top byte.
        const std::uint32_t bgr = std::uint32_t(src[0]) | (std::uint32_t(src[1]) << 8) |
                                  (std::uint32_t(src[2]) << 16);
        dst[i] = (dst[i] & 0xFF000000u) | bgr;
    }
}

#ifdef VALMO_HAVE_X86_COPY
// 16 pixels per round: four shuffles of 12 frame bytes into 4 slots each,
// merged with the kept fourth bytes. Reads stay inside the 48 frame bytes.
__attribute__((target("ssse3"))) void CopyRowSsse3(const std::uint8_t* src, std::uint32_t* dst,
                                                   int count)
{
    // An index of -1 makes the shuffle write a zero byte, which leaves room for the kept byte to
    // be merged in with OR.
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i spreadHigh =
        _mm_setr_epi8(4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    // For count 20 one round copies pixels 0 to 15 and the scalar call below copies the last 4.
    for (; i + 16 <= count; i += 16, src += 48) {
        __m128i* d = reinterpret_cast<__m128i*>(dst + i);
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 12));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 24));
        // Pixels 12 to 15 start at byte 36, but a 16-byte load from there would reach byte 51,
        // past the 48 of this round. Loading from 32 ends exactly at byte 47, and spreadHigh skips
        // the 4 extra leading bytes.
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
        const __m128i d0 = _mm_loadu_si128(d);
        const __m128i d1 = _mm_loadu_si128(d + 1);
        const __m128i d2 = _mm_loadu_si128(d + 2);
        const __m128i d3 = _mm_loadu_si128(d + 3);
        _mm_storeu_si128(d, _mm_or_si128(_mm_shuffle_epi8(a, spread), _mm_and_si128(d0, keep)));
        _mm_storeu_si128(d + 1,
                         _mm_or_si128(_mm_shuffle_epi8(b, spread), _mm_and_si128(d1, keep)));
        _mm_storeu_si128(d + 2,
                         _mm_or_si128(_mm_shuffle_epi8(c, spread), _mm_and_si128(d2, keep)));
        _mm_storeu_si128(d + 3,
                         _mm_or_si128(_mm_shuffle_epi8(e, spreadHigh), _mm_and_si128(d3, keep)));
    }
    // src has already advanced with the rounds while dst has not, hence the offset on dst only.
    CopyRowScalar(src, dst + i, count - i);
}

// The same with 256-bit registers: two 16-byte halves per register, shuffled
// within their lane. Being VEX-encoded, it runs at full speed whatever state
// Qt's drawing left the upper register halves in.
__attribute__((target("avx2"))) void CopyRowAvx2(const std::uint8_t* src, std::uint32_t* dst, int count)
{
    const __m256i spreadLow =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                         0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    // The upper lane holds bytes 32 to 47, so its indices start at 4 to reach pixel 12 at byte 36;
    // the lower lane holds bytes 24 to 39 and starts at 0.
    const __m256i spreadHigh =
        _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                         4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
    const __m256i keep = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int i = 0;
    for (; i + 16 <= count; i += 16, src += 48) {
        __m256i* d = reinterpret_cast<__m256i*>(dst + i);
        // Frame bytes 0..15 and 12..27, then 24..39 and 32..47.
        const __m256i a = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 12),
                                              reinterpret_cast<const __m128i*>(src));
        const __m256i b = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(src + 32),
                                              reinterpret_cast<const __m128i*>(src + 24));
        const __m256i d0 = _mm256_loadu_si256(d);
        const __m256i d1 = _mm256_loadu_si256(d + 1);
        _mm256_storeu_si256(d, _mm256_or_si256(_mm256_shuffle_epi8(a, spreadLow), _mm256_and_si256(d0, keep)));
        _mm256_storeu_si256(d + 1,
                            _mm256_or_si256(_mm256_shuffle_epi8(b, spreadHigh), _mm256_and_si256(d1, keep)));
    }
    CopyRowScalar(src, dst + i, count - i);
}

using CopyRowFn = void (*)(const std::uint8_t*, std::uint32_t*, int);

// Prefers the widest version available. The vector functions are compiled for their own
// instruction sets through the target attribute, so they may be called only after this check has
// found the matching feature.
CopyRowFn ChooseCopyRow()
{
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return CopyRowAvx2;
    return __builtin_cpu_supports("ssse3") ? CopyRowSsse3 : CopyRowScalar;
}
#endif

}  // namespace

bool Is32BitImage(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

void CopyPixelsToSlots(const std::uint8_t* src, std::uint32_t* dst, int count)
{
    if (count <= 0)
        return;
#ifdef VALMO_HAVE_X86_COPY
    // Chosen on the first call and kept; initialising a function-local static is thread-safe, so
    // several threads may make that first call.
    static const CopyRowFn copyRow = ChooseCopyRow();
    copyRow(src, dst, count);
#else
    CopyRowScalar(src, dst, count);
#endif
}

bool CopyFrameToImage(const std::uint8_t* frame, int width, int height, QImage& image)
{
    if (!frame || width <= 0 || height <= 0 || !Is32BitImage(image))
        return false;
    // Widened to 64 bits before multiplying, since the product of two ints could overflow.
    const std::int64_t pixels = std::int64_t(width) * height;
    const int imageWidth = image.width();
    const int imageHeight = image.height();
    // Only the pixel counts must agree, not the shapes: a 100 x 100 frame may fill a 200 x 50
    // image, with two frame rows in each image row.
    if (std::int64_t(imageWidth) * imageHeight != pixels)
        return false;
    // Frame pixels fill the image row by row; the frame has no row gaps, the
    // image may have.
    const std::uint8_t* src = frame;
    for (int y = 0; y < imageHeight; ++y) {
        // scanLine gives each row's own start, which skips any padding, and detaches an image
        // whose data is shared, so other copies of it stay unchanged.
        CopyPixelsToSlots(src, reinterpret_cast<std::uint32_t*>(image.scanLine(y)), imageWidth);
        src += std::size_t(imageWidth) * 3;
    }
    return true;
}

