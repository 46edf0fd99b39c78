// The self-describing CSV export of the File menu and the time-series window
// of the Measurement menu.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "calibration/calibration.h"
#include "export/csvexport.h"
#include "exportdialog.h"
#include "export/exportlogic.h"
#include "history.h"
#include "measure/measure.h"
#include "series/timeseries.h"
#include "shared/dialogs.h"
#include "shared/rounding.h"

#include <cmath>

using namespace valmo;

namespace {

// The calibration in use and its points with their distance from the curve.
void DescribeCalibration(const Tcalokno* calibration, bool useCurve, CsvMetadataInput& m)
{
    // The linear case needs only LowNm and HighNm, so it returns before the calibration window is
    // looked at and leaves calibrationPoints as it came in.
    if (!useCurve) {
        m.calibrationMode = QStringLiteral("linear %1-%2 nm").arg(LowNm).arg(HighNm);
        return;
    }
    const CurveSettings settings = CurrentCurveSettings();
    // Filled before the switch because the least squares case counts these points. A null window
    // or one that shows its sample hint adds none, so sample rows are not exported as the user's
    // own points.
    if (calibration && !calibration->ShowsSampleHint())
        m.calibrationPoints = CalibrationPoints(calibration->GridRows(), CalCurve);
    switch (settings.mode) {
    case CurveMode::Straight: m.calibrationMode = QStringLiteral("curve, straight between points"); break;
    case CurveMode::Smooth: m.calibrationMode = QStringLiteral("curve, smooth between points"); break;
    case CurveMode::LeastSquares: {
        // A degree of zero or less means that the degree follows from the number of points. With
        // degree 0 and five points the text gets DefaultFitDegree(5); with degree 3 it gets 3,
        // whatever the number of points.
        const int degree = settings.degree > 0 ? settings.degree
                                               : DefaultFitDegree(static_cast<int>(m.calibrationPoints.size()));
        m.calibrationMode = QStringLiteral("curve, least squares of degree %1").arg(degree);
        break;
    }
    }
}

}  // namespace

void Thlokno::ConnectMeasureMenus()
{
    connect(ui->savecsvmn, &QAction::triggered, this, &Thlokno::savecsvmnClick);
    connect(ui->timeseriesmn, &QAction::triggered, this, &Thlokno::timeseriesmnClick);
}

void Thlokno::savecsvmnClick()
{
    const QString name = AskExportFileName(this, QStringLiteral("Save Spectrum as CSV ..."),
                                           QStringLiteral("CSV files (*.csv);;all files (*)"), QStringLiteral(".csv"));
    if (!name.isEmpty())
        SaveSpectrumCsv(name);
}

// Works in two stages: the settings go into m, which BuildCsvMetadata turns into the header, then
// the column data go into in, and SpectrumCsv makes one text of both. The file is written in a
// single call at the end.
void Thlokno::SaveSpectrumCsv(const QString& fileName)
{
    SetStatusText(QStringLiteral("Creating CSV file: ") + fileName, true);
    // Both switches are read once here, so the header, the wavelengths and the choice of
    // saturation data follow the same state.
    const bool frozen = IsChecked(ui->freezemn);
    const bool useCurve = IsChecked(ui->usecalcumn);

    CsvMetadataInput m;
    m.version = QStringLiteral(VALMO_VERSION);
    m.taken = QDateTime::currentDateTime();
    m.device = ui->camnamemn->text();
    m.resolutionWidth = ResolutionWidth;
    m.resolutionHeight = ResolutionHeight;
    m.stripLeft = StripLeft;
    m.stripTop = StripTop;
    m.stripWidth = StripWidth;
    m.stripHeight = StripHeight;
    m.stripType = StripType;
    m.flip = FlipStrip;
    DescribeCalibration(calibrationWindow_.get(), useCurve, m);
    m.controls = SetControlValues(SavedControls);
    // One snapshot supplies the averaging, the times and the dark, reference, T and A waves below,
    // so the header describes the same data that the columns hold.
    const MeasureSnapshot measured = CurrentMeasureSnapshot(SpectrumColumns, StripWidth);
    m.averaging = measured.average;
    // A time of 0 means that no dark was taken; darkTaken then stays unset instead of giving a
    // date in 1970.
    if (measured.darkTaken != 0)
        m.darkTaken = QDateTime::fromMSecsSinceEpoch(measured.darkTaken);
    // Without a time in the snapshot this falls back to the one FillReference noted, which may be
    // unset too.
    m.referenceTaken = measured.referenceTaken != 0
                           ? std::optional<QDateTime>(QDateTime::fromMSecsSinceEpoch(measured.referenceTaken))
                           : referenceTaken_;
    // The first checked item wins, so the ratio views come before relative and double size. The
    // click handlers uncheck the competing items, and "normal" is what remains when none is
    // checked.
    m.view = IsChecked(ui->transmittancemn) ? QStringLiteral("transmittance")
             : IsChecked(ui->absorbancemn)  ? QStringLiteral("absorbance")
             : IsChecked(ui->relativemn)    ? QStringLiteral("relative")
             : IsChecked(ui->DoubleMN)      ? QStringLiteral("double size")
                                            : QStringLiteral("normal");
    m.display = frozen ? QStringLiteral("frozen, history line %1").arg(HistoryIndex) : QStringLiteral("live");

    SpectrumCsvInput in;
    in.metadata = BuildCsvMetadata(m);
    in.columnCount = StripWidth;
    // Only the address is handed over, so SpectrumColumns must stay unchanged until SpectrumCsv
    // has run further down.
    in.columns = &SpectrumColumns;
    // Passes on the same useCurve that DescribeCalibration got, so the nm values match the
    // calibration named in the header.
    in.nm = [useCurve](int column) { return ColumnToNm(column, useCurve); };
    // The stored strip is that of the newest frame: it tells the spectrum on
    // show only while that is the newest one.
    if (!frozen || HistoryIndex == 0)
        in.saturated = SaturatedColumns(StripRows, StripHeight, StripWidth);
    // Dark and reference as the mean of their channels, T and A of the sum of
    // the three channels, each where it exists.
    const auto meanOf = [](const xdata& wave) {
        std::vector<double> out;
        out.reserve(wave.size());
        for (const TSpectrumColumn& c : wave)
            out.push_back(c[Mean]);
        return out;
    };
    in.dark = meanOf(measured.dark);
    in.transmittance = meanOf(measured.transmittance);
    in.absorbance = meanOf(measured.absorbance);
    // The snapshot's reference is preferred because it keeps the channels in full precision, while
    // ReferenceWave holds one channel rounded to whole numbers. The fallback copies no more than
    // the strip is wide: a width of 640 takes 640 values, a negative width takes none.
    if (!measured.reference.empty())
        in.reference = meanOf(measured.reference);
    else if (referenceTaken_)
        in.reference.assign(ReferenceWave.begin(),
                            ReferenceWave.begin() + std::min<std::ptrdiff_t>(std::max(StripWidth, 0),
                                                                             static_cast<std::ptrdiff_t>(ReferenceWave.size())));
    const FileWriteResult result = WriteWholeFile(fileName, SpectrumCsv(in));
    if (!result.ok)
        ShowError(this, result.message);
}

