// The simulated camera's registry of paths and its device-call table: the
// five entry points that find the open file behind a descriptor and pass the
// call to its camera.
#include "capture/sim/SimulatedCameraState.h"

#include <fcntl.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <cstdarg>
#include <map>

namespace valmo {

namespace {

// ---------------------------------------------------------------------------
// Registry

struct Registry {
    // Holding the camera here keeps it alive while a mapping exists, even after its file is closed
    // and its path unregistered.
    struct Mapping {
        std::shared_ptr<SimulatedCamera> camera;
        std::size_t length;
    };
    // Guards all three maps. The entry points release it before they call into a camera, so a slow
    // call on one descriptor does not hold up the others.
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SimulatedCamera>> paths;
    std::map<int, std::shared_ptr<SimulatedCamera::OpenFile>> files;
    std::map<void*, Mapping> mappings;
};

Registry& TheRegistry()
{
    // Built on first use, so registering from another unit's static initialiser also works.
    static Registry registry;
    return registry;
}

// Returns a shared reference, so the open file outlives a concurrent SimClose that erases its
// entry while a call is still using it.
std::shared_ptr<SimulatedCamera::OpenFile> FindFile(int fd)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.files.find(fd);
    return it == r.files.end() ? nullptr : it->second;
}

int SimOpen(const char* path, int flags, ...)
{
    return SimulatedCamera::OpenCamera(SimulatedCamera::Find(path ? path : ""), flags);
}

int SimClose(int fd)
{
    std::shared_ptr<SimulatedCamera::OpenFile> file;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.files.find(fd);
        if (it == r.files.end()) {
            errno = EBADF;
            return -1;
        }
        file = it->second;
        // The entry goes while the eventfd is still open. Closing first would let a concurrent
        // open receive the same number, and this erase would then remove the new file's entry.
        r.files.erase(it);
    }
    file->camera->Closed(*file);
    // Closes the descriptor now, even if another thread's call still holds a reference to the
    // file.
    file->event.reset();
    return 0;
}

int SimIoctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    // Read whatever the request is, so callers must always pass a pointer as third argument.
    void* argument = va_arg(args, void*);
    va_end(args);
    auto file = FindFile(fd);
    if (!file) {
        errno = EBADF;
        return -1;
    }
    return file->camera->Ioctl(*file, request, argument);
}

// The address hint is ignored. A successful mapping is recorded under its start address, which
// SimMunmap needs to find the camera again.
void* SimMmap(void* /*address*/, std::size_t length, int protection, int flags, int fd, std::int64_t offset)
{
    auto file = FindFile(fd);
    if (!file) {
        errno = EBADF;
        return MAP_FAILED;
    }
    void* address = file->camera->Mmap(*file, length, protection, flags, offset);
    if (address != MAP_FAILED) {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        r.mappings[address] = Registry::Mapping{file->camera, length};
    }
    return address;
}

int SimMunmap(void* address, std::size_t length)
{
    Registry::Mapping mapping;
    {
        Registry& r = TheRegistry();
        std::lock_guard lock(r.mutex);
        auto it = r.mappings.find(address);
        // Only whole mappings can be released: for one of 8192 bytes, a length of 4096 gives
        // EINVAL and leaves it in place.
        if (it == r.mappings.end() || it->second.length != length) {
            errno = EINVAL;
            return -1;
        }
        mapping = std::move(it->second);
        // Erased before the unmapping, because the kernel may hand the same address to another
        // thread's SimMmap as soon as it is free.
        r.mappings.erase(it);
    }
    const int result = ::munmap(address, length);
    mapping.camera->Unmapped();
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry access

int SimulatedCamera::OpenCamera(std::shared_ptr<SimulatedCamera> camera, int flags)
{
    if (!camera) {
        errno = ENOENT;
        return -1;
    }
    auto file = std::make_shared<SimulatedCamera::OpenFile>();
    file->camera = camera;
    file->flags = flags;
    // The counter starts at zero, so the descriptor polls as not readable until State::Signal
    // writes to it. O_NONBLOCK carries over to the eventfd.
    const int efd = ::eventfd(0, EFD_CLOEXEC | ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0));
    if (efd < 0)
        return -1;
    file->event.reset(efd);
    // Opened returns zero or an errno value. The file enters the registry only after success, so a
    // refused open leaves no entry behind.
    if (const int error = camera->Opened(*file); error != 0) {
        errno = error;
        return -1;  // the owner closes the eventfd
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.files[efd] = file;
    return efd;
}

bool SimulatedCamera::OwnsDescriptor(int fd)
{
    return FindFile(fd) != nullptr;
}

// Matches only the start address of a live mapping; a pointer further inside it gives false.
bool SimulatedCamera::OwnsMapping(const void* address)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.mappings.count(const_cast<void*>(address)) != 0;
}

