// Camera window: configuration files, devices and their resolutions.
#include "camera/kameroveOkno.h"

#include "camera/kameroveOknoShared.h"
#include "ui_kameroveOkno.h"

#include "camera/discovery.h"
#include "camera/strip.h"
#include "camera/controlslogic.h"
#include "capture/Video4L2.h"
#include "capture/sim/SimulatedCamera.h"
#include "config/config.h"
#include "shared/dialogs.h"
#include "shared/messages.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include <csignal>
#include <utility>
#include <vector>
#include <cstdlib>
#include <unistd.h>

using namespace valmo;
using namespace valmo::camerawindow;

namespace {

// The frame sizes of a device as query kind 4 lists them, from a short-lived
// component of its own; throws when the device cannot be opened or queried.
QString QueryResolutionText(const QString& path, bool useLibV4l)
{
    // The component is local, so it is destroyed even when a call below throws. It only opens a
    // handle and is never activated, so no capture is started for the query.
    TVideo4L2 vid(nullptr);
    vid.SetUseLibV4l(useLibV4l);
    vid.SetDevice(path);
    vid.OpenHandle();
    QString text;
    vid.QueryDeviceInfo(text, 4);
    vid.CloseHandle();
    return text;
}

// The named devices of the scan, and the demo camera when it is enabled.
std::vector<NamedDevice> ListedDevices()
{
    std::vector<NamedDevice> devices = NamedDevices(ReadDeviceNames());
    // The demo camera goes last, so the devices found by the scan keep the first places in the
    // list.
    if (DemoCameraEnabled)
        devices.push_back({DemoDeviceNumber, QString::fromUtf8(DemoCameraName)});
    return devices;
}

}  // namespace

// ---------------------------------------------------------------------------
// Configuration files

namespace {

QTableWidget* CalibrationGrid()
{
    // The table belongs to another window, which may not exist; the callers must handle null.
    return calokno ? calokno->findChild<QTableWidget*>(QStringLiteral("nmsg")) : nullptr;
}

QString GridCell(QTableWidget* grid, int row, int column)
{
    // QTableWidget has no item for a cell that was never filled, so a missing item reads as empty
    // text.
    const QTableWidgetItem* item = grid->item(row, column);
    return item ? item->text() : QString();
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text)
{
    // An existing item is reused. A new one passes to the table, which owns and deletes it.
    if (QTableWidgetItem* item = grid->item(row, column))
        item->setText(text);
    else
        grid->setItem(row, column, new QTableWidgetItem(text));
}

// The grid's rows below the header as table rows.
std::vector<CalTableRow> ReadGrid()
{
    std::vector<CalTableRow> rows;
    QTableWidget* grid = CalibrationGrid();
    if (!grid)
        return rows;
    // Row 0 holds the header, so reading starts at 1; a table with only that row gives an empty
    // list.
    for (int r = 1; r < grid->rowCount(); ++r)
        rows.push_back({GridCell(grid, r, 0), GridCell(grid, r, 1)});
    return rows;
}

void WriteGrid(const std::vector<CalTableRow>& rows)
{
    QTableWidget* grid = CalibrationGrid();
    if (!grid)
        return;
    // One of the CalTableMaxRows rows is taken by the header, and rows beyond the limit are
    // dropped. Three rows, for example, set the row count to 4 and fill rows 1 to 3, and whatever
    // a longer earlier table held below them is removed.
    const int count = static_cast<int>(std::min<std::size_t>(rows.size(), CalTableMaxRows - 1));
    grid->setRowCount(count + 1);
    for (int r = 0; r < count; ++r) {
        SetGridCell(grid, r + 1, 0, rows[static_cast<std::size_t>(r)].pixel);
        SetGridCell(grid, r + 1, 1, rows[static_cast<std::size_t>(r)].nm);
    }
}

}  // namespace

