// The File menu's exports on a headless main window: the text file, the
// image, the clipboard, the frozen history line and the failures.
#include "export_window_support.h"
#include "support/files.h"

#include "measure/measure.h"
#include "series/timeseries.h"
#include "shared/imageview.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimeZone>

#include <cmath>
#include <cstring>

#include <sys/stat.h>

using namespace valmo;

namespace {

// Gives each test a strip of two columns with known values on a linear 400 to 500 nm scale, so
// column 1 lies at 400 + 1 * 100 / 2 = 450 nm and the exported files can be compared byte for
// byte.
class ExportTest : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        ASSERT_TRUE(out.isValid());
        SetStrip(2, 5);
        ResolutionWidth = 640;
        ResolutionHeight = 480;
        LowNm = 400;
        HighNm = 500;
        action("camnamemn")->setText(QStringLiteral("USB Camera"));
        // The entries are in the order of the file's columns: B, G, R, mean, Max, Filtered. The
        // mean is (7.5 + 100 + 0) / 3 = 35.83333, written as 35.83. The seventh entry, 99, must
        // not turn up in the text file.
        SpectrumColumns[0] = {7.5, 100, 0, 35.83333, 100, 12.0, 99};
        SpectrumColumns[1] = {1, 2, 3, 2, 3, 254.5, 99};
        SpectrumColumns[2] = {9, 9, 9, 9, 9, 9, 9};  // the spare entry is not written
        // The graph is drawn only after the strip, scale and values are set, so the image that the
        // tests compare with shows this spectrum.
        w->ArrangeGraph();
        w->RedrawGraph();
    }

    // Sizes all the per-column arrays together, history lines included, each with one entry more
    // than the strip has columns. A test that changes the strip must keep them equal in length.
    static void SetStrip(int n, int height)
    {
        StripWidth = n;
        StripHeight = height;
        const auto size = static_cast<std::size_t>(n) + 1;
        SpectrumColumns.assign(size, TSpectrumColumn{});
        RelativeColumns.assign(size, TSpectrumColumn{});
        ReferenceWave.assign(size, 0.0);
        for (auto& line : HistoryLines)
            line.assign(size, TSpectrumColumn{});
    }

    // Both sides of an image comparison are brought to RGB32, since QImage's equality also depends
    // on the pixel format and a decoded PNG may come back in another one.
    QImage Graph() const { return child<ImageView>("GrafIM")->bitmap().convertToFormat(QImage::Format_RGB32); }
    QString Status() const { return child<QStatusBar>("StstBar")->currentMessage(); }

    QTemporaryDir out;
};

// The literals are split after \x97 on purpose: a hex escape takes in every hex digit that
// follows, so "\x97480" would be read as a single escape. The bytes C3 97 are the multiplication
// sign in UTF-8.
const QByteArray kTwoColumnFile = ";Device: \tUSB Camera\n"
                                  ";Resolution: \t640\xC3\x97"
                                  "480\n"
                                  ";Spectra: \t2\xC3\x97"
                                  "5\n"
                                  ";px\tnm\tB\tG\tR\tmean\tMax\tFiltered\n"
                                  "0\t400.00\t7.50\t100.00\t0.00\t35.83\t100.00\t12.00\n"
                                  "1\t450.00\t1.00\t2.00\t3.00\t2.00\t3.00\t254.50\n";

}  // namespace

TEST_F(ExportTest, TextFileThroughTheMenu)
{
    chosenFile = out.filePath(QStringLiteral("spectrum.txt"));
    action("savetxtmn")->trigger();

    ASSERT_EQ(saveRequests.size(), 1u);
    const SaveFileRequest& r = saveRequests[0];
    EXPECT_EQ(r.title, QStringLiteral("Save Spectrum to tab separated file ... "));
    EXPECT_EQ(r.filter, QStringLiteral("text files (*.txt);;all files (*)"));
    EXPECT_EQ(r.folder, QDir::homePath());
    // The proposed name carries the current date and time, so only its pattern can be checked.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VALMO-spectra_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt$"))
                    .match(r.fileName)
                    .hasMatch())
        << r.fileName.toStdString();
    EXPECT_EQ(r.parent, w.get());

    EXPECT_EQ(ReadAll(chosenFile), kTwoColumnFile);
    EXPECT_EQ(Status(), QStringLiteral("Creating TXT file: ") + chosenFile);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, TypedNameWithoutExtensionGetsTxt)
{
    chosenFile = out.filePath(QStringLiteral("my spectrum"));
    action("savetxtmn")->trigger();
    EXPECT_EQ(ReadAll(chosenFile + QStringLiteral(".txt")), kTwoColumnFile);
    EXPECT_FALSE(QFileInfo::exists(chosenFile));
}

