// Headless processing: arguments, image loading, the CSV, and the real
// program run without a display.
#include "cli/process.h"

#include "shared/konstatyapremenne.h"
#include "support/spectrum_frames.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

using namespace valmo;

namespace {

// A photographed spectrum: the strip of the built-in defaults (columns
// 218.., rows 235..239, 717 columns over 401..851 nm) crossed by lines.
struct Photo {
    // The folder and the picture in it are deleted with this object, so a test has to keep its
    // Photo alive until the last run that reads `path`.
    QTemporaryDir dir;
    QString path;
    // The lines as drawn, kept as the expected values. Their columns count from the left edge of
    // the strip, not of the picture: 150.3 lies at picture column 368.3.
    std::vector<SyntheticLine> lines;

    // The extension of `name` picks the file format, because QImage::save goes by the suffix when
    // no format is given. That is how the tests cover PNG, BMP and JPEG with one picture.
    explicit Photo(const char* name = "spectrum.png")
    {
        SyntheticFrame f;
        f.width = 960;
        f.height = 300;
        f.stripLeft = 218;
        f.noise = 2;
        // Each line is column, sigma and amplitude. They stand in rising column order, the order
        // in which the peak rows are compared with them.
        f.lines = {{150.3, 1.5, 160.0}, {402.7, 2.0, 220.0}, {600.5, 1.0, 120.0}};
        lines = f.lines;
        const std::vector<std::uint8_t> bytes = f.Bytes();
        // QImage only refers to `bytes` here and does not copy them, so the vector has to outlive
        // the image, save() included. The explicit stride of width * 3 says that the rows are
        // packed without padding; without it QImage expects rows aligned to 4 bytes.
        QImage image(bytes.data(), f.width, f.height, f.width * 3, QImage::Format_BGR888);
        path = dir.filePath(QString::fromLatin1(name));
        image.save(path);
    }
};

// Returns the rows below the first line and hands that line back in `header`. Each field goes
// through std::stod, which throws on text that is not a number, so this suits purely numeric
// tables and not the described CSV with its # lines. A final newline adds no row; empty text gives
// an empty header and no rows.
std::vector<std::vector<double>> ParseCsv(const std::string& text, std::string& header)
{
    std::istringstream in(text);
    std::getline(in, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(in, line);) {
        std::vector<double> row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');)
            row.push_back(std::stod(field));
        rows.push_back(row);
    }
    return rows;
}

// The straight default scale: column 0 reads 401 nm, and 851 nm belongs to column 717, one past
// the last. Column 150 gives 401 + 150 * 450 / 717 = 495.14 nm.
double LineNm(double column)
{
    return 401.0 + column * 450.0 / 717.0;
}

}  // namespace

