// The simulated camera: its driver answers through the device-call table, its
// descriptor polls, and its picture shows the lamp's lines at their true
// wavelengths under the default strip, in plausible colours.
#include "capture_test_util.h"

#include "capture/sim/DemoSpectrum.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>

#include <cmath>
#include <numeric>

using capture_test::Configure;
using capture_test::RegisteredCamera;
using capture_test::WaitUntil;
using valmo::DemoPictureSettings;
using valmo::SimulatedCamera;
using valmo::SimulatedCameraOptions;

namespace {

const TDeviceCalls& Sim()
{
    return SimulatedCamera::DeviceCalls();
}

// The default strip at 1280 x 720: columns 218 .. 934, rows 235 .. 239.
constexpr int StripX = 218;
constexpr int StripY = 235;
constexpr int StripW = 717;
// The middle row is 237, the one the single-pixel checks below sample.
constexpr int StripH = 5;

// The demo's true wavelength at a strip column (its dispersion is slightly
// bent against the straight default scale 401..851 nm).
double StripNm(int column)
{
    // Strip columns count from 0 at the strip's left edge, so StripX is added first. The width is
    // fixed, which ties this to frames 1280 pixels wide.
    return valmo::DemoNmAtColumn(StripX + column, 1280);
}

// Average of the strip rows for one channel (0 blue, 1 green, 2 red).
std::vector<double> StripCurve(const std::vector<std::uint8_t>& frame, int width, int channel)
{
    // Works on frames with three bytes per pixel only. Averaging the five rows gives one value per
    // strip column, so curve[0] belongs to frame column 218.
    std::vector<double> curve(StripW, 0.0);
    for (int k = 0; k < StripW; ++k) {
        for (int y = StripY; y < StripY + StripH; ++y)
            curve[static_cast<std::size_t>(k)] += frame[(static_cast<std::size_t>(y) * width + StripX + k) * 3 + channel];
        curve[static_cast<std::size_t>(k)] /= StripH;
    }
    return curve;
}

// Strip column of the largest value within +-window nm of a wavelength.
int PeakColumn(const std::vector<double>& curve, double nm, double window)
{
    // Stays -1 when no column lies within the window. The strict comparison below keeps the
    // leftmost column when several share the largest value.
    int best = -1;
    for (int k = 0; k < StripW; ++k) {
        if (std::abs(StripNm(k) - nm) > window)
            continue;
        if (best < 0 || curve[static_cast<std::size_t>(k)] > curve[static_cast<std::size_t>(best)])
            best = k;
    }
    return best;
}

std::vector<std::uint8_t> Picture(int width = 1280, int height = 720, std::uint32_t format = V4L2_PIX_FMT_BGR24)
{
    DemoPictureSettings settings;
    settings.width = width;
    settings.height = height;
    settings.pixelFormat = format;
    return valmo::RenderDemoPicture(settings);
}

std::array<int, 3> PixelAt(const std::vector<std::uint8_t>& frame, int width, int x, int y)
{
    // Three bytes per pixel: x = 10, y = 1 at width 1280 gives (1280 + 10) * 3 = 3870. The bytes
    // come back in stored order, which is blue, green, red for BGR24.
    const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
    return {frame[at], frame[at + 1], frame[at + 2]};
}

}  // namespace

// --- the picture -----------------------------------------------------------

