/*
 * Each allocating function passes through Note(), which counts the call if counting is on and the
 * caller is the chosen thread, then hands the request to glibc's own __libc_ entry point.
 */
#include "heap_counter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>

#include <execinfo.h>
#include <pthread.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long> count{0};
pthread_t countedThread;
bool trace = false;
bool tracing = false;

void Note()
{
    if (!counting.load(std::memory_order_relaxed) || !pthread_equal(pthread_self(), countedThread))
        return;
    count.fetch_add(1, std::memory_order_relaxed);
    // backtrace() may allocate and so re-enter Note(); the flag keeps a trace from starting
    // another one inside itself.
    if (trace && !tracing) {
        tracing = true;
        void* frames[24];
        const int n = backtrace(frames, 24);
        static const char line[] = "---- allocation\n";
        (void)!write(2, line, sizeof line - 1);
        backtrace_symbols_fd(frames, n, 2);
        tracing = false;
    }
}

}  // namespace

extern "C" {

void* malloc(std::size_t n)
{
    Note();
    return __libc_malloc(n);
}

void* calloc(std::size_t n, std::size_t size)
{
    Note();
    return __libc_calloc(n, size);
}

void* realloc(void* p, std::size_t n)
{
    Note();
    return __libc_realloc(p, n);
}

// Not counted, but defined so that blocks from __libc_malloc go back to the same allocator.
void free(void* p)
{
    __libc_free(p);
}

}  // extern "C"

void StartHeapCounting()
{
    trace = std::getenv("VALMO_HEAP_TRACE") != nullptr;
    if (trace) {
        void* frames[2];
        backtrace(frames, 2);  // loads the unwinder before counting starts
    }
    // Set before counting is switched on, so Note() does not compare against an unset thread.
    countedThread = pthread_self();
    count.store(0);
    counting.store(true);
}

long StopHeapCounting()
{
    counting.store(false);
    return count.load();
}
