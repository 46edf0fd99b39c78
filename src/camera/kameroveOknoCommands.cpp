// The camera window's creation and its commands: the wiring of its menus and
// editors, the command messages, and connecting a camera. Everything the
// window does is reached from here; the devices, the configuration files and
// the camera controls live in files of their own below it.
#include "kameroveOkno.h"

#include "ui_kameroveOkno.h"

#include "camera/kameroveOknoShared.h"

#include "camera/frame.h"
#include "camera/cameracontrols.h"
#include "capture/Video4L2.h"
#include "capture/sim/SimulatedCamera.h"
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

// FormCreate is called last because by then the editors are paired, controls_ exists, the signals
// are connected and Timer1 has been created, so it can use all of them.
Tkmokno::Tkmokno(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tkmokno>()), sink_(NewFrameSink())
{
    ui->setupUi(this);
    setFixedSize(NarrowWidth, FormHeight);

    // Each up-down shows its position in, and reads it from, its edit.
    const std::pair<TUpDown*, QLineEdit*> pairs[] = {
        {ui->topud, ui->toped},
        {ui->heightud, ui->bottomed},
        {ui->leftud, ui->lefted},
        {ui->widthud, ui->righted},
        {ui->nmminud, ui->nmminle},
        {ui->nmmaxud, ui->nmmaxle},
        {ui->levcutUD, ui->levcutle},
        {ui->BrightnessUD, ui->BrightnessLE},
        {ui->ContrastUD, ui->ContrastLE},
        {ui->SaturationUD, ui->SaturationLE},
        {ui->HueUD, ui->HueLE},
        {ui->GammaUD, ui->GammaLE},
        {ui->GainUD, ui->GainLE},
        {ui->WhiteTempUD, ui->WhiteTempLE},
        {ui->SharpnessUD, ui->SharpnessLE},
        {ui->backlightUD, ui->BackLightLE},
        {ui->ExposureUD, ui->ExposureLE},
    };
    // The pairing comes before any click handler is connected below, so setting it up cannot run
    // one.
    for (const auto& [ud, edit] : pairs)
        ud->setAssociate(edit);
    // The editors get a function rather than a pointer because MVid1_ is replaced at each
    // connection and is null in between; asking at the time of use avoids a stale pointer.
    controls_ = new CameraControlEditors(this, [this] { return MVid1(); });

    for (TUpDown* ud : {ui->topud, ui->heightud, ui->leftud, ui->widthud})
        connect(ud, &TUpDown::clicked, this, [this] { stripEditorClick(); });
    connect(ui->nmminud, &TUpDown::clicked, this, [this] { nmminudClick(); });
    connect(ui->nmmaxud, &TUpDown::clicked, this, [this] { nmmaxudClick(); });
    connect(ui->levcutUD, &TUpDown::clicked, this, [this] { levcutUDClick(); });
    connect(ui->nmminle, &QLineEdit::returnPressed, this, [this] { nmminleKeyPress('\r'); });
    connect(ui->nmmaxle, &QLineEdit::returnPressed, this, [this] { nmmaxleKeyPress('\r'); });
    // activated is emitted only when the user picks an entry. Code that calls setCurrentIndex, as
    // RefreshDevices does, therefore does not run striptypecbChange.
    connect(ui->striptypecb, &QComboBox::activated, this, [this] { striptypecbChange(); });
    // Unlike activated, toggled also fires when code changes the box with setChecked, so loading a
    // different setting in RefreshDevices runs the same handler as a click.
    connect(ui->FlipStripCB, &QCheckBox::toggled, this, [this] { FlipStripCBChange(); });
    connect(ui->AutoLevelSubCB, &QCheckBox::toggled, this, [this] { AutoLevelSubCBChange(); });
    connect(ui->DevCB, &QComboBox::activated, this, [this] { DevCBSelect(); });
    connect(ui->ResolCB, &QComboBox::activated, this, [this] { ResolCBActivated(); });

    connect(ui->connectmn, &QAction::triggered, this, [this] { connectmnClick(); });
    connect(ui->getdeviceinfomn, &QAction::triggered, this, [this] { getdeviceinfomnClick(); });
    connect(ui->getcamcontrlmn, &QAction::triggered, this, [this] { getcamcontrlmnClick(); });
    connect(ui->CalibMN, &QAction::triggered, this, [this] { CalibMNClick(); });
    connect(ui->livevideowindmn, &QAction::triggered, this, [this] { livevideowindmnClick(); });
    connect(ui->refreshdevicesmn, &QAction::triggered, this, [this] { refreshdevicesmnClick(); });
    connect(ui->MenuItem7, &QAction::triggered, this, [this] { MenuItem7Click(); });
    connect(ui->savecurconfig, &QAction::triggered, this, [this] { savecurconfigClick(); });
    connect(ui->savesetasmn, &QAction::triggered, this, [this] { savesetasmnClick(); });
    connect(ui->saveConfigmn, &QAction::triggered, this, [this] { saveConfigmnClick(); });

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });

    FormCreate();
}

