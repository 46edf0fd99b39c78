// The camera window's editors, switches, command dispatch, watchdog, saved
// camera selection and save commands, over an empty device tree.
#include "camera_window_support.h"

#include <QSignalSpy>
#include <QTableWidget>

using namespace valmo;

// ---------------------------------------------------------------------------
// The up-down read rule

struct ReadRuleCase {
    // The text is read against min and max, and previous is the position that stays when the text
    // is no number. The limits are cast to 16 bits at the call, so a case has to keep them within
    // -32768..32767.
    const char* text;
    int min;
    int max;
    int previous;
    int expected;
};

class UpDownReadRule : public ::testing::TestWithParam<ReadRuleCase> {};

// Calls the rule as a plain function, without a widget. The text is added to the failure message
// because the generated case names hold just an index.
TEST_P(UpDownReadRule, PositionFromText)
{
    const ReadRuleCase& c = GetParam();
    EXPECT_EQ(UpDownPositionFromText(QString::fromUtf8(c.text), static_cast<std::int16_t>(c.min),
                                     static_cast<std::int16_t>(c.max), static_cast<std::int16_t>(c.previous)),
              c.expected)
        << c.text;
}

// Blanks around the text and commas inside it are dropped, so "1,070" gives 1070. A number outside
// the limits goes to the nearer one: with 2..2000, 5000 gives 2000 and -7 gives 2. Empty text, a
// fraction, an inner blank or two signs keep the previous position. So does 99999999999, which
// does not fit 32 bits, while 2147483647 still fits and is limited to 32767.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpDownReadRule,
    ::testing::Values(ReadRuleCase{"30", 2, 2000, 237, 30}, ReadRuleCase{"  45 \t", 2, 2000, 237, 45},
                      ReadRuleCase{"1,070", 1, 2000, 5, 1070}, ReadRuleCase{"5000", 2, 2000, 237, 2000},
                      ReadRuleCase{"-7", 2, 2000, 237, 2}, ReadRuleCase{"-1", -1, 255, 0, -1},
                      ReadRuleCase{"abc", 2, 2000, 237, 237}, ReadRuleCase{"", 2, 2000, 237, 237},
                      ReadRuleCase{"12.5", 2, 2000, 237, 237}, ReadRuleCase{"3 0", 2, 2000, 237, 237},
                      ReadRuleCase{"99999999999", 2, 2000, 237, 237},
                      ReadRuleCase{"2147483647", -32768, 32767, 0, 32767},
                      ReadRuleCase{"+-5", -1, 255, 17, 17}, ReadRuleCase{"+9", -1, 255, 17, 9}),
    [](const ::testing::TestParamInfo<ReadRuleCase>& info) { return "Case" + std::to_string(info.index); });

// Two values are at work, the stored position and the text of the associated edit. Setting limits
// the value and writes both. Reading takes the number from the text and stores it, but leaves the
// text as it was typed.
TEST(UpDownWidget, SettingWritesTheEditAndReadingDoesNot)
{
    TUpDown ud;
    QLineEdit edit;
    ud.setMinimum(1);
    ud.setMaximum(100);
    ud.setAssociate(&edit);
    ud.setPosition(50);
    EXPECT_EQ(edit.text(), "50");
    ud.setPosition(500);
    EXPECT_EQ(edit.text(), "100");
    edit.setText(" 7 ");
    EXPECT_EQ(ud.storedPosition(), 100);  // typed text counts only when read
    EXPECT_EQ(ud.position(), 7);
    EXPECT_EQ(edit.text(), " 7 ");
    // Unreadable text falls back to the stored position. That is 7 and no longer 100, because the
    // read above stored what it found.
    edit.setText("x");
    EXPECT_EQ(ud.position(), 7);

    // A step reads the text first, then moves one and writes the result.
    edit.setText("20");
    // The spies are attached after the calls that set things up, so their counts start with the
    // first step.
    QSignalSpy changing(&ud, &TUpDown::changing);
    QSignalSpy clicked(&ud, &TUpDown::clicked);
    ud.step(true);
    EXPECT_EQ(edit.text(), "21");
    ASSERT_EQ(changing.count(), 1);
    EXPECT_EQ(changing.at(0).at(0).toInt(), 21);
    EXPECT_EQ(clicked.count(), 1);

    // At the end of the range the position stays, the click is still reported.
    ud.setPosition(100);
    ud.step(true);
    EXPECT_EQ(ud.position(), 100);
    EXPECT_EQ(clicked.count(), 2);

    // Lowering the maximum below the position pulls the position down.
    ud.setMaximum(40);
    EXPECT_EQ(edit.text(), "40");
}

