// The Camera menu's saved configurations and the Help menu's commands that
// open the configuration folder and the project's web page.
#include "hlavneOkno.h"

#include "ui_hlavneOkno.h"

#include "config/config.h"
#include "savedconfiglogic.h"
#include "shared/dialogs.h"
#include "shared/messages.h"
#include "webpage.h"

#include <QMenu>
#include <QThread>
#include <QUrl>

using namespace valmo;

namespace {

// Gives a posted camera command time to run: pending messages first, then a
// short pause for the capture thread to stop.
void LetCameraWindowWork()
{
    ProcessMessages();
    QThread::msleep(10);
}

}  // namespace

// Runs each time the submenu opens (and once at start): the items are built
// afresh from the folder, together with ConfigList.
void Thlokno::MenuItem24Click()
{
    QMenu* menu = ui->MenuItem24;
    const QList<QAction*> old = menu->actions();
    for (QAction* item : old) {
        menu->removeAction(item);
        // A generated item may be the one whose handler is running.
        if (item != ui->MenuItem28)
            item->deleteLater();
    }

    ListSavedConfigs();
    int added = 0;
    for (qsizetype i = 0; i < ConfigList.size(); ++i) {
        auto* item = new QAction(SavedConfigCaption(ConfigList[i]), menu);
        item->setData(static_cast<int>(i));  // the tag: index in ConfigList
        connect(item, &QAction::triggered, this, &Thlokno::SavedConfigurationClick);
        menu->addAction(item);
        ++added;
    }
    // A submenu once shown without items would not open again: an empty
    // listing shows the design-time item, disabled.
    if (added == 0) {
        ui->MenuItem28->setEnabled(false);
        menu->addAction(ui->MenuItem28);
    }
    SetStatusText(SavedConfigsStatus(ConfigFolder, added));
}

void Thlokno::SavedConfigurationClick()
{
    const auto* item = qobject_cast<const QAction*>(sender());
    if (!item)
        return;
    bool isIndex = false;
    const int tag = item->data().toInt(&isIndex);
    if (!isIndex || tag < 0 || tag >= ConfigList.size())
        return;
    // The file asked about is the one loaded, even if the list is rebuilt
    // while the camera window works.
    const QString path = ConfigList[tag];
    if (!AskYesNo(this, QStringLiteral("Do you want to load configuration?\n\n") + path))
        return;

    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_DISCONNECT, 0);
    LetCameraWindowWork();
    ConfigFile = path;
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_INIT, 0);
    LetCameraWindowWork();
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_READ_CONTROLS, 0);
}

void Thlokno::MenuItem35Click()
{
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_DISCONNECT, 0);
    LetCameraWindowWork();
    ConfigFile = DefaultConfigFile;
    PostMessage(CameraWindowHandle, MSG_CAMERA_COMMAND, CAM_INIT, 0);
}

void Thlokno::MenuItem33Click()
{
    if (!ConfigFolder.isEmpty())
        OpenWithDesktop(QUrl::fromLocalFile(ConfigFolder));
}

void Thlokno::MenuItem34Click()
{
    // Only a web address is handed to the desktop.
    const QUrl url(WebPageAddress.trimmed(), QUrl::StrictMode);
    if (url.isValid() && (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http")))
        OpenWithDesktop(url);
}
