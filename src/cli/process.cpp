/*
 * Runs the spectrum processing on one still picture and delivers the result as text. The
 * RunProcess that takes argv parses the arguments into ProcessOptions and passes them to the other
 * RunProcess, which reads the configuration and picture, places the strip, processes the frames,
 * fits a calibration if asked and builds the CSV in memory. Strip geometry, spectrum columns,
 * wavelength scale and noise rows are shared variables, so the order reset, configure, place,
 * process, calibrate, format has to be kept. Standard output receives nothing until all of it has
 * succeeded.
 */
#include "process.h"

#include "calibration/fit.h"
#include "camera/strip.h"
#include "export/csvexport.h"
#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "analysis/spectrumpeaks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace valmo {

namespace {

constexpr int MaxFrames = 100000;
constexpr int ErrorExit = 2;

// The self-describing file of the spectrum just processed.
QByteArray DescribedCsv(const ProcessOptions& o, const ConfigValues& values, const Bgr24Frame& frame)
{
    // Reads the shared strip and scale variables as well as its arguments, so it belongs after the
    // frames are processed and after any calibration.
    CsvMetadataInput m;
    m.version = QStringLiteral(VALMO_VERSION);
    m.taken = QDateTime::currentDateTime();
    m.device = QStringLiteral("image ") + QFileInfo(o.image).fileName();
    m.resolutionWidth = frame.width;
    m.resolutionHeight = frame.height;
    m.stripLeft = StripLeft;
    m.stripTop = StripTop;
    m.stripWidth = StripWidth;
    m.stripHeight = StripHeight;
    m.stripType = StripType;
    m.flip = FlipStrip;
    // RunProcess sets both flags in `values` after a new fit, so such a file says "curve, least
    // squares". Without a new fit the flags are those of the configuration.
    if (values.UseCalCurve) {
        m.calibrationMode = values.LeastSquares ? QStringLiteral("curve, least squares")
                                                : QStringLiteral("curve from the configuration");
        m.calibrationPoints = CalibrationPoints(values.CalTable, CalCurve);
    } else {
        m.calibrationMode = QStringLiteral("linear %1-%2 nm").arg(LowNm).arg(HighNm);
    }
    m.controls = SetControlValues(values.Controls);
    m.view = QStringLiteral("normal");
    // Has to repeat the frame count that RunProcess passes to ProcessStillFrame, or the file would
    // state a wrong number.
    m.display = QStringLiteral("%1 frames of a still image").arg(o.frames > 0 ? o.frames : SettledFrameCount());
    SpectrumCsvInput in;
    in.metadata = BuildCsvMetadata(m);
    in.columnCount = StripWidth;
    // Points at the shared columns without copying them; they must not change until SpectrumCsv
    // has returned.
    in.columns = &SpectrumColumns;
    const bool calibrated = values.UseCalCurve;
    in.nm = [calibrated](int column) { return ColumnToNm(column, calibrated); };
    in.saturated = SaturatedColumns(StripRows, StripHeight, StripWidth);
    return SpectrumCsv(in);
}

// The lamps --lamp knows; "hg" is the fluorescent lamp's mercury lines with
// its phosphor peaks, which a mercury lamp simply leaves unmatched.
std::optional<Lamp> LampNamed(const std::string& name)
{
    // The match is exact and in lower case. Since "hg" and "cfl" give the same value, later
    // messages cannot tell which of them was typed.
    if (name == "cfl" || name == "hg")
        return Lamp::Fluorescent;
    if (name == "ne")
        return Lamp::Neon;
    if (name == "ar")
        return Lamp::Argon;
    return std::nullopt;
}

std::string Trimmed(const std::string& text)
{
    // Only spaces and tabs are removed. For " 12 " the first kept position is 1 and the last is 2,
    // giving a length of 2 - 1 + 1 = 2. An all-blank text has no such position, and substr would
    // throw on it, hence the early return.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "col:nm,col:nm,...": a column of 0 or more and a wavelength of at least
// 1 nm in each pair, as the calibration grid takes them.
bool ParsePoints(const std::string& list, std::vector<CalTableRow>& rows, std::string& error)
{
    // Starting afresh makes a second --cal replace the points of the first. On failure the rows
    // read before the bad pair stay in the list.
    rows.clear();
    std::size_t from = 0;
    // The `<=` lets a trailing comma show up as an error: in "10:400," the second round starts at
    // 7, the size of the text, and finds an empty pair. After a last pair without a comma, `from`
    // becomes size + 1 and the loop ends.
    while (from <= list.size()) {
        const std::size_t comma = std::min(list.find(',', from), list.size());
        const std::string pair = Trimmed(list.substr(from, comma - from));
        const std::size_t colon = pair.find(':');
        double column = 0.0, nm = 0.0;
        const std::string c = colon == std::string::npos ? std::string() : Trimmed(pair.substr(0, colon));
        const std::string w = colon == std::string::npos ? std::string() : Trimmed(pair.substr(colon + 1));
        // A pair without a colon arrives here as two empty texts. The finite test is needed
        // besides the ranges because comparisons with NaN are false and would let it through.
        if (!TryStrToFloat(c, column) || !TryStrToFloat(w, nm) || !std::isfinite(column) || !std::isfinite(nm) ||
            column < 0.0 || nm < 1.0) {
            error = "--cal needs points as column:nm separated by commas (column 0 or more, nm 1 or more), not '" +
                    pair + "'";
            return false;
        }
        // The parsed numbers serve only as the check; the row keeps the trimmed texts.
        rows.push_back({QString::fromStdString(c), QString::fromStdString(w)});
        from = comma + 1;
    }
    return true;
}

// The first line of a message meant for a message box.
std::string FirstLine(const QString& message)
{
    return Trimmed(message.section(QLatin1Char('\n'), 0, 0).toStdString());
}

}  // namespace

std::string CalibrationCsv(const std::vector<CalTableRow>& rows, const CalibrationResult& result)
{
    std::string text = "line_nm,column,fit_nm,residual_nm\n";
    // Rows and residuals are paired by index, and the loop stops at the shorter list.
    for (std::size_t i = 0; i < rows.size() && i < result.residuals.size(); ++i) {
        double column = 0.0, nm = 0.0;
        TryStrToFloat(rows[i].pixel.toStdString(), column);
        TryStrToFloat(rows[i].nm.toStdString(), nm);
        const double residual = result.residuals[i];
        // The residual is line minus fit, so the fitted value is recovered by subtraction: a line
        // at 546.07 nm with residual 0.02 was fitted at 546.05 nm.
        text += FormatStd("%.4f,%.3f,%.4f,%.4f\n", {nm, column, nm - residual, residual});
    }
    text += FormatStd("rms_nm,%.4f\n", {result.rms});
    return text;
}

std::string SpectrumCsv(const xdata& columns, int n, bool useCalibrationCurve)
{
    std::string text = "column,nm,blue,green,red,mean,max,filtered,peak\n";
    // Keeps the index inside `columns` when a caller asks for more; with n at 0 or below only the
    // header is returned.
    n = std::min(n, static_cast<int>(columns.size()));
    for (int k = 0; k < n; ++k) {
        const TSpectrumColumn& c = columns[static_cast<std::size_t>(k)];
        // The order of the values has to follow the header line, since nothing else ties a number
        // to its name.
        text += FormatStd("%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n",
                          {k, ColumnToNm(k, useCalibrationCurve), c[Blue], c[Green], c[Red], c[Mean], c[Max],
                           c[Filtered], c[Peak]});
    }
    return text;
}

bool IsProcessInvocation(int argc, char** argv)
{
    // Looks at every position after the program name, so `valmo --demo --process a.png` also goes
    // headless and is then refused by ParseProcessArguments, which does not know --demo.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--process") == 0)
            return true;
    return false;
}

// Expects the arguments without the program name and stops at the first error, leaving `o` partly
// filled. Rules between options are checked after the loop, so the order in which they are typed
// does not matter.
bool ParseProcessArguments(const std::vector<std::string>& args, ProcessOptions& o, std::string& error)
{
    o = ProcessOptions{};
    bool process = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Fetches the argument after the current option and moves `i` past it. A text starting
        // with "--" counts as the next option, so `--process --peaks` reports a missing image; a
        // file with such a name has to be given as ./--name. `a` was bound before `i` moves and
        // still names the option in later messages.
        const auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
                error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--process") {
            // Only --process refuses to be repeated; for the other options with a value the last
            // one wins.
            if (process) {
                error = "--process given twice";
                return false;
            }
            const std::string* v = value("an image file");
            if (!v)
                return false;
            process = true;
            o.image = QString::fromStdString(*v);
        } else if (a == "--config") {
            const std::string* v = value("a configuration file");
            if (!v)
                return false;
            o.config = QString::fromStdString(*v);
        } else if (a == "--frames") {
            const std::string* v = value("a number of frames");
            if (!v)
                return false;
            std::int32_t n = 0;
            if (!TryStrToInt(*v, n) || n < 1 || n > MaxFrames) {
                error = "--frames needs a whole number from 1 to " + std::to_string(MaxFrames) + ", not " + *v;
                return false;
            }
            o.frames = n;
        } else if (a == "--peaks") {
            o.peaks = true;
        } else if (a == "--csv") {
            o.describedCsv = true;
        } else if (a == "--lamp") {
            const std::string* v = value("a lamp (cfl, hg, ne or ar)");
            if (!v)
                return false;
            o.lamp = LampNamed(*v);
            if (!o.lamp) {
                error = "--lamp needs cfl, hg, ne or ar, not " + *v;
                return false;
            }
        } else if (a == "--cal") {
            // Both calls fill in `error` themselves, so no text is added here.
            const std::string* v = value("points as column:nm,column:nm,...");
            if (!v || !ParsePoints(*v, o.points, error))
                return false;
        } else if (a == "--fit") {
            const std::string* v = value("a degree");
            if (!v)
                return false;
            std::int32_t d = 0;
            if (!TryStrToInt(*v, d) || d < MinFitDegree || d > MaxFitDegree) {
                error = "--fit needs a degree of 1, 2 or 3, not " + *v;
                return false;
            }
            o.fitDegree = d;
        } else if (a == "--save-config") {
            const std::string* v = value("a configuration file to write");
            if (!v)
                return false;
            o.saveConfig = QString::fromStdString(*v);
        } else {
            error = "unknown argument " + a;
            return false;
        }
    }
    if (!process) {
        error = "--process needs an image file";
        return false;
    }
    if (o.peaks && o.describedCsv) {
        error = "--peaks and --csv cannot be given together";
        return false;
    }
    // A non-empty list is a sure sign of --cal, since ParsePoints either fails or stores at least
    // one row.
    if (o.lamp && !o.points.empty()) {
        error = "--lamp and --cal cannot be used together";
        return false;
    }
    // Degree 0 stands for "no --fit given"; GenerateCalibration later receives that 0 unchanged.
    if (!o.calibrates() && o.fitDegree != 0) {
        error = "--fit needs --lamp or --cal";
        return false;
    }
    if (!o.calibrates() && !o.saveConfig.isEmpty()) {
        error = "--save-config needs --lamp or --cal";
        return false;
    }
    return true;
}

