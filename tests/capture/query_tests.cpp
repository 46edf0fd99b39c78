// The device query: OpenHandle, CloseHandle, the texts of QueryDeviceInfo and
// EnumerateControls, against the simulated camera.
#include "capture_test_util.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>

using capture_test::Configure;
using capture_test::RegisteredCamera;
using valmo::SimulatedCameraOptions;

namespace {

// Restores the separator a test changed.
struct SeparatorGuard {
    // The separator is a global that the expected texts of other tests rely on, so the destructor
    // puts it back however the test ends.
    std::string saved = InfoSeparator;
    ~SeparatorGuard() { InfoSeparator = saved; }
};

// The starting text tells a query that left the string alone ("untouched") from one that emptied
// it ("").
std::string Query(TVideo4L2& vid, int kind)
{
    std::string text = "untouched";
    vid.QueryDeviceInfo(text, kind);
    return text;
}

const std::string Bgr = "24-bit BGR 8-8-8";
const std::string Rgb = "24-bit RGB 8-8-8";
const std::string Grey = "8-bit Greyscale";

}  // namespace

TEST(Video4L2Query, SeparatorStartsAsSpaceBackslashSpace)
{
    // Holds in any test order only as long as tests that change the separator restore it, as
    // SeparatorGuard does.
    EXPECT_EQ(InfoSeparator, " \\ ");
}

TEST(Video4L2Query, OpenAndCloseHandle)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    EXPECT_GE(vid.Handle(), 0);
    EXPECT_FALSE(vid.Active());
    EXPECT_EQ(cam->OpenDescriptors(), 1);
    vid.OpenHandle();  // already open: no second descriptor
    EXPECT_EQ(cam->OpenDescriptors(), 1);
    vid.CloseHandle();
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    // Closing a closed component is allowed and changes nothing.
    vid.CloseHandle();
    EXPECT_EQ(vid.Handle(), -1);
}

TEST(Video4L2Query, OpenHandleOnAMissingPathRaises)
{
    TVideo4L2 vid;
    vid.SetDevice("/dev/valmo-missing");
    try {
        vid.OpenHandle();
        FAIL() << "no exception";
    } catch (const EVideo4L2Error& e) {
        EXPECT_EQ(std::string(e.what()), "could not open video device /dev/valmo-missing");
    }
    // A failed open leaves the handle at -1, the same as before the call.
    EXPECT_EQ(vid.Handle(), -1);
}

TEST(Video4L2Query, CloseHandleOfAStreamingComponentStopsItFirst)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    ASSERT_GE(vid.Handle(), 0);
    // CloseHandle alone has to end the capture thread, release the buffer mappings and close the
    // descriptor; no SetActive(false) is needed before it.
    vid.CloseHandle();
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_FALSE(vid.HasCaptureThread());
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    EXPECT_EQ(cam->LiveMappings(), 0);
}

TEST(Video4L2Query, CloseHandleAfterASwallowedSetUpFailureChangesNothing)
{
    RegisteredCamera cam;
    // The failing call makes SetActive give up the device without raising, which leaves Active()
    // true while Handle() is -1. Only Handle() tells whether a device is really open.
    cam->FailIoctl(VIDIOC_S_PARM, EINVAL);
    TVideo4L2 vid;
    Configure(vid, cam.qpath());
    vid.SetActive(true);
    ASSERT_TRUE(vid.Active());
    ASSERT_EQ(vid.Handle(), -1);
    vid.CloseHandle();  // no device open: nothing to close
    EXPECT_TRUE(vid.Active());
    EXPECT_EQ(vid.Handle(), -1);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

TEST(Video4L2Query, KindsOnADiscreteCamera)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();

    // Kind 0 prints the status flags of the open descriptor in decimal, so the expected text is
    // read from the same descriptor.
    EXPECT_EQ(Query(vid, 0), "H:" + std::to_string(::fcntl(vid.Handle(), F_GETFL)));

    const std::string caps = "84000001";  // capture, streaming, device caps
    EXPECT_EQ(Query(vid, 1), "VALMO Demo Camera \\ platform:valmo-demo \\ valmo_sim \\ 00060100 " + caps + "\n");

    EXPECT_EQ(Query(vid, 2), Bgr + " \\ 1 \\ 0\n" + Rgb + " \\ 1 \\ 0\n" + Grey + " \\ 1 \\ 0\n");

    std::string kind3;
    // Kind 3 separates with single spaces, not with InfoSeparator, and lists the sizes under each
    // format. The 1 after the name marks a discrete size; a stepwise one shows 3.
    for (const auto& f : {Bgr, Rgb, Grey})
        kind3 += f + " 1 1280 720\n" + f + " 1 640 480\n" + f + " 1 1920 1080\n";
    EXPECT_EQ(Query(vid, 3), kind3);

    const std::string kind4 = Query(vid, 4);
    // Only the BGR sizes appear. The literals are split after \x97 because a hex escape takes in
    // all hex digits that follow, so 720 would become part of it.
    EXPECT_EQ(kind4, Bgr + " - 1280\xC3\x97" "720\n" + Bgr + " - 640\xC3\x97" "480\n" + Bgr
                  + " - 1920\xC3\x97" "1080\n");
    // The multiplication sign as UTF-8 through the QString overload as well.
    QString qtext;
    vid.QueryDeviceInfo(qtext, 4);
    EXPECT_TRUE(qtext.startsWith(QString::fromStdString(Bgr) + " - 1280" + QChar(0x00D7) + "720\n"));

    const std::string kind5 = Query(vid, 5);
    const std::string rates = "  @ 1 1 30\n  @ 1 1 25\n  @ 1 1 20\n  @ 1 1 15\n  @ 1 1 10\n  @ 1 1 5\n";
    // Each size line is followed by its own rate lines. Only the first block is compared in place;
    // the one of the last format and size is searched for.
    EXPECT_EQ(kind5.substr(0, (Bgr + " 1 1280 720 * \n" + rates).size()), Bgr + " 1 1280 720 * \n" + rates);
    EXPECT_NE(kind5.find(Grey + " 1 1920 1080 * \n" + rates), std::string::npos);

    const std::string kind6 = Query(vid, 6);
    // A line holds the name, type, [minimum .. maximum][step] and flags. There is one line per
    // control, hence the 16 line ends below.
    EXPECT_EQ(kind6.substr(0, kind6.find('\n') + 1), "Brightness \\ 1 \\ [-64 .. 64][1] \\ 0\n");
    EXPECT_EQ(std::count(kind6.begin(), kind6.end(), '\n'), 16);
}