void Tkmokno::ReadConfig(const QString& FileName)
{
    // The reader starts from the values in use, with the calibration rows taken from the grid.
    // Nothing is written to the editors or the shared settings until the result is known to be
    // good, so a failed read leaves them as they were.
    ConfigValues values = CurrentConfigValues();
    values.CalTable = ReadGrid();
    const ConfigResult result = ReadConfigFile(FileName, values, ui->widthud->maximum());
    if (!result.ok()) {
        ShowError(this, result.message);
        return;
    }
    // What the reader had to cut or replace: the file was not taken as written.
    if (!result.warnings.isEmpty())
        ShowMessage({this, QStringLiteral("VALMO"), ConfigWarningsText(FileName, result.warnings),
                     QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok});
    ui->topud->setPosition(values.Top);
    ui->leftud->setPosition(values.Left);
    ui->widthud->setPosition(values.Width);
    ui->heightud->setPosition(values.Height);
    ApplyConfigValues(values);
    WriteGrid(values.CalTable);
    // The wavelength range is kept within its editors' ranges, so the scale
    // never works with numbers the editors could not show.
    ui->nmminud->setPosition(LowNm);
    ui->nmmaxud->setPosition(HighNm);
    LowNm = ui->nmminud->position();
    HighNm = ui->nmmaxud->position();
    CalibrationUnsaved = false;  // what is in use now is what the file holds
    // This comes last because it may post a connection, which has to find the strip editors and
    // settings from the file already in place.
    SelectSavedCamera(values.Name, values.Resolution);
}

void Tkmokno::WriteConfig(const QString& FileName)
{
    // The shared settings are the base; the strip, the camera and the calibration rows are then
    // taken from the controls. Name and resolution are those selected in the lists, which need not
    // be those of the connected camera.
    ConfigValues values = CurrentConfigValues();
    values.Top = ui->topud->position();
    values.Left = ui->leftud->position();
    values.Width = ui->widthud->position();
    values.Height = ui->heightud->position();
    values.Resolution = ui->ResolCB->currentText();
    values.Name = ui->DevCB->currentText();
    values.CalTable = ReadGrid();
    const ConfigResult result = WriteConfigFile(FileName, values);
    if (!result.ok()) {
        ShowError(this, result.message);
        return;
    }
    // Reached only after a successful write, so after an error the calibration still counts as
    // unsaved.
    CalibrationUnsaved = false;
}

// ---------------------------------------------------------------------------
// Devices and resolution

void Tkmokno::RefreshDevices(bool ListAll)
{
    // The connect item stays off until something usable turns up: a successful query in the scan,
    // a successful probe, or a non-empty list in DevCBSelect.
    SetMainConnectEnabled(false);
    SetMainCameraName(QStringLiteral("unknown"));
    const std::vector<NamedDevice> devices = ListedDevices();
    ui->DevCB->clear();
    if (ListAll) {
        ui->DevInfoGB->setVisible(true);
        SetFormWidth(WideWidth);
    }
    const bool useLib = ui->UseLibV4lmn->isChecked();
    // The scan itself works through two functions: one queries the frame sizes of a path with the
    // chosen library setting, the other shows progress in the status bar.
    const DeviceScan scan = ScanDevices(
        devices, ListAll, ui->allownoresmn->isChecked(),
        [useLib](const QString& path) { return QueryResolutionText(path, useLib); },
        [this](const QString& text) { SetStatus(text); });
    if (scan.querySucceeded)
        SetMainConnectEnabled(true);
    ui->DevCB->addItems(scan.entries);
    for (const QString& line : scan.memoLines)
        ui->devinfom->appendPlainText(line);
    ui->DevCB->setCurrentIndex(ui->DevCB->count() > 0 ? 0 : -1);
    // The first device is selected before the configuration is read, because ReadConfig ends in
    // SelectSavedCamera, which searches this list, may replace the selection and needs to know
    // whether connecting is enabled.
    DevCBSelect();
    ui->cursetmn->setText(MenuCaption(ConfigFile));
    ReadConfig(ConfigFile);
    // These controls are set after ReadConfig so that they show the settings now in use.
    ui->AutoLevelSubCB->setChecked(DetectNoise);
    ui->levcutUD->setPosition(LevelCut);
    LevelCut = ui->levcutUD->position();  // kept within the editor's range
    // An index outside the list shows no selection: with three entries, a StripType of 5 gives -1.
    // StripType itself is not changed by this line.
    ui->striptypecb->setCurrentIndex(StripType >= 0 && StripType < ui->striptypecb->count() ? StripType : -1);
    ui->FlipStripCB->setChecked(FlipStrip);
}

