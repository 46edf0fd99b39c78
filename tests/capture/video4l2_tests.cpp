// The capture component against the simulated camera: properties and their
// reopen rule, activation and its failures, the capture thread's hand-over,
// deactivation, the feature calls and libv4l2.
#include "capture_test_util.h"

#include "capture/sim/DemoSpectrum.h"

#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <functional>

using capture_test::Configure;
using capture_test::RegisteredCamera;
using capture_test::RunEventsFor;
using capture_test::WaitUntil;
using valmo::SimulatedCamera;

namespace {

// The count includes the entries "." and ".." and the descriptor that opendir itself holds. Only
// the difference between two calls means something. It is 0 if the directory cannot be opened.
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

// Counts frames and checks that each arrives on the GUI thread.
struct FrameCounter {
    int frames = 0;
    bool wrongThread = false;
    TVideo4L2* sender = nullptr;
    const std::uint8_t* last = nullptr;

    // The returned function keeps a pointer to this counter, so the counter must stay in place and
    // outlive the component that calls it.
    TVideo4L2FrameEvent Handler()
    {
        return [this](TVideo4L2* s, const std::uint8_t* frame) {
            ++frames;
            sender = s;
            last = frame;
            // Only ever set to true, so a single frame on another thread stays visible however
            // many correct ones follow.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                wrongThread = true;
        };
    }
};

// Asks the simulated camera and not the component, so a leaked descriptor or mapping shows up even
// when the component already reports itself closed.
void ExpectNothingLeft(const SimulatedCamera& camera)
{
    EXPECT_EQ(camera.OpenDescriptors(), 0);
    EXPECT_EQ(camera.LiveMappings(), 0);
    EXPECT_FALSE(camera.Streaming());
}

}  // namespace

// --- construction and the pixel format table -------------------------------

TEST(Video4L2, ConstructionValues)
{
    TVideo4L2 vid;
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_TRUE(vid.Device().isEmpty());
    EXPECT_EQ(vid.Width(), 0);
    EXPECT_EQ(vid.Height(), 0);
    EXPECT_EQ(vid.FrameRate(), 25);
    EXPECT_FALSE(vid.BayerMode());
    EXPECT_EQ(vid.PixelFormat(), uvcpf_YUYV);
    EXPECT_FALSE(vid.UseLibV4l());
    EXPECT_FALSE(vid.OnFrame);
    EXPECT_EQ(vid.Log, nullptr);
    EXPECT_TRUE(vid.Controls.empty());
    EXPECT_FALSE(vid.HasCaptureThread());
    // Comparing function pointers shows that a new component uses the system calls until libv4l2
    // is selected.
    EXPECT_EQ(vid.DeviceCalls().open, PlainDeviceCalls().open);
    EXPECT_EQ(vid.DeviceCalls().ioctl, PlainDeviceCalls().ioctl);
}

TEST(Video4L2, PixelFormatCodes)
{
    // The position in this list is the numeric value of TUVCPixelFormat, so the order must match
    // the enumeration. A new format needs its code at the same position here.
    const char* codes[UVCPixelFormatCount] = {"RGB1", "RGBO", "RGBP", "RGBQ", "RGBR", "BGR3", "RGB3", "BGR4",
                                              "RGB4", "GREY", "YVU9", "YV12", "YUYV", "UYVY", "422P", "411P",
                                              "Y41P", "NV12", "NV21", "YUV9", "YU12", "YYUV", "HI24", "BA81",
                                              "MJPG", "JPEG", "dvsd", "MPEG", "WNVA", "S910"};
    for (int i = 0; i < UVCPixelFormatCount; ++i) {
        const char* c = codes[i];
        EXPECT_EQ(UVCPixelFormatCode(static_cast<TUVCPixelFormat>(i)), v4l2_fourcc(c[0], c[1], c[2], c[3])) << c;
    }
    EXPECT_EQ(UVCPixelFormatCode(uvcpf_BGR24), V4L2_PIX_FMT_BGR24);
    // The list covers the values 0 to 29, so 30 is the first one outside it and must give code 0
    // instead of reading past a table.
    EXPECT_EQ(UVCPixelFormatCode(static_cast<TUVCPixelFormat>(30)), 0u);
}

// --- streaming -------------------------------------------------------------