TEST(Video4L2Query, TabSeparatedAsTheCameraWindowShowsThem)
{
    SeparatorGuard guard;
    InfoSeparator = "\t";
    RegisteredCamera cam;
    // A disabled control is still listed; only the last field of its line changes, from 0 to 1.
    cam->SetControlDisabled(V4L2_CID_HUE, true);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    // The space before the last field is fixed text, so it stays a space when the separator is a
    // tab.
    EXPECT_EQ(Query(vid, 1), "VALMO Demo Camera\tplatform:valmo-demo\tvalmo_sim\t00060100 84000001\n");
    EXPECT_EQ(Query(vid, 2).substr(0, Bgr.size() + 5), Bgr + "\t1\t0\n");
    const std::string kind6 = Query(vid, 6);
    EXPECT_EQ(kind6.substr(0, kind6.find('\n') + 1), "Brightness\t1\t[-64 .. 64][1]\t0\n");
    EXPECT_NE(kind6.find("Hue\t1\t[-40 .. 40][1]\t1\n"), std::string::npos);  // disabled flag
    EXPECT_NE(kind6.find("Power Line Frequency\t3\t[0 .. 2][1]\t0\n"), std::string::npos);
}

TEST(Video4L2Query, Kind4OfAStepwiseSize)
{
    SimulatedCameraOptions options;
    options.stepwiseSizes = true;
    RegisteredCamera cam(options);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    const std::string lead = Bgr + " - ";
    // The first two sizes are written with '*'. The range then adds its largest size and two
    // halvings of it with ':', 1600:1200, 800:600 and 400:300.
    EXPECT_EQ(Query(vid, 4), lead + "1280*720\n" + lead + "640*480\n" + lead + "1600:1200\n" + lead + "800:600\n"
                                 + lead + "400:300\n");
    EXPECT_EQ(Query(vid, 3).substr(0, Bgr.size() + 13), Bgr + " 3 1600 1200\n");
    // Kind 5 shows the first two words of the range (min and max width).
    EXPECT_EQ(Query(vid, 5).substr(0, Bgr.size() + 26), Bgr + " 3 160 1600 * \n  @ 1 1 30\n");
}

TEST(Video4L2Query, Kind4WithoutBgr3IsEmpty)
{
    SimulatedCameraOptions options;
    options.formats = {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG};
    RegisteredCamera cam(options);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    // Kind 4 looks at BGR sizes alone, so a camera without that format gives an empty text rather
    // than an untouched one, while kind 2 still names its formats.
    EXPECT_EQ(Query(vid, 4), "");
    EXPECT_EQ(Query(vid, 2), "YUYV 4:2:2 \\ 1 \\ 0\nMotion-JPEG \\ 1 \\ 0\n");
}

TEST(Video4L2Query, KindsOutsideTheTableLeaveTheText)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    for (int kind : {7, -1, 100})
        EXPECT_EQ(Query(vid, kind), "untouched") << kind;
}

TEST(Video4L2Query, InvalidHandleGivesTheErrorTextWhateverTheKind)
{
    // The handle is checked before the kind: even a kind outside the table
    // gets the error text.
    TVideo4L2 vid;
    // Nothing was opened, so the handle is -1 and the error is EBADF, 9. The query reports it in
    // the text, whereas OpenHandle raises.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7, -1})
        EXPECT_EQ(Query(vid, kind), "E:9 Bad file descriptor") << kind;
}

