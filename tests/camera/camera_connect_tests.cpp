// Discovery, connecting and disconnecting against the simulated driver, the
// saved camera, the watchdog of a connected camera and the demo camera.
#include "camera_window_support.h"

#include "capture/sim/DemoSpectrum.h"
#include "capture/sim/SimulatedCamera.h"
#include "support/libv4l2_route.h"
#include "capture/Video4L2.h"
#include "windows/KameraLive.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

using namespace valmo;

namespace {
const QString Bgr = QStringLiteral("24-bit BGR 8-8-8 - ");
}

class CameraConnectTest : public CameraWindowTest {
protected:
    void TearDown() override
    {
        CameraWindowTest::TearDown();
        for (const std::string& path : registered)
            SimulatedCamera::Unregister(path);
        TVideo4L2::SetLibV4l2FileNameForTests({});
    }

    // A simulated camera at /dev/video<number>, named in the sysfs tree.
    std::shared_ptr<SimulatedCamera> AddCamera(int number, const QByteArray& name = "Sim Cam",
                                               SimulatedCameraOptions options = {})
    {
        AddSysDevice(number, name + "\n");
        const std::string path = "/dev/video" + std::to_string(number);
        registered.push_back(path);
        return SimulatedCamera::RegisterNew(path, options);
    }

    // A simulated camera at /dev/video<number> that only libv4l2 reaches, as
    // it reaches a kernel device (support/libv4l2_route.h).
    std::shared_ptr<SimulatedCamera> AddCameraBelowLibv4l2(int number, const QByteArray& name,
                                                           SimulatedCameraOptions options)
    {
        AddSysDevice(number, name + "\n");
        auto camera = std::make_shared<SimulatedCamera>(std::move(options));
        routes.push_back(std::make_unique<route_test::Libv4l2Route>("/dev/video" + std::to_string(number), camera));
        return camera;
    }

    void Command(int code)
    {
        PostMessage(window.get(), MSG_CAMERA_COMMAND, code, 0);
        ProcessMessages();
        ProcessMessages();
    }

    QComboBox* DevCB() const { return W<QComboBox>("DevCB"); }
    QComboBox* ResolCB() const { return W<QComboBox>("ResolCB"); }
    QString VideoInfo() const { return W<QLabel>("VideoInfoL")->text(); }

    std::vector<std::string> registered;
    std::vector<std::unique_ptr<route_test::Libv4l2Route>> routes;
};

// ---------------------------------------------------------------------------
// Discovery

TEST_F(CameraConnectTest, ListsDevicesWithBgrSizesInNumberOrder)
{
    ASSERT_TRUE(route_test::RouteActive());
    AddCamera(2, "Second");
    AddCamera(0, "First");
    // A webcam sending YUYV only, with its metadata node beside it.
    AddCameraBelowLibv4l2(5, "Webcam", WebcamOptions({V4L2_PIX_FMT_YUYV}));
    AddCameraBelowLibv4l2(6, "Webcam", MetadataNodeOptions("Webcam"));
    CreateWindow();
    // libv4l2 (on by default) offers BGR24 converted from YUYV, so the webcam
    // is listed; its metadata node has no video format and is not.
    ASSERT_EQ(DevCB()->count(), 3);
    EXPECT_EQ(DevCB()->itemText(0), "0 First");
    EXPECT_EQ(DevCB()->itemText(1), "2 Second");
    EXPECT_EQ(DevCB()->itemText(2), "5 Webcam");
    EXPECT_EQ(DevCB()->toolTip(), "/dev/video0");
    EXPECT_EQ(main->camnamemn->text(), "0 First");
    EXPECT_TRUE(main->connectcammn->isEnabled());
    ASSERT_EQ(ResolCB()->count(), 3);
    EXPECT_EQ(ResolCB()->itemText(0), Bgr + "1280×720");
    EXPECT_EQ(ResolCB()->itemText(1), Bgr + "640×480");

    DevCB()->setCurrentIndex(1);
    window->DevCBSelect();
    EXPECT_EQ(DevCB()->toolTip(), "/dev/video2");
    EXPECT_EQ(main->camnamemn->text(), "2 Second");

    ResolCB()->setCurrentIndex(1);
    window->ResolCBSelect();
    EXPECT_EQ(ResolutionWidth, 640);
    EXPECT_EQ(ResolutionHeight, 480);

    // The webcam's resolutions are the BGR24 sizes libv4l2 emulates.
    DevCB()->setCurrentIndex(2);
    window->DevCBSelect();
    EXPECT_EQ(DevCB()->toolTip(), "/dev/video5");
    ASSERT_EQ(ResolCB()->count(), 2);
    EXPECT_EQ(ResolCB()->itemText(0), "BGR3 - 640×480");
    EXPECT_EQ(ResolCB()->itemText(1), "BGR3 - 1280×720");
    // The default strip (717 columns) does not fit its first size: the first
    // size it fits is chosen.
    EXPECT_EQ(ResolCB()->currentIndex(), 1);
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_EQ(ResolutionHeight, 720);

    // Allowing devices without resolution lists the metadata node as well.
    Action("allownoresmn")->setChecked(true);
    window->refreshdevicesmnClick();
    ASSERT_EQ(DevCB()->count(), 4);
    EXPECT_EQ(DevCB()->itemText(3), "6 Webcam");

    // Its resolution list is empty: the capture size falls back to 1280 x 720.
    ResolutionWidth = 640;
    ResolutionHeight = 480;
    DevCB()->setCurrentIndex(3);
    window->DevCBSelect();
    EXPECT_EQ(DevCB()->toolTip(), "/dev/video6");
    EXPECT_EQ(ResolCB()->count(), 0);
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_EQ(ResolutionHeight, 720);
}

