// Spectrum export without windows: the text file's bytes, the default names,
// PNG data and writing whole files safely.
#include "export/exportlogic.h"
#include "main/savedconfiglogic.h"
#include "support/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>

#include <unistd.h>

using namespace valmo;

namespace {

// Hidden files are listed too, so a leftover temporary file with a leading dot would be noticed.
// Sorting by name makes the result comparable with a fixed list.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// Gives the positional values of a column their names; the order must match the members of
// TSpectrumColumn. The last one, peak, does not appear in the text file.
TSpectrumColumn Column(double b, double g, double r, double mean, double max, double filtered, double peak)
{
    return {b, g, r, mean, max, filtered, peak};
}

// Makes writes past `bytes` fail as on a full disk, for the lifetime of the guard.
class FileSizeLimit {
public:
    // The limit and the signal handler both belong to the whole process, so the guard should cover
    // only the writes under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, which the
        // code under test can report. It is ignored before the limit drops, so no write can meet
        // the limit with the default action in place.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim = old_;
        // Only the soft limit is lowered. The hard limit stays, so the destructor may raise the
        // soft one again without special rights.
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // The reverse order of the constructor: the limit goes back first, while the signal is
        // still ignored.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Names

TEST(ExportNames, DefaultFileNameFromLocalTime)
{
    // Single digits are padded to two places, as in 03-04-05, and the time is joined by hyphens
    // instead of colons. Midnight is written out as 00-00-00.
    const struct {
        QDate date;
        QTime time;
        const char* ext;
        const char* expected;
    } cases[] = {
        {{2024, 10, 4}, {23, 14, 7}, ".txt", "VALMO-spectra_2024-10-04_23-14-07.txt"},
        {{2025, 1, 2}, {3, 4, 5}, ".png", "VALMO-spectra_2025-01-02_03-04-05.png"},
        {{2000, 12, 31}, {0, 0, 0}, ".txt", "VALMO-spectra_2000-12-31_00-00-00.txt"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultSpectrumFileName(QDateTime(c.date, c.time), QString::fromLatin1(c.ext)),
                  QString::fromLatin1(c.expected));
}

TEST(ExportNames, NameWithoutExtensionGetsTheDefaultOne)
{
    // Only a dot in the last path component counts, so "my.folder/spectrum" still gets ".txt". An
    // extension that is already there is kept even when it differs from the default, and an empty
    // name stays empty.
    const struct {
        const char* name;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"/home/u/spectrum", ".txt", "/home/u/spectrum.txt"},
        {"/home/u/spectrum.csv", ".txt", "/home/u/spectrum.csv"},
        {"/home/u/my.folder/spectrum", ".txt", "/home/u/my.folder/spectrum.txt"},
        {"/home/u/graph.bmp", ".png", "/home/u/graph.bmp"},
        {"", ".txt", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithDefaultExtension(QString::fromLatin1(c.name), QString::fromLatin1(c.ext)),
                  QString::fromLatin1(c.expected))
            << c.name;
}

// ---------------------------------------------------------------------------
// Text file content

TEST(SpectrumText, OneColumnGivesFiveLinesByteForByte)
{
    // A small negative filtered value keeps its minus, as printf writes it.
    const xdata columns = {Column(7.5, 100, -0.004, 35.83333, 100, -3.5, 999),
                           Column(1, 2, 3, 4, 5, 6, 7)};  // the spare entry N is not written
    SpectrumTextInput in;
    in.device = QStringLiteral("USB 2.0 Camera: Spectro");
    in.resolutionWidth = 1280;
    in.resolutionHeight = 720;
    in.stripWidth = 1;
    in.stripHeight = 5;
    // The input keeps a pointer, so the columns must live until SpectrumText has returned. They
    // hold one entry more than the strip is wide.
    in.columns = &columns;
    in.nm = [](int i) { return 401.0 + i; };

    // The multiplication sign is written as its two UTF-8 bytes. The literal is split after \x97
    // because a hex escape would otherwise swallow the digits that follow. Values are rounded to
    // two decimals, so 35.83333 becomes 35.83.
    const QByteArray expected = ";Device: \tUSB 2.0 Camera: Spectro\n"
                                ";Resolution: \t1280\xC3\x97"
                                "720\n"
                                ";Spectra: \t1\xC3\x97"
                                "5\n"
                                ";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n"
                                "0\t401.00\t7.50\t100.00\t-0.00\t35.83\t100.00\t-3.50\n";
    const QByteArray text = SpectrumText(in);
    EXPECT_EQ(text, expected);
    // Three information lines, the column heading and one data row, each ended by a bare LF.
    EXPECT_EQ(text.count('\n'), 5);
    EXPECT_FALSE(text.contains('\r'));
}

TEST(SpectrumText, OneLinePerColumnWithTheWavelengthScale)
{
    // Four entries for a strip three wide; the last one must not reach the file.
    xdata columns(4);
    for (int i = 0; i < 4; ++i)
        columns[static_cast<std::size_t>(i)] = Column(i, 10 * i, 100 * i, 0.25 * i, 255, 254.5, -1);
    SpectrumTextInput in;
    in.device = QStringLiteral("Kamera \u010Dierna");  // non-ASCII name stays UTF-8
    in.resolutionWidth = 640;
    in.resolutionHeight = 480;
    in.stripWidth = 3;
    in.stripHeight = 1;
    in.columns = &columns;
    in.nm = [](int i) { return 400.0 + i * 150.0; };

    const QList<QByteArray> lines = SpectrumText(in).split('\n');
    // Lines up to index 7 are read below, so a wrong count has to end the test here.
    ASSERT_EQ(lines.size(), 3 + 4 + 1);  // header, column header, N lines, the empty rest after the last LF
    EXPECT_EQ(lines[0], QByteArray(";Device: \tKamera \xC4\x8Dierna"));
    EXPECT_EQ(lines[1], QByteArray(";Resolution: \t640\xC3\x97"
                                   "480"));
    EXPECT_EQ(lines[2], QByteArray(";Spectra: \t3\xC3\x97"
                                   "1"));
    EXPECT_EQ(lines[4], QByteArray("0\t400.00\t0.00\t0.00\t0.00\t0.00\t255.00\t254.50"));
    // Column 1 traced: nm is 400 + 150 = 550, B, G and R are 1, 10 and 100, and the mean is 0.25.
    // The peak of -1 is missing from the row.
    EXPECT_EQ(lines[5], QByteArray("1\t550.00\t1.00\t10.00\t100.00\t0.25\t255.00\t254.50"));
    EXPECT_EQ(lines[6], QByteArray("2\t700.00\t2.00\t20.00\t200.00\t0.50\t255.00\t254.50"));
    EXPECT_TRUE(lines[7].isEmpty());
}

TEST(SpectrumText, EmptyStripWritesOnlyTheHeader)
{
    // With no columns there is no position to convert, so the nm function is left unset. The three
    // information lines and the heading are still written.
    const xdata columns;
    SpectrumTextInput in;
    in.columns = &columns;
    const QByteArray text = SpectrumText(in);
    EXPECT_EQ(text.count('\n'), 4);
    EXPECT_TRUE(text.endsWith(";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n"));
}

// ---------------------------------------------------------------------------
// PNG data

TEST(PngData, EncodesTheBitmapLosslessly)
{
    // Each pixel gets its own colour, red and blue following x and green following y, so swapped
    // channels, flipped rows or shifted pixels would show.
    QImage image(7, 3, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 30, y * 80, 255 - x));
    const QByteArray png = PngData(image);
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The decoder may choose another pixel format, so both images are brought to the same one and
    // the comparison is about the pixels.
    const QImage back = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(back, image);
    EXPECT_TRUE(PngData(QImage()).isEmpty());
}

// ---------------------------------------------------------------------------
// Writing whole files

TEST(WriteWholeFile, WritesNewAndReplacesExistingFilesLeavingNothingElse)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Spaces, quotes and a non-ASCII letter must reach the file system unchanged.
    const QString name = dir.filePath(QStringLiteral("spectrum \"one\" \u010D.txt"));
    FileWriteResult r = WriteWholeFile(name, "first\n");
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(ReadAll(name), QByteArray("first\n"));

