#pragma once
// Facts about the computer the program runs on: the processor temperature
// sensor, the processor load, the operating system's description, the
// machine model and the text of the About box.
//
// Every file is read below a replaceable root folder ("/" by default), so
// tests can point the routines at a fixture tree holding sys/, proc/ and etc/.
// Nothing here writes a file, and a missing file never raises: it gives the
// fallback values documented below.
#include <QString>

#include <cstdint>

// ---------------------------------------------------------------------------
// File-system root

// Sets the folder that stands for "/" when /sys, /proc and /etc are read.
// An empty text or "/" restores the real root.
void SetSystemRoot(const QString& root);
// The root in use, without a trailing slash ("" for the real root).
QString SystemRoot();
// SystemRoot() + absolutePath ("/proc/stat" -> "<root>/proc/stat").
QString SystemPath(const QString& absolutePath);

// ---------------------------------------------------------------------------
// Temperature

// The driver name of the sensor found by FindTemperatureSensor ("k10temp",
// "coretemp", ...); empty when none was found.
extern QString TemperatureSensorName;
// The path of the file last read by ReadTemperature (empty for a code that
// names no file).
extern QString TemperatureSensorPath;

// The sensor inventory: for i = 0..20 the first lines of hwmon<i>/name
// (number i), thermal_zone<i>/type (i + 256) and hwmon<i>/device/name
// (i + 512), each non-empty one appended as "<line> <number>;".
QString SensorInventory();
// Inventory numbers lie below this (hwmon device names give 512 + i).
constexpr int SensorNumberLimit = 1024;
// Looks a name up in an inventory text: the number after the first
// occurrence of the name; -1 when the name does not occur, -2 when the text
// after it is not an integer or no inventory number (0 to 1023).
int LookUpSensor(const QString& inventory, const QString& name);

// Finds the processor temperature sensor and returns its code (see
// TemperatureFile); negative (-1) when there is none. Sets
// TemperatureSensorName.
int FindTemperatureSensor();

// The temperature file a sensor code names, below the root; empty for a
// negative code.
//   0..255      /sys/class/hwmon/hwmon<code>/temp1_input
//   256..511    /sys/class/thermal/thermal_zone<n>/temp       (n = code mod 256)
//   512..1023   /sys/class/hwmon/hwmon<n>/device/temp1_input
//   1024..2047  /sys/class/hwmon/hwmon<n>/temp1_input
//   2048..3071  /sys/class/hwmon/hwmon<n>/temp2_input
//   3072 and up /sys/class/hwmon/hwmon<n>/temp3_input
QString TemperatureFile(int code);

// Degrees Celsius from the sensor's file (millidegrees x 0.001). -300.0 when
// the file does not hold an integer, -301.0 when it cannot be opened (also
// for a negative code). Sets TemperatureSensorPath.
double ReadTemperature(int code);

// The start-up report line (without line end): "Temperature: <code> : "
// + the temperature as "%5.2f" + " " + name + " " + path.
QString TemperatureReport(int code);

// ---------------------------------------------------------------------------
// Processor load

// The /proc/stat counters of the previous ProcessorLoad call (0 at start).
extern std::int64_t PreviousCpuTotal;
extern std::int64_t PreviousCpuIdle;

// Percent of busy time since the previous call (since system start the first
// time); -99.0 when /proc/stat cannot be opened (the previous counters stay).
// A busy time of 0 counts as 1 and an elapsed total of 0 as 1, so identical
// counters give 100.0.
double ProcessorLoad();

// Resets the previous counters to 0 (for tests).
void ResetProcessorLoad();

// ---------------------------------------------------------------------------
// Operating system and machine

// The PRETTY_NAME of /etc/os-release, or when that file is missing the first
// line of /etc/issue and a space; "\n", "\l", CR and LF removed.
QString OSDescription();

// The first line of /sys/firmware/devicetree/base/model, at most 48
// characters, cut at a zero byte; empty when missing.
QString MachineModel();

// ---------------------------------------------------------------------------
// About box

// Everything the About text shows. CollectAboutFacts fills it from the
// program's version information, the build, the running system and the
// environment; tests fill it by hand.
struct AboutFacts {
    bool hasVersionInfo = true;
    QString fileDescription;
    int version[4] = {0, 0, 0, 0};
    QString buildDate;  // "YYYY-MM-DD"
    QString buildTime;  // "HH:MM:SS"
    QString legalCopyright;
    QString companyName;
    QString toolkitVersion;
    QString buildLibcVersion;
    QString widgetSet;
    QString compilerVersion;
    QString target;  // processor and system, word size and floating-point unit
    QString kernelName;
    QString machineName;
    QString machineModel;
    QString kernelRelease;
    QString osDescription;
    QString runningLibcVersion;
    QString desktop;      // XDG_CURRENT_DESKTOP
    QString sessionType;  // XDG_SESSION_TYPE
    QString credits[3];   // each starts with a space
    QString webPage;
};

// webPage: the project's web page address (a program setting).
AboutFacts CollectAboutFacts(const QString& webPage);

// The About box text, lines joined by "\n" (no trailing line end). The main
// window shows it in a message box titled "VALMO" with only an OK button and
// no icon.
QString AboutText(const AboutFacts& facts);
// AboutText(CollectAboutFacts(webPage)).
QString AboutText(const QString& webPage);
