/*
 * These tests run the system information functions over files written into a temporary folder,
 * which FakeRoot installs as the system root in place of "/". A test writes the /proc, /sys or
 * /etc files it needs, calls the function and compares the text, code or number. The functions
 * also keep results in globals, such as the sensor name and path and the previous processor
 * counters, so tests reset or spoil these first where a leftover could hide an error. The About
 * box layout is checked from fixed facts, then from collected ones.
 */
#include "sysinfo/sysinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

// Readable failure messages.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A fake file-system root with the given files (path relative to "/").
class FakeRoot {
public:
    // The root is a process-wide setting, so only one FakeRoot may be alive at a time; a second
    // one would redirect the first one's test.
    FakeRoot() { SetSystemRoot(dir_.path()); }
    // Resets the root before the member folder is deleted, so the next test does not inherit a
    // path that is gone.
    ~FakeRoot() { SetSystemRoot(QString()); }

    // `path` starts with a slash and is appended to the folder as it is. Missing parent folders
    // are created. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    void Write(const QString& path, const QByteArray& content)
    {
        const QString full = dir_.path() + path;
        QDir().mkpath(QFileInfo(full).path());
        QFile f(full);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }
    void Remove(const QString& path) { QFile::remove(dir_.path() + path); }
    QString Full(const QString& path) const { return dir_.path() + path; }

private:
    QTemporaryDir dir_;
};

using Files = std::map<std::string, std::string>;

}  // namespace

TEST(SystemRoot, PrefixesAbsolutePaths)
{
    // The trailing slash must not be doubled in the result, and a root of "/" has to behave like
    // no root at all.
    SetSystemRoot("/tmp/x/");
    EXPECT_EQ(SystemPath("/proc/stat"), "/tmp/x/proc/stat");
    SetSystemRoot("/");
    EXPECT_EQ(SystemPath("/proc/stat"), "/proc/stat");
    SetSystemRoot(QString());
    EXPECT_EQ(SystemRoot(), "");
}

TEST(SensorInventory, ListsNamesTypesAndDeviceNamesInOrder)
{
    // The code tells where a name was found: hwmon name files give their index, thermal zones 256
    // plus the index, device/name files 512 plus the index, so hwmon1/device/name is 513. Entries
    // are ordered by index first and kind second, which is why 20 comes last, after 256 and 513.
    FakeRoot root;
    root.Write("/sys/class/hwmon/hwmon0/name", "acpitz\n");
    root.Write("/sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n");
    root.Write("/sys/class/hwmon/hwmon1/device/name", "k8temp\n");
    root.Write("/sys/class/hwmon/hwmon1/name", "\n");  // empty: left out
    root.Write("/sys/class/hwmon/hwmon20/name", "nvme\n");
    root.Write("/sys/class/hwmon/hwmon21/name", "beyond\n");  // never examined
    EXPECT_EQ(SensorInventory(), "acpitz 0;x86_pkg_temp 256;k8temp 513;nvme 20;");
}

TEST(SensorInventory, LookUp)
{
    // Entries have the form "name code;". A missing name gives -1, while a name that is found
    // without a valid code after it gives -2.
    const QString inv = "acpitz 0;cpu-thermal 256;coretemp 3;odd name 7;";
    EXPECT_EQ(LookUpSensor(inv, "cpu-thermal"), 256);
    EXPECT_EQ(LookUpSensor(inv, "coretemp"), 3);
    EXPECT_EQ(LookUpSensor(inv, "k10temp"), -1);
    EXPECT_EQ(LookUpSensor(inv, "odd"), -2);  // "name 7" is no integer
    EXPECT_EQ(LookUpSensor("", "coretemp"), -1);
    // A number no inventory entry can carry is no sensor code.
    EXPECT_EQ(LookUpSensor("k10temp 2147483000; 0;", "k10temp"), -2);
    EXPECT_EQ(LookUpSensor("coretemp 1024;", "coretemp"), -2);
    EXPECT_EQ(LookUpSensor("coretemp -5;", "coretemp"), -2);
    // 1023 is the largest code accepted from an inventory. Multiples of 1024 are added later to
    // select a k10temp input, so a larger number here would be mistaken for such a selection.
    EXPECT_EQ(LookUpSensor("coretemp 1023;", "coretemp"), 1023);
}

