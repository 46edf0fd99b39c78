#include "camera/kameroveOkno.h"

#include "camera/kameroveOknoShared.h"
#include "ui_kameroveOkno.h"

#include "camera/discovery.h"
#include "camera/frame.h"
#include "camera/strip.h"
#include "shared/placement.h"
#include "camera/cameracontrols.h"
#include "camera/controlslogic.h"
#include "camera/updown.h"
#include "capture/Video4L2.h"
#include "capture/sim/SimulatedCamera.h"
#include "config/config.h"
#include "shared/dialogs.h"
#include "shared/frametaps.h"
#include "shared/format.h"
#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/perflog.h"
#include "shared/ticks.h"
#include "windows/windowslogic.h"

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

std::int32_t NoDataTicks = 0;

bool StripFitsFrame(int frameWidth, int frameHeight)
{
    return StripFitsFrame(frameWidth, frameHeight, StripLeft, StripTop, StripWidth, StripHeight);
}

std::function<void()>& Tkmokno::KillProcessHook()
{
    static std::function<void()> hook = [] {
        ::kill(::getpid(), SIGKILL);
        std::_Exit(3);
    };
    return hook;
}

// ---------------------------------------------------------------------------
// The widgets the frame handler writes

// The images are looked up by name once per owner window and then kept, so a
// frame does not search the windows' children.
class CachedImage {
public:
    ImageView* get(QObject* owner, const char* name)
    {
        if (owner != owner_ || (owner && !image_)) {
            owner_ = owner;
            image_ = owner ? owner->findChild<ImageView*>(QLatin1String(name)) : nullptr;
        }
        return owner ? image_.data() : nullptr;
    }

private:
    QPointer<QObject> owner_;
    QPointer<ImageView> image_;
};

class CameraFrameSink : public FrameSink {
public:
    explicit CameraFrameSink(Tkmokno* window) : w_(window) {}

    void SetVideoCaption(std::string_view utf8) override
    {
        // A caption equal to the shown one needs no new string.
        const QUtf8StringView caption(utf8.data(), static_cast<qsizetype>(utf8.size()));
        if (!QAnyStringView::equal(w_->ui->VideoInfoL->text(), caption))
            w_->ui->VideoInfoL->setText(caption.toString());
    }
    void SetWidthMaximum(int maximum) override { w_->ui->widthud->setMaximum(maximum); }
    QImage* LiveBitmap() override
    {
        ImageView* live = live_.get(kamLivef, "MVidImg");
        return live ? &live->bitmap() : nullptr;
    }
    void LiveBitmapUpdated() override
    {
        if (ImageView* live = live_.get(kamLivef, "MVidImg")) {
            DrawStripOverlay(live->bitmap());
            live->changed();
        }
    }
    QImage* StripBitmap() override
    {
        ImageView* strip = strip_.get(MainWindowHandle, "stripIMG");
        return strip ? &strip->bitmap() : nullptr;
    }
    void StripBitmapUpdated() override
    {
        if (ImageView* strip = strip_.get(MainWindowHandle, "stripIMG"))
            strip->changed();
    }

private:
    Tkmokno* w_;
    CachedImage live_;
    CachedImage strip_;
};

void Tkmokno::MFraImg(TVideo4L2* Sender, const std::uint8_t* FramePtr)
{
    if (!Sender || !FramePtr)
        return;
    valmo::CountFrame();
    ProcessFrame(FramePtr, Sender->Width(), Sender->Height(), CurrentFrameSwitches(), *sink_);
    valmo::CallFrameTaps(FramePtr, Sender->Width(), Sender->Height());
}

// ---------------------------------------------------------------------------
// Creation and window events

