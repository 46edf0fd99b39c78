#pragma once
// A simulated V4L2 camera: a driver behind the device-call table that answers
// the ioctls of the capture component and the device query with the kernel's
// own structures, maps its buffers, and delivers frames at the requested rate
// from a thread of its own. Its picture is a fluorescent lamp's spectrum seen
// through a grating (capture/DemoSpectrum.h).
//
// The demo camera (the program's --demo option):
//
//     auto demo = valmo::SimulatedCamera::RegisterDemoCamera();
//     // DemoCameraPath ("/dev/valmo-demo0") now opens the simulated device
//     // through TVideo4L2 (Active, OpenHandle, QueryDeviceInfo), with or
//     // without libv4l2; DemoCameraName ("VALMO Demo Camera") is its name.
//     ...
//     valmo::SimulatedCamera::Unregister(valmo::DemoCameraPath);
//
// Any path can be registered, also one of the /dev/videoN form; a registered
// path hides a real device of the same name. A descriptor of the simulated
// device is a real eventfd: it polls readable when a filled buffer waits, and
// fcntl works on it.
//
// Tests create cameras with options, register them under paths of their own,
// inject faults and read the bookkeeping (open descriptors, live mappings)
// to check that nothing leaks.
#include "capture/sim/DemoSpectrum.h"
#include "capture/DeviceCalls.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace valmo {

inline constexpr const char* DemoCameraPath = "/dev/valmo-demo0";
inline constexpr const char* DemoCameraName = "VALMO Demo Camera";

struct SimulatedCameraOptions {
    std::string card = DemoCameraName;
    std::string driver = "valmo_sim";
    std::string busInfo = "platform:valmo-demo";
    // Offered formats in enumeration order; BGR3, RGB3 and GREY are drawn,
    // any other is listed and delivers black frames.
    std::vector<std::uint32_t> formats = {V4L2_PIX_FMT_BGR24, V4L2_PIX_FMT_RGB24, V4L2_PIX_FMT_GREY};
    // One stepwise size range (160 x 120 to 1600 x 1200 in steps of 8)
    // instead of the discrete sizes 1280 x 720, 640 x 480, 1920 x 1080.
    bool stepwiseSizes = false;
    // The sixteen controls of a typical USB webcam; false: no controls.
    bool controls = true;
    // A frame as soon as a buffer is queued, whatever the frame rate.
    bool freeRunning = false;
    // False: each buffer is drawn once and keeps its picture (benchmarks).
    bool renderEveryFrame = true;
    // Standard deviation of the picture noise in levels.
    double noise = 1.2;
    // The sizes and frame intervals of a typical UVC webcam, per format,
    // instead of the demo's: MJPEG and JPEG 640 x 480, 1280 x 720 and
    // 1920 x 1080 at 30 to 5 fps; every other format 640 x 480 at 30 to 5 fps
    // and 1280 x 720 at 10 and 5 fps. Ignored with stepwiseSizes.
    bool webcamSizes = false;
    // The metadata node a UVC webcam has beside its video node: it reports
    // metadata capture only and offers no video format at all.
    bool metadataNode = false;
    // Quality (1 to 100) of the JPEG data of MJPEG frames.
    int jpegQuality = 85;
    // What the camera looks at first (SetScene changes it later).
    DemoScene scene;
};

// What the demo camera looks at when RegisterDemoCamera creates it (the
// command line sets it).
extern DemoScene DemoStartScene;

// A USB webcam: MJPEG and YUYV (in `formats`' order) with webcam sizes.
SimulatedCameraOptions WebcamOptions(std::vector<std::uint32_t> formats = {V4L2_PIX_FMT_MJPEG,
                                                                           V4L2_PIX_FMT_YUYV});
// The metadata node beside a webcam named `card`.
SimulatedCameraOptions MetadataNodeOptions(const std::string& card);

// Bad frames a camera sends now and then (a USB glitch, a dropped packet).
enum class FrameFault {
    Corrupt,    // the first bytes destroyed: an MJPEG frame is no JPEG any more
    Truncated,  // only the first half of the frame's data arrives
    Empty,      // a frame of zero bytes
};

class SimulatedCamera {
public:
    explicit SimulatedCamera(SimulatedCameraOptions options = {});
    ~SimulatedCamera();
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    // --- Registry -------------------------------------------------------
    // Makes `path` open this camera (replacing an earlier registration).
    static void Register(const std::string& path, std::shared_ptr<SimulatedCamera> camera);
    // Creates a camera with the options and registers it.
    static std::shared_ptr<SimulatedCamera> RegisterNew(const std::string& path,
                                                         SimulatedCameraOptions options = {});
    // The demo camera at `path` (default DemoCameraPath), named DemoCameraName.
    static std::shared_ptr<SimulatedCamera> RegisterDemoCamera(const std::string& path = DemoCameraPath);
    // New opens of `path` fail afterwards; open descriptors keep working.
    static void Unregister(const std::string& path);
    static bool IsRegistered(const std::string& path);
    static std::shared_ptr<SimulatedCamera> Find(const std::string& path);
    static std::vector<std::string> RegisteredPaths();