TEST_F(CameraConnectTest, TwoDigitDeviceNumbers)
{
    AddCamera(15, "Fifteen");
    CreateWindow();
    ASSERT_EQ(DevCB()->count(), 1);
    EXPECT_EQ(DevCB()->itemText(0), "15 Fifteen");
    EXPECT_EQ(DevCB()->toolTip(), "/dev/video15");
}

TEST_F(CameraConnectTest, VanishedDeviceAndMissingNameFile)
{
    AddCamera(1, "Here");
    AddSysDevice(3, "Gone\n");  // named in sysfs, but no device answers
    QDir().mkpath(sysRoot + "/video4");  // no name file
    CreateWindow();
    ASSERT_EQ(DevCB()->count(), 1);
    EXPECT_EQ(DevCB()->itemText(0), "1 Here");
    window->MenuItem7Click();
    const QString memo = W<QPlainTextEdit>("devinfom")->toPlainText();
    EXPECT_TRUE(memo.startsWith("-v4l-devices-\n1 Here\n" + Bgr + "1280×720\n")) << memo.toStdString();
    EXPECT_TRUE(memo.endsWith("3 Gone\n\n_v4l_devices_____")) << memo.toStdString();
    EXPECT_FALSE(memo.contains("video4"));
    // The failed probe of device 3 is what the status bar showed last but one;
    // check it on its own.
    window->ProbeResolutions("/dev/video3");
    EXPECT_EQ(Status(), "Error: /dev/video3 get resolution failed.");
    // Listing again appends a second framed listing.
    window->MenuItem7Click();
    EXPECT_EQ(W<QPlainTextEdit>("devinfom")->toPlainText().count("-v4l-devices-"), 2);
}

TEST_F(CameraConnectTest, DeviceInformation)
{
    AddCamera(0);
    CreateWindow();
    window->getdeviceinfomnClick();
    const QString memo = W<QPlainTextEdit>("devinfom")->toPlainText();
    EXPECT_TRUE(memo.startsWith("Device: /dev/video0\n\nBrightness\t1\t[-64 .. 64][1]\t0\n")) << memo.toStdString();
    EXPECT_EQ(window->width(), 1140);
    // A device that cannot be opened keeps the text.
    W<QComboBox>("DevCB")->setToolTip("/dev/video7");
    window->getdeviceinfomnClick();
    EXPECT_EQ(W<QPlainTextEdit>("devinfom")->toPlainText(), memo);
    EXPECT_TRUE(messages.empty());
}

// ---------------------------------------------------------------------------
// Connecting

