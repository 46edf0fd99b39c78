#pragma once
// The window program's command line: --demo and its scene options, --help, --version, and Qt's own
// GUI options, which are let through for QApplication. It is read before any
// application object exists, so that --help and --version work without a
// display. The headless --process mode has its own parser and never gets here.
#include "capture/sim/DemoSpectrum.h"

#include <QString>
#include <QStringList>

#include <iosfwd>

namespace valmo {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Error };
    Action action = Action::Run;
    bool demo = false;  // --demo: offer the simulated camera
    // --demo-source, --demo-cuvette, --demo-slit-covered: what it looks at.
    DemoScene demoScene;
    QString error;      // for Action::Error: what was wrong, one line
};

// Exit status for a command line that cannot be used.
inline constexpr int CommandLineErrorExit = 2;

// The arguments as the program got them (argv[0] included), decoded as the
// local 8-bit encoding.
QStringList ArgumentList(int argc, const char* const* argv);

// Reads `arguments` (the program name first). An unknown option, a missing
// value or a stray argument is an error whatever else is given; otherwise
// help wins over version.
CommandLine ParseCommandLine(const QStringList& arguments);

QString HelpText();
QString VersionText();

// Prints what a non-Run result asks for (help and version to `out`, an error
// with a hint to `err`) and returns the exit status: 0, or
// CommandLineErrorExit for an error.
int ReportCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace valmo