TEST(ProcessArguments, Table)
{
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // The table pins these rules: --csv and --peaks exclude each other, and so do --cal and
    // --lamp; --fit takes a whole number from 1 to 3; --fit and --save-config are refused without
    // a lamp or points; lamp names are case-sensitive. In a --cal list, spaces after a comma are
    // allowed, but a trailing comma, a negative column or a third number in a point is refused.
    const Case cases[] = {
        {{"--process", "a.png"}, true},
        {{"--process", "a.png", "--config", "c.cfg", "--frames", "5", "--peaks"}, true},
        {{"--peaks", "--process", "a.png"}, true},
        {{"--process", "a.png", "--csv"}, true},
        {{"--process", "a.png", "--csv", "--peaks"}, false},
        {{"--process"}, false},
        {{"--process", "--peaks"}, false},
        {{"--process", "a.png", "--frames", "0"}, false},
        {{"--process", "a.png", "--frames", "x"}, false},
        {{"--process", "a.png", "--config"}, false},
        {{"--process", "a.png", "--colour"}, false},
        {{"--process", "a.png", "b.png"}, false},
        // Calibration.
        {{"--process", "a.png", "--lamp", "cfl", "--peaks", "--save-config", "n.cfg"}, true},
        {{"--process", "a.png", "--lamp", "ar", "--fit", "3"}, true},
        {{"--process", "a.png", "--cal", "10:400, 20.5:410.25,700:851", "--fit", "1"}, true},
        {{"--process", "a.png", "--lamp", "xe"}, false},
        {{"--process", "a.png", "--lamp", "CFL"}, false},
        {{"--process", "a.png", "--lamp"}, false},
        {{"--process", "a.png", "--cal", "10:400,"}, false},
        {{"--process", "a.png", "--cal", "10-400"}, false},
        {{"--process", "a.png", "--cal", "-1:400"}, false},
        {{"--process", "a.png", "--cal", "10:0.5"}, false},
        {{"--process", "a.png", "--cal", "x:400"}, false},
        {{"--process", "a.png", "--cal", "10:400:5"}, false},
        {{"--process", "a.png", "--cal", "10:400", "--lamp", "ne"}, false},
        {{"--process", "a.png", "--lamp", "ne", "--fit", "4"}, false},
        {{"--process", "a.png", "--lamp", "ne", "--fit", "0"}, false},
        {{"--process", "a.png", "--lamp", "ne", "--fit", "1.5"}, false},
        {{"--process", "a.png", "--fit", "2"}, false},
        {{"--process", "a.png", "--save-config", "n.cfg"}, false},
        {{"--process", "a.png", "--lamp", "ne", "--save-config"}, false},
    };
    for (const Case& c : cases) {
        // Fresh options and error text for each case, so that a message left by one refusal cannot
        // satisfy the next.
        ProcessOptions o;
        std::string error;
        EXPECT_EQ(ParseProcessArguments(c.args, o, error), c.ok) << c.args.size() << " " << error;
        // Checks both directions: a refusal has to explain itself, and an accepted command line
        // has to leave the text empty.
        EXPECT_EQ(error.empty(), c.ok);
    }
    ProcessOptions o;
    std::string error;
    ASSERT_TRUE(ParseProcessArguments({"--process", "a.png", "--frames", "7", "--peaks"}, o, error));
    EXPECT_EQ(o.image, "a.png");
    EXPECT_EQ(o.frames, 7);
    EXPECT_TRUE(o.peaks);
    // After n frames the starting value still weighs 0.9^n in the filter. 65 frames leave 0.00106
    // and 66 leave 0.00095, the first count below a thousandth.
    EXPECT_EQ(SettledFrameCount(), 66);  // 0.9^66 < 0.001 < 0.9^65
    EXPECT_FALSE(o.calibrates());

    ASSERT_TRUE(ParseProcessArguments({"--process", "a.png", "--cal", " 10:400, 20.5 : 410.25", "--fit", "1",
                                       "--save-config", "n.cfg"},
                                      o, error));
    // The points stay text, as table rows do, and the spaces around each number are dropped: "
    // 20.5 : 410.25" becomes "20.5" and "410.25".
    EXPECT_EQ(o.points, (std::vector<CalTableRow>{{"10", "400"}, {"20.5", "410.25"}}));
    EXPECT_EQ(o.fitDegree, 1);
    EXPECT_EQ(o.saveConfig, "n.cfg");
    EXPECT_FALSE(o.lamp);
    // "cfl" and "hg" are two names for the same lamp value.
    for (const auto& [name, lamp] : {std::pair{"cfl", Lamp::Fluorescent}, std::pair{"hg", Lamp::Fluorescent},
                                     std::pair{"ne", Lamp::Neon}, std::pair{"ar", Lamp::Argon}}) {
        ASSERT_TRUE(ParseProcessArguments({"--process", "a.png", "--lamp", name}, o, error)) << name;
        EXPECT_EQ(o.lamp, lamp) << name;
        // `o` still held degree 1 from the --cal parse above, so a 0 here shows that parsing
        // starts again from the defaults instead of adding to what the options held.
        EXPECT_EQ(o.fitDegree, 0);
        EXPECT_TRUE(o.calibrates());
    }
}

