#pragma once
// TVideo4L2: video capture from a Linux V4L2 device.
//
// Use from the GUI thread:
//
//     auto* vid = new TVideo4L2(window);        // or a std::unique_ptr
//     vid->SetUseLibV4l(true);                  // may throw EVideo4L2Error
//     vid->SetWidth(1280); vid->SetHeight(720);
//     vid->SetFrameRate(10);
//     vid->SetPixelFormat(uvcpf_BGR24);
//     vid->SetDevice("/dev/video0");
//     vid->SetActive(true);                     // may throw: device not opened
//     if (vid->Handle() < 0) { /* a set-up step failed */ }
//     vid->OnFrame = [](TVideo4L2* sender, const std::uint8_t* frame) { ... };
//     ...
//     vid->SetActive(false);                    // or destroy the component
//
// OnFrame runs on the GUI thread, one frame at a time; `frame` points into the
// read-only mapped driver buffer and holds Width() x Height() pixels of three
// bytes (blue, green, red), rows without gaps. It stays valid until the handler
// returns. A handler must not deactivate or destroy the component.
//
// Closing (SetActive(false) or the destructor) processes GUI events until the
// capture thread has left its loop, so a frame already waiting for the GUI
// thread is still handed over; writes of Active from handlers that run during
// that wait are ignored. The component must live in the GUI thread.
//
// Device paths registered as simulated cameras (capture/SimulatedCamera.h)
// reach the simulated driver whichever device-call table is selected.
//
// The query members (OpenHandle, QueryDeviceInfo, CloseHandle,
// EnumerateControls) describe a device without streaming from it.
#include "capture/DeviceCalls.h"
#include "capture/DeviceOwners.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <linux/videodev2.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// The exception the component raises; what() holds the text (UTF-8).
class EVideo4L2Error : public std::runtime_error {
public:
    explicit EVideo4L2Error(const std::string& text) : std::runtime_error(text) {}
    QString Text() const { return QString::fromUtf8(what()); }
};

// Pixel formats the component can request; each maps to a V4L2 code.
enum TUVCPixelFormat : int {
    uvcpf_RGB332,
    uvcpf_RGB555,
    uvcpf_RGB565,
    uvcpf_RGB555X,
    uvcpf_RGB565X,
    uvcpf_BGR24,
    uvcpf_RGB24,
    uvcpf_BGR32,
    uvcpf_RGB32,
    uvcpf_GREY,
    uvcpf_YVU410,
    uvcpf_YVU420,
    uvcpf_YUYV,
    uvcpf_UYVY,
    uvcpf_YUV422P,
    uvcpf_YUV411P,
    uvcpf_Y41P,
    uvcpf_NV12,
    uvcpf_NV21,
    uvcpf_YUV410,
    uvcpf_YUV420,
    uvcpf_YYUV,
    uvcpf_HI240,
    uvcpf_SBGGR8,
    uvcpf_MJPEG,
    uvcpf_JPEG,
    uvcpf_DV,
    uvcpf_MPEG,
    uvcpf_WNVA,
    uvcpf_SN9C10X,
};
constexpr int UVCPixelFormatCount = 30;

// The four-character code of a pixel format (first character in the lowest
// byte); 0 for a value outside the table.
std::uint32_t UVCPixelFormatCode(TUVCPixelFormat format);

// The separator between the fields of the query kinds 1, 2 and 6; " \ " at start.
extern std::string InfoSeparator;

class TVideo4L2;

// Sender is the component; FramePtr the mapped buffer holding the frame.
using TVideo4L2FrameEvent = std::function<void(TVideo4L2* Sender, const std::uint8_t* FramePtr)>;

// Dequeues filled buffers and hands each one to the GUI thread, waiting until
// the handler has returned before it queues the buffer back.
class TVideo4L2CaptureThread : public QThread {
public:
    explicit TVideo4L2CaptureThread(TVideo4L2* component) : component_(component) {}

protected:
    void run() override;

private:
    TVideo4L2* component_;
    int index_ = 0;  // buffer being delivered
};

class TVideo4L2 : public QObject {
public:
    static constexpr int BufferCount = 4;
    static constexpr int CaptureThreadStackSize = 4194304;

    explicit TVideo4L2(QObject* Owner = nullptr);
    ~TVideo4L2() override;
    TVideo4L2(const TVideo4L2&) = delete;
    TVideo4L2& operator=(const TVideo4L2&) = delete;

    // True opens the device and starts capture; False stops and closes. Opening
    // a device that cannot be opened throws and leaves Active false. A later
    // set-up failure is swallowed: Active reads true and Handle() is -1.
    bool Active() const { return active_; }
    void SetActive(bool value);