TEST_F(ExportTest, CancelledDialogWritesNothing)
{
    // The fixture's file name is still empty, which stands for a cancelled dialog. Both actions
    // must ask once and then leave the status bar as it was.
    const QString before = Status();
    action("savetxtmn")->trigger();
    action("saveimgmn")->trigger();
    EXPECT_EQ(saveRequests.size(), 2u);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Status(), before);
}

TEST_F(ExportTest, ExistingFileIsReplacedOnlyAfterYes)
{
    const QString name = out.filePath(QStringLiteral("old.txt"));
    WriteAll(name, "keep me\n");
    chosenFile = name;

    // The same file is exported twice. After No the old contents must survive; after Yes they are
    // replaced. The messages are not cleared in between, so the second question brings their count
    // to 2.
    answer = QMessageBox::No;
    action("savetxtmn")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO"));
    EXPECT_EQ(messages[0].text, name + QStringLiteral(" already exists.\nDo you want to replace it?"));
    EXPECT_EQ(messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(ReadAll(name), QByteArray("keep me\n"));

    answer = QMessageBox::Yes;
    action("savetxtmn")->trigger();
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(ReadAll(name), kTwoColumnFile);
}

TEST_F(ExportTest, TextFileThatCannotBeCreatedIsReportedAndNothingWritten)
{
    // The parent folder does not exist, so creating the file fails with ENOENT. The single message
    // also shows that no replace question came first, and the empty folder below that nothing was
    // left behind.
    chosenFile = out.filePath(QStringLiteral("missing folder/x.txt"));
    action("savetxtmn")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO Error"));
    EXPECT_EQ(messages[0].icon, QMessageBox::Critical);
    EXPECT_EQ(messages[0].text, QStringLiteral("Error in file operation Rewrite: ") +
                                    QString::fromLocal8Bit(std::strerror(ENOENT)) + QLatin1Char('\n') + chosenFile);
    EXPECT_TRUE(QDir(out.path()).isEmpty());

    // A folder of that name: no replace question, only the error.
    chosenFile = out.filePath(QStringLiteral("folder.txt"));
    ASSERT_TRUE(QDir().mkpath(chosenFile));
    // Cleared so that the count below covers this attempt alone. With Yes as the answer, a replace
    // question would show up as a second message instead of stopping the export.
    messages.clear();
    answer = QMessageBox::Yes;
    action("savetxtmn")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO Error"));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error in file operation Rewrite: ")));
    EXPECT_TRUE(QFileInfo(chosenFile).isDir());
    EXPECT_TRUE(QDir(chosenFile).isEmpty());
}

