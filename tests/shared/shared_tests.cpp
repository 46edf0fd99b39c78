/*
 * Checks the helpers the rest of the program leans on: number rounding, text formatting and
 * parsing, posted and sent messages, the wavelength scale, window placement, the save dialog, the
 * performance log and the image view. Most tests feed fixed inputs to one function and compare
 * exact results, while the message, dialog and view tests run real Qt objects and need an
 * application object. Several tests change state the whole process shares, such as the locale, the
 * tick source, the strip and scale values or the dialog hooks. They put it back at their end,
 * since later tests run in the same process.
 */
#include "shared/dialogs.h"
#include "shared/format.h"
#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/perflog.h"
#include "shared/placement.h"
#include "shared/rounding.h"
#include "shared/ticks.h"
#include "shared/vectorstate.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWindow>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <limits>
#include <vector>

#include <unistd.h>

using namespace valmo;

TEST(Rounding, HalvesGoToEven)
{
    struct Case { double in; std::int64_t out; };
    // Some cases catch rounding done by adding 0.5 and cutting off. 0.49999999999999994 + 0.5 is
    // already 1.0 in a double, and 4503599627370497 + 0.5 becomes 4503599627370498. The value
    // 9.2233720368547758e18 is 2^63, one past the largest 64-bit integer, so it must stop at the
    // limit.
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-3.5, -4}, {0.5, 0}, {1.5, 2},
                          {2.4999, 2}, {2.5001, 3}, {-0.4, 0}, {254.5, 254}, {1e300, std::numeric_limits<std::int64_t>::max()},
                          {-0.5, 0}, {-1.5, -2}, {0.49999999999999994, 0}, {4503599627370497.0, 4503599627370497},
                          {-1e300, std::numeric_limits<std::int64_t>::min()}, {9.2233720368547758e18, std::numeric_limits<std::int64_t>::max()}};
    for (const auto& c : cases)
        EXPECT_EQ(Round64(c.in), c.out) << c.in;
    // Values outside the 32-bit range stop at its limit instead of wrapping, and NaN gives 0. A
    // plain cast of either would be undefined in C++.
    EXPECT_EQ(Round(1e12), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(Round(std::numeric_limits<double>::quiet_NaN()), 0);
}

