// The simulated camera as a USB webcam: YUYV and MJPEG with the size and
// interval lists of a UVC camera, its metadata node, and bad frames. Read
// here straight from the simulated driver, without libv4l2
// (webcam_route_tests.cpp puts libv4l2 in between).
#include "capture_test_util.h"

#include "capture/sim/DemoSpectrum.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>

#include <cerrno>
#include <cmath>

using capture_test::RegisteredCamera;
using valmo::FrameFault;
using valmo::SimulatedCamera;

namespace {

// Hands out the simulator's own call table, so a test can talk to the driver directly and see its
// raw return values and errno.
const TDeviceCalls& Sim()
{
    return SimulatedCamera::DeviceCalls();
}

// Opens the device with OpenHandle instead of SetActive, so the listing is read without starting a
// capture. A camera with nothing to list for this kind leaves the text empty.
std::string Query(const std::string& path, int kind)
{
    TVideo4L2 vid;
    vid.SetDevice(QString::fromStdString(path));
    vid.OpenHandle();
    std::string text;
    vid.QueryDeviceInfo(text, kind);
    vid.CloseHandle();
    return text;
}

// Streams from the driver with two buffers and hands out filled frames.
class RawStream {
public:
    // Follows the order V4L2 demands: the format first, because it decides the buffer size, then
    // request, query, map and queue the buffers, and streaming last. The checks are EXPECT because
    // gtest's ASSERT cannot be used in a constructor.
    RawStream(const std::string& path, std::uint32_t format, std::uint32_t width, std::uint32_t height)
    {
        fd_ = Sim().open(path.c_str(), O_RDWR);
        EXPECT_GE(fd_, 0);
        v4l2_format fmt{};
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        fmt.fmt.pix.width = width;
        fmt.fmt.pix.height = height;
        fmt.fmt.pix.pixelformat = format;
        EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_S_FMT, &fmt), 0);
        // S_FMT writes the granted format back into fmt, so pix holds the driver's answer,
        // including sizeimage, and not the request.
        pix = fmt.fmt.pix;
        v4l2_requestbuffers req{};
        req.count = 2;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_REQBUFS, &req), 0);
        for (std::uint32_t i = 0; i < 2; ++i) {
            v4l2_buffer buf = Buffer(i);
            EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_QUERYBUF, &buf), 0);
            // One length serves both buffers, also when the destructor unmaps them, so it relies
            // on the driver giving them equal sizes.
            length_ = buf.length;
            maps_[i] = Sim().mmap(nullptr, length_, PROT_READ, MAP_SHARED, fd_, buf.m.offset);
            EXPECT_NE(maps_[i], MAP_FAILED);
            EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_QBUF, &buf), 0);
        }
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_STREAMON, &type), 0);
    }
    // Unmaps before closing the descriptor and skips entries still at MAP_FAILED, so a constructor
    // that failed halfway is cleaned up too.
    ~RawStream()
    {
        for (void* map : maps_)
            if (map != MAP_FAILED)
                Sim().munmap(map, length_);
        Sim().close(fd_);
    }

    // The next frame's bytes (bytesused of them).
    std::vector<std::uint8_t> Next()
    {
        // The index 0 is only a start value: DQBUF overwrites it with the index of the filled
        // buffer, which then picks the mapping.
        v4l2_buffer buf = Buffer(0);
        EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_DQBUF, &buf), 0);
        const auto* data = static_cast<const std::uint8_t*>(maps_[buf.index]);
        // The bytes are copied before the buffer is queued again, since the driver may refill it
        // from then on. With bytesused 0 the vector is empty.
        std::vector<std::uint8_t> frame(data, data + buf.bytesused);
        EXPECT_EQ(Sim().ioctl(fd_, VIDIOC_QBUF, &buf), 0);
        return frame;
    }

    v4l2_pix_format pix{};

private:
    static v4l2_buffer Buffer(std::uint32_t index)
    {
        v4l2_buffer buf{};
        buf.index = index;
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        return buf;
    }
    int fd_ = -1;
    void* maps_[2] = {MAP_FAILED, MAP_FAILED};
    std::size_t length_ = 0;
};