TEST(Process, PeaksOfAPhotoWithAConfiguration)
{
    Photo photo("spectrum.bmp");
    // The configuration moves the wavelength range and asks for a prominence
    // that drops nothing here.
    const QString config = photo.dir.filePath("c.cfg");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Top and Left count from 1 in the file: 236 and 219 are the row 235 and column 218 at which
    // the strip is drawn. Low_nm and High_nm are the two ends LineNm uses, so it gives the
    // expected wavelengths for this run.
    f.write("[Strip]\nTop=236\nLeft=219\nWidth=717\nHeight=5\nLow_nm=401\nHigh_nm=851\n[Peaks]\nMinProminence=5\n");
    // Closing flushes the buffered text; RunProcess opens the file by its name and would otherwise
    // find it incomplete.
    f.close();
    ProcessOptions o;
    o.image = photo.path;
    o.config = config;
    o.peaks = true;
    std::string csv, error;
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    std::string header;
    const auto rows = ParseCsv(csv, header);
    EXPECT_EQ(header, "nm,column,fwhm_nm,height,snr,saturated");
    // Has to stop the test on a mismatch, because the loop indexes photo.lines by row number. It
    // also means that noise may not add a peak of its own.
    ASSERT_EQ(rows.size(), photo.lines.size()) << csv;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i][1], photo.lines[i].column, 0.15) << i;
        // The column tolerance converted to nm: 0.15 columns * 0.6276 nm per column is about 0.09
        // nm.
        EXPECT_NEAR(rows[i][0], LineNm(photo.lines[i].column), 0.15 * 450.0 / 717.0) << i;
        // 2.3548 is 2 * sqrt(2 ln 2), the full width at half maximum of a Gaussian with sigma 1.
        // The first line, with sigma 1.5, is expected at 2.3548 * 1.5 * 0.6276 = 2.22 nm.
        EXPECT_NEAR(rows[i][2], 2.3548 * photo.lines[i].sigma * 450.0 / 717.0, 0.3) << i;
        EXPECT_NEAR(rows[i][3], photo.lines[i].amplitude, 0.1 * photo.lines[i].amplitude) << i;
        EXPECT_GT(rows[i][4], 20.0) << i;
        // Even the tallest line, 220 above a base of about 6, stays below the 8-bit limit of 255,
        // so no peak may be flagged.
        EXPECT_EQ(rows[i][5], 0.0) << i;
    }
}

TEST(Process, SpectrumCsvHasEveryColumn)
{
    Photo photo;
    ProcessOptions o;
    o.image = photo.path;
    // A single frame keeps the filter at its first step from zero, which the factor 0.1 in the
    // last check relies on. With more frames the filtered value would climb towards its settled
    // level.
    o.frames = 1;
    std::string csv, error;
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    std::string header;
    const auto rows = ParseCsv(csv, header);
    EXPECT_EQ(header, "column,nm,blue,green,red,mean,max,filtered,peak");
    // One row for each strip column, starting at 0, so the row index used below is also the column
    // number.
    ASSERT_EQ(rows.size(), 717u);
    EXPECT_EQ(rows[150][0], 150.0);
    EXPECT_NEAR(rows[150][1], LineNm(150), 0.001);
    // Column 150 lies 0.3 columns from the centre of the line at 150.3, and 2.25 is its sigma 1.5
    // squared. That gives 6 + 160 * exp(-0.02) = 162.8, with 6 as the base level; the tolerance of
    // 2 covers the noise.
    EXPECT_NEAR(rows[150][3], 6.0 + 160.0 * std::exp(-0.5 * 0.3 * 0.3 / 2.25), 2.0);  // green
    // Green is the strongest channel in this column, so the maximum over the channels has to be
    // the same number.
    EXPECT_NEAR(rows[150][6], rows[150][3], 1e-9);                                  // max
    // One frame from zero: Filtered = 0.1 (Max + Mean), Peak = 0.1 Max.
    EXPECT_NEAR(rows[150][7], 0.1 * (rows[150][6] + rows[150][5]), 0.002);
}