// Digits are grouped in threes from the right and the sign is not counted, so -32768, the lowest
// 16-bit position, becomes -32,768 and 999 gets no comma.
TEST(UpDownWidget, ThousandsSeparators)
{
    EXPECT_EQ(UpDownPositionText(1234, true), "1,234");
    EXPECT_EQ(UpDownPositionText(-32768, true), "-32,768");
    EXPECT_EQ(UpDownPositionText(999, true), "999");
    EXPECT_EQ(UpDownPositionText(1234, false), "1234");
}

// ---------------------------------------------------------------------------
// Creation and start-up

TEST_F(CameraWindowTest, CreationSetsTheSharedStateAndRunsTheStartUp)
{
    // The test clock is set before the window exists, because creation copies it into
    // LastFrameTick.
    now = 5000;
    CreateWindow();
    EXPECT_EQ(CameraWindowHandle, window.get());
    EXPECT_EQ(kmokno, window.get());
    EXPECT_EQ(ResolutionWidth, 1280);
    EXPECT_EQ(ResolutionHeight, 720);
    EXPECT_EQ(LastFrameTick, 5000u);
    EXPECT_EQ(window->windowTitle(), " Camera settings ");
    EXPECT_EQ(window->width(), 656);
    // The start-up read the (missing) default configuration and computed the
    // strip from its defaults.
    EXPECT_EQ(UD("topud")->position(), 236);
    // The left and top editors count from 1 and the strip from 0: 219 here becomes StripLeft 218,
    // and 236 becomes StripTop 235. Width and height are taken over unchanged.
    EXPECT_EQ(UD("leftud")->position(), 219);
    EXPECT_EQ(UD("widthud")->position(), 717);
    EXPECT_EQ(UD("heightud")->position(), 5);
    EXPECT_EQ(LowNm, 401);
    EXPECT_EQ(HighNm, 851);
    EXPECT_EQ(LevelCut, -1);
    EXPECT_EQ(StripLeft, 218);
    EXPECT_EQ(StripTop, 235);
    EXPECT_EQ(StripWidth, 717);
    EXPECT_EQ(StripHeight, 5);
    // One column more than the strip is wide: 717 + 1.
    EXPECT_EQ(SpectrumColumns.size(), 718u);
    EXPECT_EQ(main->stripIMG->bitmap().size(), QSize(717, 5));
    EXPECT_EQ(main->fallIMG->bitmap().width(), 717);
    // 717 pixels over 851 - 401 = 450 nm give 1.593, shown with two decimals.
    EXPECT_EQ(W<QLabel>("pxnmlab")->text(), "1.59 px/nm");
    EXPECT_EQ(Action("cursetmn")->text(), DefaultConfigFile);
    // No device: nothing to connect.
    EXPECT_EQ(main->camnamemn->text(), "No camera found!");
    EXPECT_FALSE(main->connectcammn->isEnabled());
    EXPECT_EQ(W<QComboBox>("DevCB")->count(), 0);
    ASSERT_FALSE(main->viewCodes.empty());
    EXPECT_EQ(main->viewCodes.back(), VIEW_ARRANGE);
    // A missing configuration file is an ordinary start, so no message box may appear.
    EXPECT_TRUE(messages.empty());
}

