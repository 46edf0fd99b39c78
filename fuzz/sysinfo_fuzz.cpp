// System information from a hostile root: the sensor inventory, the sensor
// choice, temperature, processor load, the system description and the
// machine model, from files whose content the input gives.
#include "fuzz_support.h"
#include "sysinfo/sysinfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace {

// Each path begins with a slash and is appended to the temporary root as it stands. The input
// picks an entry by its index, so inserting or reordering entries changes what stored inputs mean.
const char* const Paths[] = {
    "/sys/class/hwmon/hwmon0/name",
    "/sys/class/hwmon/hwmon1/name",
    "/sys/class/hwmon/hwmon20/name",
    "/sys/class/hwmon/hwmon0/device/name",
    "/sys/class/hwmon/hwmon3/device/name",
    "/sys/class/thermal/thermal_zone0/type",
    "/sys/class/thermal/thermal_zone7/type",
    "/sys/class/hwmon/hwmon0/temp1_label",
    "/sys/class/hwmon/hwmon0/temp3_label",
    "/sys/class/hwmon/hwmon1/temp1_label",
    "/sys/class/hwmon/hwmon0/temp1_input",
    "/sys/class/hwmon/hwmon0/temp2_input",
    "/sys/class/hwmon/hwmon0/temp3_input",
    "/sys/class/hwmon/hwmon1/temp2_input",
    "/sys/class/hwmon/hwmon3/device/temp1_input",
    "/sys/class/thermal/thermal_zone0/temp",
    "/sys/class/thermal/thermal_zone7/temp",
    "/proc/stat",
    "/etc/os-release",
    "/etc/issue",
    "/sys/firmware/devicetree/base/model",
};
constexpr int PathCount = int(sizeof Paths / sizeof Paths[0]);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 1 << 14)
        return 0;
    // One directory serves all runs of the process; emptying it first keeps files of an earlier
    // input from influencing this one.
    static QTemporaryDir root;
    QDir(root.path()).removeRecursively();
    QDir().mkpath(root.path());
    fuzz::Input in(data, size);
    // Records: one byte picks the file, then its bytes up to a 0xFF byte.
    while (!in.Empty()) {
        // With 21 paths, byte 23 gives 23 % 21 = 2, the hwmon20 name file.
        const int pick = in.Byte() % PathCount;
        // Ending at 0xFF lets the content hold zero bytes and line feeds.
        const std::string text = in.Text('\xff');
        const QString path = root.path() + QLatin1String(Paths[pick]);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        // Appending joins the texts of records that pick the same file.
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(text.data(), qint64(text.size()));
    }
    SetSystemRoot(root.path());
    const int code = FindTemperatureSensor();
    // A negative code passes too and still goes to the temperature calls below.
    FUZZ_CHECK(code < 0 || code < 3072 + SensorNumberLimit, std::to_string(code));
    const double t = ReadTemperature(code);
    FUZZ_CHECK(std::isfinite(t), "");
    (void)TemperatureReport(code);
    ResetProcessorLoad();
    // Nothing rewrites /proc/stat between these two calls, so the second meets unchanged counters
    // and must still give a finite load.
    const double load1 = ProcessorLoad();
    const double load2 = ProcessorLoad();
    FUZZ_CHECK(std::isfinite(load1) && std::isfinite(load2), "");
    (void)OSDescription();
    FUZZ_CHECK(MachineModel().size() <= 48, MachineModel().toStdString());
    SetSystemRoot(QString());
    return 0;
}
