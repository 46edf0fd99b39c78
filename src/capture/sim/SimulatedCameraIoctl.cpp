// The simulated camera's ioctls: the answers a UVC driver gives to the
// requests of the capture component, the device query and libv4l2.
#include "capture/sim/SimulatedCameraState.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

namespace valmo {

// --- ioctl ----------------------------------------------------------------

int SimulatedCamera::Ioctl(OpenFile& file, unsigned long request, void* argument)
{
    // One lock covers the whole request, so the fault list, buffers, stream state and controls are
    // seen and changed as one. The lambda yields 0 or an errno, which the end of the method turns
    // into the ioctl convention of 0 or -1.
    State& s = *state_;
    int error = 0;
    {
        std::unique_lock lock(s.mutex);
        error = [&]() -> int {
            // Tested before the injected faults, so an unplugged camera answers ENODEV whatever
            // else is set and uses up no fault counts.
            if (s.unplugged)
                return ENODEV;
            // Each entry counts its own calls. With after 2 and times 1, two calls pass, the third
            // fails, and later ones pass because times has reached 0. A times of -1 is never
            // counted down and fails for good. The first entry that fires ends the search, so
            // entries behind it do not advance on that call.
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
            // Comes after the faults, so an injected error wins over EFAULT. Every case below may
            // then dereference the argument.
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
                // device_caps describes this node; V4L2_CAP_DEVICE_CAPS in capabilities tells the
                // caller that the field is filled in.
                cap.device_caps = (options_.metadataNode ? V4L2_CAP_META_CAPTURE : V4L2_CAP_VIDEO_CAPTURE)
                    | V4L2_CAP_STREAMING;
                cap.capabilities = cap.device_caps | V4L2_CAP_DEVICE_CAPS;
                return 0;
            }

            case VIDIOC_ENUM_FMT: {
                auto& desc = *static_cast<v4l2_fmtdesc*>(argument);
                if (options_.metadataNode) {
                    if (desc.type != V4L2_BUF_TYPE_META_CAPTURE || desc.index != 0)
                        return EINVAL;
                    desc = v4l2_fmtdesc{};
                    desc.type = V4L2_BUF_TYPE_META_CAPTURE;
                    desc.pixelformat = V4L2_META_FMT_UVC;
                    CopyName(desc.description, "UVC Payload Header Metadata");
                    return 0;
                }
                // EINVAL past the last entry is how a caller's enumeration ends: with three
                // formats, indexes 0 to 2 answer and 3 stops the loop.
                if (desc.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc.index >= options_.formats.size())
                    return EINVAL;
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
                // The struct carries both the question and the answer, so the inputs are saved
                // before it is cleared and put back afterwards.
                const std::uint32_t index = size.index;
                const std::uint32_t code = size.pixel_format;
                if (options_.stepwiseSizes) {
                    // A stepwise range is one entry that describes all sizes, so only index 0
                    // exists.
                    if (index != 0)
                        return EINVAL;
                    size = v4l2_frmsizeenum{};
                    size.type = V4L2_FRMSIZE_TYPE_STEPWISE;
                    size.stepwise = StepwiseSizes;
                } else {
                    const auto sizes = OfferedSizes(options_, code);
                    if (index >= sizes.size())
                        return EINVAL;
                    size = v4l2_frmsizeenum{};
                    size.type = V4L2_FRMSIZE_TYPE_DISCRETE;
                    size.discrete.width = sizes[index].width;
                    size.discrete.height = sizes[index].height;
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
                // The common rate list serves stepwise cameras; a discrete size brings a list of
                // its own, taken over when width and height both match.
                const std::uint32_t* rates = FrameRates;
                std::size_t rateCount = std::size(FrameRates);
                if (options_.stepwiseSizes) {
                    sizeOffered = interval.width >= StepwiseSizes.min_width
                        && interval.width <= StepwiseSizes.max_width
                        && interval.height >= StepwiseSizes.min_height
                        && interval.height <= StepwiseSizes.max_height;
                } else {
                    for (const auto& d : OfferedSizes(options_, interval.pixel_format))
                        if (d.width == interval.width && d.height == interval.height) {
                            sizeOffered = true;
                            rates = d.rates;
                            rateCount = d.rateCount;
                        }
                }
                if (!sizeOffered || interval.index >= rateCount)
                    return EINVAL;
                const v4l2_frmivalenum request = interval;
                interval = v4l2_frmivalenum{};
                interval.index = request.index;
                interval.pixel_format = request.pixel_format;
                interval.width = request.width;
                interval.height = request.height;
                interval.type = V4L2_FRMIVAL_TYPE_DISCRETE;
                // An interval is the inverse of a rate: 30 frames per second is reported as 1/30
                // s.
                interval.discrete = v4l2_fract{1, rates[request.index]};
                return 0;
            }

            case VIDIOC_G_FMT: {
                auto& format = *static_cast<v4l2_format*>(argument);
                if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || options_.metadataNode)
                    return EINVAL;
                format.fmt.pix = s.format;
                return 0;
            }

            case VIDIOC_S_FMT:
            case VIDIOC_TRY_FMT: {
                auto& format = *static_cast<v4l2_format*>(argument);
                if (format.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || options_.metadataNode)
                    return EINVAL;
                // Buffers are laid out from the current format's sizeimage, so the format is fixed
                // while any exist; the caller releases them with REQBUFS 0 first. TRY_FMT changes
                // nothing and is answered at any time.
                if (request == VIDIOC_S_FMT && (!s.buffers.empty() || s.streaming))
                    return EBUSY;
                const v4l2_pix_format wanted = format.fmt.pix;
                v4l2_pix_format pix{};
                // An unknown pixel format is replaced by the first offered one instead of being
                // refused, so the caller has to read back what it was given.
                pix.pixelformat = std::find(options_.formats.begin(), options_.formats.end(), wanted.pixelformat)
                        != options_.formats.end()
                    ? wanted.pixelformat
                    : (options_.formats.empty() ? V4L2_PIX_FMT_BGR24 : options_.formats.front());
                // Applied before the size search, so the sizes looked through are those of the
                // substituted format.
                if (s.substituteFormat != 0)
                    pix.pixelformat = s.substituteFormat;
                if (options_.stepwiseSizes) {
                    // Rounds down to the grid that starts at lo. In a range from 160 to 1600 in
                    // steps of 8, 645 becomes 160 + 60 * 8 = 640. Clamping first keeps v - lo from
                    // wrapping below zero.
                    auto fit = [](std::uint32_t v, std::uint32_t lo, std::uint32_t hi, std::uint32_t step) {
                        v = std::clamp(v, lo, hi);
                        return lo + (v - lo) / step * step;
                    };
                    pix.width = fit(wanted.width, StepwiseSizes.min_width, StepwiseSizes.max_width,
                                    StepwiseSizes.step_width);
                    pix.height = fit(wanted.height, StepwiseSizes.min_height, StepwiseSizes.max_height,
                                     StepwiseSizes.step_height);
                } else {
                    // Picks the size with the smallest sum of width and height differences. For
                    // 800 x 600, 1280 x 720 is 600 away and 640 x 480 is 280 away, so the latter
                    // wins. The 64-bit signed type keeps the differences from wrapping, and on a
                    // tie the size listed first stays.
                    std::int64_t best = -1;
                    for (const auto& d : OfferedSizes(options_, pix.pixelformat)) {
                        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(d.width) - wanted.width)
                            + std::llabs(static_cast<std::int64_t>(d.height) - wanted.height);
                        if (best < 0 || distance < best) {
                            best = distance;
                            pix.width = d.width;
                            pix.height = d.height;
                        }
                    }
                }
                // Takes effect only when both values are set, and overrides stepwise and discrete
                // results alike.
                if (s.substituteWidth != 0 && s.substituteHeight != 0) {
                    pix.width = s.substituteWidth;
                    pix.height = s.substituteHeight;
                }
                pix.field = V4L2_FIELD_NONE;
                // Has to follow the last change of pixel format and size, since the byte counts
                // depend on both.
                SetFrameBytes(pix, s.rowPadding);
                pix.colorspace = V4L2_COLORSPACE_SRGB;
                format.fmt.pix = pix;
                // The only difference in effect between the two requests: TRY_FMT reports the same
                // answer but leaves the device as it was.
                if (request == VIDIOC_S_FMT)
                    s.format = pix;
                return 0;
            }

            case VIDIOC_G_PARM:
            case VIDIOC_S_PARM: {
                auto& parm = *static_cast<v4l2_streamparm*>(argument);
                if (parm.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || options_.metadataNode)
                    return EINVAL;
                if (request == VIDIOC_S_PARM) {
                    if (s.streaming)
                        return EBUSY;
                    const v4l2_fract wanted = parm.parm.capture.timeperframe;
                    // A zero in either part asks for the default, taken as 30 fps, which also
                    // avoids a division by zero. 1001/30000 s gives 29.97.
                    const double rate = (wanted.numerator == 0 || wanted.denominator == 0)
                        ? 30.0
                        : static_cast<double>(wanted.denominator) / wanted.numerator;
                    // The choice depends on the current format and size, so S_FMT belongs before
                    // S_PARM.
                    const std::uint32_t* rates = FrameRates;
                    std::size_t rateCount = std::size(FrameRates);
                    for (const auto& d : OfferedSizes(options_, s.format.pixelformat))
                        if (d.width == s.format.width && d.height == s.format.height) {
                            rates = d.rates;
                            rateCount = d.rateCount;
                        }
                    // The nearest rate wins, and on a tie the earlier one in the list: 29.97 is
                    // granted as 30 where 30 is offered.
                    std::uint32_t granted = rates[0];
                    for (std::size_t i = 0; i < rateCount; ++i)
                        if (std::abs(rates[i] - rate) < std::abs(granted - rate))
                            granted = rates[i];
                    s.timePerFrame = v4l2_fract{1, granted};
                }
                // G_PARM comes straight here, and S_PARM reports the granted interval, which can
                // differ from the one asked for.
                parm.parm.capture = v4l2_captureparm{};
                parm.parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
                parm.parm.capture.timeperframe = s.timePerFrame;
                return 0;
            }

            case VIDIOC_REQBUFS: {
                auto& req = *static_cast<v4l2_requestbuffers*>(argument);
                if (req.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req.memory != V4L2_MEMORY_MMAP
                    || options_.metadataNode)
                    return EINVAL;
                // The file that was granted buffers owns them and the stream; another open file is
                // turned away until they are released.
                if (s.owner && s.owner != &file)
                    return EBUSY;
                // Replacing the memory would leave the caller's mappings on the old pages. The
                // order is therefore STREAMOFF, munmap of every buffer, then REQBUFS, also when
                // the count is 0.
                if (s.streaming || s.liveMappings > 0)
                    return EBUSY;
                // The old set goes before the new one is made, so when an allocation below fails
                // the camera is left without an owner.
                s.FreeBuffers();
                s.owner = nullptr;
                req.capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
                if (req.count == 0)
                    return 0;
                // The grant may be smaller than the request; the caller learns the real number
                // from req.count.
                std::uint32_t count = std::min(req.count, MaxBuffers);
                if (s.grantedBuffers != 0)
                    count = std::min(count, s.grantedBuffers);
                const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
                const std::size_t frame = std::max<std::size_t>(s.format.sizeimage, 1);
                // Each buffer starts on a page boundary because mmap offsets must be page-aligned.
                // With 4096-byte pages, a 1920 x 1080 BGR24 frame of 6220800 bytes takes 1519
                // pages, or 6221824 bytes. The minimum of 1 above keeps the stride from being
                // zero.
                const std::size_t stride = (frame + page - 1) / page * page;
                FileDescriptor memory(::memfd_create("valmo-sim-buffers", MFD_CLOEXEC));
                if (!memory.valid())
                    return ENOMEM;
                const std::size_t total = stride * count;
                // A new memfd has length 0, and touching a mapped page beyond the end of the file
                // raises SIGBUS.
                if (::ftruncate(memory.get(), static_cast<off_t>(total)) != 0)
                    return ENOMEM;
                // Shared, so that bytes written through this mapping appear in other shared
                // mappings of the same memory.
                void* map = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory.get(), 0);
                if (map == MAP_FAILED)
                    return ENOMEM;
                s.memory = std::move(memory);
                s.memoryMap = static_cast<std::uint8_t*>(map);
                s.memoryMapLength = total;
                s.bufferStride = stride;
                // Only the reported length is halved for short buffers. The stride stays whole, so
                // offsets do not move.
                s.bufferLength = s.shortBuffers ? frame / 2 : frame;
                s.buffers.assign(count, Buffer{});
                // Set last, once nothing can fail any more.
                s.owner = &file;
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
                // The offset is what the caller hands to mmap to name this buffer; with a stride
                // of 6221824, buffer 2 lies at 12443648.
                buf.m.offset = static_cast<std::uint32_t>(index * s.bufferStride);
                buf.bytesused = b.bytesused;
                buf.field = V4L2_FIELD_NONE;
                // A buffer being filled still counts as queued: it is with the driver, and the
                // caller must leave it alone.
                if (b.where == Buffer::Where::Queued || b.where == Buffer::Where::Filling)
                    buf.flags |= V4L2_BUF_FLAG_QUEUED;
                if (b.where == Buffer::Where::Done)
                    buf.flags |= V4L2_BUF_FLAG_DONE;
                return 0;
            }

