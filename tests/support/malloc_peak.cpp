/*
 * The replaced allocation functions report each requested size to Note(), which keeps the maximum
 * in one atomic that the functions at the end read and reset.
 */
#include "malloc_peak.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Callers still link in these builds, but a peak of 0 then says nothing.
bool MallocPeakAvailable() { return false; }
void ResetMallocPeak() {}
std::size_t MallocPeak() { return 0; }
#else

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);
}

namespace {
std::atomic<std::size_t> peak{0};

void Note(std::size_t size)
{
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once the size is stored or another thread
    // has stored one at least as large.
    while (size > seen && !peak.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
}  // namespace

extern "C" {
void* malloc(std::size_t size)
{
    Note(size);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size)
{
    Note(count * size);
    return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size)
{
    Note(size);
    return __libc_realloc(block, size);
}
void free(void* block) { __libc_free(block); }
}

bool MallocPeakAvailable() { return true; }
void ResetMallocPeak() { peak.store(0, std::memory_order_relaxed); }
std::size_t MallocPeak() { return peak.load(std::memory_order_relaxed); }
#endif
