#include "capture/Video4L2.h"


#include <QCoreApplication>
#include <QMetaObject>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr std::uint32_t Code(const char (&s)[5])
{
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[0]))
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[1])) << 8)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[2])) << 16)
        | (static_cast<std::uint32_t>(static_cast<unsigned char>(s[3])) << 24);
}

constexpr std::array<std::uint32_t, UVCPixelFormatCount> PixelFormatCodes{
    Code("RGB1"), Code("RGBO"), Code("RGBP"), Code("RGBQ"), Code("RGBR"), Code("BGR3"),
    Code("RGB3"), Code("BGR4"), Code("RGB4"), Code("GREY"), Code("YVU9"), Code("YV12"),
    Code("YUYV"), Code("UYVY"), Code("422P"), Code("411P"), Code("Y41P"), Code("NV12"),
    Code("NV21"), Code("YUV9"), Code("YU12"), Code("YYUV"), Code("HI24"), Code("BA81"),
    Code("MJPG"), Code("JPEG"), Code("dvsd"), Code("MPEG"), Code("WNVA"), Code("S910"),
};

// Bytes per pixel of the packed formats; 0 where a row has no fixed pixel size.
int PackedBytesPerPixel(TUVCPixelFormat format)
{
    switch (format) {
    case uvcpf_RGB332:
    case uvcpf_GREY:
    case uvcpf_SBGGR8:
        return 1;
    case uvcpf_RGB555:
    case uvcpf_RGB565:
    case uvcpf_RGB555X:
    case uvcpf_RGB565X:
    case uvcpf_YUYV:
    case uvcpf_UYVY:
    case uvcpf_YYUV:
        return 2;
    case uvcpf_BGR24:
    case uvcpf_RGB24:
        return 3;
    case uvcpf_BGR32:
    case uvcpf_RGB32:
        return 4;
    default:
        return 0;
    }
}

// A zero-filled record of one memory-mapped capture buffer.
v4l2_buffer CaptureBuffer(int index)
{
    v4l2_buffer buffer{};
    buffer.index = static_cast<std::uint32_t>(index);
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    return buffer;
}

std::string& LibV4l2FileName()
{
    static std::string name = "libv4l2.so.0";
    return name;
}

std::shared_ptr<const TDeviceCalls> PlainTable()
{
    // An alias without ownership: the plain table lives for the whole run.
    return std::shared_ptr<const TDeviceCalls>(std::shared_ptr<void>(), &PlainDeviceCalls());
}

}  // namespace

std::string InfoSeparator = " \\ ";

std::string TVideo4L2::Hex8(std::uint32_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::uint32_t UVCPixelFormatCode(TUVCPixelFormat format)
{
    const int i = static_cast<int>(format);
    if (i < 0 || i >= UVCPixelFormatCount)
        return 0;
    return PixelFormatCodes[static_cast<std::size_t>(i)];
}

// libv4l2 loaded at run time together with its five calls.
struct TVideo4L2::LibV4l2 {
    valmo::LibraryHandle library;
    TDeviceCalls calls;

    // Loads the library; null when it or one of the calls is missing.
    static std::shared_ptr<LibV4l2> Load(const std::string& fileName)
    {
        ::dlerror();
        valmo::LibraryHandle library(::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL));
        if (!library)
            return nullptr;
        auto symbol = [&library](const char* name) -> void* {
            ::dlerror();
            void* address = ::dlsym(library.get(), name);
            if (::dlerror() != nullptr)
                return nullptr;
            return address;
        };
        void* open = symbol("v4l2_open");
        void* close = symbol("v4l2_close");
        void* ioctl = symbol("v4l2_ioctl");
        void* mmap = symbol("v4l2_mmap");
        void* munmap = symbol("v4l2_munmap");
        if (!open || !close || !ioctl || !mmap || !munmap)
            return nullptr;  // the owner closes the library
        auto lib = std::make_shared<LibV4l2>();
        lib->library = std::move(library);
        lib->calls.open = reinterpret_cast<TDeviceCalls::OpenFn>(open);
        lib->calls.close = reinterpret_cast<TDeviceCalls::CloseFn>(close);
        lib->calls.ioctl = reinterpret_cast<TDeviceCalls::IoctlFn>(ioctl);
        lib->calls.mmap = reinterpret_cast<TDeviceCalls::MmapFn>(mmap);
        lib->calls.munmap = reinterpret_cast<TDeviceCalls::MunmapFn>(munmap);
        return lib;
    }
};

