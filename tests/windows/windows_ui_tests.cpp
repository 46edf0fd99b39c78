// The live camera window and the totaliser, headless.
#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "windows/KameraLive.h"
#include "windows/totalokno.h"
#include "shared/pixels.h"
#include "windows/windowslogic.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stands in for another window: records the window messages it receives.
class MessageSink : public QObject {
public:
    struct Received {
        int msg;
        std::intptr_t wParam;
        std::intptr_t lParam;
    };
    std::vector<Received> received;

    // Copies the three numbers out, since a posted event is deleted after delivery. Returning true
    // marks it handled; other events take the normal QObject path.
    bool event(QEvent* e) override
    {
        // The type must be compared before the static_cast, which does no check of its own.
        if (e->type() == valmo::WindowMessage::eventType()) {
            const auto* m = static_cast<const valmo::WindowMessage*>(e);
            received.push_back({m->msg(), m->wParam(), m->lParam()});
            return true;
        }
        return QObject::event(e);
    }
};

class WindowsUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        LiveMouseX = LiveMouseY = 0;
        // Set after the reset so that the reset cannot clear it. Commands for the camera window
        // now land in the sink.
        CameraWindowHandle = &camera;
    }
    void TearDown() override
    {
        // Delivers messages still queued by the test while the sink is alive, so they cannot leak
        // into the next test. The reset follows because handlers may touch the shared state.
        valmo::ProcessMessages();
        ResetSharedState();
    }

    // As a fixture member it outlives the windows created inside a test body, which may post to it
    // until they are gone.
    MessageSink camera;
};

// --- Live window -----------------------------------------------------------

TEST_F(WindowsUi, LiveWindowForm)
{
    TkamLivef w;
    // The constructor publishes the window through this global, which later tests use to call it
    // by name.
    EXPECT_EQ(kamLivef, &w);
    EXPECT_EQ(w.windowTitle().toStdString(), "Camera Live");
    EXPECT_EQ(w.toolTip().toStdString(), " Double Click to resize ");
    // The window starts narrower than its picture: 676 against 2000 pixels, so the right part is
    // cut off. The height does fit, 56 + 720 + 24 = 800.
    EXPECT_EQ(w.size(), QSize(676, 800));
    EXPECT_EQ(w.pos(), QPoint(834, 188));
    EXPECT_TRUE(w.windowFlags().testFlag(Qt::Tool));
    // The object name is part of what is tested: findChild returns null if the child is renamed.
    auto* img = w.findChild<ImageView*>("MVidImg");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img, w.picture());
    EXPECT_EQ(img->geometry(), QRect(24, 56, 2000, 720));
    // The bitmap has the same size as the widget, so a mouse position in the widget is also a
    // pixel position.
    EXPECT_EQ(img->bitmap().size(), QSize(2000, 720));
    EXPECT_EQ(img->bitmap().format(), QImage::Format_RGB32);
    EXPECT_EQ(img->toolTip().toStdString(), " Double click or [ESC] to close ");
    EXPECT_EQ(img->cursor().shape(), Qt::CrossCursor);
    auto* panel = w.findChild<QFrame*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(24, 16, 24, 24));
    auto* label = w.findChild<QLabel*>("Label1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text().toStdString(), "Actual color");
    EXPECT_EQ(label->pos(), QPoint(61, 20));
}

