/*
 * Checks the helpers that find cameras, parse their resolutions, look up a saved camera, pick a
 * fitting frame size and notice missing frames. The scan tests build a temporary class folder or
 * fill a name table by hand, then pass the names to ScanDevices with a fake query in place of
 * hardware. Resulting entries are turned back into device paths, as a connection would need. The
 * class folder is shared state outside the tests, so a FakeClass has to be alive while
 * ReadDeviceNames runs without an argument.
 */
#include "camera/discovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <stdexcept>

// gtest finds this by argument-dependent lookup, so it must sit in the global namespace with
// QString; inside the unnamed namespace below it would not be found and failures would print less
// readably.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A fake /sys/class/video4linux.
class FakeClass {
public:
    FakeClass() { SetVideoClassFolder(dir_.path()); }
    // The body runs before dir_ is destroyed, so the override is dropped before the temporary
    // folder is deleted and later tests do not inherit its path.
    ~FakeClass() { SetVideoClassFolder(QString()); }

    // A null pointer creates the folder alone, while a pointer to empty bytes creates an empty
    // name file; the scan has to cope with both.
    void Device(int n, const QByteArray* name)
    {
        const QString folder = dir_.path() + "/video" + QString::number(n);
        QDir().mkpath(folder);
        if (name) {
            QFile f(folder + "/name");
            // A failed ASSERT returns from this helper only; the calling test runs on. The file is
            // flushed and closed when f goes out of scope, before any scan reads it.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*name);
        }
    }
    void Device(int n, const char* name)
    {
        const QByteArray bytes(name);
        Device(n, &bytes);
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

const QString Bgr = QStringLiteral("BGR3");
// Builds one line of query text, so Size(640, 480) is "BGR3 - 640×480" plus a newline. Calls can
// be joined to make a device with several sizes.
QString Size(int w, int h) { return Bgr + " - " + QString::number(w) + QChar(0x00D7) + QString::number(h) + "\n"; }

// A query over a table of device paths; a missing path throws like a device
// that cannot be opened.
struct FakeQuery {
    std::map<QString, QString> texts;
    // Records each path before the lookup, so devices whose query throws are listed too.
    QStringList asked;
    QString operator()(const QString& path)
    {
        asked.append(path);
        const auto it = texts.find(path);
        if (it == texts.end())
            throw std::runtime_error("could not open video device");
        return it->second;
    }
};

}  // namespace

TEST(DeviceScan, Names)
{
    struct Case {
        const char* what;
        std::map<int, const char*> devices;  // nullptr: folder without a name file
        std::map<int, const char*> names;    // expected non-empty names
    };
    const Case cases[] = {
        {"devices 0 and 2", {{0, "USB Camera: HD\n"}, {2, "Loopback\n"}}, {{0, "USB Camera: HD"}, {2, "Loopback"}}},
        {"device 15", {{15, "Cam 15\n"}}, {{15, "Cam 15"}}},
        {"device 20 is never examined", {{20, "Cam 20\n"}, {19, "Cam 19"}}, {{19, "Cam 19"}}},
        {"no device", {}, {}},
        {"a name file missing", {{0, nullptr}, {1, "One\r\nsecond line\n"}}, {{1, "One"}}},
        {"an empty name", {{3, ""}, {4, "\n"}}, {}},
    };
    for (const auto& c : cases) {
        // A new folder for each case keeps devices of earlier cases out of the scan.
        FakeClass cls;
        for (const auto& [n, name] : c.devices) {
            // Passing a null char pointer on would choose the char overload, which makes a null
            // QByteArray and so an empty name file. The cast chooses the overload that writes no
            // file.
            if (name)
                cls.Device(n, name);
            else
                cls.Device(n, static_cast<const QByteArray*>(nullptr));
        }
        const DeviceNames names = ReadDeviceNames();
        for (int n = 0; n < VideoDeviceCount; ++n) {
            const auto it = c.names.find(n);
            // A null QString equals an empty one, so a device without a name file and one with an
            // empty name both pass as unnamed.
            EXPECT_EQ(names[n], it == c.names.end() ? QString() : QString::fromUtf8(it->second)) << c.what << " " << n;
        }
    }
}

TEST(DeviceScan, MissingClassFolderAndLinkedDevices)
{
    // The explicit folder argument is used instead of the shared override, and a folder that does
    // not exist gives empty names, not an error.
    const DeviceNames none = ReadDeviceNames("/nonexistent/video4linux");
    for (const QString& n : none)
        EXPECT_TRUE(n.isEmpty());

    // sysfs device entries are symbolic links to folders.
    FakeClass cls;
    QTemporaryDir target;
    QFile name(target.path() + "/name");
    ASSERT_TRUE(name.open(QIODevice::WriteOnly));
    name.write("Linked\n");
    // Without the close the text could still be in the buffer when the scan reads it, because name
    // lives until the end of the test.
    name.close();
    ASSERT_TRUE(QFile::link(target.path(), cls.path() + "/video5"));
    EXPECT_EQ(ReadDeviceNames()[5], "Linked");
}

TEST(DeviceScan, EntriesAndPaths)
{
    EXPECT_EQ(DeviceEntryText(7, "Cam"), "7 Cam");
    EXPECT_EQ(DevicePath(15), "/dev/video15");
    struct Case {
        const char* entry;
        const char* path;
    };
    // The number may have one or two digits and may stand alone, so "12 Cam" gives 12 and "3"
    // gives 3. An empty entry gives the path prefix without a number.
    const Case cases[] = {{"7 Cam", "/dev/video7"}, {"12 Cam", "/dev/video12"}, {"15 x", "/dev/video15"},
                          {"0 ", "/dev/video0"},    {"", "/dev/video"},         {"3", "/dev/video3"}};
    for (const auto& c : cases)
        EXPECT_EQ(DevicePathFromEntry(c.entry), c.path) << c.entry;
}

TEST(DeviceScan, ListsDevicesWithResolutions)
{
    DeviceNames names;
    names[0] = "Cam A";
    names[2] = "Cam B";
    names[3] = "Metadata";
    names[15] = "Cam C";
    names[6] = "Gone";  // vanished between the folder scan and the query
    // Two devices drop out in different ways: video3 answers with no sizes, and video6 is not in
    // the table, so its query throws. Both are still asked.
    FakeQuery q;
    q.texts = {{"/dev/video0", Size(640, 480) + Size(1280, 720)},
               {"/dev/video2", Size(320, 240)},
               {"/dev/video3", ""},
               {"/dev/video15", Size(800, 600)}};
    QStringList status;
    // std::ref keeps the recording in q; a copied functor would leave q.asked empty here.
    const DeviceScan scan = ScanDevices(names, false, false, std::ref(q), [&](const QString& t) { status.append(t); });
    EXPECT_EQ(scan.entries, QStringList({"0 Cam A", "2 Cam B", "15 Cam C"}));
    // One failed device does not clear the flag as long as others answer.
    EXPECT_TRUE(scan.querySucceeded);
    EXPECT_TRUE(scan.memoLines.isEmpty());
    // Devices are asked in number order, not in the order the names were assigned: 6 comes before
    // 15.
    EXPECT_EQ(q.asked, QStringList({"/dev/video0", "/dev/video2", "/dev/video3", "/dev/video6", "/dev/video15"}));
    EXPECT_TRUE(status.contains("Error: /dev/video6 get resolution failed."));
    EXPECT_EQ(status.front(), "Checking /dev/video0 resolution");
    EXPECT_EQ(status.back(), "Checking /dev/video15 resolution");
    EXPECT_EQ(DevicePathFromEntry(scan.entries[1]), "/dev/video2");
    EXPECT_EQ(DevicePathFromEntry(scan.entries[2]), "/dev/video15");
}

TEST(DeviceScan, AllowedWithoutResolutionAndListAll)
{
    DeviceNames names;
    names[0] = "Cam A";
    names[1] = "Metadata";
    names[4] = "Broken";
    FakeQuery q;
    q.texts = {{"/dev/video0", Size(640, 480) + Size(320, 240)}, {"/dev/video1", ""}};

    // With the last flag set, named devices are listed without being queried, so even the one
    // whose query would throw appears, and querySucceeded stays false.
    DeviceScan scan = ScanDevices(names, false, true, std::ref(q));
    EXPECT_EQ(scan.entries, QStringList({"0 Cam A", "1 Metadata", "4 Broken"}));
    EXPECT_TRUE(q.asked.isEmpty());
    EXPECT_FALSE(scan.querySucceeded);

    // The first flag fills memoLines, which also keep devices left out of entries. An empty answer
    // and a failed query both leave one blank line under the device.
    scan = ScanDevices(names, true, false, std::ref(q));
    EXPECT_EQ(scan.entries, QStringList({"0 Cam A"}));
    // chopped(1) removes the newline that Size appends, since memo lines carry none.
    EXPECT_EQ(scan.memoLines,
              QStringList({"-v4l-devices-", "0 Cam A", Size(640, 480).chopped(1), Size(320, 240).chopped(1),
                           "1 Metadata", "", "4 Broken", "", "_v4l_devices_____"}));

    scan = ScanDevices(names, true, true, std::ref(q));
    EXPECT_EQ(scan.memoLines, QStringList({"-v4l-devices-", "0 Cam A", "1 Metadata", "4 Broken", "_v4l_devices_____"}));

    scan = ScanDevices(DeviceNames{}, true, false, std::ref(q));
    EXPECT_TRUE(scan.entries.isEmpty());
    EXPECT_FALSE(scan.querySucceeded);
    EXPECT_EQ(scan.memoLines, QStringList({"-v4l-devices-", "_v4l_devices_____"}));
}

TEST(DeviceScan, DeviceListInTheOrderGiven)
{
    // The device list of the window: the scanned names, then a device of a
    // number the scan never examines (the demo camera).
    DeviceNames names;
    names[4] = "Cam";
    names[1] = "Other";
    // The result is in ascending number order although 4 was assigned before 1.
    std::vector<NamedDevice> devices = NamedDevices(names);
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].number, 1);
    EXPECT_EQ(devices[1].number, 4);
    devices.push_back({99, "Demo"});
    devices.push_back({7, ""});  // no name: not a device
    FakeQuery q;
    q.texts = {{"/dev/video1", ""}, {"/dev/video4", Size(640, 480)}, {"/dev/video99", Size(1280, 720)}};
    // The unnamed device 7 is skipped before the query, so it is missing from asked and from the
    // memo as well as from the entries.
    const DeviceScan scan = ScanDevices(devices, true, false, std::ref(q));
    EXPECT_EQ(scan.entries, QStringList({"4 Cam", "99 Demo"}));
    EXPECT_EQ(q.asked, QStringList({"/dev/video1", "/dev/video4", "/dev/video99"}));
    EXPECT_EQ(scan.memoLines, QStringList({"-v4l-devices-", "1 Other", "", "4 Cam", Size(640, 480).chopped(1),
                                           "99 Demo", Size(1280, 720).chopped(1), "_v4l_devices_____"}));
    EXPECT_EQ(DevicePathFromEntry(scan.entries[1]), "/dev/video99");
}

