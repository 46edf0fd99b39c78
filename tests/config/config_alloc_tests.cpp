// Reading a configuration costs memory in proportion to the file, not to
// the largest file the reader accepts.
#include "config/config.h"
#include "support/files.h"
#include "support/malloc_peak.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(ConfigMemory, ReadingAllocatesAboutWhatTheFileHolds)
{
    if (!MallocPeakAvailable())
        GTEST_SKIP() << "allocation recording is off under the sanitizers";
    QTemporaryDir dir;
    const QString small = dir.path() + "/small.cfg";
    WriteAll(small, "[Strip]\nTop=300\nWidth=640\n[Camera]\nName=0 Cam\n");
    const QString larger = dir.path() + "/larger.cfg";
    QByteArray text = "[Calibration]\n";
    for (int i = 0; i < 40000; ++i)
        text += "PX" + QByteArray::number(i) + "=401000000\n";
    WriteAll(larger, text);

    for (const QString& file : {small, larger}) {
        IniDocument doc;
        ResetMallocPeak();
        const ConfigResult r = LoadIniFile(file, doc);
        const std::size_t peak = MallocPeak();
        ASSERT_TRUE(r.ok());
        // The document itself grows with the file; the reading buffer must not
        // be sized for the largest accepted file (32 MiB).
        const auto size = static_cast<std::size_t>(QFileInfo(file).size());
        EXPECT_LT(peak, std::size_t(1024 * 1024) + 8 * size) << file.toStdString() << " of " << size << " bytes";
    }
    IniDocument doc;
    LoadIniFile(larger, doc);
    EXPECT_EQ(doc.readString("Calibration", "PX39999", ""), "401000000");
    EXPECT_EQ(doc.keys("Calibration").size(), 40000);
}