// Looks only at the start marker FF D8 and the end marker FF D9 and decodes nothing. The size test
// comes first, so an empty frame gives false without being indexed.
bool IsJpeg(const std::vector<std::uint8_t>& frame)
{
    return frame.size() > 4 && frame[0] == 0xFF && frame[1] == 0xD8 && frame[frame.size() - 2] == 0xFF
        && frame.back() == 0xD9;
}

}  // namespace

TEST(SimulatedWebcam, SizesAndIntervalsOfAUvcCamera)
{
    // sizeLines builds one size entry with its rates. For YUYV at 1280x720 with {10, 5} it gives
    // "YUYV 4:2:2 1 1280 720 * " and then the lines "  @ 1 1 10" and "  @ 1 1 5". The space before
    // the first line break is part of the expected text.
    RegisteredCamera cam(valmo::WebcamOptions());
    auto sizeLines = [](const std::string& name, int w, int h, std::initializer_list<int> rates) {
        std::string text = name + " 1 " + std::to_string(w) + " " + std::to_string(h) + " * \n";
        for (int r : rates)
            text += "  @ 1 1 " + std::to_string(r) + "\n";
        return text;
    };
    EXPECT_EQ(Query(cam.path(), 5),
              sizeLines("Motion-JPEG", 640, 480, {30, 25, 20, 15, 10, 5})
                  + sizeLines("Motion-JPEG", 1280, 720, {30, 25, 20, 15, 10, 5})
                  + sizeLines("Motion-JPEG", 1920, 1080, {30, 25, 20, 15, 10, 5})
                  + sizeLines("YUYV 4:2:2", 640, 480, {30, 25, 20, 15, 10, 5})
                  + sizeLines("YUYV 4:2:2", 1280, 720, {10, 5}));
    // Without libv4l2 there is no BGR24 to list.
    EXPECT_EQ(Query(cam.path(), 4), "");

    // The granted rate is the nearest one offered at the negotiated size.
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 1280;
    fmt.fmt.pix.height = 720;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
    ASSERT_EQ(Sim().ioctl(vid.Handle(), VIDIOC_S_FMT, &fmt), 0);
    // YUYV takes two bytes per pixel, so a row of 1280 pixels has 2560 bytes.
    EXPECT_EQ(fmt.fmt.pix.bytesperline, 2560u);
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // Asks for 30 frames per second where YUYV at 1280x720 offers only 10 and 5, so 10 is granted.
    parm.parm.capture.timeperframe = {1, 30};
    ASSERT_EQ(Sim().ioctl(vid.Handle(), VIDIOC_S_PARM, &parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 10u);
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;
    ASSERT_EQ(Sim().ioctl(vid.Handle(), VIDIOC_S_FMT, &fmt), 0);
    EXPECT_EQ(fmt.fmt.pix.bytesperline, 0u);  // compressed: no rows
    // The previous call left the granted 1/10 in parm, so the request has to be written again.
    // MJPEG offers 30 at this size and gets it.
    parm.parm.capture.timeperframe = {1, 30};
    ASSERT_EQ(Sim().ioctl(vid.Handle(), VIDIOC_S_PARM, &parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 30u);
    vid.CloseHandle();
}

TEST(SimulatedWebcam, MetadataNodeOffersNoVideo)
{
    RegisteredCamera cam(valmo::MetadataNodeOptions("Webcam"));
    const int fd = Sim().open(cam.path().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    v4l2_capability cap{};
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    // Compares the whole capability word, so a video capture bit next to the metadata bit would
    // fail the test.
    EXPECT_EQ(cap.device_caps, static_cast<std::uint32_t>(V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING));
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_ENUM_FMT, &desc), -1);
    desc.type = V4L2_BUF_TYPE_META_CAPTURE;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_ENUM_FMT, &desc), 0);
    EXPECT_EQ(desc.pixelformat, static_cast<std::uint32_t>(V4L2_META_FMT_UVC));
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_S_FMT, &fmt), -1);
    EXPECT_EQ(errno, EINVAL);
    Sim().close(fd);
    EXPECT_EQ(Query(cam.path(), 4), "");
}

