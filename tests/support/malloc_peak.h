#pragma once
// Records the largest single block asked of malloc, calloc or realloc by the
// program that links malloc_peak.cpp (it replaces those functions, so link it
// into a program of its own). Not available under the sanitizers, which
// replace them themselves.
#include <cstddef>

// False when the program runs without the recording (sanitizer builds).
bool MallocPeakAvailable();
// Starts a new measurement.
void ResetMallocPeak();
// The largest block asked for since the last reset.
std::size_t MallocPeak();
