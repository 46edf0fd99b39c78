#pragma once
// A processor-time log for performance work. With the environment variable
// VALMO_PERF_LOG set, the program prints every few seconds on standard output
// how many frames the frame handler received and the processor time per frame
// of the whole process and of each of its threads. Without it nothing is
// printed and nothing runs.
#include <cstdint>
#include <string>
#include <vector>

namespace valmo {

// Counts one frame received by the frame handler.
void CountFrame();

// Frames counted so far.
std::uint64_t CountedFrames();

// The log's period in milliseconds for a value of VALMO_PERF_LOG: a whole
// number of seconds from 1 to 3600, anything else (empty included) 5 s; 0
// when the variable is not set.
int PerfLogPeriodMs(const char* value);

// One thread's processor time so far.
struct ThreadTime {
    int tid = 0;
    std::string name;
    double seconds = 0.0;
};

// The threads of this process and their processor times, from /proc.
std::vector<ThreadTime> ReadThreadTimes();

// The log line for one period: `frames` frames in `seconds` seconds, the
// process's processor time over the period and each thread's (`before` and
// `after` are samples at the period's start and end; threads that ended or
// began count with what they show). `mainTid` names the GUI thread.
std::string PerfLogLine(std::uint64_t frames, double seconds, double processSeconds,
                        const std::vector<ThreadTime>& before, const std::vector<ThreadTime>& after,
                        int mainTid);

// Starts the periodic log on the calling (GUI) thread when VALMO_PERF_LOG is
// set. Needs a running application.
void InstallPerfLogFromEnvironment();

}  // namespace valmo