TEST(SimulatedWebcam, YuyvFramesCarryThePicture)
{
    RegisteredCamera cam(valmo::WebcamOptions({V4L2_PIX_FMT_YUYV}));
    RawStream stream(cam.path(), V4L2_PIX_FMT_YUYV, 640, 480);
    const auto frame = stream.Next();
    ASSERT_EQ(frame.size(), 640u * 480u * 2u);
    valmo::DemoPictureSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.pixelFormat = V4L2_PIX_FMT_BGR24;
    const auto clean = valmo::RenderDemoPicture(settings);
    // Luma of every pixel against the noise-free picture's (full range).
    double sum = 0.0;
    // In YUYV the luma is every second byte, while the reference has three bytes per pixel in the
    // order blue, green, red. Pixel 1 therefore compares frame[2] with clean[3] to clean[5].
    for (std::size_t i = 0; i < 640u * 480u; ++i) {
        const double y = 0.299 * clean[i * 3 + 2] + 0.587 * clean[i * 3 + 1] + 0.114 * clean[i * 3];
        sum += std::abs(frame[i * 2] - y);
    }
    // The limit applies to the mean absolute difference per pixel, which leaves room for noise and
    // rounding but not for a shifted or wrongly scaled picture.
    EXPECT_LT(sum / (640.0 * 480.0), 1.5);
}

TEST(SimulatedWebcam, MjpegFramesAreFreshJpegsWithMovingNoise)
{
    RegisteredCamera cam(valmo::WebcamOptions({V4L2_PIX_FMT_MJPEG}));
    RawStream stream(cam.path(), V4L2_PIX_FMT_MJPEG, 1280, 720);
    // For a compressed format sizeimage is the room for one frame, here 1843200 bytes; the real
    // JPEG must stay below it.
    EXPECT_EQ(stream.pix.sizeimage, 1280u * 720u * 2u);
    const auto first = stream.Next();
    const auto second = stream.Next();
    EXPECT_TRUE(IsJpeg(first));
    EXPECT_TRUE(IsJpeg(second));
    EXPECT_LT(first.size(), stream.pix.sizeimage);
    EXPECT_NE(first, second);
}

TEST(SimulatedWebcam, BadFramesThenGoodOnes)
{
    RegisteredCamera cam(valmo::WebcamOptions({V4L2_PIX_FMT_MJPEG}));
    RawStream stream(cam.path(), V4L2_PIX_FMT_MJPEG, 640, 480);
    // The size of an undisturbed frame is the yardstick for the truncated one below.
    const std::size_t good = stream.Next().size();
    ASSERT_GT(good, 1000u);

    cam->InjectFrameFault(FrameFault::Empty, 1);
    // A frame filled before the fault may still come first.
    auto frame = stream.Next();
    if (!frame.empty())
        frame = stream.Next();
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(IsJpeg(stream.Next()));

    cam->InjectFrameFault(FrameFault::Corrupt, 3);
    // BadFramesSent also counts the empty frame from above, so three corrupt ones bring it to 1 +
    // 3 = 4. The loop stops at that count, when a bad frame may still be unread, so two seen here
    // are enough.
    int corrupt = 0;
    for (int i = 0; i < 6 && cam->BadFramesSent() < 4; ++i)
        corrupt += !IsJpeg(stream.Next());
    EXPECT_GE(corrupt, 2);
    EXPECT_EQ(cam->BadFramesSent(), 4u);

    cam->InjectFrameFault(FrameFault::Truncated, 1);
    bool truncated = false;
    for (int i = 0; i < 4 && !truncated; ++i) {
        const auto f = stream.Next();
        // A truncated frame keeps its JPEG start but has between a quarter and three quarters of
        // the normal size: with good = 4000, from 1001 to 2999 bytes. The size tests run before
        // f[0] and f[1] are read, which protects them from an empty frame.
        truncated = f.size() < good * 3 / 4 && f.size() > good / 4 && f[0] == 0xFF && f[1] == 0xD8;
    }
    EXPECT_TRUE(truncated);
    // The second frame is fetched only if the first is no JPEG, so one leftover bad frame is
    // tolerated.
    EXPECT_TRUE(IsJpeg(stream.Next()) || IsJpeg(stream.Next()));
}
