/*
 * Provides the plain device-call table, which forwards to the C library, and the release code of
 * the move-only resource owners. SpecialDeviceCalls asks an installed lookup for a path's own
 * table and gives null when no lookup is set. Descriptors and mappings are released through the
 * shared table they hold.
 */
#include "capture/DeviceCalls.h"
#include "capture/DeviceOwners.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>

namespace {

int SysOpen(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return ::open(path, flags, mode);
}

int SysClose(int fd)
{
    return ::close(fd);
}

int SysIoctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    // The variable argument is read as one pointer, so a caller has to pass one.
    void* argument = va_arg(args, void*);
    va_end(args);
    return ::ioctl(fd, request, argument);
}

void* SysMmap(void* address, std::size_t length, int protection, int flags, int fd, std::int64_t offset)
{
    return ::mmap(address, length, protection, flags, fd, static_cast<off_t>(offset));
}

int SysMunmap(void* address, std::size_t length)
{
    return ::munmap(address, length);
}

}  // namespace

const TDeviceCalls& PlainDeviceCalls()
{
    static const TDeviceCalls calls{&SysOpen, &SysClose, &SysIoctl, &SysMmap, &SysMunmap};
    return calls;
}

namespace {

std::atomic<DevicePathLookup> TheDevicePathLookup{nullptr};

}  // namespace

void SetDevicePathLookup(DevicePathLookup lookup)
{
    TheDevicePathLookup.store(lookup);
}

std::shared_ptr<const TDeviceCalls> SpecialDeviceCalls(const std::string& path)
{
    // Loaded once, so the test and the call see the same pointer even if another thread replaces
    // it.
    const DevicePathLookup lookup = TheDevicePathLookup.load();
    return lookup ? lookup(path) : nullptr;
}

namespace valmo {

void FileDescriptor::reset(int fd) noexcept
{
    // Resetting to the descriptor already held keeps it open.
    if (fd_ >= 0 && fd_ != fd)
        ::close(fd_);
    fd_ = fd;
}

void DeviceDescriptor::reset() noexcept
{
    // The close comes before the table is dropped, as this may be the last reference to it.
    if (fd_ >= 0 && calls_ && calls_->close)
        calls_->close(fd_);
    fd_ = -1;
    calls_.reset();
}

BufferMapping::BufferMapping(void* address, std::size_t length, std::shared_ptr<const TDeviceCalls> calls) noexcept
    : address_(address), length_(length), calls_(std::move(calls))
{
}

// The source is left unmapped, so its destructor does not unmap the memory a second time.
BufferMapping::BufferMapping(BufferMapping&& other) noexcept
    : address_(std::exchange(other.address_, MAP_FAILED)),
      length_(std::exchange(other.length_, 0)),
      calls_(std::move(other.calls_))
{
}

BufferMapping& BufferMapping::operator=(BufferMapping&& other) noexcept
{
    if (this != &other) {
        reset();
        address_ = std::exchange(other.address_, MAP_FAILED);
        length_ = std::exchange(other.length_, 0);
        calls_ = std::move(other.calls_);
    }
    return *this;
}

bool BufferMapping::mapped() const noexcept
{
    // Both mmap's failure value and null count as no mapping.
    return address_ != MAP_FAILED && address_ != nullptr;
}

void BufferMapping::reset() noexcept
{
    if (mapped() && calls_ && calls_->munmap)
        calls_->munmap(address_, length_);
    address_ = MAP_FAILED;
    length_ = 0;
    calls_.reset();
}

void LibraryHandle::reset() noexcept
{
    if (handle_)
        ::dlclose(handle_);
    handle_ = nullptr;
}

}  // namespace valmo
