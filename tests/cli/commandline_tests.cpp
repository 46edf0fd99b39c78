// The window program's command line, read without any application object.
#include "cli/commandline.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <sstream>

namespace {

using valmo::CommandLine;
using Action = CommandLine::Action;

// One row of the parse table. The error text is read only in rows expecting Action::Error, and
// demo only in the others, so the false in an error row is a filler and claims nothing about the
// parsed flag.
struct LineCase {
    QStringList arguments;  // after the program name
    Action action;
    bool demo;
    const char* errorPart;  // for Action::Error: a part of the error text
};

// Shown in test names and failures as the command line itself.
void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << "valmo " << c.arguments.join(u' ').toStdString();
}

// Needs no set-up of its own; it exists to hand each LineCase to the test below.
class CommandLineParse : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLineParse, ActionDemoAndError)
{
    const LineCase& c = GetParam();
    // The parser takes the list as argv gives it, program name first, so the row {"--demo"} is
    // parsed as {"valmo", "--demo"}. Without the name in front, the row's first argument would
    // stand in its place.
    const CommandLine line = valmo::ParseCommandLine(QStringList{QStringLiteral("valmo")} + c.arguments);
    EXPECT_EQ(line.action, c.action) << c.arguments.join(u' ').toStdString();
    if (c.action == Action::Error) {
        // Only a part of the message is matched, so a row pins the offending argument and not the
        // whole wording.
        EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.errorPart)))
            << line.error.toStdString();
    } else {
        // Compared for help and version rows too: "--demo --version" must report ShowVersion and
        // still have demo set.
        EXPECT_EQ(line.demo, c.demo);
        EXPECT_TRUE(line.error.isEmpty());
    }
}

// The rows also fix which option wins. Help beats version even when it comes second, and an
// unknown option beats help. Short options are not bundled: "-hv" is an error naming "hv", not -h
// followed by -v.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineParse, ::testing::Values(
    LineCase{{}, Action::Run, false, ""},
    LineCase{{"--demo"}, Action::Run, true, ""},
    LineCase{{"--help"}, Action::ShowHelp, false, ""},
    LineCase{{"-h"}, Action::ShowHelp, false, ""},
    LineCase{{"--version"}, Action::ShowVersion, false, ""},
    LineCase{{"-v"}, Action::ShowVersion, false, ""},
    LineCase{{"--version", "--help"}, Action::ShowHelp, false, ""},
    LineCase{{"--demo", "--version"}, Action::ShowVersion, true, ""},
    // Qt's own options stay usable, with their values, in both spellings.
    LineCase{{"-platform", "offscreen", "--demo"}, Action::Run, true, ""},
    LineCase{{"--style=fusion", "-reverse", "-display", ":3"}, Action::Run, false, ""},
    LineCase{{"--frobnicate"}, Action::Error, false, "frobnicate"},
    LineCase{{"--help", "--frobnicate"}, Action::Error, false, "frobnicate"},
    LineCase{{"-hv"}, Action::Error, false, "hv"},
    LineCase{{"--demo=yes"}, Action::Error, false, "demo"},
    LineCase{{"-platform"}, Action::Error, false, "platform"},
    LineCase{{"spectrum.png"}, Action::Error, false, "unexpected argument 'spectrum.png'"},
    LineCase{{"--demo", "--process", "a.png"}, Action::Error, false, "--process must be the first"}));

TEST(CommandLine, DemoSceneOptions)
{
    struct Case {
        QStringList arguments;
        // Initialised in the order source, cuvette, slit covered: {WhiteLed, true, false} belongs
        // to the row with --demo-cuvette, {Lamp, false, true} to the one with --demo-slit-covered.
        // A bare {} is the default scene, which plain --demo must give.
        valmo::DemoScene scene;
        const char* errorPart;  // empty: accepted
    };
    using valmo::DemoSource;
    const Case cases[] = {
        {{"--demo"}, {}, ""},
        {{"--demo", "--demo-source", "tungsten"}, {DemoSource::Tungsten, false, false}, ""},
        {{"--demo", "--demo-source=led", "--demo-cuvette"}, {DemoSource::WhiteLed, true, false}, ""},
        {{"--demo-slit-covered", "--demo", "--demo-source", "lamp"}, {DemoSource::Lamp, false, true}, ""},
        {{"--demo", "--demo-source", "sun"}, {}, "unknown demo source 'sun'"},
        {{"--demo", "--demo-source"}, {}, "demo-source"},
        {{"--demo-cuvette"}, {}, "--demo-cuvette needs --demo"},
        {{"--demo-source", "led"}, {}, "--demo-source needs --demo"},
    };
    for (const Case& c : cases) {
        // All rows share one test, so the trace is what names the failing command line.
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        const CommandLine line = valmo::ParseCommandLine(QStringList{QStringLiteral("valmo")} + c.arguments);
        // The scene of a rejected row is not compared; its {} is a filler.
        if (*c.errorPart) {
            EXPECT_EQ(line.action, Action::Error);
            EXPECT_TRUE(line.error.contains(QString::fromUtf8(c.errorPart))) << line.error.toStdString();
        } else {
            EXPECT_EQ(line.action, Action::Run);
            EXPECT_TRUE(line.demoScene == c.scene);
        }
    }
    EXPECT_TRUE(valmo::HelpText().contains("--demo-source NAME"));
    EXPECT_TRUE(valmo::HelpText().contains("--demo-cuvette"));
    EXPECT_TRUE(valmo::HelpText().contains("--demo-slit-covered"));
}

