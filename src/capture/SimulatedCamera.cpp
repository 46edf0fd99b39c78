/*
 * Emulates a V4L2 webcam inside the process: a table of open, close, ioctl, mmap and munmap
 * functions looks up descriptors in a global registry and passes the calls to a SimulatedCamera. A
 * client requests buffers, maps and queues them, and starts the stream, which launches a producer
 * thread. That thread takes queued buffers, draws the demo spectrum with noise into shared memory
 * and moves them to the done list, from where they are dequeued. The camera's mutex guards this
 * state and one condition variable announces changes to it; setters inject faults and counters
 * report what the client did.
 */
#include "capture/SimulatedCamera.h"
#include "capture/SimNoise.h"

#include "capture/DemoSpectrum.h"
#include "capture/DeviceOwners.h"
#include "shared/rounding.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>

namespace valmo {

namespace {

using Clock = std::chrono::steady_clock;

// Upper limit on the buffers one VIDIOC_REQBUFS grants; a larger request is cut down to it, not
// refused.
constexpr std::uint32_t MaxBuffers = 32;
// Packed the way V4L2 reports versions, major in bits 16 and up, minor in bits 8 to 15: 6.1.0.
constexpr std::uint32_t KernelVersion = (6u << 16) | (1u << 8);

struct DiscreteSize {
    std::uint32_t width;
    std::uint32_t height;
};
// The order matters: clients enumerate the sizes by this index, and the constructor takes element
// 1, 640x480, as the starting format.
constexpr DiscreteSize DiscreteSizes[] = {{1280, 720}, {640, 480}, {1920, 1080}};
// Minimum, maximum and step of the width, then the same for the height.
constexpr v4l2_frmsize_stepwise StepwiseSizes{160, 1600, 8, 120, 1200, 8};
// Fastest first. VIDIOC_S_PARM starts its search at element 0 and changes only for a strictly
// closer rate, so a tie goes to the faster one.
constexpr std::uint32_t FrameRates[] = {30, 25, 20, 15, 10, 5};

// The exposure time at which the picture has its nominal brightness.
constexpr double NominalExposure = 157.0;

// Names the formats a webcam commonly offers. Any other code is spelled out as its four
// characters, lowest byte first, which is how V4L2 packs them.
std::string FormatDescription(std::uint32_t code)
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

// Any code not listed counts as two bytes per pixel, the size of YUYV. For a compressed format
// this merely gives the buffers a size; the demo renderer leaves such a picture all zero.
std::uint32_t BytesPerPixel(std::uint32_t code)
{
    switch (code) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return 3;
    case V4L2_PIX_FMT_GREY:
        return 1;
    default:
        return 2;
    }
}

// Fills a fixed-size V4L2 name field. At most N - 1 bytes are copied over the zeroed field, so a
// long text is cut and the terminator stays: a 16-byte field keeps 15 characters.
template <std::size_t N>
void CopyName(std::uint8_t (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// The same for name fields declared as plain char.
template <std::size_t N>
void CopyName(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Fixed description of a control. For a menu, minimum and maximum bound the index, and
// MenuItemName decides which indices between them exist.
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
constexpr ControlSpec ControlSpecs[] = {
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
const char* MenuItemName(std::uint32_t id, std::int64_t index)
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
    // Reached for controls without a menu and for the automatic and shutter priority exposure
    // modes. Both VIDIOC_QUERYMENU and VIDIOC_S_CTRL take the empty name as an invalid item, so
    // what can be listed is also what can be set.
    return "";
}

// A control's description with its current value. The two flags are faults: a disabled control can
// be neither read nor set but is still listed with the disabled flag, while a rejecting one
// refuses new values and can still be read.
struct Control {
    ControlSpec spec;
    std::int32_t value;
    bool disabled = false;
    bool rejects = false;
};

// State of one buffer. It moves from User to Queued by VIDIOC_QBUF, to Filling and Done in the
// producer thread, and back to User by VIDIOC_DQBUF; stopping the stream returns every buffer to
// User at once.
struct Buffer {
    enum class Where { User, Queued, Filling, Done };
    Where where = Where::User;
    std::uint32_t bytesused = 0;
    std::uint32_t flags = 0;
    std::uint32_t sequence = 0;
    timeval timestamp{};
    // Set after the first drawing. Without renderEveryFrame a painted buffer is handed out again
    // with its old contents, so later control changes do not show in it.
    bool painted = false;
};

// One injected failure: `after` matching calls pass first, then `times` calls fail with `error`. A
// negative `times` fails without limit, and zero means the fault is used up.
struct IoctlFault {
    unsigned long request;
    int error;
    int after;
    int times;
};

}  // namespace

// One open descriptor. It holds a strong reference to its camera, so the camera outlives its open
// files even after its path is unregistered. The camera keeps plain pointers back, which Closed
// removes before the registry's reference is given up.
struct SimulatedCamera::OpenFile {
    std::shared_ptr<SimulatedCamera> camera;
    // An eventfd, so that a client can wait on it with poll or select as on a real device.
    FileDescriptor event;  // the descriptor handed out
    int flags = 0;
    // Mirrors whether the eventfd's counter is non-zero, which lets Signal skip needless reads and
    // writes.
    bool signalled = false;  // guarded by the camera's mutex
};

// Everything that changes after construction. Each access needs the mutex, except for the fields
// at the end that belong to the producer thread.
struct SimulatedCamera::State {
    mutable std::mutex mutex;
    // Shared by the producer and by blocked VIDIOC_DQBUF calls, which wait for different things.
    // Hence notify_all throughout: notify_one could wake the wrong waiter.
    std::condition_variable changed;

    // Faults.
    int openError = 0;
    std::vector<IoctlFault> ioctlFaults;
    // Zero means no substitution; the same holds for the size, the padding and the granted buffer
    // count below.
    std::uint32_t substituteFormat = 0;
    std::uint32_t substituteWidth = 0;
    std::uint32_t substituteHeight = 0;
    std::uint32_t rowPadding = 0;
    std::uint32_t grantedBuffers = 0;
    // Number of mappings that succeed before the next one fails; negative turns the fault off.
    int mmapFailAfter = -1;
    int mmapSucceeded = 0;
    bool shortBuffers = false;
    bool stall = false;
    bool zeroBytesUsed = false;
    bool errorFlag = false;
    bool unplugged = false;

    std::vector<Control> controls;
    v4l2_pix_format format{};
    v4l2_fract timePerFrame{1, 30};

    // Open files and the one that owns the buffers.
    std::vector<OpenFile*> files;
    // The file whose VIDIOC_REQBUFS created the buffers. Other files get EBUSY for queueing,
    // dequeueing and streaming while it is set.
    OpenFile* owner = nullptr;

    // Buffers: one memory file holding them all, page-aligned.
    std::vector<Buffer> buffers;
    // Distance between buffers in the memory file, rounded up to whole pages because mmap offsets
    // must be page-aligned.
    std::size_t bufferStride = 0;
    // The length reported to the client, which may be less than the stride and, with short
    // buffers, less than a picture.
    std::size_t bufferLength = 0;
    FileDescriptor memory;
    // The camera's own mapping of the memory file. Client mappings share the same pages, so what
    // the producer writes here appears there without a copy. It is not counted in liveMappings.
    std::uint8_t* memoryMap = nullptr;
    std::size_t memoryMapLength = 0;
    // Buffer indices, oldest first. An index is in one of the two lists at most, in step with the
    // buffer's `where`, so buffers are filled and returned in the order they were queued.
    std::deque<std::uint32_t> queued;
    std::deque<std::uint32_t> done;
    bool streaming = false;
    // In timed mode, the number of frame periods since the stream started; in free-running mode,
    // the number of frames filled.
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
    // The last picture without noise, kept so that unchanged settings cost one noise pass per
    // frame and not a full rendering. It survives a restart of the stream, because a new producer
    // starts after the old one was joined.
    std::vector<std::uint8_t> picture;
    bool pictureValid = false;
    std::vector<std::int8_t> noise;
    // Fixed seed: the noise offsets repeat from run to run.
    std::mt19937 random{12345};

    Control* FindControl(std::uint32_t id)
    {
        for (auto& c : controls)
            if (c.spec.id == id)
                return &c;
        return nullptr;
    }

    // The fallback applies when the camera was created without controls or lacks this one.
    std::int32_t Value(std::uint32_t id, std::int32_t fallback)
    {
        const Control* c = FindControl(id);
        return c ? c->value : fallback;
    }

    // Raises or clears the descriptor's readable state by writing 1 to the eventfd or reading it
    // back. The flag keeps the counter at 0 or 1, so even on a blocking descriptor the read finds
    // a value and does not wait.
    static void Signal(OpenFile& file, bool on)
    {
        if (file.signalled == on || !file.event.valid())
            return;
        std::uint64_t value = 1;
        ssize_t n = on ? ::write(file.event.get(), &value, sizeof value)
                       : ::read(file.event.get(), &value, sizeof value);
        // The flag follows a completed transfer only, so a failed one is tried again at the next
        // UpdateReady.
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

    // Drops all buffers and their memory; the producer must have ended, since it writes through
    // memoryMap without the lock. Client mappings stay valid, because the kernel keeps the pages
    // until the last mapping is gone.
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
        // Moved out before unlocking: another caller that gets the lock during the join finds
        // nothing joinable and does not join the same thread twice. The join has to run unlocked,
        // since the producer needs the mutex to see the stop flag and leave its loop.
        std::thread thread = std::move(producer);
        lock.unlock();
        thread.join();
        lock.lock();
        // Cleared for the next stream, whose producer would otherwise end at once.
        stopProducer = false;
    }

    // Takes all buffers back from the driver side. The producer goes first, so none is left in
    // Filling; frames that were done but not dequeued are lost. The final notification wakes a
    // blocked VIDIOC_DQBUF, which then sees that streaming is off.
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

    // Translates format and control values into renderer settings; called with the lock held, so
    // the set is consistent. In the automatic modes exposure and gain keep the defaults of
    // DemoPictureSettings.
    DemoPictureSettings CurrentPictureSettings()
    {
        DemoPictureSettings settings;
        settings.width = static_cast<int>(format.width);
        settings.height = static_cast<int>(format.height);
        settings.pixelFormat = format.pixelformat;
        settings.bytesPerLine = format.bytesperline;
        const std::int32_t mode = Value(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        // Linear in the control: an exposure of 314 gives 314 / 157 = 2, twice the nominal
        // brightness.
        if (mode == V4L2_EXPOSURE_MANUAL || mode == V4L2_EXPOSURE_SHUTTER_PRIORITY)
            settings.exposure = Value(V4L2_CID_EXPOSURE_ABSOLUTE, 157) / NominalExposure;
        // The control range 0 to 100 becomes a factor from 1 to 5; 25 doubles the signal.
        if (Value(V4L2_CID_AUTOGAIN, 0) == 0)
            settings.gain = 1.0 + Value(V4L2_CID_GAIN, 0) / 25.0;
        // The control's limits of -64 and 64 shift the picture by -48 and 48 levels.
        settings.brightness = 0.75 * Value(V4L2_CID_BRIGHTNESS, 0);
        settings.hflip = Value(V4L2_CID_HFLIP, 0) != 0;
        return settings;
    }
};

namespace {

// Exact comparison of the floating-point fields is enough, because equal control values go through
// the same arithmetic and give identical results. A setting added to DemoPictureSettings must be
// compared here too, or the cached picture would not follow it.
bool SamePicture(const DemoPictureSettings& a, const DemoPictureSettings& b)
{
    return a.width == b.width && a.height == b.height && a.pixelFormat == b.pixelFormat
        && a.bytesPerLine == b.bytesPerLine && a.exposure == b.exposure && a.gain == b.gain
        && a.brightness == b.brightness && a.hflip == b.hflip;
}

// ---------------------------------------------------------------------------
// Registry

struct Registry {
    // Keeps the camera alive while a client still has memory mapped, even after the descriptor was
    // closed.
    struct Mapping {
        std::shared_ptr<SimulatedCamera> camera;
        std::size_t length;
    };
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<SimulatedCamera>> paths;
    std::map<int, std::shared_ptr<SimulatedCamera::OpenFile>> files;
    std::map<void*, Mapping> mappings;
};

Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Returns a shared pointer, so the file stays valid for the running call even if another thread
// closes the descriptor meanwhile.
std::shared_ptr<SimulatedCamera::OpenFile> FindFile(int fd)
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.files.find(fd);
    return it == r.files.end() ? nullptr : it->second;
}

// Opens a registered path. The descriptor handed out is a new eventfd; it enters the registry
// last, once the camera has accepted the file, so a refused open leaves no entry behind. An
// unknown or null path gives ENOENT.
int SimOpen(const char* path, int flags, ...)
{
    auto camera = SimulatedCamera::Find(path ? path : "");
    if (!camera) {
        errno = ENOENT;
        return -1;
    }
    auto file = std::make_shared<SimulatedCamera::OpenFile>();
    file->camera = camera;
    file->flags = flags;
    // A client's O_NONBLOCK is applied to the eventfd as well; VIDIOC_DQBUF reads it from the
    // stored flags.
    const int efd = ::eventfd(0, EFD_CLOEXEC | ((flags & O_NONBLOCK) ? EFD_NONBLOCK : 0));
    if (efd < 0)
        return -1;
    file->event.reset(efd);
    if (const int error = camera->Opened(*file); error != 0) {
        errno = error;
        return -1;  // the owner closes the eventfd
    }
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.files[efd] = file;
    return efd;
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
        // The entry goes before the eventfd is closed. Once closed, its number may be handed to
        // another open, whose entry must not be the one erased here.
        r.files.erase(it);
    }
    // The camera must forget the file before its eventfd is closed, because UpdateReady writes to
    // the descriptors of all listed files.
    file->camera->Closed(*file);
    file->event.reset();
    return 0;
}

int SimIoctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    auto file = FindFile(fd);
    if (!file) {
        errno = EBADF;
        return -1;
    }
    return file->camera->Ioctl(*file, request, argument);
}

// The address hint is ignored and the kernel picks the place. A successful mapping is recorded
// with its length, which SimMunmap checks.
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
        // The whole mapping must be given back with its original length; unmapping a part is
        // refused with EINVAL.
        if (it == r.mappings.end() || it->second.length != length) {
            errno = EINVAL;
            return -1;
        }
        mapping = std::move(it->second);
        // Erased before the real munmap: afterwards the kernel could give the same address to a
        // new mapping in another thread, and that one's entry would be removed.
        r.mappings.erase(it);
    }
    const int result = ::munmap(address, length);
    mapping.camera->Unmapped();
    return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Registry access

const TDeviceCalls& SimulatedCamera::DeviceCalls()
{
    static const TDeviceCalls calls{&SimOpen, &SimClose, &SimIoctl, &SimMmap, &SimMunmap};
    return calls;
}

// The table is a static object, so the pointer is made with the aliasing constructor and an empty
// owner: it is non-null, counts no references and deletes nothing.
std::shared_ptr<const TDeviceCalls> SimulatedCamera::SharedDeviceCalls()
{
    return std::shared_ptr<const TDeviceCalls>(std::shared_ptr<void>(), &DeviceCalls());
}

// Registers a camera under a path, replacing an earlier one. Descriptors already open on the old
// camera keep working, since each holds its own reference.
void SimulatedCamera::Register(const std::string& path, std::shared_ptr<SimulatedCamera> camera)
{
    Registry& r = TheRegistry();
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

std::shared_ptr<SimulatedCamera> SimulatedCamera::RegisterDemoCamera(const std::string& path)
{
    SimulatedCameraOptions options;
    options.card = DemoCameraName;
    return RegisterNew(path, std::move(options));
}

void SimulatedCamera::Unregister(const std::string& path)
{
    // Declared before the lock, so it is destroyed after it. If this was the last reference, the
    // camera's destructor then runs without the registry lock.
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

// A copy in sorted order, taken under the lock; later registrations do not change it.
std::vector<std::string> SimulatedCamera::RegisteredPaths()
{
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> paths;
    for (const auto& entry : r.paths)
        paths.push_back(entry.first);
    return paths;
}

// ---------------------------------------------------------------------------
// Camera

SimulatedCamera::SimulatedCamera(SimulatedCameraOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>())
{
    State& s = *state_;
    if (options_.controls)
        for (const auto& spec : ControlSpecs)
            s.controls.push_back(Control{spec, spec.defaultValue});
    // The first offered format is the starting one, with BGR24 when the list is empty. At 640x480
    // in BGR24 this gives 1920 bytes per line and 921600 per picture.
    const std::uint32_t code = options_.formats.empty() ? V4L2_PIX_FMT_BGR24 : options_.formats.front();
    s.format.width = options_.stepwiseSizes ? 640 : DiscreteSizes[1].width;
    s.format.height = options_.stepwiseSizes ? 480 : DiscreteSizes[1].height;
    s.format.pixelformat = code;
    s.format.field = V4L2_FIELD_NONE;
    s.format.bytesperline = s.format.width * BytesPerPixel(code);
    s.format.sizeimage = s.format.bytesperline * s.format.height;
    s.format.colorspace = V4L2_COLORSPACE_SRGB;

    // One entry for each index AddNoise can form: 1 << 16 equals NoiseTableSize.
    s.noise.assign(1 << 16, 0);
    if (options_.noise > 0.0) {
        std::normal_distribution<double> normal(0.0, options_.noise);
        std::mt19937 random(4242);
        // Limited to -100..100, so a rare large deviate still fits a signed byte. The fixed seed
        // above makes the table the same in every run.
        for (auto& n : s.noise)
            n = static_cast<std::int8_t>(std::clamp(Round(normal(random)), -100, 100));
    }
}

// Open files and mappings hold references to the camera, so none is left here. The producer still
// has to be joined before the memory it draws into is unmapped.
SimulatedCamera::~SimulatedCamera()
{
    std::unique_lock lock(state_->mutex);
    state_->StopProducer(lock);
    state_->FreeBuffers();
}

// --- faults ---------------------------------------------------------------

void SimulatedCamera::FailIoctl(unsigned long request, int error, int after, int times)
{
    std::lock_guard lock(state_->mutex);
    state_->ioctlFaults.push_back(IoctlFault{request, error, std::max(after, 0), times});
}

void SimulatedCamera::SetOpenError(int error)
{
    std::lock_guard lock(state_->mutex);
    state_->openError = error;
}

void SimulatedCamera::SetSubstitutePixelFormat(std::uint32_t code)
{
    std::lock_guard lock(state_->mutex);
    state_->substituteFormat = code;
}

// Takes effect at the next format call, and only when both values are non-zero.
void SimulatedCamera::SetSubstituteSize(std::uint32_t width, std::uint32_t height)
{
    std::lock_guard lock(state_->mutex);
    state_->substituteWidth = width;
    state_->substituteHeight = height;
}

// Added to bytesperline by later VIDIOC_S_FMT and VIDIOC_TRY_FMT calls; the format already set is
// left as it is.
void SimulatedCamera::SetRowPadding(std::uint32_t bytes)
{
    std::lock_guard lock(state_->mutex);
    state_->rowPadding = bytes;
}

void SimulatedCamera::SetGrantedBuffers(std::uint32_t count)
{
    std::lock_guard lock(state_->mutex);
    state_->grantedBuffers = count;
}

// Counts from this call on, hence the reset: 0 makes the very next mapping fail with ENOMEM.
void SimulatedCamera::SetMmapFailAfter(int successfulMappings)
{
    std::lock_guard lock(state_->mutex);
    state_->mmapFailAfter = successfulMappings;
    state_->mmapSucceeded = 0;
}

// Read when buffers are requested; buffers that already exist keep their length.
void SimulatedCamera::SetShortBuffers(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->shortBuffers = on;
}

void SimulatedCamera::SetStall(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->stall = on;
    // A free-running producer sleeps while stalled and has to be woken when the stall ends.
    state_->changed.notify_all();
}

void SimulatedCamera::SetZeroBytesUsed(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->zeroBytesUsed = on;
}

void SimulatedCamera::SetErrorFlag(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->errorFlag = on;
}

void SimulatedCamera::SetControlDisabled(std::uint32_t id, bool on)
{
    std::lock_guard lock(state_->mutex);
    if (Control* c = state_->FindControl(id))
        c->disabled = on;
}

void SimulatedCamera::SetControlRejects(std::uint32_t id, bool on)
{
    std::lock_guard lock(state_->mutex);
    if (Control* c = state_->FindControl(id))
        c->rejects = on;
}

// Removes the camera for good: from here on opens, mappings and ioctls fail, and ClearFaults does
// not undo it. The streaming flag and the buffers stay as they are until the owner closes its
// descriptor.
void SimulatedCamera::Unplug()
{
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    // Set before StopProducer, which releases the lock: ioctls that slip in meanwhile get ENODEV
    // and cannot start a new producer.
    s.unplugged = true;
    s.StopProducer(lock);
    s.UpdateReady();
    s.changed.notify_all();
}

// Switches off the injected faults. A substituted format or shortened buffers already in use
// remain until the client sets the format or requests buffers again.
void SimulatedCamera::ClearFaults()
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    s.openError = 0;
    s.ioctlFaults.clear();
    s.substituteFormat = 0;
    s.substituteWidth = 0;
    s.substituteHeight = 0;
    s.rowPadding = 0;
    s.grantedBuffers = 0;
    s.mmapFailAfter = -1;
    s.shortBuffers = false;
    s.stall = false;
    s.zeroBytesUsed = false;
    s.errorFlag = false;
    for (auto& c : s.controls) {
        c.disabled = false;
        c.rejects = false;
    }
    s.changed.notify_all();
}

// --- bookkeeping ----------------------------------------------------------

int SimulatedCamera::OpenDescriptors() const
{
    std::lock_guard lock(state_->mutex);
    return state_->openFiles;
}

std::uint64_t SimulatedCamera::OpenCalls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->openCalls;
}

int SimulatedCamera::LiveMappings() const
{
    std::lock_guard lock(state_->mutex);
    return state_->liveMappings;
}

bool SimulatedCamera::Streaming() const
{
    std::lock_guard lock(state_->mutex);
    return state_->streaming;
}

bool SimulatedCamera::Unplugged() const
{
    std::lock_guard lock(state_->mutex);
    return state_->unplugged;
}

// Buffers the client holds and has not queued back. Without a stream all of them rest with the
// client, so 0 is reported instead of a number that means nothing.
int SimulatedCamera::BuffersWithUser() const
{
    std::lock_guard lock(state_->mutex);
    if (!state_->streaming)
        return 0;
    return static_cast<int>(std::count_if(state_->buffers.begin(), state_->buffers.end(),
                                          [](const Buffer& b) { return b.where == Buffer::Where::User; }));
}

std::uint64_t SimulatedCamera::FramesFilled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->filled;
}

