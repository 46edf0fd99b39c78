// The main window, headless: menus, keys, mouse, history, messages, closing.
#include "main/history.h"
#include "main/keys.h"
#include "main/hlavneOkno.h"
#include "main/peakswindow.h"
#include "main/webpage.h"
#include "shared/dialogs.h"
#include "shared/imageview.h"
#include "shared/messages.h"
#include "shared/rounding.h"
#include "shared/ticks.h"
#include "sysinfo/sysinfo.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QTableWidget>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace valmo;

namespace {

// Stands in for the camera window: records the command codes it receives.
class FakeCamera : public QObject {
public:
    std::vector<std::intptr_t> codes;

    bool event(QEvent* e) override
    {
        if (e->type() == WindowMessage::eventType()) {
            const auto* m = static_cast<WindowMessage*>(e);
            if (m->msg() == MSG_CAMERA_COMMAND)
                codes.push_back(m->wParam());
            return true;
        }
        return QObject::event(e);
    }
};

void WriteFile(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        ResetGraphViewState();
        HistoryIndex = 0;
        SmoothedTemperature = 0.0;
        ASSERT_TRUE(root.isValid());
        SetSystemRoot(root.path());  // no sensors, no /proc/stat unless a test writes it
        ResetProcessorLoad();
        Thlokno::CreateToolWindowsOnShow = false;
        Dialogs().message = [this](const MessageRequest& r) {
            questions.push_back(r);
            return answer;
        };
        SetStrip(64);
        w = std::make_unique<Thlokno>();
        QObject::connect(w.get(), &Thlokno::graphRedrawn, [this] { ++redraws; });
        QObject::connect(w.get(), &Thlokno::graphArranged, [this] { arrangeTicks.push_back(GetTickCount32()); });
    }

    void TearDown() override
    {
        w.reset();
        ResetDialogs();
        SetTickSource({});
        SetSystemRoot(QString());
        CameraWindowHandle = nullptr;
        ttotalokno = nullptr;
        Thlokno::CreateToolWindowsOnShow = true;
    }

    static void SetStrip(int n)
    {
        StripWidth = n;
        const auto size = static_cast<std::size_t>(n) + 1;
        SpectrumColumns.assign(size, TSpectrumColumn{});
        RelativeColumns.assign(size, TSpectrumColumn{});
        ReferenceWave.assign(size, 0.0);
        for (auto& line : HistoryLines)
            line.assign(size, TSpectrumColumn{});
    }

