// The main window, headless: keyboard, mouse and the history.
#include "main_window_support.h"

// ---------------------------------------------------------------------------
// Keyboard

TEST_F(MainWindowTest, LetterKeysToggleCaseInsensitively)
{
    // Each item is toggled twice, once per case, and ends up off as it began. If the capitals were
    // ignored, both would stay on.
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
    // The items do not all start in the same state, so each is compared with its own state before
    // the key.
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
    // Each press moves on to the next choice, and the lower and upper case letters share one
    // sequence. The values are not consecutive: 0 is followed by 5.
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
    // Freezing redraws by itself, so the count starts after it.
    redraws = 0;
    w->FormKeyPress(QLatin1Char('z'));  // not bound
    w->FormKeyPress(QLatin1Char('r'));
    // One for each character, including z, which does nothing else.
    EXPECT_EQ(redraws, 2);
    // Keys that type control characters count as characters too; keys that
    // type none (Shift, F1) do not.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Escape})
        QTest::keyClick(w.get(), key);
    // The 2 from before plus one for each of the three keys.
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
    // The key only posts the rearrangement; it runs once messages are processed.
    ProcessMessages();
    EXPECT_GE(arrangeTicks.size(), 1u);
}

TEST_F(MainWindowTest, ArrowsMoveTheCursorOnlyWhenThereIsOne)
{
    w->ArrangeGraph();
    freeze();
    redraws = 0;
    QTest::keyClick(w.get(), Qt::Key_Left);
    // -1 means no cursor. The key must leave it alone instead of counting down to -2.
    EXPECT_EQ(CursorX, -1);
    EXPECT_EQ(redraws, 0);
    CursorX = 100;
    QTest::keyClick(w.get(), Qt::Key_Left);
    EXPECT_EQ(CursorX, 99);
    EXPECT_EQ(redraws, 1);
    // Calls the handler with the key code directly; it must act just as the key event above did.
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
    // The history has 50 lines, 0 to 49. Presses beyond the end still redraw, hence 60 redraws for
    // 49 moves.
    EXPECT_EQ(HistoryIndex, 49);
    EXPECT_EQ(redraws, 60);
    // The button counts from 1, so index 49 is shown as 50.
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
    // Ten steps up from 3 stop at 0; the lower limit holds while live too.
    EXPECT_EQ(HistoryIndex, 0);
    EXPECT_EQ(redraws, 0);
    // Leaves the index at 1, so that the reset by freezing can be seen.
    w->FormKeyDown(VK_DOWN);
    freeze();
    EXPECT_EQ(HistoryIndex, 0);  // freezing starts at the newest line
}

TEST_F(MainWindowTest, FixedZoomThenPlus)
{
    QTest::keyClick(w.get(), '2');
    QTest::keyClick(w.get(), Qt::Key_Plus);
    // 0.1 has no exact binary form, so a sum of steps is compared with a tolerance. The fixed
    // zooms below are assigned, not added, and must match exactly.
    EXPECT_NEAR(VerticalZoom, 2.1, 1e-12);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 2.1"));
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 2.1 / 1"));
    // 255 * 2.1 + 45 is about 580.5, right at a rounding tie, so the expected height is computed
    // by the same Round instead of being written out.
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
    // In doubles 1.0 + 0.1 + 0.1 is slightly more than 1.2; the texts must not show the excess
    // digits.
    EXPECT_EQ(child<QAction>("vertzlevelmn")->text(), QStringLiteral("Zoom : 1.2 / 1"));
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 1.2"));
    w->FormKeyDown(VK_SUBTRACT);
    w->FormKeyDown(VK_OEM_MINUS);
    // A whole zoom is written without decimals: "1", not "1.0".
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 1"));
    // The keys themselves: minus with and without Shift, equals.
    QTest::keyClick(w.get(), Qt::Key_Minus);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.9"));
    QTest::keyClick(w.get(), Qt::Key_Underscore, Qt::ShiftModifier);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.8"));
    // Equals zooms in like plus, with which it shares a key on many keyboards.
    QTest::keyClick(w.get(), Qt::Key_Equal);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.9"));
}