std::uint64_t SimulatedCamera::FramesDropped() const
{
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

std::uint64_t SimulatedCamera::DequeueCalls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->dequeueCalls;
}

std::uint64_t SimulatedCamera::QueueCalls() const
{
    std::lock_guard lock(state_->mutex);
    return state_->queueCalls;
}

std::int32_t SimulatedCamera::ControlValue(std::uint32_t id) const
{
    std::lock_guard lock(state_->mutex);
    return state_->Value(id, 0);
}

v4l2_pix_format SimulatedCamera::Format() const
{
    std::lock_guard lock(state_->mutex);
    return state_->format;
}

v4l2_fract SimulatedCamera::TimePerFrame() const
{
    std::lock_guard lock(state_->mutex);
    return state_->timePerFrame;
}

// --- open, close, map -----------------------------------------------------

int SimulatedCamera::Opened(OpenFile& file)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    if (s.unplugged)
        return ENOENT;
    if (s.openError != 0)
        return s.openError;
    s.files.push_back(&file);
    ++s.openFiles;
    ++s.openCalls;
    return 0;
}

// Takes a file off the camera. If it owns the buffers, the stream ends and the buffers are freed,
// as when a real device is closed, and another file may then request its own. A file that is not
// listed, such as one closed before, is ignored.
void SimulatedCamera::Closed(OpenFile& file)
{
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    auto it = std::find(s.files.begin(), s.files.end(), &file);
    if (it == s.files.end())
        return;
    if (s.owner == &file) {
        s.StopStreaming(lock);
        s.FreeBuffers();
        s.owner = nullptr;
    }
    // The list may have changed while the lock was released.
    s.files.erase(std::remove(s.files.begin(), s.files.end(), &file), s.files.end());
    --s.openFiles;
    s.changed.notify_all();
}

