#include "config/config.h"
#include "support/files.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <unistd.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

IniDocument Parse(const QByteArray& text)
{
    IniDocument doc;
    doc.parse(text);
    return doc;
}

ConfigValues Read(const QByteArray& text, ConfigResult* out = nullptr, ConfigValues start = {}, int widthLimit = 2000)
{
    ConfigResult result;
    ReadConfigValues(Parse(text), start, result, widthLimit);
    if (out)
        *out = result;
    return start;
}

class ConfigFolderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.path() + "/" + name; }
};

}  // namespace

// ---------------------------------------------------------------------------
// INI document

TEST(IniDocument, KeepsWhatItDoesNotWrite)
{
    const QByteArray text = "; a comment\n"
                            "garbage without equals\n"
                            "[Strip]\n"
                            "Top = 300\n"
                            "Unknown=x\n"
                            "\n"
                            "[Other]\n"
                            "A=\x01\xff\xfe binary\n"
                            "[Camera]\n"
                            "Name=0 Cam\n";
    IniDocument doc = Parse(text);
    EXPECT_EQ(doc.serialize(), text);
    doc.writeInteger("Strip", "Top", 310);
    doc.writeInteger("Strip", "Left", 20);
    doc.writeString("New", "K", "v");
    EXPECT_EQ(doc.serialize(), "; a comment\n"
                               "garbage without equals\n"
                               "[Strip]\n"
                               "Top=310\n"
                               "Unknown=x\n"
                               "Left=20\n"
                               "\n"
                               "[Other]\n"
                               "A=\x01\xff\xfe binary\n"
                               "[Camera]\n"
                               "Name=0 Cam\n"
                               "\n"
                               "[New]\n"
                               "K=v\n");
}

TEST(IniDocument, NamesIgnoreCaseAndFirstOccurrenceWins)
{
    IniDocument doc = Parse("[sTrIp]\ntOP=1\nTop=2\n[STRIP]\nTop=3\n");
    EXPECT_TRUE(doc.sectionExists("Strip"));
    EXPECT_EQ(doc.readInteger("Strip", "Top", 0), 1);
    EXPECT_EQ(doc.sections(), QStringList({"sTrIp"}));
    EXPECT_EQ(doc.keys("strip"), QStringList({"tOP", "Top"}));
    doc.writeInteger("STRIP", "TOP", 9);
    EXPECT_EQ(doc.serialize(), "[sTrIp]\ntOP=9\nTop=2\n[STRIP]\nTop=3\n");
    doc.eraseSection("strip");
    EXPECT_FALSE(doc.sectionExists("Strip"));
    EXPECT_EQ(doc.serialize(), "");
}

TEST(IniDocument, ValuesAreTakenAsTheyAre)
{
    IniDocument doc = Parse("[S]\nquoted=\"a b\"\nspaces =  x y  \neq=a=b\nempty=\n");
    EXPECT_EQ(doc.readString("S", "quoted", "-"), "\"a b\"");
    EXPECT_EQ(doc.readString("S", "spaces", "-"), "x y");
    EXPECT_EQ(doc.readString("S", "eq", "-"), "a=b");
    EXPECT_EQ(doc.readString("S", "empty", "-"), "");
    EXPECT_EQ(doc.readString("S", "missing", "-"), "-");
    EXPECT_EQ(doc.readString("T", "quoted", "-"), "-");
    // A line break cannot get into the file as a new line.
    doc.writeString("S", "Name", "two\nlines\r[Evil]\nTop=1");
    EXPECT_EQ(doc.readString("S", "Name", ""), "two lines [Evil] Top=1");
    EXPECT_FALSE(Parse(doc.serialize()).sectionExists("Evil"));
}

TEST(IniDocument, IntegerAndBooleanRules)
{
    struct Case {
        const char* value;  // nullptr: key missing
        std::int32_t integer;
        bool boolean;  // default true
    };
    const Case cases[] = {
        {"12", 12, true},    {" -7 ", -7, false},        {"abc", 55, false},   {"", 55, true},
        {"1.5", 55, true},   {"99999999999", 55, false}, {"0x10", 55, false},  {"1", 1, true},
        {"true", 55, false}, {"1abc", 55, true},         {nullptr, 55, true},  {"2147483647", 2147483647, false},
        {"+-5", 55, false},  {"+5", 5, false},           {"++5", 55, false},
    };
    for (const auto& c : cases) {
        const IniDocument doc = Parse(c.value ? QByteArray("[S]\nK=") + c.value + "\n" : QByteArray("[S]\n"));
        EXPECT_EQ(doc.readInteger("S", "K", 55), c.integer) << (c.value ? c.value : "missing");
        EXPECT_EQ(doc.readBool("S", "K", true), c.boolean) << (c.value ? c.value : "missing");
    }
    EXPECT_EQ(Parse("[S]\nK=5000000000\n").readInt64("S", "K", 0), 5000000000LL);
}

TEST(IniDocument, CrLfAndMissingLastLineEnd)
{
    IniDocument doc = Parse("[S]\r\nA=1\r\nB=2");
    EXPECT_EQ(doc.readInteger("S", "A", 0), 1);
    EXPECT_EQ(doc.readInteger("S", "B", 0), 2);
    EXPECT_EQ(doc.serialize(), "[S]\nA=1\nB=2\n");
}

// ---------------------------------------------------------------------------
// Folder and list

