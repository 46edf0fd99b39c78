// The calibration window: its grid, the Table menu, "Generate" with its
// messages, the plot panel and the mouse readout. Runs headless; message
// boxes are answered through the dialog hooks.
#include "calibration/calibration.h"
#include "calibration/curve.h"
#include "shared/dialogs.h"
#include "shared/konstatyapremenne.h"
#include "shared/rounding.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Colours with full alpha, so that they compare equal to what QImage::pixel returns: navy for the
// curve, blue for the point markers.
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kBlue = 0xFF0000FF;

// Each test works on a real window and reaches its parts by object name. Messages land in a list
// instead of on the screen, and the results are read from the grid, the panel and the shared
// globals, which are reset before and after each test.
class CalibrationWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        LowNm = 401;
        HighNm = 851;
        StripWidth = 1280;
        // Installed before the window is built, so a message raised by the constructor would be
        // recorded too.
        valmo::Dialogs().message = [this](const valmo::MessageRequest& r) {
            messages.push_back(r);
            return QMessageBox::Ok;
        };
        window = std::make_unique<Tcalokno>();
        grid = window->findChild<QTableWidget*>("nmsg");
        panel = window->findChild<CalCurvePanel*>("curvpan");
        status = window->findChild<QStatusBar*>("calstb");
        // A fatal failure in SetUp keeps the test body from running, so the tests can use these
        // pointers without checking them.
        ASSERT_TRUE(grid && panel && status);
        // A fresh grid only hints at the sample points; most tests work
        // with them typed in as data.
        window->SetGridRows({{"10", "400"}, {"24", "424"}, {}});
    }

    void TearDown() override
    {
        // The window is destroyed before the shared state is reset, since its closing still writes
        // to the shared menu pointers.
        window.reset();
        valmo::ResetDialogs();
        ResetSharedState();
    }

    // A missing item reads as an empty string, so tests that care whether the item exists ask
    // grid->item() as well.
    QString Cell(int row, int column) const
    {
        const QTableWidgetItem* item = grid->item(row, column);
        return item ? item->text() : QString();
    }

    // Gives null for an unknown name, which the callers don't check before they trigger the
    // action.
    QAction* Action(const char* name) const { return window->findChild<QAction*>(name); }

    // A grid of `points` points: pixel 10 * n, wavelength 400 + n.
    void FillPoints(int points)
    {
        std::vector<CalTableRow> rows;
        for (int n = 1; n <= points; ++n)
            rows.push_back({QString::number(10 * n), QString::number(400 + n)});
        // The header is not among the rows passed in: 49 points give a grid of 50 rows.
        window->SetGridRows(rows);
    }

    // The key goes straight to the grid and is handled before the call returns. An open cell
    // editor would not see it; the typing test sends its keys to the editor instead.
    void PressDown()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(grid, &press);
    }

    // Sent directly to the panel with no button held, so neither the real cursor nor mouse
    // tracking plays a part.
    void MoveMouse(int x, int y)
    {
        const QPointF local(x, y);
        QMouseEvent move(QEvent::MouseMove, local, panel->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(panel, &move);
    }

    std::vector<valmo::MessageRequest> messages;
    std::unique_ptr<Tcalokno> window;
    QTableWidget* grid = nullptr;
    CalCurvePanel* panel = nullptr;
    QStatusBar* status = nullptr;
};