bool Tkmokno::event(QEvent* e)
{
    // The type check is what makes the cast valid. A window message is consumed here even when it
    // is not a camera command; other events go on to QMainWindow.
    if (e->type() == WindowMessage::eventType()) {
        const auto* m = static_cast<WindowMessage*>(e);
        if (m->msg() == MSG_CAMERA_COMMAND)
            HandleCameraCommand(m->wParam());
        return true;
    }
    return QMainWindow::event(e);
}

void Tkmokno::HandleCameraCommand(std::intptr_t code)
{
    switch (code) {
    case CAM_INIT:
        CameraWindowInit();
        break;
    case CAM_REFRESH_DEVICES:
        RefreshDevices(false);
        break;
    case CAM_COMPUTE_STRIP:
        ComputeStrip();
        break;
    case CAM_DISCONNECT:
    case CAM_CONNECT_TOGGLE:
        // Both codes end in connectmnClick, which toggles. A disconnect is therefore passed on
        // only while MVid1_ exists, since otherwise it would open a camera. During the device
        // refresh of CameraWindowInit the codes are kept in afterInit_, and during a connection or
        // disconnection in deferred_.
        if (initRefreshing_) {
            afterInit_.push_back(static_cast<int>(code));
        } else if (connecting_) {
            deferred_.push_back(static_cast<int>(code));
        } else if (code == CAM_CONNECT_TOGGLE || MVid1_) {
            // The flag falls only when the toggle is really carried out, not when it is queued
            // above, so SelectSavedCamera cannot post a second one in the meantime.
            if (code == CAM_CONNECT_TOGGLE)
                autoConnectPosted_ = false;
            connectmnClick();
        }
        break;
    case CAM_FREE:
        FreeCapture();
        break;
    case CAM_LIVE_CLOSED:
        // setChecked does not emit triggered, so unticking the item here does not run
        // livevideowindmnClick.
        ui->livevideowindmn->setChecked(false);
        break;
    case CAM_LIVE_TOGGLE:
        // Because setChecked does not emit triggered, the handler is called by hand after the tick
        // has been turned over.
        ui->livevideowindmn->setChecked(!ui->livevideowindmn->isChecked());
        livevideowindmnClick();
        break;
    case CAM_READ_CONTROLS:
        getcamcontrlmnClick();
        break;
    case CAM_APPLY_CONTROLS:
        ApplySavedControls();
        break;
    case CAM_SAVE_DEFAULT:
        WriteConfig(DefaultConfigFile);
        break;
    default:
        break;  // codes below 0, 3 to 8 and above 16 are ignored
    }
}

void Tkmokno::CameraWindowInit()
{
    initRefreshing_ = true;
    // The refresh is posted and then processed at once, so the device list is filled and the
    // configuration read before the next steps. SelectSavedCamera may post a connect toggle on the
    // way, which initRefreshing_ diverts into afterInit_.
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_REFRESH_DEVICES, 0);
    ProcessMessages();
    initRefreshing_ = false;
    if (ImageView* live = LiveImage())
        live->fill(QColor(0, 0, 128));
    for (const char* name : {"stripIMG", "fallIMG"}) {
        if (auto* img = MainChild<ImageView>(name)) {
            img->fill(QColor(3, 3, 3));
            img->setBitmapSize(img->width(), img->height());
            img->fill(QColor(3, 3, 3));
        }
    }
    // Processed right away like the refresh, because the connections started below check the strip
    // against the frame size.
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
    ProcessMessages();
    // The connection the configuration asked for, now that the strip it will
    // be checked against and used with is computed.
    for (int code : std::exchange(afterInit_, {}))
        HandleCameraCommand(code);
    // With the demo camera the program starts connected to it, unless the
    // configuration connected a camera already.
    if (std::exchange(firstInit_, false) && DemoCameraEnabled && !MVid1_ && !connecting_) {
        // The text is built as number, space and name, so the entry begins with "99 ". If the list
        // holds no such entry, findText gives -1 and nothing is connected.
        const int index = ui->DevCB->findText(DecimalText(DemoDeviceNumber) + QLatin1Char(' ') +
                                              QString::fromUtf8(DemoCameraName));
        if (index >= 0) {
            ui->DevCB->setCurrentIndex(index);
            // Setting the index from code does not emit activated, so the resolutions are loaded
            // by an explicit call before connecting.
            DevCBSelect();
            connectmnClick();
        }
    }
}

