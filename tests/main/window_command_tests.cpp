// The main window, headless: reference commands, the Help menu, the Peaks window and images.
#include "main_window_support.h"

// ---------------------------------------------------------------------------
// Reference and relative commands

TEST_F(MainWindowTest, ReferenceFromTheRelativeSnapshotIsRounded)
{
    // A strip of width 3 has arrays of 4 entries, 0 to 3; the last one is the spare entry.
    SetStrip(3);
    // The halves show the rounding rule, to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    // Rounding halves up would give 13 for the first.
    SpectrumColumns[0][Mean] = 12.5;
    SpectrumColumns[1][Mean] = 13.5;
    SpectrumColumns[2][Mean] = 7.25;
    // No value here is zero, so the zero expected in ReferenceWave[3] proves that the spare entry
    // was not copied.
    SpectrumColumns[3] = {1, 2, 3, 4, 5, 6, 7};
    action("currtorelative")->trigger();
    EXPECT_EQ(RelativeColumns[3], SpectrumColumns[3]);  // the spare entry too
    // Changes the live value after the snapshot. With the relative view on, the reference must
    // still become 12, from the snapshot, and not 99.
    SpectrumColumns[0][Mean] = 99.0;
    action("relativemn")->setChecked(true);
    action("MenuItem10")->trigger();
    EXPECT_EQ(ReferenceWave[0], 12.0);
    EXPECT_EQ(ReferenceWave[1], 14.0);
    EXPECT_EQ(ReferenceWave[2], 7.0);
    EXPECT_EQ(ReferenceWave[3], 0.0);  // entries 0 .. StripWidth - 1 only
    EXPECT_TRUE(checked("showreferencemn"));

    // With the relative view off the same commands read the live columns: MenuItem8 takes Max
    // (200.5 becomes 200) and MenuItem12 takes Filtered (3.5 becomes 4).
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
    // The strip claims 10 columns while the arrays hold 2, 0 and 1 entries. Each command must stop
    // at the shortest array it touches instead of trusting StripWidth.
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
    // Clearing zeroes the entries but keeps the array's length.
    action("MenuItem22")->trigger();
    EXPECT_EQ(RelativeColumns[0], TSpectrumColumn{});
    action("MenuItem10")->trigger();
    // Only the one entry the reference holds is filled, rounded.
    ASSERT_EQ(ReferenceWave.size(), 1u);
    // RelativeColumns was just zeroed, so 12.0 can only come from the live columns.
    EXPECT_EQ(ReferenceWave[0], 12.0);
    EXPECT_TRUE(action("showreferencemn")->isChecked());
    EXPECT_EQ(SpectrumColumns.size(), 2u);
    // Drawing must cope with the short array too, neither growing it nor changing its values.
    w->RedrawGraph();
    EXPECT_EQ(SpectrumColumns.size(), 2u);
    EXPECT_EQ(SpectrumColumns[1][Mean], 13.5);
}

// ---------------------------------------------------------------------------
// Help menu

TEST_F(MainWindowTest, HelpCaptionShowsLoadAndSmoothedTemperature)
{
    // The first four counters add up to 1000, of which 928 are idle: (20 + 10 + 42) / 1000 is the
    // 7.2% expected below. The cpu0 line must not be counted.
    WriteFile(root.path() + "/proc/stat", "cpu  20 10 42 928 0 0 0 0 0 0\ncpu0 1 2 3 4\n");
    // With -1 the caption shows the load without a temperature.
    TemperatureSensor = -1;
    action("showcpumn")->trigger();
    auto* timer = w->findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
    // The tick is called directly, so the test does not wait for the one-second timer.
    w->Timer1Timer();
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QStringLiteral("  7.2%  &Help"));

    TemperatureSensor = 256;
    // The kernel gives this value in thousandths of a degree: 50000 is 50.0°C. The first reading
    // is shown unsmoothed. The stat file has not changed since the last tick, and the load then
    // reads 100.0%.
    WriteFile(root.path() + "/sys/class/thermal/thermal_zone0/temp", "50000\n");
    w->Timer1Timer();
    EXPECT_EQ(child<QMenu>("helpmn")->title(), QString::fromUtf8("100.0%  50.0°C  &Help"));
    WriteFile(root.path() + "/sys/class/thermal/thermal_zone0/temp", "60000\n");
    w->Timer1Timer();
    // A new reading counts for one tenth: 50.0 + 0.1 * (60.0 - 50.0) = 51.0.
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

// The Peaks window is a top-level window, so it is looked up in the application's list. Null means
// that none has been created yet.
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
    // Stops one short of the end, leaving the spare entry untouched.
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        // 1.5 is the standard deviation in columns. A fractional column, such as 40.25, puts the
        // top between two entries.
        const double d = (static_cast<double>(k) - column) / 1.5;
        line[k][Max] = line[k][Peak] = line[k][Green] = 5.0 + amplitude * std::exp(-0.5 * d * d);
    }
}

}  // namespace