QString Tkmokno::ProbeResolutions(const QString& Path)
{
    const bool useLib = ui->UseLibV4lmn->isChecked();
    // The leading :: selects the free function; without it the name would find this method. A
    // failed probe does not switch the connect item off, it only leaves it as it was.
    const ProbeResult result = ::ProbeResolutions(
        Path, [useLib](const QString& path) { return QueryResolutionText(path, useLib); },
        [this](const QString& text) { SetStatus(text); });
    if (result.ok)
        SetMainConnectEnabled(true);
    return result.text;
}

void Tkmokno::DevCBSelect()
{
    ui->DevCB->setToolTip(DevicePathFromEntry(ui->DevCB->currentText()));
    if (ui->DevCB->count() == 0) {
        SetMainCameraName(QStringLiteral("No camera found!"));
        return;
    }
    SetMainCameraName(ui->DevCB->currentText());
    // The probe opens the device, so each selection queries it anew and the resolution list is
    // rebuilt from the answer.
    const QString text = ProbeResolutions(DevicePath());
    ui->ResolCB->clear();
    const QStringList entries = ResolutionEntries(text);
    ui->ResolCB->addItems(entries);
    // Start with the first size the strip the next connection will use fits
    // (the strip editors' values; entry 0 when none fits).
    ImageView* live = LiveImage();
    // The strip is planned from the editors and, when the live window is switched on and exists,
    // from the size of its image. With sizes of 640 by 480 and 1280 by 720 and a planned strip 800
    // wide, the second entry is chosen.
    const StripRect strip = PlannedStrip(StripInputFromState(
        ui->leftud->position(), ui->topud->position(), ui->widthud->position(), ui->heightud->position(),
        ui->livevideowindmn->isChecked() && live, live ? live->width() : 0, live ? live->height() : 0));
    const int first = FirstFittingResolution(entries, strip.left, strip.top, strip.width, strip.height);
    if (first >= 0)
        ui->ResolCB->setCurrentIndex(first);
    // Filling the list and setting its index do not emit activated, so the size has to be stored
    // by this call.
    ResolCBSelect();
    // Enabled whatever the probe returned, so a listed device that reports no sizes can still be
    // tried.
    SetMainConnectEnabled(true);
}

void Tkmokno::ResolCBSelect()
{
    // Only the shared size is stored; Connect hands it to the next capture component, and a
    // running one is not touched.
    const Resolution size = ParseResolution(ui->ResolCB->currentText());
    ResolutionWidth = size.width;
    ResolutionHeight = size.height;
}

void Tkmokno::ResolCBActivated()
{
    ResolCBSelect();
    // A connected camera keeps its size until it is connected again.
    if (MVid1_ && (MVid1_->Width() != ResolutionWidth || MVid1_->Height() != ResolutionHeight))
        SetStatus(QStringLiteral(" Resolution ") + DecimalText(ResolutionWidth) + QStringLiteral("×") +
                  DecimalText(ResolutionHeight) +
                  QStringLiteral(" is used from the next connection: disconnect and connect again."));
}

