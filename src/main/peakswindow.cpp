/*
 * Shows the peaks in a sortable table and keeps the widgets in step with the shared PeakSettings
 * and PeaksWindowState. ApplyState carries the shared values into the widgets; widget signals and
 * window events carry changes back. The applying_ flag separates the two directions, so loading a
 * state is not taken for a user's edit.
 */
#include "peakswindow.h"

#include "ui_peakswindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHideEvent>
#include <QLocale>
#include <QTableWidgetItem>

using namespace valmo;

namespace {

// A table cell that sorts by its number, not by its text.
class NumberItem : public QTableWidgetItem {
public:
    NumberItem(const QString& text, double value) : QTableWidgetItem(text), value_(value)
    {
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        const auto* o = dynamic_cast<const NumberItem*>(&other);
        // Sorting compares the stored numbers, since as text "10" would come before "9".
        return o ? value_ < o->value_ : QTableWidgetItem::operator<(other);
    }

private:
    double value_;
};

}  // namespace

TPeaksWindow::TPeaksWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TPeaksWindow>())
{
    ui->setupUi(this);
    ui->promud->setLocale(QLocale::c());  // "." as decimal separator, whatever the desktop
    QStringList titles;
    for (const char* t : PeakTableTitles())
        titles << QString::fromUtf8(t);
    ui->peakssg->setColumnCount(PeakTableColumns);
    ui->peakssg->setHorizontalHeaderLabels(titles);
    ui->peakssg->verticalHeader()->setVisible(false);
    ui->peakssg->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Column -1 means no sort. This runs before sortIndicatorChanged is connected, so it does not
    // overwrite the saved sort column.
    ui->peakssg->sortByColumn(-1, Qt::AscendingOrder);

    connect(ui->copycsvbtn, &QPushButton::clicked, this, &TPeaksWindow::copycsvbtnClick);
    connect(ui->promud, &QDoubleSpinBox::valueChanged, this, &TPeaksWindow::SettingsEdited);
    connect(ui->sepud, &QSpinBox::valueChanged, this, &TPeaksWindow::SettingsEdited);
    connect(ui->fineCB, &QCheckBox::toggled, this, &TPeaksWindow::SettingsEdited);
    connect(ui->peakssg->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
            [](int column, Qt::SortOrder order) {
                PeaksWindowState.SortColumn = column;
                PeaksWindowState.SortDescending = order == Qt::DescendingOrder;
            });
    ApplyState();
}

// Defined here because the header only declares Ui::TPeaksWindow, and unique_ptr needs the
// complete type to delete it.
TPeaksWindow::~TPeaksWindow() = default;

void TPeaksWindow::ShowPeaks(const std::vector<SpectrumPeak>& peaks)
{
    // The copy feeds CsvText, so the CSV keeps the order given here whatever the table's sort.
    peaks_ = peaks;
    QTableWidget* t = ui->peakssg;
    t->setUpdatesEnabled(false);
    // With sorting on, setItem could move a row as soon as its sort cell is filled, and the
    // remaining cells would land in other rows. Turning it on again below sorts by the chosen
    // column.
    t->setSortingEnabled(false);
    t->setRowCount(static_cast<int>(peaks.size()));
    for (int r = 0; r < static_cast<int>(peaks.size()); ++r) {
        const SpectrumPeak& p = peaks[static_cast<std::size_t>(r)];
        const auto texts = PeakRowTexts(p);
        for (int c = 0; c < PeakTableColumns; ++c)
            t->setItem(r, c, new NumberItem(QString::fromStdString(texts[static_cast<std::size_t>(c)]),
                                            PeakSortValue(p, c)));
    }
    t->setSortingEnabled(true);
    t->setUpdatesEnabled(true);
    ui->peaksinfol->setText(peaks.empty() ? QStringLiteral("No peaks")
                                          : QString::number(peaks.size()) + QStringLiteral(" peaks"));
}

void TPeaksWindow::ApplyState()
{
    // Without the flag, the first setValue would run SettingsEdited, which would copy the old
    // values of the other two widgets over PeakSettings before they are applied.
    applying_ = true;
    ui->promud->setValue(PeakSettings.MinProminence);
    ui->sepud->setValue(PeakSettings.MinSeparation);
    ui->fineCB->setChecked(PeakSettings.Fine);
    // Works on a copy, because sortByColumn can signal the handler that writes to
    // PeaksWindowState.
    const TPeaksWindowState state = PeaksWindowState;
    if (state.SortColumn >= 0 && state.SortColumn < PeakTableColumns)
        ui->peakssg->sortByColumn(state.SortColumn, state.SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (state.Placed && state.Width > 0 && state.Height > 0)
        setGeometry(state.Left, state.Top, state.Width, state.Height);
    // A file that does not show the window leaves an open one open.
    if (state.Visible)
        show();
    applying_ = false;
    // Events during the block above recorded nothing, so the actual visibility and geometry are
    // stored now.
    PeaksWindowState.Visible = isVisible();
    RecordGeometry();
}

QString TPeaksWindow::CsvText() const
{
    return QString::fromStdString(PeaksCsv(peaks_));
}

void TPeaksWindow::copycsvbtnClick()
{
    QGuiApplication::clipboard()->setText(CsvText());
}

void TPeaksWindow::SettingsEdited()
{
    if (applying_)
        return;
    PeakSettings.MinProminence = ui->promud->value();
    PeakSettings.MinSeparation = ui->sepud->value();
    PeakSettings.Fine = ui->fineCB->isChecked();
    emit settingsChanged();
}

void TPeaksWindow::RecordGeometry()
{
    // While the window is hidden, its last recorded geometry stays as it was.
    if (applying_ || !isVisible())
        return;
    const QRect g = geometry();
    PeaksWindowState.Placed = true;
    PeaksWindowState.Left = g.x();
    PeaksWindowState.Top = g.y();
    PeaksWindowState.Width = g.width();
    PeaksWindowState.Height = g.height();
}

void TPeaksWindow::moveEvent(QMoveEvent* e)
{
    QWidget::moveEvent(e);
    RecordGeometry();
}

void TPeaksWindow::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    RecordGeometry();
}

void TPeaksWindow::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!applying_)
        PeaksWindowState.Visible = true;
    RecordGeometry();
}

void TPeaksWindow::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // Spontaneous hide events come from the window system, as when minimising, and do not count as
    // closing the window.
    if (!applying_ && !e->spontaneous())
        PeaksWindowState.Visible = false;
}
