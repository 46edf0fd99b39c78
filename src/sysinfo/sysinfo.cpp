/*
 * Gathers facts about the machine from pseudo-files and the build: a temperature sensor, the
 * processor load, and the text of an about box. Paths go through a settable root prefix, so the
 * same code can read a prepared folder tree. Finding a sensor yields a numeric code, and that code
 * alone later selects the file to read; its name and path are kept in globals for the report. The
 * load is a difference between calls, so its previous counters are globals too. The about text is
 * made in two steps, collecting the facts and then laying them out. The globals have no locking.
 */
#include "sysinfo/sysinfo.h"

#include "shared/format.h"

#include <QFile>
#include <QGuiApplication>
#include <QStringList>
#include <QtGlobal>

#include <gnu/libc-version.h>
#include <sys/utsname.h>

#include <cstdlib>
#include <cstring>

// Set by FindTemperatureSensor and left empty when it finds nothing; TemperatureReport prints it.
QString TemperatureSensorName;
// The file ReadTemperature last tried, also when the reading failed.
QString TemperatureSensorPath;
// Counters from the last successful ProcessorLoad call, the base for the next difference.
std::int64_t PreviousCpuTotal = 0;
std::int64_t PreviousCpuIdle = 0;

namespace {

QString g_root;  // "" = the real root

// Longest first line taken from any pseudo-file; real ones are far shorter.
constexpr qint64 MaxLineLength = 64 * 1024;

// Reads the first line of a file without its line end. False when the file
// cannot be opened (the line is then empty).
bool ReadFirstLine(const QString& path, QString& line)
{
    line.clear();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The limit bounds the memory used should a file have no line end; a longer line is cut.
    QByteArray bytes = f.readLine(MaxLineLength);
    while (!bytes.isEmpty() && (bytes.endsWith('\n') || bytes.endsWith('\r')))
        bytes.chop(1);
    line = QString::fromUtf8(bytes);
    return true;
}

// An unreadable file and an empty first line both give an empty string; callers that must tell
// them apart use ReadFirstLine.
QString FirstLine(const QString& path)
{
    QString line;
    ReadFirstLine(path, line);
    return line;
}

QString Hwmon(int i) { return SystemPath(QStringLiteral("/sys/class/hwmon/hwmon%1").arg(i)); }
QString ThermalZone(int i) { return SystemPath(QStringLiteral("/sys/class/thermal/thermal_zone%1").arg(i)); }

bool TryInt32(const QString& text, std::int32_t& out)
{
    return valmo::TryStrToInt(text.toStdString(), out);
}

QString BuildDate()
{
    // __DATE__ is "Mmm dd yyyy" with a space for a leading zero of the day.
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* d = __DATE__;
    int month = 0;
    for (int m = 0; m < 12; ++m)
        if (std::strncmp(d, months[m], 3) == 0)
            month = m + 1;
    // atoi skips the padding space, so a day printed as " 5" gives 5.
    const int day = std::atoi(d + 4);
    const int year = std::atoi(d + 7);
    return QString::fromStdString(valmo::FormatStd("%04d-%02d-%02d", {year, month, day}));
}

QString TargetDescription()
{
#if defined(__aarch64__)
    QString cpu = QStringLiteral("aarch64");
#elif defined(__x86_64__)
    QString cpu = QStringLiteral("x86_64");
#elif defined(__arm__)
    QString cpu = QStringLiteral("arm");
#elif defined(__i386__)
    QString cpu = QStringLiteral("i386");
#else
    QString cpu = QStringLiteral("unknown");
#endif
#if defined(__ARM_NEON)
    QString fpu = QStringLiteral("NEON");
#elif defined(__SSE2__)
    QString fpu = QStringLiteral("SSE2");
#elif defined(__ARM_FP)
    QString fpu = QStringLiteral("VFP");
#else
    QString fpu = QStringLiteral("soft float");
#endif
    // The pointer size gives the width of the build, not of the kernel: 8 bytes make "64-bit".
    return cpu + QStringLiteral("-linux ") + QString::number(int(sizeof(void*) * 8)) +
           QStringLiteral("-bit ") + fpu;
}

QString CompilerVersion()
{
#if defined(__clang__)
    return QStringLiteral("Clang ") + QStringLiteral(__clang_version__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC ") + QStringLiteral(__VERSION__);
#else
    return QStringLiteral("unknown compiler");
#endif
}

void ParseVersion(const char* text, int out[4])
{
    const QStringList parts = QString::fromLatin1(text).split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i) {
        std::int32_t v = 0;
        // Missing or non-numeric parts become 0, so "1.2" gives 1, 2, 0, 0, and parts after the
        // fourth are ignored.
        out[i] = (i < parts.size() && TryInt32(parts[i], v)) ? v : 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------

void SetSystemRoot(const QString& root)
{
    g_root = root;
    // Paths appended to the root begin with a slash of their own. A root of "/" shrinks to the
    // empty string, which means the real root.
    while (g_root.endsWith(QLatin1Char('/')))
        g_root.chop(1);
}

QString SystemRoot() { return g_root; }

QString SystemPath(const QString& absolutePath) { return g_root + absolutePath; }

// ---------------------------------------------------------------------------

QString SensorInventory()
{
    QString inventory;
    // An entry is "name number;", for example "k10temp 2;". Files that are missing or empty add
    // nothing, so gaps in the numbering do no harm.
    auto add = [&inventory](const QString& path, int number) {
        const QString line = FirstLine(path);
        if (!line.isEmpty())
            inventory += line + QLatin1Char(' ') + QString::number(number) + QLatin1Char(';');
    };
    // The offset tells where a name came from: hwmon 2 is 2, thermal zone 2 is 258 and the device
    // folder of hwmon 2 is 514. TemperatureFile undoes this with the same limits.
    for (int i = 0; i <= 20; ++i) {
        add(Hwmon(i) + QStringLiteral("/name"), i);
        add(ThermalZone(i) + QStringLiteral("/type"), i + 256);
        add(Hwmon(i) + QStringLiteral("/device/name"), i + 512);
    }
    return inventory;
}

int LookUpSensor(const QString& inventory, const QString& name)
{
    // Plain substring search, so the first entry that contains the name wins. In "acpitz
    // 256;k10temp 2;" the name k10temp is at 11, its space at 18, and the text up to the semicolon
    // gives 2.
    const qsizetype at = inventory.indexOf(name);
    if (name.isEmpty() || at < 0)
        return -1;
    const qsizetype space = inventory.indexOf(QLatin1Char(' '), at + name.size());
    // -2 means that the name was found but no usable number followed, -1 that it was not found.
    // FindTemperatureSensor treats both as no match.
    if (space < 0)
        return -2;
    qsizetype end = inventory.indexOf(QLatin1Char(';'), space + 1);
    if (end < 0)
        end = inventory.size();
    std::int32_t v = 0;
    if (!TryInt32(inventory.mid(space + 1, end - space - 1), v))
        return -2;
    // Only numbers the inventory itself gives out are sensor codes: a name
    // file that carries a number of its own must not become a code (nor
    // overflow when a code is built from it).
    if (v < 0 || v >= SensorNumberLimit)
        return -2;
    return v;
}

int FindTemperatureSensor()
{
    const QString inventory = SensorInventory();
    // Cleared first, so that a failed search does not leave the name of an earlier sensor.
    TemperatureSensorName.clear();

    const int k10 = LookUpSensor(inventory, QStringLiteral("k10temp"));
    if (k10 >= 0) {
        // The labels belong to the hwmon folder the code will read from.
        const QString folder = Hwmon(k10 % 256);
        const QString label1 = FirstLine(folder + QStringLiteral("/temp1_label"));
        // Adding 1024 selects temp1 and adding 2048 selects temp2. For k10 = 2 the codes are 1026
        // and 2050.
        int code = (label1 == QLatin1String("Tdie") || label1 == QLatin1String("Tctl")) ? k10 + 1024 : k10 + 2048;
        // Tested last, so a Tccd1 label takes precedence over the temp1 choice; k10 = 2 then gives
        // 3074, which reads temp3.
        if (FirstLine(folder + QStringLiteral("/temp3_label")) == QLatin1String("Tccd1"))
            code = k10 + 3072;
        TemperatureSensorName = QStringLiteral("k10temp");
        return code;
    }
    // The order is the preference: the first name present in the inventory decides, even if later
    // ones are there too.
    for (const char* name : {"k8temp", "x86_pkg_temp", "cpu-thermal", "thinkpad", "coretemp"}) {
        const int code = LookUpSensor(inventory, QLatin1String(name));
        if (code >= 0) {
            TemperatureSensorName = QLatin1String(name);
            return code;
        }
    }
    return -1;
}

QString TemperatureFile(int code)
{
    if (code < 0)
        return QString();
    // The codes fall in bands, and the folder number is the remainder by 256 in each. 1026 gives n
    // = 2 and temp1_input of hwmon2. The largest inventory number is 20 + 512 = 532, so adding
    // 1024, 2048 or 3072 stays inside the intended band.
    const int n = code % 256;
    if (code < 256)
        return Hwmon(code) + QStringLiteral("/temp1_input");
    if (code < 512)
        return ThermalZone(n) + QStringLiteral("/temp");
    if (code < 1024)
        return Hwmon(n) + QStringLiteral("/device/temp1_input");
    if (code < 2048)
        return Hwmon(n) + QStringLiteral("/temp1_input");
    if (code < 3072)
        return Hwmon(n) + QStringLiteral("/temp2_input");
    return Hwmon(n) + QStringLiteral("/temp3_input");
}

double ReadTemperature(int code)
{
    // Assigned before the read, so the report can name the file that was tried.
    TemperatureSensorPath = TemperatureFile(code);
    if (TemperatureSensorPath.isEmpty())
        return -301.0;
    QString line;
    // The failure values lie below absolute zero and cannot be mistaken for a reading: -301 means
    // no code or no readable file, -300 means the content was not a number.
    if (!ReadFirstLine(TemperatureSensorPath, line))
        return -301.0;
    std::int32_t milli = 0;
    if (!TryInt32(line, milli))
        milli = -300000;
    // The kernel reports thousandths of a degree Celsius, so 45250 gives 45.25.
    return milli * 0.001;
}

QString TemperatureReport(int code)
{
    // Must run before the text is put together, because it sets TemperatureSensorPath, which is
    // used at the end.
    const double t = ReadTemperature(code);
    return QStringLiteral("Temperature: ") + QString::number(code) + QStringLiteral(" : ") +
           valmo::Format("%5.2f", {t}) + QLatin1Char(' ') + TemperatureSensorName + QLatin1Char(' ') +
           TemperatureSensorPath;
}

// ---------------------------------------------------------------------------

double ProcessorLoad()
{
    QString line;
    // Returns before the stored counters are touched, so the next good reading still measures from
    // the last good one.
    if (!ReadFirstLine(SystemPath(QStringLiteral("/proc/stat")), line))
        return -99.0;
    // "cpu  user nice system idle iowait irq softirq steal guest guest_nice".
    // The counters are 64-bit: on a long-running machine with many cores
    // they pass 2^31 and 2^32.
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Drops the "cpu" label so that index 0 is the user time and index 3 the idle time.
    if (!words.isEmpty())
        words.removeFirst();
    std::int64_t total = 0;
    std::int64_t idle = 0;
    for (int i = 0; i < 10; ++i) {
        std::int64_t v = 0;
        // Columns that are absent or not numeric count as 0.
        if (i < words.size() && !valmo::TryStrToInt64(words[i].toStdString(), v))
            v = 0;
        // Wrapping is defined on unsigned arithmetic; counters this large do
        // not occur, but a hostile file must not cause undefined behaviour.
        total = static_cast<std::int64_t>(static_cast<std::uint64_t>(total) + static_cast<std::uint64_t>(v));
        // Only the idle column counts as idle; iowait stays in the total and thus adds to the busy
        // share.
        if (i == 3)
            idle = v;
    }
    std::int64_t deltaTotal =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(total) - static_cast<std::uint64_t>(PreviousCpuTotal));
    const std::int64_t deltaIdle =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(idle) - static_cast<std::uint64_t>(PreviousCpuIdle));
    std::int64_t busy =
        static_cast<std::int64_t>(static_cast<std::uint64_t>(deltaTotal) - static_cast<std::uint64_t>(deltaIdle));
    if (busy == 0)
        busy = 1;
    // Two calls within one counter tick see no change, and this avoids the division by zero.
    if (deltaTotal == 0)
        deltaTotal = 1;
    // Stored only after both differences are taken, since they need the old values.
    PreviousCpuTotal = total;
    PreviousCpuIdle = idle;
    return static_cast<double>(busy) * 100.0 / static_cast<double>(deltaTotal);
}

// Afterwards the next call measures from zero counters, which gives the average since boot, as the
// first call of the program does.
void ResetProcessorLoad()
{
    PreviousCpuTotal = 0;
    PreviousCpuIdle = 0;
}

// ---------------------------------------------------------------------------

QString OSDescription()
{
    QString text;
    QFile release(SystemPath(QStringLiteral("/etc/os-release")));
    if (release.exists()) {
        QString found;
        if (release.open(QIODevice::ReadOnly)) {
            const QStringList lines = QString::fromUtf8(release.readAll()).split(QLatin1Char('\n'));
            // There is no early exit, so the last line containing the key is the one used.
            for (const QString& l : lines)
                if (l.contains(QLatin1String("PRETTY_NAME")))
                    found = l;
        }
        if (found.endsWith(QLatin1Char('\r')))
            found.chop(1);
        const QString key = QStringLiteral("PRETTY_NAME=");
        if (found.startsWith(key)) {
            // The value, with one pair of surrounding quotes removed; the
            // usual quoted form gives characters 14 to next-to-last.
            text = found.mid(key.size());
            // The length test keeps a lone quote from being taken for a pair. PRETTY_NAME="Name 1"
            // yields Name 1, and an unquoted value is kept whole.
            if (text.size() >= 2 && (text.front() == QLatin1Char('"') || text.front() == QLatin1Char('\'')) &&
                text.back() == text.front())
                text = text.mid(1, text.size() - 2);
        } else if (found.size() > 14) {
            text = found.mid(13, found.size() - 14);
        }
    } else {
        // Used only when os-release does not exist; one that exists but cannot be opened gives an
        // empty text.
        text = FirstLine(SystemPath(QStringLiteral("/etc/issue"))) + QLatin1Char(' ');
    }
    // These are the literal two-character escapes, backslash and letter, that /etc/issue holds for
    // the login prompt to expand.
    text.remove(QLatin1String("\\n"));
    text.remove(QLatin1String("\\l"));
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    return text;
}

QString MachineModel()
{
    QString model = FirstLine(SystemPath(QStringLiteral("/sys/firmware/devicetree/base/model")));
    // The device tree stores the model as a zero-terminated string.
    const qsizetype zero = model.indexOf(QChar(0));
    if (zero >= 0)
        model.truncate(zero);
    if (model.size() > 48) {
        model.truncate(48);
        // Cutting at 48 UTF-16 units may split a surrogate pair; the orphaned first half is
        // removed so that the text stays valid.
        if (model.back().isHighSurrogate())
            model.chop(1);
    }
    return model;
}

// ---------------------------------------------------------------------------

AboutFacts CollectAboutFacts(const QString& webPage)
{
    AboutFacts f;
    f.hasVersionInfo = true;
    f.fileDescription = QStringLiteral("VALMO - webcam spectrometer");
#ifdef VALMO_VERSION
    ParseVersion(VALMO_VERSION, f.version);
#else
    f.hasVersionInfo = false;
#endif
    f.buildDate = BuildDate();
    f.buildTime = QStringLiteral(__TIME__);
    f.legalCopyright = QStringLiteral("Copyright (C) Corvanta");
    f.companyName = QStringLiteral("Corvanta");
    f.toolkitVersion = QStringLiteral("Qt " QT_VERSION_STR);
    f.buildLibcVersion = QString::number(__GLIBC__) + QLatin1Char('.') + QString::number(__GLIBC_MINOR__);
    const QString platform = QGuiApplication::platformName();
    // The platform name is empty while no GUI application exists, and the plain "qt6" is used
    // then.
    f.widgetSet = platform.isEmpty() ? QStringLiteral("qt6") : QStringLiteral("qt6-") + platform;
    f.compilerVersion = CompilerVersion();
    f.target = TargetDescription();
    struct utsname u;
    std::memset(&u, 0, sizeof u);
    // If the call fails, the three kernel fields keep their defaults and the rest is still
    // collected.
    if (uname(&u) == 0) {
        f.kernelName = QString::fromUtf8(u.sysname);
        f.machineName = QString::fromUtf8(u.machine);
        f.kernelRelease = QString::fromUtf8(u.release);
    }
    f.machineModel = MachineModel();
    f.osDescription = OSDescription();
    f.runningLibcVersion = QString::fromUtf8(gnu_get_libc_version());
    f.desktop = QString::fromLocal8Bit(qgetenv("XDG_CURRENT_DESKTOP"));
    f.sessionType = QString::fromLocal8Bit(qgetenv("XDG_SESSION_TYPE"));
    f.credits[0] = QStringLiteral(" Qt toolkit - The Qt Company Ltd. (LGPL-3.0)");
    f.credits[1] = QStringLiteral(" libv4l2 - the linuxtv.org v4l-utils project (LGPL-2.1)");
    f.credits[2] = QStringLiteral(" Video4Linux2 interface - the Linux kernel headers");
    f.webPage = webPage;
    return f;
}

// Works from the given facts alone, without reading the system, so equal facts give equal text.
QString AboutText(const AboutFacts& f)
{
    const QString version =
        f.hasVersionInfo
            ? valmo::Format("%d.%d.%d.%d", {f.version[0], f.version[1], f.version[2], f.version[3]})
            : QStringLiteral("Not available");
    const QString copyright = f.hasVersionInfo ? f.legalCopyright : QStringLiteral("N/A");
    const QString company = f.hasVersionInfo ? f.companyName : QStringLiteral("N/A");
    // Empty strings become the blank lines between the sections when the list is joined.
    const QStringList lines = {
        f.fileDescription,
        QString(),
        QStringLiteral("Version:"),
        version + QStringLiteral(" compiled ") + f.buildDate + QLatin1Char(' ') + f.buildTime,
        copyright + QStringLiteral(" / ") + company,
        QString(),
        QStringLiteral("Build:"),
        f.toolkitVersion + QStringLiteral(", libc: ") + f.buildLibcVersion + QStringLiteral(", ") + f.widgetSet +
            QStringLiteral("  ") + f.compilerVersion,
        f.target,
        QString(),
        QStringLiteral("Machine: ") + f.kernelName + QLatin1Char(' ') + f.machineName,
        QStringLiteral("ARM64 ") + f.machineModel,
        QStringLiteral("Kernel: ") + f.kernelRelease + QStringLiteral(", ") + f.osDescription +
            QStringLiteral(", libc: ") + f.runningLibcVersion,
        f.desktop + QStringLiteral(" @ ") + f.sessionType,
        QString(),
        QStringLiteral("Used code from:"),
        f.credits[0],
        f.credits[1],
        f.credits[2],
        QString(),
        QStringLiteral("Download actual version from: ") + f.webPage,
    };
    return lines.join(QLatin1Char('\n'));
}

QString AboutText(const QString& webPage) { return AboutText(CollectAboutFacts(webPage)); }