// Checks the window before a camera is connected: the control editors exist but are disabled, and
// the lists already hold their fixed entries. Widgets are looked up by object name, odd spellings
// included, so renaming one breaks the lookup here.
TEST_F(CameraWindowTest, DesignTimeState)
{
    CreateWindow();
    for (const char* name : {"BrightnessUD", "ContrastUD", "SaturationUD", "HueUD", "GammaUD", "GainUD",
                             "WhiteTempUD", "SharpnessUD", "backlightUD", "ExposureUD", "BrightnessLE",
                             "ContrastLE", "SaturationLE", "HueLE", "GammaLE", "GainLE", "WhiteTempLE",
                             "SharpnessLE", "BackLightLE", "ExposureLE", "AutoWhiteCB", "AutoGainCB",
                             "FlipHorixontalCB", "AutoExpPriCB", "PlFeCB", "EposureAutoCB", "PlFeLB",
                             "ExposureAutoLB"}) {
        auto* w = W<QWidget>(name);
        // Stops before a null pointer is used below, and names the widget that was not found.
        ASSERT_NE(w, nullptr) << name;
        EXPECT_FALSE(w->isEnabled()) << name;
    }
    auto* pl = W<QComboBox>("PlFeCB");
    ASSERT_EQ(pl->count(), 3);
    EXPECT_EQ(pl->itemText(1), "50 Hz");
    auto* ex = W<QComboBox>("EposureAutoCB");
    ASSERT_EQ(ex->count(), 4);
    EXPECT_EQ(ex->itemText(3), "Aperture Priority");
    auto* type = W<QComboBox>("striptypecb");
    ASSERT_EQ(type->count(), 3);
    EXPECT_EQ(type->itemText(2), "Line Down");
    EXPECT_TRUE(Action("UseLibV4lmn")->isChecked());
    EXPECT_FALSE(Action("UseLibV4lmn")->isVisible());
    EXPECT_FALSE(Action("allownoresmn")->isChecked());
    EXPECT_EQ(Action("getcamcontrlmn")->text(), "Get ca&mera controls!");
    EXPECT_EQ(Action("connectmn")->text(), "Co&nnect selected device!");
    EXPECT_EQ(W<QGroupBox>("GroupBox3")->title(), " &Image settings ");
    // isVisibleTo asks whether the panel would appear if the window were shown. isVisible would be
    // false for a child of a window not yet shown, whatever the child's own state.
    EXPECT_FALSE(W<QGroupBox>("DevInfoGB")->isVisibleTo(window.get()));
    EXPECT_EQ(UD("heightud")->toolTip(), " Height in pixels (max. 50 for Strip) ");
    // Menus holds pointers to this window's own actions, so a check mark set through either is the
    // same mark.
    EXPECT_EQ(Menus.livevideowindmn, Action("livevideowindmn"));
    EXPECT_EQ(Menus.autoconnectmn, Action("autoconnectmn"));
}

// CameraWindowHandle, kmokno and the Menus entry all point at or into the window. Its destruction
// has to null them, or they would dangle after the reset.
TEST_F(CameraWindowTest, DestructionClearsTheHandle)
{
    CreateWindow();
    window.reset();
    EXPECT_EQ(CameraWindowHandle, nullptr);
    EXPECT_EQ(kmokno, nullptr);
    EXPECT_EQ(Menus.livevideowindmn, nullptr);
}

// ---------------------------------------------------------------------------
// Strip editors

TEST_F(CameraWindowTest, TypedStripTextCountsOnlyAtTheNextComputation)
{
    CreateWindow();
    // Setting the text leaves the strip alone even after the posted messages have run: 235 is
    // still the value from the start-up.
    Edit("toped")->setText("30");
    ProcessMessages();
    EXPECT_EQ(StripTop, 235);
    // Another strip editor's click recomputes, reading every edit.
    UD("leftud")->step(true);
    // The results are checked after the posted messages have run. The typed 30 gives StripTop 29,
    // and the left editor, stepped from 219 to 220, gives StripLeft 219.
    ProcessMessages();
    EXPECT_EQ(StripTop, 29);
    EXPECT_EQ(StripLeft, 219);
}

