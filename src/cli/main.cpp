// Program start: the command line, the application, the configuration paths,
// the main window and the message loop.
#include "appidentity.h"
#include "capture/sim/SimulatedCamera.h"
#include "commandline.h"
#include "config/config.h"
#include "main/hlavneOkno.h"
#include "process.h"
#include "shared/application.h"
#include "shared/konstatyapremenne.h"
#include "shared/perflog.h"
#include "shared/statuslog.h"

#include <QApplication>

#include <iostream>

int main(int argc, char** argv)
{
    // Headless processing of an image needs no display and no application window.
    if (valmo::IsProcessInvocation(argc, argv))
        return valmo::RunProcess(argc, argv);

    // Read before the application exists: --help and --version need no display.
    const valmo::CommandLine commandLine = valmo::ParseCommandLine(valmo::ArgumentList(argc, argv));
    if (commandLine.action != valmo::CommandLine::Action::Run)
        return valmo::ReportCommandLine(commandLine, std::cout, std::cerr);

    valmo::Application app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(" Brastel"));
    QApplication::setApplicationVersion(QStringLiteral(VALMO_VERSION));
    valmo::ApplyDesktopIdentity();
    LiveInterval = 0;
    DemoCameraEnabled = commandLine.demo;
    valmo::DemoStartScene = commandLine.demoScene;

    InitConfigPaths();
    valmo::InstallStatusLogFromEnvironment();
    valmo::InstallPerfLogFromEnvironment();

    Thlokno hlavneOkno;
    hlavneOkno.show();
    return QApplication::exec();
}
