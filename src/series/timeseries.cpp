/*
 * Connects the buttons, a live spectrum feed and a recorder to the plot. Start clears the recorder
 * and creates the feed, whose listener calls TakeLiveSpectrum; that reduces the chosen band to one
 * value, offers it to the recorder and refreshes the window through ShowState. Stop drops the feed
 * but leaves the points, so they can still be exported.
 */
#include "timeseries.h"

#include "ui_timeseries.h"

#include "export/exportlogic.h"
#include "series/livefeed.h"
#include "shared/dialogs.h"
#include "shared/format.h"
#include "shared/ticks.h"

#include <QDateTime>

#include <cmath>

using namespace valmo;

TTimeSeriesWindow::TTimeSeriesWindow(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TTimeSeriesWindow>())
{
    ui->setupUi(this);
    // The plot keeps this address; it stays valid because the store is a member and changes its
    // vector in place.
    ui->plotIMG->SetPoints(&recorder_.Store().Points());
    ui->plotIMG->SetValueName(valueName_);
    connect(ui->startbtn, &QPushButton::clicked, this, &TTimeSeriesWindow::startbtnClick);
    connect(ui->stopbtn, &QPushButton::clicked, this, &TTimeSeriesWindow::stopbtnClick);
    connect(ui->exportbtn, &QPushButton::clicked, this, &TTimeSeriesWindow::exportbtnClick);
    connect(ui->cursorbtn, &QPushButton::clicked, this, &TTimeSeriesWindow::cursorbtnClick);
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs the full definitions.
TTimeSeriesWindow::~TTimeSeriesWindow() = default;

void TTimeSeriesWindow::SetCursorSource(std::function<std::optional<double>()> source)
{
    cursorNm_ = std::move(source);
}

void TTimeSeriesWindow::SetValueSource(ColumnValue value, const QString& name)
{
    value_ = std::move(value);
    valueName_ = name;
    ui->plotIMG->SetValueName(name);
}

void TTimeSeriesWindow::SetFileNameAsker(std::function<QString(const QString&)> ask)
{
    askFileName_ = std::move(ask);
}

void TTimeSeriesWindow::startbtnClick()
{
    // The recorder runs before the feed exists, as TakeLiveSpectrum drops spectra while it is
    // stopped.
    recorder_.Start(TickCount64());
    feed_ = std::make_unique<LiveSpectrumFeed>([this](const xdata& live, int columns) {
        TakeLiveSpectrum(live, columns);
    });
    ShowState();
}

void TTimeSeriesWindow::stopbtnClick()
{
    recorder_.Stop();
    feed_.reset();
    ShowState();
}

void TTimeSeriesWindow::TakeLiveSpectrum(const xdata& live, int columns)
{
    const std::uint64_t now = TickCount64();
    // Checked first, so that no band is worked out for a frame that comes before the next sample
    // is due.
    if (!recorder_.Due(now) || !value_)
        return;
    columns = std::min(columns, static_cast<int>(live.size()));
    // Worked out for each sample, so a change of wavelength or width during a run counts from the
    // next sample on.
    const std::vector<int> band = BandColumns([](int k) { return ColumnToNm(k); }, columns, ui->nmud->value(),
                                              ui->widthud->value());
    lastValue_ = BandMean(band, [&](int k) { return value_(live, k); });
    // Uses the same time as the check above, so a sample found due there is not refused here.
    recorder_.Offer(now, lastValue_);
    ShowState();
}

void TTimeSeriesWindow::ShowState()
{
    ui->startbtn->setEnabled(!recorder_.Running());
    ui->stopbtn->setEnabled(recorder_.Running());
    const auto& store = recorder_.Store();
    QString text = recorder_.Running() ? QStringLiteral("Running") : QStringLiteral("Stopped");
    text += QStringLiteral(", %1 samples").arg(store.SampleCount());
    // After Start the count is 0, which hides the last value of the previous run.
    if (store.SampleCount() > 0)
        text += QStringLiteral(", last ") +
                (std::isfinite(lastValue_) ? QString::fromStdString(FormatFixed(lastValue_, 2)) : QStringLiteral("-"));
    ui->valuela->setText(text);
    ui->plotIMG->update();
}

void TTimeSeriesWindow::exportbtnClick()
{
    const QString proposed = QStringLiteral("VALMO-series") +
                             QDateTime::currentDateTime().toString(QStringLiteral("_yyyy-MM-dd_HH-mm-ss")) +
                             QStringLiteral(".csv");
    const QString name = askFileName_ ? askFileName_(proposed) : QString();
    if (name.isEmpty())
        return;
    const FileWriteResult result = WriteWholeFile(name, SeriesCsv(recorder_.Store().Points()));
    if (!result.ok)
        ShowError(this, result.message);
}

void TTimeSeriesWindow::cursorbtnClick()
{
    // An unset source is treated like a graph without a cursor: the wavelength stays and a hint is
    // shown.
    const std::optional<double> nm = cursorNm_ ? cursorNm_() : std::nullopt;
    if (nm)
        ui->nmud->setValue(*nm);
    else
        ui->valuela->setText(QStringLiteral("No cursor on the graph: click the graph first"));
}
