/*
 * Serves the millisecond clock from a replaceable source, falling back to the steady clock.
 */
#include "ticks.h"

#include <chrono>

namespace valmo {

namespace {
// Held in a function-local static, so it is constructed on first use.
std::function<std::uint64_t()>& Source()
{
    static std::function<std::uint64_t()> source;
    return source;
}
}  // namespace

std::uint64_t SystemMilliseconds()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t GetTickCount32()
{
    const auto& s = Source();
    // The cast wraps after 2^32 ms, about 49.7 days.
    return static_cast<std::uint32_t>(s ? s() : SystemMilliseconds());
}

std::uint64_t TickCount64()
{
    const auto& s = Source();
    return s ? s() : SystemMilliseconds();
}

void SetTickSource(std::function<std::uint64_t()> source)
{
    Source() = std::move(source);
}

}  // namespace valmo