void TVideo4L2::SetLibV4l2FileNameForTests(const std::string& name)
{
    LibV4l2FileName() = name.empty() ? std::string("libv4l2.so.0") : name;
}

TVideo4L2::TVideo4L2(QObject* Owner) : QObject(Owner), calls_(PlainTable()) {}

TVideo4L2::~TVideo4L2()
{
    try {
        SetActive(false);
    } catch (...) {
        // Deactivation raises nothing of its own; nothing may leave a destructor.
    }
    handle_.reset();
    calls_ = PlainTable();
    lib_.reset();
}

// ---------------------------------------------------------------------------
// Properties

template <typename T>
void TVideo4L2::Reopen(T& field, const T& value)
{
    if (field == value)
        return;
    const bool wasActive = active_;
    SetActive(false);
    field = value;
    SetActive(wasActive);
}

void TVideo4L2::SetDevice(const QString& value)
{
    Reopen(device_, value);
}

void TVideo4L2::SetFrameRate(std::int32_t value)
{
    Reopen(frameRate_, value);
}

void TVideo4L2::SetBayerMode(bool value)
{
    Reopen(bayerMode_, value);
}

void TVideo4L2::SetPixelFormat(TUVCPixelFormat value)
{
    Reopen(pixelFormat_, value);
}

void TVideo4L2::SetUseLibV4l(bool value)
{
    if (value == UseLibV4l())
        return;
    if (value) {
        auto lib = LibV4l2::Load(LibV4l2FileName());
        if (!lib)
            throw EVideo4L2Error("Could not load libv4l2.so.0");
        lib_ = std::move(lib);
        calls_ = std::shared_ptr<const TDeviceCalls>(lib_, &lib_->calls);
    } else {
        // A descriptor opened through the library keeps it loaded until closed.
        calls_ = PlainTable();
        lib_.reset();
    }
}

void TVideo4L2::SetActive(bool value)
{
    // Deactivation processes GUI events; a handler that runs there and writes
    // Active again must not start a second deactivation (or an activation) on
    // a device whose capture thread is still being stopped.
    if (value == active_ || changingState_)
        return;
    changingState_ = true;
    try {
        if (value)
            Activate();
        else
            Deactivate();
    } catch (...) {
        changingState_ = false;
        throw;
    }
    changingState_ = false;
    active_ = value;
}

// ---------------------------------------------------------------------------
// Device access

std::shared_ptr<const TDeviceCalls> TVideo4L2::TableFor(const std::string& path) const
{
    if (auto special = SpecialDeviceCalls(path))
        return special;
    return calls_;
}

void TVideo4L2::OpenDevice()
{
    const std::string path = device_.toStdString();
    auto calls = TableFor(path);
    const int fd = calls->open(path.c_str(), O_RDWR);
    if (fd == -1)
        throw EVideo4L2Error("could not open video device " + path);
    handle_ = valmo::DeviceDescriptor(fd, std::move(calls));
}

int TVideo4L2::Ioctl(unsigned long request, void* argument) const
{
    if (!handle_.valid()) {
        errno = EBADF;
        return -1;
    }
    return handle_.calls()->ioctl(handle_.get(), request, argument);
}

int TVideo4L2::GetFeature(std::uint32_t Id)
{
    if (!handle_.valid())
        return 0;
    v4l2_control control{};
    control.id = Id;
    if (Ioctl(VIDIOC_G_CTRL, &control) < 0)
        throw EVideo4L2Error("Could not get feature " + Hex8(Id));
    return control.value;
}

void TVideo4L2::SetFeature(std::uint32_t Id, int Value)
{
    if (!handle_.valid())
        return;
    v4l2_control control{};
    control.id = Id;
    control.value = Value;
    if (Ioctl(VIDIOC_S_CTRL, &control) < 0)
        throw EVideo4L2Error("Could not set feature " + Hex8(Id) + " to value " + std::to_string(Value));
}

bool TVideo4L2::TrySetFeature(std::uint32_t Id, int Value)
{
    if (!handle_.valid())
        return false;
    v4l2_control control{};
    control.id = Id;
    control.value = Value;
    return Ioctl(VIDIOC_S_CTRL, &control) >= 0;
}