TEST(Format, PatternsAndLocale)
{
    // A desktop locale with a decimal comma must not leak into the texts.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // Qt keeps its own default locale apart from the C library's, so both are switched to German.
    // Should the system lack the C locale, setlocale changes nothing and Qt's is still tested.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(FormatStd("%.2f px/nm", {2.3785}), "2.38 px/nm");
    // The width 5 pads 7.2 with two blanks, %% prints one percent sign, and the ampersand passes
    // through unchanged.
    EXPECT_EQ(FormatStd("%5.1f%%  &Help", {7.2}), "  7.2%  &Help");
    // A bare %f prints two decimals here, unlike printf's six.
    EXPECT_EQ(FormatStd("%d\t%f", {5, 7.5}), "5\t7.50");
    EXPECT_EQ(FormatStd("Video size: %d×%d px   %.1f fps", {1280, 720, 29.96}), "Video size: 1280×720 px   30.0 fps");
    EXPECT_EQ(FormatStd("%d ... %d", {-10, 255}), "-10 ... 255");
    EXPECT_EQ(FormatStd("%s=%s", {"a", std::string("b")}), "a=b");
    EXPECT_EQ(FormatStd("%-4d|%04d", {7, 7}), "7   |0007");
    // As printf prints them: a negative value keeps its minus at zero.
    EXPECT_EQ(FormatFixed(-0.001, 2), "-0.00");
    EXPECT_EQ(FormatStd("%.1f|%.2f|%f", {-0.04, -0.0, -0.004}), "-0.0|-0.00|-0.00");
    EXPECT_EQ(FormatStd("%.2f", {0.004}), "0.00");
    EXPECT_EQ(Format("%.2f", {1.005}).toStdString(), "1.00");  // binary 1.00499...
    // The checks above use EXPECT, which carries on after a mismatch, so these lines still run
    // then. An ASSERT would leave the German locale to the tests that follow.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}

TEST(Format, GeneralForm)
{
    struct Case { double in; const char* out; };
    // The text is not the shortest one that reads back exactly: 1.2000000000000002 loses its last
    // digit and prints as 1.2. The exponent has a capital E, without a plus sign.
    const Case cases[] = {{1.0, "1"}, {1.1, "1.1"}, {2.1, "2.1"}, {0.5, "0.5"}, {0.0, "0"},
                          {1.2000000000000002, "1.2"}, {-0.1, "-0.1"}, {1e20, "1E20"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatGeneral(c.in), c.out) << c.in;
}

TEST(Format, Parsing)
{
    std::int32_t i = 0;
    EXPECT_TRUE(TryStrToInt(" 42 ", i));
    EXPECT_EQ(i, 42);
    EXPECT_TRUE(TryStrToInt("-7", i));
    EXPECT_EQ(i, -7);
    EXPECT_FALSE(TryStrToInt("12,5", i));
    EXPECT_FALSE(TryStrToInt("", i));
    // A number beyond 32 bits is refused, not cut to the limit.
    EXPECT_FALSE(TryStrToInt("99999999999", i));
    // One sign at most.
    for (const char* text : {"+-5", "++5", "-+5", "--5", "+", "-", " + 5", "+ 5"}) {
        // A marker value, set anew for each text, shows that a failed parse leaves the caller's
        // variable alone.
        i = 123;
        EXPECT_FALSE(TryStrToInt(text, i)) << text;
        EXPECT_EQ(i, 123) << text;
        double v = 0;
        EXPECT_FALSE(TryStrToFloat(text, v)) << text;
    }
    EXPECT_TRUE(TryStrToInt("+5", i));
    EXPECT_EQ(i, 5);
    double d = 0;
    EXPECT_TRUE(TryStrToFloat("12.5", d));
    EXPECT_DOUBLE_EQ(d, 12.5);
    EXPECT_FALSE(TryStrToFloat("12,5", d));
    EXPECT_FALSE(TryStrToFloat("abc", d));
}

namespace {
// Records each window message as a pair of its number and wParam, in order of arrival. Other
// events go on to QObject.
class Receiver : public QObject {
public:
    std::vector<std::pair<int, std::intptr_t>> got;
    bool event(QEvent* e) override
    {
        // The cast below relies on this check, as QEvent itself does not tell which class it is.
        if (e->type() == WindowMessage::eventType()) {
            auto* m = static_cast<WindowMessage*>(e);
            got.emplace_back(m->msg(), m->wParam());
            return true;
        }
        return QObject::event(e);
    }
};
}  // namespace

TEST(Messages, PostSendAndNullHandle)
{
    Receiver r;
    PostMessage(&r, MSG_MAIN_VIEW, VIEW_REDRAW, 1);
    EXPECT_TRUE(r.got.empty());  // posted: not yet delivered
    // The sent message overtakes the one posted before it, which is still waiting in the queue.
    // That is why it comes first in got.
    SendMessage(&r, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 2);
    ASSERT_EQ(r.got.size(), 1u);  // sent: delivered at once
    EXPECT_EQ(r.got[0], std::make_pair(MSG_CAMERA_COMMAND, std::intptr_t{2}));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(r.got.size(), 2u);
    EXPECT_EQ(r.got[1], std::make_pair(MSG_MAIN_VIEW, std::intptr_t{1}));
    // There is no receiver to look at, so the test is simply that both calls return.
    PostMessage(nullptr, MSG_MAIN_VIEW, 1, 1);  // swallowed
    SendMessage(nullptr, MSG_MAIN_VIEW, 1, 1);
}

TEST(Messages, MorePendingMessagesThanThePoolHolds)
{
    // Past the pool the messages come from the heap; all arrive in order.
    Receiver r;
    // The second round posts again after the first 200 messages were delivered and released, so
    // messages used before get their turn too.
    for (int round = 0; round < 2; ++round) {
        r.got.clear();
        // Nothing is delivered inside this loop, so 200 messages are pending at once. Each carries
        // its index, which shows up any loss or change of order.
        for (int i = 0; i < 200; ++i)
            PostMessage(&r, MSG_TOTALISER, i, 0);
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(r.got.size(), 200u);
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ(r.got[static_cast<std::size_t>(i)], std::make_pair(MSG_TOTALISER, std::intptr_t{i}));
    }
}

TEST(Messages, DelayProcessesMessagesUntilPastTarget)
{
    // The start lies 16 below 2^32 and each reading adds 2, so the clock passes the 32-bit limit
    // after eight readings. A target kept in 32 bits would wrap and end the wait at the wrong
    // time.
    std::uint64_t now = 0xFFFFFFF0ull;  // the wait crosses the 32-bit wrap
    int rounds = 0;
    SetTickSource([&] { ++rounds; return now += 2; });
    Receiver r;
    PostMessage(&r, MSG_MAIN_VIEW, VIEW_ARRANGE, 2);
    Delay(200);
    // The source refers to local variables of this test and must be gone before they are.
    SetTickSource({});
    EXPECT_EQ(r.got.size(), 1u);
    // At 2 ms a reading, 200 ms take at least 100 readings, so the wait cannot have ended early.
    EXPECT_GE(rounds, 100);
}

TEST(SharedState, ColumnToNmScales)
{
    ResetSharedState();
    LowNm = 400;
    HighNm = 850;
    StripWidth = 1070;
    EXPECT_DOUBLE_EQ(ColumnToNm(0, false), 400.0);
    // Half of 1070 columns is half of the 450 nm span: 400 + 225 = 625.
    EXPECT_DOUBLE_EQ(ColumnToNm(535, false), 625.0);
    EXPECT_DOUBLE_EQ(ColumnToNm(1070, false), 850.0);
    // With true as second argument the wavelength comes from the calibration table, not from the
    // straight line between LowNm and HighNm.
    CalCurve[3] = 456.5;
    EXPECT_DOUBLE_EQ(ColumnToNm(3, true), 456.5);
    // An index outside the table, on either side, gives 0.
    EXPECT_DOUBLE_EQ(ColumnToNm(-1, true), 0.0);
    EXPECT_DOUBLE_EQ(ColumnToNm(1000000, true), 0.0);  // past the table: no read
    StripWidth = 0;
    EXPECT_DOUBLE_EQ(ColumnToNm(0, false), 400.0);  // no division by zero
    ResetSharedState();
}

TEST(Placement, CentredWindowStaysOnScreen)
{
    QWidget over;
    QWidget tool;
    over.setGeometry(0, 0, 400, 300);
    // Centred on a window 300 high at the top of the desktop, a tool 500 high would begin at 150 -
    // 250 = -100. It has to be pushed down until its top edge is on the screen.
    tool.resize(300, 500);  // taller than the window it is centred on
    valmo::CentreOnWindow(&tool, &over);
    const QRect area = over.screen()->availableGeometry();
    EXPECT_GE(tool.frameGeometry().top(), area.top());
    EXPECT_GE(tool.frameGeometry().left(), area.left());
    // In width the tool fits, 300 within 400, so it stays centred that way.
    EXPECT_EQ(tool.frameGeometry().center().x(), over.frameGeometry().center().x());
    const QRect before = tool.frameGeometry();
    valmo::CentreOnWindow(&tool, nullptr);  // nothing to centre on: no move
    EXPECT_EQ(tool.frameGeometry(), before);
}

// ---------------------------------------------------------------------------
// The save dialog refuses a folder that does not exist while it is open.

TEST(SaveDialog, RefusesANameInAMissingFolderAndStaysOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file x.txt does not exist either: it is the folder that counts, and an empty text means
    // no objection.
    EXPECT_EQ(MissingFolderText(dir.filePath("x.txt")), "");
    EXPECT_EQ(MissingFolderText(dir.filePath("none/x.txt")),
              "The folder does not exist:\n" + QDir::toNativeSeparators(dir.filePath("none")));
    EXPECT_EQ(MissingFolderText(""), "");

    std::vector<MessageRequest> shown;
    // Takes the place of the message box, which would otherwise wait for a click, and keeps the
    // request for the checks below.
    Dialogs().message = [&shown](const MessageRequest& r) {
        shown.push_back(r);
        return QMessageBox::Ok;
    };
    SaveFileRequest request;
    request.title = "Save";
    request.folder = dir.path();
    // The name brings a subfolder of its own, so the folder to check is the one the two make
    // together, not request.folder.
    request.fileName = "none/x.txt";
    SaveFileDialog dlg(request);
    dlg.show();
    dlg.accept();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, "VALMO");
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(shown[0].text.startsWith("The folder does not exist:")) << shown[0].text.toStdString();

    // The same dialog accepts a name in an existing folder after the refusal, and no second
    // message appears.
    dlg.selectFile("x.txt");
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.selectedFiles().value(0), dir.filePath("x.txt"));
    EXPECT_EQ(shown.size(), 1u);
    // Removes the hook, which refers to the local variable shown.
    ResetDialogs();
}