TEST_F(ConfigFolderTest, InitConfigPaths)
{
    VerticalZoom = 3.0;
    CameraFrameRate = 30;
    InitConfigPaths(dir.path());
    EXPECT_EQ(ConfigFolder, dir.path() + "/.config/corvanta/valmo");
    EXPECT_TRUE(QDir(ConfigFolder).exists());
    EXPECT_EQ(DefaultConfigFile, ConfigFolder + "/Default.valmo");
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
    EXPECT_EQ(VerticalZoom, 1.0);
    EXPECT_EQ(CameraFrameRate, 10);

    InitConfigPaths(dir.path() + "/");
    EXPECT_EQ(ConfigFolder, dir.path() + "/.config/corvanta/valmo");

    // No home: the temporary folder.
    const QByteArray oldTemp = qgetenv("TEMP"), oldTmp = qgetenv("TMP"), oldTmpdir = qgetenv("TMPDIR");
    qunsetenv("TEMP");
    qunsetenv("TMP");
    qputenv("TMPDIR", path("tmp").toLocal8Bit());
    InitConfigPaths(QString());
    EXPECT_EQ(ConfigFolder, path("tmp") + "/.config/corvanta/valmo");
    EXPECT_TRUE(QDir(ConfigFolder).exists());
    qputenv("TEMP", oldTemp);
    qputenv("TMP", oldTmp);
    qputenv("TMPDIR", oldTmpdir);
    if (oldTemp.isEmpty())
        qunsetenv("TEMP");
    if (oldTmp.isEmpty())
        qunsetenv("TMP");
    if (oldTmpdir.isEmpty())
        qunsetenv("TMPDIR");

    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    InitConfigPaths();
    EXPECT_EQ(ConfigFolder, dir.path() + "/.config/corvanta/valmo");
    qputenv("HOME", oldHome);
}

TEST_F(ConfigFolderTest, ListSavedConfigs)
{
    ConfigFolder = dir.path();
    for (const char* name : {"b.cfg", "A.cfg", "with space.cfg", "quote'\"s.cfg", "Ölbild ñ.cfg", "c.CFG",
                             "Default.valmo", "x.cfg.bak"})
        WriteAll(path(QString::fromUtf8(name)), "[Strip]\n");
    QDir(dir.path()).mkpath("sub");
    WriteAll(path("sub/inner.cfg"), "");
    QDir(dir.path()).mkpath("folder.cfg");
    ConfigList = {"stale"};
    EXPECT_TRUE(ListSavedConfigs());
    EXPECT_EQ(ConfigList, QStringList({path("A.cfg"), path("b.cfg"), path("quote'\"s.cfg"), path("with space.cfg"),
                                       path(QString::fromUtf8("Ölbild ñ.cfg"))}));

    ConfigFolder = path("no such folder");
    EXPECT_FALSE(ListSavedConfigs());
    EXPECT_TRUE(ConfigList.isEmpty());
}

// ---------------------------------------------------------------------------
// Reading and writing the settings

TEST_F(ConfigFolderTest, NewFileHasEveryKeyInOrder)
{
    ConfigValues v;
    v.Resolution = QString::fromUtf8("RGB3 - 640×480");
    v.Name = "0 USB Camera";
    v.VerticalZoom = 0.5;
    v.Controls.Brightness = 12;
    v.CalTable = {{"10", "400"}, {"24", "424"}, {"", ""}};
    v.CalCurve.assign(3003, 0.0);
    v.CalCurve[0] = 401.0;
    v.CalCurve[1] = 400.9;
    v.CalCurve[2] = 2500.123456;
    v.StripWidth = 2;
    ASSERT_TRUE(WriteConfigFile(path("new.cfg"), v).ok());
    EXPECT_EQ(ReadAll(path("new.cfg")).toStdString(),
              "[Strip]\nTop=236\nLeft=219\nWidth=717\nHeight=5\nLow_nm=401\nHigh_nm=851\nType=0\n"
              "DetectNoise=0\nFlip=0\nVisible=1\n"
              "\n[Program]\nAutoConnect=0\nVerticalZoom=500\n"
              "\n[Camera]\nResolution=RGB3 - 640×480\nName=0 USB Camera\nUseCalCurve=0\nLevelCut=-1\nFramerate=10\n"
              "ExposureAuto=-1000000000\nGainAuto=-1000000000\nWhiteAuto=-1000000000\n"
              "ExposurePriority=-1000000000\nExposure=-1000000000\nGain=-1000000000\nBrightness=12\n"
              "Contrast=-1000000000\nSaturation=-1000000000\nHue=-1000000000\nGamma=-1000000000\n"
              "White=-1000000000\nSharpness=-1000000000\nBackLight=-1000000000\n"
              "PowerLineFrequency=-1000000000\nHFlip=-1000000000\n"
              "\n[CalTable]\nPX1=10\nNM1=400\nPX2=24\nNM2=424\nPX3=\nNM3=\n"
              "\n[Calibration]\nPX0=401000000\nPX1=400900000\nPX2=2500123456\nColumns=3\n");
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"new.cfg"}));
}

