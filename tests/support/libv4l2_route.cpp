/*
 * Calls to syscall() land in the definition at the end of this unit, which offers them to Serve()
 * first and forwards what Serve() declines. An open is matched by path in a mutex-guarded table
 * that Libv4l2Route objects fill and empty. Later calls are recognised by the descriptor or
 * mapping the simulated camera owns, so they work without the table.
 */
#include "support/libv4l2_route.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <map>
#include <mutex>

namespace {

using SyscallFn = long (*)(long, ...);

// RTLD_NEXT skips this executable's own definition and finds the following one; a plain call to
// syscall() would come straight back here.
SyscallFn RealSyscall()
{
    static const SyscallFn real = reinterpret_cast<SyscallFn>(::dlsym(RTLD_NEXT, "syscall"));
    return real;
}

struct Routes {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<valmo::SimulatedCamera>> paths;
};

Routes& TheRoutes()
{
    static Routes* routes = new Routes;  // outlives every static destructor
    return *routes;
}

// Hands out a shared pointer taken under the lock, so the camera stays alive for the caller even
// if its route is removed meanwhile.
std::shared_ptr<valmo::SimulatedCamera> Routed(const char* path)
{
    if (!path)
        return nullptr;
    Routes& r = TheRoutes();
    std::lock_guard lock(r.mutex);
    auto it = r.paths.find(path);
    return it == r.paths.end() ? nullptr : it->second;
}


// Serves the call when it concerns the simulated driver; true when it did.
bool Serve(long number, const long* a, long& result)
{
    const TDeviceCalls& sim = valmo::SimulatedCamera::DeviceCalls();
    switch (number) {
#ifdef SYS_open
    case SYS_open:
        if (auto camera = Routed(reinterpret_cast<const char*>(a[0]))) {
            result = valmo::SimulatedCamera::OpenCamera(camera, static_cast<int>(a[1]));
            return true;
        }
        return false;
#endif
    // openat has the directory descriptor first, so path and flags sit one place later than in
    // open. The path must equal the routed string exactly.
    case SYS_openat:
        if (auto camera = Routed(reinterpret_cast<const char*>(a[1]))) {
            result = valmo::SimulatedCamera::OpenCamera(camera, static_cast<int>(a[2]));
            return true;
        }
        return false;
    case SYS_close:
        if (!valmo::SimulatedCamera::OwnsDescriptor(static_cast<int>(a[0])))
            return false;
        result = sim.close(static_cast<int>(a[0]));
        return true;
    case SYS_ioctl:
        if (!valmo::SimulatedCamera::OwnsDescriptor(static_cast<int>(a[0])))
            return false;
        result = sim.ioctl(static_cast<int>(a[0]), static_cast<unsigned long>(a[1]), reinterpret_cast<void*>(a[2]));
        return true;
    case SYS_mmap: {
        if (!valmo::SimulatedCamera::OwnsDescriptor(static_cast<int>(a[4])))
            return false;
        void* address = sim.mmap(reinterpret_cast<void*>(a[0]), static_cast<std::size_t>(a[1]),
                                 static_cast<int>(a[2]), static_cast<int>(a[3]), static_cast<int>(a[4]), a[5]);
        // A MAP_FAILED address turns into -1 here, which is also how syscall() reports failure.
        result = reinterpret_cast<long>(address);
        return true;
    }
    // munmap gets no descriptor, so the address decides whose mapping it is.
    case SYS_munmap:
        if (!valmo::SimulatedCamera::OwnsMapping(reinterpret_cast<void*>(a[0])))
            return false;
        result = sim.munmap(reinterpret_cast<void*>(a[0]), static_cast<std::size_t>(a[1]));
        return true;
    case SYS_read:
    case SYS_write:
        // The simulated driver streams only; it offers no read() interface.
        if (!valmo::SimulatedCamera::OwnsDescriptor(static_cast<int>(a[0])))
            return false;
        errno = EINVAL;
        result = -1;
        return true;
    default:
        return false;
    }
}

bool& SawOwnSyscall()
{
    static bool seen = false;
    return seen;
}

}  // namespace

extern "C" long syscall(long number, ...)
{
    long a[6];
    va_list args;
    va_start(args, number);
    // Linux system calls take at most six arguments, so six are fetched and forwarded whatever the
    // number.
    for (long& v : a)
        v = va_arg(args, long);
    va_end(args);
    long result = 0;
    // getpid is only marked, not served: it still reaches the C library.
    if (number == SYS_getpid)
        SawOwnSyscall() = true;
    if (Serve(number, a, result))
        return result;
    return RealSyscall()(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

namespace route_test {

// A path already in the table gets the new camera in place of the old one.
Libv4l2Route::Libv4l2Route(std::string path, std::shared_ptr<valmo::SimulatedCamera> camera) : path_(std::move(path))
{
    Routes& r = TheRoutes();
    std::lock_guard lock(r.mutex);
    r.paths[path_] = std::move(camera);
}

Libv4l2Route::~Libv4l2Route()
{
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the camera's destructor runs without the mutex held.
    std::shared_ptr<valmo::SimulatedCamera> previous;
    Routes& r = TheRoutes();
    std::lock_guard lock(r.mutex);
    auto it = r.paths.find(path_);
    if (it != r.paths.end()) {
        previous = std::move(it->second);
        r.paths.erase(it);
    }
}

bool RouteActive()
{
    // A library loaded with dlopen binds syscall() through the global scope,
    // as this lookup does.
    SawOwnSyscall() = false;
    // The lookup may find either definition; only the one in this unit sets the mark that was just
    // cleared.
    auto global = reinterpret_cast<SyscallFn>(::dlsym(RTLD_DEFAULT, "syscall"));
    if (global)
        global(SYS_getpid);
    return SawOwnSyscall();
}

}  // namespace route_test