TEST(PerfLog, PeriodFromTheVariable)
{
    struct Case {
        const char* value;
        int ms;
    };
    // Whole seconds from 1 to 3600 are taken and turned into milliseconds. A set variable with
    // other content, such as 0, 3601 or 3x, gives 5000, while an unset one gives 0.
    const Case cases[] = {{nullptr, 0}, {"", 5000}, {"1", 1000}, {"10", 10000}, {"0", 5000},
                          {"yes", 5000}, {"3x", 5000}, {"3600", 3600000}, {"3601", 5000}};
    for (const auto& c : cases)
        EXPECT_EQ(PerfLogPeriodMs(c.value), c.ms) << (c.value ? c.value : "(unset)");
}

TEST(PerfLog, LineGivesProcessorTimePerFrameByThread)
{
    const std::vector<ThreadTime> before = {{100, "valmo", 1.0}, {101, "capture", 0.5}, {102, "idle", 0.2}};
    const std::vector<ThreadTime> after = {{100, "valmo", 1.03}, {101, "capture", 0.506}, {102, "idle", 0.2},
                                           {103, "new", 0.001}};
    // Times are differences between the two readings, divided by the frames: the GUI thread used
    // 0.03 s over 100 frames, or 0.3 ms each. The idle thread did not move and is left out. Thread
    // 103 is missing from the first reading, so it counts from zero. The last argument, 100, marks
    // the GUI thread's id and not a number of frames.
    EXPECT_EQ(PerfLogLine(100, 3.3333, 0.05, before, after, 100),
              "perf: 100 frames in 3.3 s (30.0 fps), CPU per frame: process 0.500 ms; GUI valmo[100] 0.300 ms; "
              "thread capture[101] 0.060 ms; thread new[103] 0.010 ms");
    // No frames: the times of the period as they are.
    EXPECT_EQ(PerfLogLine(0, 5.0, 0.001, before, before, 100),
              "perf: 0 frames in 5.0 s (0.0 fps), CPU per frame: process 1.000 ms");
}

