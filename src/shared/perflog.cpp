/*
 * Measures how much processor time the program spends per frame and prints it at intervals. The
 * frame handler bumps an atomic counter, and a timer owned by the application object samples that
 * counter, the wall clock, the process's CPU clock and the per-thread times under /proc. The
 * previous sample is kept, so a printed line covers the difference between two samples. Reading
 * the period and formatting the line depend only on their arguments. The application object must
 * exist before the log is installed, otherwise no timer is created.
 */
#include "perflog.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <time.h>
#include <unistd.h>

namespace valmo {

namespace {

// Relaxed access is enough here: the count publishes no other data, so only the atomicity of the
// increment matters.
std::atomic<std::uint64_t> frames{0};

double Seconds(clockid_t clock)
{
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Reads at most 512 bytes. A file that cannot be opened gives the same empty string as an empty
// file, which is what makes ThreadSeconds fall back, and what a thread that ends during the scan
// produces.
std::string ReadSmallFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        char buf[512];
        const std::size_t n = std::fread(buf, 1, sizeof buf, f);
        text.assign(buf, n);
        std::fclose(f);
    }
    return text;
}

// A thread's processor time: the scheduler's nanosecond count when the
// kernel keeps it, otherwise user and system time from stat in clock ticks.
double ThreadSeconds(const std::string& dir)
{
    const std::string sched = ReadSmallFile(dir + "/schedstat");
    // strtod stops at the first space, so only the leading number counts: "1500000000 2000 35"
    // gives 1.5 s.
    if (!sched.empty())
        return std::strtod(sched.c_str(), nullptr) * 1e-9;
    const std::string stat = ReadSmallFile(dir + "/stat");
    // The thread name stands in parentheses and may itself hold spaces or ')', so the fields are
    // counted from the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return 0.0;
    // Fields after the name: state is field 3, utime 14, stime 15.
    const char* p = stat.c_str() + close + 2;
    double utime = 0.0, stime = 0.0;
    for (int field = 3; field <= 15 && *p; ++field) {
        char* end = nullptr;
        const double v = std::strtod(p, &end);
        if (field == 14)
            utime = v;
        if (field == 15)
            stime = v;
        // Moves on by searching for the next space rather than from `end`, because field 3 is a
        // letter that strtod does not consume.
        p = std::strchr(p, ' ');
        if (!p)
            break;
        ++p;
    }
    // With 100 ticks per second, utime 250 and stime 50 give 3.0 s.
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

void CountFrame()
{
    frames.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t CountedFrames()
{
    return frames.load(std::memory_order_relaxed);
}

int PerfLogPeriodMs(const char* value)
{
    if (!value)
        return 0;
    char* end = nullptr;
    const long seconds = std::strtol(value, &end, 10);
    // `end != value` refuses text without digits and `*end` refuses trailing characters: "10"
    // gives 10000, while "10s" and "0" fall through to 5000.
    if (end != value && *end == '\0' && seconds >= 1 && seconds <= 3600)
        return static_cast<int>(seconds * 1000);
    return 5000;
}

std::vector<ThreadTime> ReadThreadTimes()
{
    std::vector<ThreadTime> threads;
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir)
        return threads;
    while (const dirent* e = ::readdir(dir)) {
        // "." and ".." convert to 0 and are skipped here.
        const int tid = std::atoi(e->d_name);
        if (tid <= 0)
            continue;
        const std::string path = std::string("/proc/self/task/") + e->d_name;
        ThreadTime t;
        t.tid = tid;
        t.name = ReadSmallFile(path + "/comm");
        while (!t.name.empty() && (t.name.back() == '\n' || t.name.back() == ' '))
            t.name.pop_back();
        t.seconds = ThreadSeconds(path);
        threads.push_back(std::move(t));
    }
    ::closedir(dir);
    std::sort(threads.begin(), threads.end(), [](const ThreadTime& a, const ThreadTime& b) { return a.tid < b.tid; });
    return threads;
}

std::string PerfLogLine(std::uint64_t frameCount, double seconds, double processSeconds,
                        const std::vector<ThreadTime>& before, const std::vector<ThreadTime>& after, int mainTid)
{
    // A period without frames divides by 1, so the figures are then the plain totals in
    // milliseconds.
    const double n = frameCount > 0 ? static_cast<double>(frameCount) : 1.0;
    char buf[256];
    std::snprintf(buf, sizeof buf, "perf: %llu frames in %.1f s (%.1f fps), CPU per frame: process %.3f ms",
                  static_cast<unsigned long long>(frameCount), seconds, seconds > 0 ? frameCount / seconds : 0.0,
                  processSeconds * 1000.0 / n);
    std::string line = buf;
    struct Share {
        std::string label;
        double seconds;
    };
    std::vector<Share> shares;
    for (const ThreadTime& t : after) {
        double start = 0.0;
        for (const ThreadTime& b : before)
            if (b.tid == t.tid)
                start = b.seconds;
        // A thread that began during the period has no earlier sample and counts from 0; one that
        // ended is not in `after` and gets no share.
        const double used = t.seconds - start;
        if (used <= 0.0)
            continue;
        std::snprintf(buf, sizeof buf, "%s %s[%d]", t.tid == mainTid ? "GUI" : "thread", t.name.c_str(), t.tid);
        shares.push_back({buf, used});
    }
    std::stable_sort(shares.begin(), shares.end(), [](const Share& a, const Share& b) { return a.seconds > b.seconds; });
    for (const Share& s : shares) {
        std::snprintf(buf, sizeof buf, "; %s %.3f ms", s.label.c_str(), s.seconds * 1000.0 / n);
        line += buf;
    }
    return line;
}

void InstallPerfLogFromEnvironment()
{
    const int period = PerfLogPeriodMs(std::getenv("VALMO_PERF_LOG"));
    if (period <= 0 || !QCoreApplication::instance())
        return;
    struct Sample {
        std::uint64_t frames = 0;
        double wall = 0.0;
        double process = 0.0;
        std::vector<ThreadTime> threads;
    };
    const auto take = [] {
        Sample s;
        s.frames = CountedFrames();
        s.wall = Seconds(CLOCK_MONOTONIC);
        s.process = Seconds(CLOCK_PROCESS_CPUTIME_ID);
        s.threads = ReadThreadTimes();
        return s;
    };
    auto* timer = new QTimer(QCoreApplication::instance());
    // Sampled now so that the first line covers one period and not the time since program start.
    // The shared pointer lets the handler replace the sample from one tick to the next.
    auto last = std::make_shared<Sample>(take());
    // On Linux the main thread's id equals the process id.
    const int mainTid = static_cast<int>(::getpid());
    QObject::connect(timer, &QTimer::timeout, timer, [last, take, mainTid] {
        Sample now = take();
        const std::string line = PerfLogLine(now.frames - last->frames, now.wall - last->wall,
                                             now.process - last->process, last->threads, now.threads, mainTid);
        std::fprintf(stdout, "%s\n", line.c_str());
        std::fflush(stdout);
        *last = std::move(now);
    });
    timer->start(period);
}

}  // namespace valmo
