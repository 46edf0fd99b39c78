#pragma once
// Owners of the raw resources the capture code acquires: descriptors, buffer
// mappings and loaded libraries. Each is move-only and releases what it holds
// when destroyed, so every failure path gives back what was acquired.
#include "capture/DeviceCalls.h"

#include <sys/mman.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace valmo {

// A descriptor closed with the C library's close (eventfds, memfds).
class FileDescriptor {
public:
    FileDescriptor() noexcept = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    int release() noexcept { return std::exchange(fd_, -1); }
    void reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// A video device descriptor, closed through the table it was opened with. The
// table is shared, so a loaded library stays loaded while a descriptor opened
// through it is still open.
class DeviceDescriptor {
public:
    DeviceDescriptor() noexcept = default;
    DeviceDescriptor(int fd, std::shared_ptr<const TDeviceCalls> calls) noexcept
        : fd_(fd), calls_(std::move(calls))
    {
    }
    ~DeviceDescriptor() { reset(); }
    DeviceDescriptor(DeviceDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), calls_(std::move(other.calls_))
    {
    }
    DeviceDescriptor& operator=(DeviceDescriptor&& other) noexcept
    {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
            calls_ = std::move(other.calls_);
        }
        return *this;
    }
    DeviceDescriptor(const DeviceDescriptor&) = delete;
    DeviceDescriptor& operator=(const DeviceDescriptor&) = delete;

    int get() const noexcept { return fd_; }
    bool valid() const noexcept { return fd_ >= 0; }
    const std::shared_ptr<const TDeviceCalls>& calls() const noexcept { return calls_; }
    // Closes the descriptor (if any) and forgets the table.
    void reset() noexcept;

private:
    int fd_ = -1;
    std::shared_ptr<const TDeviceCalls> calls_;
};

// One mapping of a driver buffer, unmapped through the table that made it.
class BufferMapping {
public:
    BufferMapping() noexcept = default;
    BufferMapping(void* address, std::size_t length, std::shared_ptr<const TDeviceCalls> calls) noexcept;
    ~BufferMapping() { reset(); }
    BufferMapping(BufferMapping&& other) noexcept;
    BufferMapping& operator=(BufferMapping&& other) noexcept;
    BufferMapping(const BufferMapping&) = delete;
    BufferMapping& operator=(const BufferMapping&) = delete;

    bool mapped() const noexcept;
    const void* address() const noexcept { return address_; }
    std::size_t length() const noexcept { return length_; }
    void reset() noexcept;

private:
    void* address_ = MAP_FAILED;
    std::size_t length_ = 0;
    std::shared_ptr<const TDeviceCalls> calls_;
};

// A library loaded with dlopen, closed with dlclose.
class LibraryHandle {
public:
    LibraryHandle() noexcept = default;
    explicit LibraryHandle(void* handle) noexcept : handle_(handle) {}
    ~LibraryHandle() { reset(); }
    LibraryHandle(LibraryHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    LibraryHandle& operator=(LibraryHandle&& other) noexcept
    {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;

    void* get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }
    void reset() noexcept;

private:
    void* handle_ = nullptr;
};

}  // namespace valmo
