/*
 * Moves the program's settings between shared state, a ConfigValues and INI files, and works out
 * where those files live. On loading, ReadConfigFile fills an IniDocument and hands it to
 * ReadConfigValues, and ApplyConfigValues puts such a set of values into the shared variables and
 * menu items. On saving, CurrentConfigValues collects the shared state, and WriteConfigFile merges
 * a set of values into the document loaded from the old file. InitConfigPaths has to run before
 * ListSavedConfigs, which looks in the folder it sets. Many key names are literals spelled once in
 * a reader and once in a writer, and the two must stay equal.
 */
#include "config/config.h"

#include "config/configmeasure.h"
#include "measure/measure.h"
#include "shared/format.h"
#include "shared/messages.h"
#include "shared/rounding.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cmath>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The sixteen control keys in the order they are written and read.
struct ControlKey {
    const char* key;
    // The member pointer lets the reader and the writer run the same loop over the table, so a
    // control added to the table is both loaded and stored.
    std::int32_t TSavedControls::*member;
};
// A new file gets the keys in this order, because IniDocument puts a new key after the last one of
// its section. Keys that a file already has keep their place.
const ControlKey ControlKeys[] = {
    {"ExposureAuto", &TSavedControls::ExposureAuto},
    {"GainAuto", &TSavedControls::GainAuto},
    {"WhiteAuto", &TSavedControls::WhiteAuto},
    {"ExposurePriority", &TSavedControls::ExposurePriority},
    {"Exposure", &TSavedControls::Exposure},
    {"Gain", &TSavedControls::Gain},
    {"Brightness", &TSavedControls::Brightness},
    {"Contrast", &TSavedControls::Contrast},
    {"Saturation", &TSavedControls::Saturation},
    {"Hue", &TSavedControls::Hue},
    {"Gamma", &TSavedControls::Gamma},
    {"White", &TSavedControls::White},
    {"Sharpness", &TSavedControls::Sharpness},
    {"BackLight", &TSavedControls::BackLight},
    {"PowerLineFrequency", &TSavedControls::PowerLineFrequency},
    {"HFlip", &TSavedControls::HFlip},
};

// Section names as they stand in the files. A changed spelling would make the settings of existing
// files read as missing; a change of case would not, since IniDocument compares names in lower
// case.
const QString Strip = QStringLiteral("Strip");
const QString Program = QStringLiteral("Program");
const QString Camera = QStringLiteral("Camera");
const QString CalTableSection = QStringLiteral("CalTable");
const QString Calibration = QStringLiteral("Calibration");
const QString PeaksSection = QStringLiteral("Peaks");
const QString CalFit = QStringLiteral("CalFit");
// Numbered key names, such as PX3 and NM3. The PX prefix serves two sections with different
// counting: rows of [CalTable] start at 1, columns of [Calibration] at 0.
QString Px(std::int64_t n) { return QStringLiteral("PX") + QString::number(n); }
QString Nm(std::int64_t n) { return QStringLiteral("NM") + QString::number(n); }

// CalCurve entries the reader may fill: at least the program's 3003.
constexpr std::size_t CalCurveMinEntries = StripOffsetsMinSize;

// [Calibration] key that the writer adds beside a curve: the number of
// columns written. It marks the section as a curve whatever the table's
// length, so save after save keeps the curve loading.
const QString CurveColumnsKey = QStringLiteral("Columns");

}  // namespace

// ---------------------------------------------------------------------------
// Folder and list