// Maps one buffer for the client. The offset must be one that VIDIOC_QUERYBUF reported, a multiple
// of the stride. The length may go up to the full stride, so rounding the buffer length up to
// whole pages is accepted.
void* SimulatedCamera::Mmap(OpenFile& /*file*/, std::size_t length, int protection, int flags, std::int64_t offset)
{
    std::lock_guard lock(state_->mutex);
    State& s = *state_;
    int error = 0;
    std::size_t index = 0;
    if (s.unplugged)
        error = ENODEV;
    else if (s.buffers.empty() || (flags & MAP_SHARED) == 0 || offset < 0 || length == 0
             || length > s.bufferStride)
        error = EINVAL;
    else {
        index = static_cast<std::size_t>(offset) / s.bufferStride;
        if (static_cast<std::size_t>(offset) % s.bufferStride != 0 || index >= s.buffers.size())
            error = EINVAL;
        else if (s.mmapFailAfter >= 0 && s.mmapSucceeded >= s.mmapFailAfter)
            error = ENOMEM;
    }
    if (error != 0) {
        errno = error;
        return MAP_FAILED;
    }
    // Maps the memory file itself and not a copy, so the client sees what the producer writes.
    void* address = ::mmap(nullptr, length, protection, MAP_SHARED, s.memory.get(), static_cast<off_t>(offset));
    if (address == MAP_FAILED)
        return MAP_FAILED;
    ++s.mmapSucceeded;
    ++s.liveMappings;
    return address;
}