// ---------------------------------------------------------------------------
// Activation and deactivation

void TVideo4L2::Activate()
{
    OpenDevice();  // throws to the caller; nothing else is set up yet
    try {
        StartStreaming();
    } catch (const EVideo4L2Error& e) {
        ReleaseDevice(streaming_);
        if (Log)
            Log->append(e.Text());
    } catch (...) {
        ReleaseDevice(streaming_);
        throw;
    }
}

void TVideo4L2::StartStreaming()
{
    const std::uint32_t code = UVCPixelFormatCode(pixelFormat_);

    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<std::uint32_t>(width_);
    format.fmt.pix.height = static_cast<std::uint32_t>(height_);
    format.fmt.pix.pixelformat = code;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (Ioctl(VIDIOC_S_FMT, &format) < 0)
        throw EVideo4L2Error("could not set video format");
    width_ = static_cast<std::int32_t>(format.fmt.pix.width);
    height_ = static_cast<std::int32_t>(format.fmt.pix.height);

    // The frame handler reads the buffer as the requested format, rows without
    // gaps: anything else is refused here rather than misread later.
    if (format.fmt.pix.pixelformat != code)
        throw EVideo4L2Error("device returned another pixel format");
    const std::uint64_t pixelBytes = static_cast<std::uint64_t>(PackedBytesPerPixel(pixelFormat_));
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(format.fmt.pix.width) * pixelBytes;
    if (pixelBytes > 0 && format.fmt.pix.bytesperline != 0 && format.fmt.pix.bytesperline != rowBytes)
        throw EVideo4L2Error("device returned padded video rows");
    // A frame must fit a driver buffer, whose length is a 32-bit count, and
    // its size must stay a positive 32-bit number for the frame handler.
    // Computed in 64 bits: a width of 4294967295 and a height of 1431655766
    // wrap a narrower product into a small number that a buffer could hold.
    if (format.fmt.pix.width > static_cast<std::uint32_t>(INT32_MAX)
        || format.fmt.pix.height > static_cast<std::uint32_t>(INT32_MAX))
        throw EVideo4L2Error("device returned a frame size no buffer can hold");
    const std::uint64_t frameBytes = pixelBytes > 0
        ? rowBytes * static_cast<std::uint64_t>(format.fmt.pix.height)
        : static_cast<std::uint64_t>(format.fmt.pix.sizeimage);
    if (frameBytes > UINT32_MAX)
        throw EVideo4L2Error("device returned a frame size no buffer can hold");

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe.numerator = 1;
    parm.parm.capture.timeperframe.denominator = static_cast<std::uint32_t>(frameRate_);
    if (Ioctl(VIDIOC_S_PARM, &parm) == -1)
        throw EVideo4L2Error("could not set desired frame rate");

    v4l2_requestbuffers request{};
    request.count = BufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (Ioctl(VIDIOC_REQBUFS, &request) < 0)
        throw EVideo4L2Error("could not set up video buffers");

    for (int i = 0; i < BufferCount; ++i) {
        v4l2_buffer buffer = CaptureBuffer(i);
        if (Ioctl(VIDIOC_QUERYBUF, &buffer) < 0)
            throw EVideo4L2Error("Could not query video buffer");
        bufferLength_ = buffer.length;
        if (bufferLength_ < frameBytes)
            throw EVideo4L2Error("Video buffer too small for one frame");
        const auto& calls = handle_.calls();
        void* address = calls->mmap(nullptr, bufferLength_, PROT_READ, MAP_SHARED, handle_.get(),
                                    static_cast<std::int64_t>(buffer.m.offset));
        if (address == MAP_FAILED)
            throw EVideo4L2Error("Could not mmap video buffer");
        buffers_[static_cast<std::size_t>(i)] = valmo::BufferMapping(address, bufferLength_, calls);
    }

    for (int i = 0; i < BufferCount; ++i) {
        v4l2_buffer buffer = CaptureBuffer(i);
        if (Ioctl(VIDIOC_QBUF, &buffer) < 0)
            throw EVideo4L2Error("Could not queue video buffer");
    }

    if (bayerMode_) {
        SetFeature(V4L2_CID_PRIVATE_BASE + 14, 1);
        SetFeature(V4L2_CID_PRIVATE_BASE + 15, 0);
    }

    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Ioctl(VIDIOC_STREAMON, &type) < 0)
        throw EVideo4L2Error("Could not start streaming");
    streaming_ = true;

    // Wakes the capture thread for stopping. Without it the thread still sees
    // the stop request at its next poll time-out.
    stopEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    const int rate = std::max<std::int32_t>(frameRate_, 1);
    pollTimeoutMs_ = std::clamp(3 * 1000 / rate, 100, 2000);
    frameHandlerFailed_ = false;
    threadRunning_ = true;
    thread_ = std::make_unique<TVideo4L2CaptureThread>(this);
    thread_->setStackSize(CaptureThreadStackSize);
    thread_->start();
}