TEST(CommandLine, ReadsWithoutAnApplicationObject)
{
    // A precondition: an application object left alive by another test in the same process would
    // make the parse below prove nothing, so the test stops here.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // Even a list without the program name must be accepted and mean a plain run.
    EXPECT_EQ(valmo::ParseCommandLine({}).action, Action::Run);
}

TEST(CommandLine, ArgumentListDecodesEveryArgument)
{
    // The bytes C3 A4 are the UTF-8 form of one letter, ä, so the decoded argument must have one
    // character there, not two. The hex escape ends at the k, which is no hex digit.
    const char* argv[] = {"valmo", "--demo", "sp\xc3\xa4ktrum"};
    EXPECT_EQ(valmo::ArgumentList(3, argv),
              (QStringList{QStringLiteral("valmo"), QStringLiteral("--demo"), QStringLiteral("späktrum")}));
}

struct Report {
    int status;
    std::string out;
    std::string err;
};

// String streams take the place of standard output and standard error, so a test can tell which of
// the two received the text.
Report ReportOf(const CommandLine& line)
{
    std::ostringstream out, err;
    const int status = valmo::ReportCommandLine(line, out, err);
    return {status, out.str(), err.str()};
}

TEST(CommandLine, HelpDocumentsEveryOptionOnStandardOutput)
{
    const Report r = ReportOf(valmo::ParseCommandLine({"valmo", "--help"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Searching backwards from position 0 can match only at the very start, so this tests a
    // prefix: 0 if the help begins with the usage line, npos otherwise.
    EXPECT_EQ(r.out.rfind("Usage: valmo [--demo]", 0), 0u) << r.out;
    for (const char* part : {"--demo", "--help", "--version", "--process IMAGE", "--config FILE",
                             "--frames N", "--peaks", "--lamp LAMP", "--cal COL:NM", "--fit D",
                             "--save-config FILE", "line_nm,column,fit_nm,residual_nm", "PNG, JPEG or BMP",
                             "column,nm,blue,green,red,mean,max,filtered,peak",
                             "nm,column,fwhm_nm,height,snr,saturated", "$HOME/.config/corvanta/valmo",
                             "valmo(1)"})
        EXPECT_NE(r.out.find(part), std::string::npos) << part;
}

TEST(CommandLine, VersionIsTheProgramNameAndItsVersion)
{
    const Report r = ReportOf(valmo::ParseCommandLine({"valmo", "--version"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // VALMO_VERSION is a string literal, joined to its neighbours at compile time. The pattern
    // below checks its form separately: three numbers with dots, such as 1.2.3.
    EXPECT_EQ(r.out, "valmo " VALMO_VERSION "\n");
    EXPECT_TRUE(QString::fromStdString(r.out).contains(QRegularExpression(QStringLiteral("^valmo \\d+\\.\\d+\\.\\d+\\n$"))));
}

TEST(CommandLine, ErrorGoesToStandardErrorWithExitTwo)
{
    const Report r = ReportOf(valmo::ParseCommandLine({"valmo", "--frobnicate"}));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // Here the whole text is compared, including the program name in front, the hint at the end
    // and both line breaks.
    EXPECT_EQ(r.err, "valmo: Unknown option 'frobnicate'.\nTry 'valmo --help' for more information.\n");
}

TEST(CommandLine, RunReportsNothing)
{
    const Report r = ReportOf(valmo::ParseCommandLine({"valmo", "--demo"}));
    // Help and version return 0 as well, so the status alone does not tell a caller to go on and
    // run; the action does.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
}

}  // namespace
