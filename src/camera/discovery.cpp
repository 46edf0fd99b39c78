/*
 * Turns sysfs name files into a device list, text from a caller's frame-size query into resolution
 * entries, and clock ticks into a no-data countdown. Names are read into an array indexed by
 * device number, reduced to the named devices, and probed one by one; the resulting entry strings
 * are what the later saved-camera search works on. Resolution lines are parsed only when a size is
 * needed, with 1280 × 720 standing in for unreadable parts. Apart from the class folder setting,
 * state stays with the caller: the watchdog keeps its tick and counter in a structure passed in at
 * each call.
 */
#include "camera/discovery.h"

#include "shared/format.h"

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <stdexcept>

namespace {

const QString DefaultClassFolder = QStringLiteral("/sys/class/video4linux");
// Copied from DefaultClassFolder during static initialisation, so it must stay defined below it.
QString g_classFolder = DefaultClassFolder;

// Longest name line taken from sysfs; real names are at most 32 bytes.
constexpr qint64 MaxNameLength = 4096;

const QChar Times(0x00D7);

// Leaves `out` untouched on failure, which is how ParseResolution keeps the defaults of Resolution
// for a part it cannot read.
bool ParsePositive(const QString& text, std::int32_t& out)
{
    std::int32_t v = 0;
    if (!valmo::TryStrToInt(text.toStdString(), v) || v <= 0)
        return false;
    out = v;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------

void SetVideoClassFolder(const QString& folder) { g_classFolder = folder.isEmpty() ? DefaultClassFolder : folder; }

DeviceNames ReadDeviceNames() { return ReadDeviceNames(g_classFolder); }

DeviceNames ReadDeviceNames(const QString& classFolder)
{
    DeviceNames names;
    if (!QFileInfo(classFolder).isDir())
        return names;
    // The array index is the device number, so a skipped device leaves an empty slot and the later
    // ones do not move up.
    for (int n = 0; n < VideoDeviceCount; ++n) {
        const QString folder = classFolder + QStringLiteral("/video") + QString::number(n);
        if (!QFileInfo(folder).isDir())
            continue;
        QFile f(folder + QStringLiteral("/name"));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QByteArray line = f.readLine(MaxNameLength);
        while (!line.isEmpty() && (line.endsWith('\n') || line.endsWith('\r')))
            line.chop(1);
        names[n] = QString::fromUtf8(line);
    }
    return names;
}

QString DevicePath(int number) { return QStringLiteral("/dev/video") + QString::number(number); }

QString DeviceEntryText(int number, const QString& name)
{
    return QString::number(number) + QLatin1Char(' ') + name;
}

QString DevicePathFromEntry(const QString& entryText)
{
    // Two characters are enough because scanned numbers stay below VideoDeviceCount (20); for a
    // one-digit number the second character is the separating space, removed below.
    QString path = QStringLiteral("/dev/video") + entryText.left(2);
    path.remove(QLatin1Char(' '));
    return path;
}

QString ProbeCheckingText(const QString& path) { return QStringLiteral("Checking ") + path + QStringLiteral(" resolution"); }

QString ProbeFailedText(const QString& path)
{
    return QStringLiteral("Error: ") + path + QStringLiteral(" get resolution failed.");
}

ProbeResult ProbeResolutions(const QString& path, const ResolutionQuery& query, const StatusSink& status)
{
    ProbeResult result;
    if (status)
        status(ProbeCheckingText(path));
    try {
        // Thrown inside the guard so that a missing query takes the same path as a failing one:
        // empty text, ok false and the failure status.
        if (!query)
            throw std::runtime_error("no resolution query");
        result.text = query(path);
        result.ok = true;
    } catch (...) {
        result.text.clear();
        result.ok = false;
        if (status)
            status(ProbeFailedText(path));
    }
    return result;
}

// Drops the empty slots, so from here on the number has to travel with the name instead of being
// its index.
std::vector<NamedDevice> NamedDevices(const DeviceNames& names)
{
    std::vector<NamedDevice> devices;
    for (int n = 0; n < VideoDeviceCount; ++n) {
        if (!names[static_cast<std::size_t>(n)].isEmpty())
            devices.push_back({n, names[static_cast<std::size_t>(n)]});
    }
    return devices;
}

DeviceScan ScanDevices(const DeviceNames& names, bool listAll, bool allowNoResolution, const ResolutionQuery& query,
                       const StatusSink& status)
{
    return ScanDevices(NamedDevices(names), listAll, allowNoResolution, query, status);
}

DeviceScan ScanDevices(const std::vector<NamedDevice>& devices, bool listAll, bool allowNoResolution,
                       const ResolutionQuery& query, const StatusSink& status)
{
    DeviceScan scan;
    if (listAll)
        scan.memoLines.append(DeviceListingStart);
    for (const NamedDevice& device : devices) {
        if (device.name.isEmpty())
            continue;
        const QString entry = DeviceEntryText(device.number, device.name);
        if (listAll)
            scan.memoLines.append(entry);
        // Without a probe querySucceeded stays false, even though devices are listed.
        if (allowNoResolution) {
            scan.entries.append(entry);
            continue;
        }
        const ProbeResult probe = ProbeResolutions(DevicePath(device.number), query, status);
        // Success and listing are separate: a query that returns an empty text sets this flag, yet
        // its device gets no entry.
        if (probe.ok)
            scan.querySucceeded = true;
        if (!probe.text.isEmpty())
            scan.entries.append(entry);
        if (listAll) {
            const QStringList lines = ResolutionEntries(probe.text);
            // A failed probe also ends up here, since ProbeResolutions clears its text.
            if (lines.isEmpty())
                scan.memoLines.append(QString());
            else
                scan.memoLines.append(lines);
        }
    }
    if (listAll)
        scan.memoLines.append(DeviceListingEnd);
    return scan;
}

// ---------------------------------------------------------------------------

QStringList ResolutionEntries(const QString& queryText)
{
    if (queryText.isEmpty())
        return {};
    QStringList lines = queryText.split(QLatin1Char('\n'));
    // A text ending in a line feed splits into one extra empty part: "A\nB\n" gives "A", "B" and
    // "". Only that last part is dropped; blank lines further up remain entries.
    if (lines.back().isEmpty())
        lines.removeLast();
    for (QString& l : lines)
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
    return lines;
}

Resolution ParseResolution(const QString& entry)
{
    Resolution r;
    QString s = entry;
    // The size follows the format description and " - "; the last " - "
    // is taken, so a description holding " - " itself does not matter.
    const qsizetype dash = s.lastIndexOf(QStringLiteral(" - "));
    if (dash >= 0)
        s.remove(0, dash + 3);
    // Bringing all separators to one character lets a single search find the split: "BGR3 -
    // 1280*720" is cut to "1280*720", becomes "1280×720", and splits at index 4 into 1280 and 720.
    s.replace(QLatin1Char(':'), Times);
    s.replace(QLatin1Char('*'), Times);
    const qsizetype x = s.indexOf(Times);
    // Without a separator the height text is the entry without its first
    // character and the width text is empty.
    const QString widthText = x >= 0 ? s.left(x) : QString();
    const QString heightText = x >= 0 ? s.mid(x + 1) : s.mid(1);
    ParsePositive(widthText, r.width);
    ParsePositive(heightText, r.height);
    return r;
}

// ---------------------------------------------------------------------------

QString SavedCameraSearchText(const QString& savedName) { return savedName.mid(1, 1024); }

// Saved "7 Cam" is searched as " Cam", so it still matches "3 Cam" after the device number
// changed.
int FindSavedCamera(const QStringList& entries, const QString& savedName)
{
    const QString search = SavedCameraSearchText(savedName);
    // Every string contains the empty string, so without this check a saved name of one character
    // or none would match entry 0.
    if (search.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].contains(search, Qt::CaseSensitive))
            return i;
    return -1;
}

QString SavedCameraNotFoundText(const QString& savedName)
{
    return QStringLiteral("Device: \n") + SavedCameraSearchText(savedName) + QStringLiteral("\nNot found!");
}

// ---------------------------------------------------------------------------

bool StripFitsFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t stripLeft, std::int32_t stripTop,
                    std::int32_t stripWidth, std::int32_t stripHeight)
{
    // The comparisons are strict: in a 640 pixel wide frame a strip 640 wide does not fit, while
    // one 639 wide does, even with its left edge at 600.
    return stripWidth < frameWidth && stripHeight < frameHeight && stripLeft < frameWidth && stripTop < frameHeight;
}