TEST(Video4L2, StreamsFramesToTheGuiThread)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    // 1000x700 is not a size this camera offers, so the test can tell the negotiated size from the
    // requested one.
    Configure(vid, cam.qpath(), 1000, 700);
    vid.SetActive(true);
    ASSERT_TRUE(vid.Active());
    ASSERT_GE(vid.Handle(), 0);
    EXPECT_TRUE(vid.HasCaptureThread());
    // The driver's nearest size replaces the request.
    EXPECT_EQ(vid.Width(), 1280);
    EXPECT_EQ(vid.Height(), 720);
    EXPECT_EQ(cam->TimePerFrame().denominator, 30u);

    FrameCounter counter;
    std::vector<std::uint8_t> frame;
    // The handler copies the picture during the call, because the camera can refill the buffer
    // after it has gone back. Each call makes a new counting function, but all of them update the
    // same counter.
    vid.OnFrame = [&](TVideo4L2* s, const std::uint8_t* p) {
        counter.Handler()(s, p);
        frame.assign(p, p + 1280 * 720 * 3);
    };
    ASSERT_TRUE(WaitUntil([&] { return counter.frames >= 3; }));
    EXPECT_FALSE(counter.wrongThread);
    EXPECT_EQ(counter.sender, &vid);

    // The frame is the lamp: the mercury green line is green at its column.
    const int x = static_cast<int>(std::lround(valmo::DemoColumnOfNm(546.07, 1280)));
    // Byte offset of column x in row 237, with 1280 pixels per row and three bytes per pixel: row
    // 237 starts at byte 910080. The bytes are blue, green, red, so at is blue and at + 1 is
    // green.
    const std::size_t at = (237u * 1280u + static_cast<std::size_t>(x)) * 3u;
    EXPECT_GT(frame[at + 1], 150);
    EXPECT_GT(frame[at + 1], frame[at] + 100);
    // Byte 30 is the blue value of pixel 10 in the top row, far from the green line.
    EXPECT_LT(frame[10 * 3], 20);  // the dark frame

    vid.SetActive(false);
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_FALSE(vid.HasCaptureThread());
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, UnassignedOnFrameKeepsTheStreamRunning)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    // Taken after activation, so the buffers queued during set-up are not counted among the six
    // that follow. With four buffers, six more calls mean that some buffer went round more than
    // once.
    const auto queued = cam->QueueCalls();
    // Every buffer comes back: more frames than buffers pass through.
    ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= queued + 6; }));
    vid.SetActive(false);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, OnFrameAssignedLaterTakesEffectFromTheNextFrame)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    // Set-up queues four buffers, so the sixth call proves that frames were already being returned
    // before a handler was assigned.
    ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= 6; }));
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    ASSERT_TRUE(WaitUntil([&] { return counter.frames >= 1; }));
    // Frame calls run on this thread and only while events are processed, so no frame can slip in
    // between clearing the handler and reading the count.
    vid.OnFrame = nullptr;
    const int seen = counter.frames;
    const auto queued = cam->QueueCalls();
    ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= queued + 3; }));
    EXPECT_EQ(counter.frames, seen);
    vid.SetActive(false);
}