    QAction* action(const char* name) const
    {
        auto* a = w->findChild<QAction*>(QString::fromLatin1(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }
    template <typename T>
    T* child(const char* name) const
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    bool checked(const char* name) const { return action(name)->isChecked(); }
    void freeze()
    {
        if (!checked("freezemn"))
            w->freezemnClick();
    }

    QTemporaryDir root;
    std::unique_ptr<Thlokno> w;
    std::vector<MessageRequest> questions;
    QMessageBox::StandardButton answer = QMessageBox::No;
    int redraws = 0;
    std::vector<std::uint32_t> arrangeTicks;
};

}  // namespace

// ---------------------------------------------------------------------------
// Creation and menus

TEST_F(MainWindowTest, CreationRegistersHandleSwitchesAndStartValues)
{
    EXPECT_EQ(MainWindowHandle, w.get());
    EXPECT_EQ(hlokno, w.get());
    EXPECT_EQ(Menus.freezemn, action("freezemn"));
    EXPECT_EQ(Menus.horfiltermn, action("horfiltermn"));
    EXPECT_EQ(Menus.peakdetectmn, action("peakdetectmn"));
    EXPECT_EQ(Menus.previewstripmn, action("previewstripmn"));
    EXPECT_EQ(Menus.usecalcumn, action("usecalcumn"));
    EXPECT_EQ(Menus.relativemn, action("relativemn"));
    EXPECT_EQ(Menus.DoubleMN, action("DoubleMN"));
    EXPECT_TRUE(w->FirstShow);
    EXPECT_EQ(CursorX, -1);
    EXPECT_EQ(CursorWave, 5);
    EXPECT_EQ(ColourizeWave, 5);
    EXPECT_EQ(GraphBaseline, 270);
    EXPECT_EQ(GraphLeft, 40);
    EXPECT_EQ(GraphBackground, 0xFFFFFFFFu);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Brastel"));
    EXPECT_EQ(TemperatureSensor, -1);  // the fixture root has no sensor
    EXPECT_EQ(action("peakdetectmn")->toolTip(), QStringLiteral("What about Q?"));
    EXPECT_EQ(child<ImageView>("GrafIM")->bitmap().size(), QSize(680, 290));
    EXPECT_EQ(child<QGroupBox>("measspgb")->toolTip(), QStringLiteral(" click outside chart to disable cursor "));

    w.reset();
    EXPECT_EQ(MainWindowHandle, nullptr);
    EXPECT_EQ(Menus.freezemn, nullptr);
    EXPECT_EQ(Menus.DoubleMN, nullptr);
}

TEST_F(MainWindowTest, MenuItemsCaptionsAndStates)
{
    struct Item {
        const char* name;
        const char* text;
        bool checkable, checked, enabled;
    };
    const Item items[] = {
        {"saveimgmn", "&Save Spectrum as Image ", false, false, true},
        {"savetxtmn", "Save Spectrum as [Tab] separated &TXT", false, false, true},
        {"graphtoclipmn", "Copy Spectrum to Clipboard as &Image", false, false, true},
        {"closemn", "&Close!", false, false, true},
        {"freezemn", "Freeze!\t[Space]", true, false, true},
        {"MenuItem12", "Filtered wave to Reference", false, false, true},
        {"MenuItem8", "Max wave to Reference", false, false, true},
        {"MenuItem10", "Mean wave to Reference", false, false, true},
        {"MenuItem9", "Cursor at Filtered wave", true, true, true},
        {"MenuItem16", "Cursor at Max wave", true, false, true},
        {"MenuItem17", "Cursor at Mean wave", true, false, true},
        {"relativemn", "Relative mode", true, false, true},
        {"currtorelative", "Current data to Relative mode!", false, false, true},
        {"MenuItem22", "Clear data in Relative!", false, false, true},
        {"showreferencemn", "Show Reference wave\t[E]", true, false, true},
        {"showmeanmn", "Show Mean wave\t[M]", true, false, true},
        {"showmaxmn", "Show Maximum of RGB wave\t[X]", true, false, true},
        {"showfilteredmn", "Show Filtered wave\t[F]", true, true, true},
        {"showredmn", "Show Red\t[R]", true, false, true},
        {"showgreenmn", "Show Green\t[G]", true, false, true},
        {"showbluemn", "Show Blue\t[B]", true, false, true},
        {"graphlinesmn", "Show Vertical Intesity Lines\t[I]", true, true, true},
        {"ShowMousePosMN", "Show Mouse Position", true, true, true},
        {"horfiltermn", "Horizontal Filter\t[H]", true, false, true},
        {"peakdetectmn", "Detect and show Peaks\t[P]", true, false, true},
        {"agressivefiltermn", "Agressive Filter\t[A]", true, false, true},
        {"colourfiltwmn", "Colourize Filtered wave\t[C]", true, true, true},
        {"MenuItem29", "Colourize Maximum wave", true, false, true},
        {"MenuItem30", "Colourize Mean wave", true, false, true},
        {"MenuItem32", "Do not Colourize ", true, false, true},
        {"blackgraphmn", "Graph Black Background\t[K]", true, false, true},
        {"defaultgracmn", "Graph Default Background", true, false, true},
        {"whitegrafmn", "Graph White Background\t[W]", true, true, true},
        {"DoubleMN", "Double size of Spectrum\t[D]", true, false, true},
        {"vertzlevelmn", "Level", false, false, false},
        {"vzoominmn", "Zoom In (+ 0.1)\t[+]", false, false, true},
        {"vzoomoutmn", "Zoom Out (- 0.1)\t[-]", false, false, true},
        {"showtotal", "Show Totaliser", false, false, true},
        {"connectcammn", "Connect Camera!", false, false, false},
        {"camnamemn", "Camera Name", false, false, false},
        {"MenuItem35", "Load &Default configuration!", false, false, true},
        {"MenuItem28", "No saved configurations found!", false, false, true},
        {"MenuItem4", "Show Camera Settings ...", false, false, true},
        {"MenuItem2", "Show Calibration ...", false, false, true},
        {"showcameralivemn", "Show / Hide Camera Live Window", false, false, true},
        {"previewstripmn", "&Preview Camera Strip", true, true, true},
        {"usecalcumn", "Use calibration c&urve", true, false, true},
        {"aboutmn", "&About", false, false, true},
        {"showcpumn", "Show &CPU utilization", true, false, true},
        {"MenuItem33", "&Open configuration folder", false, false, true},
        {"MenuItem34", "Open VALMO &web page", false, false, true},
    };
    for (const Item& i : items) {
        QAction* a = action(i.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->text().toStdString(), i.text) << i.name;
        EXPECT_EQ(a->isCheckable(), i.checkable) << i.name;
        EXPECT_EQ(a->isChecked(), i.checked) << i.name;
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }
    struct Menu {
        const char* name;
        const char* title;
    };
    const Menu menus[] = {{"filemn", "&File"},       {"measurementmn", "&Measurement"},
                          {"viewmn", "&View"},       {"cameramn", "&Camera"},
                          {"helpmn", "&Help"},       {"vertzommn", "Vertical zoom"},
                          {"MenuItem24", "Saved configurations ..."}};
    for (const Menu& m : menus)
        EXPECT_EQ(child<QMenu>(m.name)->title().toStdString(), m.title);
}

TEST_F(MainWindowTest, RadioGroupsAreIndependent)
{
    action("MenuItem30")->trigger();
    EXPECT_EQ(ColourizeWave, 3);
    EXPECT_FALSE(checked("colourfiltwmn"));
    EXPECT_TRUE(checked("whitegrafmn"));
    action("blackgraphmn")->trigger();
    EXPECT_EQ(GraphBackground, 0xFF000000u);
    EXPECT_TRUE(checked("MenuItem30"));
    EXPECT_FALSE(checked("whitegrafmn"));
    action("MenuItem16")->trigger();
    EXPECT_EQ(CursorWave, 4);
    action("MenuItem17")->trigger();
    EXPECT_EQ(CursorWave, 3);
    action("MenuItem32")->trigger();
    EXPECT_EQ(ColourizeWave, 0);
}

// ---------------------------------------------------------------------------
// Layout and drawing

TEST_F(MainWindowTest, ArrangeSizesTheGraphAndRedrawPaintsIt)
{
    SetStrip(640);
    w->ArrangeGraph();
    auto* graf = child<ImageView>("GrafIM");
    EXPECT_EQ(GraphBaseline, 270);
    EXPECT_EQ(graf->bitmap().size(), QSize(680, 300));
    EXPECT_EQ(graf->size(), QSize(680, 300));
    EXPECT_EQ(child<QGroupBox>("measspgb")->size(), QSize(710, 340));
    // Even before a frame, the resized graph shows its empty frame.
    EXPECT_EQ(graf->bitmap().pixel(300, 14) | 0xFF000000u, 0xFFC0C0C0u);
    w->RedrawGraph();
    EXPECT_EQ(graf->bitmap().pixel(300, 14) | 0xFF000000u, 0xFFC0C0C0u);
    EXPECT_EQ(graf->bitmap().pixel(300, 100) | 0xFF000000u, 0xFFFFFFFFu);

    action("relativemn")->setChecked(true);
    w->ArrangeGraph();
    EXPECT_EQ(graf->bitmap().size(), QSize(680, 560));
    EXPECT_EQ(graf->bitmap().pixel(300, 270) | 0xFF000000u, 0xFF800080u);  // the filtered curve at 0 %
    action("showfilteredmn")->setChecked(false);
    w->RedrawGraph();
    for (int y : {526, 270, 14})
        EXPECT_EQ(graf->bitmap().pixel(300, y) | 0xFF000000u, 0xFFC0C0C0u) << y;

    action("relativemn")->setChecked(false);
    action("DoubleMN")->setChecked(true);
    VerticalZoom = 2.0;
    w->ArrangeGraph();
    EXPECT_EQ(graf->bitmap().size(), QSize(1320, 590));
    EXPECT_EQ(VerticalZoom, 1.0);
    action("DoubleMN")->setChecked(false);
    w->ArrangeGraph();
    EXPECT_EQ(VerticalZoom, 1.0);
}

TEST_F(MainWindowTest, PeakOverlayOnlyOutsideDoubleSize)
{
    SetStrip(64);
    SpectrumColumns[30][Peak] = 50.0;
    action("peakdetectmn")->setChecked(true);
    action("showfilteredmn")->setChecked(false);
    w->ArrangeGraph();
    w->RedrawGraph();
    auto* graf = child<ImageView>("GrafIM");
    EXPECT_EQ(graf->bitmap().pixel(40 + 30, 200) | 0xFF000000u, 0xFFD0D0D0u);  // from the baseline (value 0)
    action("DoubleMN")->setChecked(true);
    w->ArrangeGraph();
    w->RedrawGraph();
    for (int x = 40; x < graf->bitmap().width(); ++x)
        ASSERT_NE(graf->bitmap().pixel(x, 200) | 0xFF000000u, 0xFFD0D0D0u) << x;
}

TEST_F(MainWindowTest, RedrawSetsTotalPixelsHintAndClampsTheCursor)
{
    w->ArrangeGraph();  // 104 x 300
    PixelCount = 320;
    CursorX = 5000;
    w->RedrawGraph();
    EXPECT_EQ(CursorX, 103);
    EXPECT_EQ(child<QGroupBox>("livegb")->toolTip(), QStringLiteral(" Total pixels : 320"));
    CursorX = 3;
    w->RedrawGraph();
    EXPECT_EQ(CursorX, 40);
    EXPECT_EQ(CursorStatusText.toStdString(), " Cursor at: 400.0 nm   Level: 0.00 %,  Column: 0");
}

TEST_F(MainWindowTest, PreviewStripSwitch)
{
    w->show();
    w->ArrangeGraph();
    const int withStrip = w->height();
    auto* strip = child<ImageView>("stripIMG");
    strip->fill(Qt::red);
    action("previewstripmn")->trigger();
    EXPECT_TRUE(child<QGroupBox>("livegb")->isHidden());
    EXPECT_EQ(strip->bitmap().pixel(0, 0) | 0xFF000000u, 0xFF000000u);
    ProcessMessages();
    EXPECT_LT(w->height(), withStrip);
    action("previewstripmn")->trigger();
    EXPECT_FALSE(child<QGroupBox>("livegb")->isHidden());
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(MainWindowTest, MainViewCodes)
{
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, 1, 1);
    ProcessMessages();
    EXPECT_EQ(redraws, 1);
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, 2, 2);
    ProcessMessages();
    EXPECT_EQ(arrangeTicks.size(), 1u);
    for (int ignored : {-1, 0, 4, 21, 23, 1032}) {
        PostMessage(MainWindowHandle, MSG_MAIN_VIEW, ignored, 0);
        PostMessage(MainWindowHandle, MSG_CAMERA_COMMAND, 1, 0);
    }
    ProcessMessages();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(arrangeTicks.size(), 1u);
}