// For k10temp the code is the inventory code plus 1024 times the temp input to read: 2 + 3072
// means hwmon2 and temp3_input. Without such an addition a hwmon code reads temp1_input and a zone
// code reads the zone's temp file.
TEST(TemperatureSensor, Choice)
{
    struct Case {
        const char* what;
        Files files;
        // Expected sensor code, written as index plus offsets where both matter; -1 when no known
        // sensor exists.
        int code;
        const char* name;
        // Path below the fake root that the code must lead to; empty when there is nothing to
        // read.
        const char* readPath;
    };
    // Preference between sensors is not inventory order: x86_pkg_temp in zone 5 wins over coretemp
    // in hwmon0. A name with an invalid number behind it is passed over, so "coretemp 99999;" lets
    // the k8temp on hwmon4 be chosen.
    const Case cases[] = {
        {"k10temp Tctl and Tccd1 reads temp3",
         {{"/sys/class/hwmon/hwmon2/name", "k10temp\n"},
          {"/sys/class/hwmon/hwmon2/temp1_label", "Tctl\n"},
          {"/sys/class/hwmon/hwmon2/temp3_label", "Tccd1\n"}},
         2 + 3072, "k10temp", "/sys/class/hwmon/hwmon2/temp3_input"},
        {"k10temp Tdie without Tccd1 reads temp1",
         {{"/sys/class/hwmon/hwmon1/name", "k10temp\n"},
          {"/sys/class/hwmon/hwmon1/temp1_label", "Tdie\n"},
          {"/sys/class/hwmon/hwmon1/temp3_label", "Tccd2\n"}},
         1 + 1024, "k10temp", "/sys/class/hwmon/hwmon1/temp1_input"},
        {"k10temp Tctl reads temp1",
         {{"/sys/class/hwmon/hwmon0/name", "k10temp\n"}, {"/sys/class/hwmon/hwmon0/temp1_label", "Tctl"}},
         1024, "k10temp", "/sys/class/hwmon/hwmon0/temp1_input"},
        {"k10temp with other labels reads temp2",
         {{"/sys/class/hwmon/hwmon3/name", "k10temp\n"}, {"/sys/class/hwmon/hwmon3/temp1_label", "Tccd1\n"}},
         3 + 2048, "k10temp", "/sys/class/hwmon/hwmon3/temp2_input"},
        {"k10temp without labels reads temp2",
         {{"/sys/class/hwmon/hwmon4/name", "k10temp\n"}},
         4 + 2048, "k10temp", "/sys/class/hwmon/hwmon4/temp2_input"},
        {"only a cpu-thermal zone",
         {{"/sys/class/thermal/thermal_zone0/type", "cpu-thermal\n"}},
         256, "cpu-thermal", "/sys/class/thermal/thermal_zone0/temp"},
        {"x86_pkg_temp is preferred to coretemp",
         {{"/sys/class/hwmon/hwmon0/name", "coretemp\n"}, {"/sys/class/thermal/thermal_zone5/type", "x86_pkg_temp\n"}},
         256 + 5, "x86_pkg_temp", "/sys/class/thermal/thermal_zone5/temp"},
        {"coretemp on hwmon",
         {{"/sys/class/hwmon/hwmon0/name", "acpitz\n"}, {"/sys/class/hwmon/hwmon3/name", "coretemp\n"}},
         3, "coretemp", "/sys/class/hwmon/hwmon3/temp1_input"},
        {"a device name",
         {{"/sys/class/hwmon/hwmon1/device/name", "k8temp\n"}},
         512 + 1, "k8temp", "/sys/class/hwmon/hwmon1/device/temp1_input"},
        {"no known sensor", {{"/sys/class/hwmon/hwmon0/name", "nvme\n"}}, -1, "", ""},
        {"nothing at all", {}, -1, "", ""},
        {"beyond hwmon20", {{"/sys/class/hwmon/hwmon21/name", "coretemp\n"}}, -1, "", ""},
        {"a name file carrying a huge number",
         {{"/sys/class/hwmon/hwmon0/name", "k10temp 2147483000;\n"}}, -1, "", ""},
        {"a carried number after a real sensor",
         {{"/sys/class/hwmon/hwmon0/name", "coretemp 99999;\n"}, {"/sys/class/hwmon/hwmon4/name", "k8temp\n"}},
         4, "k8temp", "/sys/class/hwmon/hwmon4/temp1_input"},
    };
    for (const auto& c : cases) {
        // A fresh root for each case, so files of the case before cannot supply a sensor.
        FakeRoot root;
        for (const auto& [path, content] : c.files)
            root.Write(QString::fromStdString(path), QByteArray::fromStdString(content));
        // A leftover name shows whether the search also clears it when it finds nothing, as the
        // cases with an empty name expect.
        TemperatureSensorName = "stale";
        EXPECT_EQ(FindTemperatureSensor(), c.code) << c.what;
        EXPECT_EQ(TemperatureSensorName, c.name) << c.what;
        const QString expected = *c.readPath ? root.Full(c.readPath) : QString();
        EXPECT_EQ(TemperatureFile(c.code), expected) << c.what;
    }
}