TEST_F(CalibrationWindow, StartsWithHeaderAndSamplePointsAsAHint)
{
    // SetUp has typed points into its window, so a fresh one is needed to see the hint. The grid
    // pointer must be fetched again, as the old grid dies with the old window.
    window = std::make_unique<Tcalokno>();
    grid = window->findChild<QTableWidget*>("nmsg");
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" Calibration "));
    EXPECT_EQ(window->size(), QSize(836, 517));
    ASSERT_EQ(grid->rowCount(), 4);
    // A third column for the residuals of a least-squares fit, hidden in the
    // point-to-point modes.
    ASSERT_EQ(grid->columnCount(), 3);
    EXPECT_TRUE(grid->isColumnHidden(2));
    EXPECT_EQ(Cell(0, 0), "pixel");
    EXPECT_EQ(Cell(0, 1), "nm");
    // The sample points are shown greyed, but they are no data.
    EXPECT_TRUE(window->ShowsSampleHint());
    const QStringList hints{"10", "400", "24", "424", "", ""};
    for (int r = 1; r < 4; ++r)
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(Cell(r, c), "") << r << "," << c;
            // The hint is kept under its own data role, away from the cell text. The index runs
            // row by row: row 2, column 1 gives (2 - 1) * 2 + 1 = 3, which is "424".
            EXPECT_EQ(grid->item(r, c)->data(Qt::UserRole + 1).toString(), hints[(r - 1) * 2 + c]);
        }
    // The header is left out, while empty rows are still returned.
    EXPECT_EQ(window->GridRows(), (std::vector<CalTableRow>{{}, {}, {}}));
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(grid->item(r, 0) && grid->item(r, 1)) << "row " << r;
    EXPECT_EQ(grid->columnWidth(0), 56);
    EXPECT_EQ(grid->columnWidth(1), 65);
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(grid->item(1, 2)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(grid->toolTip(),
              QStringLiteral("Enter calibration point pairs: Pixel position and Wavelength at that position, "
                             "start with smaller numbers, continue increasing "));
    EXPECT_EQ(window->findChild<QPushButton*>("generateBT")->text(), QStringLiteral("Generate"));
    EXPECT_EQ(window->findChild<CalCurvePanel*>("curvpan")->text(), QStringLiteral("Calibration curve"));
    // The smooth switch is shared with the curve generation, off at start.
    ASSERT_EQ(Menus.smoothmn, Action("smoothmn"));
    EXPECT_TRUE(Menus.smoothmn->isCheckable());
    EXPECT_FALSE(Menus.smoothmn->isChecked());
    ASSERT_EQ(Menus.leastsquaresmn, Action("leastsquaresmn"));
    EXPECT_FALSE(Menus.leastsquaresmn->isChecked());
    EXPECT_FALSE(Action("MenuItem5")->isVisible());
    EXPECT_FALSE(Action("MenuItem6")->isVisible());

    // Generating from the hint alone is refused like an empty grid; typing
    // a value ends the hint.
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 1u);
    grid->item(1, 0)->setText("12");
    EXPECT_FALSE(window->ShowsSampleHint());
    // Editing one cell ends the hint for the whole table, so a cell in another row has lost its
    // hint data too.
    EXPECT_FALSE(grid->item(2, 0)->data(Qt::UserRole + 1).isValid());
}

TEST_F(CalibrationWindow, ClosingUnregistersTheSmoothSwitch)
{
    // The action belongs to the window. Without this reset the shared pointer would dangle and the
    // curve generation could read a destroyed switch.
    window.reset();
    EXPECT_EQ(Menus.smoothmn, nullptr);
}

// The new row takes the index of the current one and pushes it down: 24/424 moves from row 2 to
// row 3, and the new row stays current.
TEST_F(CalibrationWindow, InsertRowPutsZeroesAtTheCurrentRow)
{
    grid->setCurrentCell(2, 1);
    Action("MenuItem3")->trigger();
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(Cell(1, 0), "10");
    EXPECT_EQ(Cell(2, 0), "0");
    EXPECT_EQ(Cell(2, 1), "0");
    EXPECT_EQ(Cell(3, 0), "24");
    EXPECT_EQ(Cell(3, 1), "424");
    EXPECT_EQ(grid->currentRow(), 2);
    EXPECT_TRUE(messages.empty());
}

// With the header current, the insertion goes to row 1 instead of row 0.
TEST_F(CalibrationWindow, InsertRowNeverGoesAboveTheHeader)
{
    grid->setCurrentCell(0, 0);
    Action("MenuItem3")->trigger();
    EXPECT_EQ(Cell(0, 0), "pixel");
    EXPECT_EQ(Cell(1, 0), "0");
    EXPECT_EQ(Cell(2, 0), "10");
}