TEST_F(ExportTest, FullDiskWhileWritingIsReported)
{
    // On Linux /dev/full can be opened but every write to it fails with ENOSPC, which reaches the
    // error path after the file has been opened. Systems without the device skip the test.
    struct stat st {};
    if (stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no /dev/full";
    // A chosen name that leads to the full device.
    for (const char* item : {"savetxtmn", "saveimgmn"}) {
        chosenFile = out.filePath(QString::fromLatin1(item) + QStringLiteral(".out"));
        // A link in the temporary folder lets the export use an ordinary path with its own
        // extension while the bytes go to the device.
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), chosenFile));
        messages.clear();
        answer = QMessageBox::Yes;  // it exists: replace it
        action(item)->trigger();
        // The first message is the replace question, as the link's target exists; the second is
        // the write error.
        ASSERT_EQ(messages.size(), 2u) << item;
        EXPECT_EQ(messages[1].title, QStringLiteral("VALMO Error"));
        EXPECT_EQ(messages[1].text, QStringLiteral("Error in file operation Write: ") +
                                        QString::fromLocal8Bit(std::strerror(ENOSPC)) + QLatin1Char('\n') + chosenFile);
        // The name must still be a link: neither the replacing nor the handling of the failed
        // write may delete it or put a regular file in its place.
        EXPECT_TRUE(QFileInfo(chosenFile).isSymLink());
    }
    // The device itself is checked too, because a test run with enough rights could have replaced
    // or removed it through the link.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(ExportTest, ImageIsPngEvenForABmpName)
{
    for (const char* file : {"shot.png", "graph.bmp", "noext"}) {
        chosenFile = out.filePath(QString::fromLatin1(file));
        action("saveimgmn")->trigger();
        // Only "noext" has no suffix and becomes "noext.png". "graph.bmp" keeps its name although
        // its contents are PNG.
        const QString written = QFileInfo(chosenFile).suffix().isEmpty() ? chosenFile + QStringLiteral(".png") : chosenFile;
        const QByteArray data = ReadAll(written);
        // The signature is checked apart from the decoding, so a BMP under any of these names
        // fails here. The escape \x89 ends by itself, as P is not a hex digit.
        EXPECT_TRUE(data.startsWith("\x89PNG\r\n\x1a\n")) << file;
        EXPECT_EQ(QImage::fromData(data, "PNG").convertToFormat(QImage::Format_RGB32), Graph()) << file;
    }
    ASSERT_EQ(saveRequests.size(), 3u);
    EXPECT_EQ(saveRequests[0].title, QStringLiteral("Save Spectrum image as ..."));
    EXPECT_EQ(saveRequests[0].filter,
              QStringLiteral("Portable Network Graphic (*.png);;Bitmap (*.bmp);;all files (*)"));
    EXPECT_EQ(saveRequests[0].folder, QDir::homePath());
    EXPECT_TRUE(saveRequests[0].fileName.startsWith(QStringLiteral("VALMO-spectra_")));
    EXPECT_TRUE(saveRequests[0].fileName.endsWith(QStringLiteral(".png")));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, ImageThatCannotBeCreatedIsReported)
{
    chosenFile = out.filePath(QStringLiteral("missing folder/graph.png"));
    action("saveimgmn")->trigger();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].title, QStringLiteral("VALMO Error"));
    EXPECT_TRUE(messages[0].text.startsWith(QStringLiteral("Error in file operation Rewrite: ")));
    EXPECT_TRUE(messages[0].text.endsWith(QLatin1Char('\n') + chosenFile));
    EXPECT_TRUE(QDir(out.path()).isEmpty());
}

TEST_F(ExportTest, ClipboardGetsTheGraphImage)
{
    // Emptied first, so an image left by an earlier test cannot pass for this one.
    QGuiApplication::clipboard()->clear();
    action("graphtoclipmn")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), Graph());
    EXPECT_EQ(Status(), QStringLiteral(" Spectra Image copied to clipboard..."));
}

TEST_F(ExportTest, FrozenDisplayExportsTheHistoryLineOnShow)
{
    // Ten live frames, frame k holding the value k + 1 in every channel.
    for (int k = 0; k < 10; ++k) {
        // Filtered gets 20 * k + i, which differs for every frame and column, so a row in the
        // export tells which frame it came from.
        for (int i = 0; i < 2; ++i)
            SpectrumColumns[static_cast<std::size_t>(i)] = {k + 1.0, k + 1.0, k + 1.0, k + 1.0, k + 1.0, 20.0 * k + i, 0};
        w->RedrawGraph();
    }
    w->freezemnClick();
    const QImage newest = Graph();
    w->fallIMGClick(7);  // line 7: the frame with k = 2
    ASSERT_EQ(HistoryIndex, 7);
    const QImage line7 = Graph();
    EXPECT_NE(line7, newest);

    chosenFile = out.filePath(QStringLiteral("frozen.txt"));
    action("savetxtmn")->trigger();
    const QList<QByteArray> lines = ReadAll(chosenFile).split('\n');
    // Four header lines and two rows, each ended by a newline, split into six lines and an empty
    // last piece.
    ASSERT_EQ(lines.size(), 7);
    // Frame k = 2 holds 2 + 1 = 3 in the channels, and 20 * 2 + 0 = 40 as the filtered value of
    // column 0.
    EXPECT_EQ(lines[4], QByteArray("0\t400.00\t3.00\t3.00\t3.00\t3.00\t3.00\t40.00"));
    EXPECT_EQ(lines[5], QByteArray("1\t450.00\t3.00\t3.00\t3.00\t3.00\t3.00\t41.00"));

    chosenFile = out.filePath(QStringLiteral("frozen.png"));
    action("saveimgmn")->trigger();
    EXPECT_EQ(QImage::fromData(ReadAll(chosenFile), "PNG").convertToFormat(QImage::Format_RGB32), line7);

    action("graphtoclipmn")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), line7);
}