TEST_F(MainWindowTest, DelayedLayoutComesTwoHundredMillisecondsLater)
{
    std::uint64_t now = 1000;
    SetTickSource([&now] { return ++now; });  // every reading advances 1 ms
    arrangeTicks.clear();
    action("DoubleMN")->trigger();  // posts code 2, then code 22
    for (int i = 0; i < 10 && arrangeTicks.size() < 2; ++i)
        ProcessMessages();
    ASSERT_EQ(arrangeTicks.size(), 2u);
    const std::uint32_t gap = arrangeTicks[1] - arrangeTicks[0];
    EXPECT_GE(gap, 200u);
    EXPECT_LT(gap, 220u);
    EXPECT_EQ(child<ImageView>("GrafIM")->bitmap().height(), 590);
}

TEST_F(MainWindowTest, RelativeModeDisablesDoubleSize)
{
    action("DoubleMN")->setChecked(true);
    action("relativemn")->trigger();
    EXPECT_FALSE(checked("DoubleMN"));
    EXPECT_FALSE(action("DoubleMN")->isEnabled());
    // Its key does not switch a disabled item either.
    w->FormKeyPress(QLatin1Char('d'));
    EXPECT_FALSE(checked("DoubleMN"));
    action("relativemn")->trigger();
    EXPECT_TRUE(action("DoubleMN")->isEnabled());
    EXPECT_FALSE(checked("DoubleMN"));
}

TEST_F(MainWindowTest, CameraCommandsArePostedToTheCameraWindow)
{
    FakeCamera camera;
    CameraWindowHandle = &camera;
    action("connectcammn")->setEnabled(true);
    action("connectcammn")->trigger();
    action("showcameralivemn")->trigger();
    EXPECT_TRUE(camera.codes.empty());  // posted, not sent
    ProcessMessages();
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{10, 13}));
}

// ---------------------------------------------------------------------------
// Closing

TEST_F(MainWindowTest, CloseWithoutCameraAsksNothing)
{
    FakeCamera camera;
    CameraWindowHandle = &camera;
    w->show();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(questions.empty());
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{11}));  // sent, already handled
}

