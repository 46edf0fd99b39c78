#pragma once
// The monotonic millisecond clock, taken as an unsigned 32-bit value.
// Tests replace the clock source to drive time by hand.
#include <cstdint>
#include <functional>

namespace valmo {

// Low 32 bits of the monotonic clock in milliseconds.
std::uint32_t GetTickCount32();

// The same clock at full width: milliseconds that never wrap.
std::uint64_t TickCount64();

// Replaces the clock (milliseconds, full width); an empty function restores the
// system's monotonic clock.
void SetTickSource(std::function<std::uint64_t()> source);

// Milliseconds of the system's monotonic clock.
std::uint64_t SystemMilliseconds();

}  // namespace valmo
