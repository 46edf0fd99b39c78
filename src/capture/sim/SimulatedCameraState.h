#pragma once
// Inside the simulated camera: the tables of what it offers (sizes, rates,
// controls) and the state shared by its device calls, its ioctls and its
// frame producer. Only the simulated camera's own units include this.
#include "capture/sim/SimulatedCamera.h"

#include "capture/sim/DemoSpectrum.h"
#include "capture/DeviceOwners.h"
#include "capture/sim/SimNoise.h"
#include "capture/sim/SimulatedCameraFrames.h"

#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

namespace valmo {

namespace simcam {

using Clock = std::chrono::steady_clock;

inline constexpr std::uint32_t MaxBuffers = 32;
inline constexpr std::uint32_t KernelVersion = (6u << 16) | (1u << 8);

struct DiscreteSize {
    std::uint32_t width;
    std::uint32_t height;
};
inline constexpr DiscreteSize DiscreteSizes[] = {{1280, 720}, {640, 480}, {1920, 1080}};
inline constexpr v4l2_frmsize_stepwise StepwiseSizes{160, 1600, 8, 120, 1200, 8};
inline constexpr std::uint32_t FrameRates[] = {30, 25, 20, 15, 10, 5};
inline constexpr std::uint32_t SlowFrameRates[] = {10, 5};

// One discrete frame size and the frame rates offered at it.
struct SizeOffer {
    std::uint32_t width;
    std::uint32_t height;
    const std::uint32_t* rates;
    std::size_t rateCount;
};

// The discrete sizes of a format (none with stepwise sizes).
std::vector<SizeOffer> OfferedSizes(const SimulatedCameraOptions& options, std::uint32_t code);

// The exposure time at which the picture has its nominal brightness.
inline constexpr double NominalExposure = 157.0;

inline std::string FormatDescription(std::uint32_t code)
{
    switch (code) {
    case V4L2_PIX_FMT_BGR24:
        return "24-bit BGR 8-8-8";
    case V4L2_PIX_FMT_RGB24:
        return "24-bit RGB 8-8-8";
    case V4L2_PIX_FMT_GREY:
        return "8-bit Greyscale";
    case V4L2_PIX_FMT_YUYV:
        return "YUYV 4:2:2";
    case V4L2_PIX_FMT_MJPEG:
        return "Motion-JPEG";
    default: {
        std::string text(4, ' ');
        for (int i = 0; i < 4; ++i)
            text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
        return text;
    }
    }
}

inline std::uint32_t BytesPerPixel(std::uint32_t code)
{
    switch (code) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return 3;
    case V4L2_PIX_FMT_GREY:
        return 1;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return 0;  // no rows: frames vary in length
    default:
        return 2;
    }
}

// Sets bytesperline and sizeimage of a format from its size and code. A
// compressed frame has no rows; its buffers hold two bytes per pixel, as UVC
// drivers reserve them.
inline void SetFrameBytes(v4l2_pix_format& pix, std::uint32_t rowPadding)
{
    const std::uint32_t perPixel = BytesPerPixel(pix.pixelformat);
    pix.bytesperline = perPixel == 0 ? 0 : pix.width * perPixel + rowPadding;
    pix.sizeimage = perPixel == 0 ? pix.width * pix.height * 2 : pix.bytesperline * pix.height;
}

template <std::size_t N>
void CopyName(std::uint8_t (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

struct ControlSpec {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;
    std::int32_t defaultValue;
};

// A typical USB webcam, in ascending id order.
inline constexpr ControlSpec ControlSpecs[] = {
    {V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 1, 0},
    {V4L2_CID_CONTRAST, V4L2_CTRL_TYPE_INTEGER, "Contrast", 0, 64, 1, 32},
    {V4L2_CID_SATURATION, V4L2_CTRL_TYPE_INTEGER, "Saturation", 0, 128, 1, 64},
    {V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -40, 40, 1, 0},
    {V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1},
    {V4L2_CID_GAMMA, V4L2_CTRL_TYPE_INTEGER, "Gamma", 72, 500, 1, 100},
    {V4L2_CID_AUTOGAIN, V4L2_CTRL_TYPE_BOOLEAN, "Gain, Automatic", 0, 1, 1, 0},
    {V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 100, 1, 0},
    {V4L2_CID_HFLIP, V4L2_CTRL_TYPE_BOOLEAN, "Horizontal Flip", 0, 1, 1, 0},
    {V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 1},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 1, 4600},
    {V4L2_CID_SHARPNESS, V4L2_CTRL_TYPE_INTEGER, "Sharpness", 0, 6, 1, 3},
    {V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CTRL_TYPE_INTEGER, "Backlight Compensation", 0, 2, 1, 1},
    {V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, V4L2_EXPOSURE_MANUAL},
    {V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 1, 5000, 1, 157},
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CTRL_TYPE_BOOLEAN, "Exposure, Dynamic Framerate", 0, 1, 1, 0},
};

// Menu entries; an empty name is an item the camera does not offer.
inline const char* MenuItemName(std::uint32_t id, std::int64_t index)
{
    if (id == V4L2_CID_POWER_LINE_FREQUENCY) {
        static const char* const names[] = {"Disabled", "50 Hz", "60 Hz"};
        return index >= 0 && index < 3 ? names[index] : "";
    }
    if (id == V4L2_CID_EXPOSURE_AUTO) {
        // Like most USB webcams: only manual and aperture priority.
        if (index == V4L2_EXPOSURE_MANUAL)
            return "Manual Mode";
        if (index == V4L2_EXPOSURE_APERTURE_PRIORITY)
            return "Aperture Priority Mode";
    }
    return "";
}

struct Control {
    ControlSpec spec;
    std::int32_t value;
    bool disabled = false;
    bool rejects = false;
};

struct Buffer {
    enum class Where { User, Queued, Filling, Done };
    Where where = Where::User;
    std::uint32_t bytesused = 0;
    std::uint32_t flags = 0;
    std::uint32_t sequence = 0;
    timeval timestamp{};
    bool painted = false;
    std::uint32_t payload = 0;  // bytes of the picture last painted
};

struct IoctlFault {
    unsigned long request;
    int error;
    int after;
    int times;
};

}  // namespace simcam

