#include "rounding.h"

#include <cmath>
#include <limits>

namespace valmo {

std::int64_t Round64(double x)
{
    if (std::isnan(x))
        return 0;
    // nearbyint follows the current rounding mode, which we never change from
    // round-to-nearest-even; remainder-based rounding keeps it explicit anyway.
    double r = std::round(x);
    if (std::fabs(x - std::trunc(x)) == 0.5)
        r = 2.0 * std::round(x / 2.0);
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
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