// Gives each editor a different kind of input. 5000 is too large and stops at 2000, so StripTop is
// 1999. "abc" is no number, so the left editor keeps 219. The width has blanks and a thousands
// separator, and the height of 0 is raised to 1. The edits named righted and bottomed supply the
// width and the height.
TEST_F(CameraWindowTest, StripEditorsClampAndKeepOnBadText)
{
    CreateWindow();
    Edit("toped")->setText("5000");
    Edit("lefted")->setText("abc");
    Edit("righted")->setText(" 1,000 ");
    Edit("bottomed")->setText("0");
    PostMessage(window.get(), MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
    ProcessMessages();
    EXPECT_EQ(StripTop, 1999);
    EXPECT_EQ(StripLeft, 218);
    EXPECT_EQ(StripWidth, 1000);
    EXPECT_EQ(StripHeight, 1);
    EXPECT_EQ(UD("leftud")->position(), 219);
}

TEST_F(CameraWindowTest, StripTypeChangeRecomputes)
{
    CreateWindow();
    auto* type = W<QComboBox>("striptypecb");
    type->setCurrentIndex(2);
    // The handler is called by hand after the index has been set. StripType follows at once, while
    // the strip and its bitmap are checked after the posted messages have run.
    window->striptypecbChange();
    EXPECT_EQ(StripType, 2);
    ProcessMessages();
    EXPECT_EQ(StripHeight, 1);
    // For type 2 the strip is one line high, yet its bitmap is 4 pixels high.
    EXPECT_EQ(main->stripIMG->bitmap().size(), QSize(717, 4));
    // Showing the window selects the entry of StripType.
    StripType = 1;
    window->show();
    EXPECT_EQ(type->currentIndex(), 1);
}

// ---------------------------------------------------------------------------
// Wavelength editors

TEST_F(CameraWindowTest, MinimumPushesTheMaximumAbove)
{
    CreateWindow();
    // The pair starts two apart. The step to 850 leaves the maximum alone. The step to 851 meets
    // it, and the maximum is pushed to 851 + 2 = 853, so the range does not become empty.
    UD("nmminud")->setPosition(849);
    UD("nmmaxud")->setPosition(851);
    UD("nmminud")->step(true);  // 850
    EXPECT_EQ(UD("nmmaxud")->position(), 851);
    UD("nmminud")->step(true);  // 851 reaches the maximum
    EXPECT_EQ(UD("nmmaxud")->position(), 853);
    EXPECT_EQ(LowNm, 851);
    EXPECT_EQ(HighNm, 853);  // the scale follows the pushed maximum
    ProcessMessages();
    // The same 717 pixels now cover 853 - 851 = 2 nm.
    EXPECT_EQ(W<QLabel>("pxnmlab")->text(), "358.50 px/nm");
}

// The mirror case: the maximum steps from 501 to 500, where the minimum stands, and the minimum is
// pushed to 500 - 2 = 498.
TEST_F(CameraWindowTest, MaximumPushesTheMinimumBelow)
{
    CreateWindow();
    UD("nmminud")->setPosition(500);
    UD("nmmaxud")->setPosition(501);
    UD("nmmaxud")->step(false);  // 500 reaches the minimum
    EXPECT_EQ(UD("nmminud")->position(), 498);
    EXPECT_EQ(HighNm, 500);
    EXPECT_EQ(LowNm, 498);
}

// Enter is the second way into LowNm and HighNm. The typed value is limited to its own editor's
// range but not compared with the other end, so 900 is taken as the minimum although the maximum
// stays at 851. The pushing done by a step does not happen here.
TEST_F(CameraWindowTest, EnterTakesTheTypedWavelengthUnchecked)
{
    CreateWindow();
    Edit("nmminle")->setText("900");
    EXPECT_EQ(LowNm, 401);
    // A key other than the carriage return leaves the typed text waiting.
    window->nmminleKeyPress('a');
    EXPECT_EQ(LowNm, 401);
    window->nmminleKeyPress('\r');
    EXPECT_EQ(LowNm, 900);
    EXPECT_EQ(HighNm, 851);
    EXPECT_EQ(UD("nmmaxud")->position(), 851);
    Edit("nmmaxle")->setText("9999");
    window->nmmaxleKeyPress('\r');
    // 9999 stops at the upper limit of the maximum's editor.
    EXPECT_EQ(HighNm, 5002);
    // Enter in the edit itself does the same.
    Edit("nmminle")->setText("420");
    QMetaObject::invokeMethod(Edit("nmminle"), "returnPressed");
    EXPECT_EQ(LowNm, 420);
    ProcessMessages();
    EXPECT_EQ(StripWidth, 717);
}

// ---------------------------------------------------------------------------
// Switches

TEST_F(CameraWindowTest, LevelCutNoiseAndFlip)
{
    CreateWindow();
    // The typed 10 is read before the step, which gives 9. The lower end is -1, so a further step
    // down from there changes nothing.
    Edit("levcutle")->setText("10");
    UD("levcutUD")->step(false);
    EXPECT_EQ(LevelCut, 9);
    UD("levcutUD")->setPosition(-1);
    UD("levcutUD")->step(false);
    EXPECT_EQ(LevelCut, -1);

    // The list is emptied first, so that the single TOTAL_RESIZE counted below comes from the
    // switch and not from the start-up.
    totaliser.received.clear();
    W<QCheckBox>("AutoLevelSubCB")->setChecked(true);
    EXPECT_TRUE(DetectNoise);
    ProcessMessages();
    ASSERT_EQ(totaliser.received.size(), 1u);
    EXPECT_EQ(totaliser.received[0], std::make_pair(MSG_TOTALISER, std::intptr_t{TOTAL_RESIZE}));

    // Cleared so that a request to the main window caused by the flip would stand out.
    main->viewCodes.clear();
    W<QCheckBox>("FlipStripCB")->setChecked(true);
    EXPECT_TRUE(FlipStrip);
    ProcessMessages();
    EXPECT_TRUE(main->viewCodes.empty());  // no recomputation
}

// ---------------------------------------------------------------------------
// Commands

TEST_F(CameraWindowTest, IgnoredAndLiveCommands)
{
    CreateWindow();
    main->viewCodes.clear();
    // These codes have no action. They include a negative one and one far above the rest, and must
    // pass without a request to the main window or a connection.
    for (int code : {-1, 3, 4, 5, 6, 7, 8, 16, 1000})
        SendMessage(window.get(), MSG_CAMERA_COMMAND, code, 0);
    ProcessMessages();
    EXPECT_TRUE(main->viewCodes.empty());
    EXPECT_EQ(window->MVid1(), nullptr);

    QAction* live = Action("livevideowindmn");
    // The command has taken effect when SendMessage returns, so the mark and the timer are checked
    // without running the message queue.
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_LIVE_TOGGLE, 0);
    EXPECT_TRUE(live->isChecked());
    auto* timer = window->findChild<QTimer*>("Timer1");
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_LIVE_CLOSED, 0);
    EXPECT_FALSE(live->isChecked());
    EXPECT_TRUE(timer->isActive());  // code 12 leaves the timer
    // CAM_LIVE_CLOSED removed the mark but left the timer running. One toggle therefore switches
    // the view on again, and the second one is needed to see it switched off.
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_LIVE_TOGGLE, 0);
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_LIVE_TOGGLE, 0);
    EXPECT_FALSE(live->isChecked());
    EXPECT_FALSE(timer->isActive());  // switching it off stops the watchdog

    // Code 9 and 11 while disconnected do nothing.
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_DISCONNECT, 0);
    SendMessage(window.get(), MSG_CAMERA_COMMAND, CAM_FREE, 0);
    ProcessMessages();
    EXPECT_EQ(window->MVid1(), nullptr);
    EXPECT_TRUE(messages.empty());
}

