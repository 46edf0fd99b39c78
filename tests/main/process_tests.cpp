// Headless processing: arguments, image loading, the CSV, and the real
// program run without a display.
#include "main/process.h"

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
    // Deletes the folder with the image when the Photo goes, so the Photo must live as long as
    // anything reads path.
    QTemporaryDir dir;
    QString path;
    // Kept so that the tests can compare the measured peaks with the lines that were drawn.
    std::vector<SyntheticLine> lines;

    // The suffix of the name chooses the file format: PNG and BMP keep the pixels exactly, JPEG
    // does not.
    explicit Photo(const char* name = "spectrum.png")
    {
        SyntheticFrame f;
        f.width = 960;
        f.height = 300;
        f.stripLeft = 218;
        f.noise = 2;
        // Column within the strip, sigma and amplitude. The first line is centred at image column
        // 218 + 150.3; the fractions make the peak search prove its precision below one column.
        f.lines = {{150.3, 1.5, 160.0}, {402.7, 2.0, 220.0}, {600.5, 1.0, 120.0}};
        lines = f.lines;
        const std::vector<std::uint8_t> bytes = f.Bytes();
        // QImage only refers to the buffer here, so bytes must stay alive until save is done. The
        // explicit stride of 3 bytes per pixel is needed because QImage otherwise assumes rows
        // aligned to 4 bytes.
        QImage image(bytes.data(), f.width, f.height, f.width * 3, QImage::Format_BGR888);
        path = dir.filePath(QString::fromLatin1(name));
        image.save(path);
    }
};

// Hands back the first line through header and the rest as numbers. std::stod throws on a field
// that does not start with a number, so stray text in a row fails the test.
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

// The linear scale of the strip: 717 columns over 450 nm, about 0.628 nm each. Column 150 lies at
// 401 + 94.14 = 495.14 nm.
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
    // An option is not accepted as the value of --process, --csv and --peaks exclude each other,
    // and the frame count must be a number above zero. The order of the options does not matter.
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
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that nothing set by an earlier parse carries over.
        ProcessOptions o;
        std::string error;
        EXPECT_EQ(ParseProcessArguments(c.args, o, error), c.ok) << c.args.size() << " " << error;
        // The error text must be there exactly when parsing fails.
        EXPECT_EQ(error.empty(), c.ok);
    }
    ProcessOptions o;
    std::string error;
    ASSERT_TRUE(ParseProcessArguments({"--process", "a.png", "--frames", "7", "--peaks"}, o, error));
    EXPECT_EQ(o.image, "a.png");
    EXPECT_EQ(o.frames, 7);
    EXPECT_TRUE(o.peaks);
    // Each frame leaves 0.9 of the old smoothed value, so after 66 frames less than a thousandth
    // of the zero start remains.
    EXPECT_EQ(SettledFrameCount(), 66);  // 0.9^66 < 0.001 < 0.9^65
}

TEST(Process, PeaksOfAPhotoWithAConfiguration)
{
    Photo photo("spectrum.bmp");
    // The configuration moves the wavelength range and asks for a prominence
    // that drops nothing here.
    const QString config = photo.dir.filePath("c.cfg");
    QFile f(config);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Left=219 stands for image column 218: the file counts from one. A shift of one column would
    // miss the tolerance of 0.15 below.
    f.write("[Strip]\nTop=236\nLeft=219\nWidth=717\nHeight=5\nLow_nm=401\nHigh_nm=851\n[Peaks]\nMinProminence=5\n");
    // Closing writes out the buffered text before RunProcess opens the file.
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
    // Stops here on a different count, since the loop indexes photo.lines by row.
    ASSERT_EQ(rows.size(), photo.lines.size()) << csv;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_NEAR(rows[i][1], photo.lines[i].column, 0.15) << i;
        // The same tolerance as for the column, converted to about 0.094 nm.
        EXPECT_NEAR(rows[i][0], LineNm(photo.lines[i].column), 0.15 * 450.0 / 717.0) << i;
        // The full width at half maximum of a Gaussian is 2.3548 sigma. For sigma 1.5 that is 3.53
        // columns or about 2.22 nm.
        EXPECT_NEAR(rows[i][2], 2.3548 * photo.lines[i].sigma * 450.0 / 717.0, 0.3) << i;
        EXPECT_NEAR(rows[i][3], photo.lines[i].amplitude, 0.1 * photo.lines[i].amplitude) << i;
        EXPECT_GT(rows[i][4], 20.0) << i;
        EXPECT_EQ(rows[i][5], 0.0) << i;
    }
}