using namespace simcam;


struct SimulatedCamera::OpenFile {
    std::shared_ptr<SimulatedCamera> camera;
    FileDescriptor event;  // the descriptor handed out
    int flags = 0;
    bool signalled = false;  // guarded by the camera's mutex
};

struct SimulatedCamera::State {
    mutable std::mutex mutex;
    std::condition_variable changed;

    // Faults.
    int openError = 0;
    std::vector<IoctlFault> ioctlFaults;
    std::uint32_t substituteFormat = 0;
    std::uint32_t substituteWidth = 0;
    std::uint32_t substituteHeight = 0;
    std::uint32_t rowPadding = 0;
    std::uint32_t grantedBuffers = 0;
    int mmapFailAfter = -1;
    int mmapSucceeded = 0;
    bool shortBuffers = false;
    bool stall = false;
    bool zeroBytesUsed = false;
    bool errorFlag = false;
    bool unplugged = false;
    FrameFault frameFault = FrameFault::Corrupt;
    int badFrames = 0;  // frames still to be sent bad
    std::uint64_t badFramesSent = 0;

    std::vector<Control> controls;
    DemoScene scene;
    v4l2_pix_format format{};
    v4l2_fract timePerFrame{1, 30};

    // Open files and the one that owns the buffers.
    std::vector<OpenFile*> files;
    OpenFile* owner = nullptr;

    // Buffers: one memory file holding them all, page-aligned.
    std::vector<Buffer> buffers;
    std::size_t bufferStride = 0;
    std::size_t bufferLength = 0;
    FileDescriptor memory;
    std::uint8_t* memoryMap = nullptr;
    std::size_t memoryMapLength = 0;
    std::deque<std::uint32_t> queued;
    std::deque<std::uint32_t> done;
    bool streaming = false;
    std::uint32_t sequence = 0;