TEST_F(MainWindowTest, CloseWithCameraAsksAndNoKeepsRunning)
{
    FakeCamera camera;
    camera.setProperty("cameraConnected", true);
    CameraWindowHandle = &camera;
    w->show();
    answer = QMessageBox::No;
    EXPECT_FALSE(w->close());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, QStringLiteral("Do you want to terminate application?"));
    EXPECT_EQ(questions[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(questions[0].icon, QMessageBox::Question);
    EXPECT_EQ(questions[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(questions[0].defaultButton, QMessageBox::No);
    EXPECT_TRUE(w->isVisible());
    ProcessMessages();
    EXPECT_TRUE(camera.codes.empty());

    answer = QMessageBox::Yes;
    EXPECT_TRUE(w->close());
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{11}));
}

// A camera window whose save as default succeeds or fails.
class SavingCamera : public FakeCamera {
public:
    bool saves = false;

    bool event(QEvent* e) override
    {
        const bool handled = FakeCamera::event(e);
        if (saves && !codes.empty() && codes.back() == CAM_SAVE_DEFAULT)
            CalibrationUnsaved = false;
        return handled;
    }
};

// With a calibration not yet saved the question is asked even without a
// camera, says so, and offers to save as default first.
TEST_F(MainWindowTest, CloseWithUnsavedCalibrationOffersToSave)
{
    for (bool connected : {false, true}) {
        SavingCamera camera;
        camera.setProperty("cameraConnected", connected);
        CameraWindowHandle = &camera;
        w->show();
        CalibrationUnsaved = true;
        questions.clear();
        answer = QMessageBox::No;
        EXPECT_FALSE(w->close()) << connected;
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_TRUE(questions[0].text.startsWith(QStringLiteral("Do you want to terminate application?\n\n")));
        EXPECT_TRUE(questions[0].text.contains(QStringLiteral("since they were last saved")));
        EXPECT_EQ(questions[0].title, QStringLiteral("VALMO"));
        EXPECT_EQ(questions[0].icon, QMessageBox::Question);
        EXPECT_EQ(questions[0].buttons, QMessageBox::Save | QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(questions[0].defaultButton, QMessageBox::No);
        EXPECT_TRUE(camera.codes.empty());

        // A save that fails (and says so itself) keeps the program open.
        answer = QMessageBox::Save;
        EXPECT_FALSE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_SAVE_DEFAULT}));
        // One that succeeds closes.
        camera.codes.clear();
        camera.saves = true;
        EXPECT_TRUE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_SAVE_DEFAULT, CAM_FREE}));
        EXPECT_FALSE(CalibrationUnsaved);

        // Yes closes without saving.
        camera.codes.clear();
        w->show();
        CalibrationUnsaved = true;
        answer = QMessageBox::Yes;
        EXPECT_TRUE(w->close());
        EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{CAM_FREE}));
        CalibrationUnsaved = false;
    }
}

TEST_F(MainWindowTest, UseCalibrationCurveCountsAsAnUnsavedChange)
{
    CalibrationUnsaved = false;
    action("usecalcumn")->trigger();
    EXPECT_TRUE(CalibrationUnsaved);
    CalibrationUnsaved = false;
}

TEST_F(MainWindowTest, CloseMenuEndsTheMessageLoopWithoutAsking)
{
    FakeCamera camera;
    camera.setProperty("cameraConnected", true);
    CameraWindowHandle = &camera;
    w->show();  // a shown window would be asked to close by a plain quit
    QTimer::singleShot(0, w.get(), [this] { action("closemn")->trigger(); });
    QTimer guard;  // a loop that does not end fails instead of hanging
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(camera.codes.empty());
}

// ---------------------------------------------------------------------------
// Tool windows and showing

TEST_F(MainWindowTest, FirstShowQueuesTheToolWindowsInOrder)
{
    Thlokno::CreateToolWindowsOnShow = true;
    std::vector<QString> texts;
    auto* bar = child<QStatusBar>("StstBar");
    QObject::connect(bar, &QStatusBar::messageChanged, [&texts](const QString& t) { texts.push_back(t); });
    w->show();
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Start •"));
    EXPECT_EQ(calokno, nullptr);  // queued, not yet run
    EXPECT_TRUE(w->FirstShow);
    QCoreApplication::sendPostedEvents(w.get(), QEvent::MetaCall);
    EXPECT_FALSE(w->FirstShow);
    ASSERT_NE(calokno, nullptr);
    ASSERT_NE(kmokno, nullptr);
    ASSERT_NE(kamLivef, nullptr);
    ASSERT_NE(ttotalokno, nullptr);
    for (QWidget* tool : {calokno, kmokno, kamLivef, ttotalokno})
        EXPECT_TRUE(tool->isHidden());
    // In this order (the tool windows may write texts of their own between them).
    const std::vector<QString> expected = {QStringLiteral(" Start •"), QStringLiteral(" Calibration ••"),
                                           QStringLiteral(" Camera •••"), QStringLiteral(" Live ••••"),
                                           QStringLiteral(" Totalizer •••••")};
    auto at = texts.begin();
    for (const QString& e : expected) {
        at = std::find(at, texts.end(), e);
        EXPECT_NE(at, texts.end()) << e.toStdString();
    }
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 1 / 1"));
    w.reset();
    EXPECT_EQ(calokno, nullptr);
    EXPECT_EQ(ttotalokno, nullptr);
}

TEST_F(MainWindowTest, TotaliserTravelsAlongOnTheRight)
{
    QWidget totaliser;
    totaliser.setGeometry(500, 500, 100, 100);
    ttotalokno = &totaliser;
    w->show();
    w->move(100, 80);
    ProcessMessages();
    EXPECT_EQ(totaliser.pos(), QPoint(500, 500));  // FirstShow: no tool windows yet
    w->FirstShow = false;
    w->move(130, 80);
    ProcessMessages();
    EXPECT_EQ(totaliser.pos(), QPoint(w->x() + w->width() + 10, w->y()));
    const QPoint before = totaliser.pos();
    w->move(160, 80);
    ProcessMessages();
    EXPECT_EQ(totaliser.pos(), before + QPoint(30, 0));  // also while hidden
    EXPECT_TRUE(totaliser.isHidden());
}

// ---------------------------------------------------------------------------
// Keyboard