TEST_F(CameraConnectTest, ConnectStreamAndDisconnect)
{
    auto cam = AddCamera(0);
    CreateWindow();
    ResolCB()->setCurrentIndex(1);
    window->ResolCBSelect();
    UD("widthud")->setPosition(400);
    Command(CAM_COMPUTE_STRIP);
    EXPECT_FALSE(CameraWindowHandle->property("cameraConnected").toBool());
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_TRUE(CameraWindowHandle->property("cameraConnected").toBool());
    EXPECT_EQ(window->MVid1()->Width(), 640);
    EXPECT_EQ(Action("connectmn")->text(), "Disco&nnect /dev/video0!");
    EXPECT_EQ(main->connectcammn->text(), "Disco&nnect /dev/video0!");
    // The posted command code 15 has written the saved controls back.
    EXPECT_EQ(main->Status(), " Set Controls ... 0 Sim Cam");
    EXPECT_TRUE(messages.empty());
    // Frames reach the spectrum.
    ASSERT_TRUE(WaitFor([] { return PixelCount == 400 * 5; }));
    ASSERT_TRUE(WaitFor([this] { return VideoInfo().contains("640"); }));
    EXPECT_EQ(UD("widthud")->maximum(), 640);

    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(VideoInfo(), " Closed ... ");
    EXPECT_EQ(Action("connectmn")->text(), "Co&nnect selected device!");
    EXPECT_EQ(main->connectcammn->text(), "Connect camera!");
    EXPECT_EQ(main->Status(), " Disconnected ... 0 Sim Cam");
    EXPECT_FALSE(W<QWidget>("BrightnessUD")->isEnabled());
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    EXPECT_EQ(cam->LiveMappings(), 0);
}

TEST_F(CameraConnectTest, ConnectShowsItsProgressTextsInOrder)
{
    AddCamera(0);
    CreateWindow();
    QStringList mainTexts;
    QObject::connect(main->StstBar, &QStatusBar::messageChanged, [&mainTexts](const QString& text) {
        if (!text.isEmpty())
            mainTexts << text;
    });
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_EQ(mainTexts, (QStringList{" Connected ... 0 Sim Cam", " Get Controls ... 0 Sim Cam",
                                      " Set Controls ... 0 Sim Cam"}));
    mainTexts.clear();
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(mainTexts, QStringList{" Disconnected ... 0 Sim Cam"});

    // A set-up failure: only its error text.
    mainTexts.clear();
    SimulatedCamera::Find("/dev/video0")->FailIoctl(VIDIOC_REQBUFS, EINVAL);
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(mainTexts, QStringList{" Error: Can't open: /dev/video0"});
}