TEST_F(CalibrationWindow, RowLimitRefusesTheFiftyFirstRowAndKeepsThePoints)
{
    FillPoints(49);
    ASSERT_EQ(grid->rowCount(), 50);
    // Inserting in the middle would shift the later points down, so the limit has to be checked
    // before anything moves; otherwise the last point could be lost.
    grid->setCurrentCell(5, 0);
    Action("MenuItem3")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Too many rows!"));
    EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
    ASSERT_EQ(grid->rowCount(), 50);
    // Every point is still there, the last one included.
    for (int n = 1; n <= 49; ++n)
        EXPECT_EQ(Cell(n, 0), QString::number(10 * n)) << "row " << n;
}

// The other side of the limit: 48 points and the header make 49 rows, and one more reaches exactly
// 50.
TEST_F(CalibrationWindow, RowLimitAllowsFortyNinePoints)
{
    FillPoints(48);
    grid->setCurrentCell(1, 0);
    Action("MenuItem3")->trigger();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(grid->rowCount(), 50);
}

TEST_F(CalibrationWindow, RowsAddedFromOutsideGetCellItems)
{
    // A bare setRowCount leaves null items in the new cells, and code that reads their text would
    // crash. The window has to fill them in whoever adds the rows.
    grid->setRowCount(8);
    for (int r = 0; r < 8; ++r)
        EXPECT_TRUE(grid->item(r, 0) && grid->item(r, 1)) << "row " << r;
    EXPECT_TRUE(messages.empty());
}

TEST_F(CalibrationWindow, DeleteRowRemovesTheCurrentRowButNeverTheHeader)
{
    grid->setCurrentCell(1, 0);
    Action("MenuItem2")->trigger();
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(Cell(1, 0), "24");
    // Three rows are left here, so two of the five rounds delete something and the other three
    // meet the header, which must stay.
    for (int i = 0; i < 5; ++i) {
        grid->setCurrentCell(grid->rowCount() - 1, 0);
        Action("MenuItem2")->trigger();
    }
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "pixel");
    EXPECT_EQ(Cell(0, 1), "nm");
    EXPECT_TRUE(window->GridRows().empty());
}

TEST_F(CalibrationWindow, MovingBelowTheLastFilledRowAddsARow)
{
    grid->setCurrentCell(3, 0);  // the empty sample row: nothing added
    PressDown();
    EXPECT_EQ(grid->rowCount(), 4);
    // Row 3 now holds a value in one of its cells, which is enough for Down to add a row below it.
    grid->item(3, 0)->setText("30");
    PressDown();
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(grid->currentRow(), 4);
    ASSERT_TRUE(grid->item(4, 0));
    EXPECT_EQ(Cell(4, 0), "");
}

TEST_F(CalibrationWindow, DownWhileTypingInTheLastRowCommitsAndAddsARow)
{
    window->show();
    grid->setFocus();
    grid->setCurrentCell(3, 0);
    // Typing opens the cell's editor; its text is not in the cell yet.
    QTest::keyClicks(grid, "3");
    QWidget* editor = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "0");
    // The typed text still lives only in the editor. Down has to commit it before deciding whether
    // the last row is empty, or no row would be added.
    EXPECT_EQ(Cell(3, 0), "");
    QTest::keyClick(editor, Qt::Key_Down);
    EXPECT_EQ(Cell(3, 0), "30");
    ASSERT_EQ(grid->rowCount(), 5);
    EXPECT_EQ(grid->currentRow(), 4);
    // The editor of the row just left must be closed, so that later keys can't reach it.
    EXPECT_EQ(grid->indexWidget(grid->model()->index(3, 0)), nullptr);
    // The next typing goes into the new row.
    QTest::keyClicks(grid, "7");
    QWidget* next = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(next, nullptr);
    QTest::keyClick(next, Qt::Key_Return);
    QCoreApplication::processEvents();  // Return commits through a queued call
    EXPECT_EQ(Cell(3, 0), "30");
    EXPECT_EQ(Cell(4, 0), "7");
    // Down in an empty last row while editing adds nothing.
    grid->setCurrentCell(4, 1);
    // The space merely opens an editor, which is then cleared. With the first cell emptied as
    // well, row 4 holds nothing, neither in its cells nor in the editor.
    QTest::keyClicks(grid, " ");
    QWidget* blank = grid->indexWidget(grid->currentIndex());
    ASSERT_NE(blank, nullptr);
    qobject_cast<QLineEdit*>(blank)->clear();
    grid->item(4, 0)->setText("");
    QTest::keyClick(blank, Qt::Key_Down);
    EXPECT_EQ(grid->rowCount(), 5);
}