TEST_F(ConfigFolderTest, RoundTripOfEverySetting)
{
    ConfigValues v;
    v.Top = 100;
    v.Left = 5;
    v.Width = 640;
    v.Height = 50;
    v.LowNm = 380;
    v.HighNm = 4900;
    v.StripType = 2;
    v.DetectNoise = true;
    v.Flip = true;
    v.Visible = false;
    v.AutoConnect = true;
    v.VerticalZoom = 2.5;
    v.Resolution = "x - 800:600";
    v.Name = QString::fromUtf8("2 Kamera „Ü“");
    v.UseCalCurve = true;
    v.LevelCut = 17;
    v.FrameRate = 30;
    std::int32_t k = 1;
    for (std::int32_t* m : {&v.Controls.Brightness, &v.Controls.Contrast, &v.Controls.Saturation, &v.Controls.Hue,
                            &v.Controls.WhiteAuto, &v.Controls.Gamma, &v.Controls.GainAuto, &v.Controls.Gain,
                            &v.Controls.HFlip, &v.Controls.PowerLineFrequency, &v.Controls.White,
                            &v.Controls.Sharpness, &v.Controls.BackLight, &v.Controls.ExposureAuto,
                            &v.Controls.Exposure, &v.Controls.ExposurePriority})
        *m = -100 * k++;
    v.CalTable = {{"10", "400.5"}, {"600", "4800"}};
    v.CalCurve.assign(3003, 0.0);
    for (int i = 0; i <= 640; ++i)
        v.CalCurve[i] = 380.0 + i * 7.1234567;  // up to 4939 nm: beyond 32 bits once x 1000000
    v.StripWidth = 640;
    ASSERT_TRUE(WriteConfigFile(path("all.cfg"), v).ok());

    ConfigValues back;
    const ConfigResult r = ReadConfigFile(path("all.cfg"), back);
    ASSERT_EQ(r.status, ConfigStatus::Ok);
    EXPECT_TRUE(r.calibrationRead);
    EXPECT_EQ(back.Top, 100);
    EXPECT_EQ(back.Left, 5);
    EXPECT_EQ(back.Width, 640);
    EXPECT_EQ(back.Height, 50);
    EXPECT_EQ(back.LowNm, 380);
    EXPECT_EQ(back.HighNm, 4900);
    EXPECT_EQ(back.StripType, 2);
    EXPECT_TRUE(back.DetectNoise);
    EXPECT_TRUE(back.Flip);
    EXPECT_FALSE(back.Visible);
    EXPECT_TRUE(back.AutoConnect);
    EXPECT_DOUBLE_EQ(back.VerticalZoom, 2.5);
    EXPECT_EQ(back.Resolution, v.Resolution);
    EXPECT_EQ(back.Name, v.Name);
    EXPECT_TRUE(back.UseCalCurve);
    EXPECT_EQ(back.LevelCut, 17);
    EXPECT_EQ(back.FrameRate, 30);
    EXPECT_EQ(std::memcmp(&back.Controls, &v.Controls, sizeof v.Controls), 0);
    EXPECT_EQ(back.CalTable, (std::vector<CalTableRow>{{"10", "400.5"}, {"600", "4800"}, {"", ""}}));
    for (int i = 0; i <= 640; ++i)
        EXPECT_NEAR(back.CalCurve[i], v.CalCurve[i], 0.6e-6) << i;
    EXPECT_EQ(back.CalCurve[641], 0.0);
}

TEST(ConfigRead, MissingCameraSection)
{
    ConfigValues start;
    start.FrameRate = 25;
    start.LevelCut = 100;
    start.Controls.Gain = 7;
    const ConfigValues v = Read("[Strip]\nTop=300\n", nullptr, start);
    EXPECT_EQ(v.Top, 300);
    EXPECT_EQ(v.LevelCut, -1);
    EXPECT_EQ(v.FrameRate, 25);
    const TSavedControls notSet;
    EXPECT_EQ(std::memcmp(&v.Controls, &notSet, sizeof notSet), 0);
    EXPECT_EQ(v.Controls.Gain, ControlNotSet);
    EXPECT_EQ(v.Resolution, "");
    EXPECT_EQ(v.Name, "");
}

TEST(ConfigRead, EmptyFileGivesEveryDefault)
{
    ConfigValues start;
    start.Top = 1;
    start.LowNm = 2;
    start.Visible = false;
    start.VerticalZoom = 3.0;
    start.CalTable = {{"10", "400"}, {"24", "424"}, {"", ""}};
    const ConfigValues v = Read("", nullptr, start);
    EXPECT_EQ(v.Top, 236);
    EXPECT_EQ(v.Left, 219);
    EXPECT_EQ(v.Width, 717);
    EXPECT_EQ(v.Height, 5);
    EXPECT_EQ(v.LowNm, 401);
    EXPECT_EQ(v.HighNm, 851);
    EXPECT_EQ(v.StripType, 0);
    EXPECT_TRUE(v.Visible);
    EXPECT_FALSE(v.AutoConnect);
    EXPECT_EQ(v.VerticalZoom, 1.0);
    EXPECT_EQ(v.FrameRate, 10);
    // The grid keeps its rows when the file has no table.
    EXPECT_EQ(v.CalTable, start.CalTable);
}

TEST(ConfigRead, BooleanValues)
{
    struct Case {
        const char* line;
        bool detectNoise;
    };
    const Case cases[] = {{"DetectNoise=true", false}, {"DetectNoise=1", true}, {"DetectNoise=", false},
                          {"DetectNoise=0", false},    {"detectnoise=1", true}, {"", false}};
    for (const auto& c : cases) {
        ConfigValues start;
        start.DetectNoise = true;
        EXPECT_EQ(Read(QByteArray("[Strip]\n") + c.line + "\n", nullptr, start).DetectNoise, c.detectNoise) << c.line;
    }
    // An empty value gives the key's default, which is true for Visible.
    EXPECT_TRUE(Read("[Strip]\nVisible=\n").Visible);
    EXPECT_FALSE(Read("[Strip]\nVisible=0\n").Visible);
}

TEST(ConfigWrite, VerticalZoom)
{
    for (const auto& [zoom, text] : std::vector<std::pair<double, const char*>>{
             {0.5, "500"}, {1.0, "1000"}, {2.5, "2500"}, {0.0004, "0"}, {-0.2, "-200"}}) {
        IniDocument doc;
        ConfigValues v;
        v.VerticalZoom = zoom;
        WriteConfigValues(doc, v);
        EXPECT_EQ(doc.readString("Program", "VerticalZoom", ""), text) << zoom;
    }
    EXPECT_DOUBLE_EQ(Read("[Program]\nVerticalZoom=500\n").VerticalZoom, 0.5);
    EXPECT_DOUBLE_EQ(Read("[Program]\nVerticalZoom=zoom\n").VerticalZoom, 1.0);
}

