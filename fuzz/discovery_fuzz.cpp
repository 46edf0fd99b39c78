// The texts of device discovery: the sysfs name files of /dev/video0..19 and
// the frame-size text of each device, through the scan, the resolution list,
// the capture size, the device path and the saved-camera search.
#include "camera/discovery.h"
#include "fuzz_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14)
        return 0;
    static QTemporaryDir root;
    fuzz::Input in(data, size);
    // Name files: one byte picks the device (a value above 19 leaves the
    // folder without a name file), then the file's bytes up to a zero byte.
    QDir(root.path()).removeRecursively();
    QDir().mkpath(root.path());
    const int files = in.Byte() % 8;
    for (int i = 0; i < files; ++i) {
        const int number = in.Byte() % 24;
        const QString folder = root.path() + "/video" + QString::number(number);
        QDir().mkpath(folder);
        const std::string text = in.Text('\0');
        if (number < 22) {
            QFile f(folder + "/name");
            if (f.open(QIODevice::WriteOnly))
                f.write(text.data(), qint64(text.size()));
        }
    }
    const bool listAll = in.Bool();
    const bool allowNoResolution = in.Bool();
    const std::string savedName = in.Text('\0');
    const QString resolutionText = QString::fromUtf8(in.Rest().c_str());

    const DeviceNames names = ReadDeviceNames(root.path());
    int queries = 0;
    const DeviceScan scan = ScanDevices(
        names, listAll, allowNoResolution,
        [&](const QString& path) {
            FUZZ_CHECK(path.startsWith("/dev/video"), path.toStdString());
            if (++queries % 3 == 0)
                throw std::runtime_error("device gone");
            return resolutionText;
        });
    for (const QString& entry : scan.entries) {
        FUZZ_CHECK(DevicePathFromEntry(entry).startsWith("/dev/video"), entry.toStdString());
        FUZZ_CHECK(!entry.isEmpty(), "");
    }
    for (const QString& entry : ResolutionEntries(resolutionText)) {
        const Resolution r = ParseResolution(entry);
        FUZZ_CHECK(r.width > 0 && r.height > 0, entry.toStdString());
    }
    const int found = FindSavedCamera(scan.entries, QString::fromUtf8(savedName.c_str()));
    FUZZ_CHECK(found >= -1 && found < scan.entries.size(), std::to_string(found));
    (void)SavedCameraNotFoundText(QString::fromUtf8(savedName.c_str()));
    return 0;
}
