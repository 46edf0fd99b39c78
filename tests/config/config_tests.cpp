// Configuration files: the folder, the list, and reading and writing every setting.
#include "config_test_support.h"

// ---------------------------------------------------------------------------
// Folder and list

TEST_F(ConfigFolderTest, InitConfigPaths)
{
    // Neither is the value expected below, so the checks for 1.0 and 10 show that InitConfigPaths
    // resets both.
    VerticalZoom = 3.0;
    CameraFrameRate = 30;
    InitConfigPaths(dir.path());
    EXPECT_EQ(ConfigFolder, dir.path() + "/.config/corvanta/valmo");
    EXPECT_TRUE(QDir(ConfigFolder).exists());
    EXPECT_EQ(DefaultConfigFile, ConfigFolder + "/Default.valmo");
    EXPECT_EQ(ConfigFile, DefaultConfigFile);
    EXPECT_EQ(VerticalZoom, 1.0);
    EXPECT_EQ(CameraFrameRate, 10);

    // A trailing slash on the home folder must not end up doubled in the path.
    InitConfigPaths(dir.path() + "/");
    EXPECT_EQ(ConfigFolder, dir.path() + "/.config/corvanta/valmo");

    // No home: the temporary folder.
    const QByteArray oldTemp = qgetenv("TEMP"), oldTmp = qgetenv("TMP"), oldTmpdir = qgetenv("TMPDIR");
    // With TEMP and TMP gone, TMPDIR alone names the temporary folder. It points to a "tmp" that
    // nobody has created, so the exists() check also shows that the whole path is made.
    qunsetenv("TEMP");
    qunsetenv("TMP");
    qputenv("TMPDIR", path("tmp").toLocal8Bit());
    InitConfigPaths(QString());
    EXPECT_EQ(ConfigFolder, path("tmp") + "/.config/corvanta/valmo");
    EXPECT_TRUE(QDir(ConfigFolder).exists());
    qputenv("TEMP", oldTemp);
    qputenv("TMP", oldTmp);
    qputenv("TMPDIR", oldTmpdir);
    // qgetenv gives an empty array for an unset variable, and putting that back would leave the
    // variable defined but empty. An empty one is therefore removed again.
    if (oldTemp.isEmpty())
        qunsetenv("TEMP");
    if (oldTmp.isEmpty())
        qunsetenv("TMP");
    if (oldTmpdir.isEmpty())
        qunsetenv("TMPDIR");

    const QByteArray oldHome = qgetenv("HOME");
    // Without an argument the home folder comes from HOME, so it is pointed at the test folder to
    // keep the user's real configuration out of reach.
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
    // An entry from an earlier listing, which has to vanish: the list is replaced, not extended.
    ConfigList = {"stale"};
    EXPECT_TRUE(ListSavedConfigs());
    // Full paths of the regular files directly in the folder whose ending is .cfg in lower case.
    // c.CFG, x.cfg.bak, Default.valmo, the file inside sub and the directory folder.cfg are all
    // left out. The name with the umlaut sorts after the plain ASCII ones.
    EXPECT_EQ(ConfigList, QStringList({path("A.cfg"), path("b.cfg"), path("quote'\"s.cfg"), path("with space.cfg"),
                                       path(QString::fromUtf8("Ölbild ñ.cfg"))}));

    // A folder that cannot be listed returns false and also empties the list, so no entries of the
    // previous folder remain.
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
    // The curve always has room for 3003 columns; StripWidth decides how many are written. With 2
    // these are columns 0 to 2, which gives Columns=3.
    v.CalCurve.assign(3003, 0.0);
    v.CalCurve[0] = 401.0;
    v.CalCurve[1] = 400.9;
    v.CalCurve[2] = 2500.123456;
    v.StripWidth = 2;
    ASSERT_TRUE(WriteConfigFile(path("new.cfg"), v).ok());
    // The whole text is compared, so the order of sections and keys and the blank lines between
    // them are fixed as well. Zoom is stored in thousandths (0.5 becomes 500) and wavelengths in
    // millionths (400.9 becomes 400900000). A control that was never set is written as
    // -1000000000. Sections that hold only defaults, such as Peaks, CalFit and Measure, must not
    // appear.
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
    // Each of the sixteen controls gets a number of its own, from -100 to -1600, so two keys
    // swapped between writer and reader cannot go unnoticed.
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
    // Must match the loop above: columns 0 to 640 are saved, 641 in all.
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
    // The reader adds one empty row after the last complete one, so two saved rows come back as
    // three.
    EXPECT_EQ(back.CalTable, (std::vector<CalTableRow>{{"10", "400.5"}, {"600", "4800"}, {"", ""}}));
    // Stored as whole millionths, a wavelength loses up to 0.5e-6 to rounding; the limit leaves a
    // little room for the floating-point steps.
    for (int i = 0; i <= 640; ++i)
        EXPECT_NEAR(back.CalCurve[i], v.CalCurve[i], 0.6e-6) << i;
    // back began with an empty curve, so the reader has to give it its length, not just fill in
    // the columns it finds.
    EXPECT_EQ(back.CalCurve[641], 0.0);
}