            case VIDIOC_QBUF: {
                auto& buf = *static_cast<v4l2_buffer*>(argument);
                // Counts refused calls too, but not those stopped above by an unplug, a fault or a
                // null argument.
                ++s.queueCalls;
                // Also refuses the call when nobody has requested buffers, as the owner is then
                // null.
                if (s.owner != &file)
                    return EBUSY;
                if (buf.type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buf.memory != V4L2_MEMORY_MMAP
                    || buf.index >= s.buffers.size())
                    return EINVAL;
                Buffer& b = s.buffers[buf.index];
                // Only a buffer in the user's hands can be queued, so queueing the same one twice
                // fails and no index enters the queue twice. Streaming is not required: buffers
                // may be queued ahead of STREAMON.
                if (b.where != Buffer::Where::User)
                    return EINVAL;
                b.where = Buffer::Where::Queued;
                s.queued.push_back(buf.index);
                // Drops the marks left from the last dequeue, for callers that hand back the same
                // struct.
                buf.flags = (buf.flags & ~(V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_ERROR)) | V4L2_BUF_FLAG_QUEUED;
                // Wakes all waiters, since blocked DQBUF calls wait on this condition too and
                // waking a single one could pick the wrong thread.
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
                // A non-blocking descriptor gets EAGAIN at once when no frame waits; otherwise the
                // call falls through to the wait, which returns immediately if one does.
                if (s.done.empty() && (file.flags & O_NONBLOCK))
                    return EAGAIN;
                // Waiting releases the mutex, so other calls can go on meanwhile. That is why the
                // stream may stop, the camera vanish or the buffers change owner before this
                // thread resumes, and why these states are tested again below.
                s.changed.wait(lock, [&] { return !s.done.empty() || !s.streaming || s.unplugged || s.owner != &file; });
                // Checked first, so frames already filled are not handed out after an unplug.
                if (s.unplugged)
                    return ENODEV;
                if (!s.streaming || s.owner != &file)
                    return EINVAL;
                const std::uint32_t index = s.done.front();
                s.done.pop_front();
                Buffer& b = s.buffers[index];
                // The buffer now belongs to the caller until QBUF returns it.
                b.where = Buffer::Where::User;
                buf = v4l2_buffer{};
                buf.index = index;
                buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                buf.memory = V4L2_MEMORY_MMAP;
                buf.bytesused = b.bytesused;
                buf.flags = b.flags | V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
                buf.field = V4L2_FIELD_NONE;
                buf.timestamp = b.timestamp;
                buf.sequence = b.sequence;
                buf.length = static_cast<std::uint32_t>(s.bufferLength);
                buf.m.offset = static_cast<std::uint32_t>(index * s.bufferStride);
                // Brings the descriptor's readiness in line with the shortened queue; without it,
                // poll could report a frame when none is left.
                s.UpdateReady();
                return 0;
            }

