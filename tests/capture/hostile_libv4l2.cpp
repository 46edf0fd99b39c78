// A stand-in for libv4l2 that behaves as a hostile device, for the capture
// tests. Loaded in place of libv4l2.so.0; the environment variable
// VALMO_HOSTILE_V4L2 picks the behaviour at every call:
//   "endless"   - the format and frame-size lists ignore the index and never end;
//   "slow"      - as "endless", each list entry taking 5 ms;
//   "hugeframe" - S_FMT grants 4294967295 x 1431655766 pixels without a row
//                 length, and the buffers claim 4294967294 bytes.
// The device is /dev/null opened for reading.
#include <linux/videodev2.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

bool Mode(const char* name)
{
    const char* mode = std::getenv("VALMO_HOSTILE_V4L2");
    return mode && std::strcmp(mode, name) == 0;
}

int Fail(int error)
{
    errno = error;
    return -1;
}

}  // namespace

extern "C" {

int v4l2_open(const char*, int, ...) { return ::open("/dev/null", O_RDONLY | O_CLOEXEC); }

int v4l2_close(int fd) { return ::close(fd); }

int v4l2_ioctl(int, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const bool endless = Mode("endless") || Mode("slow");
    if (Mode("slow") && (request == VIDIOC_ENUM_FMT || request == VIDIOC_ENUM_FRAMESIZES))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    switch (request) {
    case VIDIOC_ENUM_FMT: {
        auto* format = static_cast<v4l2_fmtdesc*>(argument);
        if (!endless)
            return Fail(EINVAL);
        format->pixelformat = V4L2_PIX_FMT_BGR24;
        std::strcpy(reinterpret_cast<char*>(format->description), "24-bit BGR 8-8-8");
        return 0;  // whatever the index
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* size = static_cast<v4l2_frmsizeenum*>(argument);
        if (!endless)
            return Fail(EINVAL);
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = 640;
        size->discrete.height = 480;
        return 0;
    }
    case VIDIOC_S_FMT: {
        auto* format = static_cast<v4l2_format*>(argument);
        if (Mode("hugeframe")) {
            format->fmt.pix.width = 4294967295u;
            format->fmt.pix.height = 1431655766u;
            format->fmt.pix.bytesperline = 0;
            format->fmt.pix.sizeimage = 0;
        }
        return 0;
    }
    case VIDIOC_S_PARM:
    case VIDIOC_REQBUFS:
    case VIDIOC_QBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
        return 0;
    case VIDIOC_QUERYBUF: {
        auto* buffer = static_cast<v4l2_buffer*>(argument);
        buffer->length = Mode("hugeframe") ? 4294967294u : 4096u;
        buffer->m.offset = 0;
        return 0;
    }
    default:
        return Fail(EINVAL);  // DQBUF too: a stream ends at once
    }
}

void* v4l2_mmap(void*, std::size_t length, int, int, int, std::int64_t)
{
    // Address space only; nothing is ever read from it.
    return ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
}

int v4l2_munmap(void* address, std::size_t length) { return ::munmap(address, length); }
}