TEST(DemoPicture, LinesLieAtTheirTrueWavelengthsUnderTheDefaultStrip)
{
    const auto frame = Picture();
    struct Line {
        double nm;
        int channel;
    };
    // Each line in the channel that shows it best.
    for (const Line& line : {Line{404.66, 0}, Line{435.83, 0}, Line{546.07, 1}, Line{611.6, 2}}) {
        // A strip column spans about 450 / 716 = 0.63 nm, so the 1.0 nm window covers about three
        // columns and the 0.7 nm tolerance allows roughly one column of error.
        const auto curve = StripCurve(frame, 1280, line.channel);
        const int k = PeakColumn(curve, line.nm, 1.0);
        // Rejects the -1 of an empty window and also keeps k - 2 below from running off the start
        // of the curve.
        ASSERT_GE(k, 2) << line.nm;
        EXPECT_NEAR(StripNm(k), line.nm, 0.7) << line.nm;
        // A peak, not a slope: the neighbours two columns away are lower.
        EXPECT_GT(curve[static_cast<std::size_t>(k)], curve[static_cast<std::size_t>(k - 2)]) << line.nm;
        EXPECT_GT(curve[static_cast<std::size_t>(k)], curve[static_cast<std::size_t>(k + 2)]) << line.nm;
    }
    // The yellow doublet, in green plus red: both lines at their place and
    // resolved, with a dip between them.
    const auto green = StripCurve(frame, 1280, 1);
    const auto red = StripCurve(frame, 1280, 2);
    std::vector<double> yellow(green.size());
    for (std::size_t k = 0; k < yellow.size(); ++k)
        yellow[k] = green[k] + red[k];
    // The windows, 576.26..577.66 and 578.37..579.77 nm, do not overlap, so the two searches
    // cannot settle on the same column. The lines are 2.11 nm apart, a little over three columns.
    const int a = PeakColumn(yellow, 576.96, 0.7);
    const int b = PeakColumn(yellow, 579.07, 0.7);
    EXPECT_NEAR(StripNm(a), 576.96, 0.7);
    EXPECT_NEAR(StripNm(b), 579.07, 0.7);
    // At least one column must lie between the peaks; otherwise the loop below has nothing to
    // visit and dip keeps its starting value.
    ASSERT_LT(a + 1, b);
    double dip = 1e9;
    for (int k = a + 1; k < b; ++k)
        dip = std::min(dip, yellow[static_cast<std::size_t>(k)]);
    // With both peaks checked, the lower one decides: peaks of 200 and 150 need a dip below 135.
    EXPECT_LT(dip, 0.9 * yellow[static_cast<std::size_t>(a)]);
    EXPECT_LT(dip, 0.9 * yellow[static_cast<std::size_t>(b)]);
}

TEST(DemoPicture, LineColoursThroughTheThreeChannels)
{
    const auto frame = Picture();
    auto at = [&](double nm) {
        // The column of a wavelength is fractional and is rounded to the nearest pixel.
        const int x = static_cast<int>(std::lround(valmo::DemoColumnOfNm(nm, 1280)));
        return PixelAt(frame, 1280, x, 237);  // blue, green, red
    };
    const auto blue = at(435.83);
    // Ratios judge the tint whatever the brightness. The floor of 60 is needed as well, since a
    // nearly black pixel such as 1, 0, 0 would pass the ratios alone.
    EXPECT_GT(blue[0], 2 * blue[1]);
    EXPECT_GT(blue[0], 2 * blue[2]);
    EXPECT_GT(blue[0], 60);
    const auto green = at(546.07);
    EXPECT_GT(green[1], 2 * green[2]);
    EXPECT_GT(green[1], 5 * green[0]);
    EXPECT_GE(green[1], 180);
    EXPECT_LT(green[1], 255);  // not clipped at the default settings
    // 578.0 nm lies between the two lines of the doublet, so this reads the colour in the dip and
    // not at a peak.
    const auto yellow = at(578.0);
    EXPECT_GT(yellow[1], 2 * yellow[0]);
    EXPECT_GT(yellow[2], 2 * yellow[0]);
    const auto red = at(611.0);
    EXPECT_GT(red[2], 3 * red[1]);
    EXPECT_GT(red[2], 100);
    const auto cyan = at(487.0);
    EXPECT_GT(cyan[0], cyan[2]);
    EXPECT_GT(cyan[1], cyan[2]);
    const auto violet = at(404.66);
    EXPECT_GT(violet[0], violet[1]);
    EXPECT_GT(violet[2], violet[1]);
}