void InitConfigPaths(const QString& home)
{
    // qgetenv gives empty text for an unset variable, so the loop passes over unset and empty ones
    // alike and stops at the first that holds something.
    QString base = home;
    if (base.isEmpty()) {
        for (const char* var : {"TEMP", "TMP", "TMPDIR"}) {
            base = QString::fromLocal8Bit(qgetenv(var));
            if (!base.isEmpty())
                break;
        }
        if (base.isEmpty())
            base = QStringLiteral("/tmp/");
    }
    // "/home/u" becomes "/home/u/"; without the slash the last folder name and ".config" would run
    // together.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    ConfigFolder = base + QStringLiteral(".config/corvanta/valmo");
    QDir().mkpath(ConfigFolder);
    DefaultConfigFile = ConfigFolder + QStringLiteral("/Default.valmo");
    ConfigFile = DefaultConfigFile;
    VerticalZoom = 1.0;
    CameraFrameRate = 10;
}

// An unset HOME arrives as an empty string and so takes the temporary-folder fallback of the other
// overload.
void InitConfigPaths() { InitConfigPaths(QString::fromLocal8Bit(qgetenv("HOME"))); }

bool ListSavedConfigs()
{
    // Cleared before the checks, so a failed call does not leave the list of an earlier one
    // behind.
    ConfigList.clear();
    QDir dir(ConfigFolder);
    // The empty path needs its own test: QDir takes it as the current directory, which could pass
    // the other two checks and list unrelated files.
    if (ConfigFolder.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    // Hidden lets in names that begin with a dot, and CaseSensitive holds the pattern to a
    // lower-case "cfg". The order does not matter here because the list is sorted below.
    const QStringList names = dir.entryList({QStringLiteral("*.cfg")},
                                            QDir::Files | QDir::Hidden | QDir::CaseSensitive, QDir::NoSort);
    for (const QString& name : names)
        ConfigList.append(ConfigFolder + QLatin1Char('/') + name);
    // Names that differ only in case compare equal at first, so the plain comparison breaks the
    // tie and puts "A.cfg" before "a.cfg". The order therefore does not depend on how the folder
    // returned the names.
    std::sort(ConfigList.begin(), ConfigList.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return true;
}

// ---------------------------------------------------------------------------
// Settings

namespace {

// Section "Peaks": detection settings and the Peaks window. Every key is
// optional; a file without them detects and shows peaks as before.
void ReadPeakValues(const IniDocument& doc, ConfigValues& v)
{
    // Starting from the defaults means that a value rejected below leaves the default, not
    // whatever v held on entry.
    const TPeakSettings defaults;
    v.Peaks = defaults;
    double prominence = 0.0;
    const std::string text = doc.readString(PeaksSection, QStringLiteral("MinProminence"), QString()).toStdString();
    // A number outside 0 to 100 is dropped, not clamped: 150 gives the default, not 100. A NaN
    // would fail the comparisons and be dropped as well.
    if (valmo::TryStrToFloat(text, prominence) && prominence >= 0.0 && prominence <= 100.0)
        v.Peaks.MinProminence = prominence;
    // This one is clamped instead: -5 becomes 0 and 5000 becomes 1000. Text that is no integer
    // gives the default.
    v.Peaks.MinSeparation =
        std::clamp(doc.readInteger(PeaksSection, QStringLiteral("MinSeparation"), defaults.MinSeparation), 0,
                   MaxPeakSeparation);
    v.Peaks.Fine = doc.readBool(PeaksSection, QStringLiteral("Fine"), defaults.Fine);

    TPeaksWindowState w;
    const QString geometry[] = {QStringLiteral("WindowLeft"), QStringLiteral("WindowTop"),
                                QStringLiteral("WindowWidth"), QStringLiteral("WindowHeight")};
    // A position counts only when all four keys are there; with three of them the window stays
    // unplaced and none is read. The test is for presence alone, so a key whose text is no integer
    // still counts and reads as 0.
    w.Placed = std::all_of(std::begin(geometry), std::end(geometry),
                           [&](const QString& key) { return doc.valueExists(PeaksSection, key); });
    if (w.Placed) {
        w.Left = doc.readInteger(PeaksSection, geometry[0], 0);
        w.Top = doc.readInteger(PeaksSection, geometry[1], 0);
        // Only the size is limited. Left and Top are taken as they stand, so negative positions
        // pass.
        w.Width = std::clamp(doc.readInteger(PeaksSection, geometry[2], 0), 0, 10000);
        w.Height = std::clamp(doc.readInteger(PeaksSection, geometry[3], 0), 0, 10000);
    }
    w.Visible = doc.readBool(PeaksSection, QStringLiteral("WindowVisible"), false);
    w.SortColumn = std::clamp(doc.readInteger(PeaksSection, QStringLiteral("SortColumn"), -1), -1, 5);
    w.SortDescending = doc.readBool(PeaksSection, QStringLiteral("SortDescending"), false);
    v.PeaksWindow = w;
}

// Written when anything differs from the defaults, or over an earlier
// section, so a file never gains the section for nothing.
void WritePeakValues(IniDocument& doc, const ConfigValues& v)
{
    // Skipping is harmless for the detection settings: without the section, ReadPeakValues gives
    // back the same default-constructed TPeakSettings that is compared with here.
    if (!doc.sectionExists(PeaksSection) && v.Peaks == TPeakSettings{} && v.PeaksWindow == TPeaksWindowState{})
        return;
    doc.writeString(PeaksSection, QStringLiteral("MinProminence"),
                    QString::fromStdString(valmo::FormatGeneral(v.Peaks.MinProminence)));
    doc.writeInteger(PeaksSection, QStringLiteral("MinSeparation"), v.Peaks.MinSeparation);
    doc.writeBool(PeaksSection, QStringLiteral("Fine"), v.Peaks.Fine);
    const TPeaksWindowState& w = v.PeaksWindow;
    // The four keys are written together, since the reader accepts a position only when it finds
    // all of them.
    if (w.Placed) {
        doc.writeInteger(PeaksSection, QStringLiteral("WindowLeft"), w.Left);
        doc.writeInteger(PeaksSection, QStringLiteral("WindowTop"), w.Top);
        doc.writeInteger(PeaksSection, QStringLiteral("WindowWidth"), w.Width);
        doc.writeInteger(PeaksSection, QStringLiteral("WindowHeight"), w.Height);
    }
    doc.writeBool(PeaksSection, QStringLiteral("WindowVisible"), w.Visible);
    doc.writeInteger(PeaksSection, QStringLiteral("SortColumn"), w.SortColumn);
    doc.writeBool(PeaksSection, QStringLiteral("SortDescending"), w.SortDescending);
}

}  // namespace

// The order of the steps matters. The strip width has to be known before the curve is read, as it
// sets the last column, and the table has to be read before the curve, as the row where it stops
// can decide whether there is a curve. Problems that are worth telling the user go into
// result.warnings; other bad values are replaced silently.
void ReadConfigValues(const IniDocument& doc, ConfigValues& v, ConfigResult& result, int widthLimit)
{
    const ConfigValues defaults;

    v.Top = doc.readInteger(Strip, QStringLiteral("Top"), defaults.Top);
    v.Left = doc.readInteger(Strip, QStringLiteral("Left"), defaults.Left);
    v.Width = doc.readInteger(Strip, QStringLiteral("Width"), defaults.Width);
    v.Height = doc.readInteger(Strip, QStringLiteral("Height"), defaults.Height);
    v.LowNm = doc.readInteger(Strip, QStringLiteral("Low_nm"), defaults.LowNm);
    v.HighNm = doc.readInteger(Strip, QStringLiteral("High_nm"), defaults.HighNm);
    v.StripType = doc.readInteger(Strip, QStringLiteral("Type"), defaults.StripType);
    // An unknown type is replaced and reported, so a 7 in the file becomes 0 with a warning that
    // names the 7.
    if (v.StripType < 0 || v.StripType > 2) {
        result.warnings.append(QStringLiteral("Unknown strip type ") + QString::number(v.StripType) +
                               QStringLiteral(" replaced by 0."));
        v.StripType = 0;
    }
    v.DetectNoise = doc.readBool(Strip, QStringLiteral("DetectNoise"), defaults.DetectNoise);
    v.Flip = doc.readBool(Strip, QStringLiteral("Flip"), defaults.Flip);
    v.Visible = doc.readBool(Strip, QStringLiteral("Visible"), defaults.Visible);

    v.AutoConnect = doc.readBool(Program, QStringLiteral("AutoConnect"), defaults.AutoConnect);
    // Stored as whole thousandths: 1500 in the file gives a zoom of 1.5, and a missing or
    // unreadable key gives 1000, which is 1.0.
    v.VerticalZoom = doc.readInteger(Program, QStringLiteral("VerticalZoom"), 1000) * 0.001;

    v.Resolution = doc.readString(Camera, QStringLiteral("Resolution"), QString());
    v.Name = doc.readString(Camera, QStringLiteral("Name"), QString());
    v.UseCalCurve = doc.readBool(Camera, QStringLiteral("UseCalCurve"), defaults.UseCalCurve);
    v.FrameRate = doc.readInteger(Camera, QStringLiteral("Framerate"), v.FrameRate);
    v.LevelCut = doc.readInteger(Camera, QStringLiteral("LevelCut"), defaults.LevelCut);
    // A control that the file lacks becomes ControlNotSet, whatever v held before, so no control
    // value carries over from the previous configuration.
    for (const ControlKey& c : ControlKeys)
        v.Controls.*c.member = doc.readInteger(Camera, QLatin1String(c.key), ControlNotSet);

    // Calibration table: rows until the first one with a missing key. The
    // grid keeps at most CalTableMaxRows rows; further rows are only counted
    // so the calibration section is found where it always was.
    const QString missing = QStringLiteral("&");
    // 49 data rows, which is the 50 of CalTableMaxRows less the header row.
    constexpr int maxDataRows = CalTableMaxRows - 1;
    int n = 1;
    bool cut = false;
    for (;; ++n) {
        // The "&" stands for an absent key, so that a key with an empty value ("PX4=") still
        // counts as present and the row as complete.
        const QString px = doc.readString(CalTableSection, Px(n), missing);
        const QString nm = doc.readString(CalTableSection, Nm(n), missing);
        const bool complete = px != missing && nm != missing;
        if (n <= maxDataRows) {
            if ((px != missing || nm != missing) && v.CalTable.size() < std::size_t(n))
                v.CalTable.resize(std::size_t(n));
            if (px != missing)
                v.CalTable[std::size_t(n) - 1].pixel = px;
            if (nm != missing)
                v.CalTable[std::size_t(n) - 1].nm = nm;
            // Each complete row leaves room for one more below it. With rows 1 to 3 in the file
            // the table ends with 4 entries, the loop stops at n = 4, and entry 4 is there for the
            // next point. When row 1 has neither key, the loop ends at once and the table keeps
            // what it held on entry.
            if (complete)
                v.CalTable.resize(std::size_t(std::min(n + 1, maxDataRows)));  // rows n + 2, capped
        } else if (px != missing || nm != missing) {
            // Rows past the limit are not stored, but the loop runs on to the first incomplete
            // one, because n also decides which curve column is looked at below.
            cut = true;
        }
        if (!complete)
            break;
    }
    if (cut)
        result.warnings.append(QStringLiteral("The calibration table holds more than ") + QString::number(maxDataRows) +
                               QStringLiteral(" points; the rest was ignored."));
    // The number of the first row with a key missing: 4 after three complete rows, 1 for a file
    // without a table.
    result.calTableStopRow = n;

    // Calibration curve: when the writer's column count says so (above 0),
    // or, in a file without that key, when the column after the table's end
    // holds a wavelength (x 1000000), which tells a real curve from stray
    // keys. Each save adds an empty table row, so that column moves on by
    // one per save; the column count keeps the decision once the file has
    // been saved.
    result.calibrationRead = false;
    const bool counted = doc.valueExists(Calibration, CurveColumnsKey);
    // The count is used for its sign only, and a count of 0 rules a curve out. Without it, a table
    // that stopped at n = 4 leads to PX5, which must be at least 1000000, a wavelength of 1.0. The
    // 64-bit read is needed because stored wavelengths above about 2147 do not fit in 32 bits.
    const bool marked = counted ? doc.readInteger(Calibration, CurveColumnsKey, 0) > 0
                                : doc.readInt64(Calibration, Px(std::int64_t(n) + 1), 0) > 999999;
    if (marked) {
        // The curve is only ever enlarged here, so a longer one passed in keeps its length.
        if (v.CalCurve.size() < CalCurveMinEntries)
            v.CalCurve.resize(CalCurveMinEntries, 0.0);
        // widthud limits its position to 1..its maximum.
        const std::int64_t width = std::clamp(v.Width, 1, std::max(1, widthLimit));
        // A Width of 717 with a limit of 2000 reads columns 0 to 717, which is 718 entries. The
        // limit itself is raised to at least 1 above, since std::clamp needs a lower bound that
        // does not exceed the upper one. The size less 1 keeps the loop inside the vector.
        const std::int64_t last = std::min<std::int64_t>(width, std::int64_t(v.CalCurve.size()) - 1);
        if (last < width)
            result.warnings.append(QStringLiteral("The calibration curve was read for columns 0 to ") +
                                   QString::number(last) + QStringLiteral(" only."));
        // 401500000 in the file becomes 401.5. A missing column becomes 0.0, while entries after
        // the last column read keep their earlier values.
        for (std::int64_t i = 0; i <= last; ++i)
            v.CalCurve[std::size_t(i)] = double(doc.readInt64(Calibration, Px(i), 0)) / 1000000.0;
        result.calibrationRead = true;
    }
    ReadPeakValues(doc, v);

    v.LeastSquares = doc.readBool(CalFit, QStringLiteral("LeastSquares"), false);
    v.FitDegree = doc.readInteger(CalFit, QStringLiteral("Degree"), 0);
    // Only 0 to 3 are accepted; another degree falls back to 0, the default rule, and gives no
    // warning.
    if (v.FitDegree < 0 || v.FitDegree > 3)
        v.FitDegree = 0;
    ReadMeasureValues(doc, v);
}

// Existing keys are changed in place and new ones added, so sections and keys not named here
// survive. [CalTable] is the section this function itself erases first; WriteMeasureValues does
// the same with its own.
void WriteConfigValues(IniDocument& doc, const ConfigValues& v)
{
    doc.writeInteger(Strip, QStringLiteral("Top"), v.Top);
    doc.writeInteger(Strip, QStringLiteral("Left"), v.Left);
    doc.writeInteger(Strip, QStringLiteral("Width"), v.Width);
    doc.writeInteger(Strip, QStringLiteral("Height"), v.Height);
    doc.writeInteger(Strip, QStringLiteral("Low_nm"), v.LowNm);
    doc.writeInteger(Strip, QStringLiteral("High_nm"), v.HighNm);
    doc.writeInteger(Strip, QStringLiteral("Type"), v.StripType);
    doc.writeBool(Strip, QStringLiteral("DetectNoise"), v.DetectNoise);
    doc.writeBool(Strip, QStringLiteral("Flip"), v.Flip);
    doc.writeBool(Strip, QStringLiteral("Visible"), v.Visible);

    doc.writeBool(Program, QStringLiteral("AutoConnect"), v.AutoConnect);
    // Rounding comes before the conversion to text, so a product such as 1499.9999 is stored as
    // 1500 and not cut to 1499.
    doc.writeInteger(Program, QStringLiteral("VerticalZoom"), valmo::Round(v.VerticalZoom * 1000.0));

    doc.writeString(Camera, QStringLiteral("Resolution"), v.Resolution);
    doc.writeString(Camera, QStringLiteral("Name"), v.Name);
    doc.writeBool(Camera, QStringLiteral("UseCalCurve"), v.UseCalCurve);
    doc.writeInteger(Camera, QStringLiteral("LevelCut"), v.LevelCut);
    doc.writeInteger(Camera, QStringLiteral("Framerate"), v.FrameRate);
    for (const ControlKey& c : ControlKeys)
        doc.writeInteger(Camera, QLatin1String(c.key), v.Controls.*c.member);

    // The rows of a longer earlier table have to go first. If PX1 to PX10 stood in the file and
    // only 4 rows were written over them, the reader would run on through row 10.
    doc.eraseSection(CalTableSection);
    for (std::size_t r = 0; r < v.CalTable.size(); ++r) {
        // Vector index r is row r + 1 in the file. Empty cells are written too, and the reader
        // takes them as present.
        doc.writeString(CalTableSection, Px(std::int64_t(r) + 1), v.CalTable[r].pixel);
        doc.writeString(CalTableSection, Nm(std::int64_t(r) + 1), v.CalTable[r].nm);
    }

    // No curve (entry 0 still zero): the section's keys stay as they are,
    // and an existing section is marked as holding no curve to load, so the
    // next read does not take up (or drop) a curve because the table
    // changed its length.
    if (v.CalCurve.empty() || v.CalCurve[0] == 0.0) {
        if (doc.sectionExists(Calibration))
            doc.writeInteger(Calibration, CurveColumnsKey, 0);
    } else {
        // The last column is limited to the last entry of the curve, so a strip wider than the
        // curve does not read past its end.
        const std::int64_t last = std::min<std::int64_t>(v.StripWidth, std::int64_t(v.CalCurve.size()) - 1);
        for (std::int64_t i = 0; i <= last; ++i)
            doc.writeInteger(Calibration, Px(i), valmo::Round64(v.CalCurve[std::size_t(i)] * 1000000.0));
        // A StripWidth of 640 writes columns 0 to 640 and a count of 641. The lower bound of 1
        // keeps the section marked as a curve even when no column was written, as a count of 0
        // would mean there is none.
        doc.writeInteger(Calibration, CurveColumnsKey, std::max<std::int64_t>(last + 1, 1));
    }
    WritePeakValues(doc, v);

    // The fit settings: a file that never had them stays without them
    // while the mode is off.
    if (v.LeastSquares || doc.sectionExists(CalFit)) {
        doc.writeBool(CalFit, QStringLiteral("LeastSquares"), v.LeastSquares);
        doc.writeInteger(CalFit, QStringLiteral("Degree"), v.FitDegree);
    }
    WriteMeasureValues(doc, v);
}

ConfigResult ReadConfigFile(const QString& fileName, ConfigValues& values, int widthLimit)
{
    IniDocument doc;
    ConfigResult result = LoadIniFile(fileName, doc);
    if (!result.ok())
        return result;
    // Warnings are added to the result of the load, so the caller gets the file status and the
    // reader's remarks in one object.
    ReadConfigValues(doc, values, result, widthLimit);
    return result;
}

ConfigResult WriteConfigFile(const QString& fileName, const ConfigValues& values)
{
    IniDocument doc;
    // The old file is loaded first so that the new values are laid over it; starting from an empty
    // document would lose every section this program part does not write. A missing file gives an
    // empty document, and all its sections are then created.
    ConfigResult result = LoadIniFile(fileName, doc);
    if (!result.ok())
        return result;  // an existing file we cannot read is left alone
    WriteConfigValues(doc, values);
    return SaveIniFile(fileName, doc);
}

// ---------------------------------------------------------------------------
// Shared state

ConfigValues CurrentConfigValues()
{
    // The members not set below keep their initialisers. A caller that saves has to fill the
    // editor positions, Resolution, Name and CalTable first, or the defaults would replace what
    // the file holds.
    ConfigValues v;
    v.LowNm = LowNm;
    v.HighNm = HighNm;
    v.StripType = StripType;
    v.DetectNoise = DetectNoise;
    v.Flip = FlipStrip;
    v.Visible = IsChecked(Menus.previewstripmn);
    v.AutoConnect = IsChecked(Menus.autoconnectmn);
    v.VerticalZoom = VerticalZoom;
    v.UseCalCurve = IsChecked(Menus.usecalcumn);
    v.LevelCut = LevelCut;
    v.FrameRate = CameraFrameRate;
    v.Controls = SavedControls;
    v.CalCurve = CalCurve;
    v.StripWidth = StripWidth;
    v.Peaks = PeakSettings;
    v.PeaksWindow = PeaksWindowState;
    v.LeastSquares = IsChecked(Menus.leastsquaresmn);
    v.FitDegree = CalFitDegree;
    const valmo::MeasureState& m = valmo::Measure();
    // The average goes through ValidAverage here and again on writing and applying, so each path
    // works with an accepted count.
    v.Average = valmo::ValidAverage(m.average);
    v.SubtractDark = m.subtractDark;
    v.SaveDark = m.saveDark;
    v.Dark = m.dark;
    v.DarkTaken = m.darkTaken;
    return v;
}

void ApplyConfigValues(const ConfigValues& v)
{
    // StripWidth is left out on purpose of direction: it only tells the writer how many columns to
    // store, so nothing is applied from it.
    LowNm = v.LowNm;
    HighNm = v.HighNm;
    StripType = v.StripType;
    DetectNoise = v.DetectNoise;
    FlipStrip = v.Flip;
    if (Menus.previewstripmn)
        Menus.previewstripmn->setChecked(v.Visible);
    if (Menus.autoconnectmn)
        Menus.autoconnectmn->setChecked(v.AutoConnect);
    VerticalZoom = v.VerticalZoom;
    if (Menus.usecalcumn)
        Menus.usecalcumn->setChecked(v.UseCalCurve);
    CameraFrameRate = v.FrameRate;
    LevelCut = v.LevelCut;
    SavedControls = v.Controls;
    // The shared curve grows when needed but never shrinks, so code that relies on its minimum
    // length still finds it. The copy below also needs the room.
    if (CalCurve.size() < v.CalCurve.size())
        CalCurve.resize(v.CalCurve.size(), 0.0);
    // A shorter curve replaces only the leading entries; those behind it keep their values.
    std::copy(v.CalCurve.begin(), v.CalCurve.end(), CalCurve.begin());
    // Both peak variables are set before the message is posted, so its handler finds the new
    // values.
    PeakSettings = v.Peaks;
    PeaksWindowState = v.PeaksWindow;
    // The main window brings the Peaks window in line with them.
    valmo::PostMessage(MainWindowHandle, valmo::MSG_MAIN_VIEW, valmo::VIEW_PEAK_SETTINGS, 0);
    if (Menus.leastsquaresmn)
        Menus.leastsquaresmn->setChecked(v.LeastSquares);
    CalFitDegree = v.FitDegree;
    // A file without a dark keeps the one in memory.
    valmo::MeasureState& m = valmo::Measure();
    // The validated value is compared, so SetAverage is called only for a real change of the
    // average.
    if (valmo::ValidAverage(v.Average) != m.average)
        valmo::SetAverage(v.Average);
    m.subtractDark = v.SubtractDark;
    m.saveDark = v.SaveDark;
    if (!v.Dark.empty()) {
        m.dark = v.Dark;
        m.darkTaken = v.DarkTaken;
        // Within this function the revision goes up only with a new dark; the two switches above
        // do not touch it.
        ++m.revision;
    }
}

QString ConfigWarningsText(const QString& fileName, const QStringList& warnings)
{
    // The file name gets a line of its own, followed by a blank line and then the warnings.
    return QStringLiteral("The configuration was not read as written:\n") + fileName + QStringLiteral("\n\n") +
           warnings.join(QLatin1Char('\n'));
}