TEST(PerfLog, ThreadsOfThisProcess)
{
    const std::vector<ThreadTime> threads = ReadThreadTimes();
    const int pid = static_cast<int>(::getpid());
    // On Linux the first thread's id equals the process id, so this entry must be in the list.
    const auto self = std::find_if(threads.begin(), threads.end(), [pid](const ThreadTime& t) { return t.tid == pid; });
    ASSERT_NE(self, threads.end());
    EXPECT_FALSE(self->name.empty());
    EXPECT_GT(self->seconds, 0.0);
    // The counter belongs to the whole process and earlier tests may have raised it, so the step
    // is compared and not the number itself.
    const std::uint64_t frames = CountedFrames();
    CountFrame();
    EXPECT_EQ(CountedFrames(), frames + 1);
}

TEST(VectorState, ClearingKeepsTheNumbers)
{
    // Only the upper register halves are cleared: values in use stay.
    volatile double a = 2.5;
    // As a is volatile, the product is computed at run time, and b may sit in a vector register
    // during the call. 7.5 + 2.5 is exact in binary, so the comparison needs no tolerance.
    double b = a * 3.0;
    ClearUpperVectorState();
    EXPECT_EQ(b + a, 10.0);
}

TEST(ImageView, OpaqueBitmapWithTheWindowColourOnlyAroundIt)
{
    ImageView view;
    view.resize(30, 20);
    // The bitmap is smaller than the view and sits at its top left corner. The 20 columns to the
    // right and 12 rows below must show the palette's window colour.
    view.setBitmapSize(10, 8);
    view.fill(QColor(0x12, 0x34, 0x56));
    QPalette pal = view.palette();
    pal.setColor(QPalette::Window, QColor(0xAB, 0xCD, 0xEF));
    view.setPalette(pal);
    // RGB32 gives each pixel as 0xFFrrggbb whatever the pixmap's own format, so it can be compared
    // with plain numbers.
    const QImage shot = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shot.size(), QSize(30, 20));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(shot.pixel(x, y), (x < 10 && y < 8) ? 0xFF123456u : 0xFFABCDEFu) << x << "," << y;
}

