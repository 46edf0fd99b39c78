/*
 * Turns a table of strip pixels and their known wavelengths into a calibration curve and draws it.
 * Points come from typing, from matched lamp lines or from a single peak of the graph, and these
 * routes meet in generateBTClick, which passes the grid's text to GenerateCalibration, writes the
 * cleaned rows back and, on success, plots. The plot and the readout take the curve from globals,
 * not from members of the window. Changing a pixel or wavelength cell clears the residuals through
 * itemChanged, so rows have to be written before residuals are shown.
 */
#include "calibration.h"

#include "calibration/addpoint.h"
#include "calibration/calplot.h"
#include "calibration/curve.h"
#include "analysis/recentpeaks.h"
#include "analysis/spectrumpeaks.h"
#include "shared/dialogs.h"
#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/placement.h"
#include "ui_calibration.h"

#include <QActionGroup>
#include <QKeyEvent>
#include <QMenuBar>
#include <QStyledItemDelegate>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QStatusBar>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <span>

// ---------------------------------------------------------------------------
// CalCurvePanel

CalCurvePanel::CalCurvePanel(QWidget* parent) : QLabel(parent)
{
    // The plot image is transparent wherever nothing is drawn, so the panel's own background has
    // to be filled to show through it.
    setAutoFillBackground(true);
    // Without tracking, Qt reports moves only while a button is held, and the readout would not
    // follow the mouse.
    setMouseTracking(true);
}

void CalCurvePanel::paintEvent(QPaintEvent* event)
{
    // Frame and caption first; the plot lies on top of them.
    QLabel::paintEvent(event);
    // The image is null until the first plot is drawn; until then just the label shows.
    if (!plot_.isNull()) {
        QPainter p(this);
        p.drawImage(0, 0, plot_);
    }
}

void CalCurvePanel::mouseMoveEvent(QMouseEvent* event)
{
    // The plot is painted from the panel's corner at (0, 0), so a position in the panel is also a
    // position in the image.
    const QPoint pos = event->position().toPoint();
    emit mouseMoved(pos.x(), pos.y());
    QLabel::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------
// Tcalokno

namespace {

const QString kTooManyRows = QStringLiteral("Too many rows!");

// The sample text of a cell, shown greyed while the cell is empty and the
// grid is fresh; never part of the data.
constexpr int HintRole = Qt::UserRole + 1;
constexpr int ResidualColumn = 2;
const QColor OutlierColour(0xFF, 0xC0, 0xC0);

// Swaps the sample text in at painting time only. The item's own text stays empty, so CellText and
// GridRows never see a hint as a point.
class HintDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        const QString hint = index.data(HintRole).toString();
        if (option->text.isEmpty() && !hint.isEmpty()) {
            option->text = hint;
            option->palette.setColor(QPalette::Text, QColor(0xA0, 0xA0, 0xA0));
            option->palette.setColor(QPalette::HighlightedText, QColor(0xC0, 0xC0, 0xC0));
            option->font.setItalic(true);
        }
    }
};

// The spans look straight into the global arrays without copying them, so the data describes the
// curve as it is when read and should be used at once, not kept across a new calibration.
valmo::CalPlotData CurrentPlotData()
{
    valmo::CalPlotData d;
    d.stripWidth = StripWidth;
    d.curve = std::span<const double>(CalCurve);
    d.pixels = std::span<const std::int32_t>(CalPixels);
    d.pointCount = CalPointCount;
    return d;
}

}  // namespace