            case VIDIOC_STREAMON: {
                if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                // Without any owner no buffers were requested, which is a wrong order of calls
                // (EINVAL); with another owner the device is in use (EBUSY).
                if (s.owner != &file)
                    return s.owner ? EBUSY : EINVAL;
                if (s.buffers.empty())
                    return EINVAL;
                // Repeating STREAMON is harmless. Starting again would also assign to a
                // std::thread that is still running, which terminates the program.
                if (s.streaming)
                    return 0;
                s.streaming = true;
                s.sequence = 0;
                s.producer = std::thread([this] { Produce(); });
                return 0;
            }

            case VIDIOC_STREAMOFF: {
                if (*static_cast<int*>(argument) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
                    return EINVAL;
                if (s.owner && s.owner != &file)
                    return EBUSY;
                // Allowed without an owner or a running stream. The lock object itself is passed,
                // so the callee can release the mutex while it stops the stream.
                s.StopStreaming(lock);
                return 0;
            }

            case VIDIOC_QUERYCTRL: {
                auto& query = *static_cast<v4l2_queryctrl*>(argument);
                const std::uint32_t id = query.id;
                const Control* found = nullptr;
                // Finds the smallest id above the given one, so the controls need not be sorted. A
                // caller starts with id 0 plus the flag, passes each returned id back with the
                // flag, and stops at EINVAL. Both flag bits are masked off, or they would spoil
                // the comparison.
                if (id & V4L2_CTRL_FLAG_NEXT_CTRL) {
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
                // A disabled control is still listed here with its flag, while G_CTRL, S_CTRL and
                // QUERYMENU refuse it.
                if (found->disabled)
                    query.flags |= V4L2_CTRL_FLAG_DISABLED;
                const std::uint32_t cid = found->spec.id;
                // A manual value is marked inactive while its automatic counterpart is on;
                // exposure time counts as active in manual and shutter priority modes. The mark is
                // only a hint to the caller: S_CTRL still stores a new value.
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
                // An empty name means that no item exists at this index. Menus may have such gaps,
                // so a caller scanning from minimum to maximum skips an EINVAL instead of
                // stopping.
                const char* name = MenuItemName(menu.id, menu.index);
                if (!*name)
                    return EINVAL;
                const std::uint32_t id = menu.id;
                const std::uint32_t index = menu.index;
                menu = v4l2_querymenu{};
                menu.id = id;
                menu.index = index;
                // Copies at most one byte less than the field holds; the cleared struct supplies
                // the closing zero.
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
                // A rejecting control differs from a disabled one in that G_CTRL still reads it.
                if (!c || c->disabled || c->rejects)
                    return EINVAL;
                std::int32_t value = control.value;
                if (c->spec.type == V4L2_CTRL_TYPE_MENU) {
                    // Menu values are never adjusted, because a neighbouring item would mean
                    // something else: out of range gives ERANGE, a gap EINVAL.
                    if (value < c->spec.minimum || value > c->spec.maximum)
                        return ERANGE;
                    if (!*MenuItemName(c->spec.id, value))
                        return EINVAL;
                } else {
                    value = std::clamp(value, c->spec.minimum, c->spec.maximum);
                    // Guards the division below against a step of 0.
                    const std::int32_t step = std::max(c->spec.step, 1);
                    // Rounds to the nearest step counted from the minimum. With 0 to 255 in steps
                    // of 10, 47 becomes 50, while 255 would become 260 and is brought back to 255
                    // by the next line.
                    value = c->spec.minimum + (value - c->spec.minimum + step / 2) / step * step;
                    value = std::min(value, c->spec.maximum);
                }
                c->value = value;
                // Reports the adjusted value, so the caller sees what was really stored.
                control.value = value;
                return 0;
            }
            }
            // Reached only by requests without a case above, as every case returns; ENOTTY is the
            // kernel's answer to an ioctl that a device does not know.
            return ENOTTY;
        }();
    }
    // Set after the mutex is released, so nothing done under the lock can overwrite errno.
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

}  // namespace valmo