// The files hold thousandths of a degree, so 45250 reads as 45.25. Two values below absolute zero
// report failures: -300 for content that is no usable integer, -301 for a file that cannot be
// read.
TEST(TemperatureSensor, Reading)
{
    struct Case {
        const char* content;  // nullptr: no file
        double degrees;
    };
    // "12.5" fails because only whole numbers count, and 99999999999 because it does not fit 32
    // bits.
    const Case cases[] = {
        {"500\n", 0.5}, {"45250\n", 45.25}, {"-5000", -5.0}, {"abc\n", -300.0}, {"", -300.0},
        {"12.5\n", -300.0}, {"99999999999\n", -300.0}, {nullptr, -301.0},
    };
    for (const auto& c : cases) {
        FakeRoot root;
        if (c.content)
            root.Write("/sys/class/thermal/thermal_zone0/temp", c.content);
        // Cleared so that the check below proves this reading set the path, which it must do even
        // when the file is missing.
        TemperatureSensorPath.clear();
        EXPECT_DOUBLE_EQ(ReadTemperature(256), c.degrees) << (c.content ? c.content : "missing");
        EXPECT_EQ(TemperatureSensorPath, root.Full("/sys/class/thermal/thermal_zone0/temp"));
    }
}

// When the whole suite runs in order, the path still holds the file of the last Reading case, so
// the empty result shows that a code of -1 clears it.
TEST(TemperatureSensor, NoSensorReadsNothing)
{
    FakeRoot root;
    EXPECT_DOUBLE_EQ(ReadTemperature(-1), -301.0);
    EXPECT_EQ(TemperatureSensorPath, "");
}

TEST(TemperatureSensor, StartupReport)
{
    FakeRoot root;
    root.Write("/sys/class/thermal/thermal_zone0/type", "cpu-thermal\n");
    root.Write("/sys/class/thermal/thermal_zone0/temp", "48312\n");
    // The search also stores the sensor name that the report prints; without this call
    // "cpu-thermal" would be absent.
    const int code = FindTemperatureSensor();
    // 48312 thousandths are shown with two decimals as 48.31.
    EXPECT_EQ(TemperatureReport(code),
              "Temperature: 256 : 48.31 cpu-thermal " + root.Full("/sys/class/thermal/thermal_zone0/temp"));
    // The report takes the name from the global and does not search again, so it is emptied by
    // hand. The two spaces at the end of the expected text are the separators around the empty
    // name and path.
    TemperatureSensorName.clear();
    EXPECT_EQ(TemperatureReport(-1), "Temperature: -1 : -301.00  ");
}

// The load is the busy share of what was added since the previous reading, so the steps depend on
// each other and must keep their order. The reset makes the first step count from zero.
TEST(ProcessorLoad, SequenceOfReadings)
{
    FakeRoot root;
    ResetProcessorLoad();
    struct Step {
        const char* stat;  // nullptr: /proc/stat missing
        double load;
    };
    // The fourth number is the idle time and everything else is busy, including the 5 that follows
    // it: 10+10+10+60+5+5 is 100, less 60 idle leaves 40. The cpu0 line does not take part.
    const Step steps[] = {
        // From system start: total 100, idle 60 -> busy 40 %.
        {"cpu  10 10 10 60 5 5 0 0 0 0\ncpu0 1 2 3 4\n", 40.0},
        // Identical counters: busy 1 of 1.
        {"cpu  10 10 10 60 5 5 0 0 0 0\n", 100.0},
        // Only idle time passed: busy 0 counts as 1, of 50.
        {"cpu  10 10 10 110 5 5 0 0 0 0\n", 2.0},
        // Missing file: -99, the previous counters stay.
        {nullptr, -99.0},
        // 25 busy of 100 since the reading before the missing file.
        {"cpu  20 10 25 185 5 5 0 0 0 0\n", 25.0},
    };
    for (const auto& s : steps) {
        if (s.stat)
            root.Write("/proc/stat", s.stat);
        else
            root.Remove("/proc/stat");
        EXPECT_DOUBLE_EQ(ProcessorLoad(), s.load) << (s.stat ? s.stat : "missing");
    }
}