TEST(ConfigTable, RoundTripAddsOneEmptyRowPerSave)
{
    // A grid of header, two filled rows and one empty row.
    ConfigValues v;
    v.CalTable = {{"10", "400"}, {"24", "424"}, {"", ""}};
    IniDocument doc;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.keys("CalTable"), QStringList({"PX1", "NM1", "PX2", "NM2", "PX3", "NM3"}));
    EXPECT_EQ(doc.readString("CalTable", "PX3", "&"), "");

    // Reading it back gives five rows: the empty row 3 and one more.
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.CalTable, (std::vector<CalTableRow>{{"10", "400"}, {"24", "424"}, {"", ""}, {"", ""}}));
    EXPECT_EQ(r.calTableStopRow, 4);

    WriteConfigValues(doc, back);
    EXPECT_EQ(doc.keys("CalTable"), QStringList({"PX1", "NM1", "PX2", "NM2", "PX3", "NM3", "PX4", "NM4"}));
}

TEST(ConfigTable, ReadingRules)
{
    struct Case {
        const char* what;
        const char* table;
        std::vector<CalTableRow> grid;
    };
    const std::vector<CalTableRow> start = {{"a", "b"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}};
    const Case cases[] = {
        {"shorter table shrinks the grid", "PX1=1\nNM1=2\n", {{"1", "2"}, {"c", "d"}}},
        {"half row ends the table", "PX1=1\nNM1=2\nPX2=3\n", {{"1", "2"}, {"3", "d"}}},
        {"only NM", "NM1=5\n", {{"a", "5"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}}},
        {"ampersand counts as missing", "PX1=&\nNM1=2\n", {{"a", "2"}, {"c", "d"}, {"e", "f"}, {"g", "h"}, {"i", "j"}}},
        {"odd case", "px1=1\nnM1=2\n", {{"1", "2"}, {"c", "d"}}},
        {"gap ends the table", "PX1=1\nNM1=2\nPX3=5\nNM3=6\n", {{"1", "2"}, {"c", "d"}}},
    };
    for (const auto& c : cases) {
        ConfigValues s;
        s.CalTable = start;
        EXPECT_EQ(Read(QByteArray("[CalTable]\n") + c.table, nullptr, s).CalTable, c.grid) << c.what;
    }
    // A grid with only its header row still takes a first half row.
    ConfigValues s;
    EXPECT_EQ(Read("[CalTable]\nPX1=7\n", nullptr, s).CalTable, (std::vector<CalTableRow>{{"7", ""}}));
}

TEST(ConfigCalibration, ReadOnlyWhenTheColumnAfterTheTableHoldsAWavelength)
{
    // Three complete table rows: the table stops at row 4, so the key is PX5.
    const QByteArray table = "[CalTable]\nPX1=1\nNM1=400\nPX2=2\nNM2=500\nPX3=3\nNM3=600\n";
    struct Case {
        const char* calibration;
        bool read;
    };
    const Case cases[] = {
        {"PX0=400000000\nPX5=1000000\n", true},
        {"PX0=400000000\nPX5=999999\n", false},
        {"PX0=400000000\nPX4=1000000\n", false},
        {"PX0=400000000\n", false},
        {"PX0=400000000\nPX5=abc\n", false},
        {"PX0=400000000\npx5=5000000000\n", true},
    };
    for (const auto& c : cases) {
        ConfigValues start;
        start.CalCurve.assign(3003, 7.0);
        ConfigResult r;
        const ConfigValues v = Read(table + "[Calibration]\n" + c.calibration + "[Strip]\nWidth=6\n", &r, start);
        EXPECT_EQ(r.calTableStopRow, 4);
        EXPECT_EQ(r.calibrationRead, c.read) << c.calibration;
        if (c.read) {
            EXPECT_DOUBLE_EQ(v.CalCurve[0], 400.0);
            EXPECT_EQ(v.CalCurve[1], 0.0);  // a missing column reads 0
            EXPECT_EQ(v.CalCurve[7], 7.0);  // beyond the strip width: kept
        } else {
            EXPECT_EQ(v.CalCurve, start.CalCurve);
        }
    }
}

TEST(ConfigCalibration, CurveSurvivesAnyNumberOfSaveAndRestartCycles)
{
    // Strip 30 columns wide, two points and the empty row of the grid: every
    // save adds an empty table row, so the table soon ends past the curve's
    // last column.
    ConfigValues state;
    state.Width = 30;
    state.StripWidth = 30;
    state.CalTable = {{"10", "400"}, {"24", "424"}, {"", ""}};
    state.CalCurve.assign(3003, 0.0);
    for (int i = 0; i <= 32; ++i)
        state.CalCurve[std::size_t(i)] = 401.0 + i * 15.0;
    const std::vector<double> curve = state.CalCurve;
    IniDocument file;
    for (int cycle = 1; cycle <= 60; ++cycle) {
        WriteConfigValues(file, state);
        // Restart: nothing of the curve in memory.
        ConfigValues next;
        ConfigResult r;
        ReadConfigValues(file, next, r);
        ASSERT_TRUE(r.calibrationRead) << "cycle " << cycle;
        for (int i = 0; i <= 30; ++i)
            ASSERT_EQ(next.CalCurve[std::size_t(i)], curve[std::size_t(i)]) << "cycle " << cycle << " column " << i;
        next.StripWidth = 30;
        state = next;
    }
    EXPECT_EQ(file.readString("Calibration", "Columns", ""), "31");
}

