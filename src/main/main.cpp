// Program start: the application, the configuration paths, the main window
// and the message loop.
#include "config/config.h"
#include "hlavneOkno.h"
#include "shared/konstatyapremenne.h"
#include "shared/perflog.h"
#include "shared/statuslog.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral(" Brastel"));
    LiveInterval = 0;

    // Options: --demo offers the simulated camera; anything else is ignored.
    const QStringList args = QApplication::arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--demo"))
            DemoCameraEnabled = true;
    }

    InitConfigPaths();
    valmo::InstallStatusLogFromEnvironment();
    valmo::InstallPerfLogFromEnvironment();

    Thlokno hlavneOkno;
    hlavneOkno.show();
    return QApplication::exec();
}