// Adding a row with Down goes through the same limit and message as the menu: row 49 is filled,
// but the grid already has 50 rows.
TEST_F(CalibrationWindow, MovingBelowTheLastRowObeysTheRowLimit)
{
    FillPoints(49);
    grid->setCurrentCell(49, 0);
    PressDown();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Too many rows!"));
    EXPECT_EQ(grid->rowCount(), 50);
    EXPECT_EQ(Cell(49, 0), "490");
}

// The panel is 44 pixels wider than the strip (1280 + 44) and 50 higher than H. The reset curve is
// all zeros, so its span adds nothing to H = 2.
TEST_F(CalibrationWindow, PlotBeforeAnyGenerationIsFiftyTwoHigh)
{
    Action("PlotCcurvemn")->trigger();
    EXPECT_EQ(panel->size(), QSize(1324, 52));
    EXPECT_EQ(panel->plot().size(), QSize(1324, 52));
    // A flat line along y = H = 2.
    EXPECT_EQ(panel->plot().pixel(41, 2), kNavy);
    EXPECT_EQ(panel->plot().pixel(1000, 2), kNavy);
}

TEST_F(CalibrationWindow, GenerateResizesPanelAndWindowToTheCurve)
{
    window->generateBTClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(CalPointCount, 2);
    // The curve's ends are held at LowNm and HighNm and are not counted as points.
    EXPECT_DOUBLE_EQ(CalCurve[0], 401.0);
    EXPECT_DOUBLE_EQ(CalCurve[1280], 851.0);
    // The curve spans 851 - 401 = 450 nm at one pixel per nm, so H is 452 and the panel 502 high.
    EXPECT_EQ(panel->size(), QSize(1324, 502));
    // The window grows so that the panel fits with its margins.
    const QRect g = panel->geometry();
    EXPECT_EQ(window->width(), g.width() + g.left() + g.top());
    EXPECT_GE(window->height(), g.height() + 2 * g.top() + status->sizeHint().height() + 20);
    window->show();
    // The layout is settled by the pending events, so the check for a cut-off panel has to wait
    // for them.
    QApplication::processEvents();
    EXPECT_TRUE(window->centralWidget()->rect().contains(g)) << "central " << window->centralWidget()->height();
    EXPECT_FALSE(panel->isHidden());
}

TEST_F(CalibrationWindow, PlotSurvivesRepaintWithMarkersOnTheCurve)
{
    window->generateBTClick();
    window->show();
    QApplication::processEvents();
    panel->repaint();
    // Grabbing paints the widget again, so this checks what the panel keeps and not just what was
    // drawn once. The conversion gives pixels the same layout as the colour constants.
    const QImage shown = panel->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shown.size(), QSize(1324, 502));
    const int h = 452;
    // The sample points (10, 400) and (24, 424): markers around the curve there.
    for (int p : {10, 24}) {
        // Point 10 lies below the start of the curve: 400 - 401 gives d = -1 and rows 450 to 458.
        // Point 24 gives d = 23 and rows 426 to 434.
        const int d = static_cast<int>(CalCurve[static_cast<std::size_t>(p)] - CalCurve[0]);
        int blue = 0;
        for (int y = h - d - 3; y <= h - d + 5; ++y)
            for (int x = p + 37; x <= p + 44; ++x)
                blue += shown.pixel(x, y) == kBlue;
        EXPECT_GE(blue, 8) << "point " << p;
    }
    // The curve itself further along.
    const int y = h - valmo::Round(CalCurve[700] - CalCurve[0]);
    // Column p is drawn at x = p + 41, and y is counted upwards from h.
    EXPECT_EQ(shown.pixel(700 + 41, y), kNavy);
}

