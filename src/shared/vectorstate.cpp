/*
 * Issues vzeroupper on x86 processors with AVX and does nothing elsewhere.
 */
#include "vectorstate.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace valmo {

namespace {

__attribute__((target("avx"))) void ZeroUpper()
{
    _mm256_zeroupper();
}

bool HasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

}  // namespace

void ClearUpperVectorState()
{
    // Checked once, because executing the instruction without AVX support would fault.
    static const bool avx = HasAvx();
    if (avx)
        ZeroUpper();
}

}  // namespace valmo

#else

namespace valmo {

void ClearUpperVectorState() {}

}  // namespace valmo

#endif