// The panel widens the window from 656 to 1140. Closing has to undo both the width and the
// visibility, because the same window object can be shown again.
TEST_F(CameraWindowTest, ClosingHidesTheInformationPanel)
{
    CreateWindow();
    window->show();
    window->MenuItem7Click();
    EXPECT_TRUE(W<QGroupBox>("DevInfoGB")->isVisible());
    EXPECT_EQ(window->width(), 1140);
    window->close();
    EXPECT_EQ(window->width(), 656);
    window->show();
    EXPECT_FALSE(W<QGroupBox>("DevInfoGB")->isVisible());
}

// ---------------------------------------------------------------------------
// Watchdog

TEST_F(CameraWindowTest, WatchdogWhileDisconnectedOnlyFollowsTheClock)
{
    CreateWindow();
    // The handler is called directly, so 300 calls of 100 ticks cover 30000 ticks without waiting.
    // While disconnected, LastFrameTick is moved up to the clock, so no gap builds up that could
    // be reported as missing data or lead to a kill.
    for (int i = 0; i < 300; ++i) {
        now += 100;
        window->Timer1Timer();
    }
    EXPECT_EQ(LastFrameTick, static_cast<std::uint32_t>(now));
    EXPECT_FALSE(main->Status().contains("No data"));
    EXPECT_EQ(kills, 0);
}

// ---------------------------------------------------------------------------
// Saved camera selection without devices, save commands