TEST(ConfigCalibration, ColumnCountMarksTheCurveOnlyWhenPositive)
{
    const QByteArray table = "[CalTable]\nPX1=1\nNM1=400\n[Strip]\nWidth=4\n[Calibration]\nPX0=400000000\n";
    const struct {
        const char* extra;
        bool read;
    } cases[] = {
        {"Columns=5\n", true},  // marked, the table's end column PX3 missing
        {"columns=1\n", true},
        {"Columns=0\n", false},
        {"Columns=0\nPX3=1000000\n", false},  // the count decides over the column after the table
        {"Columns=x\n", false},
        {"PX3=1000000\n", true},  // a file without the count: the column after the table
    };
    for (const auto& c : cases) {
        ConfigValues start;
        start.CalCurve.assign(3003, 7.0);
        ConfigResult r;
        const ConfigValues v = Read(table + c.extra, &r, start);
        EXPECT_EQ(r.calibrationRead, c.read) << c.extra;
        EXPECT_EQ(v.CalCurve[0], c.read ? 400.0 : 7.0) << c.extra;
    }
}

TEST(ConfigCalibration, ADamagedFileNeitherGainsNorLosesItsCurveBySaving)
{
    // A half table row ("&" for a missing pixel) is written back complete,
    // so the table ends one row later on the next read; the column after it
    // holds a wavelength. Without a curve in memory the save must not make
    // the next read take that stray curve up.
    const QByteArray text = "[Strip]\nWidth=3\n[CalTable]\nPX1=&\nNM1=2\n[Calibration]\nPX0=5000000000\nPX3=1000000\n";
    ConfigResult r;
    ConfigValues first = Read(text, &r);
    ASSERT_FALSE(r.calibrationRead);
    IniDocument doc = Parse(text);
    first.StripWidth = 3;
    WriteConfigValues(doc, first);
    ConfigValues second;
    ReadConfigValues(doc, second, r);
    EXPECT_FALSE(r.calibrationRead);
    EXPECT_TRUE(second.CalCurve.empty());
}

TEST(ConfigCalibration, WavelengthsBeyond32Bits)
{
    ConfigValues v;
    v.CalCurve.assign(3003, 0.0);
    v.CalCurve[0] = 2147.483648;
    v.CalCurve[1] = 4999.999999;
    v.CalCurve[2] = 5002.0;
    v.StripWidth = 2;
    v.Width = 2;
    IniDocument doc;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("Calibration", "PX0", ""), "2147483648");
    EXPECT_EQ(doc.readString("Calibration", "PX2", ""), "5002000000");
    doc.writeInteger("Calibration", "PX1", 4999999999LL);
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    ASSERT_TRUE(r.calibrationRead);  // no table: stop row 1, key PX2
    EXPECT_EQ(back.CalCurve[0], 2147.483648);
    EXPECT_EQ(back.CalCurve[1], 4999.999999);
    EXPECT_EQ(back.CalCurve[2], 5002.0);
}

TEST_F(ConfigFolderTest, ZeroCurveKeepsTheCalibrationSection)
{
    const QByteArray before = "[Calibration]\nPX0=401000000\nPX1=401500000\nPX900=851000000\nNote=kept\n";
    WriteAll(path("c.cfg"), before);
    ConfigValues v;
    v.CalCurve.assign(3003, 0.0);
    v.StripWidth = 640;
    ASSERT_TRUE(WriteConfigFile(path("c.cfg"), v).ok());
    const QByteArray after = ReadAll(path("c.cfg"));
    // The curve's keys stay; the section is marked as holding no curve to
    // load, which the next read keeps to whatever the table's length.
    EXPECT_TRUE(after.startsWith(before.left(before.size() - 1))) << after.toStdString();
    EXPECT_EQ(Parse(after).keys("Calibration"), QStringList({"PX0", "PX1", "PX900", "Note", "Columns"}));
    EXPECT_EQ(Parse(after).readString("Calibration", "Columns", ""), "0");

    // A curve overwrites columns 0..StripWidth; keys beyond stay.
    v.CalCurve[0] = 500.0;
    v.StripWidth = 1;
    ASSERT_TRUE(WriteConfigFile(path("c.cfg"), v).ok());
    const IniDocument doc = Parse(ReadAll(path("c.cfg")));
    EXPECT_EQ(doc.readString("Calibration", "PX0", ""), "500000000");
    EXPECT_EQ(doc.readString("Calibration", "PX1", ""), "0");
    EXPECT_EQ(doc.readString("Calibration", "PX900", ""), "851000000");
}

TEST_F(ConfigFolderTest, ExistingFileKeepsUnknownKeysAndPlaces)
{
    WriteAll(path("e.cfg"), "# my notes\n[camera]\nNAME=old\nMyKey=mine\n\n[Extra]\nA=1\n[Strip]\ntop=1\n"
                            "[CalTable]\nPX1=9\nNM1=9\nPX7=stray\n");
    ConfigValues v;
    v.Name = "1 New Cam";
    v.Top = 222;
    v.CalTable = {{"10", "400"}};
    ASSERT_TRUE(WriteConfigFile(path("e.cfg"), v).ok());
    const QByteArray text = ReadAll(path("e.cfg"));
    EXPECT_TRUE(text.startsWith("# my notes\n[camera]\nNAME=1 New Cam\nMyKey=mine\nResolution=\n")) << text.toStdString();
    const IniDocument doc = Parse(text);
    EXPECT_EQ(doc.sections(), QStringList({"camera", "Extra", "Strip", "Program", "CalTable"}));
    EXPECT_EQ(doc.readString("Extra", "A", ""), "1");
    EXPECT_EQ(doc.keys("Strip").front(), "top");
    EXPECT_EQ(doc.readInteger("Strip", "Top", 0), 222);
    // The table is written anew: the stray key is gone.
    EXPECT_EQ(doc.keys("CalTable"), QStringList({"PX1", "NM1"}));
}