TEST_F(WindowsUi, DoubleClickOnTheFormRefitsToTheResolution)
{
    TkamLivef w;
    w.show();
    // Changed after the window is built and shown, so the new size below can come from nothing but
    // the double click.
    ResolutionWidth = 320;
    ResolutionHeight = 240;
    // The point (5,5) lies left of and above the picture at (24,56), so the form gets the event.
    // The same gesture on the picture closes the window.
    QTest::mouseDClick(&w, Qt::LeftButton, {}, QPoint(5, 5));
    ImageView* img = w.picture();
    EXPECT_EQ(img->size(), QSize(320, 240));
    EXPECT_EQ(img->bitmap().size(), QSize(320, 240));
    // The two opposite corners show that the new bitmap is filled with green right to its last
    // pixel.
    EXPECT_EQ(img->bitmap().pixel(0, 0), qRgb(0, 128, 0));
    EXPECT_EQ(img->bitmap().pixel(319, 239), qRgb(0, 128, 0));
    // 320 + 48 = 368 wide and 240 + 80 = 320 high, the same borders as in LiveWindowSize.
    EXPECT_EQ(w.size(), QSize(2 * 24 + 320, 240 + 56 + 24));
    EXPECT_TRUE(w.isVisible());  // the form's double click only re-fits
    // Messages are posted, so the queue has to be run before an empty list proves anything.
    valmo::ProcessMessages();
    EXPECT_TRUE(camera.received.empty());

    // The next frame of that size is copied again.
    std::vector<std::uint8_t> frame(320 * 240 * 3, 0x40);
    EXPECT_TRUE(CopyFrameToImage(frame.data(), 320, 240, img->bitmap()));
    EXPECT_EQ(img->bitmap().pixel(100, 100), qRgb(0x40, 0x40, 0x40));

    // A bitmap of one pixel no longer matches the 76800 pixels of the frame, so the copy refuses
    // frames until the picture is fitted again.
    w.ShrinkPicture();
    EXPECT_EQ(img->bitmap().size(), QSize(1, 1));
    EXPECT_FALSE(CopyFrameToImage(frame.data(), 320, 240, img->bitmap()));
}

struct CloseCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*act)(TkamLivef& w);
};

class LiveClose : public WindowsUi, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(LiveClose, HidesAndPostsCode12)
{
    TkamLivef w;
    w.show();
    ASSERT_TRUE(w.isVisible());
    GetParam().act(w);
    // The window is hidden at once, without waiting for the message queue.
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(camera.received.empty());  // posted, not sent
    valmo::ProcessMessages();
    // Exactly one message: a way of closing that goes through another handler must not report
    // twice.
    ASSERT_EQ(camera.received.size(), 1u);
    EXPECT_EQ(camera.received[0].msg, valmo::MSG_CAMERA_COMMAND);
    EXPECT_EQ(camera.received[0].wParam, 12);
    EXPECT_EQ(camera.received[0].lParam, 0);
}