TEST_F(CalibrationWindow, ReadoutShowsTheColumnUnderTheMouse)
{
    window->generateBTClick();
    // The readout subtracts 43 from x, so 67 means column 24. The height of the mouse doesn't
    // matter, as the different y values show.
    MoveMouse(43 + 24, 100);
    EXPECT_EQ(status->currentMessage(), QStringLiteral(" pixel 24  :  424.00 nm"));
    MoveMouse(43 + 10, 5);
    EXPECT_EQ(status->currentMessage(), QStringLiteral(" pixel 10  :  400.00 nm"));
    // Over the leftmost 43 pixels the previous readout stays.
    MoveMouse(42, 5);
    EXPECT_EQ(status->currentMessage(), QStringLiteral(" pixel 10  :  400.00 nm"));
    MoveMouse(0, 5);
    EXPECT_EQ(status->currentMessage(), QStringLiteral(" pixel 10  :  400.00 nm"));
    // The first x that counts: 43 - 43 = 0 reads the start of the curve, which is LowNm.
    MoveMouse(43, 5);
    EXPECT_EQ(status->currentMessage(), QStringLiteral(" pixel 0  :  401.00 nm"));
}

TEST_F(CalibrationWindow, GenerateRejectsAnIncorrectRowWithTheErrorIcon)
{
    // A marker value: if it survives, the rejected generation never wrote to the curve.
    CalCurve[0] = 123.0;
    window->SetGridRows({{"10", "400"}, {"2,5", "410"}, {"30", "440"}});
    // The selection starts on another row, so finding it on row 2 afterwards proves that the
    // window moved it to the faulty one.
    grid->setCurrentCell(3, 0);
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    // The decimal comma is turned into a point before the row is judged, so the message quotes 2.5
    // and not the text as typed.
    EXPECT_EQ(messages[0].text, QStringLiteral("Incorrect data: 2.5 410\n\n Calibration Aborted!"));
    EXPECT_EQ(grid->currentRow(), 2);
    // The grid shows the cleaning; the curve is left alone and not plotted.
    EXPECT_EQ(Cell(2, 0), "2.5");
    EXPECT_DOUBLE_EQ(CalCurve[0], 123.0);
    EXPECT_TRUE(panel->plot().isNull());
}

// Column 3000 lies far beyond the strip of 1280. Unlike an incorrect row this message has no error
// icon, and the curve keeps its reset value of zero.
TEST_F(CalibrationWindow, GenerateTooManyPixelsIsAPlainMessage)
{
    window->SetGridRows({{"10", "400"}, {"3000", "800"}});
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("Too many pixels. Calibration Failed."));
    EXPECT_EQ(messages[0].icon, QMessageBox::NoIcon);
    EXPECT_DOUBLE_EQ(CalCurve[0], 0.0);
    EXPECT_TRUE(panel->plot().isNull());
}