TEST_F(MainWindowTest, LetterKeysToggleCaseInsensitively)
{
    for (char c : {'r', 'R', 'g', 'G'})
        QTest::keyClick(w.get(), c);
    EXPECT_FALSE(checked("showredmn"));
    EXPECT_FALSE(checked("showgreenmn"));
    QTest::keyClick(w.get(), 'r');
    EXPECT_TRUE(checked("showredmn"));

    struct Toggle {
        char key;
        const char* item;
    };
    const Toggle toggles[] = {{'b', "showbluemn"},  {'e', "showreferencemn"}, {'x', "showmaxmn"},
                              {'m', "showmeanmn"},  {'f', "showfilteredmn"},  {'h', "horfiltermn"},
                              {'p', "peakdetectmn"}, {'i', "graphlinesmn"}};
    for (const Toggle& t : toggles) {
        const bool before = checked(t.item);
        w->FormKeyPress(QLatin1Char(t.key));
        EXPECT_NE(checked(t.item), before) << t.key;
    }
    w->FormKeyPress(QLatin1Char('q'));
    EXPECT_TRUE(ShowPeakWave);
    w->FormKeyPress(QLatin1Char('a'));
    EXPECT_TRUE(AggressiveFilter);
    EXPECT_TRUE(checked("agressivefiltermn"));
    w->FormKeyPress(QLatin1Char('c'));
    EXPECT_EQ(ColourizeWave, 0);
    EXPECT_TRUE(checked("MenuItem32"));
    w->FormKeyPress(QLatin1Char('C'));
    EXPECT_EQ(ColourizeWave, 5);
    EXPECT_TRUE(checked("colourfiltwmn"));
    w->FormKeyPress(QLatin1Char('k'));
    EXPECT_TRUE(checked("blackgraphmn"));
    EXPECT_EQ(GraphBackground, 0xFF000000u);
    w->FormKeyPress(QLatin1Char('w'));
    EXPECT_TRUE(checked("whitegrafmn"));
    EXPECT_EQ(GraphBackground, 0xFFFFFFFFu);
    EXPECT_EQ(redraws, 0);  // live: the next frame redraws
}

TEST_F(MainWindowTest, EveryCharacterRedrawsWhileFrozen)
{
    freeze();
    redraws = 0;
    w->FormKeyPress(QLatin1Char('z'));  // not bound
    w->FormKeyPress(QLatin1Char('r'));
    EXPECT_EQ(redraws, 2);
    // Keys that type control characters count as characters too; keys that
    // type none (Shift, F1) do not.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Escape})
        QTest::keyClick(w.get(), key);
    EXPECT_EQ(redraws, 5);
    for (Qt::Key key : {Qt::Key_Shift, Qt::Key_F1})
        QTest::keyClick(w.get(), key);
    EXPECT_EQ(redraws, 5);
    EXPECT_TRUE(checked("freezemn"));
}

TEST_F(MainWindowTest, DoubleSizeKey)
{
    arrangeTicks.clear();
    w->FormKeyPress(QLatin1Char('d'));
    EXPECT_TRUE(checked("DoubleMN"));
    ProcessMessages();
    EXPECT_GE(arrangeTicks.size(), 1u);
}

TEST_F(MainWindowTest, ArrowsMoveTheCursorOnlyWhenThereIsOne)
{
    w->ArrangeGraph();
    freeze();
    redraws = 0;
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_EQ(CursorX, -1);
    EXPECT_EQ(redraws, 0);
    CursorX = 100;
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_EQ(CursorX, 99);
    EXPECT_EQ(redraws, 1);
    w->FormKeyDown(VK_RIGHT);
    EXPECT_EQ(CursorX, 100);
    EXPECT_EQ(redraws, 2);
}

TEST_F(MainWindowTest, DownArrowStopsAtLine49AndRedrawsEachTime)
{
    freeze();
    redraws = 0;
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(w.get(), Qt::Key_Down);
    EXPECT_EQ(HistoryIndex, 49);
    EXPECT_EQ(redraws, 60);
    EXPECT_EQ(child<QPushButton>("Histla")->text(), QStringLiteral("50"));
    for (int i = 0; i < 60; ++i)
        QTest::keyClick(w.get(), Qt::Key_Up);
    EXPECT_EQ(HistoryIndex, 0);
}

TEST_F(MainWindowTest, UpAndDownWhileLiveOnlyMoveTheIndex)
{
    for (int i = 0; i < 3; ++i)
        w->FormKeyDown(VK_DOWN);
    EXPECT_EQ(HistoryIndex, 3);
    for (int i = 0; i < 10; ++i)
        w->FormKeyDown(VK_UP);
    EXPECT_EQ(HistoryIndex, 0);
    EXPECT_EQ(redraws, 0);
    w->FormKeyDown(VK_DOWN);
    freeze();
    EXPECT_EQ(HistoryIndex, 0);  // freezing starts at the newest line
}

TEST_F(MainWindowTest, FixedZoomThenPlus)
{
    QTest::keyClick(w.get(), '2');
    QTest::keyClick(w.get(), Qt::Key_Plus);
    EXPECT_NEAR(VerticalZoom, 2.1, 1e-12);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 2.1"));
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 2.1 / 1"));
    EXPECT_EQ(child<ImageView>("GrafIM")->bitmap().height(), Round(255 * VerticalZoom + 45));

    struct Fixed {
        char key;
        double zoom;
    };
    for (const Fixed& f : {Fixed{'0', 0.5}, Fixed{'1', 1.0}, Fixed{'3', 3.0}}) {
        w->FormKeyPress(QLatin1Char(f.key));
        EXPECT_EQ(VerticalZoom, f.zoom) << f.key;
    }
}

TEST_F(MainWindowTest, ZoomInTwiceShowsOnePointTwo)
{
    action("vzoominmn")->trigger();
    w->FormKeyDown(VK_ADD);
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 1.2 / 1"));
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 1.2"));
    w->FormKeyDown(VK_SUBTRACT);
    w->FormKeyDown(VK_OEM_MINUS);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 1"));
    // The keys themselves: minus with and without Shift, equals.
    QTest::keyClick(w.get(), Qt::Key_Minus);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.9"));
    QTest::keyClick(w.get(), Qt::Key_Underscore, Qt::ShiftModifier);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.8"));
    QTest::keyClick(w.get(), Qt::Key_Equal);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.9"));
}

TEST_F(MainWindowTest, ZoomOutStopsAtTheLowestZoom)
{
    for (int i = 0; i < 30; ++i)
        action("vzoomoutmn")->trigger();
    EXPECT_DOUBLE_EQ(VerticalZoom, 0.1);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.1"));
    auto* graf = child<ImageView>("GrafIM");
    EXPECT_EQ(graf->bitmap().height(), 70);  // round(255 * 0.1 + 45)
    action("relativemn")->setChecked(true);
    w->ArrangeGraph();
    EXPECT_GT(graf->bitmap().height(), 0);
    // A zoom that came from elsewhere (a configuration) is bounded as well.
    VerticalZoom = -3.0;
    w->ArrangeGraph();
    EXPECT_DOUBLE_EQ(VerticalZoom, 0.1);
    EXPECT_GT(graf->bitmap().height(), 0);
}

// ---------------------------------------------------------------------------
// Mouse