void Tkmokno::refreshdevicesmnClick()
{
    RefreshDevices(false);
}

void Tkmokno::MenuItem7Click()
{
    RefreshDevices(true);
}

// MVid1_ decides the direction: with a capture component the click disconnects, without one it
// connects.
void Tkmokno::connectmnClick()
{
    // Connecting and disconnecting process pending messages while they wait
    // for the device; a connect command arriving then runs once they are done.
    if (connecting_) {
        deferred_.push_back(CAM_CONNECT_TOGGLE);
        return;
    }
    connecting_ = true;
    if (MVid1_)
        Disconnect();
    else
        Connect();
    connecting_ = false;
    // The list is emptied before its codes are posted, so codes deferred later start a new list.
    // Posting lets this call finish first, and each code is then judged by the state it finds: a
    // deferred disconnect does nothing if the connection has failed.
    const std::vector<int> later = std::exchange(deferred_, {});
    for (int code : later)
        PostMessage(this, MSG_CAMERA_COMMAND, code, 0);
}

// Each failure path resets MVid1_, so cameraConnected() is false again and the next click makes a
// new attempt.
void Tkmokno::Connect()
{
    // Ticks counted during an earlier connection must not count against the new one.
    NoDataTicks = 0;
    ui->VideoInfoL->setText(QStringLiteral(" Creating..."));
    ui->StatusBar->repaint();
    const QString path = DevicePath();
    try {
        MVid1_ = NewCaptureComponent();
    } catch (const std::exception& e) {
        // libv4l2 could not be loaded.
        MVid1_.reset();
        ShowError(this, QString::fromUtf8(e.what()));
        return;
    }
    // Size, rate, format and device are handed over before SetActive opens the camera. The size is
    // the one ResolCBSelect last stored.
    MVid1_->SetWidth(ResolutionWidth);
    MVid1_->SetHeight(ResolutionHeight);
    MVid1_->SetFrameRate(CameraFrameRate);
    MVid1_->SetPixelFormat(uvcpf_BGR24);
    MVid1_->SetDevice(path);
    if (ImageView* live = LiveImage())
        live->setBitmapSize(live->width(), live->height());

    try {
        MVid1_->SetActive(true);
    } catch (const std::exception&) {
        MVid1_.reset();
        ShowError(this, QStringLiteral("Error: Can't open: ") + path);
        return;
    }
    // Activation can also fail without an exception, leaving a negative handle. This case is
    // reported in the info label and the main status bar instead of a dialog.
    if (MVid1_->Handle() < 0) {
        MVid1_.reset();
        const QString text = QStringLiteral(" Error: Can't open: ") + path;
        ui->VideoInfoL->setText(text);
        SetMainStatus(text);
        return;
    }
    ui->VideoInfoL->setText(QStringLiteral(" Opened ... ") + MVid1_->Device());
    ui->VideoInfoL->repaint();
    MVid1_->EnumerateControls();
    SetMainStatus(QStringLiteral(" Connected ... ") + MainCameraName());
    getcamcontrlmnClick();
    SetMainStatus(QStringLiteral(" Get Controls ... ") + MainCameraName());
    // CAM_FREE is not held back by connecting_, so the component is checked again before its size
    // is read.
    if (!MVid1_)
        return;

    // A V4L2 driver may settle on another size than the one requested, so the strip is checked
    // against what the component reports.
    const int W = MVid1_->Width();
    const int H = MVid1_->Height();
    if (StripFitsFrame(W, H)) {
        const QString caption = QStringLiteral("Disco&nnect ") + MVid1_->Device() + QStringLiteral("!");
        ui->connectmn->setText(caption);
        SetMainConnectCaption(caption);
        PostMessage(this, MSG_CAMERA_COMMAND, CAM_APPLY_CONTROLS, 0);
        // The frame handler is attached only after the strip has passed the check, so MFraImg gets
        // no frames from a camera that is about to be disconnected.
        MVid1_->OnFrame = [this](TVideo4L2* sender, const std::uint8_t* frame) { MFraImg(sender, frame); };
    } else {
        const QString text = QStringLiteral(" Disconnected. Strip size too big!");
        const QString full = text + QStringLiteral(" Not fit in ") + DecimalText(W) + QStringLiteral("×") +
                             DecimalText(H) + QStringLiteral(" px");
        ui->VideoInfoL->setText(text);
        SetMainStatus(text);
        SetStatus(full);
        disconnectReason_ = full;
        // connecting_ is still set here, so a direct connectmnClick would only be deferred. The
        // posted toggle finds MVid1_ set and therefore disconnects; disconnectReason_ is stored
        // first so that it is ready by then.
        PostMessage(this, MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
    }
}