TEST(DemoPicture, DarkOutsideTheBand)
{
    const auto frame = Picture();
    const int x = static_cast<int>(std::lround(valmo::DemoColumnOfNm(546.07, 1280)));
    // Rows 226 and 248 are each nine rows away from the strip, so the light has to fade out within
    // that distance on both sides. The column is that of the bright green line, where any spill
    // would show most clearly.
    for (int y : {0, 200, 226, 248, 300, 719})
        EXPECT_LE(PixelAt(frame, 1280, x, y)[1], 8) << y;
    for (int y = StripY; y < StripY + StripH; ++y)
        EXPECT_GE(PixelAt(frame, 1280, x, y)[1], 180) << y;
}

TEST(DemoPicture, ScaledAtOtherSizes)
{
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1920, 1080}}) {
        const auto frame = Picture(w, h);
        // Scales the centre of row 237, not its upper edge: at height 480, 237.5 * 480 / 720 - 0.5
        // = 157.83 gives row 158, and at 1080 it gives row 356.
        const int row = static_cast<int>(std::lround((237 + 0.5) * h / 720.0 - 0.5));
        int best = 0;
        for (int x = 0; x < w; ++x)
            if (PixelAt(frame, w, x, row)[1] > PixelAt(frame, w, best, row)[1])
                best = x;
        EXPECT_NEAR(best, valmo::DemoColumnOfNm(546.07, w), 1.0) << w;
        // At width 640 a column spans about twice the wavelengths it does at 1280, some 1.3 nm, so
        // the tolerance of 1.5 nm still allows only about one column.
        EXPECT_NEAR(valmo::DemoNmAtColumn(best, w), 546.07, 1.5) << w;
        EXPECT_LE(PixelAt(frame, w, best, 0)[1], 8) << w;
    }
}

TEST(DemoPicture, ExposureGainAndBrightnessChangeTheBrightness)
{
    // The settings are taken by value, so forcing the three-byte format that PixelAt needs leaves
    // the caller's copy alone.
    auto level = [](DemoPictureSettings s, int x, int y, int channel) {
        s.pixelFormat = V4L2_PIX_FMT_BGR24;
        const auto frame = valmo::RenderDemoPicture(s);
        return PixelAt(frame, s.width, x, y)[static_cast<std::size_t>(channel)];
    };
    const int red = static_cast<int>(std::lround(valmo::DemoColumnOfNm(611.0, 1280)));
    DemoPictureSettings base;
    // The reference for the comparisons below. Each variant starts from a fresh copy of base, so
    // only one setting differs at a time.
    const int nominal = level(base, red, 237, 2);
    DemoPictureSettings longer = base;
    longer.exposure = 1.5;
    EXPECT_GT(level(longer, red, 237, 2), nominal + 30);
    DemoPictureSettings gained = base;
    gained.gain = 0.5;
    EXPECT_LT(level(gained, red, 237, 2), nominal - 30);
    DemoPictureSettings brighter = base;
    brighter.brightness = 40;
    // Pixel (5, 5) is outside the lit band, where a mere scaling of the signal would leave it
    // dark. Reaching 40 shows that brightness is added as an offset.
    EXPECT_GE(level(brighter, 5, 5, 1), 40);
    EXPECT_LE(level(base, 5, 5, 1), 8);
    DemoPictureSettings flipped = base;
    flipped.hflip = true;
    // Mirroring moves column x to 1279 - x. The rendered picture carries no noise, so the values
    // must match exactly.
    EXPECT_EQ(level(flipped, 1279 - red, 237, 2), nominal);
}

TEST(DemoPicture, OtherFormats)
{
    const auto bgr = Picture();
    const auto rgb = Picture(1280, 720, V4L2_PIX_FMT_RGB24);
    const auto grey = Picture(1280, 720, V4L2_PIX_FMT_GREY);
    ASSERT_EQ(grey.size(), 1280u * 720u);
    const int x = static_cast<int>(std::lround(valmo::DemoColumnOfNm(611.0, 1280)));
    // Byte offset for the three-byte formats. Grey has one byte per pixel, so its index further
    // down leaves out the factor of three.
    const std::size_t at = (237u * 1280u + static_cast<std::size_t>(x)) * 3u;
    EXPECT_EQ(rgb[at], bgr[at + 2]);
    EXPECT_EQ(rgb[at + 2], bgr[at]);
    EXPECT_GT(grey[237u * 1280u + static_cast<std::size_t>(x)], 20);
}

