/*
 * Simulates a V4L2 capture device: the constructor sets up format, controls and noise, the setters
 * plant faults, and Opened, Closed and Mmap keep track of files and mappings. Shared data lives in
 * state_ and is guarded by its mutex, apart from the drawing work in Produce. Produce takes a
 * buffer index from queued, fills that buffer, and puts the index on done before signalling
 * changed. Because drawing writes to the buffers with the lock released, the producer has to be
 * stopped before they are freed.
 */
#include "capture/sim/SimulatedCameraState.h"
#include "capture/sim/SimNoise.h"

#include "capture/sim/DemoSpectrum.h"
#include "capture/DeviceOwners.h"
#include "shared/rounding.h"

#include <cerrno>

namespace valmo {

namespace {

// Decides whether Produce may reuse its cached picture. A field added to DemoPictureSettings has
// to be compared here too, or a change in that field alone would keep showing the old picture.
bool SamePicture(const DemoPictureSettings& a, const DemoPictureSettings& b)
{
    return a.width == b.width && a.height == b.height && a.pixelFormat == b.pixelFormat
        && a.bytesPerLine == b.bytesPerLine && a.exposure == b.exposure && a.gain == b.gain
        && a.brightness == b.brightness && a.hflip == b.hflip && a.scene == b.scene;
}

}  // namespace

namespace simcam {

std::vector<SizeOffer> OfferedSizes(const SimulatedCameraOptions& options, std::uint32_t code)
{
    std::vector<SizeOffer> sizes;
    // Stepwise sizes have no list, so the result is empty, whatever the other options say.
    if (options.stepwiseSizes)
        return sizes;
    if (!options.webcamSizes) {
        for (const auto& d : DiscreteSizes)
            sizes.push_back(SizeOffer{d.width, d.height, FrameRates, std::size(FrameRates)});
        return sizes;
    }
    sizes.push_back(SizeOffer{640, 480, FrameRates, std::size(FrameRates)});
    // With webcamSizes, a compressed format gets 1280 x 720 at the full set of rates and also 1920
    // x 1080. An uncompressed one stops at 1280 x 720, and there has only SlowFrameRates.
    if (IsCompressedFormat(code)) {
        sizes.push_back(SizeOffer{1280, 720, FrameRates, std::size(FrameRates)});
        sizes.push_back(SizeOffer{1920, 1080, FrameRates, std::size(FrameRates)});
    } else {
        sizes.push_back(SizeOffer{1280, 720, SlowFrameRates, std::size(SlowFrameRates)});
    }
    return sizes;
}

}  // namespace simcam

// The order of formats matters: the constructor starts the camera in the first one, or in BGR24 if
// the list is empty.
SimulatedCameraOptions WebcamOptions(std::vector<std::uint32_t> formats)
{
    SimulatedCameraOptions options;
    options.card = "USB Webcam";
    options.driver = "uvcvideo";
    options.busInfo = "usb-0000:00:14.0-1";
    options.formats = std::move(formats);
    options.webcamSizes = true;
    return options;
}

// Building on WebcamOptions gives the node the same driver and bus info as the webcam, so a caller
// who passes the same card name gets two devices that agree in all three. With controls off, the
// constructor adds none.
SimulatedCameraOptions MetadataNodeOptions(const std::string& card)
{
    SimulatedCameraOptions options = WebcamOptions({});
    options.card = card;
    options.controls = false;
    options.metadataNode = true;
    return options;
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
    const std::uint32_t code = options_.formats.empty() ? V4L2_PIX_FMT_BGR24 : options_.formats.front();
    s.format.width = 640;
    s.format.height = 480;
    s.format.pixelformat = code;
    s.format.field = V4L2_FIELD_NONE;
    SetFrameBytes(s.format, 0);
    s.format.colorspace = V4L2_COLORSPACE_SRGB;
    s.scene = options_.scene;

    // The size has to equal NoiseTableSize, since NoisePlan reads that many entries. With noise at
    // 0 the table stays zero and pictures are drawn unchanged.
    s.noise.assign(1 << 16, 0);
    if (options_.noise > 0.0) {
        std::normal_distribution<double> normal(0.0, options_.noise);
        // The fixed seed gives equal noise options equal tables, so runs can be repeated.
        std::mt19937 random(4242);
        // The limit keeps rare large values inside the range of int8_t, where the cast would
        // otherwise change their sign.
        for (auto& n : s.noise)
            n = static_cast<std::int8_t>(std::clamp(Round(normal(random)), -100, 100));
    }
}

SimulatedCamera::~SimulatedCamera()
{
    // The producer needs the mutex to finish, so StopProducer is given the lock. Freeing comes
    // second because the thread may still be writing to a buffer until it has ended.
    std::unique_lock lock(state_->mutex);
    state_->StopProducer(lock);
    state_->FreeBuffers();
}

// --- faults ---------------------------------------------------------------

void SimulatedCamera::FailIoctl(unsigned long request, int error, int after, int times)
{
    std::lock_guard lock(state_->mutex);
    // Faults accumulate, so several can be pending for one request, until ClearFaults empties the
    // list. A negative after counts as 0.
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
    // The count starts afresh with this call: with 2, two mappings succeed and the third fails
    // with ENOMEM. A negative value turns the fault off.
    state_->mmapFailAfter = successfulMappings;
    state_->mmapSucceeded = 0;
}

void SimulatedCamera::SetShortBuffers(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->shortBuffers = on;
}

void SimulatedCamera::SetScene(const DemoScene& scene)
{
    std::lock_guard lock(state_->mutex);
    state_->scene = scene;
}

DemoScene SimulatedCamera::Scene() const
{
    std::lock_guard lock(state_->mutex);
    return state_->scene;
}

void SimulatedCamera::SetStall(bool on)
{
    std::lock_guard lock(state_->mutex);
    state_->stall = on;
    // A free-running producer sleeps on a condition that includes stall, so it has to be woken
    // when the stall ends. A paced one looks at stall at its next tick anyway.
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

void SimulatedCamera::InjectFrameFault(FrameFault fault, int count)
{
    std::lock_guard lock(state_->mutex);
    state_->frameFault = fault;
    // The count replaces what was left of an earlier one and does not add to it; 0 or less cancels
    // the fault.
    state_->badFrames = std::max(count, 0);
}

void SimulatedCamera::SetControlDisabled(std::uint32_t id, bool on)
{
    std::lock_guard lock(state_->mutex);
    // An id the camera does not have is ignored.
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
    // The flag is set before the producer is stopped, so a call that gets the mutex in the
    // meantime already finds the device gone. From then on Opened answers ENOENT and Mmap ENODEV.
    // Open files and mappings stay counted until they are closed and unmapped.
    s.unplugged = true;
    s.StopProducer(lock);
    s.UpdateReady();
    s.changed.notify_all();
}

// Returns the planted faults to their neutral values but leaves the scene, the control values and
// an unplugged state as they are. The kind of frame fault stays stored without effect, since
// badFrames is 0. The final notify wakes a free-running producer that was held by a stall.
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
    s.badFrames = 0;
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

// Counts successful opens: Opened returns before the increment when it refuses one, and Closed
// does not lower this count as it does openFiles.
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
    // Without streaming the answer is 0, whatever state the buffers still carry.
    if (!state_->streaming)
        return 0;
    return static_cast<int>(std::count_if(state_->buffers.begin(), state_->buffers.end(),
                                          [](const Buffer& b) { return b.where == Buffer::Where::User; }));
}

// Faulty frames count here as well, since Produce raises the number for each buffer it puts on
// done.
std::uint64_t SimulatedCamera::FramesFilled() const
{
    std::lock_guard lock(state_->mutex);
    return state_->filled;
}

// Counts the ticks of a paced producer that found no queued buffer. Ticks during a stall are not
// included, and a free-running producer drops nothing because it waits for a buffer.
std::uint64_t SimulatedCamera::FramesDropped() const
{
    std::lock_guard lock(state_->mutex);
    return state_->dropped;
}

std::uint64_t SimulatedCamera::BadFramesSent() const
{
    std::lock_guard lock(state_->mutex);
    return state_->badFramesSent;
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
    // Returns 0 or an errno value; being unplugged takes precedence over a planted open error. The
    // list keeps the address of file, so the object has to live until Closed has removed it.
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
    // Closing a file that is not in the list does nothing, so a repeated close cannot lower
    // openFiles twice.
    if (it == s.files.end())
        return;
    // Only the owner's close ends streaming and frees the buffers; other files can come and go
    // without disturbing it. Streaming is stopped first so that no thread still writes to the
    // memory being freed.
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

// Hands out a real shared mapping of the buffer memory and reports failure as mmap does, with
// MAP_FAILED and errno. The offset picks the buffer: with a stride of 8192, offset 16384 is buffer
// 2, while 12288 is refused because it falls inside a buffer. The length may be shorter than the
// stride but not longer. The length checks also keep a stride of 0 from reaching the division.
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
    // Counted only after the kernel has agreed, so failed attempts do not use up the successes
    // allowed by SetMmapFailAfter.
    ++s.mmapSucceeded;
    ++s.liveMappings;
    return address;
}

// Adjusts the count only; releasing the address range is up to the caller, once for each
// successful Mmap.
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
            // Free running has no clock: a frame is made as soon as a buffer is queued and no
            // stall is on.
            s.changed.wait(lock, [&] { return s.stopProducer || (!s.queued.empty() && !s.stall); });
            if (s.stopProducer)
                break;
        } else {
            // The period is worked out anew for each frame, so a changed timePerFrame applies from
            // the next one. A zero denominator falls back to 30 frames a second.
            const double seconds = s.timePerFrame.denominator == 0
                ? 1.0 / 30
                : static_cast<double>(s.timePerFrame.numerator) / s.timePerFrame.denominator;
            const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            next += period;
            const auto now = Clock::now();
            // A delay of up to one period is made good by the next frame coming early. With a
            // period of 100 ms and next at 300, a clock at 350 keeps the schedule, while one at
            // 450 restarts it from there.
            if (next < now - period)
                next = now;  // fell behind (a loaded machine): do not catch up in a burst
            // Only a stop ends this wait early; a newly queued buffer does not bring the frame
            // forward.
            s.changed.wait_until(lock, next, [&] { return s.stopProducer; });
            if (s.stopProducer)
                break;
            // The number advances on stalled and dropped ticks too, so the reader sees a gap. If a
            // frame gets 7 and the next tick finds no buffer, the following frame gets 9.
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
        // Without renderEveryFrame a buffer is drawn once and then sent again with the same
        // content and noise, until something clears painted.
        const bool paint = options_.renderEveryFrame || !buffer.painted;
        // Settings and format are copied under the lock, so a change made during drawing cannot
        // mix two configurations in one frame.
        const DemoPictureSettings settings = s.CurrentPictureSettings();
        const v4l2_pix_format format = s.format;
        const bool converted = IsConvertedFormat(format.pixelformat);
        std::uint8_t* const target = s.memoryMap + index * s.bufferStride;
        const std::size_t length = std::min<std::size_t>(s.bufferLength, format.sizeimage);
        // Starting at a random place in the fixed noise table makes frames differ without drawing
        // a random number for each byte.
        const std::uint32_t offset = static_cast<std::uint32_t>(s.random());
        const bool bad = s.badFrames > 0;
        if (bad) {
            --s.badFrames;
            ++s.badFramesSent;
        }

        if (paint) {
            // Drawing runs unlocked; the buffers are freed only after this
            // thread has been joined.
            lock.unlock();
            // The picture, noise plan and work buffers are used without the lock from here on, so
            // no other thread may touch them while the producer runs.
            if (!s.pictureValid || !SamePicture(settings, s.pictureSettings)) {
                s.picture = RenderDemoPicture(settings);
                s.pictureSettings = settings;
                s.pictureValid = true;
                const std::size_t rows = static_cast<std::size_t>(std::max(settings.height, 1));
                // The runs and tables belong to one picture, so they are rebuilt with it. Dividing
                // by the number of rows gives the row size including padding, and the lower limit
                // of 1 avoids dividing by zero.
                s.noisePlan.Prepare(s.picture.data(), s.picture.size(), s.picture.size() / rows, s.noise.data());
            }
            // A converted format is drawn as BGR24 first.
            if (converted)
                s.drawn.resize(s.picture.size());
            std::uint8_t* const drawTarget = converted ? s.drawn.data() : target;
            // A format drawn straight into the buffer is cut to what fits there. A converted one
            // needs the complete picture, because the conversion reads all of it.
            const std::size_t n = converted ? s.picture.size() : std::min(length, s.picture.size());
            s.noisePlan.Draw(s.picture.data(), drawTarget, n, s.noise.data(), offset);
            std::size_t payload = n;
            const int width = static_cast<int>(format.width);
            const int height = static_cast<int>(format.height);
            if (IsCompressedFormat(format.pixelformat)) {
                // If encoding fails or the result is larger than the buffer, the payload stays 0
                // and the frame goes out empty.
                payload = 0;
                if (EncodeJpeg(s.drawn.data(), width, height, options_.jpegQuality, s.encoded)
                    && s.encoded.size() <= length) {
                    std::memcpy(target, s.encoded.data(), s.encoded.size());
                    payload = s.encoded.size();
                }
            } else if (converted) {
                payload = std::min<std::size_t>(length, static_cast<std::size_t>(format.bytesperline) * format.height);
                // The conversion writes every row, so it runs only when the whole image fits in
                // the buffer.
                if (payload == static_cast<std::size_t>(format.bytesperline) * format.height)
                    BgrToYuyv(s.drawn.data(), width, height, target, format.bytesperline);
            }
            lock.lock();
            buffer.painted = true;
            // Kept with the buffer because later passes may skip drawing and still need the size,
            // which for a JPEG depends on the picture.
            buffer.payload = static_cast<std::uint32_t>(payload);
        }

        buffer.where = Buffer::Where::Done;
        std::uint32_t bytesused = converted ? buffer.payload : static_cast<std::uint32_t>(length);
        if (bad) {
            switch (s.frameFault) {
            case FrameFault::Corrupt:
                // Only the start is overwritten, and no more than the payload holds; the reported
                // size stays the same. In a JPEG this destroys the header.
                std::memset(target, 0x5A, std::min<std::size_t>(bytesused, 64));
                buffer.painted = false;  // repainted before it is sent again
                break;
            case FrameFault::Truncated:
                // Only the reported size is halved. The data stays whole, so the buffer can be
                // sent again without repainting.
                bytesused /= 2;
                break;
            case FrameFault::Empty:
                bytesused = 0;
                break;
            }
        }
        // This switch overrides the size chosen above, including that of a faulty frame.
        buffer.bytesused = s.zeroBytesUsed ? 0 : bytesused;
        buffer.flags = s.errorFlag ? V4L2_BUF_FLAG_ERROR : 0;
        // The paced branch has already advanced the counter for this tick, hence the minus one;
        // the free-running branch advances it here.
        buffer.sequence = options_.freeRunning ? s.sequence++ : s.sequence - 1;
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        buffer.timestamp.tv_sec = now.tv_sec;
        buffer.timestamp.tv_usec = now.tv_nsec / 1000;
        // The index goes on the list after its size, flags, number and time are set, all under the
        // lock, so a reader finds a complete buffer when it is woken.
        s.done.push_back(index);
        ++s.filled;
        s.UpdateReady();
        s.changed.notify_all();
    }
}

}  // namespace valmo
