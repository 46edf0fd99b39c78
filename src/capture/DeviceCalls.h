#pragma once
// The device-call table: the five entry points through which every access to a
// video device goes. The plain table holds the system calls; libv4l2 and the
// simulated camera provide tables of their own with the same signatures.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct TDeviceCalls {
    using OpenFn = int (*)(const char* path, int flags, ...);
    using CloseFn = int (*)(int fd);
    using IoctlFn = int (*)(int fd, unsigned long request, ...);
    using MmapFn = void* (*)(void* address, std::size_t length, int protection, int flags, int fd,
                             std::int64_t offset);
    using MunmapFn = int (*)(void* address, std::size_t length);

    OpenFn open = nullptr;
    CloseFn close = nullptr;
    IoctlFn ioctl = nullptr;
    MmapFn mmap = nullptr;
    MunmapFn munmap = nullptr;
};

// open, close, ioctl, mmap and munmap of the C library.
const TDeviceCalls& PlainDeviceCalls();

// Device paths that a driver of its own serves (the simulated camera's): the
// capture component opens such a path through that driver's table whatever
// table it was given. The driver installs its lookup when it registers its
// first path.
using DevicePathLookup = std::shared_ptr<const TDeviceCalls> (*)(const std::string& path);
void SetDevicePathLookup(DevicePathLookup lookup);
// The table that serves `path`, or null when the path is no special driver's.
std::shared_ptr<const TDeviceCalls> SpecialDeviceCalls(const std::string& path);