Tcalokno::Tcalokno(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::Tcalokno>())
{
    ui->setupUi(this);
    // A tool window of fixed size, kept out of the task bar.
    setWindowFlag(Qt::Tool, true);
    setFixedSize(size());

    StyleHeaderRow();
    // Every cell holds an item, also in rows added later by anyone, so the
    // grid's texts can always be read and written through item().
    FillMissingItems(0, ui->nmsg->rowCount() - 1);
    // Growing the grid through setRowCount emits rowsInserted too, so SetGridRows and
    // InsertGridRow both find items already in place.
    connect(ui->nmsg->model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { FillMissingItems(first, last); });
    // Row 0 is the header row, so the first data cell is (1, 0).
    ui->nmsg->setCurrentCell(1, 0);
    ui->nmsg->installEventFilter(this);

    // These shared pointers let code outside the window reach its mode actions; the destructor
    // takes them back.
    Menus.smoothmn = ui->smoothmn;
    Menus.leastsquaresmn = ui->leastsquaresmn;

    // The sample points of a fresh grid are a hint, not data.
    ui->nmsg->setItemDelegate(new HintDelegate(ui->nmsg));
    // Moves the designed sample texts into the hint role. This runs before itemChanged is
    // connected, so emptying the cells is not taken for an edit.
    for (int r = 1; r < ui->nmsg->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            if (QTableWidgetItem* item = ui->nmsg->item(r, c); item && !item->text().isEmpty()) {
                item->setData(HintRole, item->text());
                item->setText(QString());
                sampleHint_ = true;
            }
    // Reacts to pixel and wavelength cells alone: the header row, the residual column and writes
    // made under writingResiduals_ are passed over. An empty text does not drop the hint, so
    // adding or clearing cells leaves the samples visible.
    connect(ui->nmsg, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (writingResiduals_ || item->row() < 1 || item->column() >= ResidualColumn)
            return;
        if (sampleHint_ && !item->text().isEmpty())
            DropSampleHint();
        // Residuals belong to the points they were computed for.
        ClearResiduals();
    });

    // Curve modes: straight, smooth or least squares; the last two exclude
    // each other.
    connect(ui->smoothmn, &QAction::triggered, this, [this](bool on) {
        // The triggered signal comes from the user's choice, not from setChecked, so the two
        // handlers cannot set each other off. Code that switches the mode itself must uncheck the
        // other action, as IdentifyLampLines does.
        if (on)
            ui->leastsquaresmn->setChecked(false);
    });
    connect(ui->leastsquaresmn, &QAction::triggered, this, [this](bool on) {
        if (on)
            ui->smoothmn->setChecked(false);
        // Switching the mode either way counts as a change to the calibration, not just switching
        // it on.
        CalibrationUnsaved = true;
    });
    // Connected to toggled, which setChecked also emits, so the residual column follows the mode
    // even when code changes it.
    connect(ui->leastsquaresmn, &QAction::toggled, this, [this] { UpdateFitView(); });
    auto* degrees = new QActionGroup(this);
    const std::pair<QAction*, int> degreeItems[] = {
        {ui->degautomn, 0}, {ui->deg1mn, 1}, {ui->deg2mn, 2}, {ui->deg3mn, 3}};
    for (const auto& [action, degree] : degreeItems) {
        degrees->addAction(action);
        action->setData(degree);
        // The lambda holds its own copy of the degree, because degreeItems is gone once the
        // constructor returns.
        connect(action, &QAction::triggered, this, [d = degree] {
            CalFitDegree = d;
            CalibrationUnsaved = true;
        });
    }
    // The degree may change through a configuration: the menu shows it as it is.
    connect(ui->fitdegreemn, &QMenu::aboutToShow, this, [this, degrees] {
        // Ticking the items here emits no triggered signal, so opening the menu neither rewrites
        // CalFitDegree nor marks the calibration unsaved.
        for (QAction* a : degrees->actions())
            a->setChecked(a->data().toInt() == CalFitDegree);
    });
    ui->degautomn->setChecked(true);
    connect(ui->identcflmn, &QAction::triggered, this, [this] { IdentifyLampLines(valmo::Lamp::Fluorescent); });
    connect(ui->identneonmn, &QAction::triggered, this, [this] { IdentifyLampLines(valmo::Lamp::Neon); });
    connect(ui->identargonmn, &QAction::triggered, this, [this] { IdentifyLampLines(valmo::Lamp::Argon); });
    if (QTableWidgetItem* header = ui->nmsg->item(0, ResidualColumn))
        header->setText(QStringLiteral("res. nm"));
    // No toggled signal has arrived yet, so the column widths and the residual column are set up
    // for the starting mode by hand.
    UpdateFitView();

    connect(ui->generateBT, &QPushButton::clicked, this, &Tcalokno::generateBTClick);
    connect(ui->MenuItem3, &QAction::triggered, this, &Tcalokno::MenuItem3Click);
    connect(ui->MenuItem2, &QAction::triggered, this, &Tcalokno::MenuItem2Click);
    connect(ui->PlotCcurvemn, &QAction::triggered, this, &Tcalokno::PlotCcurvemnClick);
    connect(ui->closemn, &QAction::triggered, this, &Tcalokno::closemnClick);
    connect(ui->curvpan, &CalCurvePanel::mouseMoved, this, &Tcalokno::curvpanMouseMove);
}