TEST(Video4L2Query, FailingCallsEndTheirTexts)
{
    RegisteredCamera cam;
    cam->FailIoctl(VIDIOC_QUERYCAP, EIO);
    // The third argument lets that many calls succeed first. One format and, below, two controls
    // come through, and both lists keep the lines written before the failure; kind 1 has no such
    // lines and gives "Error".
    cam->FailIoctl(VIDIOC_ENUM_FMT, EIO, 1);  // the second format fails
    cam->FailIoctl(VIDIOC_QUERYCTRL, EIO, 2, 1);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    EXPECT_EQ(Query(vid, 1), "Error");
    EXPECT_EQ(Query(vid, 2), Bgr + " \\ 1 \\ 0\n");
    const std::string kind6 = Query(vid, 6);
    EXPECT_EQ(std::count(kind6.begin(), kind6.end(), '\n'), 2);
}

TEST(Video4L2Query, QueryWhileAnotherComponentStreams)
{
    RegisteredCamera cam;
    TVideo4L2 streaming;
    Configure(streaming, cam.qpath());
    streaming.SetActive(true);
    ASSERT_GE(streaming.Handle(), 0);
    {
        // The probe holds a second descriptor on the same camera. Closing it must leave the
        // running stream and its descriptor alone, hence the count of 1 at the end.
        TVideo4L2 probe;
        probe.SetDevice(cam.qpath());
        probe.OpenHandle();
        EXPECT_EQ(Query(probe, 4).substr(0, Bgr.size() + 3), Bgr + " - ");
        probe.CloseHandle();
    }
    EXPECT_TRUE(cam->Streaming());
    EXPECT_EQ(cam->OpenDescriptors(), 1);
}

TEST(Video4L2Query, EnumerateControls)
{
    RegisteredCamera cam;
    TVideo4L2 vid;
    QStringList log;
    vid.Log = &log;
    vid.SetDevice(cam.qpath());

    vid.EnumerateControls();  // closed: nothing happens
    EXPECT_TRUE(vid.Controls.empty());
    EXPECT_TRUE(log.isEmpty());

    vid.OpenHandle();
    vid.EnumerateControls();
    ASSERT_EQ(vid.Controls.size(), 16u);
    EXPECT_EQ(vid.Controls.front().id, static_cast<std::uint32_t>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(vid.Controls.back().id, static_cast<std::uint32_t>(V4L2_CID_EXPOSURE_AUTO_PRIORITY));
    // Strictly rising ids also rule out a control listed twice.
    for (std::size_t i = 1; i < vid.Controls.size(); ++i)
        EXPECT_LT(vid.Controls[i - 1].id, vid.Controls[i].id);
    EXPECT_EQ(vid.Controls[0].minimum, -64);
    EXPECT_EQ(vid.Controls[0].maximum, 64);
    ASSERT_EQ(log.size(), 16);
    // Each control is logged as name (type): [minimum, maximum], in the order of Controls.
    EXPECT_EQ(log[0], "Brightness (1): [-64, 64]");
    EXPECT_EQ(log[13], "Auto Exposure (3): [0, 3]");

    // Refilled, not appended.
    vid.EnumerateControls();
    EXPECT_EQ(vid.Controls.size(), 16u);
}

TEST(Video4L2Query, EnumerateControlsOfACameraWithoutControls)
{
    SimulatedCameraOptions options;
    options.controls = false;
    RegisteredCamera cam(options);
    TVideo4L2 vid;
    vid.SetDevice(cam.qpath());
    vid.OpenHandle();
    vid.EnumerateControls();
    EXPECT_TRUE(vid.Controls.empty());
    // Empty and not "untouched": the query ran and found nothing to list.
    EXPECT_EQ(Query(vid, 6), "");
}

TEST(Video4L2Query, DemoCameraIsReachedThroughItsPath)
{
    auto demo = valmo::SimulatedCamera::RegisterDemoCamera();
    // Removes the path even if an exception leaves the test, so the demo camera does not stay
    // registered for later tests.
    struct Unregister {
        ~Unregister() { valmo::SimulatedCamera::Unregister(valmo::DemoCameraPath); }
    } unregister;
    EXPECT_EQ(std::string(valmo::DemoCameraPath), "/dev/valmo-demo0");
    EXPECT_EQ(demo->Name(), "VALMO Demo Camera");
    EXPECT_TRUE(valmo::SimulatedCamera::IsRegistered("/dev/valmo-demo0"));
    EXPECT_THAT(valmo::SimulatedCamera::RegisteredPaths(), ::testing::Contains("/dev/valmo-demo0"));

    // The path has to lead to the simulated camera with either setting of SetUseLibV4l, and each
    // round must close its own descriptor for the final count to be 0.
    for (bool lib : {false, true}) {
        TVideo4L2 vid;
        vid.SetUseLibV4l(lib);
        vid.SetDevice(valmo::DemoCameraPath);
        vid.OpenHandle();
        std::string text;
        vid.QueryDeviceInfo(text, 4);
        EXPECT_EQ(text.substr(0, Bgr.size() + 9), Bgr + " - 1280\xC3\x97");
        vid.CloseHandle();
    }
    EXPECT_EQ(demo->OpenDescriptors(), 0);
}