bool RunProcess(const ProcessOptions& o, std::string& csv, std::string& error)
{
    ConfigValues values;
    // Gives the curve its full length before a configuration may fill it, so it is not empty when
    // no file is named.
    values.CalCurve.assign(StripOffsetsMinSize, 0.0);
    if (!o.config.isEmpty()) {
        const QFileInfo info(o.config);
        if (!info.exists() || info.isDir()) {
            error = "cannot read configuration " + o.config.toStdString() + ": no such file";
            return false;
        }
        const ConfigResult r = ReadConfigFile(o.config, values);
        if (!r.ok()) {
            error = "cannot read configuration " + o.config.toStdString() + ": " + r.message.toStdString();
            return false;
        }
    }
    Bgr24Frame frame;
    QString imageError;
    if (!LoadFrameImage(o.image, frame, imageError)) {
        error = imageError.toStdString();
        return false;
    }

    // The reset has to precede the configuration, which it could otherwise undo; ComputeStrip
    // comes last because it works from the strip settings and the frame size set just before it.
    ResetSharedState();
    ApplyConfigValues(values);
    StripInput strip;
    strip.left = values.Left;
    strip.top = values.Top;
    // A configured width of 0 becomes 1, and one above StripOffsetsMinSize is cut to it. The other
    // strip values are passed on as they are.
    strip.width = std::clamp(values.Width, 1, StripOffsetsMinSize);
    strip.height = values.Height;
    strip.stripType = values.StripType;
    strip.resolutionWidth = frame.width;
    strip.lowNm = values.LowNm;
    strip.highNm = values.HighNm;
    ResolutionWidth = frame.width;
    ResolutionHeight = frame.height;
    ComputeStrip(strip);

    FrameSwitches switches;
    switches.peakDetect = true;
    // The peak search and the CSV builders below read what this call leaves in the shared columns.
    ProcessStillFrame(frame, switches, o.frames > 0 ? o.frames : SettledFrameCount());

    PeakInput in;
    in.columns = &SpectrumColumns;
    in.n = StripWidth;
    in.settings = values.Peaks;
    bool calibrated = values.UseCalCurve;
    // Captured by reference on purpose: when a calibration below sets `calibrated`, the same `in`
    // reads the new curve, and the final peak list comes out on the fitted scale.
    in.columnToNm = [&calibrated](int column) { return ColumnToNm(column, calibrated); };
    in.noiseSubtracted = DetectNoise;
    in.noiseRow[Blue] = NoiseBlue;
    in.noiseRow[Green] = NoiseGreen;
    in.noiseRow[Red] = NoiseRed;

    std::string calibration;
    if (o.calibrates()) {
        std::vector<CalTableRow> rows = o.points;
        if (o.lamp) {
            // As "Identify lamp lines": the fine search, read on the
            // configuration's scale.
            PeakInput fine = in;
            // Only the copy is changed, so the peaks printed at the end still follow the
            // configuration's own setting.
            fine.settings.Fine = true;
            std::vector<PeakPosition> peaks;
            for (const SpectrumPeak& p : FindSpectrumPeaks(fine))
                peaks.push_back({p.column, p.height});
            // Peak columns may be fractional while columnToNm takes whole columns, hence the
            // interpolation. `calibrated` has not been changed yet, so lines are matched on the
            // starting scale.
            const auto scale = [&fine](double column) { return InterpolatedNm(column, fine.columnToNm); };
            const std::vector<LineMatch> matches = MatchLampLines(peaks, scale, LampLines(*o.lamp));
            // This minimum applies to matched lamp lines only; points from --cal go straight to
            // GenerateCalibration, which decides whether they suffice.
            if (matches.size() < 3) {
                error = FormatStd("only %d lines of the %s lamp found among the %d peaks; at least 3 are needed",
                                  {static_cast<int>(matches.size()), QString::fromLatin1(LampName(*o.lamp)).toLower(),
                                   static_cast<int>(peaks.size())});
                return false;
            }
            // Matches are turned into the same text rows that --cal produces, so both ways share
            // the fit below. The column is written with two decimals, and the fit works from that
            // text.
            for (const LineMatch& m : matches)
                rows.push_back({QString::fromStdString(FormatFixed(m.column, 2)),
                                QString::fromStdString(FormatGeneral(m.nm))});
        }
        const CalibrationResult result =
            GenerateCalibration(rows, LowNm, HighNm, StripWidth, {CurveMode::LeastSquares, o.fitDegree});
        if (!result.ok()) {
            error = "calibration failed: " + FirstLine(result.message);
            return false;
        }
        // Uses result.rows rather than `rows`, as the residuals are paired with rows by index.
        calibration = CalibrationCsv(result.rows, result);
        calibrated = true;
        // Updated even without --save-config, because DescribedCsv takes the mode and points from
        // `values`. The curve is copied from the shared CalCurve, so this has to follow
        // GenerateCalibration.
        values.CalTable = result.rows;
        values.CalCurve = CalCurve;
        values.StripWidth = StripWidth;
        values.UseCalCurve = true;
        values.LeastSquares = true;
        values.FitDegree = o.fitDegree;
        if (!o.saveConfig.isEmpty()) {
            // Written before any CSV is built: if saving fails, the run ends with an error and
            // prints no spectrum, although the fit itself succeeded.
            const ConfigResult saved = WriteConfigFile(o.saveConfig, values);
            if (!saved.ok()) {
                error = "cannot write configuration " + o.saveConfig.toStdString() + ": " + FirstLine(saved.message);
                return false;
            }
        }
    }

    // The self-describing file carries the calibration's points and
    // residuals in its "# key: value" block, so nothing precedes it.
    if (o.describedCsv)
        csv = DescribedCsv(o, values, frame).toStdString();
    else if (!o.peaks)
        csv = calibration + SpectrumCsv(SpectrumColumns, StripWidth, calibrated);
    else
        csv = calibration + PeaksCsv(FindSpectrumPeaks(in));
    return true;
}

int RunProcess(int argc, char** argv)
{
    // Image plug-ins (JPEG) are found through the core application; no
    // display is opened.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    // A null entry becomes an empty string, which the parser accepts neither as an option nor as a
    // value.
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    ProcessOptions options;
    std::string csv;
    std::string error;
    // The `||` keeps processing from starting on arguments that failed to parse; whichever step
    // fails has filled in `error`.
    if (!ParseProcessArguments(args, options, error) || !RunProcess(options, csv, error)) {
        const std::string line = "valmo: " + error + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return ErrorExit;
    }
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace valmo
