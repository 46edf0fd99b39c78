#include "capture/SimulatedCameraState.h"

#include "capture/DemoSpectrum.h"
#include "capture/DeviceOwners.h"
#include "shared/rounding.h"

#include <cerrno>

namespace valmo {

namespace {

bool SamePicture(const DemoPictureSettings& a, const DemoPictureSettings& b)
{
    return a.width == b.width && a.height == b.height && a.pixelFormat == b.pixelFormat
        && a.bytesPerLine == b.bytesPerLine && a.exposure == b.exposure && a.gain == b.gain
        && a.brightness == b.brightness && a.hflip == b.hflip;
}

}  // namespace

// ---------------------------------------------------------------------------
// Camera

SimulatedCamera::SimulatedCamera(SimulatedCameraOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>())
{
    State& s = *state_;
    if (options_.controls)
        for (const auto& spec : ControlSpecs)
            s.controls.push_back(Control{spec, spec.defaultValue});
    const std::uint32_t code = options_.formats.empty() ? V4L2_PIX_FMT_BGR24 : options_.formats.front();
    s.format.width = options_.stepwiseSizes ? 640 : DiscreteSizes[1].width;
    s.format.height = options_.stepwiseSizes ? 480 : DiscreteSizes[1].height;
    s.format.pixelformat = code;
    s.format.field = V4L2_FIELD_NONE;
    s.format.bytesperline = s.format.width * BytesPerPixel(code);
    s.format.sizeimage = s.format.bytesperline * s.format.height;
    s.format.colorspace = V4L2_COLORSPACE_SRGB;

    s.noise.assign(1 << 16, 0);
    if (options_.noise > 0.0) {
        std::normal_distribution<double> normal(0.0, options_.noise);
        std::mt19937 random(4242);
        for (auto& n : s.noise)
            n = static_cast<std::int8_t>(std::clamp(Round(normal(random)), -100, 100));
    }
}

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

void SimulatedCamera::SetSubstituteSize(std::uint32_t width, std::uint32_t height)
{
    std::lock_guard lock(state_->mutex);
    state_->substituteWidth = width;
    state_->substituteHeight = height;
}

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

void SimulatedCamera::SetMmapFailAfter(int successfulMappings)
{
    std::lock_guard lock(state_->mutex);
    state_->mmapFailAfter = successfulMappings;
    state_->mmapSucceeded = 0;
}

void SimulatedCamera::SetShortBuffers(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->shortBuffers = on;
}

void SimulatedCamera::SetStall(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->stall = on;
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

void SimulatedCamera::Unplug()
{
    std::unique_lock lock(state_->mutex);
    State& s = *state_;
    s.unplugged = true;
    s.StopProducer(lock);
    s.UpdateReady();
    s.changed.notify_all();
}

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
            next += period;
            const auto now = Clock::now();
            if (next < now - period)
                next = now;  // fell behind (a loaded machine): do not catch up in a burst
            s.changed.wait_until(lock, next, [&] { return s.stopProducer; });
            if (s.stopProducer)
                break;
            ++s.sequence;
            if (s.stall)
                continue;
            if (s.queued.empty()) {
                ++s.dropped;
                continue;
            }
        }

        const std::uint32_t index = s.queued.front();
        s.queued.pop_front();
        Buffer& buffer = s.buffers[index];
        buffer.where = Buffer::Where::Filling;
        const bool paint = options_.renderEveryFrame || !buffer.painted;
        const DemoPictureSettings settings = s.CurrentPictureSettings();
        std::uint8_t* const target = s.memoryMap + index * s.bufferStride;
        const std::size_t length = std::min<std::size_t>(s.bufferLength, s.format.sizeimage);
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
            const std::size_t n = std::min(length, s.picture.size());
            const std::uint8_t* source = s.picture.data();
            const std::int8_t* noise = s.noise.data();
            for (std::size_t i = 0; i < n; ++i) {
                const int v = source[i] + noise[(i + offset) & 0xFFFF];
                target[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
            lock.lock();
            buffer.painted = true;
        }

        buffer.where = Buffer::Where::Done;
        buffer.bytesused = s.zeroBytesUsed ? 0 : static_cast<std::uint32_t>(length);
        buffer.flags = s.errorFlag ? V4L2_BUF_FLAG_ERROR : 0;
        buffer.sequence = options_.freeRunning ? s.sequence++ : s.sequence - 1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        buffer.timestamp.tv_sec = now.tv_sec;
        buffer.timestamp.tv_usec = now.tv_nsec / 1000;
        s.done.push_back(index);
        ++s.filled;
        s.UpdateReady();
        s.changed.notify_all();
    }
}

}  // namespace valmo