// --- the driver through its table ------------------------------------------

TEST(SimulatedCamera, RegistryAndOpenFaults)
{
    RegisteredCamera cam;
    const int fd = Sim().open(cam.path().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    const int second = Sim().open(cam.path().c_str(), O_RDWR);
    ASSERT_GE(second, 0);
    EXPECT_EQ(cam->OpenDescriptors(), 2);
    // Asks the kernel about the descriptor itself; the mask drops status flags other than the
    // access mode.
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_EQ(Sim().close(second), 0);
    EXPECT_EQ(Sim().close(second), -1);
    EXPECT_EQ(errno, EBADF);

    for (int error : {EBUSY, EACCES, ENOENT}) {
        // errno is cleared after the fault is set, so the value checked can only come from this
        // open.
        cam->SetOpenError(error);
        errno = 0;
        EXPECT_EQ(Sim().open(cam.path().c_str(), O_RDWR), -1);
        EXPECT_EQ(errno, error);
    }
    // The last injected error was ENOENT, the same code an unregistered path gives. Without
    // clearing it, the next check could not tell the two apart.
    cam->ClearFaults();
    SimulatedCamera::Unregister(cam.path());
    EXPECT_EQ(Sim().open(cam.path().c_str(), O_RDWR), -1);
    EXPECT_EQ(errno, ENOENT);
    // A descriptor opened before keeps working.
    v4l2_capability cap{};
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_EQ(Sim().close(fd), 0);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

TEST(SimulatedCamera, FormatRateAndBufferNegotiation)
{
    RegisteredCamera cam;
    const int fd = Sim().open(cam.path().c_str(), O_RDWR);
    ASSERT_GE(fd, 0);

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 700;
    fmt.fmt.pix.height = 500;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_MJPEG;  // not offered: the first format instead
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
    EXPECT_EQ(fmt.fmt.pix.width, 640u);
    EXPECT_EQ(fmt.fmt.pix.height, 480u);
    EXPECT_EQ(fmt.fmt.pix.pixelformat, V4L2_PIX_FMT_BGR24);
    EXPECT_EQ(fmt.fmt.pix.bytesperline, 640u * 3u);
    EXPECT_EQ(fmt.fmt.pix.sizeimage, 640u * 480u * 3u);

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The driver answers in the same struct: 12 frames per second are asked for and 10 come back.
    parm.parm.capture.timeperframe = {1, 12};
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_S_PARM, &parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 10u);

    v4l2_requestbuffers req{};
    req.count = 4;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_USERPTR;
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_REQBUFS, &req), -1);
    req.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    EXPECT_EQ(req.count, 4u);

    // A second descriptor may query but not take the buffers or the format.
    const int other = Sim().open(cam.path().c_str(), O_RDWR);
    // fmt now holds the values the driver itself settled on, so this refusal comes from the first
    // descriptor holding the buffers and not from a bad format.
    EXPECT_EQ(Sim().ioctl(other, VIDIOC_S_FMT, &fmt), -1);
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(Sim().ioctl(other, VIDIOC_REQBUFS, &req), -1);
    EXPECT_EQ(errno, EBUSY);
    Sim().close(other);

    v4l2_buffer buf{};
    buf.index = 0;
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    // QUERYBUF fills in the length and the offset that mmap needs. It also shows that closing the
    // other descriptor left this one's buffers in place.
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_QUERYBUF, &buf), 0);
    EXPECT_EQ(buf.length, 640u * 480u * 3u);
    void* map = Sim().mmap(nullptr, buf.length, PROT_READ, MAP_SHARED, fd, buf.m.offset);
    ASSERT_NE(map, MAP_FAILED);
    EXPECT_EQ(cam->LiveMappings(), 1);
    EXPECT_EQ(Sim().mmap(nullptr, buf.length, PROT_READ, MAP_PRIVATE, fd, buf.m.offset), MAP_FAILED);
    // Buffers cannot be freed while mapped; unknown addresses are refused.
    req.count = 0;
    // In V4L2 a count of 0 asks for the buffers to be freed. The same request succeeds below once
    // the mapping is gone.
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_REQBUFS, &req), -1);
    EXPECT_EQ(errno, EBUSY);
    int local = 0;
    EXPECT_EQ(Sim().munmap(&local, sizeof local), -1);
    EXPECT_EQ(Sim().munmap(map, buf.length), 0);
    EXPECT_EQ(cam->LiveMappings(), 0);
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_REQBUFS, &req), 0);

    EXPECT_EQ(Sim().ioctl(fd, 0x12345678UL, &buf), -1);
    EXPECT_EQ(errno, ENOTTY);
    Sim().close(fd);
}