TEST_F(ConfigFolderTest, MissingUnreadableAndUnwritableFiles)
{
    ConfigValues v;
    v.Top = 5;
    ConfigResult r = ReadConfigFile(path("none.cfg"), v);
    EXPECT_EQ(r.status, ConfigStatus::Missing);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(v.Top, 236);

    // A folder in place of the file cannot be read: nothing changes.
    QDir(dir.path()).mkpath("folder.cfg");
    v.Top = 5;
    r = ReadConfigFile(path("folder.cfg"), v);
    EXPECT_EQ(r.status, ConfigStatus::Unreadable);
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.message.contains(path("folder.cfg")));
    EXPECT_EQ(v.Top, 5);
    r = WriteConfigFile(path("folder.cfg"), v);
    EXPECT_EQ(r.status, ConfigStatus::Unreadable);

    // A file larger than any configuration.
    {
        QFile big(path("big.cfg"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        ASSERT_TRUE(big.resize(ConfigMaxFileSize + 1));
    }
    EXPECT_EQ(ReadConfigFile(path("big.cfg"), v).status, ConfigStatus::Unreadable);

    // The folder does not exist.
    r = WriteConfigFile(path("no folder/x.cfg"), v);
    EXPECT_EQ(r.status, ConfigStatus::Unwritable);
    EXPECT_TRUE(r.message.contains("x.cfg"));

    // A target that cannot be replaced: reported, nothing left behind.
    IniDocument doc;
    doc.writeInteger("Strip", "Top", 1);
    EXPECT_EQ(SaveIniFile(path("folder.cfg"), doc).status, ConfigStatus::Unwritable);
    EXPECT_TRUE(QFileInfo(path("folder.cfg")).isDir());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.cfg"}));

    // A read-only folder: the old file stays whole and nothing is left behind.
    if (geteuid() != 0) {
        QDir(dir.path()).mkpath("ro");
        WriteAll(path("ro/keep.cfg"), "[Strip]\nTop=1\n");
        QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        r = WriteConfigFile(path("ro/keep.cfg"), v);
        EXPECT_EQ(r.status, ConfigStatus::Unwritable);
        EXPECT_EQ(ReadAll(path("ro/keep.cfg")), "[Strip]\nTop=1\n");
        EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.cfg"}));
        QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(ConfigFolderTest, SavingKeepsTheFilesModeAndGroup)
{
    const QString file = path("Default.valmo");
    WriteAll(file, "[Strip]\nTop=1\n");
    // Another group than our own where we may give one (as root).
    const gid_t group = geteuid() == 0 ? 4242 : getegid();
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), static_cast<uid_t>(-1), group), 0);
    for (const mode_t mode : {mode_t(0600), mode_t(0660), mode_t(0604), mode_t(0620)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        ConfigValues v;
        v.Top = int(mode);
        ASSERT_TRUE(WriteConfigFile(file, v).ok()) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_gid, group);
        EXPECT_TRUE(ReadAll(file).contains("Top=" + QByteArray::number(int(mode))));
    }
}

TEST_F(ConfigFolderTest, ReadOnlyFileIsRefusedForEveryone)
{
    const QString file = path("Default.valmo");
    WriteAll(file, "[Strip]\nTop=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0444), 0);
    ConfigValues v;
    v.Top = 7;
    const ConfigResult r = WriteConfigFile(file, v);
    EXPECT_EQ(r.status, ConfigStatus::Unwritable);
    EXPECT_TRUE(r.message.contains(file)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QString::fromLocal8Bit(std::strerror(EACCES)))) << r.message.toStdString();
    EXPECT_EQ(ReadAll(file), "[Strip]\nTop=1\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Default.valmo"}));
}

TEST_F(ConfigFolderTest, AFailedWriteReportsTheSystemsText)
{
    // A file-size limit makes the write fail as a full disk does, with the
    // system's own error; the old file stays whole.
    const QString file = path("Default.valmo");
    WriteAll(file, "[Strip]\nTop=1\n");
    ConfigValues v;
    v.CalTable.assign(40, CalTableRow{QString(40, 'x'), QString(40, 'y')});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ConfigResult r = WriteConfigFile(file, v);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, previous);
    EXPECT_EQ(r.status, ConfigStatus::Unwritable);
    EXPECT_TRUE(r.message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << r.message.toStdString();
    EXPECT_EQ(ReadAll(file), "[Strip]\nTop=1\n");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Default.valmo"}));
}