TEST(Video4L2, DeactivationRunsAFrameCallAlreadyWaiting)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    // No GUI events are processed: the capture thread dequeues a buffer and
    // waits in the hand-over.
    ASSERT_TRUE(WaitUntil([&] { return cam->BuffersWithUser() >= 1; }, 5000, false));
    // The dequeued frame's call is still waiting for this thread to process events, so the handler
    // has not run yet.
    EXPECT_EQ(counter.frames, 0);
    // Deactivation has to run the waiting call itself. Otherwise the capture thread would wait for
    // the GUI thread while the GUI thread waits for the capture thread.
    vid.SetActive(false);
    // Exactly one call: the pending frame is delivered, and no further one follows during the
    // shutdown.
    EXPECT_EQ(counter.frames, 1);
    EXPECT_FALSE(counter.wrongThread);
    EXPECT_EQ(vid.Handle(), -1);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, ActiveWrittenDuringTheDeactivationWaitIsIgnored)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    // The wait that follows processes no events, so the capture thread is held in its hand-over
    // and the later deactivation really has something to wait for.
    vid.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return cam->BuffersWithUser() >= 1; }, 5000, false));
    // Queued now, so it runs inside the wait below.
    bool ran = false;
    // Posted while no events are processed, so the function stays queued until the outer
    // SetActive(false) handles events. Both writes inside it then arrive in the middle of a
    // deactivation; if the second one took effect, the device would be open again at the end.
    QMetaObject::invokeMethod(
        &vid,
        [&] {
            ran = true;
            vid.SetActive(false);
            vid.SetActive(true);
        },
        Qt::QueuedConnection);
    vid.SetActive(false);
    // Without this check the test would also pass if the posted function never ran during the
    // wait.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, DestructionStopsCaptureAndClosesTheDevice)
{
    RegisteredCamera cam;
    // Declared outside the inner block, because the component's destructor still delivers the
    // waiting frame and the handler writes into this counter.
    FrameCounter counter;
    {
        TVideo4L2 vid;
        Configure(vid, cam.qpath());
        vid.OnFrame = counter.Handler();
        vid.SetActive(true);
        ASSERT_TRUE(WaitUntil([&] { return cam->BuffersWithUser() >= 1; }, 5000, false));
    }
    // The one frame that was waiting is delivered by the destructor, as with an explicit
    // deactivation.
    EXPECT_EQ(counter.frames, 1);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, AThrowingFrameHandlerEndsTheCapture)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    int calls = 0;
    // The exception ends the capture thread but does not close the device. The component stays
    // active with a valid handle until SetActive(false), and the handler is not called a second
    // time.
    vid.OnFrame = [&](TVideo4L2*, const std::uint8_t*) {
        ++calls;
        throw std::runtime_error("handler failed");
    };
    vid.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return !vid.CaptureThreadRunning(); }));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(vid.Active());
    EXPECT_GE(vid.Handle(), 0);
    vid.SetActive(false);
    ExpectNothingLeft(*cam);
}

// --- properties and the reopen rule ----------------------------------------

TEST(Video4L2, SameValueDoesNotReopen)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    ASSERT_EQ(cam->OpenCalls(), 1u);
    // These are the values the component already has after Configure, so none of the setters may
    // close and open the device. The open count of 1 proves it, where a valid handle alone would
    // not.
    vid.SetDevice(cam.qpath());
    vid.SetFrameRate(30);
    vid.SetBayerMode(false);
    vid.SetPixelFormat(uvcpf_BGR24);
    vid.SetActive(true);
    EXPECT_EQ(cam->OpenCalls(), 1u);
    EXPECT_TRUE(vid.Active());
    EXPECT_GE(vid.Handle(), 0);
}

TEST(Video4L2, ChangedValueReopensAnActiveComponent)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    ASSERT_EQ(cam->OpenCalls(), 1u);

    // Each changed property costs one close and one open, so the camera's open count goes from 1
    // to 2 here and to 3 with the pixel format.
    vid.SetFrameRate(15);
    EXPECT_EQ(cam->OpenCalls(), 2u);
    EXPECT_TRUE(vid.Active());
    EXPECT_GE(vid.Handle(), 0);
    EXPECT_EQ(cam->TimePerFrame().denominator, 15u);

    vid.SetPixelFormat(uvcpf_RGB24);
    EXPECT_EQ(cam->OpenCalls(), 3u);
    EXPECT_EQ(cam->Format().pixelformat, V4L2_PIX_FMT_RGB24);
    EXPECT_GE(vid.Handle(), 0);

    // A second camera under another path shows that a device change releases the old camera
    // completely before the check and streams from the new one.
    RegisteredCamera other({}, "-other");
    vid.SetDevice(other.qpath());
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    EXPECT_EQ(other->OpenDescriptors(), 1);
    EXPECT_TRUE(other->Streaming());

    // Bayer mode asks for two private controls the camera lacks: the reopen
    // ends in a swallowed set-up failure.
    QStringList log;
    // Set before the change to Bayer mode, because the log is the only place where the reason of a
    // swallowed failure appears.
    vid.Log = &log;
    vid.SetBayerMode(true);
    // Active true together with Handle -1 is the sign of a failed set-up.
    EXPECT_TRUE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_THAT(log, ::testing::ElementsAre("Could not set feature 0800000E to value 1"));
    ExpectNothingLeft(*other);
}

TEST(Video4L2, ChangedValueLeavesAnInactiveComponentInactive)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetFrameRate(10);
    vid.SetPixelFormat(uvcpf_GREY);
    vid.SetBayerMode(true);
    // The new path names no registered camera. As the component is inactive, the value is only
    // stored and no failed open is raised.
    vid.SetDevice(cam.qpath() + "x");
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(cam->OpenCalls(), 0u);
}