TEST_F(MainWindowTest, ClickPlacesOrRemovesTheCursor)
{
    w->ArrangeGraph();
    w->GrafIMClick(QPoint(39, 50));
    EXPECT_EQ(CursorX, -1);
    w->GrafIMClick(QPoint(40, 50));
    EXPECT_EQ(CursorX, 40);
    QTest::mouseClick(child<ImageView>("GrafIM"), Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(CursorX, 70);
    EXPECT_EQ(redraws, 0);
    freeze();
    redraws = 0;
    w->GrafIMClick(QPoint(80, 50));
    EXPECT_EQ(redraws, 0);  // posted
    ProcessMessages();
    EXPECT_EQ(redraws, 1);
    w->measspgbClick();
    EXPECT_EQ(CursorX, -1);
}

TEST_F(MainWindowTest, WheelMovesTheCursorEvenWithoutOne)
{
    w->GrafIMMouseWheelDown();
    EXPECT_EQ(CursorX, -2);
    CursorX = -1;
    w->GrafIMMouseWheelUp();
    EXPECT_EQ(CursorX, 0);
    EXPECT_EQ(redraws, 0);
    freeze();
    redraws = 0;
    w->GrafIMMouseWheelUp();
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(CursorX, 41);  // the freeze's redraw pulled 0 to GraphLeft
}

TEST_F(MainWindowTest, MouseReadoutsAndHints)
{
    w->ArrangeGraph();
    w->GrafIMMouseMove(20, 30);
    EXPECT_EQ(MouseX, 20);
    EXPECT_EQ(MouseY, 30);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Intensity 0..255 (0..100%)"));
    EXPECT_EQ(child<ImageView>("GrafIM")->toolTip(), QStringLiteral(" Intensity 0..255 (0..100%)"));
    action("relativemn")->setChecked(true);
    w->GrafIMMouseMove(20, 30);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Intensity -100..100%)"));
    w->GrafIMMouseMove(60, 30);
    EXPECT_TRUE(child<ImageView>("GrafIM")->toolTip().isEmpty());
    action("relativemn")->setChecked(false);
    w->RedrawGraph();
    EXPECT_EQ(w->StatusText().toStdString(), "Mouse at Column: 20   540.6 nm  0.00 %");
    w->GrafIMMouseLeave();
    EXPECT_EQ(MouseX, -1);
    EXPECT_TRUE(w->StatusText().isEmpty());

    action("ShowMousePosMN")->trigger();
    EXPECT_EQ(MouseY, -1);
    w->GrafIMMouseMove(60, 30);
    EXPECT_EQ(MouseX, -1);
}

TEST_F(MainWindowTest, StretchedGraphMapsTheMouseToBitmapPixels)
{
    w->ArrangeGraph();  // bitmap 104 wide
    auto* graf = child<ImageView>("GrafIM");
    graf->resize(2 * graf->bitmap().width(), graf->height());
    w->GrafIMMouseMove(200, 10);
    EXPECT_EQ(MouseX, 100);
    w->GrafIMClick(QPoint(206, 10));
    EXPECT_EQ(CursorX, 103);
    SpectrumColumns[64][Filtered] = 255.0;
    w->GrafIMMouseMove(2 * 103, 10);
    w->RedrawGraph();
    EXPECT_EQ(w->StatusText().toStdString(),
              "Mouse at Column: 63   843.0 nm  0.00 %,  Cursor at: 843.0 nm  Level: 0.00 %,  Column: 63");
}

TEST_F(MainWindowTest, FrozenMouseOverTheFormShowsTheCursorText)
{
    CursorStatusText = QStringLiteral(" Cursor at: 1.0 nm");
    w->FormMouseMove();
    EXPECT_TRUE(w->StatusText().isEmpty());
    freeze();
    w->SetStatusText(QString());
    w->FormMouseMove();
    EXPECT_EQ(w->StatusText(), CursorStatusText);
}

// ---------------------------------------------------------------------------
// History

TEST_F(MainWindowTest, HistoryFreezeSelectAndUnfreeze)
{
    SetStrip(4);
    w->ArrangeGraph();
    auto* fall = child<ImageView>("fallIMG");
    fall->resize(4, 50);  // as the strip computation sizes it
    fall->setBitmapSize(4, 50);
    for (int frame = 1; frame <= 5; ++frame) {
        SpectrumColumns[0][Red] = frame;
        w->RedrawGraph();
    }
    EXPECT_EQ(HistoryLines[0][0][Red], 5.0);
    EXPECT_EQ(HistoryLines[4][0][Red], 1.0);
    EXPECT_EQ(qRed(fall->bitmap().pixel(0, 0)), 5);
    EXPECT_EQ(qRed(fall->bitmap().pixel(0, 4)), 1);

    auto* histla = child<QPushButton>("Histla");
    auto* bevel = child<QFrame>("histbevel");
    freeze();
    EXPECT_EQ(child<QGroupBox>("measspgb")->title(), QStringLiteral(" Me&asured Spectra - Frozen! "));
    EXPECT_EQ(histla->text(), QStringLiteral("1"));
    EXPECT_TRUE(histla->isChecked());
    EXPECT_FALSE(bevel->isHidden());
    EXPECT_EQ(bevel->width(), 4 + 6);
    EXPECT_EQ(bevel->y(), fall->y() - 1);

    w->fallIMGClick(2);
    EXPECT_EQ(HistoryIndex, 2);
    EXPECT_EQ(SpectrumColumns[0][Red], 3.0);
    EXPECT_EQ(histla->text(), QStringLiteral("3"));
    EXPECT_EQ(bevel->y(), fall->y() + 1);
    EXPECT_EQ(HistoryLines[0][0][Red], 5.0);  // selecting adds no line
    EXPECT_EQ(qRed(fall->bitmap().pixel(0, 0)), 5);

    w->fallIMGClick(7);  // before 51 frames: a zero line
    EXPECT_EQ(SpectrumColumns[0][Red], 0.0);
    EXPECT_EQ(SpectrumColumns.size(), 5u);

    w->fallIMGClick(49);
    w->fallIMGMouseWheelDown();
    EXPECT_EQ(HistoryIndex, 49);
    w->histbevelMouseWheelDown();
    EXPECT_EQ(HistoryIndex, 49);
    w->fallIMGClick(0);
    w->fallIMGMouseWheelUp();
    EXPECT_EQ(HistoryIndex, 0);
    w->fallIMGMouseWheelDown();
    w->histbevelMouseWheelDown();
    EXPECT_EQ(HistoryIndex, 2);

    w->histlaClick();  // unfreeze: the last live spectrum comes back
    EXPECT_FALSE(checked("freezemn"));
    EXPECT_EQ(SpectrumColumns, HistoryLines[0]);
    EXPECT_EQ(child<QGroupBox>("measspgb")->title(), QStringLiteral(" Me&asured Spectra - live "));
    EXPECT_EQ(histla->text(), QStringLiteral("&Live"));
    EXPECT_FALSE(histla->isChecked());
    EXPECT_TRUE(bevel->isHidden());
}