TEST(ConfigHostile, FilesLoadWithinTheTables)
{
    QByteArray manyRows = "[CalTable]\n";
    for (int n = 1; n <= 5000; ++n)
        manyRows += "PX" + QByteArray::number(n) + "=" + QByteArray::number(n) + "\nNM" + QByteArray::number(n) +
                    "=" + QByteArray::number(400 + n) + "\n";
    QByteArray longCalibration = "[Strip]\nWidth=2000\n[Calibration]\n";
    for (int i = 0; i <= 4000; ++i)
        longCalibration += "PX" + QByteArray::number(i) + "=" + QByteArray::number(400000000 + i) + "\n";
    QByteArray wideCalibration = longCalibration;
    wideCalibration.replace("Width=2000", "Width=30000");
    const QByteArray zero(1, '\0');
    const QByteArray binary = "[Strip]\nTop=" + zero + "\xff\xfe\n\x80\x81garbage" + zero +
                              "\n[Camera]\nName=\xc3\x28\nLevelCut=5\n";

    struct Case {
        const char* what;
        QByteArray text;
        int widthLimit;
        std::function<void(const ConfigValues&, const ConfigResult&)> check;
    };
    const std::vector<Case> cases = {
        {"garbage lines", "just words\n===\n[\n]\n[]\n=x\n[Strip\nTop=9\n[Strip]\nLeft=7\n", 2000,
         [](const ConfigValues& v, const ConfigResult&) {
             EXPECT_EQ(v.Top, 236);
             EXPECT_EQ(v.Left, 7);
         }},
        {"binary bytes", binary, 2000,
         [](const ConfigValues& v, const ConfigResult&) {
             EXPECT_EQ(v.Top, 236);
             EXPECT_EQ(v.LevelCut, 5);
             EXPECT_FALSE(v.Name.isEmpty());
         }},
        {"huge and negative numbers",
         "[Strip]\nTop=99999999999999999999\nLeft=-5\nWidth=-100\nHeight=2147483648\nType=7\n"
         "[Program]\nVerticalZoom=-2147483648\n[Camera]\nFramerate=-1\nGain=-2147483649\n"
         "[Calibration]\nPX0=-400000000\nPX1=99999999999999999999\nPX2=9223372036854775807\n",
         2000,
         [](const ConfigValues& v, const ConfigResult& r) {
             EXPECT_EQ(v.Top, 236);
             EXPECT_EQ(v.Left, -5);
             EXPECT_EQ(v.Width, -100);
             EXPECT_EQ(v.Height, 5);
             EXPECT_EQ(v.StripType, 0);
             EXPECT_FALSE(r.warnings.isEmpty());
             EXPECT_DOUBLE_EQ(v.VerticalZoom, -2147483.648);
             EXPECT_EQ(v.FrameRate, -1);
             EXPECT_EQ(v.Controls.Gain, ControlNotSet);
             // The table stopped at row 1; PX2 is huge, so the curve is read
             // for columns 0 to 1 (widthud's minimum width is 1).
             EXPECT_TRUE(r.calibrationRead);
             EXPECT_DOUBLE_EQ(v.CalCurve[0], -400.0);
             EXPECT_EQ(v.CalCurve[1], 0.0);
             EXPECT_EQ(v.CalCurve[2], 0.0);
         }},
        {"thousands of table rows", manyRows, 2000,
         [](const ConfigValues& v, const ConfigResult& r) {
             ASSERT_EQ(v.CalTable.size(), std::size_t(CalTableMaxRows - 1));
             EXPECT_EQ(v.CalTable.back(), (CalTableRow{"49", "449"}));
             EXPECT_EQ(r.calTableStopRow, 5001);
             EXPECT_EQ(r.warnings.size(), 1);
         }},
        {"calibration longer than the table and the strip", longCalibration, 2000,
         [](const ConfigValues& v, const ConfigResult& r) {
             EXPECT_TRUE(r.calibrationRead);
             EXPECT_DOUBLE_EQ(v.CalCurve[2000], 400.002);
             EXPECT_EQ(v.CalCurve[2001], 0.0);
             EXPECT_EQ(v.CalCurve.size(), 3003u);
         }},
        {"a strip wider than the curve", wideCalibration, 30000,
         [](const ConfigValues& v, const ConfigResult& r) {
             EXPECT_TRUE(r.calibrationRead);
             EXPECT_EQ(v.CalCurve.size(), 3003u);
             EXPECT_DOUBLE_EQ(v.CalCurve[3002], 400.003002);
             EXPECT_EQ(r.warnings.size(), 1);
         }},
        {"keys in odd case", "[sTRIP]\ntOp=11\nLOW_NM=450\n[program]\nverticalzoom=2000\n[CAMERA]\nbrightness=3\n", 2000,
         [](const ConfigValues& v, const ConfigResult&) {
             EXPECT_EQ(v.Top, 11);
             EXPECT_EQ(v.LowNm, 450);
             EXPECT_DOUBLE_EQ(v.VerticalZoom, 2.0);
             EXPECT_EQ(v.Controls.Brightness, 3);
         }},
        {"a very long line", "[Camera]\nName=" + QByteArray(1 << 20, 'n') + "\n", 2000,
         [](const ConfigValues& v, const ConfigResult&) { EXPECT_EQ(v.Name.size(), 1 << 20); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ConfigResult r;
        ConfigValues start;
        const ConfigValues v = Read(c.text, &r, start, c.widthLimit);
        c.check(v, r);
        // Whatever was read can be written back and read again.
        IniDocument doc = Parse(c.text);
        WriteConfigValues(doc, v);
        ConfigResult again;
        ConfigValues v2;
        ReadConfigValues(doc, v2, again, c.widthLimit);
        EXPECT_EQ(v2.Top, v.Top);
        EXPECT_LE(v2.CalTable.size(), std::size_t(CalTableMaxRows - 1));
    }
}

// ---------------------------------------------------------------------------
// Shared state

TEST(ConfigState, CurrentAndApply)
{
    ResetSharedState();
    QAction preview, autoconnect, usecal;
    for (QAction* a : {&preview, &autoconnect, &usecal})
        a->setCheckable(true);
    Menus.previewstripmn = &preview;
    Menus.autoconnectmn = &autoconnect;
    Menus.usecalcumn = &usecal;
    preview.setChecked(true);
    LowNm = 420;
    StripWidth = 640;
    CalCurve[0] = 401.0;
    SavedControls.Hue = 4;

    ConfigValues v = CurrentConfigValues();
    EXPECT_EQ(v.LowNm, 420);
    EXPECT_TRUE(v.Visible);
    EXPECT_FALSE(v.AutoConnect);
    EXPECT_EQ(v.StripWidth, 640);
    EXPECT_EQ(v.CalCurve[0], 401.0);
    EXPECT_EQ(v.Controls.Hue, 4);

    v.Visible = false;
    v.AutoConnect = true;
    v.UseCalCurve = true;
    v.HighNm = 700;
    v.StripType = 1;
    v.DetectNoise = true;
    v.Flip = true;
    v.VerticalZoom = 0.5;
    v.FrameRate = 15;
    v.LevelCut = 30;
    v.Controls.Gamma = 100;
    v.CalCurve[1] = 402.0;
    ApplyConfigValues(v);
    EXPECT_FALSE(preview.isChecked());
    EXPECT_TRUE(autoconnect.isChecked());
    EXPECT_TRUE(usecal.isChecked());
    EXPECT_EQ(HighNm, 700);
    EXPECT_EQ(StripType, 1);
    EXPECT_TRUE(DetectNoise);
    EXPECT_TRUE(FlipStrip);
    EXPECT_EQ(VerticalZoom, 0.5);
    EXPECT_EQ(CameraFrameRate, 15);
    EXPECT_EQ(LevelCut, 30);
    EXPECT_EQ(SavedControls.Gamma, 100);
    EXPECT_EQ(CalCurve[1], 402.0);
    EXPECT_EQ(CalCurve.size(), 3003u);

    Menus = MenuSwitches{};
    ApplyConfigValues(v);  // unregistered items are skipped
    ResetSharedState();
}

// ---------------------------------------------------------------------------
// Peaks

TEST(ConfigPeaks, AbsentKeysReadAsBeforeAndDefaultsWriteNothing)
{
    ConfigValues v;
    v.Peaks.MinProminence = 7.0;
    v.PeaksWindow.Visible = true;
    ConfigResult r;
    ReadConfigValues(Parse("[Strip]\nTop=3\n"), v, r);
    EXPECT_EQ(v.Peaks, TPeakSettings{});
    EXPECT_EQ(v.PeaksWindow, TPeaksWindowState{});

    IniDocument doc;
    WriteConfigValues(doc, ConfigValues{});
    EXPECT_FALSE(doc.sectionExists("Peaks"));
}

TEST(ConfigPeaks, RoundTripAndBadValues)
{
    ConfigValues v;
    v.Peaks = {2.5, 4, true};
    v.PeaksWindow = {true, 30, 40, 500, 320, true, 3, true};
    IniDocument doc;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("Peaks", "MinProminence", ""), "2.5");
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.Peaks, v.Peaks);
    EXPECT_EQ(back.PeaksWindow, v.PeaksWindow);

    // Set back to the defaults over an existing section: written, not left.
    WriteConfigValues(doc, ConfigValues{});
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.Peaks, TPeakSettings{});
    EXPECT_FALSE(back.PeaksWindow.Visible);

    ReadConfigValues(Parse("[Peaks]\nMinProminence=1,5\nMinSeparation=-3\nSortColumn=9\nWindowLeft=5\n"), back, r);
    EXPECT_EQ(back.Peaks.MinProminence, 0.0);
    EXPECT_EQ(back.Peaks.MinSeparation, 0);
    EXPECT_EQ(back.PeaksWindow.SortColumn, 5);
    EXPECT_FALSE(back.PeaksWindow.Placed);  // a geometry needs all four keys
}