TEST(Video4L2, SizeWrittenWhileActiveWaitsForTheNextActivation)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath(), 640, 480);
    vid.SetActive(true);
    ASSERT_EQ(vid.Width(), 640);
    // Unlike the other properties, width and height do not reopen an active component. The driver
    // stays at 640 until the next activation.
    vid.SetWidth(1920);
    vid.SetHeight(1080);
    EXPECT_EQ(cam->OpenCalls(), 1u);
    EXPECT_EQ(cam->Format().width, 640u);
    vid.SetActive(false);
    vid.SetActive(true);
    EXPECT_EQ(cam->Format().width, 1920u);
    EXPECT_EQ(vid.Width(), 1920);
    EXPECT_EQ(vid.Height(), 1080);

    // A driver that chooses another size: both properties follow it.
    vid.SetActive(false);
    // The camera now answers a request with 320x240, so Width and Height must change from
    // 1920x1080 to what the driver granted.
    cam->SetSubstituteSize(320, 240);
    vid.SetActive(true);
    EXPECT_GE(vid.Handle(), 0);
    EXPECT_EQ(vid.Width(), 320);
    EXPECT_EQ(vid.Height(), 240);
}

// --- failed opens ----------------------------------------------------------

TEST(Video4L2, MissingDeviceRaisesAndStaysInactive)
{
    TVideo4L2 vid;
    Configure(vid, "/dev/valmo-no-such-device");
    try {
        vid.SetActive(true);
        // Reached only if SetActive returns normally, which would mean that the missing device
        // went unnoticed.
        FAIL() << "no exception";
    } catch (const EVideo4L2Error& e) {
        EXPECT_EQ(std::string(e.what()), "could not open video device /dev/valmo-no-such-device");
        EXPECT_EQ(e.Text(), "could not open video device /dev/valmo-no-such-device");
    }
    // A failed open leaves Active false, whereas a failure in the later set-up leaves it true with
    // Handle -1.
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
}

// The parameter is the errno value with which the camera refuses to open.
class OpenFaultTest : public ::testing::TestWithParam<int> {};

TEST_P(OpenFaultTest, RaisesTheOpenText)
{
    RegisteredCamera cam;
    cam->SetOpenError(GetParam());
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    // The inner catch checks the message and throws the exception again, so that EXPECT_THROW can
    // still check its type.
    EXPECT_THROW(
        {
            try {
                vid.SetActive(true);
            } catch (const EVideo4L2Error& e) {
                EXPECT_EQ(e.Text(), "could not open video device " + cam.qpath());
                throw;
            }
        },
        EVideo4L2Error);
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    ExpectNothingLeft(*cam);
}

// Missing, busy and forbidden devices all lead to the same message; the errno value does not
// appear in it.
INSTANTIATE_TEST_SUITE_P(Errors, OpenFaultTest, ::testing::Values(ENOENT, EBUSY, EACCES));

// --- set-up faults: swallowed, recognised by Handle -1 ----------------------

struct SetUpFault {
    // Used as the suffix of the test name, so it may hold only letters, digits and underscores.
    const char* name;
    // Runs before the component is activated, so the fault is in place when set-up begins.
    std::function<void(SimulatedCamera&)> inject;
    bool bayer;
    // The one line expected in the log. It tells which step of the set-up failed.
    const char* text;
};

class SetUpFaultTest : public ::testing::TestWithParam<SetUpFault> {};

TEST_P(SetUpFaultTest, LeavesHandleMinusOneAndNothingOpen)
{
    const SetUpFault& fault = GetParam();
    RegisteredCamera cam;
    fault.inject(*cam);
    TVideo4L2 vid;
    QStringList log;
    vid.Log = &log;
    Configure(vid, cam.qpath());
    vid.SetBayerMode(fault.bayer);
    FrameCounter counter;
    vid.OnFrame = counter.Handler();

    // Must return without an exception: failures after a successful open are written to the log
    // and everything acquired so far is released.
    vid.SetActive(true);
    EXPECT_TRUE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_FALSE(vid.HasCaptureThread());
    // Exactly one line is expected, so the clean-up after the failure must not add messages of its
    // own.
    EXPECT_THAT(log, ::testing::ElementsAre(QString::fromUtf8(fault.text)));
    ExpectNothingLeft(*cam);
    EXPECT_EQ(counter.frames, 0);

    // Deactivation only clears the flag.
    vid.SetActive(false);
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    // The count of 1 shows that neither the failure nor the deactivation tried to open the device
    // again.
    EXPECT_EQ(cam->OpenCalls(), 1u);
}

