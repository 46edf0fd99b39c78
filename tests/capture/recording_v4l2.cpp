// A stand-in for libv4l2 that records every call the capture component makes
// through its device-call table and passes it on to another table (the
// simulated camera's), under the path given. Loaded by the component in place
// of libv4l2.so.0; the test reaches the same loaded copy through dlopen.
#include "capture/DeviceCalls.h"

#include <linux/videodev2.h>

#include <cstdarg>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>

namespace {

std::mutex mutex;
// A deque keeps existing elements in place when push_back adds more, so the c_str() pointer handed
// out by recording_v4l2_entry survives later recordings. A vector would move its strings when it
// grows.
std::deque<std::string> entries;
// Null until recording_v4l2_attach has run. The calls below use it without a check, so attaching
// has to come before the first device call.
const TDeviceCalls* target = nullptr;
std::string realPath;

void Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back(line);
}

std::string FourCc(std::uint32_t code)
{
    std::string s;
    // The lowest byte is the first character: BGR24 is 0x33524742, which gives 0x42 'B', 0x47 'G',
    // 0x52 'R', 0x33 '3', hence "BGR3".
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((code >> (8 * i)) & 0xFF);
    return s;
}

// The request code alone decides what argument is cast to. The text holds what the struct contains
// at the time of the call, so v4l2_ioctl builds it before the driver can write its answer there.
std::string Describe(unsigned long request, void* argument)
{
    char buf[160];
    switch (request) {
    case VIDIOC_S_FMT: {
        const auto* f = static_cast<const v4l2_format*>(argument);
        std::snprintf(buf, sizeof buf, "S_FMT type=%u %ux%u %s field=%u", f->type, f->fmt.pix.width,
                      f->fmt.pix.height, FourCc(f->fmt.pix.pixelformat).c_str(), f->fmt.pix.field);
        return buf;
    }
    case VIDIOC_S_PARM: {
        const auto* p = static_cast<const v4l2_streamparm*>(argument);
        std::snprintf(buf, sizeof buf, "S_PARM type=%u %u/%u", p->type, p->parm.capture.timeperframe.numerator,
                      p->parm.capture.timeperframe.denominator);
        return buf;
    }
    case VIDIOC_REQBUFS: {
        const auto* r = static_cast<const v4l2_requestbuffers*>(argument);
        std::snprintf(buf, sizeof buf, "REQBUFS count=%u type=%u memory=%u", r->count, r->type, r->memory);
        return buf;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF: {
        const auto* b = static_cast<const v4l2_buffer*>(argument);
        const char* name = request == VIDIOC_QUERYBUF ? "QUERYBUF" : request == VIDIOC_QBUF ? "QBUF" : "DQBUF";
        // The index of a dequeued buffer is the driver's answer and not yet known here, so it is
        // left out.
        if (request == VIDIOC_DQBUF)
            std::snprintf(buf, sizeof buf, "%s type=%u memory=%u", name, b->type, b->memory);
        else
            std::snprintf(buf, sizeof buf, "%s index=%u type=%u memory=%u", name, b->index, b->type, b->memory);
        return buf;
    }
    case VIDIOC_S_CTRL: {
        const auto* c = static_cast<const v4l2_control*>(argument);
        std::snprintf(buf, sizeof buf, "S_CTRL %08X=%d", c->id, c->value);
        return buf;
    }
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        std::snprintf(buf, sizeof buf, "%s type=%d", request == VIDIOC_STREAMON ? "STREAMON" : "STREAMOFF",
                      *static_cast<const int*>(argument));
        return buf;
    default:
        std::snprintf(buf, sizeof buf, "IOCTL %08lX", request);
        return buf;
    }
}

// The driver-private Bayer controls: answered here, the stand-in driver has
// no such controls.
bool IsBayerControl(unsigned long request, void* argument)
{
    // Only for S_CTRL does argument point to a v4l2_control, so the request is checked before the
    // id is read.
    if (request != VIDIOC_S_CTRL)
        return false;
    const std::uint32_t id = static_cast<const v4l2_control*>(argument)->id;
    return id == V4L2_CID_PRIVATE_BASE + 14 || id == V4L2_CID_PRIVATE_BASE + 15;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void recording_v4l2_attach(const TDeviceCalls* calls, const char* path)
{
    std::lock_guard<std::mutex> lock(mutex);
    // Only the pointer is kept, so the table must outlive the recording, while the path is copied.
    // Clearing the entries starts a new log and ends the life of texts handed out earlier.
    target = calls;
    realPath = path;
    entries.clear();
}

__attribute__((visibility("default"))) int recording_v4l2_count()
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(entries.size());
}

// Entries are never removed while attached, so the text stays valid.
__attribute__((visibility("default"))) const char* recording_v4l2_entry(int i)
{
    std::lock_guard<std::mutex> lock(mutex);
    // An index outside the log throws std::out_of_range; a negative one turns into a huge size_t
    // and fails the same check.
    return entries.at(static_cast<std::size_t>(i)).c_str();
}

// The caller's path is ignored and realPath opened instead, so a component configured with an
// unknown device name still reaches the attached camera.
__attribute__((visibility("default"))) int v4l2_open(const char*, int flags, ...)
{
    Record(std::string("open flags=") + (flags == O_RDWR ? "O_RDWR" : std::to_string(flags)));
    return target->open(realPath.c_str(), flags);
}

__attribute__((visibility("default"))) int v4l2_close(int fd)
{
    Record("close");
    return target->close(fd);
}

__attribute__((visibility("default"))) int v4l2_ioctl(int fd, unsigned long request, ...)
{
    va_list ap;
    va_start(ap, request);
    void* argument = va_arg(ap, void*);
    va_end(ap);
    // Described before the call because the driver answers in the same struct: a request for
    // 700x500 may come back as 640x480, and the log has to show what was asked.
    std::string line = Describe(request, argument);
    if (IsBayerControl(request, argument)) {
        Record(line);
        return 0;
    }
    const int result = target->ioctl(fd, request, argument);
    // The offset exists only after a successful query. It is added to the line so that a later
    // mmap entry can be matched to its buffer.
    if (request == VIDIOC_QUERYBUF && result >= 0)
        line += " -> offset=" + std::to_string(static_cast<const v4l2_buffer*>(argument)->m.offset);
    Record(line);
    return result;
}

__attribute__((visibility("default"))) void* v4l2_mmap(void* address, std::size_t length, int protection, int flags,
                                                       int fd, std::int64_t offset)
{
    char buf[160];
    // Exact comparison: PROT_READ | PROT_WRITE is logged as "other". The entry is written before
    // the call is passed on, so a refused mapping appears too.
    std::snprintf(buf, sizeof buf, "mmap prot=%s flags=%s offset=%lld", protection == PROT_READ ? "READ" : "other",
                  flags == MAP_SHARED ? "SHARED" : "other", static_cast<long long>(offset));
    Record(buf);
    return target->mmap(address, length, protection, flags, fd, offset);
}

__attribute__((visibility("default"))) int v4l2_munmap(void* address, std::size_t length)
{
    Record("munmap");
    return target->munmap(address, length);
}

}  // extern "C"
