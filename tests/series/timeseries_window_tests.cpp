// The time-series window on the offscreen platform: start and stop, sampling
// camera frames while the main graph is frozen, the cursor's wavelength and
// the CSV export.
#include "camera/strip.h"
#include "series/timeseries.h"
#include "shared/frametaps.h"
#include "shared/ticks.h"
#include "support/files.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace valmo;

namespace {

constexpr int FrameWidth = 60;
constexpr int FrameHeight = 20;

// Gives each test a window with a hand-driven clock, a strip of 50 columns, a freeze action of its
// own and a file name asker that answers from a member instead of opening a dialog.
class SeriesWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        // The clock reads the member now, so time stands still until a test advances it.
        SetTickSource([this] { return now; });
        StripInput strip;
        strip.left = 1;
        strip.top = 5;
        strip.width = 50;
        strip.height = 3;
        strip.resolutionWidth = FrameWidth;
        ComputeStrip(strip);
        // Column k lies at 400 + 2k nm, which is how the tests turn wavelengths into columns: 430
        // nm is column 15.
        LowNm = 400;
        HighNm = 500;  // 2 nm per column
        freeze.setCheckable(true);
        Menus.freezemn = &freeze;
        w = std::make_unique<TTimeSeriesWindow>();
        // Records each proposed name and answers with chosen. An empty chosen plays the part of a
        // cancelled dialog.
        w->SetFileNameAsker([this](const QString& proposed) {
            proposedNames.push_back(proposed);
            return chosen;
        });
    }
    void TearDown() override
    {
        // The window goes first, while the clock and the freeze action still exist. The tick
        // source is then dropped because its lambda holds this fixture's address.
        w.reset();
        SetTickSource({});
        ResetSharedState();
    }

    // Finds a widget by its object name. A missing one is reported with that name, but EXPECT does
    // not end the test, so the null pointer is still returned.
    template <class T>
    T* child(const char* name)
    {
        auto* c = w->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    // A frame whose strip columns read 2 * column in every channel.
    static std::vector<std::uint8_t> RampFrame()
    {
        // Three bytes per pixel, row after row. The largest value is 2 * 59 = 118, so the ramp
        // fits a byte without wrapping.
        std::vector<std::uint8_t> f(static_cast<std::size_t>(FrameWidth * FrameHeight * 3), 0);
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    f[static_cast<std::size_t>((y * FrameWidth + x) * 3 + c)] = static_cast<std::uint8_t>(2 * x);
        return f;
    }

    std::uint64_t now = 100000;
    QAction freeze;
    std::unique_ptr<TTimeSeriesWindow> w;
    QString chosen;
    QStringList proposedNames;
};

}  // namespace

TEST_F(SeriesWindow, StartSamplesCameraFramesAlsoWhileFrozenAndStopEndsIt)
{
    child<QDoubleSpinBox>("nmud")->setValue(420.0);   // column 10
    child<QDoubleSpinBox>("widthud")->setValue(4.0);  // columns 9 .. 11
    auto* start = child<QPushButton>("startbtn");
    auto* stop = child<QPushButton>("stopbtn");
    EXPECT_FALSE(stop->isEnabled());
    const auto frame = RampFrame();

    CallFrameTaps(frame.data(), FrameWidth, FrameHeight);  // not started: nothing
    EXPECT_EQ(w->Recorder().Store().SampleCount(), 0u);

    start->click();
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    freeze.setChecked(true);  // the main graph frozen: the frame handler leaves the spectrum
    // The frames arrive 0, 50, 100, 150 and 200 ms after the start. Those at 50 and 150 ms come
    // too soon after an accepted sample, which leaves three points.
    for (int i = 0; i < 5; ++i) {
        CallFrameTaps(frame.data(), FrameWidth, FrameHeight);
        now += 50;  // 20 frames a second, 10 samples
    }
    // A reference into the recorder's store, not a copy, so the check after the stop sees the
    // store as it is then.
    const auto& points = w->Recorder().Store().Points();
    ASSERT_EQ(points.size(), 3u);
    EXPECT_DOUBLE_EQ(points[1].seconds, 0.1);
    EXPECT_DOUBLE_EQ(points[2].seconds, 0.2);
    // Strip column k is frame column k: the band's mean is 2 * 10.
    EXPECT_NEAR(points[2].value, 20.0, 1e-6);

    stop->click();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(stop->isEnabled());
    // Moves well past the sampling interval, so that a missing fourth point can be put down to the
    // stop alone.
    now += 1000;
    CallFrameTaps(frame.data(), FrameWidth, FrameHeight);
    EXPECT_EQ(points.size(), 3u);
}

TEST_F(SeriesWindow, ExportWritesSecondsAndValues)
{
    QTemporaryDir dir;
    chosen = dir.filePath(QStringLiteral("series.csv"));
    xdata live(50);
    for (int k = 0; k < 50; ++k)
        live[static_cast<std::size_t>(k)][Mean] = k;
    child<QDoubleSpinBox>("nmud")->setValue(430.0);  // column 15
    // With no width the band falls back to the nearest column, so the series follows column 15 by
    // itself.
    child<QDoubleSpinBox>("widthud")->setValue(0.0);
    child<QPushButton>("startbtn")->click();
    // Hands the spectrum over directly, without a camera frame. Column 15 holds 15, the first
    // value in the file.
    w->TakeLiveSpectrum(live, 50);
    now += 250;
    live[15][Mean] = 42.5;
    w->TakeLiveSpectrum(live, 50);
    // The series is still running here: exporting does not need a stop first.
    child<QPushButton>("exportbtn")->click();
    ASSERT_EQ(proposedNames.size(), 1);
    EXPECT_TRUE(proposedNames[0].startsWith(QStringLiteral("VALMO-series_")));
    EXPECT_TRUE(proposedNames[0].endsWith(QStringLiteral(".csv")));
    EXPECT_EQ(ReadAll(chosen), QByteArray("seconds,value\n0.000,15.00000\n0.250,42.50000\n"));

    // Cancelled: nothing written.
    const QString second = dir.filePath(QStringLiteral("none.csv"));
    chosen.clear();
    child<QPushButton>("exportbtn")->click();
    EXPECT_FALSE(QFile::exists(second));
}

TEST_F(SeriesWindow, CursorButtonTakesTheGraphCursorsWavelength)
{
    std::optional<double> cursor = 532.4;
    // The source refers to the local variable, so each click reads its value at that moment.
    w->SetCursorSource([&] { return cursor; });
    child<QPushButton>("cursorbtn")->click();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("nmud")->value(), 532.4);
    // An empty cursor means there is no wavelength to take, and the click leaves the centre as it
    // was.
    cursor.reset();
    child<QPushButton>("cursorbtn")->click();
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("nmud")->value(), 532.4);
}