// Where FailIoctl has a third argument, it is the number of calls that succeed first: 2 makes the
// third query or queue call fail, just as SetMmapFailAfter(3) hits the fourth mapping. These late
// faults matter because buffers already mapped must be released. With two buffers granted the
// request itself succeeds, and set-up fails on querying a buffer beyond them. The Bayer case
// injects nothing, since the camera lacks that control anyway.
INSTANTIATE_TEST_SUITE_P(
    Faults, SetUpFaultTest,
    ::testing::Values(
        SetUpFault{"FormatRejected", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_S_FMT, EINVAL); }, false,
                   "could not set video format"},
        SetUpFault{"FrameRateRejected", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_S_PARM, EINVAL); }, false,
                   "could not set desired frame rate"},
        SetUpFault{"BuffersRefused", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_REQBUFS, ENOMEM); }, false,
                   "could not set up video buffers"},
        SetUpFault{"FirstQueryFails", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_QUERYBUF, EINVAL); }, false,
                   "Could not query video buffer"},
        SetUpFault{"ThirdQueryFails", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_QUERYBUF, EINVAL, 2); }, false,
                   "Could not query video buffer"},
        SetUpFault{"TwoBuffersGranted", [](SimulatedCamera& c) { c.SetGrantedBuffers(2); }, false,
                   "Could not query video buffer"},
        SetUpFault{"FirstMmapFails", [](SimulatedCamera& c) { c.SetMmapFailAfter(0); }, false,
                   "Could not mmap video buffer"},
        SetUpFault{"FourthMmapFails", [](SimulatedCamera& c) { c.SetMmapFailAfter(3); }, false,
                   "Could not mmap video buffer"},
        SetUpFault{"ThirdQueueFails", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_QBUF, EINVAL, 2); }, false,
                   "Could not queue video buffer"},
        SetUpFault{"BayerControlMissing", [](SimulatedCamera&) {}, true, "Could not set feature 0800000E to value 1"},
        SetUpFault{"StreamOnFails", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_STREAMON, EIO); }, false,
                   "Could not start streaming"},
        SetUpFault{"OtherPixelFormat",
                   [](SimulatedCamera& c) { c.SetSubstitutePixelFormat(V4L2_PIX_FMT_YUYV); }, false,
                   "device returned another pixel format"},
        SetUpFault{"PaddedRows", [](SimulatedCamera& c) { c.SetRowPadding(64); }, false,
                   "device returned padded video rows"},
        SetUpFault{"ShortBuffers", [](SimulatedCamera& c) { c.SetShortBuffers(true); }, false,
                   "Video buffer too small for one frame"}),
    [](const ::testing::TestParamInfo<SetUpFault>& info) { return std::string(info.param.name); });

TEST(Video4L2, SetUpFailureWithoutLogIsSilent)
{
    RegisteredCamera cam;
    // No log is assigned, so the failure can be recognised only by Handle -1 while Active is true.
    cam->FailIoctl(VIDIOC_S_PARM, EINVAL);
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    EXPECT_NO_THROW(vid.SetActive(true));
    EXPECT_TRUE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    ExpectNothingLeft(*cam);
}

// --- faults while streaming ------------------------------------------------

struct StreamFault {
    const char* name;
    std::function<void(SimulatedCamera&)> inject;
    bool captureEnds;      // the capture thread leaves its loop by itself
    // Read only when captureEnds is false. If both are false, the thread keeps cycling buffers but
    // drops their frames.
    bool framesContinue;   // OnFrame keeps being called
};

class StreamFaultTest : public ::testing::TestWithParam<StreamFault> {};