Tkmokno::Tkmokno(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tkmokno>()), sink_(std::make_unique<CameraFrameSink>(this))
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
    for (const auto& [ud, edit] : pairs)
        ud->setAssociate(edit);
    controls_ = new CameraControlEditors(this, [this] { return MVid1(); });

    for (TUpDown* ud : {ui->topud, ui->heightud, ui->leftud, ui->widthud})
        connect(ud, &TUpDown::clicked, this, [this] { stripEditorClick(); });
    connect(ui->nmminud, &TUpDown::clicked, this, [this] { nmminudClick(); });
    connect(ui->nmmaxud, &TUpDown::clicked, this, [this] { nmmaxudClick(); });
    connect(ui->levcutUD, &TUpDown::clicked, this, [this] { levcutUDClick(); });
    connect(ui->nmminle, &QLineEdit::returnPressed, this, [this] { nmminleKeyPress('\r'); });
    connect(ui->nmmaxle, &QLineEdit::returnPressed, this, [this] { nmmaxleKeyPress('\r'); });
    connect(ui->striptypecb, &QComboBox::activated, this, [this] { striptypecbChange(); });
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

Tkmokno::~Tkmokno()
{
    FormDestroy();
}

void Tkmokno::FormCreate()
{
    ui->devinfom->clear();
    CameraWindowHandle = this;
    kmokno = this;
    Menus.livevideowindmn = ui->livevideowindmn;
    Menus.autoconnectmn = ui->autoconnectmn;
    if (DemoCameraEnabled && !SimulatedCamera::IsRegistered(DemoDevicePath)) {
        auto demo = SimulatedCamera::RegisterDemoCamera(DemoDevicePath);
        // For trying out the no-data watchdog: a demo camera that never
        // delivers a frame.
        if (demo && qEnvironmentVariableIsSet("VALMO_DEMO_STALL"))
            demo->SetStall(true);
    }
    ResolutionWidth = 1280;
    ResolutionHeight = 720;
    LowNm = ui->nmminud->position();
    HighNm = ui->nmmaxud->position();
    LastFrameTick = GetTickCount32();
    Timer1->start();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_INIT, 0);
}

void Tkmokno::FormShow()
{
    ui->striptypecb->setCurrentIndex(StripType);
    if (!shownBefore_ && hlokno) {
        shownBefore_ = true;
        valmo::CentreOnWindow(this, hlokno);
    }
}

void Tkmokno::FormClose()
{
    ui->DevInfoGB->setVisible(false);
    SetFormWidth(NarrowWidth);
}

void Tkmokno::FormDestroy()
{
    // Stop the capture before anything it reports into goes away.
    FreeCapture();
    if (Timer1)
        Timer1->stop();
    if (CameraWindowHandle == this)
        CameraWindowHandle = nullptr;
    if (kmokno == this)
        kmokno = nullptr;
    if (Menus.livevideowindmn == ui->livevideowindmn)
        Menus.livevideowindmn = nullptr;
    if (Menus.autoconnectmn == ui->autoconnectmn)
        Menus.autoconnectmn = nullptr;
}

void Tkmokno::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    if (!e->spontaneous())
        FormShow();
}

void Tkmokno::closeEvent(QCloseEvent* e)
{
    FormClose();
    e->accept();
}

void Tkmokno::SetFormWidth(int width)
{
    setFixedSize(width, FormHeight);
}

// ---------------------------------------------------------------------------
// Window messages

bool Tkmokno::event(QEvent* e)
{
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
        if (initRefreshing_) {
            afterInit_.push_back(static_cast<int>(code));
        } else if (connecting_) {
            deferred_.push_back(static_cast<int>(code));
        } else if (code == CAM_CONNECT_TOGGLE || MVid1_) {
            if (code == CAM_CONNECT_TOGGLE)
                autoConnectPosted_ = false;
            connectmnClick();
        }
        break;
    case CAM_FREE:
        FreeCapture();
        break;
    case CAM_LIVE_CLOSED:
        ui->livevideowindmn->setChecked(false);
        break;
    case CAM_LIVE_TOGGLE:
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
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
    ProcessMessages();
    // The connection the configuration asked for, now that the strip it will
    // be checked against and used with is computed.
    for (int code : std::exchange(afterInit_, {}))
        HandleCameraCommand(code);
    // With the demo camera the program starts connected to it, unless the
    // configuration connected a camera already.
    if (std::exchange(firstInit_, false) && DemoCameraEnabled && !MVid1_ && !connecting_) {
        const int index = ui->DevCB->findText(DecimalText(DemoDeviceNumber) + QLatin1Char(' ') +
                                              QString::fromUtf8(DemoCameraName));
        if (index >= 0) {
            ui->DevCB->setCurrentIndex(index);
            DevCBSelect();
            connectmnClick();
        }
    }
}

