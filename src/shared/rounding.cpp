#include "rounding.h"

#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace valmo {

std::int64_t Round64(double x)
{
    // 2^63: the first magnitude that no longer fits. NaN fails both tests
    // and is caught by the third.
    constexpr double Limit = 9.2233720368547758e18;
    if (x >= Limit)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -Limit)
        return std::numeric_limits<std::int64_t>::min();
    if (x != x)
        return 0;
#if defined(__x86_64__)
    // One conversion in the current rounding mode, which the program never
    // changes from round-to-nearest with ties to even.
    return _mm_cvtsd_si64(_mm_set_sd(x));
#else
    return static_cast<std::int64_t>(std::nearbyint(x));
#endif
}

std::int32_t Round(double x)
{
    const std::int64_t r = Round64(x);
    if (r > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (r < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

std::int32_t ClampToInt16(std::int64_t value)
{
    if (value > std::numeric_limits<std::int16_t>::max())
        return std::numeric_limits<std::int16_t>::max();
    if (value < std::numeric_limits<std::int16_t>::min())
        return std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace valmo