TEST_F(CameraWindowTest, SavedCameraWithAnEmptyListDoesNothing)
{
    CreateWindow();
    // Auto-connect is switched on so that it is not this switch that prevents a connection. With
    // nothing in the list, the saved name and format are passed over without a message.
    Action("autoconnectmn")->setChecked(true);
    window->SelectSavedCamera("0 Camera", "BGR3 - 640×480");
    ProcessMessages();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->MVid1(), nullptr);
}

// The caption and the file in use are separate. The caption takes the dialog's file name whether
// or not the dialog was cancelled, while ConfigFile stays the same, so saving under another name
// does not switch to that file.
TEST_F(CameraWindowTest, SaveAsCancelledStillNamesTheDialogsFile)
{
    CreateWindow();
    // An empty answer stands for a cancelled dialog.
    saveAnswer.clear();
    window->savesetasmnClick();
    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].folder, ConfigFolder);
    EXPECT_EQ(saveRequests[0].fileName, "config.cfg");
    EXPECT_EQ(Action("cursetmn")->text(), "config.cfg");
    EXPECT_FALSE(QFile::exists(ConfigFolder + "/config.cfg"));
    EXPECT_EQ(ConfigFile, DefaultConfigFile);

    saveAnswer = ConfigFolder + "/mine.cfg";
    window->savesetasmnClick();
    EXPECT_TRUE(QFile::exists(saveAnswer));
    EXPECT_EQ(Action("cursetmn")->text(), "mine.cfg");
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
    // Cancelled again: the dialog remembers the last name.
    saveAnswer.clear();
    window->savesetasmnClick();
    EXPECT_EQ(saveRequests.back().fileName, "mine.cfg");
    EXPECT_EQ(Action("cursetmn")->text(), "mine.cfg");

    // An "&" in a name is shown, not taken as a mnemonic.
    saveAnswer = ConfigFolder + "/lamp & laser.cfg";
    window->savesetasmnClick();
    EXPECT_EQ(Action("cursetmn")->text(), "lamp && laser.cfg");
    // Set by hand, since saving under a name does not change it. The refresh then shows the whole
    // path instead of the bare name, again with the & doubled.
    ConfigFile = saveAnswer;
    window->refreshdevicesmnClick();
    EXPECT_EQ(Action("cursetmn")->text(), ConfigFolder + "/lamp && laser.cfg");
}

// Saving as default asks first, and answering No writes nothing. The file receives the editors'
// positions rather than the computed strip: Top is stored as 300, although the strip itself counts
// from 0.
TEST_F(CameraWindowTest, SaveCommandsWriteTheEditors)
{
    CreateWindow();
    UD("topud")->setPosition(300);
    answer = QMessageBox::No;
    window->saveConfigmnClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Do you want to save curent configuration as Default?");
    EXPECT_FALSE(QFile::exists(DefaultConfigFile));
    answer = QMessageBox::Yes;
    window->saveConfigmnClick();
    ASSERT_TRUE(QFile::exists(DefaultConfigFile));
    ConfigValues v;
    ASSERT_TRUE(ReadConfigFile(DefaultConfigFile, v).ok());
    EXPECT_EQ(v.Top, 300);
    EXPECT_EQ(v.Width, 717);

    // Typed text is enough, without Enter or a step, because saving reads the edits.
    Edit("toped")->setText("310");
    window->savecurconfigClick();
    ASSERT_TRUE(ReadConfigFile(DefaultConfigFile, v).ok());
    EXPECT_EQ(v.Top, 310);
}

// The folders in this path do not exist, so the file cannot be created. The failure has to end in
// exactly one error box with a text in it.
TEST_F(CameraWindowTest, UnwritableConfigurationIsReported)
{
    CreateWindow();
    ConfigFile = home.path() + "/no/such/folder/x.cfg";
    window->savecurconfigClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO Error");
    EXPECT_FALSE(messages[0].text.isEmpty());
}

// ---------------------------------------------------------------------------
// Hostile configuration files loaded by the window

struct HostileCase {
    // The name becomes part of the test's name, and the content is written to the file byte for
    // byte.
    const char* name;
    QByteArray content;
};

// The fixture already has a test base class, so the parameter comes in through WithParamInterface.
// TestWithParam would bring a second one.
class HostileConfig : public CameraWindowTest, public ::testing::WithParamInterface<HostileCase> {};