TEST(Process, SpectrumCsvHasEveryColumn)
{
    Photo photo;
    ProcessOptions o;
    o.image = photo.path;
    // A single frame keeps the smoothing at its first step, which makes the filtered value below
    // predictable.
    o.frames = 1;
    std::string csv, error;
    ASSERT_TRUE(RunProcess(o, csv, error)) << error;
    std::string header;
    const auto rows = ParseCsv(csv, header);
    EXPECT_EQ(header, "column,nm,blue,green,red,mean,max,filtered,peak");
    ASSERT_EQ(rows.size(), 717u);
    EXPECT_EQ(rows[150][0], 150.0);
    EXPECT_NEAR(rows[150][1], LineNm(150), 0.001);
    // Column 150 is 0.3 off the line centred at 150.3, and 2.25 is its sigma squared: 6 + 160 *
    // exp(-0.02) is about 162.8.
    EXPECT_NEAR(rows[150][3], 6.0 + 160.0 * std::exp(-0.5 * 0.3 * 0.3 / 2.25), 2.0);  // green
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
    const QStringList lines = QString::fromStdString(csv).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(QStringLiteral("px,nm,B,G,R,mean,Max,Filtered,saturated"));
    // indexOf gives -1 when the header is missing, and 0 would mean that no description precedes
    // it; both must fail before the loop.
    ASSERT_GT(header, 0) << csv;
    for (qsizetype i = 0; i < header; ++i)
        EXPECT_TRUE(lines[i].startsWith(QStringLiteral("# "))) << lines[i].toStdString();
    EXPECT_EQ(lines[0], QStringLiteral("# program: VALMO"));
    EXPECT_TRUE(lines.contains(QStringLiteral("# strip: left 218, top 235, width 717, height 5")));
    EXPECT_TRUE(lines.contains(QStringLiteral("# calibration: linear 401-851 nm")));
    // After the header there is one line per column and nothing else; the empty piece behind the
    // last line break was skipped by the split.
    ASSERT_EQ(lines.size() - header - 1, 717);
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
    // With these gone the program has to manage by itself, without a display and without a Qt
    // platform chosen from outside.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    // An empty home folder lets the check further down see whether the run created a .config
    // folder in it.
    QTemporaryDir home;
    env.insert("HOME", home.path());
    // Runs the program to its end and overwrites out and err, so each call leaves only its own
    // output. VALMO_PROGRAM has to be a string literal at compile time, as QStringLiteral accepts
    // nothing else.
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
    ASSERT_EQ(run({"--process", photo.path, "--peaks"}, out, err), 0) << err.toStdString();
    std::string header;
    const auto rows = ParseCsv(out.toStdString(), header);
    // The counts must agree before the rows are compared with the drawn lines. The tolerance is
    // twice that of the BMP test.
    ASSERT_EQ(rows.size(), photo.lines.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i][1], photo.lines[i].column, 0.3) << i;  // JPEG blurs a little
    // The configuration folder is never created.
    EXPECT_FALSE(QDir(home.filePath(".config")).exists());

    // Errors: one line on standard error and status 2.
    for (const QStringList& args : {QStringList{"--process", photo.dir.filePath("missing.png")},
                                    QStringList{"--process", photo.path, "--bogus"},
                                    QStringList{"--process", photo.path, "--config", photo.dir.filePath("no.cfg")}}) {
        // The three cases are a missing image, an unknown option and a missing configuration.
        // Standard output must stay empty, so that a reader of the CSV does not get an error text
        // as data.
        EXPECT_EQ(run(args, out, err), 2) << args.join(' ').toStdString();
        EXPECT_TRUE(out.isEmpty());
        EXPECT_EQ(err.count('\n'), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith("valmo: ")) << err.toStdString();
    }
}