void TVideo4L2::ReleaseDevice(bool streamOff)
{
    if (handle_.valid() && streamOff) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(VIDIOC_STREAMOFF, &type);  // the result does not matter any more
    }
    streaming_ = false;
    for (auto& buffer : buffers_)
        buffer.reset();
    bufferLength_ = 0;
    handle_.reset();
    stopEvent_.reset();
}

void TVideo4L2::Deactivate()
{
    if (thread_) {
        thread_->requestInterruption();
        if (stopEvent_.valid()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(stopEvent_.get(), &one, sizeof one);
        }
        // A frame call already waiting for this thread must run, or the capture
        // thread could never reach its loop test. The thread posts an event as
        // its last action, so waiting for events cannot miss its end.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && app->thread() == QThread::currentThread()) {
            while (threadRunning_.load())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        thread_->wait();
        thread_.reset();
    }
    if (!handle_.valid())
        return;
    ReleaseDevice(true);
}

void TVideo4L2::DeliverFrame(int index)
{
    if (index < 0 || index >= BufferCount)
        return;
    const auto& buffer = buffers_[static_cast<std::size_t>(index)];
    if (!buffer.mapped())
        return;
    // A copy, so a handler may reassign OnFrame while it runs.
    const TVideo4L2FrameEvent handler = OnFrame;
    if (!handler)
        return;
    try {
        handler(this, static_cast<const std::uint8_t*>(buffer.address()));
    } catch (...) {
        // An exception cannot cross the event loop; it ends the capture instead.
        frameHandlerFailed_ = true;
    }
}

// ---------------------------------------------------------------------------
// Capture thread

void TVideo4L2CaptureThread::run()
{
    TVideo4L2* const component = component_;
    const int fd = component->handle_.get();
    const TDeviceCalls::IoctlFn ioctl = component->handle_.calls()->ioctl;
    const int stopFd = component->stopEvent_.get();
    const int timeoutMs = component->pollTimeoutMs_;
    // Dequeue failures in a row after which the device counts as broken.
    constexpr int MaxFailedDequeues = 20;
    int failedDequeues = 0;

    while (!isInterruptionRequested() && !component->frameHandlerFailed_.load()) {
        // Wait for a filled buffer, a stop request or the time-out, so a camera
        // that stops delivering never holds the thread.
        pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const nfds_t count = stopFd >= 0 ? 2 : 1;
        const int ready = ::poll(fds, count, timeoutMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0)
            continue;
        if (count == 2 && fds[1].revents != 0)
            break;
        if ((fds[0].revents & POLLIN) == 0) {
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                break;
            continue;
        }

        v4l2_buffer buffer = CaptureBuffer(0);
        if (ioctl(fd, VIDIOC_DQBUF, &buffer) < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            // A camera that is gone ends the capture. Any other failure is a
            // bad frame (a USB glitch, JPEG data libv4l2 could not decode):
            // it is dropped and capture goes on, unless the failures persist.
            if (errno == ENODEV || errno == ENXIO || ++failedDequeues > MaxFailedDequeues)
                break;
            continue;
        }
        failedDequeues = 0;

        if (buffer.bytesused > 0 && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0) {
            index_ = static_cast<int>(buffer.index);
            const int index = index_;
            QMetaObject::invokeMethod(
                component, [component, index] { component->DeliverFrame(index); },
                Qt::BlockingQueuedConnection);
        }

        int queued = -1;
        do {
            queued = ioctl(fd, VIDIOC_QBUF, &buffer);
        } while (queued < 0 && errno == EINTR);
        if (queued < 0)
            break;
    }

    component->threadRunning_ = false;
    // Wakes a deactivation that waits for GUI events.
    QMetaObject::invokeMethod(component, [] {}, Qt::QueuedConnection);
}