// The file must be in place before CreateWindow, since the start-up reads it. The checks are
// limits that hold whatever the content, not one expected value per case.
TEST_P(HostileConfig, LoadsIntoTheEditorsRanges)
{
    QFile f;
    // QFile can create the file but not the folders above it.
    ASSERT_TRUE(QDir().mkpath(home.path() + "/.config/corvanta/valmo"));
    f.setFileName(DefaultConfigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(GetParam().content);
    f.close();
    CreateWindow();
    EXPECT_GE(StripWidth, 1);
    EXPECT_LE(StripWidth, 2000);
    EXPECT_GE(StripHeight, 1);
    EXPECT_LE(StripHeight, 50);
    EXPECT_GE(LowNm, 2);
    EXPECT_LE(LowNm, 5000);
    // The maximum may go 2 nm higher than the minimum's 5000, which leaves room for the push by
    // two.
    EXPECT_GE(HighNm, 3);
    EXPECT_LE(HighNm, 5002);
    EXPECT_GE(LevelCut, -1);
    EXPECT_LE(LevelCut, 255);
    EXPECT_GE(StripType, 0);
    EXPECT_LE(StripType, 2);
    EXPECT_EQ(SpectrumColumns.size(), static_cast<std::size_t>(StripWidth) + 1);
    // The scale divides the strip width by the wavelength range, so a file with both ends at 500
    // could lead to a division by zero.
    EXPECT_FALSE(W<QLabel>("pxnmlab")->text().contains("nan"));
    EXPECT_FALSE(W<QLabel>("pxnmlab")->text().contains("inf"));
    // The window stays usable: a save writes a file that reads back.
    window->savecurconfigClick();
    ConfigValues v;
    EXPECT_TRUE(ReadConfigFile(DefaultConfigFile, v).ok());
    EXPECT_EQ(v.Width, UD("widthud")->position());
}

// The cases are bytes that are no text, numbers beyond 16 and 32 bits, a wavelength range of zero,
// section and key names in mixed case, and tables longer than the window keeps. The first case
// passes its length because it begins with a zero byte, which would otherwise end it at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileConfig,
    ::testing::Values(
        HostileCase{"garbage", QByteArray("\x00\x01\xff\xfe[Strip\n==\n=5\nTop\n[]\nLeft=ab\n\x80\x81=\x82\n", 36)},
        HostileCase{"huge", "[Strip]\nTop=99999999999\nLeft=-2147483648\nWidth=2147483647\nHeight=70000\n"
                            "Low_nm=2147483647\nHigh_nm=-2147483648\nType=9\n[Camera]\nLevelCut=100000\n"},
        HostileCase{"equal range", "[Strip]\nLow_nm=500\nHigh_nm=500\n[Camera]\nLevelCut=-50\n"},
        HostileCase{"odd case", "[sTRIP]\ntOp = 300\nWIDTH=1999\nheight=80\nTYPE=-1\n[camera]\nlevelcut=12\n"},
        HostileCase{"long tables", [] {
                        QByteArray b = "[CalTable]\n";
                        // Writes the points PX1=1, NM1=401 up to PX3000=3000, NM3000=3400.
                        for (int i = 1; i <= 3000; ++i)
                            b += "PX" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\nNM" +
                                 QByteArray::number(i) + "=" + QByteArray::number(400 + i) + "\n";
                        b += "[Calibration]\n";
                        // 5001 curve entries, each too large for a 32-bit integer.
                        for (int i = 0; i <= 5000; ++i)
                            b += "PX" + QByteArray::number(i) + "=999999999999\n";
                        return b;
                    }()}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        // Test names may hold letters, digits and underscores but no blanks, so "long tables"
        // becomes long_tables.
        std::string n = info.param.name;
        for (char& c : n)
            if (c == ' ')
                c = '_';
        return n;
    });

// ---------------------------------------------------------------------------
// The calibration table and curve through the window