Tcalokno::~Tcalokno()
{
    // Cleared only while it still points to this window's action; a pointer set by another window
    // since then is left alone.
    if (Menus.smoothmn == ui->smoothmn)
        Menus.smoothmn = nullptr;
    if (Menus.leastsquaresmn == ui->leastsquaresmn)
        Menus.leastsquaresmn = nullptr;
}

void Tcalokno::DropSampleHint()
{
    // The flag must fall first: each setData below emits itemChanged, and with the flag still set
    // a filled cell would start this method again from inside the loop.
    sampleHint_ = false;
    for (int r = 0; r < ui->nmsg->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            if (QTableWidgetItem* item = ui->nmsg->item(r, c))
                item->setData(HintRole, QVariant());
}

void Tcalokno::UpdateFitView()
{
    const bool fit = ui->leastsquaresmn->isChecked();
    ui->nmsg->setColumnHidden(ResidualColumn, !fit);
    if (fit) {
        ui->nmsg->setColumnWidth(0, 44);
        ui->nmsg->setColumnWidth(1, 52);
        ui->nmsg->setColumnWidth(ResidualColumn, 44);
    } else {
        ui->nmsg->setColumnWidth(0, 56);
        ui->nmsg->setColumnWidth(1, 65);
        ClearResiduals();
    }
    // Right after the mode is switched on the text is still empty, so the line stays hidden until
    // ShowResiduals fills it.
    ui->rmsL->setVisible(fit && !ui->rmsL->text().isEmpty());
}

void Tcalokno::ClearResiduals()
{
    // While this is set the itemChanged handler returns at once, so the writes below do not lead
    // back here.
    writingResiduals_ = true;
    for (int r = 1; r < ui->nmsg->rowCount(); ++r)
        if (QTableWidgetItem* item = ui->nmsg->item(r, ResidualColumn)) {
            item->setText(QString());
            item->setBackground(QBrush());
        }
    writingResiduals_ = false;
    ui->rmsL->clear();
    ui->rmsL->setVisible(false);
}

void Tcalokno::ShowResiduals(const CalibrationResult& result)
{
    ClearResiduals();
    // Set after ClearResiduals, which resets the flag to false when it ends.
    writingResiduals_ = true;
    for (std::size_t i = 0; i < result.residuals.size(); ++i) {
        // Residual i belongs to grid row i + 1, below the header: the first goes to row 1. This
        // holds because generateBTClick has already put the result's rows into the grid.
        QTableWidgetItem* item = ui->nmsg->item(static_cast<int>(i) + 1, ResidualColumn);
        if (!item)
            continue;
        const double r = result.residuals[i];
        item->setText(QString::fromStdString(valmo::FormatFixed(r, 3)));
        if (valmo::IsOutlier(r, result.rms))
            item->setBackground(OutlierColour);
    }
    writingResiduals_ = false;
    ui->rmsL->setText(valmo::Format("RMS %.3f nm (degree %d)", {result.rms, result.degree}));
    ui->rmsL->setVisible(true);
}

void Tcalokno::OfferCurveUse()
{
    // Nothing is asked when no such menu action is registered or the curve is already in use.
    if (!Menus.usecalcumn || Menus.usecalcumn->isChecked())
        return;
    if (!valmo::AskYesNo(this, QStringLiteral("The calibration curve is not in use yet. Use it for the "
                                              "wavelength scale now?")))
        return;
    // Checked before the redraw is requested, so that the redraw finds the new setting.
    Menus.usecalcumn->setChecked(true);
    valmo::PostMessage(MainWindowHandle, valmo::MSG_MAIN_VIEW, valmo::VIEW_REDRAW, 0);
}

void Tcalokno::IdentifyLampLines(valmo::Lamp lamp)
{
    // The peaks the graph labels, read on the scale it labels them with and
    // placed over the last frames, not by one frame's noise.
    const valmo::PeakInput input = valmo::IdentificationPeakInput();
    std::vector<valmo::PeakPosition> peaks;
    for (const valmo::SpectrumPeak& p : valmo::IdentificationPeaks())
        peaks.push_back({p.column, p.height});
    // Peaks lie at fractional columns, so their wavelengths are interpolated on the scale that
    // belongs to the same peak input.
    const auto scale = [&input](double column) { return valmo::InterpolatedNm(column, input.columnToNm); };
    const std::vector<valmo::LineMatch> matches = valmo::MatchLampLines(peaks, scale, valmo::LampLines(lamp));
    const QString name = QString::fromLatin1(valmo::LampName(lamp));
    // Leaves before the grid, the mode or the hint is touched.
    if (matches.size() < 3) {
        valmo::ShowMessage({this, QStringLiteral("VALMO"),
                            valmo::Format("Only %d lines of the %s lamp were found among the %d peaks of the "
                                          "spectrum; at least 3 are needed.\n\n Nothing was changed.",
                                          {static_cast<int>(matches.size()), name.toLower(),
                                           static_cast<int>(peaks.size())}),
                            QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
        return;
    }
    // A half-filled row counts as a point, since replacing the table would lose it. Sample hints
    // read as empty cells, so a fresh grid gives 0 and no question is asked.
    int points = 0;
    for (const CalTableRow& row : GridRows())
        points += !row.pixel.isEmpty() || !row.nm.isEmpty();
    if (points > 0 &&
        !valmo::AskYesNo(this, valmo::Format("Replace the %d points of the table with the %d lines of the %s "
                                             "lamp found in the spectrum?",
                                             {points, static_cast<int>(matches.size()), name.toLower()})))
        return;
    std::vector<CalTableRow> rows;
    for (const valmo::LineMatch& m : matches)
        rows.push_back({QString::fromStdString(valmo::FormatFixed(m.column, 2)),
                        QString::fromStdString(valmo::FormatGeneral(m.nm))});
    DropSampleHint();
    // Fractional columns need the least-squares mode.
    ui->smoothmn->setChecked(false);
    // Emits toggled, which shows the residual column, but not triggered, so this line does not
    // mark the calibration unsaved; a successful generation does.
    ui->leastsquaresmn->setChecked(true);
    SetGridRows(rows);
    generateBTClick();
}

void Tcalokno::AddPointAndGenerate(const QString& pixel, const QString& nm)
{
    std::vector<CalTableRow> rows = GridRows();
    // Removes empty rows from the end only, so the new point follows the last row with any text.
    // With two points and three empty rows below them, it becomes row 3; empty rows between points
    // stay.
    while (!rows.empty() && rows.back().pixel.isEmpty() && rows.back().nm.isEmpty())
        rows.pop_back();
    // The 1 stands for the header row. With 48 rows kept, 49 is below 50 and the new point fills
    // the grid to 50 rows; with 49 kept it is refused and the grid stays as it was.
    if (static_cast<int>(rows.size()) + 1 >= MaxGridRows) {
        valmo::ShowInfo(this, kTooManyRows);
        return;
    }
    rows.push_back({pixel, nm});
    SetGridRows(rows);
    generateBTClick();
}

bool Tcalokno::AddPeakToCalibration(QWidget* parent, double column, double nm)
{
    // Asked before anything changes, so cancelling leaves the hint, the grid and the window's
    // visibility as they were.
    const std::optional<QString> wavelength = valmo::AskCalibrationPoint({parent, column, nm});
    if (!wavelength)
        return false;
    const QString pixel = PixelCellText(column, CurrentCurveSettings());
    DropSampleHint();
    show();
    raise();
    // Comes after show and raise, so a message or question from the generation appears over a
    // visible window.
    AddPointAndGenerate(pixel, *wavelength);
    return true;
}

QString Tcalokno::CellText(int row, int column) const
{
    // A cell without an item reads as an empty text.
    const QTableWidgetItem* item = ui->nmsg->item(row, column);
    return item ? item->text() : QString();
}

void Tcalokno::SetCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* item = ui->nmsg->item(row, column))
        item->setText(text);
    else
        ui->nmsg->setItem(row, column, new QTableWidgetItem(text));
}

void Tcalokno::FillMissingItems(int first, int last)
{
    for (int r = std::max(first, 0); r <= last && r < ui->nmsg->rowCount(); ++r)
        for (int c = 0; c < ui->nmsg->columnCount(); ++c)
            if (!ui->nmsg->item(r, c)) {
                // The table takes ownership of the item in setItem.
                auto* item = new QTableWidgetItem();
                // The residuals are computed, never typed.
                if (c == ResidualColumn)
                    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
                ui->nmsg->setItem(r, c, item);
            }
}

void Tcalokno::StyleHeaderRow()
{
    if (ui->nmsg->rowCount() < 1)
        return;
    for (int c = 0; c < ui->nmsg->columnCount(); ++c) {
        if (!ui->nmsg->item(0, c))
            ui->nmsg->setItem(0, c, new QTableWidgetItem());
        QTableWidgetItem* item = ui->nmsg->item(0, c);
        // The header row is fixed: shown, never edited or selected.
        item->setFlags(Qt::ItemIsEnabled);
        item->setBackground(palette().button());
    }
}

std::vector<CalTableRow> Tcalokno::GridRows() const
{
    std::vector<CalTableRow> rows;
    // The point of grid row r lands at index r - 1. Empty and half-filled rows are included, so
    // callers that count or append must deal with them.
    for (int r = 1; r < ui->nmsg->rowCount(); ++r)
        rows.push_back(CalTableRow{CellText(r, 0), CellText(r, 1)});
    return rows;
}

void Tcalokno::SetGridRows(const std::vector<CalTableRow>& rows)
{
    // An empty list leaves just the header row. Growing fills the new rows with items through
    // rowsInserted, and the writes below clear old residuals through itemChanged.
    ui->nmsg->setRowCount(static_cast<int>(rows.size()) + 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        SetCellText(r, 0, rows[i].pixel);
        SetCellText(r, 1, rows[i].nm);
    }
}

void Tcalokno::generateBTClick()
{
    // Takes the grid as text, including rows the user has not finished. When only hints are shown
    // and no rows come back, the write below is skipped, since it would shrink the grid to its
    // header and delete the sample rows.
    const CalibrationResult result = GenerateCalibration(GridRows());
    // The cleaning (decimal commas, incomplete rows) shows in the grid
    // whatever the outcome; a grid that only hints at the samples keeps them.
    if (!(sampleHint_ && result.rows.empty()))
        SetGridRows(result.rows);
    // Residuals are shown only after the rows were written back, as that write clears them. The
    // offer to use the curve comes last, when the user can already see the plot.
    if (result.ok()) {
        if (ui->leastsquaresmn->isChecked())
            ShowResiduals(result);
        CalibrationUnsaved = true;
        PlotCcurvemnClick();
        OfferCurveUse();
        return;
    }
    // The failing row is counted from 0 without the header, so invalidRow 2 selects grid row 3.
    // The current column is -1 when no cell is current, hence the lower bound of 0.
    if (result.invalidRow >= 0 && result.invalidRow + 1 < ui->nmsg->rowCount())
        ui->nmsg->setCurrentCell(result.invalidRow + 1, std::max(ui->nmsg->currentColumn(), 0));
    // A failure without a message ends quietly, with just the row selected if one was named.
    if (result.message.isEmpty())
        return;
    if (result.errorIcon)
        valmo::ShowMessage({this, QStringLiteral("VALMO"), result.message, QMessageBox::Critical,
                            QMessageBox::Ok, QMessageBox::Ok});
    else
        valmo::ShowInfo(this, result.message);
}

void Tcalokno::InsertGridRow(int row, const QString& pixel, const QString& nm)
{
    // A row equal to rowCount appends at the end. The clamp needs at least the header row in the
    // grid, as its upper bound would otherwise fall below 1.
    row = std::clamp(row, 1, ui->nmsg->rowCount());
    ui->nmsg->insertRow(row);
    SetCellText(row, 0, pixel);
    SetCellText(row, 1, nm);
    ui->nmsg->setCurrentCell(row, std::max(ui->nmsg->currentColumn(), 0));
    // Called last, because the limit is applied to the grid with the new row already in it.
    nmsgColRowInserted(row);
}

void Tcalokno::nmsgColRowInserted(int row)
{
    // Exactly 50 rows are allowed. A Down key on row 49 of a full grid inserts row 50, making 51
    // rows, and that row is removed again.
    if (ui->nmsg->rowCount() <= MaxGridRows)
        return;
    valmo::ShowInfo(this, kTooManyRows);
    // Take back the row just added rather than dropping the last point.
    ui->nmsg->removeRow(row >= 1 && row < ui->nmsg->rowCount() ? row : ui->nmsg->rowCount() - 1);
}

// The zeros are real text, unlike the empty cells of a row added with the Down key, so inserting
// here also drops the sample hint.
void Tcalokno::MenuItem3Click()
{
    // Before the current row; with no data row selected, before row 1.
    InsertGridRow(std::max(ui->nmsg->currentRow(), 1), QStringLiteral("0"), QStringLiteral("0"));
}

void Tcalokno::MenuItem2Click()
{
    // The current row is -1 when no cell is current, which the test below turns away together with
    // the header.
    const int row = ui->nmsg->currentRow();
    if (row < 1 || row >= ui->nmsg->rowCount())
        return;  // the header row stays
    ui->nmsg->removeRow(row);
}

void Tcalokno::FitToPanel()
{
    const QRect panel = ui->curvpan->geometry();
    // Room for the menu bar: at least 20 pixels, more when the bar is taller.
    const int menuHeight = std::max(20, menuBar()->sizeHint().height());
    // The panel's top offset is repeated below it, and the width uses it as the right margin. A
    // panel 300 high at top 8 needs 316 plus the status and menu bars.
    const int height = panel.height() + 2 * panel.top() + ui->calstb->sizeHint().height() + menuHeight;
    const int width = panel.width() + panel.left() + panel.top();
    setFixedSize(width, height);
}

void Tcalokno::PlotCcurvemnClick()
{
    const valmo::CalPlotData data = CurrentPlotData();
    // The panel gets the size DrawCalPlot gives the image, so a strip 640 wide makes both 684
    // wide. FitToPanel reads the panel's geometry and therefore has to follow this resize.
    ui->curvpan->resize(valmo::CalPlotPanelSize(data));
    FitToPanel();
    // The labels' boxes are filled with the panel's window colour, so they blend into the
    // background around the transparent image.
    valmo::DrawCalPlot(ui->curvpan->plot(), data, ui->curvpan->palette().color(QPalette::Window));
    ui->curvpan->changed();
}

void Tcalokno::closemnClick()
{
    close();
}

void Tcalokno::curvpanMouseMove(int X, int Y)
{
    Q_UNUSED(Y);
    // The readout is offset by 43, so panel x 55 names column 12. A position beyond the end of the
    // curve table also gives no column.
    const std::optional<int> column = valmo::CalPlotColumnAtX(X, CalCurve);
    if (!column)
        return;  // left of the plot: the previous readout stays
    // The column was checked against the size of CalCurve when it was found, so it can be used as
    // an index directly.
    ui->calstb->showMessage(valmo::CalReadoutText(*column, CalCurve[static_cast<std::size_t>(*column)]));
}

bool Tcalokno::event(QEvent* e)
{
    // Menu status tips would wipe the readout; the window has none.
    if (e->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(e);
}

bool Tcalokno::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == ui->nmsg && e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        const int last = ui->nmsg->rowCount() - 1;
        // Down with Shift, Ctrl or another modifier goes on to the table unchanged, as does Down
        // on any row but the last. A grid with only its header is left alone too.
        if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier && last >= 1 &&
            ui->nmsg->currentRow() == last) {
            // A cell being edited keeps what was typed: the editor's text
            // goes into the cell and the editor closes, as for any move.
            const QModelIndex current = ui->nmsg->currentIndex();
            if (QWidget* editor = ui->nmsg->indexWidget(current)) {
                QAbstractItemDelegate* delegate = ui->nmsg->itemDelegateForIndex(current);
                // Commits before closing, as closing alone would discard the typed text. Both must
                // come before the test below, which reads the cell to decide whether the last row
                // is empty.
                emit delegate->commitData(editor);
                emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
            // Moving below the last row adds a row, unless that row is still empty.
            if (!CellText(last, 0).isEmpty() || !CellText(last, 1).isEmpty())
                InsertGridRow(last + 1, QString(), QString());
            // The key is used up even when no row was added, so the table does not handle it as
            // well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, e);
}

void Tcalokno::showEvent(QShowEvent* e)
{
    // Centres once, on the first show that finds another window in hlokno; later shows keep the
    // place the user gave the window. While hlokno is null the flag stays false and the next show
    // tries again.
    if (!centred_ && hlokno && hlokno != this) {
        centred_ = true;
        valmo::CentreOnWindow(this, hlokno);
    }
    QMainWindow::showEvent(e);
}
