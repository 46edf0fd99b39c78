/*
 * Runs the spectrum processing on a still image without a window and produces CSV text. The entry
 * point RunProcess(argc, argv) parses the arguments, then the other RunProcess loads the
 * configuration and image, sets up the shared strip state, feeds the same frame repeatedly through
 * ProcessFrame and formats the result. The spectrum passes through globals such as
 * SpectrumColumns, so the setup, the frames and the output must run in that order. Failures travel
 * back as false with a message in error.
 */
#include "process.h"

#include "camera/strip.h"
#include "csvexport.h"
#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "spectrumpeaks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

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
    // Much of the metadata is read from shared globals, so the strip must be set up and the frames
    // processed before this is called.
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
    if (values.UseCalCurve) {
        m.calibrationMode = values.LeastSquares ? QStringLiteral("curve, least squares")
                                                : QStringLiteral("curve from the configuration");
        m.calibrationPoints = CalibrationPoints(values.CalTable, CalCurve);
    } else {
        m.calibrationMode = QStringLiteral("linear %1-%2 nm").arg(LowNm).arg(HighNm);
    }
    m.controls = SetControlValues(values.Controls);
    m.view = QStringLiteral("normal");
    // Uses the same fallback as RunProcess, so the text states the number of frames that were run;
    // the two must change together.
    m.display = QStringLiteral("%1 frames of a still image").arg(o.frames > 0 ? o.frames : SettledFrameCount());
    SpectrumCsvInput in;
    in.metadata = BuildCsvMetadata(m);
    in.columnCount = StripWidth;
    in.columns = &SpectrumColumns;
    const bool calibrated = values.UseCalCurve;
    in.nm = [calibrated](int column) { return ColumnToNm(column, calibrated); };
    in.saturated = SaturatedColumns(StripRows, StripHeight, StripWidth);
    return SpectrumCsv(in);
}

}  // namespace

bool LoadFrameImage(const QString& fileName, Bgr24Frame& frame, QString& error)
{
    const QFileInfo info(fileName);
    if (!info.exists() || info.isDir()) {
        error = QStringLiteral("cannot read image ") + fileName + QStringLiteral(": no such file");
        return false;
    }
    QImageReader reader(fileName);
    reader.setAutoTransform(true);  // a phone's picture as it was taken
    QImage image = reader.read();
    if (image.isNull()) {
        error = QStringLiteral("cannot read image ") + fileName + QStringLiteral(": ") + reader.errorString();
        return false;
    }
    // BGR888 stores blue, green and red in that byte order, three bytes a pixel, whatever format
    // the file had.
    image = image.convertToFormat(QImage::Format_BGR888);
    frame.width = image.width();
    frame.height = image.height();
    const std::size_t row = static_cast<std::size_t>(frame.width) * 3;
    frame.bytes.resize(row * static_cast<std::size_t>(frame.height));
    // Copied row by row because QImage pads its lines to a multiple of four bytes while the frame
    // is packed: at width 5 a line takes 16 bytes there and 15 here.
    for (int y = 0; y < frame.height; ++y)
        std::memcpy(frame.bytes.data() + row * static_cast<std::size_t>(y), image.constScanLine(y), row);
    return true;
}

int SettledFrameCount()
{
    // The smallest n for which 0.9^n is at most 0.001: the quotient is about 65.6, so 66 frames.
    return static_cast<int>(std::ceil(std::log(0.001) / std::log(0.9)));
}

void ProcessStillFrame(const Bgr24Frame& frame, FrameSwitches switches, int frames)
{
    // The switches are a by-value copy, so forcing these three off does not alter the caller's.
    switches.freeze = false;
    switches.previewStrip = false;
    switches.liveWindowShown = false;
    HeadlessSink sink;
    for (int i = 0; i < frames; ++i)
        ProcessFrame(frame.bytes.data(), frame.width, frame.height, switches, sink);
}

