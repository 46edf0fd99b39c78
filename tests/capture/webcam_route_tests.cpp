// YUYV and MJPEG webcams through the real libv4l2: the simulated driver sits
// below libv4l2 as a kernel device does (support/libv4l2_route.h), libv4l2
// lists its emulated BGR24 sizes, converts every frame and maps its own
// buffers; the component sees only BGR24.
#include "capture_test_util.h"
#include "support/libv4l2_route.h"

#include "capture/sim/DemoSpectrum.h"

#include <dirent.h>

#include <cmath>
#include <sstream>

using namespace valmo;
using namespace capture_test;

namespace {

int OpenDescriptorsOfProcess()
{
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

std::string Kind4(const std::string& path)
{
    TVideo4L2 query;
    query.SetUseLibV4l(true);
    query.SetDevice(QString::fromStdString(path));
    query.OpenHandle();
    std::string text;
    query.QueryDeviceInfo(text, 4);
    query.CloseHandle();
    return text;
}

// Blue, green and red means of the five rows around the lamp's band, per
// column, as the frame handler averages its strip.
using StripMeans = std::vector<std::array<double, 3>>;

int BandTop(int height)
{
    return static_cast<int>(std::lround(DemoBandCentreRow * height / DemoReferenceHeight)) - 2;
}

void AddStrip(StripMeans& sums, const std::uint8_t* bgr, int width, int height)
{
    sums.resize(static_cast<std::size_t>(width));
    const int top = BandTop(height);
    for (int y = top; y < top + 5; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                sums[static_cast<std::size_t>(x)][static_cast<std::size_t>(c)]
                    += bgr[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3
                           + static_cast<std::size_t>(c)] / 5.0;
}

// The strip of the noise-free BGR24 picture the camera draws every frame from.
StripMeans TrueStrip(int width, int height)
{
    DemoPictureSettings settings;
    settings.width = width;
    settings.height = height;
    settings.pixelFormat = V4L2_PIX_FMT_BGR24;
    const auto picture = RenderDemoPicture(settings);
    StripMeans strip;
    AddStrip(strip, picture.data(), width, height);
    return strip;
}

struct StripError {
    double rms = 0.0;        // over every column and channel
    double worst = 0.0;      // the largest of one channel in one column
    double worstMean = 0.0;  // the largest of the mean of the three channels
};

StripError Compare(const StripMeans& a, const StripMeans& b)
{
    StripError e;
    double sum = 0.0;
    for (std::size_t x = 0; x < a.size() && x < b.size(); ++x)
        for (int c = 0; c < 3; ++c) {
            const double d = std::abs(a[x][static_cast<std::size_t>(c)] - b[x][static_cast<std::size_t>(c)]);
            sum += d * d;
            e.worst = std::max(e.worst, d);
        }
    for (std::size_t x = 0; x < a.size() && x < b.size(); ++x)
        e.worstMean = std::max(e.worstMean, std::abs(a[x][0] + a[x][1] + a[x][2] - b[x][0] - b[x][1] - b[x][2]) / 3.0);
    e.rms = std::sqrt(sum / (3.0 * static_cast<double>(a.size())));
    return e;
}

std::string FourCc(std::uint32_t code)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i)
        text[static_cast<std::size_t>(i)] = static_cast<char>((code >> (8 * i)) & 0xFF);
    return text;
}

// A webcam served below libv4l2 at a path of the running test.
class RoutedWebcam {
public:
    explicit RoutedWebcam(std::uint32_t format)
        : camera_(std::make_shared<SimulatedCamera>(WebcamOptions({format}))),
          route_("/dev/valmo-route-" + std::to_string(++serial_), camera_)
    {
    }
    const std::string& path() const { return route_.path(); }
    QString qpath() const { return QString::fromStdString(route_.path()); }
    SimulatedCamera* operator->() const { return camera_.get(); }

private:
    static inline int serial_ = 0;
    std::shared_ptr<SimulatedCamera> camera_;
    route_test::Libv4l2Route route_;
};

// A connected component that sums the strips of the frames it receives.
struct Capture {
    explicit Capture(const RoutedWebcam& webcam, int width, int height, int rate = 10)
    {
        vid.SetUseLibV4l(true);
        Configure(vid, webcam.qpath(), width, height, rate);
        vid.OnFrame = [this](TVideo4L2* sender, const std::uint8_t* frame) {
            ++frames;
            if (frames > 1 && summed < 4) {  // the first frame may still be settling
                AddStrip(sums, frame, sender->Width(), sender->Height());
                ++summed;
            }
        };
    }
    StripMeans Mean() const
    {
        StripMeans mean = sums;
        for (auto& column : mean)
            for (double& v : column)
                v /= std::max(summed, 1);
        return mean;
    }