TEST(DeviceScan, ProbeWithoutQueryFails)
{
    // An empty query is reported through ok, with no exception reaching the caller.
    const ProbeResult r = ProbeResolutions("/dev/video0", ResolutionQuery{});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "");
    const ProbeResult ok = ProbeResolutions("/dev/video0", [](const QString&) { return Size(1, 2); });
    EXPECT_TRUE(ok.ok);
    EXPECT_EQ(ok.text, Size(1, 2));
}

TEST(Resolutions, EntriesOfAQueryText)
{
    EXPECT_TRUE(ResolutionEntries("").isEmpty());
    // The closing newline must not yield an empty last entry, and both the * and : separators pass
    // through unchanged.
    const QString stepwise = "BGR3 - 1280*720\nBGR3 - 640*480\nBGR3 - 1600:1200\nBGR3 - 800:600\nBGR3 - 400:300\n";
    EXPECT_EQ(ResolutionEntries(stepwise), QStringList({"BGR3 - 1280*720", "BGR3 - 640*480", "BGR3 - 1600:1200",
                                                        "BGR3 - 800:600", "BGR3 - 400:300"}));
    EXPECT_EQ(ResolutionEntries("a\r\nb"), QStringList({"a", "b"}));
}

TEST(Resolutions, Parse)
{
    struct Case {
        QString entry;
        Resolution size;
    };
    const QString times(QChar(0x00D7));
    // Width and height fall back separately, to 1280 and 720, when the text is not a number, is
    // zero or negative, or overflows: "abc×480" gives 1280 x 480. An earlier " - " inside the
    // description does not disturb the size at the end.
    const Case cases[] = {
        {"BGR3 - 640" + times + "480", {640, 480}},
        {"BGR3 - 1280*720", {1280, 720}},
        {"BGR3 - 800:600", {800, 600}},
        {"24-bit BGR 8-8-8 - 1920" + times + "1080", {1920, 1080}},
        {"Odd - description - 320" + times + "240", {320, 240}},
        {"640" + times + "480", {640, 480}},
        {"", {1280, 720}},
        {"BGR3 - ", {1280, 720}},
        {"BGR3 - abc" + times + "480", {1280, 480}},
        {"BGR3 - 640" + times + "x", {640, 720}},
        {"BGR3 - 0:0", {1280, 720}},
        {"BGR3 - -640:-480", {1280, 720}},
        {"BGR3 - 99999999999:480", {1280, 480}},
        // No separator: the width text is empty, the height text is the
        // entry without its first character.
        {"1640", {1280, 640}},
        {"x", {1280, 720}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseResolution(c.entry), c.size) << c.entry.toStdString();
}

TEST(SavedCamera, Matching)
{
    const QStringList moved = {"1 USB Camera: HD", "2 Other"};
    struct Case {
        const char* saved;
        QStringList entries;
        int index;
    };
    // The leading number is left out of the search, so "0 USB Camera: HD" matches "1 USB Camera:
    // HD". An empty search text is contained in every string, so it has to give -1 explicitly or
    // it would match the first entry.
    const Case cases[] = {
        {"0 USB Camera: HD", moved, 0},  // the camera moved from /dev/video0 to /dev/video1
        {"2 Other", moved, 1},
        {"0 usb camera: hd", moved, -1},  // case-sensitive
        {"0 Missing", moved, -1},
        {"", moved, -1},
        {"0", moved, -1},  // nothing left to search for
        {"0 USB Camera: HD", {}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindSavedCamera(c.entries, c.saved), c.index) << c.saved;
    // Only the number is dropped; the space after it stays in the search text and shows up in the
    // message.
    EXPECT_EQ(SavedCameraNotFoundText("0 Cam"), "Device: \n Cam\nNot found!");
    // Dropping the first character leaves 2000, which the limit cuts to 1024.
    EXPECT_EQ(SavedCameraSearchText("x" + QString(2000, 'n')).size(), 1024);
}

TEST(Connection, StripFit)
{
    struct Case {
        int left, top, width, height;
        bool fits;
    };
    // Each value is compared with the frame by itself and must be strictly smaller. Left and width
    // are not added: 219 and 600 fit a width of 640 although they sum to 819.
    const Case cases[] = {
        {219, 236, 600, 5, true}, {0, 0, 639, 479, true}, {0, 0, 700, 5, false}, {0, 0, 640, 5, false},
        {10, 480, 100, 5, false}, {10, 479, 100, 5, true}, {640, 10, 100, 5, false}, {0, 0, 10, 480, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripFitsFrame(640, 480, c.left, c.top, c.width, c.height), c.fits)
            << c.left << " " << c.top << " " << c.width << " " << c.height;
}

TEST(Connection, FirstResolutionTheStripFits)
{
    const QStringList list = {"BGR3 - 640×480", "BGR3 - 1280×720", "BGR3 - 1920×1080"};
    struct Case {
        int left, top, width, height;
        int index;
    };
    // The strict comparison decides here too: width 717 fails against 640 but passes against 1280,
    // and 1920 fails against 1920, so that row falls back to index 0.
    const Case cases[] = {
        {218, 235, 717, 5, 1},    // the default strip: 640 x 480 is too narrow
        {219, 236, 1070, 50, 1},  // the editors' design values
        {10, 10, 600, 5, 0},      // fits the first size
        {10, 800, 100, 5, 2},     // only the tallest frame has row 800
        {10, 10, 1920, 5, 0},     // fits none: the first entry, as before
    };
    for (const auto& c : cases)
        EXPECT_EQ(FirstFittingResolution(list, c.left, c.top, c.width, c.height), c.index) << c.width;
    // An empty list has no first entry to fall back to, hence -1.
    EXPECT_EQ(FirstFittingResolution({}, 0, 0, 1, 1), -1);
    // An entry that does not parse counts as 1280 x 720.
    EXPECT_EQ(FirstFittingResolution({"BGR3 - 320×200", "odd"}, 218, 235, 717, 5), 1);
}

TEST(Connection, WatchdogCountdownAndKill)
{
    // One state runs through the whole sequence: the disconnected loop leaves lastFrameTick at
    // 90000, and the steps below count from there, so their order matters.
    WatchdogState s;
    // Disconnected: the last-frame tick follows the clock and nothing shows.
    for (std::uint32_t now : {1000u, 50000u, 90000u}) {
        const WatchdogAction a = WatchdogTick(false, now, s);
        EXPECT_TRUE(a.statusText.isEmpty());
        EXPECT_FALSE(a.kill);
        EXPECT_EQ(s.lastFrameTick, now);
    }
    // Connected, last frame at 90000.
    struct Step {
        std::uint32_t now;
        const char* text;
        int ticks;
        bool kill;
    };
    const char* prefix = " Error: No data from camera. Application will close. ";
    // The texts match (20400 - elapsed) / 100, truncated: at 93001 elapsed is 3001, giving 173.
    // Nothing shows at exactly 3000. The count is still 0 at 20000 elapsed and rises with each
    // later call, and the fourth such call sets kill.
    const Step steps[] = {
        {93000, "", 0, false},     {93001, "173", 0, false},  {100000, "104", 0, false}, {110000, "4", 0, false},
        {110100, "3", 1, false},   {110200, "2", 2, false},   {110300, "1", 3, false},   {110400, "0", 4, true},
    };
    for (const auto& st : steps) {
        const WatchdogAction a = WatchdogTick(true, st.now, s);
        EXPECT_EQ(a.statusText, *st.text ? QString(prefix) + st.text : QString()) << st.now;
        EXPECT_EQ(s.noDataTicks, st.ticks) << st.now;
        EXPECT_EQ(a.kill, st.kill) << st.now;
    }
    // Negative countdown, and a frame resets the count.
    s = WatchdogState{1000, 2};
    // Elapsed is 25000, so (20400 - 25000) / 100 gives -46, and the count goes from 2 to 3.
    EXPECT_EQ(WatchdogTick(true, 1000 + 25000, s).statusText, QString(prefix) + "-46");
    EXPECT_EQ(s.noDataTicks, 3);
    // Storing a new frame tick does not clear the count by itself; the next WatchdogTick does,
    // seeing only 100 elapsed.
    s.lastFrameTick = 26000;
    EXPECT_FALSE(WatchdogTick(true, 26100, s).kill);
    EXPECT_EQ(s.noDataTicks, 0);
    // The 32-bit tick wraps around.
    s = WatchdogState{0xFFFFFF00u, 0};
    // Unsigned subtraction gives 0x100 - 0xFFFFFF00 = 0x200, or 512 elapsed, well below the 3000
    // limit; a signed or wider difference would go wrong here.
    EXPECT_TRUE(WatchdogTick(true, 0x100u, s).statusText.isEmpty());
}
