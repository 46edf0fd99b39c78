#pragma once
// Configuration files: the folder, the list of saved configurations, and the
// reading and writing of every setting the program keeps (config/ini.h holds
// the INI document and the safe file writing underneath).
//
// No widgets here: the camera window copies its editors into a ConfigValues,
// and copies a ConfigValues read from a file back into its editors.
#include "config/configmeasure.h"
#include "config/ini.h"
#include "shared/konstatyapremenne.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------
// Folder and list of saved configurations

// Sets ConfigFolder (home + ".config/corvanta/valmo", created with its
// parents; a failure is not reported here), DefaultConfigFile
// (ConfigFolder + "/Default.valmo"), ConfigFile := DefaultConfigFile,
// VerticalZoom := 1.0 and CameraFrameRate := 10.
// `home` is the home folder; a trailing "/" is added when missing. An empty
// home falls back to the temporary folder (TEMP, TMP, TMPDIR, else "/tmp/").
void InitConfigPaths(const QString& home);
// The same with the HOME environment variable.
void InitConfigPaths();

// Refills ConfigList with the full paths of the "*.cfg" files of
// ConfigFolder (not descending into sub-folders), sorted case-insensitively.
// When the folder cannot be listed ConfigList is left empty and false is
// returned; nothing is shown.
bool ListSavedConfigs();

// ---------------------------------------------------------------------------
// Settings kept in a configuration file

// Largest grid of the calibration window, header row included.
constexpr int CalTableMaxRows = 50;



// Every setting of a configuration file. The member initialisers are the
// reader's defaults for missing or invalid keys, except FrameRate, CalTable
// and CalCurve, which keep the values they hold when the file does not set
// them.
struct ConfigValues : MeasureConfigValues {
    // [Strip]: Top, Left, Width, Height are the positions of the camera
    // window's topud, leftud, widthud and heightud; the window limits them to
    // its editors' ranges when it applies them.
    std::int32_t Top = 236;
    std::int32_t Left = 219;
    std::int32_t Width = 717;
    std::int32_t Height = 5;
    std::int32_t LowNm = 401;   // "Low_nm"
    std::int32_t HighNm = 851;  // "High_nm"
    std::int32_t StripType = 0; // "Type": 0 Strip, 1 Line Up, 2 Line Down
    bool DetectNoise = false;
    bool Flip = false;
    bool Visible = true;        // main window's previewstripmn
    // [Program]
    bool AutoConnect = false;   // camera window's autoconnectmn
    double VerticalZoom = 1.0;  // stored as zoom x 1000
    // [Camera]
    QString Resolution;         // text of ResolCB
    QString Name;               // text of DevCB
    bool UseCalCurve = false;   // main window's usecalcumn
    std::int32_t LevelCut = -1;
    std::int32_t FrameRate = 10;  // "Framerate" (CameraFrameRate)
    TSavedControls Controls;      // the sixteen control keys
    // [CalTable]: the calibration grid without its header row, so the
    // grid's row count is CalTable.size() + 1.
    std::vector<CalTableRow> CalTable;
    // [Calibration]: one wavelength per strip column, stored x 1000000.
    std::vector<double> CalCurve;
    // [CalFit]: the least-squares mode of the calibration window and its
    // degree (0 for the default rule). Read as off / 0 from a file without
    // them; written only when the mode is on or the file already has them.
    bool LeastSquares = false;
    std::int32_t FitDegree = 0;
    // Writer only: columns 0..StripWidth of CalCurve are written.
    std::int32_t StripWidth = 0;
    // [Peaks]: detection settings ("MinProminence" in percent of full scale,
    // "MinSeparation" in columns, "Fine") and the Peaks window ("WindowLeft",
    // "WindowTop", "WindowWidth", "WindowHeight", "WindowVisible",
    // "SortColumn", "SortDescending"). Missing keys read as the defaults.
    TPeakSettings Peaks;
    TPeaksWindowState PeaksWindow;
    // [Measure]: the members of MeasureConfigValues (config/configmeasure.h).
};

// Largest minimum separation of peaks a file may set, in columns.
constexpr int MaxPeakSeparation = 1000;

// Reads the settings of an INI document into `values`. On entry `values`
// holds the current state: FrameRate, CalTable and CalCurve are only changed
// by keys the document has. The calibration curve is read for columns 0 to
// Width (the widthud position, limited to 1..widthLimit, widthud's maximum)
// and never past CalCurve's entries (at least 3003). At most
// CalTableMaxRows - 1 table rows are kept; more give a warning.
void ReadConfigValues(const IniDocument& doc, ConfigValues& values, ConfigResult& result, int widthLimit = 2000);
// Writes the settings into an INI document, in the order a new file has
// them, leaving every other section and key as it is.
void WriteConfigValues(IniDocument& doc, const ConfigValues& values);

// Reads a configuration file into `values` (see ReadConfigValues). A missing
// file reads as an empty one (status Missing, every default applied); an
// unreadable one changes nothing and reports status Unreadable.
ConfigResult ReadConfigFile(const QString& fileName, ConfigValues& values, int widthLimit = 2000);
// The text that tells the user a file was not taken as written: its name and
// the reader's warnings, one a line.
QString ConfigWarningsText(const QString& fileName, const QStringList& warnings);
// Writes the settings into a configuration file, keeping everything of an
// existing file that is not written here. An existing file that cannot be
// read is not touched (status Unreadable).
ConfigResult WriteConfigFile(const QString& fileName, const ConfigValues& values);

// ---------------------------------------------------------------------------
// Shared program state <-> ConfigValues

// The settings held in shared state: LowNm, HighNm, StripType, DetectNoise,
// FlipStrip, the menu switches previewstripmn, autoconnectmn, usecalcumn and
// leastsquaresmn (through Menus), CalFitDegree, VerticalZoom, LevelCut, CameraFrameRate,
// SavedControls, CalCurve, StripWidth, PeakSettings and PeaksWindowState. The editor
// positions (Top, Left, Width, Height),
// Resolution, Name and CalTable are left at their defaults for the windows
// to fill.
ConfigValues CurrentConfigValues();
// Applies the settings that live in shared state (the same list; menu items
// that are not registered are skipped) and asks the main window to bring the
// Peaks window in line (MSG_MAIN_VIEW VIEW_PEAK_SETTINGS). Editor positions, Resolution, Name
// and CalTable are for the windows to apply.
void ApplyConfigValues(const ConfigValues& values);