TEST_F(ExportTest, CsvFileThroughTheMenuDescribesTheSpectrumAndFlagsSaturation)
{
    // Every pixel is one step below full scale except a single channel of one pixel in column 1.
    // That one 255 must flag the column, while the 254s leave column 0 at 0.
    StripRows.assign(5, std::vector<TPixel>(3, TPixel{254, 254, 254}));
    StripRows[4][1] = {0, 255, 0};
    action("MenuItem8")->trigger();  // Max wave to Reference
    chosenFile = out.filePath(QStringLiteral("spectrum"));
    action("savecsvmn")->trigger();

    ASSERT_EQ(saveRequests.size(), 1u);
    EXPECT_EQ(saveRequests[0].title, QStringLiteral("Save Spectrum as CSV ..."));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^VALMO-spectra_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.csv$"))
                    .match(saveRequests[0].fileName)
                    .hasMatch())
        << saveRequests[0].fileName.toStdString();
    const QString written = chosenFile + QStringLiteral(".csv");
    EXPECT_EQ(Status(), QStringLiteral("Creating CSV file: ") + written);
    const QStringList lines = QString::fromUtf8(ReadAll(written)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const qsizetype header = lines.indexOf(QStringLiteral("px,nm,B,G,R,mean,Max,Filtered,saturated,reference,T,A"));
    // indexOf gives -1 when the header is missing, and 0 would mean that no metadata stands before
    // it.
    ASSERT_GT(header, 0) << lines.join(QLatin1Char('\n')).toStdString();
    const QStringList metadata = lines.mid(0, header);
    for (const char* line : {"# program: VALMO", "# device: USB Camera", "# resolution: 640x480",
                             "# calibration: linear 400-500 nm", "# averaging: 1", "# dark: none", "# view: normal",
                             "# display: live"})
        EXPECT_TRUE(metadata.contains(QString::fromLatin1(line))) << line;
    // The time at which the reference was taken varies, so only the start of the line is matched,
    // and it must occur once.
    EXPECT_EQ(metadata.filter(QStringLiteral("# reference: taken ")).size(), 1);
    EXPECT_EQ(lines.mid(header + 1),
              // The reference is the mean of its channels; this spectrum is its own
              // reference: T 100 %, A 0.
              QStringList({QStringLiteral("0,400.000,7.5000,100.0000,0.0000,35.8333,100.0000,12.0000,0,35.8333,100.0000,0.00000"),
                           QStringLiteral("1,450.000,1.0000,2.0000,3.0000,2.0000,3.0000,254.5000,1,2.0000,100.0000,0.00000")}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExportTest, CsvCarriesAveragingDarkReferenceAndTheRatioView)
{
    // Dark 2 in every channel, a reference of 42 / 22 / 12 (means 22 and
    // 3 + 2), then the spectrum of the fixture as the sample.
    SetAverage(4);
    MeasureState& m = Measure();
    // Two columns of three channels make six values.
    m.dark.assign(6, 2.0);
    m.darkTaken = QDateTime(QDate(2026, 12, 1), QTime(8, 30), QTimeZone::utc()).toMSecsSinceEpoch();
    ++m.revision;
    xdata reference = SpectrumColumns;
    // Only the three channels are filled. The exported reference must be their mean, (42 + 22 + 2)
    // / 3 = 22 and (4 + 5 + 6) / 3 = 5, and not the zero in the mean entry.
    reference[0] = {42, 22, 2, 0, 0, 0, 0};
    reference[1] = {4, 5, 6, 0, 0, 0, 0};
    ASSERT_TRUE(StoreReference(reference, 2));
    action("absorbancemn")->trigger();
    const QString name = out.filePath(QStringLiteral("absorbance.csv"));
    w->SaveSpectrumCsv(name);

    const QStringList lines = QString::fromUtf8(ReadAll(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char* line : {"# averaging: 4", "# view: absorbance"})
        EXPECT_TRUE(lines.contains(QString::fromLatin1(line))) << line;
    // Local time, whatever the zone: still the first of December.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^# dark: taken 2026-12-01T"))).size(), 1);
    // With a dark stored its column comes between saturated and reference, which moves T and A to
    // fields 11 and 12.
    const qsizetype header = lines.indexOf(QStringLiteral("px,nm,B,G,R,mean,Max,Filtered,saturated,dark,reference,T,A"));
    ASSERT_GT(header, 0) << lines.join(QLatin1Char('\n')).toStdString();
    // Column 0: T = (107.5 - 6) / (66 - 6) of the channel sums; column 1:
    // (6 - 6) / (15 - 6) = 0, the absorbance at its cap.
    const QStringList row0 = lines[header + 1].split(QLatin1Char(','));
    const QStringList row1 = lines[header + 2].split(QLatin1Char(','));
    ASSERT_EQ(row0.size(), 13);
    EXPECT_EQ(row0[9], QStringLiteral("2.0000"));
    EXPECT_EQ(row0[10], QStringLiteral("22.0000"));
    // The sample is brighter than the reference here: T is about 169.17 % and A about -0.228, so
    // neither may be clamped at 100 % or 0. The tolerances allow for the rounding in the file.
    EXPECT_NEAR(row0[11].toDouble(), 100.0 * 101.5 / 60.0, 1e-3);
    EXPECT_NEAR(row0[12].toDouble(), -std::log10(101.5 / 60.0), 1e-4);
    EXPECT_EQ(row1[10], QStringLiteral("5.0000"));
    EXPECT_NEAR(row1[11].toDouble(), 0.0, 1e-9);
    // The logarithm of a zero ratio has no finite value, so the cap is written instead.
    EXPECT_NEAR(row1[12].toDouble(), AbsorbanceCap, 1e-9);
    // The dark and the reference are in shared state, not in the fixture, and are cleared here for
    // the tests that follow.
    ResetMeasure();
}

TEST_F(ExportTest, CsvOfAnOlderHistoryLineLeavesSaturationUnknown)
{
    // Every pixel of the strip is at full scale, so an export that judged an older line by the
    // present strip would write 1.
    StripRows.assign(5, std::vector<TPixel>(3, TPixel{255, 255, 255}));
    action("freezemn")->trigger();
    HistoryIndex = 3;
    const QString name = out.filePath(QStringLiteral("frozen.csv"));
    w->SaveSpectrumCsv(name);
    const QStringList lines = QString::fromUtf8(ReadAll(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("# display: frozen, history line 3")));
    // Without a dark or a reference the header ends at saturated, so an unknown flag shows as a
    // row ending in a comma.
    EXPECT_TRUE(lines.contains(QStringLiteral("px,nm,B,G,R,mean,Max,Filtered,saturated")));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QLatin1Char(','))) << lines.last().toStdString();
}

TEST_F(ExportTest, TimeSeriesWindowTakesTheCursorsWavelength)
{
    CursorX = GraphLeft + 1;  // column 1: 450 nm
    action("timeseriesmn")->trigger();
    TTimeSeriesWindow* series = nullptr;
    // The window is looked for among the application's top-level widgets, and hidden ones are
    // passed over so that only the one just opened counts.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<TTimeSeriesWindow*>(top); s && s->isVisible())
            series = s;
    ASSERT_NE(series, nullptr);
    // The button must turn the cursor's position into a wavelength: column 1 of 2 gives 400 + 100
    // / 2 = 450 nm.
    series->findChild<QPushButton*>(QStringLiteral("cursorbtn"))->click();
    EXPECT_DOUBLE_EQ(series->findChild<QDoubleSpinBox*>(QStringLiteral("nmud"))->value(), 450.0);
}