TEST(SimulatedCamera, ControlsLikeAUsbWebcam)
{
    RegisteredCamera cam;
    const int fd = Sim().open(cam.path().c_str(), O_RDWR);
    std::vector<std::uint32_t> ids;
    v4l2_queryctrl q{};
    // With this flag the driver returns the first control whose id is above the one given, so
    // starting from 0 walks through them all until the call fails.
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL;
    while (Sim().ioctl(fd, VIDIOC_QUERYCTRL, &q) == 0) {
        ids.push_back(q.id);
        // Taken before q is wiped, since the id just returned is where the next step starts.
        // Wiping keeps fields of one control from leaking into the next query.
        const std::uint32_t next = q.id | V4L2_CTRL_FLAG_NEXT_CTRL;
        q = v4l2_queryctrl{};
        q.id = next;
    }
    EXPECT_THAT(ids, ::testing::ElementsAre(
                         V4L2_CID_BRIGHTNESS, V4L2_CID_CONTRAST, V4L2_CID_SATURATION, V4L2_CID_HUE,
                         V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_GAMMA, V4L2_CID_AUTOGAIN, V4L2_CID_GAIN,
                         V4L2_CID_HFLIP, V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
                         V4L2_CID_SHARPNESS, V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_EXPOSURE_AUTO,
                         V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CID_EXPOSURE_AUTO_PRIORITY));

    // White temperature is inactive while automatic white balance is on.
    q = v4l2_queryctrl{};
    q.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_QUERYCTRL, &q), 0);
    EXPECT_TRUE(q.flags & V4L2_CTRL_FLAG_INACTIVE);
    EXPECT_EQ(q.default_value, 4600);

    v4l2_control c{V4L2_CID_BRIGHTNESS, 500};
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_S_CTRL, &c), 0);
    EXPECT_EQ(c.value, 64);  // clamped
    // A menu value out of range is refused with ERANGE, unlike the brightness above, which is
    // pulled back to its limit and reported in c.value.
    c = {V4L2_CID_EXPOSURE_AUTO, 5};
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_S_CTRL, &c), -1);
    EXPECT_EQ(errno, ERANGE);
    c = {V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY};
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_S_CTRL, &c), 0);
    v4l2_querymenu m{};
    m.id = V4L2_CID_POWER_LINE_FREQUENCY;
    m.index = 1;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_QUERYMENU, &m), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(m.name), "50 Hz");
    c = {V4L2_CID_FOCUS_ABSOLUTE, 1};
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_G_CTRL, &c), -1);
    Sim().close(fd);
}