// The sums pass 2^32, about 4.29 thousand million, so 32-bit arithmetic would wrap. First reading:
// 10 of 40 thousand million are busy, 25 %. The second adds 300 busy and 100 idle, so 300 of 400
// gives 75 %.
TEST(ProcessorLoad, CountersBeyond32Bits)
{
    FakeRoot root;
    ResetProcessorLoad();
    // A many-core machine after months: every counter above 2^32.
    root.Write("/proc/stat", "cpu  5000000000 0 5000000000 30000000000 0 0 0 0 0 0\n");
    EXPECT_DOUBLE_EQ(ProcessorLoad(), 25.0);
    EXPECT_EQ(PreviousCpuTotal, 40000000000LL);
    EXPECT_EQ(PreviousCpuIdle, 30000000000LL);
    root.Write("/proc/stat", "cpu  5000000300 0 5000000000 30000000100 0 0 0 0 0 0\n");
    EXPECT_DOUBLE_EQ(ProcessorLoad(), 75.0);
}

TEST(ProcessorLoad, BadNumbersCountAsZero)
{
    FakeRoot root;
    ResetProcessorLoad();
    // Short lines (older kernels) and words that are no numbers.
    root.Write("/proc/stat", "cpu 30 x 10 60\n");
    // "x" counts as 0 but keeps its place, so 60 is still the idle column: 40 busy of 30+0+10+60.
    EXPECT_DOUBLE_EQ(ProcessorLoad(), 40.0);
    ResetProcessorLoad();
    root.Write("/proc/stat", "");
    // With no counters at all both differences are 0 and are raised to 1, giving 1 of 1.
    EXPECT_DOUBLE_EQ(ProcessorLoad(), 100.0);
    ResetProcessorLoad();
    root.Write("/proc/stat", "cpu 99999999999999999999999 1 1 1\n");
    // The first number is too large for 64 bits and counts as 0, which leaves a total of 3 with 1
    // idle.
    EXPECT_DOUBLE_EQ(ProcessorLoad(), 200.0 / 3.0);
}

// /etc/os-release decides alone once it exists: without a PRETTY_NAME line the result is empty and
// /etc/issue is not used instead.
TEST(OSDescription, Sources)
{
    struct Case {
        const char* what;
        const char* osRelease;  // nullptr: no file
        const char* issue;      // nullptr: no file
        const char* text;
    };
    // In the issue case only the first line counts and its two escapes vanish. Their surrounding
    // spaces stay and one more follows, hence three at the end; with no file, that one space is
    // the whole text.
    const Case cases[] = {
        {"os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
         "ignored \\n \\l\n", "Debian GNU/Linux 12 (bookworm)"},
        {"last PRETTY_NAME line wins", "PRETTY_NAME=\"First\"\nPRETTY_NAME=\"Second\"\n", nullptr, "Second"},
        {"CRLF line ends", "PRETTY_NAME=\"Raspbian\"\r\n", nullptr, "Raspbian"},
        {"unquoted value", "PRETTY_NAME=Alpine\n", nullptr, "Alpine"},
        {"single quotes", "PRETTY_NAME='Arch Linux'\n", nullptr, "Arch Linux"},
        {"os-release without PRETTY_NAME", "NAME=x\n", "Ubuntu \\n \\l\n", ""},
        {"issue", nullptr, "Debian GNU/Linux 12 \\n \\l\n\nsecond line\n", "Debian GNU/Linux 12   "},
        {"no file at all", nullptr, nullptr, " "},
    };
    for (const auto& c : cases) {
        FakeRoot root;
        if (c.osRelease)
            root.Write("/etc/os-release", c.osRelease);
        if (c.issue)
            root.Write("/etc/issue", c.issue);
        EXPECT_EQ(OSDescription(), c.text) << c.what;
    }
}

TEST(MachineModel, FirstLineCutAtZeroAnd48Characters)
{
    FakeRoot root;
    EXPECT_EQ(MachineModel(), "");
    // The explicit length of 31 keeps the terminating zero in the file, as the device tree stores
    // it; the model itself has 30 characters.
    root.Write("/sys/firmware/devicetree/base/model", QByteArray("Raspberry Pi 4 Model B Rev 1.4\0", 31));
    EXPECT_EQ(MachineModel(), "Raspberry Pi 4 Model B Rev 1.4");
    // 60 characters before the line end, so the limit of 48 applies before the line end does.
    root.Write("/sys/firmware/devicetree/base/model", QByteArray(60, 'M') + "\nsecond");
    EXPECT_EQ(MachineModel(), QString(48, 'M'));
}