TEST(Process, DescribedCsvTellsHowTheSpectrumWasTaken)
{
    Photo photo;
    ProcessOptions o;
    o.image = photo.path;
    o.frames = 1;
    o.describedCsv = true;
    std::string csv, error;
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    // Skipping empty parts drops the one after the final newline; otherwise the row count below
    // would be one too high.
    const QStringList lines = QString::fromStdString(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Looks for a whole line equal to this text and gives -1 when there is none. The check that
    // follows asks for more than 0, so it also demands at least one description line above the
    // header.
    const qsizetype header = lines.indexOf(QStringLiteral("px,nm,B,G,R,mean,Max,Filtered,saturated"));
    ASSERT_GT(header, 0) << csv;
    for (qsizetype i = 0; i < header; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("# "))) << lines[i].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("# program: VALMO"));
    // These positions count from 0, unlike Top=236 and Left=219 in a configuration file, which
    // name the same strip.
    EXPECT_TRUE(lines.contains(QStringLiteral("# strip: left 218, top 235, width 717, height 5")));
    EXPECT_TRUE(lines.contains(QStringLiteral("# calibration: linear 401-851 nm")));
    ASSERT_EQ(lines.size() - header - 1, 717);
    // header + 1 is the row of column 0, so adding 150 lands on column 150, whose green value the
    // plain CSV test works out too.
    const QStringList row = lines[header + 1 + 150].split(QLatin1Char(','));
    ASSERT_EQ(row.size(), 9);
    EXPECT_EQ(row[0], QStringLiteral("150"));
    EXPECT_NEAR(row[1].toDouble(), LineNm(150), 0.001);
    EXPECT_NEAR(row[3].toDouble(), 6.0 + 160.0 * std::exp(-0.5 * 0.3 * 0.3 / 2.25), 2.0);  // green
    EXPECT_EQ(row[8], QStringLiteral("0"));
}

TEST(Process, TheProgramRunsWithoutADisplay)
{
    Photo photo("spectrum.jpg");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With all three variables gone, the program has to manage without a display by itself. A
    // QT_QPA_PLATFORM set for the test run would otherwise be inherited and could make it work for
    // the wrong reason.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    // An empty home folder, so that a .config found in it after the run can only have come from
    // the program.
    QTemporaryDir home;
    env.insert("HOME", home.path());
    // Runs the program once, overwrites both outputs and returns the exit status. It waits for up
    // to a minute; if that passes, the expectation fails and destroying `p` on return kills the
    // process.
    const auto run = [&](const QStringList& args, QByteArray& out, QByteArray& err) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VALMO_PROGRAM), args);
        EXPECT_TRUE(p.waitForFinished(60000));
        out = p.readAllStandardOutput();
        err = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray out, err;
    // Standard output is parsed as it comes, so the program may print nothing but the CSV there.
    ASSERT_EQ(run({"--process", photo.path, "--peaks"}, out, err), 0) << err.toStdString();
    std::string header;
    const auto rows = ParseCsv(out.toStdString(), header);
    ASSERT_EQ(rows.size(), photo.lines.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i][1], photo.lines[i].column, 0.3) << i;  // JPEG blurs a little
    // The configuration folder is never created.
    EXPECT_FALSE(QDir(home.filePath(".config")).exists());

    // Errors: one line on standard error and status 2.
    for (const QStringList& args : {QStringList{"--process", photo.dir.filePath("missing.png")},
                                    QStringList{"--process", photo.path, "--bogus"},
                                    QStringList{"--process", photo.path, "--config", photo.dir.filePath("no.cfg")},
                                    QStringList{"--process", photo.path, "--lamp", "xe"},
                                    QStringList{"--process", photo.path, "--cal", "10:400,20:410", "--save-config",
                                                photo.dir.filePath("no/such/folder.cfg")}}) {
        // A --config file that does not exist is an error here, although ReadConfigFile by itself
        // counts a missing file as ok. The last case calibrates from valid points and fails on
        // saving, and even then no result may be printed.
        EXPECT_EQ(run(args, out, err), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith("valmo: ")) << err.toStdString();
    }
}

// ---------------------------------------------------------------------------
// Calibration on the command line

