// The camera-control editors: the control table and number rules, and the
// editors of a camera window connected to the simulated camera.
#include "camera/cameracontrols.h"
#include "camera/controlslogic.h"
#include "shared/rounding.h"
#include "camera_window_support.h"
#include "capture/sim/SimulatedCamera.h"
#include "capture/Video4L2.h"

#include <QTest>

#include <linux/videodev2.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <utility>

using namespace valmo;

// ---------------------------------------------------------------------------
// The control table

TEST(ControlTable, NamesKeysAndRules)
{
    const auto& table = CameraControls();
    std::set<std::uint32_t> ids;
    std::set<std::string> keys;
    // Each id has to find its own record, compared by address, so a second record with the same id
    // would fail. A text for a refused set exists exactly where the rule is not Plain; plain sets
    // report a refusal in a message box instead.
    for (const CameraControl& c : table) {
        ids.insert(c.id);
        keys.insert(c.key);
        EXPECT_EQ(FindCameraControl(c.id), &c);
        EXPECT_EQ(std::string(c.notSetText).empty(), c.setRule == ControlSetRule::Plain) << c.key;
    }
    // A set drops duplicates, so records sharing an id or a key would lower these counts.
    EXPECT_EQ(ids.size(), 16u);
    EXPECT_EQ(keys.size(), 16u);
    EXPECT_EQ(FindCameraControl(V4L2_CID_ZOOM_ABSOLUTE), nullptr);

    const CameraControl* backlight = FindCameraControl(V4L2_CID_BACKLIGHT_COMPENSATION);
    ASSERT_NE(backlight, nullptr);
    EXPECT_STREQ(backlight->editor, "backlightUD");
    EXPECT_STREQ(backlight->partner, "BackLightLE");
    EXPECT_STREQ(backlight->statusLabel, "Backlight: ");
    EXPECT_EQ(backlight->member, &TSavedControls::BackLight);

    const CameraControl* flip = FindCameraControl(V4L2_CID_HFLIP);
    ASSERT_NE(flip, nullptr);
    EXPECT_STREQ(flip->editor, "FlipHorixontalCB");
    EXPECT_EQ(flip->setRule, ControlSetRule::Guarded);
    EXPECT_STREQ(flip->notSetText, "Error: Horizontal flip was Not Set!");

    // governs names the value that an automatic switch takes over. The editors of that value are
    // disabled while the switch is on.
    EXPECT_EQ(FindCameraControl(V4L2_CID_AUTO_WHITE_BALANCE)->governs, V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    EXPECT_EQ(FindCameraControl(V4L2_CID_AUTOGAIN)->governs, V4L2_CID_GAIN);
    EXPECT_EQ(FindCameraControl(V4L2_CID_EXPOSURE_ABSOLUTE)->setRule, ControlSetRule::Exposure);
    EXPECT_STREQ(FindCameraControl(V4L2_CID_EXPOSURE_AUTO)->partner, "ExposureAutoLB");
}

// The order carries dependencies. The switches for exposure, gain and white balance come before
// the values they control, because a saved value is skipped when its switch is on. The flip comes
// last, so the other values have already been sent if it is refused.
TEST(ControlTable, ApplyOrderEndsWithTheFlip)
{
    const auto& order = ApplyOrder();
    const std::uint32_t expected[] = {
        V4L2_CID_EXPOSURE_AUTO_PRIORITY, V4L2_CID_EXPOSURE_AUTO, V4L2_CID_EXPOSURE_ABSOLUTE,
        V4L2_CID_AUTOGAIN,               V4L2_CID_GAIN,          V4L2_CID_BRIGHTNESS,
        V4L2_CID_CONTRAST,               V4L2_CID_SATURATION,    V4L2_CID_HUE,
        V4L2_CID_GAMMA,                  V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_WHITE_BALANCE_TEMPERATURE,
        V4L2_CID_SHARPNESS,              V4L2_CID_BACKLIGHT_COMPENSATION, V4L2_CID_POWER_LINE_FREQUENCY,
        V4L2_CID_HFLIP,
    };
    // Stops on a different length, since the loop indexes both lists.
    ASSERT_EQ(order.size(), std::size(expected));
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], expected[i]) << i;
}

struct TextCase {
    const char* text;
    // Limits and positions are 32 bits wide here, because camera controls can exceed the 16 bits
    // of a plain up-down.
    std::int32_t min;
    std::int32_t max;
    std::int32_t previous;
    std::int32_t expected;
};

class ControlTextRule : public ::testing::TestWithParam<TextCase> {};

TEST_P(ControlTextRule, PositionFromText)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(ControlPositionFromText(QString::fromUtf8(c.text), c.min, c.max, c.previous), c.expected) << c.text;
}