TEST(ImageView, AChangedRectangleRepaintsOnlyThatPartInPlace)
{
    // What the window shows is read back from the screen, not re-rendered.
    for (const bool stretch : {true, false}) {
        SCOPED_TRACE(stretch);
        ImageView view;
        view.setStretch(stretch);
        view.resize(40, 30);
        // Bitmap and view have the same size, so stretching is by a factor of one and both modes
        // must show the same pixels.
        view.setBitmapSize(40, 30);
        view.fill(QColor(0, 0, 255));
        view.show();
        // A window not yet exposed has nothing on the screen to read back. The wait is limited to
        // 100 rounds, and the check after it fails if the window never appears.
        for (int i = 0; i < 100 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_TRUE(view.windowHandle() && view.windowHandle()->isExposed());
        // Pending paint events are handled before the screen is read, otherwise the picture could
        // still be the old one.
        const auto shown = [&view] {
            QCoreApplication::processEvents();
            return view.screen()->grabWindow(view.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        ASSERT_EQ(shown().pixel(20, 20), 0xFF0000FFu);

        // Covers x from 5 to 11 and y from 6 to 13. The pixel (20, 20) used further down lies
        // outside it.
        const QRect changed(5, 6, 7, 8);
        // Drawing into the bitmap does not repaint by itself. With the whole bitmap red, a repaint
        // larger than the reported rectangle would show as red outside it.
        view.bitmap().fill(QColor(255, 0, 0));  // all of it, but only the rectangle is reported
        view.changed(changed);
        const QImage first = shown();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(first.pixel(x, y), changed.contains(x, y) ? 0xFFFF0000u : 0xFF0000FFu) << x << "," << y;

        // An empty rectangle repaints nothing; the whole control once asked.
        view.changed(QRect());
        EXPECT_EQ(shown().pixel(20, 20), 0xFF0000FFu);
        view.changed();
        EXPECT_EQ(shown().pixel(20, 20), 0xFFFF0000u);
    }
}