namespace {

// A lamp photographed through a grating whose scale bends: the default
// straight scale (401..851 nm) reads it several nm off.
double TrueNm(double column)
{
    // Column 0 reads 395 nm and column 717 about 850.9 nm, while the step grows from 0.60 to 0.67
    // nm per column. That bend is what a straight scale cannot follow.
    return 395.0 + 0.60 * column + 0.00005 * column * column;
}

double TrueColumn(double nm)
{
    // The positive root of TrueNm(c) = nm.
    const double a = 0.00005, b = 0.60, c = 395.0 - nm;
    // For wavelengths from 395 nm up, `c` is zero or negative, so the root is real and the plus
    // sign gives a column of 0 or more; the other root is negative. For 611.6 nm: (-0.6 +
    // sqrt(0.36 + 0.04332)) / 0.0001 = 350.75.
    return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
}

// Six well separated lines of a compact fluorescent lamp with their usual heights.
const std::vector<std::pair<double, double>> LampLinesShown{
    {404.6565, 0.35}, {435.8335, 0.80}, {487.7, 0.35}, {546.075, 1.00}, {579.067, 0.18}, {611.6, 0.90},
};

struct LampPhoto {
    QTemporaryDir dir;
    QString path;

    LampPhoto()
    {
        SyntheticFrame f;
        f.width = 960;
        f.height = 300;
        f.stripLeft = 218;
        f.noise = 2;
        // Each wavelength is drawn at the column the bent scale gives it. The heights run from 160
        // down to 0.18 * 160 = 28.8, still far above the noise of 2.
        for (const auto& [nm, strength] : LampLinesShown)
            f.lines.push_back({TrueColumn(nm), 1.5, 160.0 * strength});
        const std::vector<std::uint8_t> bytes = f.Bytes();
        QImage image(bytes.data(), f.width, f.height, f.width * 3, QImage::Format_BGR888);
        path = dir.filePath("lamp.png");
        image.save(path);
    }
};

// The output of a calibrating run: the points with their RMS, and what follows.
struct CalibratedRun {
    std::vector<std::vector<double>> points;  // line_nm, column, fit_nm, residual_nm
    // An RMS is never negative, so -1 marks a result in which no RMS line was found.
    double rms = -1.0;
    std::string header;                       // of the part that follows
    std::vector<std::vector<double>> rows;
};

// Takes apart the three stacked pieces of a calibrating run: the table of points, one
// "rms_nm,<value>" line, and then a peak or spectrum table with a header of its own. Without the
// RMS line the expectation fails and an empty result comes back, so callers check the number of
// points before indexing.
CalibratedRun Split(const std::string& csv)
{
    CalibratedRun run;
    // The leading newline ties the match to the start of a line. It also puts `rms` on the end of
    // the last point row, which the cuts below build on.
    const std::size_t rms = csv.find("\nrms_nm,");
    EXPECT_NE(rms, std::string::npos) << csv;
    if (rms == std::string::npos)
        return run;
    const std::size_t end = csv.find('\n', rms + 1);
    std::string header;
    run.points = ParseCsv(csv.substr(0, rms + 1), header);
    EXPECT_EQ(header, "line_nm,column,fit_nm,residual_nm");
    // "\nrms_nm," is 8 characters long, so the value starts at rms + 8 and runs up to the newline
    // at `end`. With rms = 100 and end = 114 that is the 6 characters from 108 on.
    run.rms = std::stod(csv.substr(rms + 8, end - rms - 8));
    run.rows = ParseCsv(csv.substr(end + 1), run.header);
    return run;
}

// Every printed point is consistent: fit + residual = line, and the RMS is
// that of the residuals.
void ExpectConsistent(const CalibratedRun& run)
{
    double sum = 0.0;
    for (const auto& p : run.points) {
        // In a helper, a failing ASSERT leaves only the helper; the calling test carries on.
        ASSERT_EQ(p.size(), 4u);
        EXPECT_NEAR(p[2] + p[3], p[0], 2e-4);
        sum += p[3] * p[3];
    }
    // Has to come before the mean, which divides by the number of points. The RMS is taken over
    // all n points, without a correction for the fitted coefficients.
    ASSERT_FALSE(run.points.empty());
    EXPECT_NEAR(run.rms, std::sqrt(sum / static_cast<double>(run.points.size())), 2e-4);
}

// Each shown line has a peak labelled within `tolerance` nm of it.
void ExpectLabelsOnTheLines(const CalibratedRun& run, double tolerance)
{
    EXPECT_EQ(run.header, "nm,column,fwhm_nm,height,snr,saturated");
    for (const auto& line : LampLinesShown) {
        // Starts far from every line, so an empty peak table fails the check. Additional peaks are
        // tolerated, since only the closest one counts.
        double nearest = 1e9;
        for (const auto& row : run.rows)
            if (std::fabs(row[0] - line.first) < std::fabs(nearest - line.first))
                nearest = row[0];
        EXPECT_NEAR(nearest, line.first, tolerance) << line.first;
    }
}

std::string Point(double nm)
{
    // Writes column:nm as --cal expects it. std::to_string keeps six decimals, so rounding moves a
    // column by no more than 0.0000005.
    return std::to_string(TrueColumn(nm)) + ":" + std::to_string(nm);
}

}  // namespace