// All facts are set by hand, so the text can be compared whole, blank lines and double spaces
// included. Each credit brings its own leading space.
TEST(AboutBox, TextLayout)
{
    AboutFacts f;
    f.fileDescription = "VALMO";
    f.version[0] = 1;
    f.version[1] = 2;
    f.version[2] = 3;
    f.version[3] = 4;
    f.buildDate = "2026-12-15";
    f.buildTime = "11:54:00";
    f.legalCopyright = "(C) C";
    f.companyName = "Co";
    f.toolkitVersion = "Qt 6.4.2";
    f.buildLibcVersion = "2.36";
    f.widgetSet = "qt6-xcb";
    f.compilerVersion = "GCC 12.2.0";
    f.target = "aarch64-linux 64-bit NEON";
    f.kernelName = "Linux";
    f.machineName = "aarch64";
    f.machineModel = "Raspberry Pi 4 Model B Rev 1.4";
    f.kernelRelease = "6.1.0-rpi7";
    f.osDescription = "Debian GNU/Linux 12 (bookworm)";
    f.runningLibcVersion = "2.36";
    f.desktop = "LXDE";
    f.sessionType = "x11";
    f.credits[0] = " one";
    f.credits[1] = " two";
    f.credits[2] = " three";
    f.webPage = "https://example.org/valmo";
    EXPECT_EQ(AboutText(f).toStdString(),
              "VALMO\n"
              "\n"
              "Version:\n"
              "1.2.3.4 compiled 2026-12-15 11:54:00\n"
              "(C) C / Co\n"
              "\n"
              "Build:\n"
              "Qt 6.4.2, libc: 2.36, qt6-xcb  GCC 12.2.0\n"
              "aarch64-linux 64-bit NEON\n"
              "\n"
              "Machine: Linux aarch64\n"
              "ARM64 Raspberry Pi 4 Model B Rev 1.4\n"
              "Kernel: 6.1.0-rpi7, Debian GNU/Linux 12 (bookworm), libc: 2.36\n"
              "LXDE @ x11\n"
              "\n"
              "Used code from:\n"
              " one\n"
              " two\n"
              " three\n"
              "\n"
              "Download actual version from: https://example.org/valmo");

    f.hasVersionInfo = false;
    const QStringList lines = AboutText(f).split('\n');
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[3], "Not available compiled 2026-12-15 11:54:00");
    EXPECT_EQ(lines[4], "N/A / N/A");
}

// Only facts under the test's control, from the fake root and the two environment variables, are
// compared exactly. Kernel, library and build values differ between machines, so just their
// presence or form is checked.
TEST(AboutBox, CollectedFromTheSystem)
{
    FakeRoot root;
    root.Write("/etc/os-release", "PRETTY_NAME=\"Fixture OS 1\"\n");
    root.Write("/sys/firmware/devicetree/base/model", QByteArray("Test Board\0", 11));
    // These variables stay set for the rest of the process; FakeRoot restores only the root.
    qputenv("XDG_CURRENT_DESKTOP", "TESTDESK");
    qputenv("XDG_SESSION_TYPE", "x11");
    const AboutFacts f = CollectAboutFacts("https://example.org/valmo");
    EXPECT_TRUE(f.hasVersionInfo);
    EXPECT_FALSE(f.fileDescription.isEmpty());
    EXPECT_EQ(f.osDescription, "Fixture OS 1");
    EXPECT_EQ(f.machineModel, "Test Board");
    EXPECT_EQ(f.desktop, "TESTDESK");
    // Ten characters, the length of a date such as 2026-12-15.
    EXPECT_EQ(f.buildDate.size(), 10);
    for (const QString& c : f.credits)
        EXPECT_TRUE(c.startsWith(' '));
    // This overload is given only the web page and gathers the facts itself, so it must find the
    // same fixture files and environment.
    const QStringList lines = AboutText("https://example.org/valmo").split('\n');
    ASSERT_EQ(lines.size(), 21);
    EXPECT_TRUE(lines[3].contains(" compiled "));
    EXPECT_EQ(lines[11], "ARM64 Test Board");
    EXPECT_TRUE(lines[12].startsWith("Kernel: "));
    EXPECT_TRUE(lines[12].contains(", Fixture OS 1, libc: "));
    EXPECT_EQ(lines[13], "TESTDESK @ x11");
    EXPECT_EQ(lines[20], "Download actual version from: https://example.org/valmo");
}