    TVideo4L2 vid;
    StripMeans sums;
    int frames = 0;
    int summed = 0;
};

struct WebcamCase {
    std::uint32_t format;
    int width;
    int height;
    std::vector<std::string> sizes;  // the emulated BGR24 sizes, in order
    // Codec error allowed, in levels: small over the whole strip, larger at
    // the sharp lines, whose colour 4:2:2 chroma spreads over two columns.
    double rms;
    double worst;
    double worstMean;
};

std::ostream& operator<<(std::ostream& out, const WebcamCase& c)
{
    return out << FourCc(c.format) << " " << c.width << "x" << c.height;
}

}  // namespace

class WebcamRouteTest : public ::testing::TestWithParam<WebcamCase> {
protected:
    void SetUp() override { ASSERT_TRUE(route_test::RouteActive()) << "syscall() is not exported"; }
};

TEST_P(WebcamRouteTest, ListedConnectsConvertsAndDisconnectsCleanly)
{
    const WebcamCase& c = GetParam();
    const int descriptorsBefore = OpenDescriptorsOfProcess();
    RoutedWebcam webcam(c.format);

    // Listed with the BGR24 sizes libv4l2 emulates from the camera's own.
    std::string listing;
    for (const auto& size : c.sizes)
        listing += "BGR3 - " + size + "\n";
    EXPECT_EQ(Kind4(webcam.path()), listing);
    EXPECT_EQ(webcam->OpenDescriptors(), 0);

    {
        Capture capture(webcam, c.width, c.height);
        capture.vid.SetActive(true);
        ASSERT_GE(capture.vid.Handle(), 0);
        EXPECT_EQ(capture.vid.Width(), c.width);
        EXPECT_EQ(capture.vid.Height(), c.height);
        // Below libv4l2 the camera streams in its own format.
        EXPECT_EQ(webcam->Format().pixelformat, c.format);
        EXPECT_EQ(webcam->LiveMappings(), 4);
        ASSERT_TRUE(WaitUntil([&] { return capture.summed >= 4; }, 10000)) << capture.frames << " frames";

        const StripError error = Compare(capture.Mean(), TrueStrip(c.width, c.height));
        EXPECT_LE(error.rms, c.rms);
        EXPECT_LE(error.worst, c.worst);
        EXPECT_LE(error.worstMean, c.worstMean);

        capture.vid.SetActive(false);
        EXPECT_EQ(capture.vid.Handle(), -1);
        EXPECT_EQ(webcam->OpenDescriptors(), 0);
        EXPECT_EQ(webcam->LiveMappings(), 0);
        EXPECT_FALSE(webcam->Streaming());
    }
    EXPECT_EQ(OpenDescriptorsOfProcess(), descriptorsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, WebcamRouteTest,
    // At 640 x 480 the lamp's lines are narrowest, so 4:2:2 chroma spreads
    // them most.
    ::testing::Values(WebcamCase{V4L2_PIX_FMT_YUYV, 640, 480, {"640×480", "1280×720"}, 3.0, 48.0, 12.0},
                      WebcamCase{V4L2_PIX_FMT_YUYV, 1280, 720, {"640×480", "1280×720"}, 1.75, 40.0, 12.0},
                      WebcamCase{V4L2_PIX_FMT_MJPEG, 1280, 720, {"640×480", "1280×720", "1920×1080"}, 1.75, 40.0, 12.0},
                      WebcamCase{V4L2_PIX_FMT_MJPEG, 1920, 1080, {"640×480", "1280×720", "1920×1080"}, 1.75, 40.0, 12.0}));

// ---------------------------------------------------------------------------
// Bad frames and a camera that is gone

namespace {

struct FaultCase {
    std::uint32_t format;
    FrameFault fault;
    int count;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c)
{
    static const char* const names[] = {"Corrupt", "Truncated", "Empty"};
    return out << FourCc(c.format) << " " << names[static_cast<int>(c.fault)] << " x" << c.count;
}

}  // namespace

class WebcamFaultTest : public ::testing::TestWithParam<FaultCase> {
protected:
    void SetUp() override { ASSERT_TRUE(route_test::RouteActive()) << "syscall() is not exported"; }
};

TEST_P(WebcamFaultTest, BadFramesAreDroppedAndCaptureGoesOn)
{
    const FaultCase& c = GetParam();
    RoutedWebcam webcam(c.format);
    const StripMeans truth = TrueStrip(640, 480);
    TVideo4L2 vid;
    vid.SetUseLibV4l(true);
    Configure(vid, webcam.qpath(), 640, 480, 30);
    int frames = 0;
    int wrong = 0;
    vid.OnFrame = [&](TVideo4L2* sender, const std::uint8_t* frame) {
        ++frames;
        StripMeans strip;
        AddStrip(strip, frame, sender->Width(), sender->Height());
        if (Compare(strip, truth).rms > 4.0)
            ++wrong;
    };
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    ASSERT_TRUE(WaitUntil([&] { return frames >= 3; }));

    webcam->InjectFrameFault(c.fault, c.count);
    ASSERT_TRUE(WaitUntil([&] { return webcam->BadFramesSent() == static_cast<std::uint64_t>(c.count); }));
    const int before = frames;
    EXPECT_TRUE(WaitUntil([&] { return frames >= before + 5; })) << "capture ended after the bad frames";
    EXPECT_TRUE(vid.CaptureThreadRunning());
    // No bad picture reaches the frame handler.
    EXPECT_EQ(wrong, 0);

    vid.SetActive(false);
    EXPECT_EQ(webcam->OpenDescriptors(), 0);
    EXPECT_EQ(webcam->LiveMappings(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, WebcamFaultTest,
                         ::testing::Values(FaultCase{V4L2_PIX_FMT_MJPEG, FrameFault::Corrupt, 1},
                                           FaultCase{V4L2_PIX_FMT_MJPEG, FrameFault::Truncated, 1},
                                           FaultCase{V4L2_PIX_FMT_MJPEG, FrameFault::Empty, 1},
                                           FaultCase{V4L2_PIX_FMT_MJPEG, FrameFault::Corrupt, 8},
                                           FaultCase{V4L2_PIX_FMT_YUYV, FrameFault::Truncated, 1},
                                           FaultCase{V4L2_PIX_FMT_YUYV, FrameFault::Empty, 1},
                                           FaultCase{V4L2_PIX_FMT_YUYV, FrameFault::Truncated, 8}));

TEST(WebcamRoute, UnpluggedCameraEndsCaptureAndReleasesEverything)
{
    ASSERT_TRUE(route_test::RouteActive());
    const int descriptorsBefore = OpenDescriptorsOfProcess();
    {
        RoutedWebcam webcam(V4L2_PIX_FMT_MJPEG);
        TVideo4L2 vid;
        vid.SetUseLibV4l(true);
        Configure(vid, webcam.qpath(), 640, 480, 30);
        int frames = 0;
        vid.OnFrame = [&](TVideo4L2*, const std::uint8_t*) { ++frames; };
        vid.SetActive(true);
        ASSERT_GE(vid.Handle(), 0);
        ASSERT_TRUE(WaitUntil([&] { return frames >= 2; }));

        webcam->Unplug();
        // The capture thread ends by itself; the camera window's watchdog then
        // counts down as for any camera that stopped delivering.
        ASSERT_TRUE(WaitUntil([&] { return !vid.CaptureThreadRunning(); }));
        EXPECT_TRUE(vid.Active());
        const auto start = std::chrono::steady_clock::now();
        vid.SetActive(false);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_EQ(vid.Handle(), -1);
        EXPECT_EQ(webcam->OpenDescriptors(), 0);
        EXPECT_EQ(webcam->LiveMappings(), 0);
        // A new connection fails as for a missing device node.
        TVideo4L2 again;
        again.SetUseLibV4l(true);
        Configure(again, webcam.qpath(), 640, 480, 30);
        EXPECT_THROW(again.SetActive(true), EVideo4L2Error);
    }
    EXPECT_EQ(OpenDescriptorsOfProcess(), descriptorsBefore);
}
