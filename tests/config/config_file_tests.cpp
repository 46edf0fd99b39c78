// Configuration files on disk: missing, unreadable, read-only and failing files, and hostile content.
#include "config_test_support.h"

TEST_F(ConfigFolderTest, MissingUnreadableAndUnwritableFiles)
{
    ConfigValues v;
    // A marker that shows what a read did to the values: a missing file puts the default 236 in
    // its place, while an unreadable one leaves the 5 alone.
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
    // The status is Unreadable although this is a write: WriteConfigFile reads the existing file
    // first and stops there. SaveIniFile, called on the same folder further down, gets as far as
    // writing and reports Unwritable.
    r = WriteConfigFile(path("folder.cfg"), v);
    EXPECT_EQ(r.status, ConfigStatus::Unreadable);

    // A file larger than any configuration.
    {
        QFile big(path("big.cfg"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // Resizing gives the file one byte more than the limit without writing any content. The
        // block around it closes the file before it is read.
        ASSERT_TRUE(big.resize(ConfigMaxFileSize + 1));
    }
    EXPECT_EQ(ReadConfigFile(path("big.cfg"), v).status, ConfigStatus::Unreadable);

    // The folder does not exist.
    r = WriteConfigFile(path("no folder/x.cfg"), v);
    // A missing parent folder is reported and not created.
    EXPECT_EQ(r.status, ConfigStatus::Unwritable);
    EXPECT_TRUE(r.message.contains("x.cfg"));

    // A target that cannot be replaced: reported, nothing left behind.
    IniDocument doc;
    doc.writeInteger("Strip", "Top", 1);
    EXPECT_EQ(SaveIniFile(path("folder.cfg"), doc).status, ConfigStatus::Unwritable);
    EXPECT_TRUE(QFileInfo(path("folder.cfg")).isDir());
    // Listing hidden files too would reveal a temporary file left by the failed save. folder.cfg
    // is missing from the list because only files are asked for.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"big.cfg"}));

    // A read-only folder: the old file stays whole and nothing is left behind.
    if (geteuid() != 0) {
        QDir(dir.path()).mkpath("ro");
        WriteAll(path("ro/keep.cfg"), "[Strip]\nTop=1\n");
        // The folder loses its write permission while keep.cfg stays writable, so the refusal
        // comes from the folder: saving needs to create or replace an entry in it. Root passes
        // such permission checks, so this part runs for other users only.
        QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        r = WriteConfigFile(path("ro/keep.cfg"), v);
        EXPECT_EQ(r.status, ConfigStatus::Unwritable);
        EXPECT_EQ(ReadAll(path("ro/keep.cfg")), "[Strip]\nTop=1\n");
        EXPECT_EQ(QDir(path("ro")).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.cfg"}));
        // Write permission has to come back, or the temporary folder could not be emptied and
        // removed after the test.
        QFile::setPermissions(path("ro"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
}

TEST_F(ConfigFolderTest, SavingKeepsTheFilesModeAndGroup)
{
    const QString file = path("Default.valmo");
    WriteAll(file, "[Strip]\nTop=1\n");
    // Another group than our own where we may give one (as root).
    const gid_t group = geteuid() == 0 ? 4242 : getegid();
    // An owner of -1 leaves the owner as it is and changes the group alone.
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), static_cast<uid_t>(-1), group), 0);
    // All four modes let the owner write, since a read-only file would be refused. 0660 and 0620
    // also let the group write, a bit that a common umask of 022 takes from a newly created file,
    // so the old mode has to be carried over explicitly.
    for (const mode_t mode : {mode_t(0600), mode_t(0660), mode_t(0604), mode_t(0620)}) {
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
        ConfigValues v;
        // Gives each round content of its own: mode 0600 is 384 in decimal, so the file has to
        // contain "Top=384" afterwards. Without that, a save that did nothing would pass the mode
        // and group checks.
        v.Top = int(mode);
        ASSERT_TRUE(WriteConfigFile(file, v).ok()) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        // The mask drops the file type bits from st_mode and keeps the permissions with the
        // setuid, setgid and sticky bits.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_gid, group);
        EXPECT_TRUE(ReadAll(file).contains("Top=" + QByteArray::number(int(mode))));
    }
}

TEST_F(ConfigFolderTest, ReadOnlyFileIsRefusedForEveryone)
{
    const QString file = path("Default.valmo");
    WriteAll(file, "[Strip]\nTop=1\n");
    // Permission bits do not stop root, and replacing a file needs write access to its folder
    // rather than to the file. The refusal therefore has to come from looking at the mode of the
    // file, and it has to read like the system's own EACCES message.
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
    // 40 rows of 80 characters make over 3200 bytes, well beyond the limit of 300 set below.
    v.CalTable.assign(40, CalTableRow{QString(40, 'x'), QString(40, 'y')});
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with
    // EFBIG instead, which the code under test can report.
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit keeps its value, so an ordinary user may
    // raise the soft one again afterwards.
    small.rlim_cur = 300;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so this call alone runs under it. The checks wait
    // until it is lifted, because a test report written to a file could run into it as well.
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
    // PX entries hold millionths of a nm: column 2000 gets 400002000, which reads as 400.002. The
    // 4001 entries outnumber both the strip width and the 3003 places of the curve.
    for (int i = 0; i <= 4000; ++i)
        longCalibration += "PX" + QByteArray::number(i) + "=" + QByteArray::number(400000000 + i) + "\n";
    QByteArray wideCalibration = longCalibration;
    wideCalibration.replace("Width=2000", "Width=30000");
    // Built by length, because a zero byte inside a string literal would end the text when it is
    // converted to a QByteArray.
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
             // "[Strip" lacks its closing bracket and opens no section, so Top=9 is not taken and
             // the default stays. Left=7 follows a proper header and is read.
             EXPECT_EQ(v.Top, 236);
             EXPECT_EQ(v.Left, 7);
         }},
        {"binary bytes", binary, 2000,
         [](const ConfigValues& v, const ConfigResult&) {
             // The zero and non-ASCII bytes keep this value from being a number, so the default
             // stays, and the sections after it are still read.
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
             // Negative numbers that fit an int come through as they are; reading does not clamp
             // them to a sensible strip.
             EXPECT_EQ(v.Left, -5);
             EXPECT_EQ(v.Width, -100);
             // 2147483648 is one more than an int can hold, so the default 5 stays. Gain below
             // goes one past the other end and counts as not set.
             EXPECT_EQ(v.Height, 5);
             EXPECT_EQ(v.StripType, 0);
             EXPECT_FALSE(r.warnings.isEmpty());
             // VerticalZoom is stored in thousandths, and the lowest int is still accepted:
             // -2147483648 becomes -2147483.648.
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
             // Counting goes on past the rows that are kept: rows 1 to 5000 are present, so 5001
             // is the first one missing, while the table ends at row 49.
             EXPECT_EQ(r.calTableStopRow, 5001);
             EXPECT_EQ(r.warnings.size(), 1);
         }},
        {"calibration longer than the table and the strip", longCalibration, 2000,
         [](const ConfigValues& v, const ConfigResult& r) {
             EXPECT_TRUE(r.calibrationRead);
             EXPECT_DOUBLE_EQ(v.CalCurve[2000], 400.002);
             // The file has an entry for this column too, but the curve is read only up to the
             // strip width of 2000 and stays 0 beyond it.
             EXPECT_EQ(v.CalCurve[2001], 0.0);
             EXPECT_EQ(v.CalCurve.size(), 3003u);
         }},
        {"a strip wider than the curve", wideCalibration, 30000,
         [](const ConfigValues& v, const ConfigResult& r) {
             EXPECT_TRUE(r.calibrationRead);
             EXPECT_EQ(v.CalCurve.size(), 3003u);
             // 3002 is the last place in the curve. The strip is wider and the file goes on to
             // PX4000, but the curve keeps its size and the remaining entries are left out.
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
        // Names the case in any failure reported from its lambda, which would otherwise not say
        // which text was being read.
        SCOPED_TRACE(c.what);
        ConfigResult r;
        ConfigValues start;
        const ConfigValues v = Read(c.text, &r, start, c.widthLimit);
        c.check(v, r);
        // Whatever was read can be written back and read again.
        IniDocument doc = Parse(c.text);
        // The values go back into the hostile text itself and not into an empty document, so
        // leftovers such as thousands of table rows are still there for the second reading, which
        // has to keep within the table's limit again.
        WriteConfigValues(doc, v);
        ConfigResult again;
        ConfigValues v2;
        ReadConfigValues(doc, v2, again, c.widthLimit);
        EXPECT_EQ(v2.Top, v.Top);
        EXPECT_LE(v2.CalTable.size(), std::size_t(CalTableMaxRows - 1));
    }
}