TEST_P(StreamFaultTest, CaptureReactsAndDeactivationReturns)
{
    const StreamFault& fault = GetParam();
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    // Waits for a first frame, so that the fault hits a running stream and not the set-up.
    ASSERT_TRUE(WaitUntil([&] { return counter.frames >= 1; }));

    fault.inject(*cam);
    const int before = counter.frames;
    if (fault.captureEnds) {
        ASSERT_TRUE(WaitUntil([&] { return !vid.CaptureThreadRunning(); }));
        // The loop ended at once: no further dequeue attempts.
        const auto dequeues = cam->DequeueCalls();
        // Gives a thread that was still retrying 50 ms to show itself through a higher dequeue
        // count.
        RunEventsFor(50);
        EXPECT_EQ(cam->DequeueCalls(), dequeues);
        EXPECT_TRUE(vid.Active());
        EXPECT_GE(vid.Handle(), 0);
    } else if (fault.framesContinue) {
        // Three more frames, so that one already on its way when the fault was injected cannot
        // pass for a recovery.
        EXPECT_TRUE(WaitUntil([&] { return counter.frames >= before + 3; }));
        EXPECT_TRUE(vid.CaptureThreadRunning());
    } else {
        // Buffers filled before the fault may still arrive; after them the
        // buffers keep cycling, but none reaches OnFrame.
        const auto queued = cam->QueueCalls();
        // One call more than there are buffers, so every buffer that was filled before the fault
        // has come back by then.
        ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= queued + TVideo4L2::BufferCount + 1; }));
        const int flushed = counter.frames;
        EXPECT_LE(flushed, before + TVideo4L2::BufferCount);
        const auto requeued = cam->QueueCalls();
        ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= requeued + 4; }));
        // At least four more buffers went round without a call to the handler, so the bad frames
        // are dropped and not merely delayed.
        EXPECT_EQ(counter.frames, flushed);
        EXPECT_TRUE(vid.CaptureThreadRunning());
    }

    const auto start = std::chrono::steady_clock::now();
    // The time limit shows that deactivation does not hang, whether the capture thread has already
    // ended or is still waiting for a frame.
    vid.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_FALSE(counter.wrongThread);
    ExpectNothingLeft(*cam);
}

// In the FailIoctl calls the last two numbers are the calls that succeed first and the calls that
// then fail; without them the fault is permanent. A single EIO on dequeue costs one frame, but a
// lasting one ends the capture. EAGAIN and EINTR three times in a row are survived, while a buffer
// that cannot be queued again ends the loop.
INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFaultTest,
    ::testing::Values(
        StreamFault{"Unplugged", [](SimulatedCamera& c) { c.Unplug(); }, true, false},
        StreamFault{"DequeueFailsForGood", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_DQBUF, EIO); }, true, false},
        // A failed dequeue of one bad frame drops it; capture goes on.
        StreamFault{"DequeueFailsOnce", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_DQBUF, EIO, 0, 1); }, false,
                    true},
        StreamFault{"RequeueFails", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_QBUF, EINVAL); }, true, false},
        StreamFault{"DequeueAgain", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_DQBUF, EAGAIN, 0, 3); }, false,
                    true},
        StreamFault{"DequeueInterrupted", [](SimulatedCamera& c) { c.FailIoctl(VIDIOC_DQBUF, EINTR, 0, 3); },
                    false, true},
        StreamFault{"NoBytesUsed", [](SimulatedCamera& c) { c.SetZeroBytesUsed(true); }, false, false},
        StreamFault{"ErrorFlag", [](SimulatedCamera& c) { c.SetErrorFlag(true); }, false, false}),
    [](const ::testing::TestParamInfo<StreamFault>& info) { return std::string(info.param.name); });