TEST_F(CalibrationWindow, GenerateWritesTheCleanedRowsBack)
{
    // The half-filled row and the empty one are both dropped, which leaves the header and two
    // points; 24 moves up from row 3 to row 2.
    window->SetGridRows({{"10", "400,5"}, {"", "410"}, {"24", "424"}, {"", ""}});
    window->generateBTClick();
    EXPECT_TRUE(messages.empty());
    ASSERT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(Cell(0, 0), "pixel");
    EXPECT_EQ(Cell(1, 1), "400.5");
    EXPECT_EQ(Cell(2, 0), "24");
    // Writing the rows back must not turn the header into an ordinary editable row.
    EXPECT_FALSE(grid->item(0, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_DOUBLE_EQ(CalCurve[10], 400.5);
}

TEST_F(CalibrationWindow, GenerateWithoutPointsReportsAndKeepsTheHeader)
{
    // An empty list removes the points but leaves the header, and generating from that must report
    // a message instead of failing silently.
    window->SetGridRows({});
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].text.isEmpty());
    EXPECT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(Cell(0, 0), "pixel");
}

TEST_F(CalibrationWindow, SmoothCurveSwitchReachesTheGeneration)
{
    window->generateBTClick();
    // Column 13 lies between the points at 10 and 24, where smoothing can change the curve. Column
    // 24 is a point, so the smoothed curve must still pass through it.
    const double straight = CalCurve[13];
    Action("smoothmn")->trigger();
    EXPECT_TRUE(Action("smoothmn")->isChecked());
    window->generateBTClick();
    EXPECT_NE(CalCurve[13], straight);
    EXPECT_DOUBLE_EQ(CalCurve[24], 424.0);
}

}  // namespace

namespace {

TEST_F(CalibrationWindow, LeastSquaresShowsResidualsRmsAndOutliers)
{
    Action("leastsquaresmn")->trigger();
    EXPECT_TRUE(Menus.leastsquaresmn->isChecked());
    EXPECT_FALSE(grid->isColumnHidden(2));
    // Twelve points on a straight scale, one of them 2 nm off.
    std::vector<CalTableRow> rows;
    for (int n = 0; n < 12; ++n) {
        const double column = 50.5 + 100.0 * n;
        // The point at n = 5 sits at column 550.5 and reads 594.675 nm instead of 592.675. The
        // header takes row 0, so it lands in grid row 6.
        const double nm = 400.0 + 0.35 * column + (n == 5 ? 2.0 : 0.0);
        rows.push_back({QString::number(column, 'f', 1), QString::number(nm, 'f', 3)});
    }
    window->SetGridRows(rows);
    // A straight line is the true shape of these points, so apart from rounding the residuals come
    // from the one bad point.
    CalFitDegree = 1;
    window->generateBTClick();
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(CalibrationUnsaved);
    const auto* rms = window->findChild<QLabel*>("rmsL");
    ASSERT_TRUE(rms);
    // The window itself is never shown here, so isVisible would be false in any case. isVisibleTo
    // tells whether the label would appear along with its window.
    EXPECT_TRUE(rms->isVisibleTo(window.get()));
    // The bad point pulls the line towards itself. The squared residuals add up to about 3.66, and
    // the root of 3.66 / 12 is 0.55; dividing by 10 degrees of freedom would give 0.60 and fail
    // here.
    EXPECT_TRUE(rms->text().startsWith("RMS 0.5")) << rms->text().toStdString();
    for (int r = 1; r <= 12; ++r) {
        const bool outlier = r == 6;
        EXPECT_FALSE(Cell(r, 2).isEmpty()) << r;
        EXPECT_EQ(grid->item(r, 2)->background().style() != Qt::NoBrush, outlier) << r;
    }
    // Of the 2 nm error the fit absorbs about 0.17, which leaves a residual of about 1.83.
    EXPECT_TRUE(Cell(6, 2).startsWith("1.8")) << Cell(6, 2).toStdString();
    // Editing a point drops the residuals that belonged to it.
    grid->item(3, 1)->setText("470");
    // Row 3 was edited but row 6 is checked: one changed point makes the whole fit out of date,
    // the RMS included.
    EXPECT_TRUE(Cell(6, 2).isEmpty());
    EXPECT_FALSE(rms->isVisibleTo(window.get()));
    // Back to the point-to-point modes: the column goes.
    Action("smoothmn")->trigger();
    // The two modes exclude each other, so switching smoothing on also clears the least-squares
    // switch.
    EXPECT_FALSE(Menus.leastsquaresmn->isChecked());
    EXPECT_TRUE(grid->isColumnHidden(2));
}

TEST_F(CalibrationWindow, LeastSquaresRefusalIsAnErrorMessage)
{
    Action("leastsquaresmn")->trigger();
    // A cubic has four coefficients and needs at least four points, but the grid holds two.
    CalFitDegree = 3;
    // Cleared by hand so that the last check can tell whether the refused fit marked the
    // calibration as changed.
    CalibrationUnsaved = false;
    window->generateBTClick();  // the two sample points
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].text, TooFewPointsMessage(3, 2));
    EXPECT_EQ(CalPointCount, 0);
    EXPECT_FALSE(CalibrationUnsaved);
}

