// The main window, headless: creation, menus, layout, messages and the tool windows.
#include "main_window_support.h"

// ---------------------------------------------------------------------------
// Creation and menus

TEST_F(MainWindowTest, CreationRegistersHandleSwitchesAndStartValues)
{
    // The constructor publishes the window and its switch items in globals, which other code reads
    // without holding the window itself.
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
    // Wave number 5 is the filtered wave, in agreement with the cursor and colourize items that
    // start checked. The radio group test shows the others: 4 is max, 3 is mean and 0 means no
    // colouring.
    EXPECT_EQ(CursorWave, 5);
    EXPECT_EQ(ColourizeWave, 5);
    EXPECT_EQ(GraphBaseline, 270);
    EXPECT_EQ(GraphLeft, 40);
    EXPECT_EQ(GraphBackground, 0xFFFFFFFFu);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Brastel"));
    EXPECT_EQ(TemperatureSensor, -1);  // the fixture root has no sensor
    EXPECT_EQ(action("peakdetectmn")->toolTip(), QStringLiteral("What about Q?"));
    // This is the size before any layout. ArrangeGraph makes it 300 high for a 640-column strip,
    // while the width is already 640 + 40.
    EXPECT_EQ(child<ImageView>("GrafIM")->bitmap().size(), QSize(680, 290));
    EXPECT_EQ(child<QGroupBox>("measspgb")->toolTip(), QStringLiteral(" click outside chart to disable cursor "));

    // Destroying the window must also clear the published pointers, or later users of the globals
    // would reach deleted objects.
    w.reset();
    EXPECT_EQ(MainWindowHandle, nullptr);
    EXPECT_EQ(Menus.freezemn, nullptr);
    EXPECT_EQ(Menus.DoubleMN, nullptr);
}

TEST_F(MainWindowTest, MenuItemsCaptionsAndStates)
{
    // One expected menu item. The text is compared character by character, so the ampersand, the
    // tab before the key hint and trailing spaces all count.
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
        // Stops the test here, because the checks below dereference the item.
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
    // Choosing a colourize item unchecks only its own group; the background choice stays, and the
    // reverse holds for the black background below. If the groups were joined, one of these
    // choices would clear the other.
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
    // The bitmap is the strip plus the left margin: 640 + 40 = 680 wide. The group box around it
    // adds 30 to the width and 40 to the height.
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
    // Row 14 is the top line of the frame, 256 rows above the baseline at 270. Row 100 lies inside
    // the frame, where the zero curve does not reach, so it shows the white background.
    EXPECT_EQ(graf->bitmap().pixel(300, 14) | 0xFF000000u, 0xFFC0C0C0u);
    EXPECT_EQ(graf->bitmap().pixel(300, 100) | 0xFF000000u, 0xFFFFFFFFu);

    // setChecked does not emit triggered, so the test calls ArrangeGraph itself to apply the new
    // mode.
    action("relativemn")->setChecked(true);
    w->ArrangeGraph();
    EXPECT_EQ(graf->bitmap().size(), QSize(680, 560));
    EXPECT_EQ(graf->bitmap().pixel(300, 270) | 0xFF000000u, 0xFF800080u);  // the filtered curve at 0 %
    // The purple curve covers the middle line at 0 %. With it off, the three frame lines show, 256
    // rows apart: 14, 270 and 526.
    action("showfilteredmn")->setChecked(false);
    w->RedrawGraph();
    for (int y : {526, 270, 14})
        EXPECT_EQ(graf->bitmap().pixel(300, y) | 0xFF000000u, 0xFFC0C0C0u) << y;

    action("relativemn")->setChecked(false);
    action("DoubleMN")->setChecked(true);
    // A zoom other than 1 is set on purpose, to prove that laying out the double size puts it back
    // to 1.
    VerticalZoom = 2.0;
    w->ArrangeGraph();
    // Two pixels per column: 2 * 640 + 40 = 1320.
    EXPECT_EQ(graf->bitmap().size(), QSize(1320, 590));
    EXPECT_EQ(VerticalZoom, 1.0);
    action("DoubleMN")->setChecked(false);
    w->ArrangeGraph();
    // Going back to single size does not bring the earlier zoom of 2.0 back.
    EXPECT_EQ(VerticalZoom, 1.0);
}

TEST_F(MainWindowTest, PeakOverlayOnlyOutsideDoubleSize)
{
    SetStrip(64);
    SpectrumColumns[30][Peak] = 50.0;
    action("peakdetectmn")->setChecked(true);
    // The filtered curve is switched off so that it cannot paint over the peak colour.
    action("showfilteredmn")->setChecked(false);
    w->ArrangeGraph();
    w->RedrawGraph();
    auto* graf = child<ImageView>("GrafIM");
    EXPECT_EQ(graf->bitmap().pixel(40 + 30, 200) | 0xFF000000u, 0xFFD0D0D0u);  // from the baseline (value 0)
    action("DoubleMN")->setChecked(true);
    w->ArrangeGraph();
    w->RedrawGraph();
    // Column 30 moves to another x when the columns are twice as wide, so the whole row is
    // searched instead of one pixel.
    for (int x = 40; x < graf->bitmap().width(); ++x)
        ASSERT_NE(graf->bitmap().pixel(x, 200) | 0xFF000000u, 0xFFD0D0D0u) << x;
}

