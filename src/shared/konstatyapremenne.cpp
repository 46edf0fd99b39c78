/*
 * Defines the state shared by the windows, with its values at program start, and converts strip
 * columns to wavelengths. Each start value stands twice, at its definition (or in its type's
 * defaults) and in ResetSharedState, so a change or a new variable has to be made in both places.
 */
#include "konstatyapremenne.h"

#include <QAction>

xdata SpectrumColumns;
xdata RelativeColumns;
std::array<xdata, HistoryCount> HistoryLines;
std::vector<double> ReferenceWave;
std::vector<std::vector<TPixel>> StripRows;
// Sized at once, so that the first 3003 columns can be indexed before any strip has been computed.
std::vector<std::int64_t> StripOffsets(StripOffsetsMinSize, 0);
TPixel NoisePixel{};

std::int32_t StripLeft = 0;
std::int32_t StripTop = 0;
std::int32_t StripWidth = 0;
std::int32_t StripHeight = 0;
std::int32_t StripType = 0;
bool FlipStrip = false;
std::int32_t LowNm = 400;
std::int32_t HighNm = 850;
std::int32_t ResolutionWidth = 1280;
std::int32_t ResolutionHeight = 720;

bool StraightenLines = false;
// Zero tilt and curvature mean that a line keeps its column in all rows.
TLineShape LineShape;

std::int32_t LevelCut = 0;
bool DetectNoise = false;
bool AggressiveFilter = false;
bool TotaliserShown = false;

double MeasuredFps = 0.0;
std::uint32_t LastFrameTick = 0;
std::uint32_t NextLiveTick = 0;
std::int32_t LiveInterval = 1000;
std::int32_t PixelCount = 0;
std::int32_t TotalBlue = 0;
std::int32_t TotalGreen = 0;
std::int32_t TotalRed = 0;
std::int32_t TotalAll = 0;
double NoiseBlue = 0.0;
double NoiseGreen = 0.0;
double NoiseRed = 0.0;

QObject* MainWindowHandle = nullptr;
QObject* CameraWindowHandle = nullptr;
QObject* TotaliserWindowHandle = nullptr;

QWidget* hlokno = nullptr;
QWidget* calokno = nullptr;
QWidget* kmokno = nullptr;
QWidget* kamLivef = nullptr;
QWidget* ttotalokno = nullptr;

bool DemoCameraEnabled = false;

MenuSwitches Menus;

bool IsChecked(const QAction* item)
{
    return item && item->isChecked();
}

double VerticalZoom = 1.0;

QString ConfigFolder;
QString DefaultConfigFile;
QString ConfigFile;
QStringList ConfigList;
std::int32_t CameraFrameRate = 10;
TSavedControls SavedControls;

std::vector<double> CalCurve(StripOffsetsMinSize, 0.0);
std::array<std::int32_t, CalPixelsSize> CalPixels{};
std::int32_t CalPointCount = 0;
std::int32_t CalFitDegree = 0;
bool CalibrationUnsaved = false;

TPeakSettings PeakSettings;
TPeaksWindowState PeaksWindowState;

double ColumnToNm(int column, bool useCalibrationCurve)
{
    if (useCalibrationCurve) {
        // The curve is bounds-checked, while the linear scale below simply extrapolates. Until a
        // calibration fills the curve, columns inside it give 0.0 as well.
        if (column < 0 || static_cast<std::size_t>(column) >= CalCurve.size())
            return 0.0;
        return CalCurve[static_cast<std::size_t>(column)];
    }
    // Before the first strip computation there are no columns; keep the scale
    // finite by treating the strip as one column wide.
    const double n = StripWidth > 0 ? StripWidth : 1;
    // The span is divided by the width, so column 0 gives LowNm and column StripWidth gives
    // HighNm. With 400 to 850 nm over 900 columns, column 450 gives 400 + 450 * 450 / 900 = 625
    // nm.
    return LowNm + column * static_cast<double>(HighNm - LowNm) / n;
}

// Reads the menu item on each call, so toggling it takes effect with the next conversion. Before
// the item is registered, the linear scale applies.
double ColumnToNm(int column)
{
    return ColumnToNm(column, IsChecked(Menus.usecalcumn));
}

// Window and menu pointers are only set to null; the objects behind them are not deleted, and
// their owners must register them again.
void ResetSharedState()
{
    SpectrumColumns.clear();
    RelativeColumns.clear();
    for (auto& h : HistoryLines)
        h.clear();
    ReferenceWave.clear();
    StripRows.clear();
    // Besides zeroing the entries, assign brings a table that had grown for a wider strip back to
    // its start size.
    StripOffsets.assign(StripOffsetsMinSize, 0);
    NoisePixel = {};
    StripLeft = StripTop = StripWidth = StripHeight = StripType = 0;
    FlipStrip = false;
    LowNm = 400;
    HighNm = 850;
    ResolutionWidth = 1280;
    ResolutionHeight = 720;
    StraightenLines = false;
    LineShape = {};
    PeakSettings = {};
    PeaksWindowState = {};
    LevelCut = 0;
    DetectNoise = AggressiveFilter = TotaliserShown = false;
    MeasuredFps = 0.0;
    LastFrameTick = NextLiveTick = 0;
    LiveInterval = 1000;
    PixelCount = TotalBlue = TotalGreen = TotalRed = TotalAll = 0;
    NoiseBlue = NoiseGreen = NoiseRed = 0.0;
    MainWindowHandle = CameraWindowHandle = TotaliserWindowHandle = nullptr;
    hlokno = calokno = kmokno = kamLivef = ttotalokno = nullptr;
    DemoCameraEnabled = false;
    Menus = MenuSwitches{};
    VerticalZoom = 1.0;
    ConfigFolder.clear();
    DefaultConfigFile.clear();
    ConfigFile.clear();
    ConfigList.clear();
    CameraFrameRate = 10;
    SavedControls = TSavedControls{};
    CalCurve.assign(StripOffsetsMinSize, 0.0);
    CalPixels = {};
    CalPointCount = 0;
    CalFitDegree = 0;
    CalibrationUnsaved = false;
}