// ---------------------------------------------------------------------------
// The least-squares fit settings

TEST(ConfigFit, RoundTripOfModeAndDegree)
{
    for (const auto& [on, degree] : std::vector<std::pair<bool, int>>{{true, 0}, {true, 3}, {false, 2}}) {
        IniDocument doc;
        doc.parse("[CalFit]\nLeastSquares=0\n");
        ConfigValues v;
        v.LeastSquares = on;
        v.FitDegree = degree;
        WriteConfigValues(doc, v);
        ConfigResult result;
        ConfigValues back;
        back.LeastSquares = !on;
        back.FitDegree = 1;
        ReadConfigValues(doc, back, result);
        EXPECT_EQ(back.LeastSquares, on) << degree;
        EXPECT_EQ(back.FitDegree, degree) << on;
    }
}

TEST(ConfigFit, FileWithoutTheKeysReadsAsThePointToPointModes)
{
    ConfigValues start;
    start.LeastSquares = true;
    start.FitDegree = 3;
    const ConfigValues v = Read("[Strip]\nTop=10\n[CalTable]\nPX1=10\nNM1=400\n", nullptr, start);
    EXPECT_FALSE(v.LeastSquares);
    EXPECT_EQ(v.FitDegree, 0);
    // Degrees outside 1..3 count as the default rule.
    EXPECT_EQ(Read("[CalFit]\nLeastSquares=1\nDegree=7\n").FitDegree, 0);
    EXPECT_TRUE(Read("[CalFit]\nLeastSquares=1\nDegree=7\n").LeastSquares);
}

TEST(ConfigFit, WrittenOnlyWhenOnOrAlreadyThere)
{
    IniDocument doc;
    ConfigValues v;
    WriteConfigValues(doc, v);
    EXPECT_FALSE(doc.sectionExists("CalFit"));
    v.LeastSquares = true;
    v.FitDegree = 2;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("CalFit", "LeastSquares", ""), "1");
    EXPECT_EQ(doc.readString("CalFit", "Degree", ""), "2");
    // Switched off later: the file remembers that it is off.
    v.LeastSquares = false;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("CalFit", "LeastSquares", ""), "0");
}

TEST(ConfigFit, SharedStateCarriesTheSwitchAndDegree)
{
    ResetSharedState();
    QAction fit;
    fit.setCheckable(true);
    Menus.leastsquaresmn = &fit;
    fit.setChecked(true);
    CalFitDegree = 3;
    ConfigValues v = CurrentConfigValues();
    EXPECT_TRUE(v.LeastSquares);
    EXPECT_EQ(v.FitDegree, 3);
    v.LeastSquares = false;
    v.FitDegree = 1;
    ApplyConfigValues(v);
    EXPECT_FALSE(fit.isChecked());
    EXPECT_EQ(CalFitDegree, 1);
    ResetSharedState();
}
