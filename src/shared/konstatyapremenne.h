#pragma once
// The program-wide spectrum state shared by all windows. Everything here is
// read and written on the GUI thread only: the capture thread hands each frame
// over synchronously, so no lock is needed.
#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

class QAction;

// ---------------------------------------------------------------------------
// Spectrum entries

// One strip column: seven intensities on the 0..255 channel scale, indexed by
// wave number.
using TSpectrumColumn = std::array<double, 7>;
using xdata = std::vector<TSpectrumColumn>;

constexpr int Blue = 0;
constexpr int Green = 1;
constexpr int Red = 2;
constexpr int Mean = 3;
constexpr int Max = 4;
constexpr int Filtered = 5;
constexpr int Peak = 6;

// One frame pixel as it came from the camera: blue, green, red.
using TPixel = std::array<std::uint8_t, 3>;

constexpr int HistoryCount = 51;          // HistoryLines[0..50]
constexpr int StripOffsetsMinSize = 3003;  // StripOffsets and CalCurve hold at least this
constexpr int StripMaxHeight = 50;

// ---------------------------------------------------------------------------
// Spectrum arrays (sized StripWidth + 1 by the strip computation)

extern xdata SpectrumColumns;
extern xdata RelativeColumns;
extern std::array<xdata, HistoryCount> HistoryLines;
extern std::vector<double> ReferenceWave;
// StripHeight + 1 rows of StripWidth + 1 pixels.
extern std::vector<std::vector<TPixel>> StripRows;
// Byte offset in the frame of the pixel sampled by the line strip types for
// each strip column. Holds max(3003, StripWidth) entries.
extern std::vector<std::int64_t> StripOffsets;
extern TPixel NoisePixel;

// ---------------------------------------------------------------------------
// Strip geometry and scale

extern std::int32_t StripLeft;
extern std::int32_t StripTop;
extern std::int32_t StripWidth;
extern std::int32_t StripHeight;
extern std::int32_t StripType;  // 0 Strip, 1 Line Up, 2 Line Down
extern bool FlipStrip;
extern std::int32_t LowNm;
extern std::int32_t HighNm;
extern std::int32_t ResolutionWidth;   // 1280
extern std::int32_t ResolutionHeight;  // 720

// ---------------------------------------------------------------------------
// Straightened strip: the lines' shape and whether the "Strip" rows are summed
// along it

// How the spectrum's lines run through the strip rows. A line crossing the
// strip's middle row at column x lies, v rows below that row (v negative
// above it), at column x + tan(TiltDegrees) * v + Curvature * v * v. Tilt is
// counter-clockwise on the screen (a spectrum rising to the right); the smile
// at the ends of a strip of h rows is Curvature * ((h - 1) / 2)^2 columns.
struct TLineShape {
    double TiltDegrees = 0.0;
    double Curvature = 0.0;  // columns per row squared
    bool operator==(const TLineShape&) const = default;
};

// When set, the frame handler sums every row of a "Strip" strip shifted back
// along LineShape, so that each line stays as narrow as in one row; when
// clear, the rows are summed as they are.
extern bool StraightenLines;
extern TLineShape LineShape;

// ---------------------------------------------------------------------------
// Processing switches

extern std::int32_t LevelCut;
extern bool DetectNoise;
extern bool AggressiveFilter;
extern bool TotaliserShown;

// ---------------------------------------------------------------------------
// Per-frame results

extern double MeasuredFps;
extern std::uint32_t LastFrameTick;
extern std::uint32_t NextLiveTick;
extern std::int32_t LiveInterval;  // 1000 until program start sets it to 0
extern std::int32_t PixelCount;
extern std::int32_t TotalBlue;
extern std::int32_t TotalGreen;
extern std::int32_t TotalRed;
extern std::int32_t TotalAll;
extern double NoiseBlue;
extern double NoiseGreen;
extern double NoiseRed;

// ---------------------------------------------------------------------------
// Window handles: the receivers of the posted window messages. Null swallows.

extern QObject* MainWindowHandle;
extern QObject* CameraWindowHandle;
extern QObject* TotaliserWindowHandle;

// The window instances, set when each window is created (null before).
// Used only to reach another window's controls by object name
// (findChild), never to call into another window's class.
class QWidget;
extern QWidget* hlokno;      // main window
extern QWidget* calokno;     // calibration window
extern QWidget* kmokno;      // camera settings window
extern QWidget* kamLivef;    // live camera window
extern QWidget* ttotalokno;  // totaliser window

// Start-up options.
extern bool DemoCameraEnabled;  // --demo: offer the simulated camera

// ---------------------------------------------------------------------------
// Menu switches read across windows. Each window registers its own items when
// it is created; an unregistered item counts as unchecked.