void SimulatedCamera::Unmapped()
{
    std::lock_guard lock(state_->mutex);
    --state_->liveMappings;
}

// --- ioctl ----------------------------------------------------------------

int SimulatedCamera::Ioctl(OpenFile& file, unsigned long request, void* argument)
{
    State& s = *state_;
    int error = 0;
    {
        std::unique_lock lock(s.mutex);
        error = [&]() -> int {
            // Checked ahead of the faults, so calls on an unplugged camera do not use any of them
            // up.
            if (s.unplugged)
                return ENODEV;
            // Goes through all entries, as several may name the same request. An entry still
            // counting down lets the call go on to the next one; the first that is due decides the
            // result.
            for (auto it = s.ioctlFaults.begin(); it != s.ioctlFaults.end(); ++it) {
                if (it->request != request)
                    continue;
                if (it->after > 0) {
                    --it->after;
                    continue;
                }
                if (it->times == 0)
                    continue;
                if (it->times > 0)
                    --it->times;
                return it->error;
            }
            if (!argument)
                return EFAULT;

            switch (request) {
            case VIDIOC_QUERYCAP: {
                auto& cap = *static_cast<v4l2_capability*>(argument);
                cap = v4l2_capability{};
                CopyName(cap.driver, options_.driver);
                CopyName(cap.card, options_.card);
                CopyName(cap.bus_info, options_.busInfo);
                cap.version = KernelVersion;
                cap.device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
                cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
                return 0;
            }

            case VIDIOC_ENUM_FMT: {
                auto& desc = *static_cast<v4l2_fmtdesc*>(argument);
                if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= options_.formats.size())
                    return EINVAL;
                // The structure carries both the question and the answer, so the index is saved
                // before it is cleared. An index past the end gives EINVAL, which is how a
                // client's enumeration ends.
                const std::uint32_t index = desc.index;
                desc = v4l2_fmtdesc{};
                desc.index = index;
                desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                desc.pixelformat = options_.formats[index];
                CopyName(desc.description, FormatDescription(desc.pixelformat));
                return 0;
            }

            case VIDIOC_ENUM_FRAMESIZES: {
                auto& size = *static_cast<v4l2_frmsizeenum*>(argument);
                if (std::find(options_.formats.begin(), options_.formats.end(), size.pixel_format)
                    == options_.formats.end())
                    return EINVAL;
                const std::uint32_t index = size.index;
                const std::uint32_t code = size.pixel_format;
                if (options_.stepwiseSizes) {
                    // A stepwise range is a single entry, so index 1 already ends the enumeration.
                    if (index != 0)
                        return EINVAL;
                    size = v4l2_frmsizeenum{};
                    size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    size.stepwise = StepwiseSizes;
                } else {
                    if (index >= std::size(DiscreteSizes))
                        return EINVAL;
                    size = v4l2_frmsizeenum{};
                    size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                    size.discrete.width = DiscreteSizes[index].width;
                    size.discrete.height = DiscreteSizes[index].height;
                }
                size.index = index;
                size.pixel_format = code;
                return 0;
            }

            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto& interval = *static_cast<v4l2_frmivalenum*>(argument);
                if (std::find(options_.formats.begin(), options_.formats.end(), interval.pixel_format)
                    == options_.formats.end())
                    return EINVAL;
                bool sizeOffered = false;
                if (options_.stepwiseSizes) {
                    // Checks the limits only; a size between two steps still gets its list of
                    // rates.
                    sizeOffered = interval.width >= StepwiseSizes.min_width
                        && interval.width <= StepwiseSizes.max_width
                        && interval.height >= StepwiseSizes.min_height
                        && interval.height <= StepwiseSizes.max_height;
                } else {
                    for (const auto& d : DiscreteSizes)
                        sizeOffered = sizeOffered || (d.width == interval.width && d.height == interval.height);
                }
                if (!sizeOffered || interval.index >= std::size(FrameRates))
                    return EINVAL;
                // A copy of the question, since the structure is cleared next. The name hides the
                // ioctl's request code within this case.
                const v4l2_frmivalenum request = interval;
                interval = v4l2_frmivalenum{};
                interval.index = request.index;
                interval.pixel_format = request.pixel_format;
                interval.width = request.width;
                interval.height = request.height;
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                interval.discrete = v4l2_fract{1, FrameRates[request.index]};
                return 0;
            }

            case VIDIOC_G_FMT: {
                auto& format = *static_cast<v4l2_format*>(argument);
                if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                format.fmt.pix = s.format;
                return 0;
            }

            case VIDIOC_S_FMT:
            case VIDIOC_TRY_FMT: {
                auto& format = *static_cast<v4l2_format*>(argument);
                if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                // Existing buffers were sized for the current format, so it cannot change until
                // they are released. VIDIOC_TRY_FMT stores nothing and is allowed at any time.
                if (request == VIDIOC_S_FMT && (!s.buffers.empty() || s.streaming))
                    return EBUSY;
                const v4l2_pix_format wanted = format.fmt.pix;
                v4l2_pix_format pix{};
                // A format the camera does not offer is replaced and not refused, as V4L2 expects;
                // the client has to read back what it got.
                pix.pixelformat = std::find(options_.formats.begin(), options_.formats.end(), wanted.pixelformat)
                        != options_.formats.end()
                    ? wanted.pixelformat
                    : (options_.formats.empty() ? V4L2_PIX_FMT_BGR24 : options_.formats.front());
                // Applied after the choice, so the client gets this format even when it asked for
                // one that is offered.
                if (s.substituteFormat != 0)
                    pix.pixelformat = s.substituteFormat;
                if (options_.stepwiseSizes) {
                    auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
                        v = std::clamp(v, lo, hi);
                        // Limits the value, then rounds down to a step: 645 gives 160 + 485 / 8 *
                        // 8 = 640.
                        return lo + (v - lo) / step * step;
                    };
                    pix.width = fit(wanted.width, StepwiseSizes.min_width, StepwiseSizes.max_width,
                                    StepwiseSizes.step_width);
                    pix.height = fit(wanted.height, StepwiseSizes.min_height, StepwiseSizes.max_height,
                                     StepwiseSizes.step_height);
                } else {
                    std::int64_t best = -1;
                    for (const auto& d : DiscreteSizes) {
                        // Nearest size by the sum of both differences: for 800x600 the distances
                        // are 600, 280 and 1600, so 640x480 is chosen. On a tie the earlier entry
                        // stays.
                        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(d.width) - wanted.width)
                            + std::llabs(static_cast<std::int64_t>(d.height) - wanted.height);
                        if (best < 0 || distance < best) {
                            best = distance;
                            pix.width = d.width;
                            pix.height = d.height;
                        }
                    }
                }
                if (s.substituteWidth != 0 && s.substituteHeight != 0) {
                    pix.width = s.substituteWidth;
                    pix.height = s.substituteHeight;
                }
                pix.field = V4L2_FIELD_NONE;
                // With 64 bytes of padding, 640 BGR24 pixels take 1984 bytes per line and 480
                // lines take 952320. Buffers are sized from sizeimage, so they include the
                // padding.
                pix.bytesperline = pix.width * BytesPerPixel(pix.pixelformat) + s.rowPadding;
                pix.sizeimage = pix.bytesperline * pix.height;
                pix.colorspace = V4L2_COLORSPACE_SRGB;
                format.fmt.pix = pix;
                if (request == VIDIOC_S_FMT)
                    s.format = pix;
                return 0;
            }

            case VIDIOC_G_PARM:
            case VIDIOC_S_PARM: {
                auto& parm = *static_cast<v4l2_streamparm*>(argument);
                if (parm.type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                if (request == VIDIOC_S_PARM) {
                    // The producer reads the period on each pass, so it is held fixed while a
                    // stream runs.
                    if (s.streaming)
                        return EBUSY;
                    const v4l2_fract wanted = parm.parm.capture.timeperframe;
                    // An interval of 0 in either part asks for the default rate. Otherwise the
                    // nearest rate is granted: 1/24 becomes 1/25, and 2/25, which is 12.5 per
                    // second and midway between 15 and 10, becomes 1/15.
                    const double rate = (wanted.numerator == 0 || wanted.denominator == 0)
                        ? 30.0
                        : static_cast<double>(wanted.denominator) / wanted.numerator;
                    std::uint32_t granted = FrameRates[0];
                    for (std::uint32_t r : FrameRates)
                        if (std::abs(r - rate) < std::abs(granted - rate))
                            granted = r;
                    s.timePerFrame = v4l2_fract{1, granted};
                }
                parm.parm.capture = v4l2_captureparm{};
                parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
                parm.parm.capture.timeperframe = s.timePerFrame;
                return 0;
            }

            case VIDIOC_REQBUFS: {
                auto& req = *static_cast<v4l2_requestbuffers*>(argument);
                if (req.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req.memory != V4L2_MEMORY_MMAP)
                    return EINVAL;
                if (s.owner && s.owner != &file)
                    return EBUSY;
                // Old buffers cannot be replaced while they are being filled or while a client
                // mapping of them exists.
                if (s.streaming || s.liveMappings > 0)
                    return EBUSY;
                s.FreeBuffers();
                s.owner = nullptr;
                req.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
                // A count of 0 is the regular way to give the buffers back: they are freed above,
                // and with no owner left another file may request its own.
                if (req.count == 0)
                    return 0;
                std::uint32_t count = std::min(req.count, MaxBuffers);
                if (s.grantedBuffers != 0)
                    count = std::min(count, s.grantedBuffers);
                const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
                const std::size_t frame = std::max<std::size_t>(s.format.sizeimage, 1);
                // Rounds up to whole pages. With pages of 4096 bytes a 1920x1080 BGR24 picture of
                // 6220800 bytes takes 1519 pages, 6221824 bytes.
                const std::size_t stride = (frame + page - 1) / page * page;
                // Held in a local owner until the mapping has succeeded, so an early return closes
                // it and leaves the camera with no buffers instead of half-made ones.
                FileDescriptor memory(::memfd_create("valmo-sim-buffers", MFD_CLOEXEC));
                if (!memory.valid())
                    return ENOMEM;
                const std::size_t total = stride * count;
                if (::ftruncate(memory.get(), static_cast<off_t>(total)) != 0)
                    return ENOMEM;
                void* map = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
                if (map == MAP_FAILED)
                    return ENOMEM;
                s.memory = std::move(memory);
                s.memoryMap = static_cast<std::uint8_t*>(map);
                s.memoryMapLength = total;
                s.bufferStride = stride;
                // The short-buffer fault changes only what the client is told and how much is
                // filled; the memory behind it keeps its full size.
                s.bufferLength = s.shortBuffers ? frame / 2 : frame;
                s.buffers.assign(count, Buffer{});
                s.owner = &file;
                // Tells the client how many buffers it got, which may be fewer than it asked for.
                req.count = count;
                return 0;
            }

            case VIDIOC_QUERYBUF: {
                auto& buf = *static_cast<v4l2_buffer*>(argument);
                if (buf.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf.memory != V4L2_MEMORY_MMAP
                    || buf.index >= s.buffers.size())
                    return EINVAL;
                const Buffer& b = s.buffers[buf.index];
                const std::uint32_t index = buf.index;
                buf = v4l2_buffer{};
                buf.index = index;
                buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buf.memory = V4L2_MEMORY_MMAP;
                buf.length = static_cast<std::uint32_t>(s.bufferLength);
                buf.m.offset = static_cast<std::uint32_t>(index * s.bufferStride);
                buf.bytesused = b.bytesused;
                buf.field = V4L2_FIELD_NONE;
                // A buffer being filled is still with the driver, so it is reported as queued.
                if (b.where == Buffer::Where::Queued || b.where == Buffer::Where::Filling)
                    buf.flags |= V4L2_BUF_FLAG_QUEUED;
                if (b.where == Buffer::Where::Done)
                    buf.flags |= V4L2_BUF_FLAG_DONE;
                return 0;
            }

            case VIDIOC_QBUF: {
                auto& buf = *static_cast<v4l2_buffer*>(argument);
                // Counted before the checks, so refused attempts are included; calls stopped by an
                // injected fault are not.
                ++s.queueCalls;
                if (s.owner != &file)
                    return EBUSY;
                if (buf.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf.memory != V4L2_MEMORY_MMAP
                    || buf.index >= s.buffers.size())
                    return EINVAL;
                Buffer& b = s.buffers[buf.index];
                // A buffer can be queued only while the client holds it. Queueing it twice would
                // put its index into the list twice and break the buffer states.
                if (b.where != Buffer::Where::User)
                    return EINVAL;
                b.where = Buffer::Where::Queued;
                s.queued.push_back(buf.index);
                buf.flags = (buf.flags & ~(V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_ERROR)) | V4L2_BUF_FLAG_QUEUED;
                // Wakes a free-running producer that has run out of buffers. Queueing before the
                // stream starts is allowed.
                s.changed.notify_all();
                return 0;
            }

            case VIDIOC_DQBUF: {
                auto& buf = *static_cast<v4l2_buffer*>(argument);
                ++s.dequeueCalls;
                if (s.owner != &file)
                    return EBUSY;
                if (buf.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf.memory != V4L2_MEMORY_MMAP)
                    return EINVAL;
                if (!s.streaming)
                    return EINVAL;
                if (s.done.empty() && (file.flags & O_NONBLOCK))
                    return EAGAIN;
                // Releases the lock while waiting. A new frame, the end of the stream, an unplug
                // or a change of owner ends the wait; the file itself stays valid through the
                // reference held by SimIoctl.
                s.changed.wait(lock, [&] { return !s.done.empty() || !s.streaming || s.unplugged || s.owner != &file; });
                // The reason for waking is checked again before the done list is touched. After an
                // unplug ENODEV is returned even if filled frames are still waiting.
                if (s.unplugged)
                    return ENODEV;
                if (!s.streaming || s.owner != &file)
                    return EINVAL;
                const std::uint32_t index = s.done.front();
                s.done.pop_front();
                Buffer& b = s.buffers[index];
                b.where = Buffer::Where::User;
                buf = v4l2_buffer{};
                buf.index = index;
                buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buf.memory = V4L2_MEMORY_MMAP;
                buf.bytesused = b.bytesused;
                // The monotonic flag tells the client which clock the timestamp comes from and
                // matches the one read in Produce.
                buf.flags = b.flags | V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
                buf.field = V4L2_FIELD_NONE;
                buf.timestamp = b.timestamp;
                buf.sequence = b.sequence;
                buf.length = static_cast<std::uint32_t>(s.bufferLength);
                buf.m.offset = static_cast<std::uint32_t>(index * s.bufferStride);
                // Taking the last filled buffer makes the descriptor unreadable again, so poll
                // does not report a frame that is gone.
                s.UpdateReady();
                return 0;
            }

            case VIDIOC_STREAMON: {
                if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                if (s.owner != &file)
                    return s.owner ? EBUSY : EINVAL;
                if (s.buffers.empty())
                    return EINVAL;
                // Starting a running stream succeeds without effect. A second producer must not be
                // created: assigning over a joinable thread ends the process.
                if (s.streaming)
                    return 0;
                s.streaming = true;
                s.sequence = 0;
                // The new thread first waits for the mutex, so it begins once this call has
                // released it.
                s.producer = std::thread([this] { Produce(); });
                return 0;
            }

            case VIDIOC_STREAMOFF: {
                if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                // With no owner there is no stream either, and the call succeeds without changing
                // anything.
                if (s.owner && s.owner != &file)
                    return EBUSY;
                s.StopStreaming(lock);
                return 0;
            }

            case VIDIOC_QUERYCTRL: {
                auto& query = *static_cast<v4l2_queryctrl*>(argument);
                const std::uint32_t id = query.id;
                const Control* found = nullptr;
                if (id & V4L2_CTRL_FLAG_NEXT_CTRL) {
                    // Finds the smallest id above the given one, so a client starting from 0
                    // visits each control once, in ascending order. The flag bits are removed
                    // first because they would make the id larger than any real one.
                    const std::uint32_t after = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
                    for (const auto& c : s.controls)
                        if (c.spec.id > after && (!found || c.spec.id < found->spec.id))
                            found = &c;
                } else {
                    found = s.FindControl(id);
                }
                if (!found)
                    return EINVAL;
                query = v4l2_queryctrl{};
                query.id = found->spec.id;
                query.type = found->spec.type;
                CopyName(query.name, found->spec.name);
                query.minimum = found->spec.minimum;
                query.maximum = found->spec.maximum;
                query.step = found->spec.step;
                query.default_value = found->spec.defaultValue;
                if (found->disabled)
                    query.flags |= V4L2_CTRL_FLAG_DISABLED;
                const std::uint32_t cid = found->spec.id;
                // A control overruled by an automatic mode is marked inactive but can still be
                // set. With the default values this holds for the white balance temperature, while
                // gain and exposure time are active.
                const bool governed = (cid == V4L2_CID_WHITE_BALANCE_TEMPERATURE && s.Value(V4L2_CID_AUTO_WHITE_BALANCE, 0))
                    || (cid == V4L2_CID_GAIN && s.Value(V4L2_CID_AUTOGAIN, 0))
                    || (cid == V4L2_CID_EXPOSURE_ABSOLUTE
                        && s.Value(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL) != V4L2_EXPOSURE_MANUAL
                        && s.Value(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL) != V4L2_EXPOSURE_SHUTTER_PRIORITY);
                if (governed)
                    query.flags |= V4L2_CTRL_FLAG_INACTIVE;
                return 0;
            }

            case VIDIOC_QUERYMENU: {
                auto& menu = *static_cast<v4l2_querymenu*>(argument);
                const Control* c = s.FindControl(menu.id);
                if (!c || c->spec.type != V4L2_CTRL_TYPE_MENU || c->disabled)
                    return EINVAL;
                const char* name = MenuItemName(menu.id, menu.index);
                // Indices inside the range may be missing: automatic exposure offers 1 and 3 but
                // neither 0 nor 2. A client has to skip such gaps instead of stopping at the first
                // error.
                if (!*name)
                    return EINVAL;
                const std::uint32_t id = menu.id;
                const std::uint32_t index = menu.index;
                menu = v4l2_querymenu{};
                menu.id = id;
                menu.index = index;
                std::memcpy(menu.name, name, std::min(std::strlen(name), sizeof menu.name - 1));
                return 0;
            }

            case VIDIOC_G_CTRL: {
                auto& control = *static_cast<v4l2_control*>(argument);
                const Control* c = s.FindControl(control.id);
                if (!c || c->disabled)
                    return EINVAL;
                control.value = c->value;
                return 0;
            }

            case VIDIOC_S_CTRL: {
                auto& control = *static_cast<v4l2_control*>(argument);
                Control* c = s.FindControl(control.id);
                if (!c || c->disabled || c->rejects)
                    return EINVAL;
                std::int32_t value = control.value;
                if (c->spec.type == V4L2_CTRL_TYPE_MENU) {
                    // An index outside a menu's range is refused, whereas other controls below are
                    // limited to their range.
                    if (value < c->spec.minimum || value > c->spec.maximum)
                        return ERANGE;
                    if (!*MenuItemName(c->spec.id, value))
                        return EINVAL;
                } else {
                    value = std::clamp(value, c->spec.minimum, c->spec.maximum);
                    const std::int32_t step = std::max(c->spec.step, 1);
                    // Rounds to the nearest step counted from the minimum: with minimum 0 and step
                    // 5, 13 gives (13 + 2) / 5 * 5 = 15. Rounding up may pass the maximum, hence
                    // the limit on the next line.
                    value = c->spec.minimum + (value - c->spec.minimum + step / 2) / step * step;
                    value = std::min(value, c->spec.maximum);
                }
                c->value = value;
                // Reports the value actually set, for instance 100 for a requested gain of 150.
                control.value = value;
                return 0;
            }
            }
            return ENOTTY;
        }();
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