    // The device's descriptor, -1 when no device is open.
    int Handle() const { return handle_.get(); }

    // Device, FrameRate, BayerMode and PixelFormat reopen an active component
    // when the value changes; Width and Height take effect at the next
    // activation, after which they hold the size the driver chose.
    QString Device() const { return device_; }
    void SetDevice(const QString& value);
    std::int32_t Width() const { return width_; }
    void SetWidth(std::int32_t value) { width_ = value; }
    std::int32_t Height() const { return height_; }
    void SetHeight(std::int32_t value) { height_ = value; }
    std::int32_t FrameRate() const { return frameRate_; }
    void SetFrameRate(std::int32_t value);
    bool BayerMode() const { return bayerMode_; }
    void SetBayerMode(bool value);
    TUVCPixelFormat PixelFormat() const { return pixelFormat_; }
    void SetPixelFormat(TUVCPixelFormat value);

    // True loads libv4l2.so.0 and routes every device call through it (throws
    // "Could not load libv4l2.so.0" when it cannot be loaded); false goes back
    // to the system calls. Set it while the component is inactive.
    bool UseLibV4l() const { return lib_ != nullptr; }
    void SetUseLibV4l(bool value);

    // Read afresh on the GUI thread for every frame; may be changed any time.
    TVideo4L2FrameEvent OnFrame;

    // Not owned. When set, swallowed set-up failures and the control lines of
    // EnumerateControls are appended.
    QStringList* Log = nullptr;

    // Control descriptions, filled by EnumerateControls.
    std::vector<v4l2_queryctrl> Controls;

    // Controls of the open device. GetFeature returns 0 and TrySetFeature false
    // when no device is open; SetFeature then does nothing. GetFeature and
    // SetFeature throw when the driver refuses.
    int GetFeature(std::uint32_t Id);
    void SetFeature(std::uint32_t Id, int Value);
    bool TrySetFeature(std::uint32_t Id, int Value);

    // Opens the device node alone (throws "could not open video device ...").
    // Does nothing when a device is already open.
    void OpenHandle();
    // Closes the device; an active component is deactivated first.
    void CloseHandle();
    // Text about the open device for the request kinds 0 to 6 (UTF-8); other
    // kinds leave Text as it was. A device whose lists do not end (more than
    // 16384 entries in all) or take longer than a second is refused: throws
    // "device query exceeded its limits".
    void QueryDeviceInfo(std::string& Text, int Kind);
    void QueryDeviceInfo(QString& Text, int Kind);
    // Refills Controls with the device's control descriptions.
    void EnumerateControls();

    // The table currently selected (the system calls or libv4l2's).
    const TDeviceCalls& DeviceCalls() const { return *calls_; }
    // True while a capture thread exists / has not yet left its loop.
    bool HasCaptureThread() const { return thread_ != nullptr; }
    bool CaptureThreadRunning() const { return threadRunning_.load(); }

    // Replaces the file name that SetUseLibV4l(true) loads; an empty name
    // restores "libv4l2.so.0". Only tests use this.
    static void SetLibV4l2FileNameForTests(const std::string& name);

private:
    friend class TVideo4L2CaptureThread;
    struct LibV4l2;

    // Eight upper-case hexadecimal digits with leading zeros.
    static std::string Hex8(std::uint32_t value);

    std::shared_ptr<const TDeviceCalls> TableFor(const std::string& path) const;

    void OpenDevice();
    void Activate();
    void StartStreaming();
    void Deactivate();
    void ReleaseDevice(bool streamOff);
    int Ioctl(unsigned long request, void* argument) const;
    void DeliverFrame(int index);
    template <typename T>
    void Reopen(T& field, const T& value);

    bool active_ = false;
    bool changingState_ = false;
    QString device_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::int32_t frameRate_ = 25;
    bool bayerMode_ = false;
    TUVCPixelFormat pixelFormat_ = uvcpf_YUYV;

    std::shared_ptr<LibV4l2> lib_;
    std::shared_ptr<const TDeviceCalls> calls_;
    valmo::DeviceDescriptor handle_;
    std::array<valmo::BufferMapping, BufferCount> buffers_;
    std::size_t bufferLength_ = 0;
    bool streaming_ = false;

    std::unique_ptr<TVideo4L2CaptureThread> thread_;
    std::atomic<bool> threadRunning_{false};
    std::atomic<bool> frameHandlerFailed_{false};
    valmo::FileDescriptor stopEvent_;
    int pollTimeoutMs_ = 1000;
};