TEST(ConfigRead, MissingCameraSection)
{
    ConfigValues start;
    // Without a [Camera] section the settings part ways: the frame rate keeps the value it had,
    // while the cut level goes back to -1, the controls to not set and both names to empty. A
    // reader that treats them all alike breaks one of the two halves.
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
    // These rows are the exception among the changed start values: the others must be overwritten
    // by defaults, these must stay.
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
    // This 10 is the start value left in place, since a file without a [Camera] section does not
    // touch the frame rate.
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
    // The number 1 switches the setting on and the word true does not. An empty or absent key
    // gives the default, false here, although the start value is true.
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
    // The zoom is written in thousandths as a whole number: 0.0004 is 0.4 thousandths and becomes
    // 0. Writing sets no lower limit, so -0.2 is stored as -200.
    for (const auto& [zoom, text] : std::vector<std::pair<double, const char*>>{
             {0.5, "500"}, {1.0, "1000"}, {2.5, "2500"}, {0.0004, "0"}, {-0.2, "-200"}}) {
        IniDocument doc;
        ConfigValues v;
        v.VerticalZoom = zoom;
        WriteConfigValues(doc, v);
        EXPECT_EQ(doc.readString("Program", "VerticalZoom", ""), text) << zoom;
    }
    EXPECT_DOUBLE_EQ(Read("[Program]\nVerticalZoom=500\n").VerticalZoom, 0.5);
    // Text that is no number reads as the default zoom, not as 0.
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
    // The fallback "&" tells an empty value from a missing key: PX3 is there and empty.
    EXPECT_EQ(doc.readString("CalTable", "PX3", "&"), "");

    // Reading it back gives five rows: the empty row 3 and one more.
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    EXPECT_EQ(back.CalTable, (std::vector<CalTableRow>{{"10", "400"}, {"24", "424"}, {"", ""}, {"", ""}}));
    // Rows 1 to 3 have both keys, and an empty value counts as present, so row 4 is the first one
    // missing. The place where an unmarked calibration curve is looked for depends on this number.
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
    // Each cell has its own letter, so the result shows which cells came from the file and which
    // were kept. With the shorter table, row 1 becomes {1, 2}; row 2 is missing, so it keeps {c,
    // d} and becomes the last row. When PX is missing in row 1 itself, the grid is not cut: NM1 is
    // still taken and all five rows stay.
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
    // None of these files has a column count, so the key after the table decides. It must hold at
    // least 1000000, which is 1 nm in millionths: 999999 is too little. PX4 is one column too
    // early and does not count. The last case needs both the name match without regard to case and
    // a number beyond 32 bits.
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
        // Filled with 7.0, so a column that was read, one that was missing and one that was left
        // alone can be told apart.
        start.CalCurve.assign(3003, 7.0);
        ConfigResult r;
        // [Strip] stands last in the text, yet its width of 6 already limits the read to columns 0
        // to 6: the order of sections in the file must not matter.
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
    // Two columns more than the save takes: with a strip width of 30 it writes columns 0 to 30,
    // hence the count of 31 at the end.
    for (int i = 0; i <= 32; ++i)
        state.CalCurve[std::size_t(i)] = 401.0 + i * 15.0;
    const std::vector<double> curve = state.CalCurve;
    IniDocument file;
    // Sixty cycles go well past the critical point. Cycle 1 saves three rows, stops at row 4 and
    // would look at PX5; each cycle moves that key on by one, so cycle 27 would need PX31, which
    // is never written. From there on the curve loads only because Columns marks it.
    for (int cycle = 1; cycle <= 60; ++cycle) {
        WriteConfigValues(file, state);
        // Restart: nothing of the curve in memory.
        ConfigValues next;
        ConfigResult r;
        ReadConfigValues(file, next, r);
        ASSERT_TRUE(r.calibrationRead) << "cycle " << cycle;
        for (int i = 0; i <= 30; ++i)
            ASSERT_EQ(next.CalCurve[std::size_t(i)], curve[std::size_t(i)]) << "cycle " << cycle << " column " << i;
        // The next save takes its number of columns from StripWidth, so it is set to the strip's
        // 30 before the values go round again.
        next.StripWidth = 30;
        state = next;
    }
    EXPECT_EQ(file.readString("Calibration", "Columns", ""), "31");
}

