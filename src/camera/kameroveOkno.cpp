/*
 * Connects the camera window to the capture component and to the spectrum state it shares with
 * other windows. Each captured frame enters through MFraImg and goes to ProcessFrame, which writes
 * back to the widgets through CameraFrameSink. Edits to strip and wavelength settings update
 * shared globals and post a command instead of computing the layout on the spot, while
 * ComputeStrip turns the editor values into a layout and resizes the main window's images. Timer1
 * drives both the live readout and the no-data watchdog. FormCreate publishes the window in global
 * pointers, and FormDestroy stops the capture before withdrawing them.
 */
#include "camera/kameroveOkno.h"

#include "camera/kameroveOknoShared.h"
#include "ui_kameroveOkno.h"

#include "camera/discovery.h"
#include "camera/frame.h"
#include "camera/strip.h"
#include "shared/placement.h"
#include "capture/Video4L2.h"
#include "capture/sim/SimulatedCamera.h"
#include "shared/frametaps.h"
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

// The watchdog's count, carried from one Timer1Timer call to the next and zeroed by Disconnect.
std::int32_t NoDataTicks = 0;

// Tests the current shared strip rectangle against a frame size by passing it to the overload that
// takes the rectangle explicitly.
bool StripFitsFrame(int frameWidth, int frameHeight)
{
    return StripFitsFrame(frameWidth, frameHeight, StripLeft, StripTop, StripWidth, StripHeight);
}