// Each case reaches the same result by another route: the window's close, a key press, and a
// double click on the picture. The name function makes the case name part of the test name, so
// names must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Ways, LiveClose,
    ::testing::Values(
        CloseCase{"CloseButton", [](TkamLivef& w) { w.close(); }},
        CloseCase{"Escape", [](TkamLivef& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        CloseCase{"ImageDoubleClick",
                  [](TkamLivef& w) {
                      QTest::mouseDClick(w.picture(), Qt::LeftButton, {}, QPoint(10, 10));
                  }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WindowsUi, OtherKeysDoNothing)
{
    TkamLivef w;
    w.show();
    for (Qt::Key k : {Qt::Key_A, Qt::Key_Space, Qt::Key_Return, Qt::Key_1})
        QTest::keyClick(&w, k);
    // Runs the queue first, so a command posted by one of the keys would have arrived before the
    // checks.
    valmo::ProcessMessages();
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(camera.received.empty());
}

TEST_F(WindowsUi, HidingThroughTheMenuPostsNothing)
{
    TkamLivef w;
    w.show();
    // hide() sends no close event, unlike close(), so the camera window is not told that the live
    // view was closed.
    w.hide();
    valmo::ProcessMessages();
    EXPECT_TRUE(camera.received.empty());
}

TEST_F(WindowsUi, ReadoutOfThePixelUnderTheMouse)
{
    TkamLivef w;
    ResolutionWidth = 64;
    ResolutionHeight = 48;
    w.FitToResolution();
    // Taken by reference after the fit, so setPixel changes the picture's own bitmap and not a
    // copy.
    QImage& bmp = w.picture()->bitmap();
    bmp.setPixel(0, 0, qRgb(10, 20, 30));
    bmp.setPixel(5, 7, qRgb(200, 100, 3));
    auto* label = w.findChild<QLabel*>("Label1");
    auto* panel = w.findChild<QFrame*>("Panel1");

    // Mouse never moved: position 0, 0.
    w.UpdateReadout();
    EXPECT_EQ(label->text().toStdString(), "X:   0 Y:   0    R: 10  G: 20  B: 30");
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(10, 20, 30));

    // The event is built by hand with no button pressed, so plain movement must be enough. The
    // first point is in picture coordinates, which is what the shared position stores.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 7), w.picture()->mapToGlobal(QPointF(5, 7)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // sendEvent delivers before it returns, so the position can be checked without running the
    // queue.
    QApplication::sendEvent(w.picture(), &move);
    // Moving the mouse stores the position; the label follows at the next UpdateReadout.
    EXPECT_EQ(LiveMouseX, 5);
    EXPECT_EQ(LiveMouseY, 7);
    w.UpdateReadout();
    EXPECT_EQ(label->text().toStdString(), "X:   5 Y:   7    R:200  G:100  B:  3");
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(200, 100, 3));

    // Leaving the image keeps the position; a shrunk picture reads black there.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w.picture(), &leave);
    // The position (5,7) now lies outside the single remaining pixel, which makes the readout fall
    // back to black.
    w.ShrinkPicture();
    w.UpdateReadout();
    EXPECT_EQ(label->text().toStdString(), "X:   5 Y:   7    R:  0  G:  0  B:  0");

    // Readout can be driven by name, as the camera window's timer does.
    LiveMouseX = LiveMouseY = 0;
    // Works because the method is known to Qt's meta-object system; the call returns false if the
    // name or arguments do not match. A direct connection runs it before returning.
    EXPECT_TRUE(QMetaObject::invokeMethod(kamLivef, "UpdateReadout", Qt::DirectConnection));
    // Position (0,0) is the one pixel that is left after shrinking, and it holds the green fill.
    EXPECT_EQ(label->text().toStdString(), "X:   0 Y:   0    R:  0  G:128  B:  0");
}

TEST_F(WindowsUi, StripOutlineOnTheRenderedLivePicture)
{
    TkamLivef w;
    ResolutionWidth = 120;
    ResolutionHeight = 80;
    w.FitToResolution();
    w.show();
    QAction live;
    live.setCheckable(true);
    live.setChecked(true);
    Menus.livevideowindmn = &live;
    // Without editors the strip is read as left 9 + 1 = 10 and top 19 + 1 = 20, so the expected
    // points match those of the editor case.
    StripLeft = 9;
    StripTop = 19;
    StripWidth = 40;
    StripHeight = 10;  // no camera editors here: the strip geometry stands in
    // Replaces the sink set by the fixture, so that reading the editors takes the fallback.
    CameraWindowHandle = nullptr;

    std::vector<std::uint8_t> frame(120 * 80 * 3, 0);  // a black frame
    for (int type : {0, 1, 2}) {
        StripType = type;
        // Copying the black frame again wipes the previous type's lines; otherwise they would
        // still be there and the black checks would fail.
        ASSERT_TRUE(CopyFrameToImage(frame.data(), 120, 80, w.picture()->bitmap()));
        DrawStripOverlay(w.picture()->bitmap());
        // The bitmap was written directly, behind the widget's back, so the view is notified
        // before it is rendered.
        w.picture()->changed();
        // grab renders the widget as it would appear on screen, so this tests the painting and not
        // just the bitmap. The conversion gives a fixed format to read pixels from.
        const QImage shown = w.picture()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // A scaled rendering would shift the coordinates below, so the test stops here if the size
        // differs.
        ASSERT_EQ(shown.size(), QSize(120, 80));
        const QRgb grey = qRgb(160, 160, 160);
        const QRgb black = qRgb(0, 0, 0);
        switch (type) {
        // Right edge 10 + 40 = 50 and bottom edge 20 + 10 = 30. The point (30,25) is inside and
        // stays black, as the outline is not filled.
        case 0:  // outline x 9..50, y 19..30
            EXPECT_EQ(shown.pixel(9, 19), grey);
            EXPECT_EQ(shown.pixel(50, 30), grey);
            EXPECT_EQ(shown.pixel(30, 19), grey);
            EXPECT_EQ(shown.pixel(30, 25), black);
            EXPECT_EQ(shown.pixel(51, 30), black);
            break;
        case 1:  // lower left to upper right
            EXPECT_EQ(shown.pixel(10, 29), grey);
            EXPECT_EQ(shown.pixel(30, 24), grey);
            EXPECT_EQ(shown.pixel(10, 31), grey);
            // This is where the upper line of type 2 begins, so it tells the two slopes apart.
            EXPECT_EQ(shown.pixel(10, 19), black);
            break;
        case 2:  // upper left to lower right
            EXPECT_EQ(shown.pixel(10, 19), grey);
            EXPECT_EQ(shown.pixel(30, 24), grey);
            EXPECT_EQ(shown.pixel(10, 21), grey);
            EXPECT_EQ(shown.pixel(10, 29), black);
            break;
        }
    }
}

// --- Totaliser -------------------------------------------------------------

QLabel* Label(QWidget& w, const char* name)
{
    // Gives null for an unknown name. The form test asserts on that once; the other tests use the
    // result directly.
    return w.findChild<QLabel*>(name);
}

TEST_F(WindowsUi, TotaliserFormAndHandle)
{
    {
        // Lives in its own block so that the destructor runs before the checks on the cleared
        // globals.
        Tttotalokno t;
        EXPECT_EQ(TotaliserWindowHandle, &t);
        EXPECT_EQ(ttotalokno, &t);
        EXPECT_EQ(t.windowTitle().toStdString(), "Totaliser");
        EXPECT_EQ(t.pos(), QPoint(1326, 361));
        // This is the height for noise detection; the first show shortens it to 161 when detection
        // is off.
        EXPECT_EQ(t.size(), QSize(141, 260));
        struct Row {
            const char* name;
            QRect geometry;
            const char* text;
            const char* hint;
            QColor colour;  // invalid: the default text colour
        };
        // QColor reads these numbers as 0xRRGGBB and ignores the alpha byte, so 0x800000 is an
        // opaque dark red. The totals have dark shades and the noise lines full ones.
        const Row rows[] = {
            {"totredl", QRect(30, 32, 80, 17), "0123456789", " Totalised value for all pixels ", QColor(0x800000)},
            {"totgreenl", QRect(30, 60, 80, 17), "0123456789", " Totalised value for all pixels ", QColor(0x008000)},
            {"totbluel", QRect(30, 88, 80, 17), "0123456789", " Totalised value for all pixels ", QColor(0x000080)},
            {"totall", QRect(30, 120, 80, 17), "0123456789", "", QColor()},
            {"noiseredl", QRect(68, 168, 44, 17), "000.00", " detected noise floor ", QColor(0xFF0000)},
            {"noisegreenl", QRect(68, 192, 44, 17), "000.00", " detected noise floor ", QColor(0x00FF00)},
            {"noisebluel", QRect(68, 216, 44, 17), "000.00", " detected noise floor ", QColor(0x0000FF)},
        };
        // Style settings reach fonts and palettes when a widget is polished, which normally
        // happens at the first show. This window is never shown here, so the window and each label
        // are polished by hand before their colours are read.
        t.ensurePolished();
        for (const Row& r : rows) {
            QLabel* l = Label(t, r.name);
            ASSERT_NE(l, nullptr) << r.name;
            EXPECT_EQ(l->geometry(), r.geometry) << r.name;
            EXPECT_EQ(l->text().toStdString(), r.text) << r.name;
            EXPECT_EQ(l->toolTip().toStdString(), r.hint) << r.name;
            EXPECT_TRUE(l->alignment().testFlag(Qt::AlignRight)) << r.name;
            EXPECT_TRUE(l->font().fixedPitch()) << r.name;
            l->ensurePolished();
            const QColor text = l->palette().color(QPalette::WindowText);
            EXPECT_EQ(text, r.colour.isValid() ? r.colour : t.palette().color(QPalette::WindowText)) << r.name;
        }
        EXPECT_FALSE(TotaliserShown);  // only showing sets it
    }
    EXPECT_EQ(TotaliserWindowHandle, nullptr);
    EXPECT_EQ(ttotalokno, nullptr);
}

// The labels are not hidden one by one; the window height decides whether they can be seen. The
// lowest one ends at 216 + 17 = 233, which fits into 260.
bool NoiseLinesInside(Tttotalokno& t)
{
    bool all = true;
    for (const char* n : {"noiseredl", "noisegreenl", "noisebluel"})
        all = all && t.rect().contains(Label(t, n)->geometry());
    return all;
}

// Not the opposite of NoiseLinesInside: a label cut in half by the window edge fails both. At
// height 161 the first noise line, starting at y=168, is fully out of view.
bool NoiseLinesOutside(Tttotalokno& t)
{
    bool none = true;
    for (const char* n : {"noiseredl", "noisegreenl", "noisebluel"})
        none = none && !t.rect().intersects(Label(t, n)->geometry());
    return none;
}

TEST_F(WindowsUi, NoiseLinesShownAndHiddenWithTheWindowHeight)
{
    Tttotalokno t;
    t.show();
    EXPECT_TRUE(TotaliserShown);
    EXPECT_EQ(t.height(), 161);
    EXPECT_TRUE(NoiseLinesOutside(t));
    // The overall total ends at 120 + 17 = 137, so the short window still shows it whole.
    EXPECT_TRUE(t.rect().contains(Label(t, "totall")->geometry()));

    // Set before the message is handled, since code 20 makes the window choose its height from
    // this flag.
    DetectNoise = true;
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, 20, 20);
    valmo::ProcessMessages();
    EXPECT_EQ(t.height(), 260);
    // Only the height may change.
    EXPECT_EQ(t.width(), 141);
    EXPECT_TRUE(NoiseLinesInside(t));

    DetectNoise = false;
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, 20, 20);
    valmo::ProcessMessages();
    EXPECT_EQ(t.height(), 161);
    EXPECT_TRUE(NoiseLinesOutside(t));

    // Shown again with noise detection on: 260 at once.
    t.hide();
    DetectNoise = true;
    t.show();
    EXPECT_EQ(t.height(), 260);
}