    std::thread producer;
    bool stopProducer = false;

    // Bookkeeping.
    int openFiles = 0;
    std::uint64_t openCalls = 0;
    int liveMappings = 0;
    std::uint64_t filled = 0;
    std::uint64_t dropped = 0;
    std::uint64_t dequeueCalls = 0;
    std::uint64_t queueCalls = 0;

    // Used by the producer thread only.
    DemoPictureSettings pictureSettings;
    std::vector<std::uint8_t> picture;
    bool pictureValid = false;
    std::vector<std::int8_t> noise;
    NoisePlan noisePlan;  // of picture and noise
    std::vector<std::uint8_t> drawn;    // the noisy BGR24 picture of a converted format
    std::vector<std::uint8_t> encoded;  // its JPEG data
    std::mt19937 random{12345};

    Control* FindControl(std::uint32_t id)
    {
        for (auto& c : controls)
            if (c.spec.id == id)
                return &c;
        return nullptr;
    }

    std::int32_t Value(std::uint32_t id, std::int32_t fallback)
    {
        const Control* c = FindControl(id);
        return c ? c->value : fallback;
    }

    static void Signal(OpenFile& file, bool on)
    {
        if (file.signalled == on || !file.event.valid())
            return;
        std::uint64_t value = 1;
        ssize_t n = on ? ::write(file.event.get(), &value, sizeof value)
                       : ::read(file.event.get(), &value, sizeof value);
        if (n == static_cast<ssize_t>(sizeof value))
            file.signalled = on;
    }

    // The owner's descriptor polls readable while a filled buffer waits; every
    // descriptor does once the camera is gone, so waiters wake up.
    void UpdateReady()
    {
        for (OpenFile* f : files) {
            bool ready = unplugged || (f == owner && !done.empty());
            Signal(*f, ready);
        }
    }

    void FreeBuffers()
    {
        buffers.clear();
        queued.clear();
        done.clear();
        if (memoryMap)
            ::munmap(memoryMap, memoryMapLength);
        memoryMap = nullptr;
        memoryMapLength = 0;
        memory.reset();
        bufferStride = 0;
        bufferLength = 0;
    }

    // Ends the producer thread; the lock is released while joining.
    void StopProducer(std::unique_lock<std::mutex>& lock)
    {
        if (!producer.joinable())
            return;
        stopProducer = true;
        changed.notify_all();
        std::thread thread = std::move(producer);
        lock.unlock();
        thread.join();
        lock.lock();
        stopProducer = false;
    }

    void StopStreaming(std::unique_lock<std::mutex>& lock)
    {
        StopProducer(lock);
        streaming = false;
        for (auto& b : buffers)
            b.where = Buffer::Where::User;
        queued.clear();
        done.clear();
        UpdateReady();
        changed.notify_all();
    }

    DemoPictureSettings CurrentPictureSettings()
    {
        DemoPictureSettings settings;
        settings.width = static_cast<int>(format.width);
        settings.height = static_cast<int>(format.height);
        settings.pixelFormat = format.pixelformat;
        settings.bytesPerLine = format.bytesperline;
        if (IsConvertedFormat(format.pixelformat)) {
            settings.pixelFormat = V4L2_PIX_FMT_BGR24;
            settings.bytesPerLine = format.width * 3;
        }
        const std::int32_t mode = Value(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        if (mode == V4L2_EXPOSURE_MANUAL || mode == V4L2_EXPOSURE_SHUTTER_PRIORITY)
            settings.exposure = Value(V4L2_CID_EXPOSURE_ABSOLUTE, 157) / NominalExposure;
        if (Value(V4L2_CID_AUTOGAIN, 0) == 0)
            settings.gain = 1.0 + Value(V4L2_CID_GAIN, 0) / 25.0;
        settings.brightness = 0.75 * Value(V4L2_CID_BRIGHTNESS, 0);
        settings.hflip = Value(V4L2_CID_HFLIP, 0) != 0;
        settings.scene = scene;
        return settings;
    }
};

}  // namespace valmo