// Returns a reference to one static function object, so a caller can assign a replacement for the
// default that ends the process. SIGKILL cannot be caught, so no destructors or exit handlers run.
std::function<void()>& Tkmokno::KillProcessHook()
{
    static std::function<void()> hook = [] {
        ::kill(::getpid(), SIGKILL);
        // Reached only if the signal did not end the process; _Exit also skips the exit handlers.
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
    // Searches again when the owner changes, when the image found earlier has been destroyed, or
    // when the last search found nothing. Both members are QPointers, which turn null when their
    // object dies, so a new window created at an old address is not mistaken for the previous one.
    // A null owner gives nullptr.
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
            // The outline is drawn into the bitmap's own pixels, so it has to come after the frame
            // copy and before changed().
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
    // Not owned. The sink uses the window's widgets, so the window must outlive it.
    Tkmokno* w_;
    CachedImage live_;
    CachedImage strip_;
};

std::unique_ptr<FrameSink> Tkmokno::NewFrameSink()
{
    return std::make_unique<CameraFrameSink>(this);
}

// Takes one frame from the capture. A null sender or frame is dropped before it is counted. The
// taps run after ProcessFrame, so they find the shared spectrum already updated from the same
// frame. The sink is dereferenced without a test and must exist before the first frame arrives.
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

Tkmokno::~Tkmokno()
{
    // The destructor body runs before the members are destroyed, so the widgets FormDestroy reads
    // still exist.
    FormDestroy();
}

void Tkmokno::FormCreate()
{
    ui->devinfom->clear();
    CameraWindowHandle = this;
    kmokno = this;
    Menus.livevideowindmn = ui->livevideowindmn;
    Menus.autoconnectmn = ui->autoconnectmn;
    // Registration is skipped when the demo path is already taken, so creating the window again
    // keeps the existing demo camera.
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
    // Starts the watchdog's reference time at creation, before the timer can fire.
    LastFrameTick = GetTickCount32();
    Timer1->start();
    PostMessage(this, MSG_CAMERA_COMMAND, CAM_INIT, 0);
}

void Tkmokno::FormShow()
{
    ui->striptypecb->setCurrentIndex(StripType);
    // Centres the window on the first show only, so later shows keep the position the user chose.
    // If the main window does not exist yet, the flag stays false and the next show tries again.
    if (!shownBefore_ && hlokno) {
        shownBefore_ = true;
        valmo::CentreOnWindow(this, hlokno);
    }
}

// Closing only folds the window back to its narrow form. The capture is left alone and frames go
// on being processed.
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
    // The globals are cleared only while they still refer to this window, so destroying it cannot
    // unregister another one that has taken its place.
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
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window, and must not repeat the FormShow work.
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

// ---------------------------------------------------------------------------
// Main window items

void Tkmokno::SetMainConnectEnabled(bool on)
{
    // Remembered even when the main window has no such action at the moment.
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
    // The text on the menu action wins; the remembered name serves only while the action cannot be
    // found.
    if (auto* a = MainChild<QAction>("camnamemn"))
        return a->text();
    return mainCameraName_;
}

void Tkmokno::SetMainStatus(const QString& text)
{
    if (auto* bar = MainChild<QStatusBar>("StstBar")) {
        bar->showMessage(text);
        // Paints at once instead of waiting for the event loop. Timer1Timer relies on this when
        // the process is about to end.
        bar->repaint();
    }
}

void Tkmokno::SetStatus(const QString& text)
{
    ui->StatusBar->showMessage(text);
}

QString Tkmokno::DevicePath() const
{
    // The path is kept as the tooltip of DevCB, so whatever sets that tooltip also decides the
    // device path.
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

// Keeps the minimum below the maximum by pushing the maximum up. With both at 500, the maximum is
// set to 502 and the range runs from 500 to 502. Both globals are updated before the recompute is
// posted.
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

// The mirror case of nmminudClick: the minimum gives way. With both at 400, the minimum is set to
// 398.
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

// Only Enter commits the typed value; other keys leave LowNm as it was and post nothing.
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
    // Timer1Timer does both the live readout and the no-data check, so stopping the timer here
    // pauses both.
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

void Tkmokno::Timer1Timer()
{
    if (kamLivef)
        QMetaObject::invokeMethod(kamLivef, "UpdateReadout", Qt::DirectConnection);
    const std::uint32_t now = GetTickCount32();
    // With no capture there is nothing to watch. Moving the reference time along on each tick
    // keeps the idle period from counting as missing frames once a camera is connected.
    if (!MVid1_) {
        LastFrameTick = now;
        return;
    }
    // The watchdog works on a local copy of the state, and only the tick count is written back.
    WatchdogState state{LastFrameTick, NoDataTicks};
    const WatchdogAction action = WatchdogTick(true, now, state);
    NoDataTicks = state.noDataTicks;
    if (!action.statusText.isEmpty())
        SetMainStatus(action.statusText);
    // Comes after the status text because the default hook does not return; SetMainStatus has
    // already repainted the bar by then.
    if (action.kill)
        KillProcessHook()();
}

// ---------------------------------------------------------------------------
// Save commands

// ---------------------------------------------------------------------------
// Strip computation

void Tkmokno::ComputeStrip()
{
    ImageView* live = LiveImage();
    // The live picture's size counts only when the menu item is checked and the image exists.
    const bool liveShown = ui->livevideowindmn->isChecked() && live;
    const StripInput in = StripInputFromState(ui->leftud->position(), ui->topud->position(),
                                               ui->widthud->position(), ui->heightud->position(), liveShown,
                                               live ? live->width() : 0, live ? live->height() : 0);
    // The leading :: selects the free function that calculates the layout; without it the name
    // would mean this method.
    const StripLayout out = ::ComputeStrip(in);
    if (out.widthEditorReset)
        ui->widthud->setPosition(1);
    if (out.heightEditorReset)
        ui->heightud->setPosition(1);
    // Tested after the layout has been computed. With no strip width the label keeps its previous
    // text.
    if (StripWidth > 0)
        ui->pxnmlab->setText(out.pxPerNmText);
    if (auto* strip = MainChild<ImageView>("stripIMG")) {
        strip->resize(out.stripImageWidth, out.stripImageHeight);
        strip->setBitmapSize(out.stripImageWidth, out.stripImageHeight);
    }
    // Only the width follows the strip; the height of the history image is kept.
    if (auto* fall = MainChild<ImageView>("fallIMG")) {
        fall->resize(out.historyImageWidth, fall->height());
        fall->setBitmapSize(out.historyImageWidth, fall->height());
    }
    // Sent last, so the main window arranges itself around images that already have their new
    // sizes.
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
    // Takes the stored reason and empties it in one step, so a rejection is reported once and the
    // next ordinary disconnect shows the default text with the camera name.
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
    // Does nothing when there was no capture, so Disconnect and FormDestroy can both call this in
    // either order.
    vid.reset();
}
