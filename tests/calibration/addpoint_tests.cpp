// "Add to calibration…": the dialog's offered lines and typed values, and a
// peak taken into the calibration window's grid in each mode.
#include "calibration/addpoint.h"
#include "calibration/calibration.h"
#include "shared/dialogs.h"
#include "shared/konstatyapremenne.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace {

// Drives the dialog without showing it: widgets are found by object name, so renaming one in the
// dialog stops this test at the ASSERT below.
TEST(AddPointDialog, OffersTheNearestLinesAndTakesATypedValue)
{
    valmo::AddPointDialog dialog({nullptr, 231.38, 546.3});
    auto* column = dialog.findChild<QLabel*>("columnL");
    auto* lines = dialog.findChild<QListWidget*>("linesLW");
    auto* nm = dialog.findChild<QLineEdit*>("nmED");
    auto* buttons = dialog.findChild<QDialogButtonBox*>("buttons");
    ASSERT_TRUE(column && lines && nm && buttons);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    EXPECT_EQ(column->text(), "Peak at column 231.38, now read as 546.30 nm.");
    // Nearest first: the mercury green, then the terbium peaks beside it.
    ASSERT_GE(lines->count(), 4);
    // The offered lines lie 0.225, 1.6 and 3.9 nm from the 546.3 nm reading, so the order is by
    // distance and not by wavelength.
    EXPECT_EQ(lines->item(0)->text(), "546.075 nm  Hg I");
    EXPECT_EQ(lines->item(1)->text(), "544.7 nm  Tb");
    EXPECT_EQ(lines->item(2)->text(), "542.4 nm  Tb");
    // The numeric wavelength travels in Qt::UserRole, apart from the label text that also names
    // the element.
    for (int i = 0; i < lines->count(); ++i)
        EXPECT_LE(std::abs(lines->item(i)->data(Qt::UserRole).toDouble() - 546.3), valmo::AddPointLineReach);
    // The nearest is chosen: OK adds it at once.
    EXPECT_EQ(nm->text(), "546.075");
    EXPECT_TRUE(ok->isEnabled());
    // Choosing a row must carry over to wavelength(), as the bare number without the element
    // symbol.
    lines->setCurrentRow(2);
    EXPECT_EQ(dialog.wavelength(), "542.4");

    // Any value can be typed; a decimal comma counts as a point.
    nm->selectAll();
    // The selected text is replaced by the typing. Text that is no number must drop the list
    // choice as well, or the highlighted line would contradict the field.
    QTest::keyClicks(nm, "abc");
    EXPECT_EQ(lines->currentItem(), nullptr);
    EXPECT_FALSE(ok->isEnabled());
    nm->selectAll();
    QTest::keyClicks(nm, "600,5");
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(dialog.wavelength(), "600.5");
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// With no line within reach of 380 nm nothing is preselected, so the field starts empty and the
// dialog can't be accepted until a value is typed.
TEST(AddPointDialog, FarFromAnyLineOnlyTheFieldIsOffered)
{
    valmo::AddPointDialog dialog({nullptr, 10.0, 380.0});
    EXPECT_EQ(dialog.findChild<QListWidget*>("linesLW")->count(), 0);
    EXPECT_TRUE(dialog.wavelength().isEmpty());
    EXPECT_FALSE(dialog.acceptable());
}

// Runs AddPeakToCalibration on a real window while both kinds of dialog are replaced by hooks that
// record the request and return a prepared reply. The tests then read the grid and the shared
// calibration state.
class AddPeak : public testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        LowNm = 401;
        HighNm = 851;
        StripWidth = 1000;
        valmo::Dialogs().message = [this](const valmo::MessageRequest& r) {
            messages.push_back(r);
            return QMessageBox::No;
        };
        // The lambda reads the answer member when it is called, so a test may set it after SetUp.
        // An empty optional stands for a cancelled dialog.
        valmo::AddPointDialogHook() = [this](const valmo::AddPointRequest& r) {
            asked.push_back(r);
            return answer;
        };
        window = std::make_unique<Tcalokno>();
        grid = window->findChild<QTableWidget*>("nmsg");
        // Header, two points and one empty row make four rows. The empty row must be gone or
        // filled after a point is added.
        window->SetGridRows({{"100", "450"}, {"600", "650"}, {}});
        asked.clear();
        messages.clear();
    }
    void TearDown() override
    {
        // The window goes first, while the hooks and the shared state it uses are still in place.
        window.reset();
        valmo::AddPointDialogHook() = nullptr;
        valmo::ResetDialogs();
        ResetSharedState();
    }
    QString Cell(int row, int column) const { return grid->item(row, column)->text(); }

    std::unique_ptr<Tcalokno> window;
    QTableWidget* grid = nullptr;
    std::vector<valmo::MessageRequest> messages;
    std::vector<valmo::AddPointRequest> asked;
    std::optional<QString> answer;
};

TEST_F(AddPeak, PeakJoinsTheGridInTheCurrentMode)
{
    // The least-squares mode keeps the fractional column; the straight one
    // takes the nearest whole column.
    struct Case {
        bool leastSquares;
        const char* pixel;
    };
    // The framework has already run SetUp once, and it runs TearDown again after the body. Both
    // can be repeated: a new window replaces the old one, and resetting an empty pointer does
    // nothing.
    for (const Case c : {Case{true, "231.38"}, Case{false, "231"}}) {
        SetUp();
        if (c.leastSquares)
            window->findChild<QAction*>("leastsquaresmn")->trigger();
        answer = QStringLiteral("502.6");
        EXPECT_TRUE(window->AddPeakToCalibration(nullptr, 231.38, 505.3));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_DOUBLE_EQ(asked[0].column, 231.38);
        EXPECT_DOUBLE_EQ(asked[0].nm, 505.3);
        // Still four rows: the new point took the place of the empty one. It stands after column
        // 600 although 231 is smaller, so the grid keeps the order of entry.
        ASSERT_EQ(grid->rowCount(), 4);
        EXPECT_EQ(Cell(3, 0), c.pixel);
        EXPECT_EQ(Cell(3, 1), "502.6");
        // Three counted points show that the curve was generated as well, not just the table
        // extended.
        EXPECT_EQ(CalPointCount, 3) << c.pixel;
        EXPECT_TRUE(messages.empty()) << c.pixel;
        EXPECT_TRUE(window->isVisible());
        TearDown();
    }
}

// The dialog was asked once, yet the grid keeps its empty row and no curve is generated, as the
// zero point count shows.
TEST_F(AddPeak, CancelChangesNothing)
{
    answer = std::nullopt;
    EXPECT_FALSE(window->AddPeakToCalibration(nullptr, 231.38, 546.3));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(Cell(1, 0), "100");
    EXPECT_EQ(CalPointCount, 0);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