TEST_F(MainWindowTest, HistoryInputWhileLiveChangesOnlyTheIndex)
{
    w->fallIMGClick(70);
    EXPECT_EQ(HistoryIndex, 70);
    w->fallIMGMouseWheelDown();
    EXPECT_EQ(HistoryIndex, 71);
    EXPECT_EQ(redraws, 0);
}

TEST_F(MainWindowTest, SpaceAndTheButtonToggleTheFreeze)
{
    QTest::keyClick(w.get(), Qt::Key_Space);
    EXPECT_TRUE(checked("freezemn"));
    EXPECT_TRUE(child<QPushButton>("Histla")->isChecked());
    QTest::mouseClick(child<QPushButton>("Histla"), Qt::LeftButton);
    EXPECT_FALSE(checked("freezemn"));
    action("freezemn")->trigger();
    EXPECT_TRUE(checked("freezemn"));
    EXPECT_EQ(child<QPushButton>("Histla")->text(), QStringLiteral("1"));
}

// ---------------------------------------------------------------------------
// Reference and relative commands

TEST_F(MainWindowTest, ReferenceFromTheRelativeSnapshotIsRounded)
{
    SetStrip(3);
    SpectrumColumns[0][Mean] = 12.5;
    SpectrumColumns[1][Mean] = 13.5;
    SpectrumColumns[2][Mean] = 7.25;
    SpectrumColumns[3] = {1, 2, 3, 4, 5, 6, 7};
    action("currtorelative")->trigger();
    EXPECT_EQ(RelativeColumns[3], SpectrumColumns[3]);  // the spare entry too
    SpectrumColumns[0][Mean] = 99.0;
    action("relativemn")->setChecked(true);
    action("MenuItem10")->trigger();
    EXPECT_EQ(ReferenceWave[0], 12.0);
    EXPECT_EQ(ReferenceWave[1], 14.0);
    EXPECT_EQ(ReferenceWave[2], 7.0);
    EXPECT_EQ(ReferenceWave[3], 0.0);  // entries 0 .. StripWidth - 1 only
    EXPECT_TRUE(checked("showreferencemn"));

    action("relativemn")->setChecked(false);
    SpectrumColumns[0][Max] = 200.5;
    SpectrumColumns[1][Filtered] = 3.5;
    action("MenuItem8")->trigger();
    EXPECT_EQ(ReferenceWave[0], 200.0);
    action("MenuItem12")->trigger();
    EXPECT_EQ(ReferenceWave[1], 4.0);

    action("MenuItem22")->trigger();
    for (const auto& e : RelativeColumns)
        EXPECT_EQ(e, TSpectrumColumn{});
}

TEST_F(MainWindowTest, CommandsOnArraysShorterThanTheStripStayInside)
{
    StripWidth = 10;  // arrays not sized yet
    SpectrumColumns.assign(2, TSpectrumColumn{});
    SpectrumColumns[0][Mean] = 12.5;
    SpectrumColumns[1][Mean] = 13.5;
    RelativeColumns.clear();
    ReferenceWave.assign(1, 0.0);
    action("currtorelative")->trigger();
    EXPECT_TRUE(RelativeColumns.empty());  // nothing to copy into
    RelativeColumns.assign(1, TSpectrumColumn{});
    action("currtorelative")->trigger();
    ASSERT_EQ(RelativeColumns.size(), 1u);
    EXPECT_EQ(RelativeColumns[0][Mean], 12.5);
    action("MenuItem22")->trigger();
    EXPECT_EQ(RelativeColumns[0], TSpectrumColumn{});
    action("MenuItem10")->trigger();
    // Only the one entry the reference holds is filled, rounded.
    ASSERT_EQ(ReferenceWave.size(), 1u);
    EXPECT_EQ(ReferenceWave[0], 12.0);
    EXPECT_TRUE(action("showreferencemn")->isChecked());
    EXPECT_EQ(SpectrumColumns.size(), 2u);
    w->RedrawGraph();
    EXPECT_EQ(SpectrumColumns.size(), 2u);
    EXPECT_EQ(SpectrumColumns[1][Mean], 13.5);
}

// ---------------------------------------------------------------------------
// Help menu

TEST_F(MainWindowTest, HelpCaptionShowsLoadAndSmoothedTemperature)
{
    WriteFile(root.path() + "/proc/stat", "cpu  20 10 42 928 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
    TemperatureSensor = -1;
    action("showcpumn")->trigger();
    auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    w->Timer1Timer();
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QStringLiteral("  7.2%  &Help"));

    TemperatureSensor = 256;
    WriteFile(root.path() + "/sys/class/thermal/thermal_zone0/temp", "50000\n");
    w->Timer1Timer();
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QString::fromUtf8("100.0%  50.0°C  &Help"));
    WriteFile(root.path() + "/sys/class/thermal/thermal_zone0/temp", "60000\n");
    w->Timer1Timer();
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QString::fromUtf8("100.0%  51.0°C  &Help"));

    action("showcpumn")->trigger();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QStringLiteral("&Help"));
}

