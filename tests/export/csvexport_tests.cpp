// The self-describing spectrum file: its bytes, its metadata block, the
// saturation flags, and a reading back with Python's csv module as a
// spreadsheet or pandas would see it.
#include "export/csvexport.h"
#include "support/files.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>

using namespace valmo;

namespace {

// Reads the file with the csv module, skipping lines that start with "#",
// and prints one line per row: the cells joined by "|", numbers as Python's
// float() reads them, an empty cell as "-".
const char* const ReadBack = R"PY(
import csv, sys
with open(sys.argv[1], newline='', encoding='utf-8') as f:
    rows = list(csv.reader(line for line in f if not line.startswith('#')))
print('|'.join(rows[0]))
for row in rows[1:]:
    print('|'.join('-' if c == '' else repr(float(c)) for c in row))
)PY";

// Writes the bytes to a temporary file, runs ReadBack on it with python3 and returns what the
// script printed, one string per row with the header first. The folder is deleted on return, so
// the process has to be done before that. A value-returning function cannot use ASSERT, so a
// failed run carries on and also shows up as a row mismatch in the caller.
QStringList PythonRows(const QByteArray& csv)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("spectrum.csv"));
    WriteAll(path, csv);
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(ReadBack), path});
    // Waiting is what makes the exit code and both output streams complete. It also returns false
    // when python3 cannot be started.
    EXPECT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The script's last print ends in a newline, and skipping empty parts drops the empty string
    // behind it.
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Three columns and the input that describes them. The input points at the fixture's own columns,
// so a copy of the fixture would still refer to the original's data. The optional vectors start
// empty, and each test fills those it needs.
struct CsvFixture {
    // The order is B, G, R, mean, Max, Filtered and a seventh value that is not exported: the 1.0
    // ending the first column appears in no expected row. The 1/3 shows the rounding, as it is
    // written as 0.3333.
    xdata columns{{10.25, 20.5, 30.75, 20.5, 30.75, 29.0, 1.0},
                  {255.0, 0.0, 1.0 / 3.0, 85.1111, 255.0, 200.125, 0.0},
                  {-0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
    SpectrumCsvInput in;
    CsvFixture()
    {
        in.metadata = {{QStringLiteral("program"), QStringLiteral("VALMO")},
                       {QStringLiteral("device"), QStringLiteral("Cam, with comma")}};
        in.columnCount = 3;
        in.columns = &columns;
        in.nm = [](int k) { return 400.0 + 0.5 * k; };
        // One flag per column, set by hand to match the 255 in the middle column; nothing here
        // derives it from the data.
        in.saturated = {0, 1, 0};
    }
};

}  // namespace

TEST(SpectrumCsv, ReadsBackWithPythonsCsvModule)
{
    // Whatever the desktop's locale, the file uses "." and ",".
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    CsvFixture f;
    f.in.reference = {100.0, 250.0, 0.0};
    // A value that is not finite becomes an empty cell, while a true zero stays a number. The
    // first column is consistent: 12.5 % gives an absorbance of -log10(0.125) = 0.90309. In the
    // last one T is 0, so A is infinite and its cell is empty.
    f.in.transmittance = {12.5, NAN, 0.0};
    f.in.absorbance = {0.90309, NAN, INFINITY};
    const QStringList rows = PythonRows(SpectrumCsv(f.in));
    // The default locale belongs to the whole process, so it is put back before the comparison and
    // before other tests run.
    QLocale::setDefault(QLocale::c());
    // The cells have passed through Python's float and repr, so 10.2500 in the file reads 10.25
    // here and the pixel number 0 reads 0.0.
    const QStringList expected = {
        QStringLiteral("px|nm|B|G|R|mean|Max|Filtered|saturated|reference|T|A"),
        QStringLiteral("0.0|400.0|10.25|20.5|30.75|20.5|30.75|29.0|0.0|100.0|12.5|0.90309"),
        QStringLiteral("1.0|400.5|255.0|0.0|0.3333|85.1111|255.0|200.125|1.0|250.0|-|-"),
        QStringLiteral("2.0|401.0|-0.5|0.0|0.0|0.0|0.0|0.0|0.0|0.0|0.0|-"),
    };
    EXPECT_EQ(rows, expected);
}

TEST(SpectrumCsv, MetadataLinesComeFirstAndAbsentColumnsAreLeftOut)
{
    CsvFixture f;
    f.in.metadata.emplace_back(QStringLiteral("note"), QStringLiteral("two\nlines"));
    f.in.saturated.clear();  // not known: empty cells
    // The count decides how many rows are written, even though the fixture holds three columns.
    f.in.columnCount = 2;
    // The saturated heading stays when the flags are unknown, which is why each row ends in a
    // comma. The empty dark, reference, T and A vectors lose their headings as well. The line
    // break inside the note must become a space, or the rest of the note would start a line
    // without "#".
    const QByteArray expected =
        "# program: VALMO\n"
        "# device: Cam, with comma\n"
        "# note: two lines\n"
        "px,nm,B,G,R,mean,Max,Filtered,saturated\n"
        "0,400.000,10.2500,20.5000,30.7500,20.5000,30.7500,29.0000,\n"
        "1,400.500,255.0000,0.0000,0.3333,85.1111,255.0000,200.1250,\n";
    EXPECT_EQ(SpectrumCsv(f.in), expected);
}

TEST(SpectrumCsv, DarkColumnSitsBeforeReference)
{
    CsvFixture f;
    f.in.columnCount = 1;
    f.in.dark = {2.0};
    f.in.reference = {90.0};
    const QList<QByteArray> lines = SpectrumCsv(f.in).split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[2], "px,nm,B,G,R,mean,Max,Filtered,saturated,dark,reference");
    EXPECT_EQ(lines[3], "0,400.000,10.2500,20.5000,30.7500,20.5000,30.7500,29.0000,0,2.0000,90.0000");
}