TEST_F(CameraWindowTest, CalibrationTableAndCurveRoundTrip)
{
    // The calibration window's grid as the window reaches it: by name.
    QWidget cal;
    // Row 0 holds the headings, so the point PX1, NM1 belongs in row 1. The grid is a child of
    // cal, which deletes it.
    auto* grid = new QTableWidget(5, 2, &cal);
    grid->setObjectName("nmsg");
    grid->setItem(0, 0, new QTableWidgetItem("Pixel"));
    grid->setItem(0, 1, new QTableWidgetItem("nm"));
    // Set before CreateWindow, because the start-up already fills the grid.
    calokno = &cal;
    ASSERT_TRUE(QDir().mkpath(ConfigFolder));
    QFile f(DefaultConfigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text = "[CalTable]\nPX1=100\nNM1=435.83\nPX2=300\nNM2=546.07\n[Calibration]\n";
    // The curve is stored in millionths: entry 0 is 400000000 for 400.0, and entry 10 is 400000000
    // + 10 x 500000 = 405000000 for 405.0. The last one, 1400000000, still fits a 32-bit int.
    for (int i = 0; i <= 2000; ++i)
        text += "PX" + QByteArray::number(i) + "=" + QByteArray::number(400000000 + i * 500000) + "\n";
    f.write(text);
    f.close();
    CreateWindow();
    ASSERT_GE(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(1, 0)->text(), "100");
    EXPECT_EQ(grid->item(1, 1)->text(), "435.83");
    EXPECT_EQ(grid->item(2, 1)->text(), "546.07");
    EXPECT_DOUBLE_EQ(CalCurve[0], 400.0);
    EXPECT_DOUBLE_EQ(CalCurve[10], 405.0);

    // Changed in the grid alone, to show that saving collects the cells. Grid row 1 comes back as
    // CalTable[0], because the headings are not stored.
    grid->item(1, 0)->setText("101");
    window->savecurconfigClick();
    ConfigValues v;
    ASSERT_TRUE(ReadConfigFile(DefaultConfigFile, v).ok());
    ASSERT_GE(v.CalTable.size(), 2u);
    EXPECT_EQ(v.CalTable[0], (CalTableRow{"101", "435.83"}));
    EXPECT_EQ(v.CalTable[1], (CalTableRow{"300", "546.07"}));
    ASSERT_GT(v.CalCurve.size(), 10u);
    EXPECT_DOUBLE_EQ(v.CalCurve[10], 405.0);
    // cal is a local of this test, so the shared pointer is cleared before cal goes out of scope.
    calokno = nullptr;
}

// A missing file loads the defaults, with width 717 and StripLeft 218. A path that exists but
// cannot be read is reported instead, and the editors keep the values they were created with,
// hence 1070 and 219.
TEST_F(CameraWindowTest, UnreadableConfigurationIsReported)
{
    // A folder where the file should be cannot be read as one.
    ASSERT_TRUE(QDir().mkpath(DefaultConfigFile));
    CreateWindow();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO Error");
    EXPECT_FALSE(messages[0].text.isEmpty());
    // The window goes on with its editors' values.
    EXPECT_EQ(StripWidth, 1070);
    EXPECT_EQ(StripLeft, 219);
}

// One file with two faults, a strip type out of range and too many points, must lead to one
// warning that lists both.
TEST_F(CameraWindowTest, ConfigurationNotTakenAsWrittenIsShownOnce)
{
    // 60 table rows: the grid keeps 49 and the reader says so.
    QByteArray text = "[Strip]\nType=7\n[CalTable]\n";
    for (int n = 1; n <= 60; ++n)
        text += "PX" + QByteArray::number(n) + "=" + QByteArray::number(10 * n) + "\nNM" + QByteArray::number(n) +
                "=" + QByteArray::number(400 + n) + "\n";
    QFile f(DefaultConfigFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    CreateWindow();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, "VALMO");
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    // The heading and the path come first, and the remarks start at index 3, the strip type before
    // the table.
    const QStringList lines = messages[0].text.split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "The configuration was not read as written:");
    EXPECT_EQ(lines[1], DefaultConfigFile);
    EXPECT_EQ(lines[3], "Unknown strip type 7 replaced by 0.");
    EXPECT_TRUE(lines[4].startsWith("The calibration table holds more than 49 points")) << lines[4].toStdString();
    EXPECT_EQ(StripType, 0);

    // A file read as written shows nothing.
    messages.clear();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("[Strip]\nType=1\n");
    f.close();
    window->refreshdevicesmnClick();
    EXPECT_TRUE(messages.empty());
}