TEST(Video4L2, StalledCameraNeitherSpinsNorHoldsDeactivation)
{
    RegisteredCamera cam;
    // Set before activation, so the camera never delivers a single frame in this test.
    cam->SetStall(true);
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    // Longer than the capture thread's poll time-out (three frame periods,
    // at least 100 ms): it waits again instead of dequeuing.
    RunEventsFor(250);
    EXPECT_EQ(counter.frames, 0);
    // At 30 frames per second three periods are 100 ms, so 250 ms cover at least two time-outs. A
    // count of 0 shows that a time-out leads back to waiting and not to a dequeue.
    EXPECT_EQ(cam->DequeueCalls(), 0u);
    EXPECT_TRUE(vid.CaptureThreadRunning());

    const auto start = std::chrono::steady_clock::now();
    vid.SetActive(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, DeactivationAfterUnplugReturnsAndReleasesEverything)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    // Four calls come from set-up, so the fifth means that at least one frame has passed through
    // before the camera is unplugged.
    ASSERT_TRUE(WaitUntil([&] { return cam->QueueCalls() >= 5; }));
    cam->Unplug();
    ASSERT_TRUE(WaitUntil([&] { return !vid.CaptureThreadRunning(); }));
    // The thread has ended, but the four buffers stay mapped: releasing them is left to the
    // deactivation.
    EXPECT_EQ(cam->LiveMappings(), 4);
    vid.SetActive(false);
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_EQ(cam->LiveMappings(), 0);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

// --- features --------------------------------------------------------------

TEST(Video4L2, FeatureCallsOnAClosedComponent)
{
    TVideo4L2 vid;
    // Without an open device reading gives 0 and SetFeature does nothing, both without an
    // exception. Only the result of TrySetFeature tells the caller that nothing was set.
    EXPECT_EQ(vid.GetFeature(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_FALSE(vid.TrySetFeature(V4L2_CID_BRIGHTNESS, 3));
    EXPECT_NO_THROW(vid.SetFeature(V4L2_CID_BRIGHTNESS, 3));
}

TEST(Video4L2, FeatureCallsOnAnOpenDevice)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    // Opens the device without activating the component; the feature calls need the handle but no
    // running stream.
    vid.OpenHandle();
    ASSERT_GE(vid.Handle(), 0);
    EXPECT_EQ(vid.GetFeature(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(vid.GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE), 157);
    vid.SetFeature(V4L2_CID_BRIGHTNESS, -20);
    // Checked at the camera as well as through GetFeature, so a value merely remembered by the
    // component would not pass.
    EXPECT_EQ(cam->ControlValue(V4L2_CID_BRIGHTNESS), -20);
    EXPECT_EQ(vid.GetFeature(V4L2_CID_BRIGHTNESS), -20);
    EXPECT_TRUE(vid.TrySetFeature(V4L2_CID_GAIN, 40));
    EXPECT_EQ(cam->ControlValue(V4L2_CID_GAIN), 40);
    // A menu value the camera does not offer.
    EXPECT_FALSE(vid.TrySetFeature(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_AUTO));
    vid.CloseHandle();
    EXPECT_EQ(vid.Handle(), -1);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, FeatureFailuresRaiseTheirTexts)
{
    RegisteredCamera cam;
    // The two faults differ: a disabled control can be neither read nor written, while a rejecting
    // one refuses only the write.
    cam->SetControlDisabled(V4L2_CID_GAMMA, true);
    cam->SetControlRejects(V4L2_CID_BRIGHTNESS, true);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();

    // Returns a fixed text when nothing is thrown, so a missing exception shows up as a readable
    // mismatch.
    auto textOf = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const EVideo4L2Error& e) {
            return e.what();
        }
        return "no exception";
    };
    // The message gives the control's number as eight hexadecimal digits, while the value in the
    // set messages is decimal with its sign.
    EXPECT_EQ(textOf([&] { vid.GetFeature(V4L2_CID_GAMMA); }), "Could not get feature 00980910");
    EXPECT_EQ(textOf([&] { vid.GetFeature(0x0800000A); }), "Could not get feature 0800000A");
    EXPECT_EQ(textOf([&] { vid.SetFeature(V4L2_CID_BRIGHTNESS, -5); }),
              "Could not set feature 00980900 to value -5");
    EXPECT_EQ(textOf([&] { vid.SetFeature(V4L2_CID_GAMMA, 120); }), "Could not set feature 00980910 to value 120");
    EXPECT_FALSE(vid.TrySetFeature(V4L2_CID_BRIGHTNESS, 1));
    // Both refused writes must leave the camera's value at its initial 0.
    EXPECT_EQ(cam->ControlValue(V4L2_CID_BRIGHTNESS), 0);
}

TEST(Video4L2, FeatureCallsWhileStreaming)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    vid.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return counter.frames >= 1; }));
    // Called on the GUI thread while the capture thread uses the same descriptor; the frames
    // counted afterwards show that the stream survives it.
    vid.SetFeature(V4L2_CID_EXPOSURE_ABSOLUTE, 300);
    EXPECT_EQ(vid.GetFeature(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
    const int seen = counter.frames;
    EXPECT_TRUE(WaitUntil([&] { return counter.frames >= seen + 2; }));
    vid.SetActive(false);
}

// --- libv4l2 ---------------------------------------------------------------

TEST(Video4L2, LoadsTheRealLibV4l2)
{
    // Taken before the inner block, so the comparison at the end runs after the component has been
    // destroyed and its library released.
    const int descriptors = OpenDescriptorsOfProcess();
    {
        TVideo4L2 vid;
        vid.SetUseLibV4l(true);
        ASSERT_TRUE(vid.UseLibV4l());
        const TDeviceCalls& lib = vid.DeviceCalls();
        EXPECT_NE(lib.open, PlainDeviceCalls().open);
        EXPECT_NE(lib.close, PlainDeviceCalls().close);
        EXPECT_NE(lib.ioctl, PlainDeviceCalls().ioctl);
        EXPECT_NE(lib.mmap, PlainDeviceCalls().mmap);
        EXPECT_NE(lib.munmap, PlainDeviceCalls().munmap);
        // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in the
        // process. A successful call adds a reference, so it must be closed again, or the later
        // check for unloading would fail.
        void* handle = ::dlopen("libv4l2.so.0", RTLD_NOW | RTLD_NOLOAD);
        EXPECT_NE(handle, nullptr);
        if (handle)
            ::dlclose(handle);

        // libv4l2's calls pass a descriptor it does not know to the system.
        const int fd = ::open("/dev/null", O_RDWR);
        ASSERT_GE(fd, 0);
        v4l2_capability cap{};
        // Cleared first, so that ENOTTY must come from the ioctl call that follows.
        errno = 0;
        EXPECT_EQ(lib.ioctl(fd, VIDIOC_QUERYCAP, &cap), -1);
        EXPECT_EQ(errno, ENOTTY);
        EXPECT_EQ(lib.close(fd), 0);

        // Opening through libv4l2: a missing node and a node that is no
        // video device both fail to open.
        for (const char* path : {"/dev/valmo-no-such-device", "/dev/null"}) {
            // The same component is used for both paths, which works because a failed open leaves
            // it inactive.
            Configure(vid, path);
            try {
                vid.SetActive(true);
                ADD_FAILURE() << "no exception for " << path;
            } catch (const EVideo4L2Error& e) {
                EXPECT_EQ(std::string(e.what()), std::string("could not open video device ") + path);
            }
            EXPECT_FALSE(vid.Active());
            EXPECT_EQ(vid.Handle(), -1);
        }

        // Switching back restores the system calls and unloads the library;
        // a second switch loads it again.
        vid.SetUseLibV4l(false);
        EXPECT_FALSE(vid.UseLibV4l());
        EXPECT_EQ(vid.DeviceCalls().open, PlainDeviceCalls().open);
        EXPECT_EQ(vid.DeviceCalls().munmap, PlainDeviceCalls().munmap);
        // A null result proves that the component gave up its last reference and the library has
        // left the process.
        EXPECT_EQ(::dlopen("libv4l2.so.0", RTLD_NOW | RTLD_NOLOAD), nullptr);
        vid.SetUseLibV4l(true);
        EXPECT_TRUE(vid.UseLibV4l());
    }
    // Covers two loads, the unloading in between and the failed opens: none of them may leave a
    // descriptor behind.
    EXPECT_EQ(OpenDescriptorsOfProcess(), descriptors);
}

TEST(Video4L2, SimulatedCameraStreamsWithLibV4l2Selected)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    // With libv4l2 selected the frames must still arrive from the simulated camera, and closing
    // must release everything there too.
    vid.SetUseLibV4l(true);
    Configure(vid, cam.qpath());
    FrameCounter counter;
    vid.OnFrame = counter.Handler();
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    EXPECT_TRUE(WaitUntil([&] { return counter.frames >= 2; }));
    vid.SetActive(false);
    ExpectNothingLeft(*cam);
}

