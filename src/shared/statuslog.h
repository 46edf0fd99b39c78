#pragma once
// A record of every status-bar text the windows show, one line each
// ("<window>\t<text>"), for driving the program from test scripts. It is
// switched on by the VALMO_STATUS_LOG environment variable naming the file.
#include <QString>

namespace valmo {

// Starts recording into `path`; status bars created later are picked up too.
void InstallStatusLog(const QString& path);

// Starts recording when VALMO_STATUS_LOG is set; otherwise does nothing.
void InstallStatusLogFromEnvironment();

}  // namespace valmo