int FirstFittingResolution(const QStringList& entries, std::int32_t stripLeft, std::int32_t stripTop,
                           std::int32_t stripWidth, std::int32_t stripHeight)
{
    if (entries.isEmpty())
        return -1;
    for (int i = 0; i < entries.size(); ++i) {
        const Resolution size = ParseResolution(entries[i]);
        if (StripFitsFrame(size.width, size.height, stripLeft, stripTop, stripWidth, stripHeight))
            return i;
    }
    // Entry 0 is also the answer when the first entry fits, so the result alone does not prove a
    // fit.
    return 0;
}

WatchdogAction WatchdogTick(bool connected, std::uint32_t now, WatchdogState& state)
{
    WatchdogAction action;
    if (!connected) {
        // noDataTicks is left alone here; as the tick is kept current, the first connected tick
        // within 20000 ms of it resets the count.
        state.lastFrameTick = now;
        return action;
    }
    // Unsigned subtraction stays right when the 32-bit clock wraps: a last frame at 4294967290 and
    // now at 10 give 16 ms.
    const std::uint32_t d = now - state.lastFrameTick;
    if (d > 3000) {
        // Signed 64-bit arithmetic lets the countdown pass below zero instead of wrapping. It
        // counts tenths of a second: 3100 ms gives 173, 20400 ms gives 0.
        const std::int64_t left = (std::int64_t(20400) - std::int64_t(d)) / 100;  // truncates toward zero
        action.statusText = QStringLiteral(" Error: No data from camera. Application will close. ") +
                            QString::fromStdString(valmo::IntToStr(left));
    }
    if (d > 20000) {
        state.noDataTicks += 1;
        // With ticks at 20100, 20200, 20300 and 20400 ms the fourth one asks for the kill, just as
        // the countdown shows 0.
        action.kill = state.noDataTicks > 3;
    } else {
        // A frame in between starts the count again, so only late ticks in an unbroken row lead to
        // the kill.
        state.noDataTicks = 0;
    }
    return action;
}