TEST_F(WindowsUi, RefreshShowsTheTotalsAndNoiseOnlyWhenDetecting)
{
    // Never shown in this test, so the texts must be refreshed in a hidden window too.
    Tttotalokno t;
    TotalRed = 123456;
    TotalGreen = 2500000;
    TotalBlue = 999;
    TotalAll = 0;
    NoiseRed = 1.26;
    NoiseGreen = 2.0;
    NoiseBlue = 30.04;
    DetectNoise = false;
    // Code 1 refreshes the texts, while code 20 in the test above sets the height.
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, 1, 1);
    valmo::ProcessMessages();
    EXPECT_EQ(Label(t, "totredl")->text().toStdString(), "123.46 K");
    EXPECT_EQ(Label(t, "totgreenl")->text().toStdString(), "2.50 M");
    EXPECT_EQ(Label(t, "totbluel")->text().toStdString(), "999.00  ");
    EXPECT_EQ(Label(t, "totall")->text().toStdString(), "0.00  ");
    EXPECT_EQ(Label(t, "noiseredl")->text().toStdString(), "000.00");  // kept

    DetectNoise = true;
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, 1, 1);
    valmo::ProcessMessages();
    EXPECT_EQ(Label(t, "noiseredl")->text().toStdString(), "1.3 R");
    EXPECT_EQ(Label(t, "noisegreenl")->text().toStdString(), "2.0 G");
    EXPECT_EQ(Label(t, "noisebluel")->text().toStdString(), "30.0 B");

    // Noise detection off again: the noise lines keep the last text.
    DetectNoise = false;
    // Both values change, so the red total proves that the refresh ran while the noise line kept
    // its old 1.3 R.
    NoiseRed = 99.0;
    TotalRed = 1000;
    valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, 1, 1);
    valmo::ProcessMessages();
    EXPECT_EQ(Label(t, "totredl")->text().toStdString(), "1.00 K");
    EXPECT_EQ(Label(t, "noiseredl")->text().toStdString(), "1.3 R");

    // Other codes change nothing.
    TotalRed = 5;
    const int height = t.height();
    // Mostly the direct neighbours of the two known codes 1 and 20, so a range check in place of
    // an exact comparison would fail.
    for (int code : {0, 2, 19, 21, -1}) {
        valmo::PostMessage(TotaliserWindowHandle, valmo::MSG_TOTALISER, code, code);
        valmo::ProcessMessages();
    }
    EXPECT_EQ(Label(t, "totredl")->text().toStdString(), "1.00 K");
    EXPECT_EQ(t.height(), height);
}

TEST_F(WindowsUi, TotaliserFollowsTheMainWindow)
{
    Tttotalokno t;
    t.FollowMainWindow(QRect(100, 50, 800, 600));
    EXPECT_EQ(t.pos(), QPoint(910, 50));  // also while hidden
    // The argument type given to Q_ARG must match the method's parameter, or the call is not found
    // and returns false. The window moves before the call returns.
    EXPECT_TRUE(QMetaObject::invokeMethod(ttotalokno, "FollowMainWindow", Qt::DirectConnection,
                                          Q_ARG(QRect, QRect(130, 50, 800, 600))));
    // The main window moved right by 30, and so does the totaliser: 130 + 800 + 10 = 940.
    EXPECT_EQ(t.pos(), QPoint(940, 50));
}

}  // namespace