const TDeviceCalls& SimulatedCamera::DeviceCalls()
{
    static const TDeviceCalls calls{&SimOpen, &SimClose, &SimIoctl, &SimMmap, &SimMunmap};
    return calls;
}

std::shared_ptr<const TDeviceCalls> SimulatedCamera::SharedDeviceCalls()
{
    // The aliasing constructor with an empty owner gives a non-null pointer that owns nothing,
    // which suits a static table that must not be deleted.
    return std::shared_ptr<const TDeviceCalls>(std::shared_ptr<void>(), &DeviceCalls());
}

namespace {

// The capture component opens a registered path through the simulated driver.
std::shared_ptr<const TDeviceCalls> RegisteredPathCalls(const std::string& path)
{
    return SimulatedCamera::IsRegistered(path) ? SimulatedCamera::SharedDeviceCalls() : nullptr;
}

}  // namespace

// Registering a path again replaces its camera for later opens; files already open keep the old
// one.
void SimulatedCamera::Register(const std::string& path, std::shared_ptr<SimulatedCamera> camera)
{
    SetDevicePathLookup(&RegisteredPathCalls);
    Registry& r = TheRegistry();
    // Declared before the lock, so it is destroyed after it: if this was the last reference, the
    // camera's destructor runs without the registry mutex.
    std::shared_ptr<SimulatedCamera> previous;
    std::lock_guard lock(r.mutex);
    auto& slot = r.paths[path];
    previous = std::move(slot);  // released after the lock, below
    slot = std::move(camera);
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::RegisterNew(const std::string& path, SimulatedCameraOptions options)
{
    auto camera = std::make_shared<SimulatedCamera>(std::move(options));
    Register(path, camera);
    return camera;
}

DemoScene DemoStartScene;

std::shared_ptr<SimulatedCamera> SimulatedCamera::RegisterDemoCamera(const std::string& path)
{
    SimulatedCameraOptions options;
    options.card = DemoCameraName;
    // Read at this moment, so a changed start scene reaches only demo cameras registered
    // afterwards.
    options.scene = DemoStartScene;
    return RegisterNew(path, std::move(options));
}

// Removes only the path. Open files and mappings hold their own references, so the camera works on
// for them. An unknown path is ignored.
void SimulatedCamera::Unregister(const std::string& path)
{
    std::shared_ptr<SimulatedCamera> previous;
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.paths.find(path);
    if (it == r.paths.end())
        return;
    previous = std::move(it->second);
    r.paths.erase(it);
}

bool SimulatedCamera::IsRegistered(const std::string& path)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    return r.paths.count(path) != 0;
}

std::shared_ptr<SimulatedCamera> SimulatedCamera::Find(const std::string& path)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.paths.find(path);
    return it == r.paths.end() ? nullptr : it->second;
}

// A snapshot in the map's sorted order; a listed path may be unregistered before the caller uses
// it.
std::vector<std::string> SimulatedCamera::RegisteredPaths()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> paths;
    for (const auto& entry : r.paths)
        paths.push_back(entry.first);
    return paths;
}

}  // namespace valmo