TEST_F(MainWindowTest, PeaksWindowFollowsTheBrowsedSpectrum)
{
    action("peakdetectmn")->setChecked(true);
    // Two history lines with peaks in different places, so the table shows which of them is being
    // displayed.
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
    // The position is finer than a whole column: the largest sample is at 40, yet the table gives
    // 40.25.
    EXPECT_EQ(table->item(0, 1)->text(), "40.25");
    EXPECT_TRUE(p->CsvText().startsWith("nm,column,fwhm_nm,height,snr,saturated\n"));

    // A setting redraws the frozen spectrum with it.
    auto* prominence = p->findChild<QDoubleSpinBox*>("promud");
    ASSERT_NE(prominence, nullptr);
    // setValue sends the change signal, which stores the setting and redraws; no further call is
    // needed before the table is read.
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
    // SendMessage delivers at once, so the window can be looked up on the next line without
    // processing messages.
    SendMessage(w.get(), MSG_MAIN_VIEW, VIEW_PEAK_SETTINGS, 0);
    TPeaksWindow* p = FindPeaksWindow();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->size(), QSize(640, 320));
    EXPECT_EQ(p->findChild<QSpinBox*>("sepud")->value(), 5);
    EXPECT_TRUE(p->findChild<QCheckBox*>("fineCB")->isChecked());
    // Filling the controls makes them send change signals. These must not write half-loaded values
    // back over the settings.
    EXPECT_EQ(PeakSettings, (TPeakSettings{3.0, 5, true}));
}

TEST_F(MainWindowTest, OpenImageShowsItsSpectrumFrozen)
{
    // The strip at frame column 10, row 4, 64 columns wide and 3 rows high.
    StripLeft = 10;
    StripTop = 4;
    StripHeight = 3;
    // One row and one column more than the strip's 3 by 64.
    StripRows.assign(4, std::vector<TPixel>(65));
    action("peakdetectmn")->setChecked(true);
    QImage image(100, 20, QImage::Format_RGB888);
    image.fill(Qt::black);
    // The line is centred on image column 40, which is strip column 30 because the strip starts at
    // 10. Every row is alike, so averaging over the strip's rows keeps the top at 200.
    for (int y = 0; y < 20; ++y)
        for (int dx = -3; dx <= 3; ++dx)
            image.setPixel(10 + 30 + dx, y, qRgb(0, static_cast<int>(200 * std::exp(-0.5 * dx * dx / 2.0)), 0));
    QTemporaryDir dir;
    const QString path = dir.filePath("line.png");
    ASSERT_TRUE(image.save(path));
    // Replaces the file dialog, which would otherwise wait for a user. PNG is lossless, so the
    // pixel values survive the trip through the file.
    Dialogs().openFile = [&](const SaveFileRequest&) { return path; };
    action("openimagemn")->trigger();
    EXPECT_TRUE(checked("freezemn"));
    EXPECT_NEAR(SpectrumColumns[30][Green], 200.0, 0.5);
    const double settled = (SpectrumColumns[30][Max] + SpectrumColumns[30][Mean]) / 2;
    EXPECT_NEAR(SpectrumColumns[30][Filtered], settled, 0.01);  // the time filter has settled
    // The picture's spectrum also becomes the newest history line, the one a frozen window shows.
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
        // In bitmap pixels, not columns: the graph starts at x = 40, so 40 + 150 is column 150. -1
        // means no cursor.
        int cursorX;
    };
    // The order matters: each step has to wipe out what the one before it left, such as labels
    // that move and then go, or a cursor that disappears.
    const Step steps[] = {{"low line", 50, 60.0, false, -1},   {"high line", 120, 230.0, false, -1},
                          {"labels", 80, 150.0, true, -1},     {"labels move", 30, 90.0, true, -1},
                          {"labels go", 30, 40.0, false, -1},  {"cursor", 150, 120.0, false, 40 + 150},
                          {"cursor level", 150, 20.0, false, 40 + 150}, {"no cursor", 10, 20.0, false, -1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        for (int i = 0; i <= 200; ++i) {
            const double dx = i - s.peakColumn;
            // The last term adds a ripple of 0 to 4, so neighbouring columns differ even far from
            // the peak.
            const double v = 8.0 + s.height * std::exp(-dx * dx / 6.0) + (i * 7 % 5);
            auto& e = SpectrumColumns[static_cast<std::size_t>(i)];
            for (int wave = 0; wave < 7; ++wave)
                e[static_cast<std::size_t>(wave)] = wave == Peak ? s.height * std::exp(-dx * dx / 6.0) : v;
        }
        action("peakdetectmn")->setChecked(s.labels);
        CursorX = s.cursorX;
        w->RedrawGraph();
        // copy() makes a separate image; the forced redraw below paints into the same bitmap.
        const QImage kept = graf->bitmap().copy();
        graf->bitmap().setPixel(0, 0, 0xFF123456);
        w->RedrawGraph();
        // Stops at the first difference, since later steps build on this bitmap; SCOPED_TRACE
        // names the step.
        ASSERT_EQ(kept, graf->bitmap());
    }
}