TEST(ConfigCalibration, ColumnCountMarksTheCurveOnlyWhenPositive)
{
    // One complete row, so the table stops at row 2 and the key after it is PX3. [Calibration]
    // stands last so that each case's extra lines fall into it.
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
        // The count only has to be positive, not to match the strip: columns=1 is accepted
        // although the strip width is 4.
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
    // PX1 counts as missing, so the table stops at row 1 and the reader looks for PX2, which is
    // not there: no curve.
    ConfigResult r;
    ConfigValues first = Read(text, &r);
    ASSERT_FALSE(r.calibrationRead);
    IniDocument doc = Parse(text);
    first.StripWidth = 3;
    // The save writes row 1 with both keys, so the next read stops at row 2 and looks at PX3. That
    // holds 1000000, enough to pass for a curve in a file without a count, so the save must mark
    // the section as holding none.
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
    // Times 1000000 this is 2147483648, one more than a signed 32-bit integer can hold.
    v.CalCurve[0] = 2147.483648;
    v.CalCurve[1] = 4999.999999;
    v.CalCurve[2] = 5002.0;
    // Two widths for two directions: StripWidth sets the columns that are saved, Width goes into
    // the file and limits those that are read back.
    v.StripWidth = 2;
    v.Width = 2;
    IniDocument doc;
    WriteConfigValues(doc, v);
    EXPECT_EQ(doc.readString("Calibration", "PX0", ""), "2147483648");
    EXPECT_EQ(doc.readString("Calibration", "PX2", ""), "5002000000");
    // Stored as an exact integer, so the check of column 1 rests on the read alone and not on how
    // the save rounds.
    doc.writeInteger("Calibration", "PX1", 4999999999LL);
    ConfigValues back;
    ConfigResult r;
    ReadConfigValues(doc, back, r);
    ASSERT_TRUE(r.calibrationRead);  // no table: stop row 1, key PX2
    // Compared exactly: a wavelength with six decimals has to come back as the same double.
    EXPECT_EQ(back.CalCurve[0], 2147.483648);
    EXPECT_EQ(back.CalCurve[1], 4999.999999);
    EXPECT_EQ(back.CalCurve[2], 5002.0);
}

TEST_F(ConfigFolderTest, ZeroCurveKeepsTheCalibrationSection)
{
    const QByteArray before = "[Calibration]\nPX0=401000000\nPX1=401500000\nPX900=851000000\nNote=kept\n";
    WriteAll(path("c.cfg"), before);
    ConfigValues v;
    // A curve of nothing but zeros counts as no curve, so it must not overwrite the columns
    // already in the file.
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
    // One column that is not zero makes it a curve, and then zeros are written as well: with a
    // width of 1, columns 0 and 1 are saved and PX1 changes from 401500000 to 0.
    v.StripWidth = 1;
    ASSERT_TRUE(WriteConfigFile(path("c.cfg"), v).ok());
    const IniDocument doc = Parse(ReadAll(path("c.cfg")));
    EXPECT_EQ(doc.readString("Calibration", "PX0", ""), "500000000");
    EXPECT_EQ(doc.readString("Calibration", "PX1", ""), "0");
    EXPECT_EQ(doc.readString("Calibration", "PX900", ""), "851000000");
}

TEST_F(ConfigFolderTest, ExistingFileKeepsUnknownKeysAndPlaces)
{
    // Section and key names in another case than the program writes. They must be found and keep
    // their spelling, or the file would end up with the same setting twice.
    WriteAll(path("e.cfg"), "# my notes\n[camera]\nNAME=old\nMyKey=mine\n\n[Extra]\nA=1\n[Strip]\ntop=1\n"
                            "[CalTable]\nPX1=9\nNM1=9\nPX7=stray\n");
    ConfigValues v;
    v.Name = "1 New Cam";
    v.Top = 222;
    v.CalTable = {{"10", "400"}};
    ASSERT_TRUE(WriteConfigFile(path("e.cfg"), v).ok());
    const QByteArray text = ReadAll(path("e.cfg"));
    // Known keys change in place, and the section's missing ones follow after the user's own key.
    EXPECT_TRUE(text.startsWith("# my notes\n[camera]\nNAME=1 New Cam\nMyKey=mine\nResolution=\n")) << text.toStdString();
    const IniDocument doc = Parse(text);
    // Program is new and goes to the end. CalTable stood before it but is removed and written
    // again, so it now comes last. The empty curve adds no Calibration section.
    EXPECT_EQ(doc.sections(), QStringList({"camera", "Extra", "Strip", "Program", "CalTable"}));
    EXPECT_EQ(doc.readString("Extra", "A", ""), "1");
    EXPECT_EQ(doc.keys("Strip").front(), "top");
    EXPECT_EQ(doc.readInteger("Strip", "Top", 0), 222);
    // The table is written anew: the stray key is gone.
    EXPECT_EQ(doc.keys("CalTable"), QStringList({"PX1", "NM1"}));
}