// Gives the wavelength under the cursor, or nothing when there is no cursor or no strip. The
// time-series window calls it through the source set in TimeSeriesWindow.
std::optional<double> Thlokno::CursorNm() const
{
    // A negative CursorX means no cursor. The width test also keeps the bounds of the clamp below
    // in order, as std::clamp is undefined when the upper one is smaller.
    if (CursorX < 0 || StripWidth < 1)
        return std::nullopt;
    int column = CursorX - GraphLeft;
    // In double size one spectrum column takes two bitmap columns: a cursor 100 to the right of
    // GraphLeft stands on column 50.
    if (IsChecked(ui->DoubleMN))
        column = Round((CursorX - GraphLeft) * 0.5);
    // Keys and wheel can move the cursor left of the graph; an offset of -2 is then read as column
    // 0.
    return ColumnToNm(std::clamp(column, 0, StripWidth));
}

// Builds the window on first use and returns the same one afterwards. The main window keeps
// ownership; callers must not delete the pointer.
TTimeSeriesWindow* Thlokno::TimeSeriesWindow()
{
    if (!timeSeriesWindow_) {
        timeSeriesWindow_ = std::make_unique<TTimeSeriesWindow>();
        // Without this an open series window would keep the program running after the main window
        // is closed.
        timeSeriesWindow_->setAttribute(Qt::WA_QuitOnClose, false);
        timeSeriesWindow_->SetCursorSource([this] { return CursorNm(); });
        // Must come after the window is stored in timeSeriesWindow_, because SyncSeriesValue
        // returns at once while that is null.
        SyncSeriesValue();
        timeSeriesWindow_->SetFileNameAsker([this](const QString& proposed) {
            return AskExportFileName(timeSeriesWindow_.get(), QStringLiteral("Save time series as CSV ..."),
                                     QStringLiteral("CSV files (*.csv);;all files (*)"), QStringLiteral(".csv"),
                                     proposed);
        });
    }
    return timeSeriesWindow_.get();
}

void Thlokno::SyncSeriesValue()
{
    // The series records what the graph shows: T or A in the ratio views,
    // the intensity otherwise.
    if (!timeSeriesWindow_)
        return;
    if (RatioViewShown()) {
        // Captured by value, so the source keeps the view of this moment and SyncSeriesValue has
        // to run again when the view changes, as ratioViewClick does.
        const bool absorbance = IsChecked(ui->absorbancemn);
        timeSeriesWindow_->SetValueSource(
            [absorbance](const xdata& live, int column) { return ColumnRatio(live, StripWidth, column, absorbance); },
            absorbance ? QStringLiteral("absorbance") : QStringLiteral("transmittance %"));
    } else {
        timeSeriesWindow_->SetValueSource(IntensityValue(), QStringLiteral("intensity"));
    }
}

void Thlokno::timeseriesmnClick()
{
    TTimeSeriesWindow* w = TimeSeriesWindow();
    w->show();
    w->raise();
}