// --- frame production -----------------------------------------------------

void SimulatedCamera::Produce()
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    Clock::time_point next = Clock::now();
    while (!s.stopProducer) {
        if (options_.freeRunning) {
            s.changed.wait(lock, [&] { return s.stopProducer || (!s.queued.empty() && !s.stall); });
            if (s.stopProducer)
                break;
        } else {
            const double seconds = s.timePerFrame.denominator == 0
                ? 1.0 / 30
                : static_cast<double>(s.timePerFrame.numerator) / s.timePerFrame.denominator;
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            // Deadlines advance by whole periods from the previous deadline and not from the time
            // of waking, so small delays do not add up.
            next += period;
            const auto now = Clock::now();
            if (next < now - period)
                next = now;  // fell behind (a loaded machine): do not catch up in a burst
            // The predicate tests for the stop alone, so the notifications for queued buffers do
            // not cut the period short.
            s.changed.wait_until(lock, next, [&] { return s.stopProducer; });
            if (s.stopProducer)
                break;
            // Counted before the checks below, so a stalled or dropped frame leaves a gap in the
            // sequence numbers, by which a client can notice the loss.
            ++s.sequence;
            if (s.stall)
                continue;
            // No buffer to fill: the frame is lost, as on a real camera whose client is too slow.
            if (s.queued.empty()) {
                ++s.dropped;
                continue;
            }
        }

        const std::uint32_t index = s.queued.front();
        s.queued.pop_front();
        // The reference stays valid while unlocked below: VIDIOC_REQBUFS refuses to replace
        // buffers during streaming.
        Buffer& buffer = s.buffers[index];
        buffer.where = Buffer::Where::Filling;
        const bool paint = options_.renderEveryFrame || !buffer.painted;
        // A snapshot taken under the lock, since controls may change while the picture is drawn.
        const DemoPictureSettings settings = s.CurrentPictureSettings();
        std::uint8_t* const target = s.memoryMap + index * s.bufferStride;
        // Short buffers are filled to their reported length, so the frame is cut off and not
        // written past it.
        const std::size_t length = std::min<std::size_t>(s.bufferLength, s.format.sizeimage);
        // A new starting point in the noise table for each frame makes the noise differ between
        // frames without computing it again. AddNoise wraps it to the table size, so any 32-bit
        // value will do.
        const std::uint32_t offset = static_cast<std::uint32_t>(s.random());

        if (paint) {
            // Drawing runs unlocked; the buffers are freed only after this
            // thread has been joined.
            lock.unlock();
            if (!s.pictureValid || !SamePicture(settings, s.pictureSettings)) {
                s.picture = RenderDemoPicture(settings);
                s.pictureSettings = settings;
                s.pictureValid = true;
            }
            // Keeps the read within the rendered picture if the buffer is longer.
            const std::size_t n = std::min(length, s.picture.size());
            AddNoise(s.picture.data(), target, n, s.noise.data(), offset);
            lock.lock();
            buffer.painted = true;
        }

        buffer.where = Buffer::Where::Done;
        // The zero-bytes fault affects the reported size alone; the pixels are still in the
        // buffer.
        buffer.bytesused = s.zeroBytesUsed ? 0 : static_cast<std::uint32_t>(length);
        buffer.flags = s.errorFlag ? V4L2_BUF_FLAG_ERROR : 0;
        // Both modes number from 0. In timed mode the counter was already raised for this period,
        // so the first frame sees 1 and gets 0; in free-running mode it rises here, once per
        // filled frame, and leaves no gaps.
        buffer.sequence = options_.freeRunning ? s.sequence++ : s.sequence - 1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        buffer.timestamp.tv_sec = now.tv_sec;
        buffer.timestamp.tv_usec = now.tv_nsec / 1000;
        s.done.push_back(index);
        ++s.filled;
        // Two kinds of waiters need to know: the eventfd serves clients that poll, and the
        // notification below serves those blocked in VIDIOC_DQBUF.
        s.UpdateReady();
        s.changed.notify_all();
    }
}

}  // namespace valmo