TEST(SaturatedColumns, AnyChannelOfAnyCountedRowAt255)
{
    // 254 is the highest value that does not count as saturated, so only the pixels changed below
    // can raise a flag.
    std::vector<std::vector<TPixel>> rows(3, std::vector<TPixel>(5, TPixel{254, 254, 254}));
    rows[0][1] = {255, 0, 0};
    rows[1][2] = {0, 255, 0};
    rows[1][3] = {0, 0, 255};
    rows[2][4] = {255, 255, 255};  // beyond the counted rows
    // With two counted rows the white pixel in the third row is ignored and column 4 stays 0;
    // counting three rows turns it to 1.
    EXPECT_EQ(SaturatedColumns(rows, 2, 5), (std::vector<std::uint8_t>{0, 1, 1, 1, 0}));
    EXPECT_EQ(SaturatedColumns(rows, 3, 5), (std::vector<std::uint8_t>{0, 1, 1, 1, 1}));
    // Columns past the stored rows are not saturated.
    EXPECT_EQ(SaturatedColumns(rows, 1, 7), (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 0, 0}));
}

TEST(CsvMetadata, DescribesHowTheSpectrumWasTaken)
{
    CsvMetadataInput in;
    in.version = QStringLiteral("1.0.0");
    // Fixed offsets keep the expected date texts independent of the time zone of the machine.
    const QTimeZone plusTwo(2 * 3600);
    in.taken = QDateTime(QDate(2024, 10, 4), QTime(23, 14, 7), plusTwo);
    in.device = QStringLiteral("USB Camera");
    in.resolutionWidth = 1280;
    in.resolutionHeight = 720;
    in.stripLeft = 218;
    in.stripTop = 235;
    in.stripWidth = 717;
    in.stripHeight = 5;
    in.stripType = 2;
    in.flip = true;
    in.calibrationMode = QStringLiteral("least squares, degree 2");
    // Positions are written with two decimals, wavelengths and residuals with three, so 0.0125
    // reads 0.013. A point without a residual loses the whole bracket.
    in.calibrationPoints = {{100.0, 435.833, 0.0125}, {250.5, 546.074, std::nullopt}};
    in.controls = {{QStringLiteral("Exposure"), 300}, {QStringLiteral("Gain"), -2}};
    in.referenceTaken = QDateTime(QDate(2024, 10, 4), QTime(23, 10, 0), QTimeZone(-(3 * 3600 + 30 * 60)));
    in.view = QStringLiteral("normal");
    in.display = QStringLiteral("live");
    // The averaging and dark entries are not set above: "1" and "none" are what an untouched input
    // gives.
    const CsvMetadata expected = {
        {"program", "VALMO"},
        {"version", "1.0.0"},
        {"date", "2024-10-04T23:14:07+02:00"},
        {"device", "USB Camera"},
        {"resolution", "1280x720"},
        {"strip", "left 218, top 235, width 717, height 5"},
        {"strip type", "Line Down"},
        {"flip", "yes"},
        {"calibration", "least squares, degree 2"},
        {"calibration points", "px 100.00 = 435.833 nm (residual 0.013 nm); px 250.50 = 546.074 nm"},
        {"camera controls", "Exposure=300, Gain=-2"},
        {"averaging", "1"},
        {"dark", "none"},
        {"reference", "taken 2024-10-04T23:10:00-03:30"},
        {"view", "normal"},
        {"display", "live"},
    };
    EXPECT_EQ(BuildCsvMetadata(in), expected);
}

TEST(CsvMetadata, NoControlsSetMeansCameraDefaults)
{
    const CsvMetadata m = BuildCsvMetadata(CsvMetadataInput{});
    const auto controls = std::find_if(m.begin(), m.end(), [](const auto& kv) { return kv.first == "camera controls"; });
    // Stops the test before the end iterator would be dereferenced.
    ASSERT_NE(controls, m.end());
    EXPECT_EQ(controls->second, "camera defaults");
    EXPECT_TRUE(std::none_of(m.begin(), m.end(), [](const auto& kv) { return kv.first == "date"; }));
}

TEST(CurveAt, StraightBetweenEntriesAndNaNOutside)
{
    // The position is a fractional index into the curve: 0.25 gives 400 + 0.25 * 2 = 400.5, and
    // 1.5 gives 402 + 0.5 * 8 = 406. The last index itself still counts as inside; beyond either
    // end there is no extrapolation.
    const std::vector<double> curve{400.0, 402.0, 410.0};
    EXPECT_DOUBLE_EQ(CurveAt(curve, 0.0), 400.0);
    EXPECT_DOUBLE_EQ(CurveAt(curve, 0.25), 400.5);
    EXPECT_DOUBLE_EQ(CurveAt(curve, 1.5), 406.0);
    EXPECT_DOUBLE_EQ(CurveAt(curve, 2.0), 410.0);
    EXPECT_TRUE(std::isnan(CurveAt(curve, -0.1)));
    EXPECT_TRUE(std::isnan(CurveAt(curve, 2.1)));
}