TEST(Video4L2, MissingLibV4l2RaisesAndKeepsTheSystemCalls)
{
    // The file name is static and would carry over to later tests, so a destructor sets it again
    // however this test is left.
    struct Restore {
        ~Restore() { TVideo4L2::SetLibV4l2FileNameForTests(""); }
    } restore;
    for (const char* name : {"libvalmo-no-such-library.so.0", "libv4lconvert.so.0"}) {
        // The second exists but lacks the five calls.
        TVideo4L2::SetLibV4l2FileNameForTests(name);
        // Created afresh for each name, after the name has been set, so that the load attempt uses
        // it.
        TVideo4L2 vid;
        try {
            vid.SetUseLibV4l(true);
            ADD_FAILURE() << "no exception for " << name;
        } catch (const EVideo4L2Error& e) {
            // The message names libv4l2.so.0 whatever file name was tried, and it is the same for
            // an absent library and for one without the needed calls.
            EXPECT_EQ(std::string(e.what()), "Could not load libv4l2.so.0");
        }
        // A failed load must leave the old table in use and not a mixture of system and library
        // calls.
        EXPECT_FALSE(vid.UseLibV4l());
        EXPECT_EQ(vid.DeviceCalls().open, PlainDeviceCalls().open);
        EXPECT_EQ(vid.DeviceCalls().close, PlainDeviceCalls().close);
    }
}