TEST_F(MainWindowTest, ZoomOutStopsAtTheLowestZoom)
{
    // Thirty steps of 0.1 down from 1 would reach -2, so the limit is certain to be hit.
    for (int i = 0; i < 30; ++i)
        action("vzoomoutmn")->trigger();
    EXPECT_DOUBLE_EQ(VerticalZoom, 0.1);
    EXPECT_EQ(w->StatusText(), QStringLiteral(" Vertical Zoom: 0.1"));
    auto* graf = child<ImageView>("GrafIM");
    // The sum is 70.5, and the tie goes to the even 70.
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
    // The graph begins at x = 40: a click at 39 sets no cursor, one at 40 sets it on the first
    // column.
    w->GrafIMClick(QPoint(39, 50));
    EXPECT_EQ(CursorX, -1);
    w->GrafIMClick(QPoint(40, 50));
    EXPECT_EQ(CursorX, 40);
    // The same through a real mouse event. The image is not stretched here, so widget and bitmap
    // positions agree.
    QTest::mouseClick(child<ImageView>("GrafIM"), Qt::LeftButton, {}, QPoint(70, 50));
    EXPECT_EQ(CursorX, 70);
    EXPECT_EQ(redraws, 0);
    freeze();
    redraws = 0;
    w->GrafIMClick(QPoint(80, 50));
    EXPECT_EQ(redraws, 0);  // posted
    ProcessMessages();
    EXPECT_EQ(redraws, 1);
    // A click on the box around the graph takes the cursor away.
    w->measspgbClick();
    EXPECT_EQ(CursorX, -1);
}

TEST_F(MainWindowTest, WheelMovesTheCursorEvenWithoutOne)
{
    w->GrafIMMouseWheelDown();
    // Unlike the arrow keys, the wheel does not look for the -1 that means no cursor; it simply
    // subtracts one.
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
    // x = 20 lies left of the graph, over the intensity axis, so the hint describes the scale. At
    // 60, inside the graph, the hint is cleared.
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
    // The readout is written by the redraw, from the stored mouse position: x = 60 minus 40 is
    // column 20.
    EXPECT_EQ(w->StatusText().toStdString(), "Mouse at Column: 20   540.6 nm  0.00 %");
    w->GrafIMMouseLeave();
    EXPECT_EQ(MouseX, -1);
    EXPECT_TRUE(w->StatusText().isEmpty());

    action("ShowMousePosMN")->trigger();
    EXPECT_EQ(MouseY, -1);
    // With the mouse position switched off, a move is no longer stored and MouseX stays at -1.
    w->GrafIMMouseMove(60, 30);
    EXPECT_EQ(MouseX, -1);
}

TEST_F(MainWindowTest, StretchedGraphMapsTheMouseToBitmapPixels)
{
    w->ArrangeGraph();  // bitmap 104 wide
    auto* graf = child<ImageView>("GrafIM");
    // The widget becomes twice as wide as its bitmap, 208 to 104, so mouse positions have to be
    // halved: 200 becomes 100 and 206 becomes 103.
    graf->resize(2 * graf->bitmap().width(), graf->height());
    w->GrafIMMouseMove(200, 10);
    EXPECT_EQ(MouseX, 100);
    w->GrafIMClick(QPoint(206, 10));
    EXPECT_EQ(CursorX, 103);
    // Fills the spare entry behind the last column. x = 103 is column 63, whose level is 0; a
    // readout one entry too far would show this 255.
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
    // Freezing may already have written a status, so it is cleared to prove that the mouse move
    // brings the cursor text back.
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
    // Row y of the fall image shows history line y, newest on top.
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
    // Even an empty history line keeps the full length, strip width 4 plus the spare entry.
    EXPECT_EQ(SpectrumColumns.size(), 5u);

    w->fallIMGClick(49);
    w->fallIMGMouseWheelDown();
    EXPECT_EQ(HistoryIndex, 49);
    // The marker lies over the image and receives the wheel there, so it must step and stop just
    // as the image does.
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
    // While live the clicked row is stored as it is, without the limit of 49 that applies when
    // frozen, and the wheel counts on from it.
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
    // A checkable button also flips itself when clicked, so its state and the menu item must still
    // agree afterwards.
    QTest::mouseClick(child<QPushButton>("Histla"), Qt::LeftButton);
    EXPECT_FALSE(checked("freezemn"));
    action("freezemn")->trigger();
    EXPECT_TRUE(checked("freezemn"));
    EXPECT_EQ(child<QPushButton>("Histla")->text(), QStringLiteral("1"));
}
