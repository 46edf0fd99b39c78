#pragma once
// Finding the cameras and reading their resolution lists: the scan of the
// Video4Linux class folder, the device-list entries and their device paths,
// the resolution probe, the parse of a resolution entry, the saved-camera
// match, the strip fit check and the no-data watchdog. No widgets here; the
// camera window shows the results.
//
// Nothing here opens a device: the resolution query (the frame sizes of the
// device in BGR24, one line per size) is passed in as a callable.
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// ---------------------------------------------------------------------------
// Device scan

// Device numbers examined: /dev/video0 to /dev/video19.
constexpr int VideoDeviceCount = 20;
using DeviceNames = std::array<QString, VideoDeviceCount>;

// The sysfs class folder scanned for device names; tests point it at a
// fixture tree. An empty text restores the default "/sys/class/video4linux".
void SetVideoClassFolder(const QString& folder);

// The first line (without line end) of <folder>/video<N>/name for N = 0..19.
// A missing class folder, device folder or unreadable name file leaves the
// name empty. A symbolic link to a folder counts as a folder.
DeviceNames ReadDeviceNames();
DeviceNames ReadDeviceNames(const QString& classFolder);

// "/dev/video" + decimal number.
QString DevicePath(int number);
// A device-list entry: decimal number, one space, name.
QString DeviceEntryText(int number, const QString& name);
// The device path of an entry: "/dev/video" + its first two characters, with
// every space removed ("7 Cam" -> /dev/video7, "12 Cam" -> /dev/video12).
QString DevicePathFromEntry(const QString& entryText);

// The frame-size query for a device path: returns the text (one line per
// size, each ending in a line feed), throws on failure (device cannot be
// opened, libv4l2 missing, ...).
using ResolutionQuery = std::function<QString(const QString& devicePath)>;
// Receives a status-bar text.
using StatusSink = std::function<void(const QString& text)>;

// "Checking " + path + " resolution"
QString ProbeCheckingText(const QString& path);
// "Error: " + path + " get resolution failed."
QString ProbeFailedText(const QString& path);

struct ProbeResult {
    QString text;     // the query's text; empty when it failed
    bool ok = false;  // the query returned (the connect item may be enabled)
};

// Runs the query inside an exception guard. Shows ProbeCheckingText before
// the query and ProbeFailedText when it throws (status may be empty).
ProbeResult ProbeResolutions(const QString& path, const ResolutionQuery& query, const StatusSink& status = {});

// Marker lines framing one listing of all devices in the information memo.
inline const QString DeviceListingStart = QStringLiteral("-v4l-devices-");
inline const QString DeviceListingEnd = QStringLiteral("_v4l_devices_____");

// One device of a scan: its number and its name.
struct NamedDevice {
    int number = 0;
    QString name;
};
// The named devices of a scan in ascending device number.
std::vector<NamedDevice> NamedDevices(const DeviceNames& names);

struct DeviceScan {
    QStringList entries;        // device-list entries in ascending device number
    QStringList memoLines;      // lines to append to the memo (listAll only)
    bool querySucceeded = false;  // at least one probe returned
};

// Builds the device list from the names: a named device is listed when
// allowNoResolution is set (no query is made) or when its probe gives a
// non-empty text. With listAll the memo lines hold the start marker, for
// each named device its entry and its probe text's lines (one empty line for
// an empty text; none when allowNoResolution skipped the probe), and the end
// marker.
DeviceScan ScanDevices(const DeviceNames& names, bool listAll, bool allowNoResolution, const ResolutionQuery& query,
                       const StatusSink& status = {});
// The same over a list of devices (in the order given), each probed at
// DevicePath(number).
DeviceScan ScanDevices(const std::vector<NamedDevice>& devices, bool listAll, bool allowNoResolution,
                       const ResolutionQuery& query, const StatusSink& status = {});

// ---------------------------------------------------------------------------
// Resolutions

// The resolution-list entries of a query text: one per line, the final line
// end adding no entry; none for an empty text.
QStringList ResolutionEntries(const QString& queryText);

struct Resolution {
    std::int32_t width = 1280;
    std::int32_t height = 720;
    bool operator==(const Resolution&) const = default;
};

// The capture size of a resolution entry such as "BGR3 - 640×480",
// "BGR3 - 1280*720" or "BGR3 - 800:600": the text after " - ", split at "×"
// (or "*", ":"). A width that is not a positive integer gives 1280, a height
// that is not a positive integer 720; an empty entry gives 1280 × 720.
Resolution ParseResolution(const QString& entry);

// ---------------------------------------------------------------------------
// Saved camera

// The text searched for a saved device name: the name without its first
// character (the device number, which may have changed), at most 1024
// characters.
QString SavedCameraSearchText(const QString& savedName);
// The index of the first entry that contains the search text of savedName
// (case-sensitive); -1 when none does or the search text is empty.
int FindSavedCamera(const QStringList& entries, const QString& savedName);
// "Device: " LF search text LF "Not found!"
QString SavedCameraNotFoundText(const QString& savedName);

// ---------------------------------------------------------------------------
// Connection checks

// The strip fits a frame of frameWidth x frameHeight when its width, height,
// left and top are all below the frame's width and height. The right and
// bottom edges are not looked at: the frame handler reads pixels outside the
// frame as black.
bool StripFitsFrame(std::int32_t frameWidth, std::int32_t frameHeight, std::int32_t stripLeft, std::int32_t stripTop,
                    std::int32_t stripWidth, std::int32_t stripHeight);

// The resolution entry a device selection starts with: the first entry whose
// size (ParseResolution) the strip fits, or entry 0 when none does; -1 for an
// empty list. Many cameras list a small size first; starting with one the
// strip cannot use would make the first connection fail.
int FirstFittingResolution(const QStringList& entries, std::int32_t stripLeft, std::int32_t stripTop,
                           std::int32_t stripWidth, std::int32_t stripHeight);

// One tick of the no-data watchdog (every 100 ms).
struct WatchdogState {
    std::uint32_t lastFrameTick = 0;  // LastFrameTick
    std::int32_t noDataTicks = 0;     // NoDataTicks
};
struct WatchdogAction {
    QString statusText;  // for the main status bar; empty: leave it
    bool kill = false;   // end the process now
};
// Disconnected: the last-frame tick follows the clock. Connected: after
// 3000 ms without a frame the countdown text " Error: No data from camera.
// Application will close. " + (20400 - D) div 100; each tick beyond 20000 ms
// counts, and the fourth such tick asks for the kill.
WatchdogAction WatchdogTick(bool connected, std::uint32_t now, WatchdogState& state);
