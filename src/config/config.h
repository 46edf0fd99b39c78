#pragma once
// Configuration files: the folder, the list of saved configurations, an INI
// document that keeps what it does not understand, and the reading and
// writing of every setting the program keeps.
//
// The files are INI text: "[Section]" lines open sections, "Key=Value" lines
// set keys. Section and key names are compared without regard to ASCII case;
// values are taken as they are (no quotes, no escapes), with surrounding
// spaces removed on reading. Lines the document does not understand are kept
// byte for byte when the file is written back.
//
// No widgets here: the camera window copies its editors into a ConfigValues,
// and copies a ConfigValues read from a file back into its editors.
#include "shared/konstatyapremenne.h"

#include <QByteArray>
#include <QHash>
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
// INI document

class IniDocument {
public:
    // Parses INI text. Never fails: lines that are neither section headers
    // nor "key=value" are kept as they are.
    void parse(const QByteArray& text);
    // The document as file content ("\n" line ends).
    QByteArray serialize() const;

    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;
    // Section names in file order (the first spelling of each).
    QStringList sections() const;
    // Key names of a section in file order.
    QStringList keys(const QString& section) const;

    // Readers: the default for a missing section or key.
    QString readString(const QString& section, const QString& key, const QString& def) const;
    // A value that is not a whole decimal number in 32 bits gives the default.
    std::int32_t readInteger(const QString& section, const QString& key, std::int32_t def) const;
    // The same in 64 bits.
    std::int64_t readInt64(const QString& section, const QString& key, std::int64_t def) const;
    // True exactly when the value starts with "1"; a missing or empty value
    // gives the default.
    bool readBool(const QString& section, const QString& key, bool def) const;

    // Writers: an existing key keeps its place (and spelling) and gets the
    // new value; a new key is added after the last key of its section; a new
    // section is added at the end of the document. Line breaks in a value
    // are replaced by spaces, so a value can never start a new line.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, std::int64_t value);
    void writeBool(const QString& section, const QString& key, bool value);

    // Removes every section of that name with all its lines.
    void eraseSection(const QString& section);

private:
    struct Line {
        QByteArray raw;    // the line as read (without line end)
        bool isKey = false;
        QByteArray key;    // trimmed, as spelled in the file
        QByteArray value;  // trimmed
    };
    struct Section {
        QByteArray name;    // trimmed; empty for the lines before the first section
        bool hasHeader = false;
        QByteArray header;  // the header line as read
        std::vector<Line> lines;
        QHash<QByteArray, int> keyIndex;  // lower-case key -> first line
    };

    const Line* find(const QString& section, const QString& key) const;
    Section& sectionFor(const QString& section);
    void rebuildSectionIndex();

    std::vector<Section> sections_;
    QHash<QByteArray, int> sectionIndex_;  // lower-case name -> first section
};

// ---------------------------------------------------------------------------
// Settings kept in a configuration file

// Largest grid of the calibration window, header row included.
constexpr int CalTableMaxRows = 50;
// Largest file the reader accepts.
constexpr qint64 ConfigMaxFileSize = 32 * 1024 * 1024;


// Every setting of a configuration file. The member initialisers are the
// reader's defaults for missing or invalid keys, except FrameRate, CalTable
// and CalCurve, which keep the values they hold when the file does not set
// them.
struct ConfigValues {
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
    // [Measure]: "Average" (frames averaged: 1, 2, 4 .. 64), "SubtractDark",
    // "SaveDark" (the dark is written with the configuration), and with it
    // "DarkTaken" (UTC, ISO 8601), "DarkColumns" and one key "D<k>" per
    // column holding "blue,green,red". Read as averaging 1, nothing
    // subtracted and no dark from a file without them; the section is
    // written only when a value differs from that or the file already has it.
    std::int32_t Average = 1;
    bool SubtractDark = false;
    bool SaveDark = false;
    std::vector<double> Dark;  // blue, green, red per column; empty: none
    std::int64_t DarkTaken = 0;  // ms since the Unix epoch
};

// Largest minimum separation of peaks a file may set, in columns.
constexpr int MaxPeakSeparation = 1000;

enum class ConfigStatus {
    Ok,
    Missing,     // reader: no such file; every default applied
    Unreadable,  // the file exists but cannot be read; nothing changed
    Unwritable,  // writer: the file could not be written; it is unchanged
};

struct ConfigResult {
    ConfigStatus status = ConfigStatus::Ok;
    // For Unreadable and Unwritable: the text to show the user.
    QString message;
    // Parts of the file that were cut or ignored (shown at most as a hint).
    QStringList warnings;
    // Reader: the calibration table stopped at this row (the first row with
    // a missing key).
    int calTableStopRow = 0;
    // Reader: CalCurve was replaced from the file.
    bool calibrationRead = false;

    bool ok() const { return status == ConfigStatus::Ok || status == ConfigStatus::Missing; }
};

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

// Loads a file into a document. Missing: empty document and status Missing.
ConfigResult LoadIniFile(const QString& fileName, IniDocument& doc);
// Saves a document atomically: a temporary file in the same folder is
// written, flushed and renamed over the file, so a failure leaves the old
// file whole and reports the system's text (a full disk says so). An
// existing file keeps its mode and group (and, for root, its owner); one
// without any write permission is refused, root included. The rename gives
// the file a new inode, so other hard links keep the old content.
ConfigResult SaveIniFile(const QString& fileName, const IniDocument& doc);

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
