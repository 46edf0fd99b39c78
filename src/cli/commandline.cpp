/*
 * Turns the argument list into a CommandLine value and prints the text for results that open no
 * window. ParseCommandLine works on plain strings and needs no application object; it returns at
 * the first problem with the action set to Error and one line of text. ReportCommandLine then maps
 * the action to a stream and an exit status. The option tables, the parser set-up and HelpText
 * describe the same options separately, so a new option has to be entered in each place that
 * concerns it.
 */
#include "commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <ostream>

#ifndef VALMO_VERSION
// Has to be a string literal: VersionText joins it to the literals beside it at compile time.
#define VALMO_VERSION "0"
#endif

namespace valmo {

namespace {

// Options that QApplication takes itself (X11, styles, window geometry);
// they are accepted here and left in place for it.
constexpr const char* QtOptionsWithValue[] = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "display", "name", "visual",
    "ncols", "im", "geometry", "qwindowgeometry", "title", "qwindowtitle", "icon", "qwindowicon",
    "style", "stylesheet", "session", "qmljsdebugger",
};
// These take no value. An option listed in the wrong table would either swallow the argument after
// it or leave its value behind as a stray argument, which ParseCommandLine rejects.
constexpr const char* QtFlagOptions[] = {
    "reverse", "sync", "nograb", "dograb", "cmap", "widgetcount",
};

// Callers use constData() of the returned array within the same output statement; the temporary
// lives until that statement ends, so the pointer must not be stored for later.
QByteArray Local8Bit(const QString& text)
{
    return text.toLocal8Bit();
}

}  // namespace

QStringList ArgumentList(int argc, const char* const* argv)
{
    QStringList list;
    list.reserve(argc);
    for (int i = 0; i < argc; ++i)
        list.append(QString::fromLocal8Bit(argv[i]));
    return list;
}

// The checks run in a fixed order: parser errors, stray arguments, help or version, then the demo
// options. The last group can still replace an action already chosen: `valmo --help
// --demo-cuvette` first becomes ShowHelp and then Error, because --demo is absent.
CommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single-dash words (-platform xcb); read them as
    // such rather than as bundles of one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption demo(QStringLiteral("demo"));
    // Because single-dash words are read as long names, -h and -v work one at a time; -hv would be
    // looked up as one option called "hv" and fail.
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    // The value name is what makes the parser expect a value; the options built without one are
    // plain switches.
    const QCommandLineOption demoSource(QStringLiteral("demo-source"), QString(), QStringLiteral("name"));
    const QCommandLineOption demoCuvette(QStringLiteral("demo-cuvette"));
    const QCommandLineOption demoCovered(QStringLiteral("demo-slit-covered"));
    parser.addOption(demo);
    parser.addOption(demoSource);
    parser.addOption(demoCuvette);
    parser.addOption(demoCovered);
    parser.addOption(help);
    parser.addOption(version);
    // The names are registered only so that the parser accepts them and takes their values along;
    // the values are not read here.
    for (const char* name : QtOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : QtFlagOptions)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));

    CommandLine result;
    // Qt's parser takes the first entry for the program name and skips it, so an empty list is
    // given one before parsing.
    QStringList withProgram = arguments;
    if (withProgram.isEmpty())
        withProgram.append(QStringLiteral("valmo"));
    if (!parser.parse(withProgram)) {
        result.action = CommandLine::Action::Error;
        if (withProgram.indexOf(QStringLiteral("--process")) > 1)
            result.error = QStringLiteral("--process must be the first argument: valmo --process IMAGE ...");
        else
            result.error = parser.errorText();
        return result;
    }
    // `valmo --demo tungsten` ends here: --demo takes no value, so the word is left over as a
    // positional argument.
    if (!parser.positionalArguments().isEmpty()) {
        result.action = CommandLine::Action::Error;
        result.error = QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().constFirst());
        return result;
    }
    if (parser.isSet(help))
        result.action = CommandLine::Action::ShowHelp;
    else if (parser.isSet(version))
        result.action = CommandLine::Action::ShowVersion;
    result.demo = parser.isSet(demo);
    // With several demo options and no --demo, the error names the first in this list, not the
    // first typed. The text uses the option's first name, so the long name has to stay first.
    for (const QCommandLineOption* option : {&demoSource, &demoCuvette, &demoCovered}) {
        if (parser.isSet(*option) && !result.demo) {
            result.action = CommandLine::Action::Error;
            result.error = QStringLiteral("--%1 needs --demo").arg(option->names().constFirst());
            return result;
        }
    }
    // When the option is repeated, Qt returns the last value. The comparison is exact, so "LED" is
    // refused, and without the option the source keeps DemoScene's own default.
    if (parser.isSet(demoSource)) {
        const QString name = parser.value(demoSource);
        if (name == QLatin1String("lamp")) {
            result.demoScene.source = DemoSource::Lamp;
        } else if (name == QLatin1String("tungsten")) {
            result.demoScene.source = DemoSource::Tungsten;
        } else if (name == QLatin1String("led")) {
            result.demoScene.source = DemoSource::WhiteLed;
        } else {
            result.action = CommandLine::Action::Error;
            result.error = QStringLiteral("unknown demo source '%1' (lamp, tungsten or led)").arg(name);
            return result;
        }
    }
    // Past the loop above, a set demo option implies --demo, so both switches stay false in a
    // result without the demo camera.
    result.demoScene.cuvette = parser.isSet(demoCuvette);
    result.demoScene.slitCovered = parser.isSet(demoCovered);
    return result;
}