TEST(ProcessCalibration, LampLinesAreIdentifiedAndTheLabelsSitOnThem)
{
    // The 611.6 nm line falls on column 350.75, which the straight default scale reads as about
    // 621.1 nm, so the lamp lines have to be recognised despite an offset of over 9 nm.
    LampPhoto photo;
    // The default scale reads the lines up to several nm off.
    EXPECT_GT(std::fabs(LineNm(TrueColumn(611.6)) - 611.6), 4.0);
    ProcessOptions o;
    std::string error;
    ASSERT_TRUE(ParseProcessArguments({"--process", photo.path.toStdString(), "--lamp", "cfl", "--peaks"}, o, error));
    std::string csv;
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    const CalibratedRun run = Split(csv);
    ASSERT_EQ(run.points.size(), LampLinesShown.size()) << csv;
    for (std::size_t i = 0; i < run.points.size(); ++i) {
        // The wavelength has to be the lamp's exact reference value and not a measured one; only
        // the column next to it comes from the photo and gets a tolerance.
        EXPECT_DOUBLE_EQ(run.points[i][0], LampLinesShown[i].first);
        EXPECT_NEAR(run.points[i][1], TrueColumn(LampLinesShown[i].first), 0.15) << i;
    }
    ExpectConsistent(run);
    EXPECT_LE(run.rms, 0.05);
    // Six lines measured in a noisy picture do not fall exactly on one smooth curve, so a residual
    // of precisely zero would not be believable.
    EXPECT_GT(run.rms, 0.0);
    ExpectLabelsOnTheLines(run, 0.1);
}

TEST(ProcessCalibration, GivenPointsAreFittedWithTheChosenDegree)
{
    LampPhoto photo;
    const std::string image = photo.path.toStdString();
    // Puts the picture in front of the given arguments and returns the CSV, or an empty string
    // when RunProcess refuses. Parsing has to succeed each time, so the refusals tested below come
    // from the calibration itself and not from the argument check.
    const auto run = [&](std::vector<std::string> args, std::string& error) {
        args.insert(args.begin(), {"--process", image});
        ProcessOptions o;
        std::string csv;
        EXPECT_TRUE(ParseProcessArguments(args, o, error)) << error;
        return RunProcess(o, csv, error) ? csv : std::string();
    };
    std::string error;
    // Three points and the automatic degree (2): the bent scale exactly,
    // and the other lines' labels on them.
    const std::string three = Point(435.8335) + "," + Point(546.075) + "," + Point(611.6);
    CalibratedRun r = Split(run({"--cal", three, "--peaks"}, error));
    ASSERT_EQ(r.points.size(), 3u) << error;
    ExpectConsistent(r);
    EXPECT_LT(r.rms, 1e-3);
    ExpectLabelsOnTheLines(r, 0.1);

    // A straight line through four points of the bent scale leaves
    // residuals; the spectrum follows that line.
    const std::string four = three + "," + Point(404.6565);
    r = Split(run({"--cal", four, "--fit", "1"}, error));
    ASSERT_EQ(r.points.size(), 4u) << error;
    ExpectConsistent(r);
    EXPECT_GT(r.rms, 0.5);
    EXPECT_EQ(r.header, "column,nm,blue,green,red,mean,max,filtered,peak");
    ASSERT_EQ(r.rows.size(), 717u);
    // The points as given, in their order; a straight fit: equal steps.
    EXPECT_NEAR(r.points[3][1], TrueColumn(404.6565), 1e-3);
    // Compares the mean step over 700 columns with that over the first 350. On the bent scale
    // these would be 0.635 and 0.6175 nm, far outside the tolerance, so only a straight scale
    // passes.
    EXPECT_NEAR((r.rows[700][1] - r.rows[0][1]) / 700.0, (r.rows[350][1] - r.rows[0][1]) / 350.0, 1e-5);
    EXPECT_NEAR(r.rows[300][1], TrueNm(300.0), 3.0);

    // Refusals: one line, nothing printed.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--cal", "100:450,200:510", "--fit", "2"},   // too few points
          std::vector<std::string>{"--cal", "0:500,300:400,600:500"},           // turns over the strip
          std::vector<std::string>{"--cal", "10:400,3000:900"}}) {              // beyond the pixel limit
        // `error` is shared by all the runs, so an old message has to go before it can count as
        // this refusal's own.
        error.clear();
        EXPECT_EQ(run(args, error), "") << args[1];
        EXPECT_FALSE(error.empty()) << args[1];
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // No lines to identify in a dark picture.
    SyntheticFrame dark;
    // No lines are set, which leaves only background and noise in the picture.
    dark.width = 960;
    dark.height = 300;
    dark.noise = 2;
    const std::vector<std::uint8_t> bytes = dark.Bytes();
    const QString darkPath = photo.dir.filePath("dark.png");
    QImage(bytes.data(), dark.width, dark.height, dark.width * 3, QImage::Format_BGR888).save(darkPath);
    ProcessOptions o;
    std::string csv;
    ASSERT_TRUE(ParseProcessArguments({"--process", darkPath.toStdString(), "--lamp", "cfl"}, o, error));
    EXPECT_FALSE(RunProcess(o, csv, error));
    // rfind with position 0 can match only at the very start, which makes this a test for how the
    // message begins. The 0 also says that no speck of noise was taken for a line.
    EXPECT_EQ(error.rfind("only 0 lines of the compact fluorescent / mercury lamp found", 0), 0u) << error;
}