struct MenuSwitches {
    // Main window
    QAction* freezemn = nullptr;
    QAction* horfiltermn = nullptr;
    QAction* peakdetectmn = nullptr;
    QAction* previewstripmn = nullptr;
    QAction* usecalcumn = nullptr;
    QAction* relativemn = nullptr;
    QAction* DoubleMN = nullptr;
    // Camera window
    QAction* livevideowindmn = nullptr;
    QAction* autoconnectmn = nullptr;
    // Calibration window
    QAction* smoothmn = nullptr;
    QAction* leastsquaresmn = nullptr;  // "Least-squares fit"
};
extern MenuSwitches Menus;

// True when the item exists and is checked.
bool IsChecked(const QAction* item);

// ---------------------------------------------------------------------------
// Graph view

extern double VerticalZoom;

// ---------------------------------------------------------------------------
// Configuration paths and saved camera controls

extern QString ConfigFolder;
extern QString DefaultConfigFile;
extern QString ConfigFile;
extern QStringList ConfigList;
extern std::int32_t CameraFrameRate;  // 10

constexpr std::int32_t ControlNotSet = -1000000000;
// A saved control counts as set above this.
constexpr std::int32_t ControlSetThreshold = -1000000;

struct TSavedControls {
    std::int32_t Brightness = ControlNotSet;
    std::int32_t Contrast = ControlNotSet;
    std::int32_t Saturation = ControlNotSet;
    std::int32_t Hue = ControlNotSet;
    std::int32_t WhiteAuto = ControlNotSet;
    std::int32_t Gamma = ControlNotSet;
    std::int32_t GainAuto = ControlNotSet;
    std::int32_t Gain = ControlNotSet;
    std::int32_t HFlip = ControlNotSet;
    std::int32_t PowerLineFrequency = ControlNotSet;
    std::int32_t White = ControlNotSet;
    std::int32_t Sharpness = ControlNotSet;
    std::int32_t BackLight = ControlNotSet;
    std::int32_t ExposureAuto = ControlNotSet;
    std::int32_t Exposure = ControlNotSet;
    std::int32_t ExposurePriority = ControlNotSet;
};
extern TSavedControls SavedControls;

inline bool ControlIsSet(std::int32_t v) { return v > ControlSetThreshold; }

// ---------------------------------------------------------------------------
// Calibration table and curve

// One row of the calibration grid below its header: the "pixel" and the "nm"
// cell, as typed.
struct CalTableRow {
    QString pixel;
    QString nm;
    bool operator==(const CalTableRow&) const = default;
};

constexpr int CalPixelsSize = 53;
// One wavelength per strip column; holds max(3003, StripWidth + 3) entries.
extern std::vector<double> CalCurve;
// Pixel of each calibration point at index 1..CalPointCount; index 0 unused.
extern std::array<std::int32_t, CalPixelsSize> CalPixels;
extern std::int32_t CalPointCount;
// Degree of the least-squares fit: 1..3, or 0 for the default rule (2 with
// three or four points, 3 with more).
extern std::int32_t CalFitDegree;
// A calibration was generated, or a calibration setting changed, since the
// configuration was last read or saved.
extern bool CalibrationUnsaved;

// ---------------------------------------------------------------------------
// Wavelength scale

// Wavelength in nm of strip column `column`: the calibration curve when
// "Use calibration curve" is checked, else the linear LowNm..HighNm scale.
double ColumnToNm(int column);
// The same with the switch given explicitly.
double ColumnToNm(int column, bool useCalibrationCurve);

// ---------------------------------------------------------------------------
// Peak detection settings and the Peaks window, kept with the configuration

struct TPeakSettings {
    // Smallest prominence a peak needs, in percent of full scale (255);
    // 0 switches the test off.
    double MinProminence = 0.0;
    // Smallest distance between two peaks in columns (the higher one stays);
    // 0 switches the test off.
    std::int32_t MinSeparation = 0;
    // Detect on the unsmoothed Max wave instead of the peak wave, so lines a
    // few columns apart are told apart.
    bool Fine = false;
    bool operator==(const TPeakSettings&) const = default;
};
extern TPeakSettings PeakSettings;

// Where the Peaks window was and how its table was sorted.
struct TPeaksWindowState {
    bool Placed = false;  // the geometry below is known
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool Visible = false;
    std::int32_t SortColumn = -1;  // -1: in column order
    bool SortDescending = false;
    bool operator==(const TPeaksWindowState&) const = default;
};
extern TPeaksWindowState PeaksWindowState;

// Resets every value above to its start-of-program state (for tests).
void ResetSharedState();