TEST_F(CameraConnectTest, ConnectingTwiceLeavesItDisconnectedAndCodeNineOnlyDisconnects)
{
    auto cam = AddCamera(0);
    CreateWindow();
    Command(CAM_DISCONNECT);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(cam->OpenDescriptors(), 0);

    PostMessage(window.get(), MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
    PostMessage(window.get(), MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
    ProcessMessages();
    ProcessMessages();
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(VideoInfo(), " Closed ... ");

    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    Command(CAM_DISCONNECT);
    EXPECT_EQ(window->MVid1(), nullptr);
    // Code 11 frees a connected camera without the disconnection texts.
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_FREE, 0);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

TEST_F(CameraConnectTest, OpenFailureShowsAMessage)
{
    auto cam = AddCamera(0);
    CreateWindow();
    cam->SetOpenError(EBUSY);
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(window->MVid1(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO Error");
    EXPECT_EQ(messages[0].text, "Error: Can't open: /dev/video0");
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    // The window stays usable: once the device opens again it connects.
    cam->SetOpenError(0);
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_NE(window->MVid1(), nullptr);
}

TEST_F(CameraConnectTest, SetUpFailureShowsTheTextInTheCaptions)
{
    auto cam = AddCamera(0);
    CreateWindow();
    cam->FailIoctl(VIDIOC_S_PARM, EINVAL);
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(VideoInfo(), " Error: Can't open: /dev/video0");
    EXPECT_EQ(main->Status(), " Error: Can't open: /dev/video0");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    EXPECT_EQ(cam->LiveMappings(), 0);
}

TEST_F(CameraConnectTest, MissingLibV4l2ShowsItsText)
{
    AddCamera(0);
    CreateWindow();
    TVideo4L2::SetLibV4l2FileNameForTests("libvalmo-no-such-library.so.0");
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(window->MVid1(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Could not load libv4l2.so.0");
    // The probe fails the same way and the device is not listed.
    window->refreshdevicesmnClick();
    EXPECT_EQ(DevCB()->count(), 0);
    EXPECT_EQ(main->camnamemn->text(), "No camera found!");
    EXPECT_FALSE(main->connectcammn->isEnabled());
}

struct StripCase {
    int left, top, width, height, type;
    int frameWidth;  // 640 (x 480) or 1280 (x 720)
    bool fits;
};

class StripFit : public CameraConnectTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripFit, AgainstTheGrantedFrame)
{
    const StripCase c = GetParam();
    auto cam = AddCamera(0);
    CreateWindow();
    ResolCB()->setCurrentIndex(c.frameWidth == 640 ? 1 : 0);
    window->ResolCBSelect();
    const int frameHeight = c.frameWidth == 640 ? 480 : 720;
    UD("leftud")->setPosition(c.left);
    UD("topud")->setPosition(c.top);
    UD("widthud")->setPosition(c.width);
    UD("heightud")->setPosition(c.height);
    StripType = c.type;
    Command(CAM_COMPUTE_STRIP);
    // A spectrum from an earlier connection.
    for (auto& column : SpectrumColumns)
        column.fill(77.0);
    main->viewCodes.clear();
    PostMessage(window.get(), MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
    ProcessMessages();
    const QString size = QString::number(c.frameWidth) + "×" + QString::number(frameHeight);
    if (c.fits) {
        ASSERT_NE(window->MVid1(), nullptr);
        EXPECT_TRUE(static_cast<bool>(window->MVid1()->OnFrame));
        // Frames of a strip reaching past the frame stream; the pixels outside
        // count as black.
        ASSERT_TRUE(WaitFor([] { return PixelCount > 0; }));
        EXPECT_EQ(main->Status(), " Set Controls ... 0 Sim Cam");
        return;
    }
    // Rejected; the posted toggle then disconnects, and the main window says
    // why and no longer shows the old spectrum.
    ProcessMessages();
    EXPECT_EQ(Status(), " Disconnected. Strip size too big! Not fit in " + size + " px");
    EXPECT_EQ(main->Status(), " Disconnected. Strip size too big! Not fit in " + size + " px");
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(VideoInfo(), " Closed ... ");
    EXPECT_EQ(cam->OpenDescriptors(), 0);
    EXPECT_EQ(SpectrumColumns[0][Filtered], 0.0);
    EXPECT_EQ(SpectrumColumns[static_cast<std::size_t>(StripWidth)][Max], 0.0);
    EXPECT_NE(std::find(main->viewCodes.begin(), main->viewCodes.end(), VIEW_REDRAW), main->viewCodes.end());
    // A plain disconnection afterwards shows the plain text again.
    UD("widthud")->setPosition(100);
    UD("leftud")->setPosition(10);
    UD("topud")->setPosition(10);
    Command(CAM_COMPUTE_STRIP);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(main->Status(), " Disconnected ... 0 Sim Cam");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripFit,
    ::testing::Values(StripCase{219, 236, 400, 5, 0, 640, true},     // inside
                      StripCase{220, 237, 1070, 50, 0, 1280, true},  // the design strip at 1280 x 720
                      StripCase{0, 2, 400, 5, 0, 640, true},         // the left editor's minimum
                      StripCase{1, 2, 700, 5, 0, 640, false},        // wider than the frame
                      StripCase{10, 481, 100, 5, 0, 640, false},     // top edge at row 480
                      StripCase{10, 480, 100, 5, 0, 640, true},      // top edge at the last row
                      StripCase{600, 236, 100, 5, 0, 640, true},     // right edge past the frame
                      StripCase{642, 236, 10, 5, 0, 640, false},     // left edge at column 641
                      StripCase{10, 478, 100, 5, 0, 640, true},      // bottom edge past the frame
                      StripCase{1, 1, 640, 5, 0, 640, false},        // width equal to the frame's
                      StripCase{1, 2, 639, 5, 0, 640, true},         // the widest that fits
                      StripCase{10, 470, 100, 20, 2, 640, true},     // a line that runs out at the bottom
                      StripCase{10, 400, 100, 20, 2, 640, true}),    // a line inside
    [](const ::testing::TestParamInfo<StripCase>& info) {
        const StripCase& c = info.param;
        return "L" + std::to_string(c.left) + "_T" + std::to_string(c.top) + "_W" + std::to_string(c.width) +
               "_H" + std::to_string(c.height) + "_Type" + std::to_string(c.type) + "_F" +
               std::to_string(c.frameWidth);
    });

TEST_F(CameraConnectTest, ResolutionChosenWhileConnectedSaysHowToUseIt)
{
    AddCamera(0);
    CreateWindow();
    UD("widthud")->setPosition(400);  // fits both sizes
    Command(CAM_COMPUTE_STRIP);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    ResolCB()->setCurrentIndex(1);
    window->ResolCBActivated();
    EXPECT_EQ(ResolutionWidth, 640);
    EXPECT_EQ(window->MVid1()->Width(), 1280);  // the connected camera keeps its size
    EXPECT_EQ(Status(), " Resolution 640×480 is used from the next connection: disconnect and connect again.");
    Command(CAM_CONNECT_TOGGLE);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_EQ(window->MVid1()->Width(), 640);
    // Choosing the size in use, or choosing while disconnected, says nothing
    // of the kind.
    window->statusBar()->clearMessage();
    window->ResolCBActivated();
    EXPECT_EQ(Status(), "");
    Command(CAM_CONNECT_TOGGLE);
    ResolCB()->setCurrentIndex(0);
    window->ResolCBActivated();
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_FALSE(Status().contains("next connection"));
}

TEST_F(CameraConnectTest, DeviceSelectionStartsWithASizeTheStripFits)
{
    AddCamera(0);
    CreateWindow();
    // A strip wider than 1280 columns: only 1920 x 1080 (the third size) fits.
    UD("widthud")->setPosition(1500);
    window->DevCBSelect();
    EXPECT_EQ(ResolCB()->currentIndex(), 2);
    EXPECT_EQ(ResolutionWidth, 1920);
    Command(CAM_COMPUTE_STRIP);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_TRUE(static_cast<bool>(window->MVid1()->OnFrame));
    // A strip no size fits keeps the first entry.
    Command(CAM_CONNECT_TOGGLE);
    UD("widthud")->setPosition(2000);
    window->DevCBSelect();
    EXPECT_EQ(ResolCB()->currentIndex(), 0);
}

// ---------------------------------------------------------------------------
// Saved camera

TEST_F(CameraConnectTest, SavedCameraFoundAfterItMoved)
{
    AddCamera(1, "Sim Cam");
    CreateWindow();
    UD("widthud")->setPosition(400);
    Command(CAM_COMPUTE_STRIP);
    Action("autoconnectmn")->setChecked(true);
    window->SelectSavedCamera("0 Sim Cam", Bgr + "640×480");
    EXPECT_EQ(DevCB()->currentText(), "1 Sim Cam");
    EXPECT_EQ(ResolCB()->currentText(), Bgr + "640×480");
    EXPECT_EQ(ResolutionWidth, 640);
    EXPECT_EQ(window->MVid1(), nullptr);  // the connection is posted
    ProcessMessages();
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_EQ(window->MVid1()->Device(), "/dev/video1");
    EXPECT_EQ(window->MVid1()->Height(), 480);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CameraConnectTest, SavedResolutionNotOfferedGivesTheDefaultSize)
{
    AddCamera(0, "Sim Cam");
    CreateWindow();
    Action("autoconnectmn")->setChecked(true);
    window->SelectSavedCamera("0 Sim Cam", Bgr + "320×200");
    EXPECT_EQ(ResolCB()->currentIndex(), -1);
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_EQ(ResolutionHeight, 720);
}

TEST_F(CameraConnectTest, SavedCameraIgnoredWithoutAutoConnect)
{
    AddCamera(0, "First");
    AddCamera(1, "Sim Cam");
    CreateWindow();
    window->SelectSavedCamera("1 Sim Cam", Bgr + "640×480");
    ProcessMessages();
    EXPECT_EQ(DevCB()->currentText(), "0 First");
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(CameraConnectTest, SavedCameraNotFound)
{
    AddCamera(0, "First");
    CreateWindow();
    Action("autoconnectmn")->setChecked(true);
    window->SelectSavedCamera("3 Other Cam", "x");
    ProcessMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO");
    EXPECT_EQ(messages[0].text, "Device: \n Other Cam\nNot found!");
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_EQ(DevCB()->currentText(), "0 First");
    EXPECT_EQ(window->MVid1(), nullptr);
}

TEST_F(CameraConnectTest, StartUpConnectsTheSavedCamera)
{
    AddCamera(0, "Sim Cam");
    QFile f(DefaultConfigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Strip]\nWidth=600\n[Program]\nAutoConnect=1\n[Camera]\nName=0 Sim Cam\nResolution=" + Bgr +
             "640×480\n")
                .toUtf8());
    f.close();
    CreateWindow();
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_EQ(StripWidth, 600);
    EXPECT_TRUE(static_cast<bool>(window->MVid1()->OnFrame));
    EXPECT_EQ(window->MVid1()->Width(), 640);
    EXPECT_TRUE(Action("autoconnectmn")->isChecked());
    // Refreshing the devices reads the file again; the connected camera
    // stays connected, with the same component.
    const TVideo4L2* connected = window->MVid1();
    window->refreshdevicesmnClick();
    ProcessMessages();
    EXPECT_EQ(window->MVid1(), connected);
    window->refreshdevicesmnClick();
    window->refreshdevicesmnClick();
    ProcessMessages();
    EXPECT_EQ(window->MVid1(), connected);
    // Disconnected by hand, a refresh connects it again.
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_EQ(window->MVid1(), nullptr);
    window->refreshdevicesmnClick();
    ProcessMessages();
    EXPECT_NE(window->MVid1(), nullptr);
}

TEST_F(CameraConnectTest, RefreshesBeforeThePostedConnectRunConnectOnce)
{
    AddCamera(0, "Sim Cam");
    CreateWindow();
    UD("widthud")->setPosition(400);
    Command(CAM_COMPUTE_STRIP);
    Action("autoconnectmn")->setChecked(true);
    window->SelectSavedCamera("0 Sim Cam", Bgr + "640×480");
    window->SelectSavedCamera("0 Sim Cam", Bgr + "640×480");
    ProcessMessages();
    EXPECT_NE(window->MVid1(), nullptr);
}

TEST_F(CameraConnectTest, StartUpChecksTheStripTheConfigurationGives)
{
    // The default strip (717 columns) cannot stream on a 640 x 480 frame; the
    // start-up connection checks it, not the strip of before the file was read.
    auto cam = AddCamera(0, "Sim Cam");
    QFile f(DefaultConfigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Program]\nAutoConnect=1\n[Camera]\nName=0 Sim Cam\nResolution=" + Bgr + "640×480\n").toUtf8());
    f.close();
    CreateWindow();
    ProcessMessages();
    EXPECT_EQ(StripWidth, 717);
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_EQ(main->Status(), " Disconnected. Strip size too big! Not fit in 640×480 px");
    EXPECT_EQ(PixelCount, 0);
    EXPECT_EQ(cam->OpenDescriptors(), 0);
}

TEST_F(CameraConnectTest, FreshStartConnectsAtASizeTheDefaultStripFits)
{
    // No configuration file: the first connection uses the default strip.
    AddCamera(0, "Sim Cam");
    CreateWindow();
    EXPECT_EQ(StripWidth, 717);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    EXPECT_TRUE(static_cast<bool>(window->MVid1()->OnFrame));
    EXPECT_FALSE(main->Status().contains("too big"));
}

// ---------------------------------------------------------------------------
// Watchdog of a connected camera

TEST_F(CameraConnectTest, StalledCameraCountsDownAndEndsTheProcess)
{
    auto cam = AddCamera(0);
    CreateWindow();
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);
    cam->SetStall(true);
    ProcessMessages();
    LastFrameTick = static_cast<std::uint32_t>(now);
    now += 3100;
    window->Timer1Timer();
    EXPECT_EQ(main->Status(), " Error: No data from camera. Application will close. 173");
    int tick = 0;
    while (kills == 0 && tick < 300) {
        now += 100;
        window->Timer1Timer();
        ++tick;
    }
    EXPECT_EQ(kills, 1);
    EXPECT_EQ(now - LastFrameTick, 20400u);
    EXPECT_EQ(main->Status(), " Error: No data from camera. Application will close. 0");
    // Disconnecting starts the count afresh.
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_EQ(NoDataTicks, 0);
    now += 100;
    window->Timer1Timer();
    EXPECT_EQ(LastFrameTick, static_cast<std::uint32_t>(now));
}

// ---------------------------------------------------------------------------
// The demo camera

TEST_F(CameraConnectTest, DemoCameraStartsConnectedAndShowsTheMercuryGreenLine)
{
    DemoCameraEnabled = true;
    valmo::SetTickSource({});  // frames are timed by the real clock here
    CreateWindow();
    ASSERT_NE(window->MVid1(), nullptr) << VideoInfo().toStdString();
    EXPECT_EQ(DevCB()->currentText(), "99 VALMO Demo Camera");
    EXPECT_EQ(window->MVid1()->Width(), 1280);
    EXPECT_EQ(window->MVid1()->Height(), 720);
    // The default configuration: 401 nm at column 0, 851 nm at column 717.
    ASSERT_EQ(StripWidth, 717);
    ASSERT_EQ(StripHeight, 5);
    ASSERT_TRUE(WaitFor([] { return PixelCount == 717 * 5 && MeasuredFps > 0.0; }));
    const double expected = valmo::DemoColumnOfNm(546.07, 1280) - 218.0;
    int best = 0;
    for (int k = 1; k < StripWidth; ++k) {
        if (SpectrumColumns[static_cast<std::size_t>(k)][Green] >
            SpectrumColumns[static_cast<std::size_t>(best)][Green])
            best = k;
    }
    EXPECT_NEAR(best, expected, 1.5);
    // The straight default scale reads the demo lamp a few nm high mid-strip.
    EXPECT_NEAR(ColumnToNm(best), 546.07 + 3.6, 1.0);
    EXPECT_GT(SpectrumColumns[static_cast<std::size_t>(best)][Green], 100.0);
    EXPECT_LT(SpectrumColumns[10][Green], 40.0);  // dark away from the lines

    window.reset();  // closing frees the camera
    EXPECT_EQ(SimulatedCamera::Find("/dev/video99")->OpenDescriptors(), 0);
    SimulatedCamera::Unregister("/dev/video99");
}

// ---------------------------------------------------------------------------
// The live window

TEST_F(CameraConnectTest, LiveWindowShowsFramesWithTheStripOutline)
{
    AddCamera(0);
    TkamLivef live;
    CreateWindow();
    ResolCB()->setCurrentIndex(1);
    window->ResolCBSelect();
    UD("widthud")->setPosition(400);
    Command(CAM_COMPUTE_STRIP);
    Command(CAM_CONNECT_TOGGLE);
    ASSERT_NE(window->MVid1(), nullptr);

    Command(CAM_LIVE_TOGGLE);
    EXPECT_TRUE(Action("livevideowindmn")->isChecked());
    EXPECT_TRUE(live.isVisible());
    ImageView* image = live.picture();
    EXPECT_EQ(image->bitmap().size(), QSize(640, 480));
    // The frame handler copies frames in once the live refresh is due (one
    // second after switching on) and outlines the strip in grey: the
    // rectangle's top edge lies at row T - 1 = 235.
    NextLiveTick = 0;
    ASSERT_TRUE(WaitFor([image] { return image->bitmap().pixel(300, 235) == 0xFFA0A0A0u; }));
    EXPECT_NE(image->bitmap().pixel(5, 5), 0xFF008000u);  // no longer the green fill
    window->Timer1Timer();  // the readout of the pixel under the mouse runs on the timer

    // Disconnecting closes the live window, which unchecks the item.
    Command(CAM_CONNECT_TOGGLE);
    EXPECT_FALSE(live.isVisible());
    EXPECT_FALSE(Action("livevideowindmn")->isChecked());
    EXPECT_EQ(window->MVid1(), nullptr);
}