void Tkmokno::getdeviceinfomnClick()
{
    const QString path = DevicePath();
    // The panel is written only after all four queries have succeeded, so a failure part way
    // cannot leave a mixture of old and new text.
    try {
        TVideo4L2 vid(nullptr);
        vid.SetUseLibV4l(ui->UseLibV4lmn->isChecked());
        vid.SetDevice(path);
        vid.OpenHandle();
        // The separator is shared state and is set before the queries; it remains a tab
        // afterwards.
        InfoSeparator.assign(1, '\t');
        QString k6, k4, k2, k1;
        vid.QueryDeviceInfo(k6, 6);
        vid.QueryDeviceInfo(k4, 4);
        vid.QueryDeviceInfo(k2, 2);
        vid.QueryDeviceInfo(k1, 1);
        ui->devinfom->setPlainText(QStringLiteral("Device: ") + path + QStringLiteral("\n\n") + k6 +
                                   QLatin1Char('\n') + k4 + QLatin1Char('\n') + k2 + QLatin1Char('\n') + k1);
        vid.CloseHandle();
    } catch (const std::exception&) {
        // The panel keeps its previous text.
    }
    // The panel is opened after a failure too, then showing its earlier text.
    ui->DevInfoGB->setVisible(true);
    SetFormWidth(WideWidth);
}

void Tkmokno::SelectSavedCamera(const QString& Name, const QString& Resolution)
{
    if (!ui->autoconnectmn->isChecked())
        return;
    QStringList entries;
    for (int i = 0; i < ui->DevCB->count(); ++i)
        entries << ui->DevCB->itemText(i);
    const int index = FindSavedCamera(entries, Name);
    if (index >= 0) {
        ui->DevCB->setCurrentIndex(index);
        DevCBSelect();
        // DevCBSelect has just refilled the list and picked a size that fits the strip, so the
        // saved resolution can only be applied after it.
        ui->ResolCB->setCurrentIndex(ui->ResolCB->findText(Resolution, Qt::MatchExactly));
        ResolCBSelect();
    }
    // With the connect item off there is nothing to connect to, and the message about a missing
    // camera is left out as well.
    if (!mainConnectEnabled_)
        return;
    if (index >= 0) {
        // The connect command toggles: a camera that is connected (or about
        // to be, by a connect already posted) stays as it is, so refreshing
        // the devices never disconnects it.
        if (!MVid1_ && !connecting_ && !autoConnectPosted_) {
            // If the devices are refreshed twice before the command is handled, the second pass
            // sees the flag and posts nothing. Without it two toggles would follow each other, and
            // the second would close the camera the first had opened.
            autoConnectPosted_ = true;
            PostMessage(this, MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
        }
    } else {
        ShowMessage({this, QStringLiteral("VALMO"), SavedCameraNotFoundText(Name), QMessageBox::Warning,
                     QMessageBox::Ok, QMessageBox::Ok});
    }
}

void Tkmokno::savecurconfigClick()
{
    // Without a current file name there is no target, and the command does nothing.
    if (!ConfigFile.isEmpty())
        WriteConfig(ConfigFile);
}

void Tkmokno::savesetasmnClick()
{
    SaveFileRequest request;
    request.parent = this;
    request.title = QStringLiteral("Save current settings as");
    request.folder = ConfigFolder;
    // Only the name part is offered, since the stored value may be a full path from an earlier
    // save while the dialog always opens in ConfigFolder.
    request.fileName = QFileInfo(savesetasFileName_).fileName();
    request.filter = QStringLiteral("configuration files (*.cfg);;all files (*)");
    QString chosen = AskSaveFileName(request);
    if (!chosen.isEmpty()) {
        // The extension is added only where none was given: "lamp" becomes "lamp.cfg", while
        // "lamp.txt" stays as it is.
        if (QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".cfg");
        savesetasFileName_ = chosen;
        WriteConfig(chosen);
    }
    ui->cursetmn->setText(MenuCaption(QFileInfo(savesetasFileName_).fileName()));
}

void Tkmokno::saveConfigmnClick()
{
    // The question belongs to the menu item only; the CAM_SAVE_DEFAULT command writes the same
    // file without asking.
    if (AskYesNo(this, QStringLiteral("Do you want to save curent configuration as Default?")))
        WriteConfig(DefaultConfigFile);
}