TEST_F(MainWindowTest, RedrawSetsTotalPixelsHintAndClampsTheCursor)
{
    w->ArrangeGraph();  // 104 x 300
    PixelCount = 320;
    CursorX = 5000;
    w->RedrawGraph();
    // The last pixel of a 104-pixel bitmap is 103, so 5000 is pulled back to it. On the left the
    // limit is 40, where the columns begin: 3 becomes 40, which the status text reports as column
    // 0.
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
    // Painted red first, so that a black pixel after the switch proves the strip was cleared and
    // was not just black from the start.
    strip->fill(Qt::red);
    action("previewstripmn")->trigger();
    EXPECT_TRUE(child<QGroupBox>("livegb")->isHidden());
    EXPECT_EQ(strip->bitmap().pixel(0, 0) | 0xFF000000u, 0xFF000000u);
    // The new height arrives only once the queued messages have run, so the window is measured
    // after this call.
    ProcessMessages();
    EXPECT_LT(w->height(), withStrip);
    action("previewstripmn")->trigger();
    EXPECT_FALSE(child<QGroupBox>("livegb")->isHidden());
}

// ---------------------------------------------------------------------------
// Messages

TEST_F(MainWindowTest, MainViewCodes)
{
    // PostMessage only queues. Nothing is counted until ProcessMessages delivers it.
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, 1, 1);
    ProcessMessages();
    EXPECT_EQ(redraws, 1);
    PostMessage(MainWindowHandle, MSG_MAIN_VIEW, 2, 2);
    ProcessMessages();
    // Code 2 asks for a layout and code 1 for a redraw. The redraw count is still 1 at the end, so
    // the layout is not counted as a redraw.
    EXPECT_EQ(arrangeTicks.size(), 1u);
    // Codes 21 and 23 sit on either side of 22, the delayed layout, and must not be taken for it.
    // The camera command is sent to the wrong window on purpose and must change nothing either.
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
    // A simulated clock: the 200 ms pass after about 200 readings, without depending on real time.
    SetTickSource([&now] { return ++now; });  // every reading advances 1 ms
    arrangeTicks.clear();
    action("DoubleMN")->trigger();  // posts code 2, then code 22
    // The number of rounds is limited, so a second layout that never comes fails the assertion
    // below instead of hanging the test.
    for (int i = 0; i < 10 && arrangeTicks.size() < 2; ++i)
        ProcessMessages();
    ASSERT_EQ(arrangeTicks.size(), 2u);
    const std::uint32_t gap = arrangeTicks[1] - arrangeTicks[0];
    EXPECT_GE(gap, 200u);
    // The upper bound leaves room for the extra clock readings made around the wait, since each
    // one adds 1 ms.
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
    // Leaving relative mode unlocks double size but does not check it again; the earlier choice is
    // lost.
    action("relativemn")->trigger();
    EXPECT_TRUE(action("DoubleMN")->isEnabled());
    EXPECT_FALSE(checked("DoubleMN"));
}

TEST_F(MainWindowTest, CameraCommandsArePostedToTheCameraWindow)
{
    FakeCamera camera;
    CameraWindowHandle = &camera;
    // The item starts disabled, and trigger does nothing on a disabled action.
    action("connectcammn")->setEnabled(true);
    action("connectcammn")->trigger();
    action("showcameralivemn")->trigger();
    EXPECT_TRUE(camera.codes.empty());  // posted, not sent
    ProcessMessages();
    // Connecting posts 10 and the live window item posts 13, received in the order the items were
    // used.
    EXPECT_EQ(camera.codes, (std::vector<std::intptr_t>{10, 13}));
}


// ---------------------------------------------------------------------------
// Tool windows and showing

TEST_F(MainWindowTest, FirstShowQueuesTheToolWindowsInOrder)
{
    Thlokno::CreateToolWindowsOnShow = true;
    std::vector<QString> texts;
    auto* bar = child<QStatusBar>("StstBar");
    // Each text replaces the one before it in the status bar, so they are recorded as they change.
    // The list outlives the bar, which goes with the window at w.reset().
    QObject::connect(bar, &QStatusBar::messageChanged, [&texts](const QString& t) { texts.push_back(t); });
    w->show();
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Start •"));
    EXPECT_EQ(calokno, nullptr);  // queued, not yet run
    EXPECT_TRUE(w->FirstShow);
    // Delivers only the queued calls addressed to this window, which is where the tool windows are
    // created. FirstShow turns false here, not in show().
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
        // The search goes on from the last match, so other texts may lie between the expected ones
        // but the order must hold. Once one is missing, the position stays at the end and the
        // later ones fail as well.
        at = std::find(at, texts.end(), e);
        EXPECT_NE(at, texts.end()) << e.toStdString();
    }
    // The item started as "Level" and has been given the current zoom by now.
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 1 / 1"));
    w.reset();
    EXPECT_EQ(calokno, nullptr);
    EXPECT_EQ(ttotalokno, nullptr);
}

TEST_F(MainWindowTest, TotaliserTravelsAlongOnTheRight)
{
    QWidget totaliser;
    totaliser.setGeometry(500, 500, 100, 100);
    // A plain widget stands in for the totaliser, since the move handling needs only its position.
    ttotalokno = &totaliser;
    w->show();
    w->move(100, 80);
    ProcessMessages();
    EXPECT_EQ(totaliser.pos(), QPoint(500, 500));  // FirstShow: no tool windows yet
    // Cleared by hand, as the queued creation would do, so that the next move carries the
    // totaliser along.
    w->FirstShow = false;
    w->move(130, 80);
    ProcessMessages();
    // It is placed 10 pixels right of the window's width, with both tops level.
    EXPECT_EQ(totaliser.pos(), QPoint(w->x() + w->width() + 10, w->y()));
    const QPoint before = totaliser.pos();
    w->move(160, 80);
    ProcessMessages();
    // Moving the window from 130 to 160 shifts the totaliser by the same 30 pixels, although it
    // was never shown.
    EXPECT_EQ(totaliser.pos(), before + QPoint(30, 0));  // also while hidden
    EXPECT_TRUE(totaliser.isHidden());
}