    // The simulated driver's device-call table. Its descriptors belong to it
    // alone; other tables must not be given them.
    static const TDeviceCalls& DeviceCalls();
    static std::shared_ptr<const TDeviceCalls> SharedDeviceCalls();
    // Opens `camera` as if its path had been opened (for a route that serves
    // a path outside the registry): a descriptor of the table, or -1 with errno.
    static int OpenCamera(std::shared_ptr<SimulatedCamera> camera, int flags);
    // Whether a descriptor or a mapping address belongs to the simulated driver.
    static bool OwnsDescriptor(int fd);
    static bool OwnsMapping(const void* address);

    const SimulatedCameraOptions& Options() const { return options_; }
    std::string Name() const { return options_.card; }

    // What the camera looks at from the next frame on (any thread).
    void SetScene(const DemoScene& scene);
    DemoScene Scene() const;

    // --- Fault injection (any thread, any time) -------------------------
    // The next calls of `request` fail with `error`: after `after` calls that
    // succeed, `times` calls fail (-1: every call from then on).
    void FailIoctl(unsigned long request, int error, int after = 0, int times = -1);
    // open fails with this errno (0: opens normally).
    void SetOpenError(int error);
    // S_FMT answers with another pixel format (0: the requested one).
    void SetSubstitutePixelFormat(std::uint32_t code);
    // S_FMT answers with this size instead of the nearest offered one (0 x 0: off).
    void SetSubstituteSize(std::uint32_t width, std::uint32_t height);
    // Extra bytes at the end of each row (bytesperline > width x pixel size).
    void SetRowPadding(std::uint32_t bytes);
    // REQBUFS grants at most this many buffers (0: as many as asked, up to 32).
    void SetGrantedBuffers(std::uint32_t count);
    // mmap fails with ENOMEM after this many successful mappings (-1: never).
    void SetMmapFailAfter(int successfulMappings);
    // Buffers half as long as one frame.
    void SetShortBuffers(bool on);
    // The stream runs but no frame is ever filled.
    void SetStall(bool on);
    // Filled buffers report bytesused 0.
    void SetZeroBytesUsed(bool on);
    // Filled buffers carry V4L2_BUF_FLAG_ERROR.
    void SetErrorFlag(bool on);
    // The next `count` frames are bad in the way `fault` says (a burst when
    // count > 1); the frames after them are good again.
    void InjectFrameFault(FrameFault fault, int count = 1);
    // The control is reported disabled; G_CTRL and S_CTRL fail with EINVAL.
    void SetControlDisabled(std::uint32_t id, bool on);
    // S_CTRL of the control fails with EINVAL.
    void SetControlRejects(std::uint32_t id, bool on);
    // The camera is gone: every call but close fails with ENODEV, a waiting
    // dequeue wakes, opens fail with ENOENT.
    void Unplug();
    // Removes every fault (not an unplug).
    void ClearFaults();

    // --- Bookkeeping ----------------------------------------------------
    int OpenDescriptors() const;
    // Successful opens since creation.
    std::uint64_t OpenCalls() const;
    int LiveMappings() const;
    bool Streaming() const;
    bool Unplugged() const;
    // Buffers currently dequeued by the user (not queued back).
    int BuffersWithUser() const;
    std::uint64_t FramesFilled() const;
    std::uint64_t FramesDropped() const;
    // Frames sent bad by InjectFrameFault.
    std::uint64_t BadFramesSent() const;
    std::uint64_t DequeueCalls() const;
    std::uint64_t QueueCalls() const;
    std::int32_t ControlValue(std::uint32_t id) const;
    // The negotiated format and the granted frame interval.
    v4l2_pix_format Format() const;
    v4l2_fract TimePerFrame() const;

    // --- Driver entry points (used by the device-call table) ------------
    struct OpenFile;
    int Ioctl(OpenFile& file, unsigned long request, void* argument);
    void* Mmap(OpenFile& file, std::size_t length, int protection, int flags, std::int64_t offset);
    void Unmapped();
    void Closed(OpenFile& file);
    int Opened(OpenFile& file);  // 0 or an errno

private:
    struct State;
    void Produce();
    SimulatedCameraOptions options_;
    std::unique_ptr<State> state_;
};

}  // namespace valmo