TEST_F(MainWindowTest, AboutBox)
{
    action("aboutmn")->trigger();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(questions[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(questions[0].buttons, QMessageBox::Ok);
    EXPECT_TRUE(questions[0].text.endsWith(WebPageAddress));
}

// ---------------------------------------------------------------------------
// Peaks window and images

namespace {

TPeaksWindow* FindPeaksWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TPeaksWindow*>(top))
            return p;
    return nullptr;
}

// A line of `amplitude` at `column` in the Max and peak waves of `line`.
void PutLine(xdata& line, double column, double amplitude)
{
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const double d = (static_cast<double>(k) - column) / 1.5;
        line[k][Max] = line[k][Peak] = line[k][Green] = 5.0 + amplitude * std::exp(-0.5 * d * d);
    }
}

}  // namespace

TEST_F(MainWindowTest, PeaksWindowFollowsTheBrowsedSpectrum)
{
    action("peakdetectmn")->setChecked(true);
    PutLine(HistoryLines[0], 20.0, 100.0);
    PutLine(HistoryLines[3], 40.25, 150.0);
    w->FormKeyPress(QLatin1Char('t'));
    TPeaksWindow* p = FindPeaksWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(PeaksWindowState.Visible);
    auto* table = p->findChild<QTableWidget*>("peakssg");
    ASSERT_NE(table, nullptr);

    freeze();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "20.00");
    HistoryIndex = 3;
    w->ShowHistoryLine();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->item(0, 1)->text(), "40.25");
    EXPECT_TRUE(p->CsvText().startsWith("nm,column,fwhm_nm,height,snr,saturated\n"));

    // A setting redraws the frozen spectrum with it.
    auto* prominence = p->findChild<QDoubleSpinBox*>("promud");
    ASSERT_NE(prominence, nullptr);
    prominence->setValue(80.0);  // 204 levels: more than the line has
    EXPECT_EQ(PeakSettings.MinProminence, 80.0);
    EXPECT_EQ(table->rowCount(), 0);

    // Sorting is remembered for the configuration.
    table->sortByColumn(3, Qt::DescendingOrder);
    EXPECT_EQ(PeaksWindowState.SortColumn, 3);
    EXPECT_TRUE(PeaksWindowState.SortDescending);

    w->FormKeyPress(QLatin1Char('T'));
    EXPECT_FALSE(p->isVisible());
    EXPECT_FALSE(PeaksWindowState.Visible);
}

TEST_F(MainWindowTest, ConfigurationPlacesThePeaksWindow)
{
    PeakSettings = {3.0, 5, true};
    PeaksWindowState = {true, 50, 60, 640, 320, true, 1, false};
    w->show();
    SendMessage(w.get(), MSG_MAIN_VIEW, VIEW_PEAK_SETTINGS, 0);
    TPeaksWindow* p = FindPeaksWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->size(), QSize(640, 320));
    EXPECT_EQ(p->findChild<QSpinBox*>("sepud")->value(), 5);
    EXPECT_TRUE(p->findChild<QCheckBox*>("fineCB")->isChecked());
    EXPECT_EQ(PeakSettings, (TPeakSettings{3.0, 5, true}));
}

TEST_F(MainWindowTest, OpenImageShowsItsSpectrumFrozen)
{
    // The strip at frame column 10, row 4, 64 columns wide and 3 rows high.
    StripLeft = 10;
    StripTop = 4;
    StripHeight = 3;
    StripRows.assign(4, std::vector<TPixel>(65));
    action("peakdetectmn")->setChecked(true);
    QImage image(100, 20, QImage::Format_RGB888);
    image.fill(Qt::black);
    for (int y = 0; y < 20; ++y)
        for (int dx = -3; dx <= 3; ++dx)
            image.setPixel(10 + 30 + dx, y, qRgb(0, static_cast<int>(200 * std::exp(-0.5 * dx * dx / 2.0)), 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("line.png");
    ASSERT_TRUE(image.save(path));
    Dialogs().openFile = [&](const SaveFileRequest&) { return path; };
    action("openimagemn")->trigger();
    EXPECT_TRUE(checked("freezemn"));
    EXPECT_NEAR(SpectrumColumns[30][Green], 200.0, 0.5);
    const double settled = (SpectrumColumns[30][Max] + SpectrumColumns[30][Mean]) / 2;
    EXPECT_NEAR(SpectrumColumns[30][Filtered], settled, 0.01);  // the time filter has settled
    EXPECT_EQ(HistoryLines[0][30][Green], SpectrumColumns[30][Green]);

    // An unreadable file: an error, nothing changes.
    Dialogs().openFile = [&](const SaveFileRequest&) { return dir.filePath("none.png"); };
    action("openimagemn")->trigger();
    ASSERT_FALSE(questions.empty());
    EXPECT_EQ(questions.back().title, "VALMO Error");
}

TEST_F(MainWindowTest, KeptGraphEqualsAGraphDrawnWhole)
{
    // Frame after frame the graph is drawn again only where it changed; at
    // every step it must equal the graph drawn whole, which a write into
    // the bitmap from outside forces.
    SetStrip(200);
    action("peakdetectmn")->setChecked(false);
    w->ArrangeGraph();
    auto* graf = child<ImageView>("GrafIM");
    struct Step {
        const char* name;
        int peakColumn;
        double height;
        bool labels;
        int cursorX;
    };
    const Step steps[] = {{"low line", 50, 60.0, false, -1},   {"high line", 120, 230.0, false, -1},
                          {"labels", 80, 150.0, true, -1},     {"labels move", 30, 90.0, true, -1},
                          {"labels go", 30, 40.0, false, -1},  {"cursor", 150, 120.0, false, 40 + 150},
                          {"cursor level", 150, 20.0, false, 40 + 150}, {"no cursor", 10, 20.0, false, -1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        for (int i = 0; i <= 200; ++i) {
            const double dx = i - s.peakColumn;
            const double v = 8.0 + s.height * std::exp(-dx * dx / 6.0) + (i * 7 % 5);
            auto& e = SpectrumColumns[static_cast<std::size_t>(i)];
            for (int wave = 0; wave < 7; ++wave)
                e[static_cast<std::size_t>(wave)] = wave == Peak ? s.height * std::exp(-dx * dx / 6.0) : v;
        }
        action("peakdetectmn")->setChecked(s.labels);
        CursorX = s.cursorX;
        w->RedrawGraph();
        const QImage kept = graf->bitmap().copy();
        graf->bitmap().setPixel(0, 0, 0xFF123456);
        w->RedrawGraph();
        ASSERT_EQ(kept, graf->bitmap());
    }
}