TEST(ProcessCalibration, SavedConfigurationGivesTheSameScale)
{
    LampPhoto photo;
    const QString config = photo.dir.filePath("in.cfg");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Strip]\nTop=236\nLeft=219\nWidth=717\nHeight=5\nLow_nm=401\nHigh_nm=851\n[Peaks]\nMinProminence=2\n");
    f.close();
    const QString saved = photo.dir.filePath("out.cfg");
    ProcessOptions o;
    std::string csv, error;
    ASSERT_TRUE(ParseProcessArguments({"--process", photo.path.toStdString(), "--config", config.toStdString(),
                                       "--lamp", "hg", "--peaks", "--save-config", saved.toStdString()},
                                      o, error));
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    const CalibratedRun first = Split(csv);
    ASSERT_EQ(first.points.size(), LampLinesShown.size());

    ConfigValues values;
    ASSERT_TRUE(ReadConfigFile(saved, values).ok());
    EXPECT_TRUE(values.UseCalCurve);
    EXPECT_TRUE(values.LeastSquares);
    // 0 stands for the automatic degree, as no --fit was given; the file keeps that choice and not
    // the degree the fit arrived at.
    EXPECT_EQ(values.FitDegree, 0);
    EXPECT_EQ(values.Peaks.MinProminence, 2);  // the rest as --config gave it
    // The table as the grid keeps it: the points, then an empty row.
    ASSERT_GE(values.CalTable.size(), first.points.size());
    for (std::size_t i = 0; i < first.points.size(); ++i) {
        EXPECT_NEAR(values.CalTable[i].pixel.toDouble(), first.points[i][1], 0.006) << i;
        EXPECT_DOUBLE_EQ(values.CalTable[i].nm.toDouble(), first.points[i][0]) << i;
    }

    // Read back, the configuration labels the peaks as the calibrating run did.
    ASSERT_TRUE(ParseProcessArguments({"--process", photo.path.toStdString(), "--config", saved.toStdString(),
                                       "--peaks"},
                                      o, error));
    std::string again;
    ASSERT_TRUE(RunProcess(o, again, error)) << error;
    // The search text has to reach "fwhm", because the header of the points,
    // "line_nm,column,fit_nm", also contains "nm,column,f". The peak tables are compared character
    // by character, without a tolerance.
    EXPECT_EQ(csv.substr(csv.find("nm,column,fwhm_nm")), again);
}