    // The second content is shorter than the first, so a rest of the old text would be seen. The
    // folder listing then shows that no temporary or backup file stays behind.
    r = WriteWholeFile(name, "2\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(ReadAll(name), QByteArray("2\n"));
    EXPECT_EQ(Entries(dir.path()), QStringList{QFileInfo(name).fileName()});
}

TEST(WriteWholeFile, NameThatCannotBeCreatedWritesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_FALSE(WriteWholeFile(QString(), "data").ok);

    // The parent folder is missing. The message is built from the failed operation, the system's
    // error text and, on a new line, the path.
    const QString missingFolder = dir.filePath(QStringLiteral("no-such-folder/x.txt"));
    FileWriteResult r = WriteWholeFile(missingFolder, "data");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Error in file operation Rewrite: "))) << r.message.toStdString();
    EXPECT_TRUE(r.message.endsWith(QLatin1Char('\n') + missingFolder)) << r.message.toStdString();
    // The expected text is taken from strerror at run time, as its wording depends on the system
    // and its language.
    EXPECT_TRUE(r.message.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << r.message.toStdString();

    const QString folder = dir.filePath(QStringLiteral("a-folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The target is an existing folder, which must be neither replaced nor written into. The
    // listing below also shows that the missing folder was not created by the earlier attempt.
    r = WriteWholeFile(folder, "data");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("Error in file operation Rewrite: "))) << r.message.toStdString();
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("a-folder")});
    EXPECT_TRUE(Entries(folder).isEmpty());
}

namespace {
// Runs `body` as a user without special rights (root may create files in
// any folder): in a child process under the "nobody" ids when the tests run
// as root. True when the body returned true.
bool AsOrdinaryUser(const std::function<bool()>& body)
{
    if (::geteuid() != 0)
        return body();
    // The child works on a copy of the memory: whatever the body assigns is lost to the parent,
    // and only its bool comes back, as the exit status.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The group has to change first, because after giving up the root user id the process may
        // no longer change its group. The child leaves through _exit, so it neither runs the
        // parent's exit handlers nor flushes copied output buffers a second time.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    // A failed fork or wait gives false, and so does a child that was killed by a signal or could
    // not change its ids.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// ASSERT needs a function returning void, and a failure leaves only this helper; the calling test
// goes on.
void Chmod(const QString& path, mode_t mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}
}  // namespace

TEST(WriteWholeFile, WritableFileInAFolderThatRefusesNewFilesIsRewrittenInPlace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // QTemporaryDir creates its folder for the owner alone. Without this the child under other ids
    // could not even reach the files inside.
    Chmod(dir.path(), 0755);
    const QString folder = dir.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = folder + QStringLiteral("/old.txt");
    const QString other = folder + QStringLiteral("/read-only.txt");
    // Both files must exist before the folder is locked below.
    WriteAll(name, "a much longer old content\n");
    WriteAll(other, "kept\n");
    // The files belong to the user running the tests, so the other user needs the write bit for
    // everyone here. The second file has no write bit at all.
    Chmod(name, 0666);
    Chmod(other, 0444);
    // Without write permission on the folder no file can be created, renamed or removed in it, so
    // replacing through a temporary file is impossible and only writing into the existing file
    // remains.
    Chmod(folder, 0555);
    const bool replaced = AsOrdinaryUser([&] { return WriteWholeFile(name, "new\n").ok; });
    // A new file still cannot be made there, nor a read-only file rewritten.
    const bool freshFailed = AsOrdinaryUser([&] {
        const FileWriteResult r = WriteWholeFile(folder + QStringLiteral("/new.txt"), "x");
        return !r.ok && r.message.startsWith(QStringLiteral("Error in file operation Rewrite: "));
    });
    const bool readOnlyFailed = AsOrdinaryUser([&] {
        const FileWriteResult r = WriteWholeFile(other, "other\n");
        return !r.ok && r.message.startsWith(QStringLiteral("Error in file operation Rewrite: "));
    });
    const QStringList entries = Entries(folder);
    // The folder is opened again so that QTemporaryDir can remove its contents; the listing was
    // taken before that.
    Chmod(folder, 0755);
    EXPECT_TRUE(replaced);
    EXPECT_EQ(ReadAll(name), QByteArray("new\n"));  // truncated, not only overwritten
    EXPECT_TRUE(freshFailed);
    EXPECT_TRUE(readOnlyFailed);
    EXPECT_EQ(ReadAll(other), QByteArray("kept\n"));
    EXPECT_EQ(entries, (QStringList{QStringLiteral("old.txt"), QStringLiteral("read-only.txt")}));
}

TEST(WriteWholeFile, FullDeviceIsReportedAndStaysADevice)
{
    struct stat before {};
    // The test needs the character device whose writes fail with "no space left"; systems without
    // it skip the test.
    if (stat("/dev/full", &before) != 0 || !S_ISCHR(before.st_mode))
        GTEST_SKIP() << "no /dev/full";
    const FileWriteResult r = WriteWholeFile(QStringLiteral("/dev/full"), QByteArray(5000, 'x'));
    EXPECT_FALSE(r.ok);
    // The device opens without trouble and fails only when data is written, so the message names
    // Write and not Rewrite.
    EXPECT_EQ(r.message, QStringLiteral("Error in file operation Write: ") + QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                             QStringLiteral("\n/dev/full"));
    struct stat after {};
    ASSERT_EQ(stat("/dev/full", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    // The same device number shows that the node was not swapped for another one, as a replacement
    // by renaming would do.
    EXPECT_EQ(after.st_rdev, before.st_rdev);
}

TEST(WriteWholeFile, DiskFullWhileWritingLeavesNoCompleteLookingFile)
{
    // Small contents fail when the file is finished, large ones while writing.
    for (const qsizetype size : {qsizetype(1000), qsizetype(100000)}) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString existing = dir.filePath(QStringLiteral("old.txt"));
        WriteAll(existing, "old content\n");
        const QString fresh = dir.filePath(QStringLiteral("new.txt"));
        FileWriteResult kept, created;
        {
            // Both sizes are far above 100 bytes. The inner scope lifts the limit before anything
            // is checked, since it would also apply to other files this process writes. The old
            // file was written before it for the same reason.
            FileSizeLimit limit(100);
            kept = WriteWholeFile(existing, QByteArray(size, 'x'));
            created = WriteWholeFile(fresh, QByteArray(size, 'y'));
        }
        // A size limit reports EFBIG where a full disk would report ENOSPC; the path through the
        // code under test is the same failed write.
        const QString error = QString::fromLocal8Bit(std::strerror(EFBIG));
        EXPECT_FALSE(kept.ok);
        EXPECT_EQ(kept.message, QStringLiteral("Error in file operation Write: ") + error + QLatin1Char('\n') + existing);
        EXPECT_FALSE(created.ok);
        EXPECT_EQ(created.message, QStringLiteral("Error in file operation Write: ") + error + QLatin1Char('\n') + fresh);
        // The failed replacement must leave the earlier content whole, and the failed new file
        // must leave neither a partial file nor a temporary one.
        EXPECT_EQ(ReadAll(existing), QByteArray("old content\n")) << size;
        EXPECT_FALSE(QFileInfo::exists(fresh)) << size;
        EXPECT_EQ(Entries(dir.path()), QStringList{QStringLiteral("old.txt")}) << size;
    }
}

// ---------------------------------------------------------------------------
// Saved-configuration texts

TEST(SavedConfigTexts, CaptionShowsTheFileNameAsItIs)
{
    // The folder is dropped and a space is put in front. An ampersand is doubled because Qt takes
    // a single one in such captions as the mark of a shortcut key; "R&&D" is shown as "R&D".
    const struct {
        const char* path;
        const char* caption;
    } cases[] = {
        {"/home/u/.config/corvanta/valmo/a.cfg", " a.cfg"},
        {"/home/u/.config/corvanta/valmo/my lamp \"blue\".cfg", " my lamp \"blue\".cfg"},
        {"/home/u/.config/corvanta/valmo/R&D.cfg", " R&&D.cfg"},
        {"/home/u/.config/corvanta/valmo/\xC5\xBEiarovka.cfg", " \xC5\xBEiarovka.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SavedConfigCaption(QString::fromUtf8(c.path)), QString::fromUtf8(c.caption)) << c.path;
    EXPECT_EQ(SavedConfigsStatus(QStringLiteral("/home/u/.config/corvanta/valmo"), 2),
              QStringLiteral("/home/u/.config/corvanta/valmo Found: 2"));
    EXPECT_EQ(SavedConfigsStatus(QStringLiteral("/x"), 0), QStringLiteral("/x Found: 0"));
}