TEST_F(CalibrationWindow, GenerateOffersToUseTheCurve)
{
    QAction usecal;
    usecal.setCheckable(true);
    // The offer depends on this shared action, which belongs outside the calibration window. A
    // local one takes its place here.
    Menus.usecalcumn = &usecal;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // Replaces the hook from SetUp and captures by reference, so changing the local answer changes
    // the reply to the next question.
    valmo::Dialogs().message = [&](const valmo::MessageRequest& r) {
        messages.push_back(r);
        return answer;
    };
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Question);
    EXPECT_FALSE(usecal.isChecked());
    answer = QMessageBox::Yes;
    // The declined offer is made again on the next generation, and Yes checks the action.
    window->generateBTClick();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_TRUE(usecal.isChecked());
    // Already in use: nothing to offer.
    window->generateBTClick();
    EXPECT_EQ(messages.size(), 2u);
    // The action is a local variable, so the shared pointer must be cleared before it goes out of
    // scope; TearDown runs after that.
    Menus.usecalcumn = nullptr;
}

TEST_F(CalibrationWindow, AddedPointJoinsTheTableAndRegenerates)
{
    Action("leastsquaresmn")->trigger();
    // Two empty rows this time: neither may count as a point or separate the new point from the
    // others.
    window->SetGridRows({{"100", "450"}, {"600", "650"}, {}, {}});
    window->AddPointAndGenerate("300.5", "531.2");
    EXPECT_TRUE(messages.empty()) << (messages.empty() ? "" : messages[0].text.toStdString());
    ASSERT_EQ(grid->rowCount(), 4);  // the empty rows went with the generation
    EXPECT_EQ(Cell(3, 0), "300.5");
    EXPECT_EQ(Cell(3, 1), "531.2");
    // The fractional column has no curve entry of its own, so the check below takes the mean of
    // columns 300 and 301.
    EXPECT_EQ(CalPointCount, 3);
    // A quadratic through the three points, the new one included.
    EXPECT_NEAR(0.5 * (CalCurve[300] + CalCurve[301]), 531.2, 0.01);
}

}  // namespace