// The text repeats facts kept elsewhere and has to change with them: the source names in
// ParseCommandLine, the degree range of --fit, the column headers written in process.cpp, and exit
// status 2, which is both CommandLineErrorExit here and ErrorExit there.
QString HelpText()
{
    return QStringLiteral(
        "Usage: valmo [--demo] [Qt options]\n"
        "       valmo --demo [--demo-source NAME] [--demo-cuvette] [--demo-slit-covered]\n"
        "       valmo --process IMAGE [--config FILE] [--frames N] [--peaks | --csv]\n"
        "                     [--lamp cfl|hg|ne|ar | --cal COL:NM,...] [--fit D]\n"
        "                     [--save-config FILE]\n"
        "       valmo --help | --version\n"
        "\n"
        "VALMO turns a USB webcam looking through a diffraction grating into a live,\n"
        "wavelength-calibrated spectrometer.\n"
        "\n"
        "Options:\n"
        "  --demo            Offer the simulated demo camera (the spectrum of a compact\n"
        "                    fluorescent lamp) besides the real cameras.\n"
        "  --demo-source NAME  The demo camera's light: lamp (the default), tungsten\n"
        "                    (a 2856 K incandescent lamp) or led (a white LED).\n"
        "  --demo-cuvette    Put the simulated cuvette in the demo camera's beam: an\n"
        "                    absorption band at 520 nm, 30 nm wide at half height,\n"
        "                    absorbance 0.8 at its centre.\n"
        "  --demo-slit-covered  Start the demo camera with its slit covered (no light,\n"
        "                    for a dark spectrum).\n"
        "  -h, --help        Show this help and exit.\n"
        "  -v, --version     Show the version and exit.\n"
        "\n"
        "Headless processing (no window, no display, no camera):\n"
        "  --process IMAGE   Run the frame processing on a PNG, JPEG or BMP picture and\n"
        "                    print the spectrum as CSV on standard output, one line per\n"
        "                    strip column under the header\n"
        "                    column,nm,blue,green,red,mean,max,filtered,peak\n"
        "  --config FILE     Place the strip and take the switches from this\n"
        "                    configuration file (default: the built-in defaults).\n"
        "  --frames N        Process the picture N times (default: until the time\n"
        "                    filter has settled).\n"
        "  --peaks           Print the detected peaks instead:\n"
        "                    nm,column,fwhm_nm,height,snr,saturated\n"
        "  --csv             Print the self-describing spectrum file instead: \"# key:\n"
        "                    value\" lines, then px,nm,B,G,R,mean,Max,Filtered,saturated\n"
        "  --lamp LAMP       Calibrate first: match the peaks to the lines of a compact\n"
        "                    fluorescent (cfl) or mercury (hg), neon (ne) or argon (ar)\n"
        "                    lamp, starting from the configuration's scale, and fit.\n"
        "  --cal COL:NM,...  Calibrate first: fit these points (strip column, maybe\n"
        "                    fractional, and its wavelength in nm).\n"
        "  --fit D           Degree of the fitted curve, 1 to 3 (default: 2 for 3-4\n"
        "                    points, 3 for more).\n"
        "                    A calibration prints its points first,\n"
        "                    line_nm,column,fit_nm,residual_nm, and rms_nm,VALUE, and\n"
        "                    the spectrum or the peaks follow on the fitted scale.\n"
        "  --save-config FILE  Write the configuration with the new calibration to\n"
        "                    FILE (other settings as --config gave them).\n"
        "\n"
        "Qt's standard options (-platform, -display, -style, ...) are accepted.\n"
        "Settings are kept in $HOME/.config/corvanta/valmo. Exit status: 0, or 2\n"
        "for a command line that cannot be used. See valmo(1).\n");
}

QString VersionText()
{
    return QStringLiteral("valmo " VALMO_VERSION "\n");
}

// Output is flushed in each printing branch, so the text is out before the caller returns the
// status from main.
int ReportCommandLine(const CommandLine& line, std::ostream& out, std::ostream& err)
{
    switch (line.action) {
    case CommandLine::Action::ShowHelp:
        out << Local8Bit(HelpText()).constData() << std::flush;
        return 0;
    case CommandLine::Action::ShowVersion:
        out << Local8Bit(VersionText()).constData() << std::flush;
        return 0;
    case CommandLine::Action::Error:
        err << "valmo: " << Local8Bit(line.error).constData() << "\n"
            << "Try 'valmo --help' for more information.\n" << std::flush;
        return CommandLineErrorExit;
    // Run prints nothing and yields 0, so a caller has to test the action itself before taking 0
    // as a reason to exit.
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}

}  // namespace valmo