// As in the up-down rule, blanks and commas are dropped and text that is no number keeps the
// previous 7. Huge numbers are treated differently: 99999999999 goes to the limit 100000 instead
// of keeping the previous position, and a very long negative number goes to -5. With a minimum of
// 10 and a maximum of 2, a typed 3 gives 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ControlTextRule,
    ::testing::Values(TextCase{"5000", 0, 255, 7, 255}, TextCase{" 12 ", 0, 255, 7, 12},
                      TextCase{"-3", 0, 255, 7, 0}, TextCase{"1,070", 0, 5000, 7, 1070},
                      TextCase{"abc", 0, 255, 7, 7}, TextCase{"", 0, 255, 7, 7}, TextCase{"1.5", 0, 255, 7, 7},
                      TextCase{"+9", 0, 255, 7, 9},
                      // 32-bit ranges are kept whole.
                      TextCase{"70000", 1, 100000, 7, 70000}, TextCase{"-40000", -100000, 0, 7, -40000},
                      TextCase{"99999999999", 1, 100000, 7, 100000},
                      TextCase{"-99999999999999999999999", -5, 5, 0, -5},
                      // A range upside down counts as its minimum.
                      TextCase{"3", 10, 2, 0, 10}));

// A step at the end of the 32-bit range must not compute INT32_MAX + 1 in 32 bits, which is
// undefined for signed integers. ClampToInt16 limits the value rather than cutting off its upper
// bits, which would turn 100000 into -31072.
TEST(ControlNumbers, StepsStayInTheRange)
{
    EXPECT_EQ(StepControlPosition(5, true, 0, 10), 6);
    EXPECT_EQ(StepControlPosition(10, true, 0, 10), 10);
    EXPECT_EQ(StepControlPosition(0, false, 0, 10), 0);
    EXPECT_EQ(StepControlPosition(50000, true, 1, 100000), 50001);
    EXPECT_EQ(StepControlPosition(INT32_MAX, true, INT32_MIN, INT32_MAX), INT32_MAX);
    EXPECT_EQ(StepControlPosition(INT32_MIN, false, INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_EQ(LimitToRange(100000, 1, 5000), 5000);
    EXPECT_EQ(ClampToInt16(100000), 32767);
    EXPECT_EQ(ClampToInt16(-100000), -32768);
}

// The number in the status text is the control's id in decimal and not its value: brightness is
// 0x00980900, or 9963776, and absolute exposure is 0x009A0902, or 10094850.
TEST(ControlTexts, Patterns)
{
    EXPECT_EQ(RangeHintText(-64, 64), "-64 ... 64");
    EXPECT_EQ(RangeHintText(1, 100000), "1 ... 100000");
    EXPECT_EQ(ReadingStatusText(*FindCameraControl(V4L2_CID_BRIGHTNESS)), "Brightness: 9963776");
    EXPECT_EQ(ReadingStatusText(*FindCameraControl(V4L2_CID_EXPOSURE_ABSOLUTE)), "Exposure: 10094850");
    EXPECT_EQ(CantGetControlsText(QStringLiteral("/dev/video0"), 9963776),
              "Error: Can't get controls: /dev/video0  9963776");
    EXPECT_EQ(SetToText(-5), "Set to:-5");
    EXPECT_EQ(SetControlsText(QStringLiteral("0 Cam")), " Set Controls ... 0 Cam");
}

// ---------------------------------------------------------------------------
// The editors against the simulated camera

namespace {

// Wraps the connected component: records what is sent, and lets a test hide
// controls, change their descriptions or answer reads for a camera the
// simulated one cannot be (ranges beyond 16 bits).
class RecordingDevice : public CameraControlDevice {
public:
    struct Fake {
        std::int32_t value = 0;
    };

    // Does the real work for controls without a fake. The provider set in Create gives it the
    // component of the current connection.
    Video4L2ControlDevice inner;
    std::vector<std::pair<std::uint32_t, int>> sets;     // SetFeature
    std::vector<std::pair<std::uint32_t, int>> trySets;  // TrySetFeature
    std::set<std::uint32_t> hidden;
    // Applied to the copy of a description that is handed out. The camera behind it keeps its own
    // range.
    std::function<void(v4l2_queryctrl&)> describe;
    std::map<std::uint32_t, Fake> fakes;  // controls answered here

    const void* Token() const override { return inner.Token(); }
    QString DevicePath() const override { return inner.DevicePath(); }
    std::vector<v4l2_queryctrl> Controls() const override
    {
        std::vector<v4l2_queryctrl> out;
        for (v4l2_queryctrl q : inner.Controls()) {
            // Hidden controls are dropped before describe runs, so to the editors they look like
            // controls the camera does not have.
            if (hidden.count(q.id))
                continue;
            if (describe)
                describe(q);
            out.push_back(q);
        }
        return out;
    }
    int GetFeature(std::uint32_t id) override
    {
        auto it = fakes.find(id);
        return it != fakes.end() ? it->second.value : inner.GetFeature(id);
    }
    // Recorded before it is passed on, so a value that the camera then rejects is in the list as
    // well.
    void SetFeature(std::uint32_t id, int value) override
    {
        sets.emplace_back(id, value);
        if (auto it = fakes.find(id); it != fakes.end())
            it->second.value = value;
        else
            inner.SetFeature(id, value);
    }
    bool TrySetFeature(std::uint32_t id, int value) override
    {
        trySets.emplace_back(id, value);
        // A faked control accepts whatever it is given, so a guarded set on it succeeds.
        if (auto it = fakes.find(id); it != fakes.end()) {
            it->second.value = value;
            return true;
        }
        return inner.TrySetFeature(id, value);
    }

    // Looks at SetFeature calls alone; a guarded attempt that was refused does not count as sent.
    bool Sent(std::uint32_t id) const
    {
        for (const auto& s : sets)
            if (s.first == id)
                return true;
        return false;
    }
    // Forgets the recorded calls but keeps hidden, describe and fakes, so a test can clear the
    // record after connecting and go on with its altered camera.
    void Clear()
    {
        sets.clear();
        trySets.clear();
    }
};

const char* const TestDevicePath = "/dev/video0";

}  // namespace

class ControlEditorsTest : public CameraWindowTest {
protected:
    // The device entry with number 0 and the camera registered as /dev/video0 belong together.
    // Both have to exist before the window is created, because creation fills the device list that
    // Connect selects from.
    void SetUp() override
    {
        CameraWindowTest::SetUp();
        AddSysDevice(0, "Test Camera\n");
        camera = SimulatedCamera::RegisterNew(TestDevicePath);
    }

    // The base class is torn down while the simulated camera is still registered, so whatever it
    // does at the end still finds the device.
    void TearDown() override
    {
        CameraWindowTest::TearDown();
        SimulatedCamera::Unregister(TestDevicePath);
        camera.reset();
    }

    // Creates the window and routes its editors through the recorder.
    void Create()
    {
        CreateWindow();
        editors = window->findChild<CameraControlEditors*>();
        ASSERT_NE(editors, nullptr);
        // The window pointer itself: messages may still arrive while the
        // window is being destroyed.
        Tkmokno* w = window.get();
        // The component is looked up at each call, because it changes with connecting and
        // disconnecting; without one the editors get no device. This has to be in place before
        // Connect, or the first reading of the controls would bypass the recorder.
        editors->SetDeviceProvider([this, w]() -> CameraControlDevice* {
            TVideo4L2* vid = w->MVid1();
            if (!vid)
                return nullptr;
            device.inner.SetComponent(vid);
            return &device;
        });
    }

    // Connects the camera and runs the posted commands (the saved values are
    // written back).
    void Connect()
    {
        auto* list = W<QComboBox>("DevCB");
        ASSERT_GT(list->count(), 0);
        // The selection and the two handler calls stand for the user's choice and click. The saved
        // values are written back while the posted messages run, so a test has to fill
        // SavedControls before it calls Connect.
        list->setCurrentIndex(0);
        window->DevCBSelect();
        window->connectmnClick();
        ASSERT_NE(window->MVid1(), nullptr);
        valmo::ProcessMessages();
    }

    void CreateAndConnect()
    {
        Create();
        Connect();
    }

    // Asks the simulated camera directly, past the window and the recorder, so it shows what has
    // really arrived there.
    std::int32_t Camera(std::uint32_t id) const { return camera->ControlValue(id); }
    bool Enabled(const char* name) const { return W<QWidget>(name)->isEnabled(); }

    std::shared_ptr<SimulatedCamera> camera;
    CameraControlEditors* editors = nullptr;
    RecordingDevice device;
};

// A first connection with nothing saved. A numeric control shows its current value as text, its
// range as the hint of the edit and its default as the hint of the up-down.
TEST_F(ControlEditorsTest, ConnectingLoadsTheOfferedControls)
{
    CreateAndConnect();
    EXPECT_TRUE(messages.empty());
    for (const char* name : {"BrightnessLE", "BrightnessUD", "ContrastLE", "GammaUD", "GainUD", "GainLE",
                             "SharpnessLE", "backlightUD", "ExposureLE", "ExposureUD", "AutoWhiteCB",
                             "AutoGainCB", "FlipHorixontalCB", "AutoExpPriCB", "PlFeCB", "PlFeLB",
                             "EposureAutoCB", "ExposureAutoLB"})
        EXPECT_TRUE(Enabled(name)) << name;

    // Numeric: range, value and default.
    EXPECT_EQ(Edit("BrightnessLE")->text(), "0");
    EXPECT_EQ(Edit("BrightnessLE")->toolTip(), "-64 ... 64");
    EXPECT_EQ(UD("BrightnessUD")->toolTip(), "0");
    // The tag carries the V4L2 id and so links the widget to its control.
    EXPECT_EQ(UD("BrightnessUD")->tag(), static_cast<int>(V4L2_CID_BRIGHTNESS));
    EXPECT_EQ(UD("BrightnessUD")->minimum(), -64);
    EXPECT_EQ(UD("BrightnessUD")->maximum(), 64);
    EXPECT_EQ(Edit("ExposureLE")->text(), "157");
    EXPECT_EQ(Edit("ExposureLE")->toolTip(), "1 ... 5000");
    EXPECT_EQ(Edit("GammaLE")->text(), "100");
    // Menus and switches.
    EXPECT_EQ(W<QComboBox>("PlFeCB")->currentIndex(), 1);
    EXPECT_EQ(W<QComboBox>("PlFeCB")->toolTip(), "1");
    EXPECT_EQ(W<QComboBox>("EposureAutoCB")->currentIndex(), 1);
    EXPECT_FALSE(W<QCheckBox>("AutoGainCB")->isChecked());
    EXPECT_FALSE(W<QCheckBox>("FlipHorixontalCB")->isChecked());
    // The records are read from the last to the first: brightness is last.
    EXPECT_EQ(Status(), "Brightness: 9963776");
    // Nothing saved, nothing written back; the main window says so.
    EXPECT_EQ(main->Status(), " Set Controls ... 0 Test Camera");
}

// An automatic switch does three things: it sets the camera, it is remembered in SavedControls,
// and it disables the editors of the value it governs while it is on. White balance is tested from
// on to off, gain from off to on.
TEST_F(ControlEditorsTest, AutoWhiteOnDisablesTheTemperatureEditors)
{
    // The simulated camera starts with automatic white balance.
    CreateAndConnect();
    EXPECT_TRUE(W<QCheckBox>("AutoWhiteCB")->isChecked());
    EXPECT_FALSE(Enabled("WhiteTempUD"));
    EXPECT_FALSE(Enabled("WhiteTempLE"));
    // The temperature was read first all the same.
    EXPECT_EQ(Edit("WhiteTempLE")->text(), "4600");

    // Switching it off by hand gives the editors back and is remembered.
    W<QCheckBox>("AutoWhiteCB")->click();
    EXPECT_TRUE(Enabled("WhiteTempUD"));
    EXPECT_TRUE(Enabled("WhiteTempLE"));
    EXPECT_EQ(Camera(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(SavedControls.WhiteAuto, 0);

    // Auto gain the same way.
    W<QCheckBox>("AutoGainCB")->click();
    EXPECT_FALSE(Enabled("GainUD"));
    EXPECT_FALSE(Enabled("GainLE"));
    EXPECT_EQ(Camera(V4L2_CID_AUTOGAIN), 1);
    EXPECT_EQ(SavedControls.GainAuto, 1);
}

// A control can be lacking in two ways, absent from the enumeration or listed as disabled. Both
// must leave its editors disabled without a message, and hue shows that the other controls still
// load.
TEST_F(ControlEditorsTest, ACameraWithoutGammaLeavesItsEditorsDisabled)
{
    struct Case {
        const char* what;
        bool hide;  // missing from the enumeration, else reported disabled
    };
    for (const Case& c : {Case{"absent", true}, Case{"disabled", false}}) {
        SCOPED_TRACE(c.what);
        Create();
        if (c.hide)
            device.hidden.insert(V4L2_CID_GAMMA);
        else
            camera->SetControlDisabled(V4L2_CID_GAMMA, true);
        Connect();
        EXPECT_FALSE(Enabled("GammaLE"));
        EXPECT_FALSE(Enabled("GammaUD"));
        EXPECT_TRUE(Enabled("HueLE"));
        EXPECT_TRUE(messages.empty());
        // Each round needs its own window. The old one is destroyed first, then the camera's
        // faults and the hidden list are cleared, so that the next case starts without them.
        window.reset();
        camera->ClearFaults();
        device.hidden.clear();
    }
}

// Switching automatic white balance off normally enables the temperature editors. This camera has
// no temperature control, so neither the click nor a saved 0 may enable them, and the saved 5000
// must not be sent.
TEST_F(ControlEditorsTest, AnAutomaticSwitchNeverEnablesAControlTheCameraLacks)
{
    Create();
    device.hidden.insert(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
    Connect();
    W<QCheckBox>("AutoWhiteCB")->click();  // off
    EXPECT_EQ(Camera(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_FALSE(Enabled("WhiteTempUD"));
    EXPECT_FALSE(Enabled("WhiteTempLE"));

    SavedControls.WhiteAuto = 0;
    SavedControls.White = 5000;
    device.Clear();
    editors->ApplySavedControls();
    EXPECT_FALSE(Enabled("WhiteTempUD"));
    EXPECT_FALSE(device.Sent(V4L2_CID_WHITE_BALANCE_TEMPERATURE));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ControlEditorsTest, DisconnectingDisablesEveryEditor)
{
    CreateAndConnect();
    // With a camera connected, the same command disconnects it.
    window->connectmnClick();
    ASSERT_EQ(window->MVid1(), nullptr);
    // Going over the table covers a newly added control without a change here.
    for (const CameraControl& c : CameraControls()) {
        EXPECT_FALSE(Enabled(c.editor)) << c.editor;
        // A control without a second widget has an empty partner name.
        if (*c.partner) {
            EXPECT_FALSE(Enabled(c.partner)) << c.partner;
        }
    }
    // Reading while disconnected does nothing.
    window->getcamcontrlmnClick();
    EXPECT_FALSE(Enabled("BrightnessLE"));
    EXPECT_TRUE(messages.empty());
}

// The saved temperature depends on the saved switch. With 1 the editors are disabled and the 5000
// is held back, so the camera stays at 4600. With 0 the editors are enabled and the 5000 is sent.
// The flag whiteSent therefore stands for both results.
TEST_F(ControlEditorsTest, SavedAutoWhiteDecidesWhetherTheTemperatureIsSent)
{
    struct Case {
        std::int32_t whiteAuto;
        bool whiteSent;
    };
    // The case that sends nothing comes first. The camera is shared by both rounds, and after the
    // other case it would already hold 5000 instead of 4600.
    for (const Case& c : {Case{1, false}, Case{0, true}}) {
        SCOPED_TRACE(c.whiteAuto);
        Create();
        Connect();
        W<QCheckBox>("AutoWhiteCB")->click();  // off: the temperature editors are usable
        ASSERT_TRUE(Enabled("WhiteTempUD"));
        // The click above has itself saved a WhiteAuto of 0. The reset leaves just the two values
        // under test.
        SavedControls = TSavedControls{};
        SavedControls.WhiteAuto = c.whiteAuto;
        SavedControls.White = 5000;
        device.Clear();
        editors->ApplySavedControls();
        EXPECT_EQ(Camera(V4L2_CID_AUTO_WHITE_BALANCE), c.whiteAuto);
        EXPECT_EQ(Enabled("WhiteTempUD"), c.whiteSent);
        EXPECT_EQ(device.Sent(V4L2_CID_WHITE_BALANCE_TEMPERATURE), c.whiteSent);
        EXPECT_EQ(Camera(V4L2_CID_WHITE_BALANCE_TEMPERATURE), c.whiteSent ? 5000 : 4600);
        window.reset();
    }
}

// The saved switch is written before the saved gain. Once it is on, the gain editors are disabled
// and the 60 is skipped, which is not treated as an error. Brightness comes later in the order and
// shows that the skip does not end the run.
TEST_F(ControlEditorsTest, SavedAutoGainKeepsTheGainFromBeingSent)
{
    Create();
    SavedControls.GainAuto = 1;
    SavedControls.Gain = 60;
    SavedControls.Brightness = 5;  // after the gain: the application went on
    Connect();
    EXPECT_EQ(Camera(V4L2_CID_AUTOGAIN), 1);
    EXPECT_FALSE(Enabled("GainUD"));
    EXPECT_FALSE(Enabled("GainLE"));
    EXPECT_FALSE(device.Sent(V4L2_CID_GAIN));
    EXPECT_EQ(Camera(V4L2_CID_BRIGHTNESS), 5);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ControlEditorsTest, SavedSwitchesSurviveTheReadAtConnection)
{
    // The camera starts in automatic white balance; the configuration says
    // manual at 5000 K. Reading the camera shows its own state without
    // forgetting the saved one, which is then written back.
    Create();
    SavedControls.WhiteAuto = 0;
    SavedControls.White = 5000;
    SavedControls.HFlip = 1;
    Connect();
    EXPECT_EQ(SavedControls.WhiteAuto, 0);
    EXPECT_EQ(Camera(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(Camera(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5000);
    EXPECT_TRUE(Enabled("WhiteTempUD"));
    // The flip is written back too, last.
    EXPECT_EQ(Camera(V4L2_CID_HFLIP), 1);
    ASSERT_FALSE(device.sets.empty());
    // The calls are recorded in order, so the last entry shows that the flip was sent after the
    // other values.
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_HFLIP}, 1));
    EXPECT_TRUE(messages.empty());
}

// A refused guarded control ends in a status text, not in a message box, and does not undo what
// was sent before. As the flip is last in the order, no later control replaces its text.
TEST_F(ControlEditorsTest, ARejectedFlipIsAStatusTextAfterTheOthers)
{
    Create();
    camera->SetControlRejects(V4L2_CID_HFLIP, true);
    SavedControls.HFlip = 1;
    SavedControls.Brightness = 20;
    Connect();
    EXPECT_EQ(Camera(V4L2_CID_BRIGHTNESS), 20);
    EXPECT_EQ(Camera(V4L2_CID_HFLIP), 0);
    EXPECT_EQ(Status(), "Error: Horizontal flip was Not Set!");
    EXPECT_TRUE(messages.empty());
}

// Gain is a plain control, so its refusal ends the whole run. Exposure comes before it and reaches
// the camera; brightness and power line frequency come after it and keep the camera's 0 and 1. The
// message gives the id in hexadecimal, 00980913 for the gain. Camera and editor can differ
// afterwards: the camera has 300 while the exposure edit still shows 157.
TEST_F(ControlEditorsTest, ARejectedValueStopsTheApplication)
{
    Create();
    camera->SetControlRejects(V4L2_CID_GAIN, true);
    SavedControls.Exposure = 300;    // before the gain
    SavedControls.Gain = 50;         // rejected
    SavedControls.Brightness = 10;   // after it
    SavedControls.PowerLineFrequency = 2;
    Connect();
    EXPECT_EQ(Camera(V4L2_CID_EXPOSURE_ABSOLUTE), 300);
    EXPECT_EQ(Camera(V4L2_CID_GAIN), 0);
    EXPECT_EQ(Camera(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(Camera(V4L2_CID_POWER_LINE_FREQUENCY), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO Error");
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].text, "Could not set feature 00980913 to value 50");
    // The editors keep what was read before.
    EXPECT_EQ(Edit("ExposureLE")->text(), "157");
}

// Unlike writing back, reading does not stop at the first failure. One message names the device
// and the failed id, 10094850 for the absolute exposure, and the remaining controls are still
// loaded.
TEST_F(ControlEditorsTest, AFailingReadIsReportedAndTheOthersAreStillRead)
{
    Create();
    // The records are visited from the last: exposure priority, then the
    // absolute exposure, whose read fails.
    camera->FailIoctl(VIDIOC_G_CTRL, EIO, 1, 1);
    Connect();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Error: Can't get controls: /dev/video0  10094850");
    EXPECT_EQ(messages[0].title, "VALMO Error");
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    // Partly loaded: enabled, without its hints.
    EXPECT_TRUE(Enabled("ExposureLE"));
    EXPECT_EQ(Edit("ExposureLE")->toolTip(), " DoubleClick to set default value ");
    // Every other control was read.
    EXPECT_TRUE(Enabled("ExposureAutoLB"));
    EXPECT_EQ(Edit("BackLightLE")->text(), "1");
    EXPECT_EQ(Edit("BrightnessLE")->toolTip(), "-64 ... 64");
    EXPECT_TRUE(W<QCheckBox>("AutoWhiteCB")->isChecked());
}

// An arrow click and an arrow key both lead to the same results: the camera is set, SavedControls
// holds the new value and the edit shows it.
TEST_F(ControlEditorsTest, NumericEditorsSendAndRemember)
{
    CreateAndConnect();
    // Arrow clicks.
    UD("ContrastUD")->step(true);
    EXPECT_EQ(Camera(V4L2_CID_CONTRAST), 33);
    EXPECT_EQ(SavedControls.Contrast, 33);
    EXPECT_EQ(Edit("ContrastLE")->text(), "33");
    UD("BrightnessUD")->step(false);
    EXPECT_EQ(Camera(V4L2_CID_BRIGHTNESS), -1);
    EXPECT_EQ(Status(), "Set to:-1");
    // The arrow keys of the edit step as well; typed text counts first.
    Edit("HueLE")->setText("10");
    // The key steps from the typed 10 and not from the position loaded before, hence 11.
    QTest::keyClick(Edit("HueLE"), Qt::Key_Up);
    EXPECT_EQ(Camera(V4L2_CID_HUE), 11);
    EXPECT_EQ(SavedControls.Hue, 11);

    // A rejected plain set is a message; camera and saved value stay.
    camera->SetControlRejects(V4L2_CID_SHARPNESS, true);
    UD("SharpnessUD")->step(true);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Could not set feature 0098091B to value 4");
    // The camera keeps 3 and nothing is saved, so the refused 4 is not tried again at the next
    // connection.
    EXPECT_EQ(Camera(V4L2_CID_SHARPNESS), 3);
    EXPECT_EQ(SavedControls.Sharpness, ControlNotSet);
}

TEST_F(ControlEditorsTest, TypedValuesAreLimitedToTheRange)
{
    // A brightness of 0 to 255, as many webcams have.
    Create();
    // Changes the description alone. The simulated camera still has its own range of -64 to 64, so
    // this part checks what was sent instead of asking the camera.
    device.describe = [](v4l2_queryctrl& q) {
        if (q.id == V4L2_CID_BRIGHTNESS) {
            q.minimum = 0;
            q.maximum = 255;
            q.default_value = 128;
        }
    };
    Connect();
    ASSERT_EQ(Edit("BrightnessLE")->toolTip(), "0 ... 255");
    device.Clear();
    Edit("BrightnessLE")->setText("5000");
    QTest::keyClick(Edit("BrightnessLE"), Qt::Key_Return);
    // One Return makes one set. 5000 is limited to 255 before it is sent, and the edit is
    // rewritten to match.
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_EQ(device.sets[0], std::make_pair(std::uint32_t{V4L2_CID_BRIGHTNESS}, 255));
    EXPECT_EQ(SavedControls.Brightness, 255);
    EXPECT_EQ(Edit("BrightnessLE")->text(), "255");
    EXPECT_EQ(Status(), "Set to:255");

    // Text that is no number keeps the position.
    Edit("BrightnessLE")->setText("lots");
    QTest::keyClick(Edit("BrightnessLE"), Qt::Key_Return);
    EXPECT_EQ(device.sets.back().second, 255);

    // The simulated camera's own range: saturation 0 to 128.
    Edit("SaturationLE")->setText("5000");
    QTest::keyClick(Edit("SaturationLE"), Qt::Key_Return);
    EXPECT_EQ(Camera(V4L2_CID_SATURATION), 128);
    EXPECT_EQ(SavedControls.Saturation, 128);
}

// The default comes from the control's description, 0 for brightness and 100 for gamma. It is sent
// to the camera, but the saved value is forgotten rather than replaced by the default, so a later
// connection does not write this control back.
TEST_F(ControlEditorsTest, DoubleClickResetsToTheDefault)
{
    CreateAndConnect();
    Edit("BrightnessLE")->setText("10");
    QTest::keyClick(Edit("BrightnessLE"), Qt::Key_Return);
    ASSERT_EQ(Camera(V4L2_CID_BRIGHTNESS), 10);
    ASSERT_EQ(SavedControls.Brightness, 10);

    QTest::mouseDClick(Edit("BrightnessLE"), Qt::LeftButton);
    EXPECT_EQ(Camera(V4L2_CID_BRIGHTNESS), 0);
    EXPECT_EQ(Edit("BrightnessLE")->text(), "0");
    EXPECT_EQ(SavedControls.Brightness, ControlNotSet);
    EXPECT_EQ(Status(), "Set to:0");

    QTest::mouseDClick(Edit("GammaLE"), Qt::LeftButton);
    EXPECT_EQ(Camera(V4L2_CID_GAMMA), 100);
    EXPECT_EQ(SavedControls.Gamma, ControlNotSet);
}

// Exposure differs from the other numeric controls in that a step is what sends it. Return and
// double-click change the editor and the status but not the camera. Its status is the bare number,
// without "Set to:".
TEST_F(ControlEditorsTest, TheExposureEditorSendsOnlyWhenStepped)
{
    CreateAndConnect();
    device.Clear();
    // Stepping: a guarded set, written twice when accepted.
    UD("ExposureUD")->step(true);
    EXPECT_EQ(Camera(V4L2_CID_EXPOSURE_ABSOLUTE), 158);
    EXPECT_EQ(SavedControls.Exposure, 158);
    EXPECT_EQ(Status(), "158");
    // The value goes through TrySetFeature first; once that is accepted, SetFeature sends it a
    // second time.
    ASSERT_EQ(device.trySets.size(), 1u);
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_EQ(device.sets[0], std::make_pair(std::uint32_t{V4L2_CID_EXPOSURE_ABSOLUTE}, 158));

    // Enter shows the value and sends nothing.
    device.Clear();
    Edit("ExposureLE")->setText("9999");
    QTest::keyClick(Edit("ExposureLE"), Qt::Key_Return);
    EXPECT_EQ(Status(), "5000");
    EXPECT_EQ(Edit("ExposureLE")->text(), "5000");
    EXPECT_TRUE(device.sets.empty());
    EXPECT_TRUE(device.trySets.empty());
    EXPECT_EQ(Camera(V4L2_CID_EXPOSURE_ABSOLUTE), 158);

    // The double-click shows the default, forgets the saved value and sends nothing.
    QTest::mouseDClick(Edit("ExposureLE"), Qt::LeftButton);
    EXPECT_EQ(Edit("ExposureLE")->text(), "157");
    EXPECT_EQ(Status(), "157");
    EXPECT_EQ(SavedControls.Exposure, ControlNotSet);
    EXPECT_TRUE(device.sets.empty());
    EXPECT_EQ(Camera(V4L2_CID_EXPOSURE_ABSOLUTE), 158);

    // At the end of the range a step changes nothing and sends nothing.
    Edit("ExposureLE")->setText("5000");
    UD("ExposureUD")->step(true);
    EXPECT_TRUE(device.sets.empty());
    EXPECT_EQ(Status(), "5000");
}

// Runs each guarded control twice, refused and accepted. A refusal shows the control's own text
// and leaves the camera alone, while an acceptance makes one attempt and one set. Neither opens a
// message box.
TEST_F(ControlEditorsTest, GuardedSetsShowTheirStatusTexts)
{
    struct Case {
        const char* what;
        std::uint32_t id;
        // The user's action, given the window as an argument because each round creates a new one.
        std::function<void(QWidget*)> act;
        const char* rejected;
        // Null for the two check boxes, where the status after an accepted change is not checked.
        const char* accepted;  // status after an accepted change
        std::int32_t value;
    };
    const auto click = [](const char* name) {
        return [name](QWidget* w) { w->findChild<QCheckBox*>(QLatin1String(name))->click(); };
    };
    // setCurrentIndex does not emit activated, the signal for a choice made by the user, so it is
    // emitted by hand.
    const auto choose = [](const char* name, int item) {
        return [name, item](QWidget* w) {
            auto* box = w->findChild<QComboBox*>(QLatin1String(name));
            box->setCurrentIndex(item);
            emit box->activated(item);
        };
    };
    const Case cases[] = {
        {"flip", V4L2_CID_HFLIP, click("FlipHorixontalCB"), "Error: Horizontal flip was Not Set!", nullptr, 1},
        {"priority", V4L2_CID_EXPOSURE_AUTO_PRIORITY, click("AutoExpPriCB"),
         "Error: Exposure Priority was Not Set!", nullptr, 1},
        {"exposure mode", V4L2_CID_EXPOSURE_AUTO, choose("EposureAutoCB", 3),
         "Error: Exposure Automatic was Not Set!", "3", 3},
        {"power line", V4L2_CID_POWER_LINE_FREQUENCY, choose("PlFeCB", 2),
         "Error: Power Line Frequency was Not Set!", "2", 2},
        {"exposure", V4L2_CID_EXPOSURE_ABSOLUTE,
         [](QWidget* w) { w->findChild<TUpDown*>(QStringLiteral("ExposureUD"))->step(true); },
         "Error: Exposure was Not Set!", "158", 158},
    };
    const CameraControl* control = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record supplies the pointer to member that picks the matching field of SavedControls
        // below.
        control = FindCameraControl(c.id);
        // The refused round has to come first, as it leaves the camera unchanged for the second.
        // The other way round, the flip would already be on and the click would switch it off,
        // giving 0 instead of 1.
        for (bool reject : {true, false}) {
            SCOPED_TRACE(reject);
            Create();
            Connect();
            const std::int32_t before = Camera(c.id);
            camera->SetControlRejects(c.id, reject);
            device.Clear();
            c.act(window.get());
            // The saved value follows the editor either way.
            EXPECT_EQ(SavedControls.*control->member, c.value);
            if (reject) {
                EXPECT_EQ(Status(), c.rejected);
                EXPECT_EQ(Camera(c.id), before);
                // The attempt was refused, so the set that would follow it is not made.
                EXPECT_TRUE(device.sets.empty());
            } else {
                if (c.accepted) {
                    EXPECT_EQ(Status(), c.accepted);
                }
                EXPECT_EQ(Camera(c.id), c.value);
                EXPECT_EQ(device.trySets.size(), 1u);
                EXPECT_EQ(device.sets.size(), 1u);
            }
            EXPECT_TRUE(messages.empty());
            window.reset();
            camera->ClearFaults();
            // A refused value is saved all the same. Left here, it could be written back at the
            // next Connect, and the click would then switch the flip off instead of on.
            SavedControls = TSavedControls{};
        }
    }
}

// The reset reaches the camera at once, but the list goes on showing entry 3 until the posted
// command reads the controls again and moves it to entry 1, V4L2_EXPOSURE_MANUAL.
TEST_F(ControlEditorsTest, MenuLabelDoubleClickResetsAndRereads)
{
    CreateAndConnect();
    auto* box = W<QComboBox>("EposureAutoCB");
    box->setCurrentIndex(3);
    emit box->activated(3);
    ASSERT_EQ(Camera(V4L2_CID_EXPOSURE_AUTO), 3);
    ASSERT_EQ(SavedControls.ExposureAuto, 3);

    QTest::mouseDClick(W<QLabel>("ExposureAutoLB"), Qt::LeftButton);
    EXPECT_EQ(Camera(V4L2_CID_EXPOSURE_AUTO), V4L2_EXPOSURE_MANUAL);
    EXPECT_EQ(SavedControls.ExposureAuto, ControlNotSet);
    // The posted command code 14 reads the controls again.
    EXPECT_EQ(box->currentIndex(), 3);
    valmo::ProcessMessages();
    EXPECT_EQ(box->currentIndex(), 1);

    // When the reset is refused, the status says so, yet the saved 2 is forgotten as well.
    camera->SetControlRejects(V4L2_CID_POWER_LINE_FREQUENCY, true);
    SavedControls.PowerLineFrequency = 2;
    QTest::mouseDClick(W<QLabel>("PlFeLB"), Qt::LeftButton);
    EXPECT_EQ(Status(), "Error: Power Line Frequency was Not Set!");
    EXPECT_EQ(SavedControls.PowerLineFrequency, ControlNotSet);
}

TEST_F(ControlEditorsTest, RangesBeyondSixteenBitsAreNeverWrapped)
{
    // A camera with an absolute exposure of 1 to 100000 and a gain of 0 to
    // 100000, whose values lie above 32767.
    Create();
    // describe supplies the wide ranges, and the fakes below hold the values, because the
    // simulated camera's own exposure ends at 5000. Cut to 16 bits, an exposure of 50000 would
    // show as 50000 - 65536 = -15536.
    device.describe = [](v4l2_queryctrl& q) {
        if (q.id == V4L2_CID_EXPOSURE_ABSOLUTE) {
            q.minimum = 1;
            q.maximum = 100000;
            q.default_value = 60000;
        } else if (q.id == V4L2_CID_GAIN) {
            q.minimum = 0;
            q.maximum = 100000;
            q.default_value = 65000;
        }
    };
    // Set before Connect, so that the first reading already finds these values.
    device.fakes[V4L2_CID_EXPOSURE_ABSOLUTE].value = 50000;
    device.fakes[V4L2_CID_GAIN].value = 40000;
    Connect();
    EXPECT_EQ(Edit("ExposureLE")->text(), "50000");
    EXPECT_EQ(Edit("ExposureLE")->toolTip(), "1 ... 100000");
    EXPECT_EQ(UD("ExposureUD")->toolTip(), "60000");
    EXPECT_EQ(editors->Position(V4L2_CID_EXPOSURE_ABSOLUTE), 50000);
    EXPECT_EQ(Edit("GainLE")->text(), "40000");

    device.Clear();
    UD("ExposureUD")->step(true);
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_EXPOSURE_ABSOLUTE}, 50001));
    EXPECT_EQ(SavedControls.Exposure, 50001);

    UD("GainUD")->step(false);
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_GAIN}, 39999));
    // The separator is dropped for wide values too. The 200000 typed afterwards stops at the
    // described maximum of 100000.
    Edit("GainLE")->setText("99,999");
    QTest::keyClick(Edit("GainLE"), Qt::Key_Return);
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_GAIN}, 99999));
    Edit("GainLE")->setText("200000");
    QTest::keyClick(Edit("GainLE"), Qt::Key_Return);
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_GAIN}, 100000));
    EXPECT_EQ(Edit("GainLE")->text(), "100000");
    QTest::mouseDClick(Edit("GainLE"), Qt::LeftButton);
    EXPECT_EQ(device.sets.back(), std::make_pair(std::uint32_t{V4L2_CID_GAIN}, 65000));
    EXPECT_EQ(SavedControls.Gain, ControlNotSet);

    // Saved values above 16 bits go back whole.
    SavedControls = TSavedControls{};
    // Cut to 16 bits, 70000 would arrive as 4464. Exposure is the one value saved, so exactly one
    // set is expected.
    SavedControls.Exposure = 70000;
    device.Clear();
    editors->ApplySavedControls();
    ASSERT_EQ(device.sets.size(), 1u);
    EXPECT_EQ(device.sets[0], std::make_pair(std::uint32_t{V4L2_CID_EXPOSURE_ABSOLUTE}, 70000));
    EXPECT_TRUE(messages.empty());
}