namespace {

// A spectrum of the eight fluorescent-lamp lines on a slightly bent scale
// over 1000 columns (0.42 -> 0.48 nm per column), put into the shared
// spectrum as its Max wave.
void LampSpectrum()
{
    // Pairs of wavelength and relative height. The strongest line reaches 160 * 1.0 above the base
    // level of 5.
    const double lines[][2] = {{404.6565, 0.35}, {407.7837, 0.08}, {435.8335, 0.8}, {487.7, 0.35},
                               {546.075, 1.0},   {576.961, 0.15},  {579.067, 0.18}, {611.6, 0.9}};
    StripWidth = 1000;
    // Columns 0 to 1000 need StripWidth + 1 entries. Assigning fresh columns also wipes whatever
    // an earlier spectrum left in the other waves.
    SpectrumColumns.assign(1001, TSpectrumColumn{});
    for (int x = 0; x <= 1000; ++x) {
        double v = 5.0;
        for (const auto& l : lines) {
            // nm = 380 + 0.42 x + 0.00003 x^2 solved for x
            const double centre = (-0.42 + std::sqrt(0.42 * 0.42 + 4 * 0.00003 * (l[0] - 380.0))) / (2 * 0.00003);
            // The lines are summed, so close neighbours such as 576.961 and 579.067 add to each
            // other where their flanks meet.
            v += 160.0 * l[1] * std::exp(-0.5 * std::pow((x - centre) / 1.5, 2));
        }
        SpectrumColumns[static_cast<std::size_t>(x)][Max] = v;
    }
}

TEST_F(CalibrationWindow, IdentifyLampLinesFillsTheGridAndFits)
{
    LampSpectrum();
    // The straight scale is 25 nm off at the blue end and 10 % short.
    LowNm = 405;
    // The spectrum's own scale runs from 380 nm at column 0 to 830 nm at column 1000, so the
    // identification has to match the pattern of lines and can't rely on the readings.
    HighNm = 795;
    QMessageBox::StandardButton answer = QMessageBox::No;
    valmo::Dialogs().message = [&](const valmo::MessageRequest& r) {
        messages.push_back(r);
        return answer;
    };
    Action("identcflmn")->trigger();
    // The two typed sample points are only replaced after a question.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Question);
    // The grid also holds an empty third row, which the question doesn't count.
    EXPECT_TRUE(messages[0].text.startsWith("Replace the 2 points of the table with the 8 lines")) << messages[0].text.toStdString();
    EXPECT_EQ(Cell(1, 0), "10");
    // After No even the mode must stay as it was, so the switch to least squares has to come after
    // the answer.
    EXPECT_FALSE(Menus.leastsquaresmn->isChecked());

    answer = QMessageBox::Yes;
    Action("identcflmn")->trigger();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(Menus.leastsquaresmn->isChecked());
    // The header and the eight lines: the old points and the empty row are replaced, not added to.
    ASSERT_EQ(grid->rowCount(), 9);
    EXPECT_EQ(Cell(1, 1), "404.6565");
    EXPECT_EQ(Cell(8, 1), "611.6");
    // Row 5 is the 546.075 nm line, centred near column 384.84. A whole number here would mean
    // that the sub-column position was lost.
    EXPECT_TRUE(Cell(5, 0).contains('.'));
    for (int r = 1; r <= 8; ++r)
        EXPECT_LT(std::fabs(Cell(r, 2).toDouble()), 0.02) << r;
    EXPECT_EQ(CalPointCount, 8);
    const auto nm = [](double x) { return 380.0 + 0.42 * x + 0.00003 * x * x; };
    // The outer lines lie near columns 58 and 531, so the first three columns test the fit between
    // lines and 550 a little beyond the last one.
    for (int x : {100, 250, 400, 550})
        EXPECT_NEAR(CalCurve[x], nm(x), 0.05) << x;
}

// A single peak at column 400 can't be matched to the neon lines. The refusal must come before the
// question about replacing points, hence one message, and it is a warning.
TEST_F(CalibrationWindow, IdentifyWithTooFewLinesChangesNothing)
{
    StripWidth = 1000;
    SpectrumColumns.assign(1001, TSpectrumColumn{});
    for (int x = 0; x <= 1000; ++x)
        SpectrumColumns[static_cast<std::size_t>(x)][Max] = 5.0 + 100.0 * std::exp(-0.5 * std::pow((x - 400) / 1.5, 2));
    // Holds the two typed points and the empty row, so the comparison below would notice a dropped
    // empty row too.
    const std::vector<CalTableRow> before = window->GridRows();
    Action("identneonmn")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(messages[0].text.startsWith("Only ")) << messages[0].text.toStdString();
    EXPECT_TRUE(messages[0].text.endsWith("Nothing was changed."));
    EXPECT_EQ(window->GridRows(), before);
    EXPECT_FALSE(Menus.leastsquaresmn->isChecked());
    EXPECT_EQ(CalPointCount, 0);
}

}  // namespace