// ---------------------------------------------------------------------------
// Main window items

void Tkmokno::SetMainConnectEnabled(bool on)
{
    mainConnectEnabled_ = on;
    if (auto* a = MainChild<QAction>("connectcammn"))
        a->setEnabled(on);
}

void Tkmokno::SetMainConnectCaption(const QString& caption)
{
    if (auto* a = MainChild<QAction>("connectcammn"))
        a->setText(caption);
}

void Tkmokno::SetMainCameraName(const QString& caption)
{
    mainCameraName_ = caption;
    if (auto* a = MainChild<QAction>("camnamemn"))
        a->setText(caption);
}

QString Tkmokno::MainCameraName() const
{
    if (auto* a = MainChild<QAction>("camnamemn"))
        return a->text();
    return mainCameraName_;
}

void Tkmokno::SetMainStatus(const QString& text)
{
    if (auto* bar = MainChild<QStatusBar>("StstBar")) {
        bar->showMessage(text);
        bar->repaint();
    }
}

void Tkmokno::SetStatus(const QString& text)
{
    ui->StatusBar->showMessage(text);
}

QString Tkmokno::DevicePath() const
{
    return ui->DevCB->toolTip();
}

// ---------------------------------------------------------------------------
// Strip and wavelength editors

void Tkmokno::stripEditorClick()
{
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::striptypecbChange()
{
    StripType = ui->striptypecb->currentIndex();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::nmminudClick()
{
    const int low = ui->nmminud->position();
    if (low >= ui->nmmaxud->position()) {
        ui->nmmaxud->setPosition(low + 2);
        // The scale follows the maximum it shows.
        HighNm = ui->nmmaxud->position();
    }
    LowNm = ui->nmminud->position();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::nmmaxudClick()
{
    const int high = ui->nmmaxud->position();
    if (ui->nmminud->position() >= high) {
        ui->nmminud->setPosition(high - 2);
        LowNm = ui->nmminud->position();
    }
    HighNm = ui->nmmaxud->position();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::nmminleKeyPress(char Key)
{
    if (Key != '\r')
        return;
    LowNm = ui->nmminud->position();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::nmmaxleKeyPress(char Key)
{
    if (Key != '\r')
        return;
    HighNm = ui->nmmaxud->position();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_COMPUTE_STRIP, 0);
}

void Tkmokno::levcutUDClick()
{
    LevelCut = ui->levcutUD->position();
}

void Tkmokno::FlipStripCBChange()
{
    FlipStrip = ui->FlipStripCB->isChecked();
}

void Tkmokno::AutoLevelSubCBChange()
{
    DetectNoise = ui->AutoLevelSubCB->isChecked();
    PostMessage(TotaliserWindowHandle, MSG_TOTALISER, TOTAL_RESIZE, 20);
}

void Tkmokno::CalibMNClick()
{
    if (calokno)
        calokno->show();
}

void Tkmokno::livevideowindmnClick()
{
    const bool on = ui->livevideowindmn->isChecked();
    if (kamLivef)
        kamLivef->setVisible(on);
    if (on)
        Timer1->start();
    else
        Timer1->stop();
    NextLiveTick = GetTickCount32() + 1000;
    // The live window sizes its picture to the capture resolution (and itself
    // around it), or shrinks the picture so no frame is copied.
    if (kamLivef)
        QMetaObject::invokeMethod(kamLivef, on ? "FitToResolution" : "ShrinkPicture", Qt::DirectConnection);
}

void Tkmokno::refreshdevicesmnClick()
{
    RefreshDevices(false);
}

void Tkmokno::MenuItem7Click()
{
    RefreshDevices(true);
}

void Tkmokno::DisableControlEditors()
{
    QWidget* const editors[] = {
        ui->BrightnessUD, ui->ContrastUD,   ui->SaturationUD,    ui->HueUD,           ui->GammaUD,
        ui->AutoWhiteCB,  ui->WhiteTempUD,  ui->SharpnessUD,     ui->backlightUD,     ui->PlFeLB,
        ui->BrightnessLE, ui->ContrastLE,   ui->SaturationLE,    ui->HueLE,           ui->GammaLE,
        ui->WhiteTempLE,  ui->SharpnessLE,  ui->BackLightLE,     ui->PlFeCB,          ui->AutoGainCB,
        ui->GainLE,       ui->GainUD,       ui->EposureAutoCB,   ui->ExposureAutoLB,  ui->AutoExpPriCB,
        ui->ExposureLE,   ui->ExposureUD,   ui->FlipHorixontalCB,
    };
    for (QWidget* w : editors)
        w->setEnabled(false);
}

// ---------------------------------------------------------------------------
// Saved camera, watchdog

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
        ui->ResolCB->setCurrentIndex(ui->ResolCB->findText(Resolution, Qt::MatchExactly));
        ResolCBSelect();
    }
    if (!mainConnectEnabled_)
        return;
    if (index >= 0) {
        // The connect command toggles: a camera that is connected (or about
        // to be, by a connect already posted) stays as it is, so refreshing
        // the devices never disconnects it.
        if (!MVid1_ && !connecting_ && !autoConnectPosted_) {
            autoConnectPosted_ = true;
            PostMessage(this, MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
        }
    } else {
        ShowMessage({this, QStringLiteral("VALMO"), SavedCameraNotFoundText(Name), QMessageBox::Warning,
                     QMessageBox::Ok, QMessageBox::Ok});
    }
}

void Tkmokno::Timer1Timer()
{
    if (kamLivef)
        QMetaObject::invokeMethod(kamLivef, "UpdateReadout", Qt::DirectConnection);
    const std::uint32_t now = GetTickCount32();
    if (!MVid1_) {
        LastFrameTick = now;
        return;
    }
    WatchdogState state{LastFrameTick, NoDataTicks};
    const WatchdogAction action = WatchdogTick(true, now, state);
    NoDataTicks = state.noDataTicks;
    if (!action.statusText.isEmpty())
        SetMainStatus(action.statusText);
    if (action.kill)
        KillProcessHook()();
}

// ---------------------------------------------------------------------------
// Save commands

void Tkmokno::savecurconfigClick()
{
    if (!ConfigFile.isEmpty())
        WriteConfig(ConfigFile);
}

void Tkmokno::savesetasmnClick()
{
    SaveFileRequest request;
    request.parent = this;
    request.title = QStringLiteral("Save current settings as");
    request.folder = ConfigFolder;
    request.fileName = QFileInfo(savesetasFileName_).fileName();
    request.filter = QStringLiteral("configuration files (*.cfg);;all files (*)");
    QString chosen = AskSaveFileName(request);
    if (!chosen.isEmpty()) {
        if (QFileInfo(chosen).suffix().isEmpty())
            chosen += QStringLiteral(".cfg");
        savesetasFileName_ = chosen;
        WriteConfig(chosen);
    }
    ui->cursetmn->setText(MenuCaption(QFileInfo(savesetasFileName_).fileName()));
}

void Tkmokno::saveConfigmnClick()
{
    if (AskYesNo(this, QStringLiteral("Do you want to save curent configuration as Default?")))
        WriteConfig(DefaultConfigFile);
}

// ---------------------------------------------------------------------------
// Strip computation

void Tkmokno::ComputeStrip()
{
    ImageView* live = LiveImage();
    const bool liveShown = ui->livevideowindmn->isChecked() && live;
    const StripInput in = StripInputFromState(ui->leftud->position(), ui->topud->position(),
                                               ui->widthud->position(), ui->heightud->position(), liveShown,
                                               live ? live->width() : 0, live ? live->height() : 0);
    const StripLayout out = ::ComputeStrip(in);
    if (out.widthEditorReset)
        ui->widthud->setPosition(1);
    if (out.heightEditorReset)
        ui->heightud->setPosition(1);
    if (StripWidth > 0)
        ui->pxnmlab->setText(out.pxPerNmText);
    if (auto* strip = MainChild<ImageView>("stripIMG")) {
        strip->resize(out.stripImageWidth, out.stripImageHeight);
        strip->setBitmapSize(out.stripImageWidth, out.stripImageHeight);
    }
    if (auto* fall = MainChild<ImageView>("fallIMG")) {
        fall->resize(out.historyImageWidth, fall->height());
        fall->setBitmapSize(out.historyImageWidth, fall->height());
    }
    SendMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_ARRANGE, VIEW_ARRANGE);
}

// ---------------------------------------------------------------------------
// Connecting and disconnecting

std::unique_ptr<TVideo4L2> Tkmokno::NewCaptureComponent()
{
    // Owned by this window through the pointer; no Qt parent, so it is freed
    // exactly once and before the window's children.
    auto vid = std::make_unique<TVideo4L2>(nullptr);
    vid->SetUseLibV4l(ui->UseLibV4lmn->isChecked());
    return vid;
}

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
    const std::vector<int> later = std::exchange(deferred_, {});
    for (int code : later)
        PostMessage(this, MSG_CAMERA_COMMAND, code, 0);
}

void Tkmokno::Connect()
{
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
    if (!MVid1_)
        return;

    const int W = MVid1_->Width();
    const int H = MVid1_->Height();
    if (StripFitsFrame(W, H)) {
        const QString caption = QStringLiteral("Disco&nnect ") + MVid1_->Device() + QStringLiteral("!");
        ui->connectmn->setText(caption);
        SetMainConnectCaption(caption);
        PostMessage(this, MSG_CAMERA_COMMAND, CAM_APPLY_CONTROLS, 0);
        MVid1_->OnFrame = [this](TVideo4L2* sender, const std::uint8_t* frame) { MFraImg(sender, frame); };
    } else {
        const QString text = QStringLiteral(" Disconnected. Strip size too big!");
        const QString full = text + QStringLiteral(" Not fit in ") + DecimalText(W) + QStringLiteral("×") +
                             DecimalText(H) + QStringLiteral(" px");
        ui->VideoInfoL->setText(text);
        SetMainStatus(text);
        SetStatus(full);
        disconnectReason_ = full;
        PostMessage(this, MSG_CAMERA_COMMAND, CAM_CONNECT_TOGGLE, 0);
    }
}

void Tkmokno::Disconnect()
{
    NoDataTicks = 0;
    if (kamLivef)
        kamLivef->close();
    FreeCapture();
    ui->VideoInfoL->setText(QStringLiteral(" Closed ... "));
    ui->VideoInfoL->repaint();
    ui->connectmn->setText(QStringLiteral("Co&nnect selected device!"));
    SetMainConnectCaption(QStringLiteral("Connect camera!"));
    const QString reason = std::exchange(disconnectReason_, {});
    SetMainStatus(reason.isEmpty() ? QStringLiteral(" Disconnected ... ") + MainCameraName() : reason);
    DisableControlEditors();
    // A rejected camera delivered nothing: the graph must not go on showing
    // the spectrum of an earlier connection as if it were this one's.
    if (!reason.isEmpty() && !IsChecked(Menus.freezemn)) {
        for (TSpectrumColumn& c : SpectrumColumns)
            c = {};
        PostMessage(MainWindowHandle, MSG_MAIN_VIEW, VIEW_REDRAW, 1);
    }
}

void Tkmokno::FreeCapture()
{
    // The pointer is cleared before the component is destroyed, so frames
    // still handed over while it stops see the window disconnected.
    std::unique_ptr<TVideo4L2> vid = std::move(MVid1_);
    vid.reset();
}