std::string SpectrumCsv(const xdata& columns, int n, bool useCalibrationCurve)
{
    std::string text = "column,nm,blue,green,red,mean,max,filtered,peak\n";
    // Limits n to the columns present, so a larger request yields fewer rows; zero or less yields
    // the header alone.
    n = std::min(n, static_cast<int>(columns.size()));
    for (int k = 0; k < n; ++k) {
        const TSpectrumColumn& c = columns[static_cast<std::size_t>(k)];
        text += FormatStd("%d,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f\n",
                          {k, ColumnToNm(k, useCalibrationCurve), c[Blue], c[Green], c[Red], c[Mean], c[Max],
                           c[Filtered], c[Peak]});
    }
    return text;
}

bool IsProcessInvocation(int argc, char** argv)
{
    // Starts at 1 to skip the program name. This finds the option in any position and leaves the
    // checking of the arguments to ParseProcessArguments.
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--process") == 0)
            return true;
    return false;
}

bool ParseProcessArguments(const std::vector<std::string>& args, ProcessOptions& o, std::string& error)
{
    // Starts from the defaults, so nothing from an earlier use of o survives. A repeated --config
    // or --frames replaces the earlier value, while a second --process is refused.
    o = ProcessOptions{};
    bool process = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i past it. An empty one or one
        // starting with "--" counts as missing, so "--process --peaks" reports that --process
        // needs an image file.
        const auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
                error = a + " needs " + what;
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--process") {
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
            // The conversion is tested first, so n is compared with the limits after a successful
            // parse.
            if (!TryStrToInt(*v, n) || n < 1 || n > MaxFrames) {
                error = "--frames needs a whole number from 1 to " + std::to_string(MaxFrames) + ", not " + *v;
                return false;
            }
            o.frames = n;
        } else if (a == "--peaks") {
            o.peaks = true;
        } else if (a == "--csv") {
            o.describedCsv = true;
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
    return true;
}

bool RunProcess(const ProcessOptions& o, std::string& csv, std::string& error)
{
    ConfigValues values;
    // Gives the curve its full size even when no configuration is named.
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

    // Both files have been read by now, so a failed load leaves the shared state as it was. The
    // reset comes before the configuration's values so that it cannot discard them.
    ResetSharedState();
    ApplyConfigValues(values);
    StripInput strip;
    strip.left = values.Left;
    strip.top = values.Top;
    // The upper limit is the length given to CalCurve above; the lower one rules out an empty
    // strip.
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
    // A frames value of 0 stands for "not given", as the parser accepts 1 or more.
    ProcessStillFrame(frame, switches, o.frames > 0 ? o.frames : SettledFrameCount());

    if (o.describedCsv) {
        csv = DescribedCsv(o, values, frame).toStdString();
        return true;
    }
    if (!o.peaks) {
        csv = SpectrumCsv(SpectrumColumns, StripWidth, values.UseCalCurve);
        return true;
    }
    PeakInput in;
    in.columns = &SpectrumColumns;
    in.n = StripWidth;
    in.settings = values.Peaks;
    // A copy for the lambda, so it holds no reference to values.
    const bool calibrated = values.UseCalCurve;
    in.columnToNm = [calibrated](int column) { return ColumnToNm(column, calibrated); };
    in.noiseSubtracted = DetectNoise;
    in.noiseRow[Blue] = NoiseBlue;
    in.noiseRow[Green] = NoiseGreen;
    in.noiseRow[Red] = NoiseRed;
    csv = PeaksCsv(FindSpectrumPeaks(in));
    return true;
}

int RunProcess(int argc, char** argv)
{
    // Image plug-ins (JPEG) are found through the core application; no
    // display is opened.
    QCoreApplication app(argc, argv);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    ProcessOptions options;
    std::string csv;
    std::string error;
    // The || skips the run when parsing fails; either step leaves its reason in error.
    if (!ParseProcessArguments(args, options, error) || !RunProcess(options, csv, error)) {
        const std::string line = "valmo: " + error + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return ErrorExit;
    }
    // CSV goes to stdout and errors to stderr, so redirected output holds no messages.
    std::fwrite(csv.data(), 1, csv.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace valmo