TEST(SimulatedCamera, DescriptorPollsReadableWhenAFrameWaits)
{
    RegisteredCamera cam;
    // The component serves only to open the descriptor. Format, buffers and streaming are then
    // driven by hand through the table, without mapping the buffers, as no pixel is read here.
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.OpenHandle();
    const int fd = vid.Handle();
    ASSERT_GE(fd, 0);

    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = 640;
    fmt.fmt.pix.height = 480;
    fmt.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_S_FMT, &fmt), 0);
    v4l2_requestbuffers req{};
    req.count = 2;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_REQBUFS, &req), 0);
    for (std::uint32_t i = 0; i < 2; ++i) {
        v4l2_buffer buf{};
        buf.index = i;
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        ASSERT_EQ(Sim().ioctl(fd, VIDIOC_QBUF, &buf), 0);
    }
    pollfd p{fd, POLLIN, 0};
    // A timeout of 0 returns at once. Both buffers are queued by now, so only the missing STREAMON
    // keeps the descriptor from becoming readable.
    EXPECT_EQ(::poll(&p, 1, 0), 0);  // nothing before streaming
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_STREAMON, &type), 0);
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_TRUE(p.revents & POLLIN);

    v4l2_buffer buf{};
    buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buf.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(Sim().ioctl(fd, VIDIOC_DQBUF, &buf), 0);
    EXPECT_EQ(buf.bytesused, 640u * 480u * 3u);
    EXPECT_LT(buf.index, 2u);

    // A stalled camera never becomes readable: the wait times out.
    cam->SetStall(true);
    v4l2_buffer again{};
    again.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    again.memory = V4L2_MEMORY_MMAP;
    int drained = 0;  // only a buffer filled before the stall may come
    // Two buffers were queued and one was taken without being queued back, so at most one can
    // still come out. The limit of 3 ends the loop even if frames keep arriving.
    while (drained < 3 && ::poll(&p, 1, 150) == 1) {
        ASSERT_EQ(Sim().ioctl(fd, VIDIOC_DQBUF, &again), 0);
        ++drained;
    }
    EXPECT_LE(drained, 1);
    EXPECT_EQ(::poll(&p, 1, 150), 0);

    // Unplugged: readable at once, and the dequeue reports ENODEV.
    cam->Unplug();
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
    EXPECT_EQ(Sim().ioctl(fd, VIDIOC_DQBUF, &again), -1);
    EXPECT_EQ(errno, ENODEV);
    vid.CloseHandle();
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

TEST(SimulatedCamera, StreamedFramesCarryThePictureAndNoise)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath(), 640, 480);
    std::vector<std::vector<std::uint8_t>> frames;
    vid.OnFrame = [&](TVideo4L2* s, const std::uint8_t* p) {
        // Copied in the callback so that two frames can be compared with each other after
        // streaming has stopped.
        frames.emplace_back(p, p + static_cast<std::size_t>(s->Width()) * s->Height() * 3);
    };
    vid.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return frames.size() >= 2; }));
    vid.SetActive(false);

    // Size and format must match the stream, because the loop below compares the two pictures byte
    // by byte.
    DemoPictureSettings settings;
    settings.width = 640;
    settings.height = 480;
    settings.pixelFormat = V4L2_PIX_FMT_BGR24;
    const auto clean = valmo::RenderDemoPicture(settings);
    double sum = 0;
    std::size_t differing = 0;
    for (std::size_t i = 0; i < clean.size(); ++i) {
        const int d = frames[0][i] - clean[i];
        sum += std::abs(d);
        // Counts the bytes that changed between two streamed frames, which shows that the noise
        // varies from frame to frame. Of 921600 bytes, more than 92160 must differ.
        differing += frames[0][i] != frames[1][i];
    }
    EXPECT_LT(sum / clean.size(), 3.0);            // the same picture ...
    EXPECT_GT(differing, clean.size() / 10);        // ... with a little noise
}

TEST(SimulatedCamera, ControlsChangeTheStreamedPicture)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    const int x = static_cast<int>(std::lround(valmo::DemoColumnOfNm(611.0, 1280)));
    // -1 means no frame has arrived yet, as a pixel byte is 0..255.
    int red = -1;
    vid.OnFrame = [&](TVideo4L2*, const std::uint8_t* p) { red = p[(237u * 1280u + static_cast<unsigned>(x)) * 3u + 2]; };
    vid.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return red >= 0; }));
    const int nominal = red;
    vid.SetFeature(V4L2_CID_GAIN, 25);  // twice the signal
    // Waits for a later frame instead of checking the next one, since a frame filled before the
    // change may still be delivered.
    EXPECT_TRUE(WaitUntil([&] { return red > nominal + 60; }));
    // Gain goes back first, so that the drop below nominal comes from the exposure alone; a
    // nominal value of 120 has to fall under 60.
    vid.SetFeature(V4L2_CID_GAIN, 0);
    vid.SetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, 40);
    EXPECT_TRUE(WaitUntil([&] { return red < nominal / 2; }));
    vid.SetActive(false);
}
