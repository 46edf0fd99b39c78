#pragma once
// The camera settings window: the device list and resolution, connecting the
// camera, the strip and wavelength editors, the processing switches, the
// camera controls and the saving of settings. It owns the capture component
// of the connected camera and its frame handler.
#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QTimer;
class TUpDown;
class TVideo4L2;
class CameraControlEditors;
class FrameSink;
class ImageView;

namespace Ui {
class Tkmokno;
}

// Consecutive watchdog ticks without data (more than 20 s since the last frame).
extern std::int32_t NoDataTicks;

// True when the current strip fits a frame of the given size: its width,
// height, left and top are smaller than the frame's width and height. A strip
// reaching past the right or bottom edge is accepted; the frame handler reads
// the pixels outside the frame as black.
bool StripFitsFrame(int frameWidth, int frameHeight);

class Tkmokno : public QMainWindow {
    Q_OBJECT
    // True while a camera is connected (other windows read it by name).
    Q_PROPERTY(bool cameraConnected READ cameraConnected)

public:
    explicit Tkmokno(QWidget* parent = nullptr);
    ~Tkmokno() override;

    // Ends the process when the camera has delivered nothing for too long.
    // Replaced by tests; the default sends SIGKILL to the own process and
    // exits with code 3 should that not end it.
    static std::function<void()>& KillProcessHook();

    // The capture component while connected, null otherwise.
    TVideo4L2* MVid1() const { return MVid1_.get(); }
    bool cameraConnected() const { return MVid1_ != nullptr; }

    // Window events.
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();

    // Command code 0.
    void CameraWindowInit();

    // Devices and resolution.
    void RefreshDevices(bool ListAll);
    QString ProbeResolutions(const QString& Path);
    void DevCBSelect();
    void ResolCBSelect();
    // The user chose a resolution in the list.
    void ResolCBActivated();

    // Connecting.
    void connectmnClick();
    void SelectSavedCamera(const QString& Name, const QString& Resolution);
    void Timer1Timer();
    // The frame handler of the capture component.
    void MFraImg(TVideo4L2* Sender, const std::uint8_t* FramePtr);

    // Command code 2: the strip geometry from the editors.
    void ComputeStrip();

    // Camera controls (filled in cameracontrols.cpp).
    void getcamcontrlmnClick();
    void ApplySavedControls();

    // Editors and menu items.
    void stripEditorClick();
    void nmminudClick();
    void nmmaxudClick();
    void nmminleKeyPress(char Key);
    void nmmaxleKeyPress(char Key);
    void levcutUDClick();
    void striptypecbChange();
    void FlipStripCBChange();
    void AutoLevelSubCBChange();
    void CalibMNClick();
    void livevideowindmnClick();
    void getdeviceinfomnClick();
    void refreshdevicesmnClick();
    void MenuItem7Click();

    // Configuration files.
    void ReadConfig(const QString& FileName);
    void WriteConfig(const QString& FileName);
    void savecurconfigClick();
    void savesetasmnClick();
    void saveConfigmnClick();

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void HandleCameraCommand(std::intptr_t code);
    void Connect();
    void Disconnect();
    void FreeCapture();
    void DisableControlEditors();
    void SetFormWidth(int width);
    void SetMainConnectEnabled(bool on);
    void SetMainConnectCaption(const QString& caption);
    void SetMainCameraName(const QString& caption);
    QString MainCameraName() const;
    void SetMainStatus(const QString& text);
    void SetStatus(const QString& text);
    QString DevicePath() const;
    std::unique_ptr<TVideo4L2> NewCaptureComponent();
    // The frame handler's outlet into this window and the other windows.
    std::unique_ptr<FrameSink> NewFrameSink();

    friend class CameraFrameSink;

    std::unique_ptr<Ui::Tkmokno> ui;
    std::unique_ptr<FrameSink> sink_;
    std::unique_ptr<TVideo4L2> MVid1_;
    // The camera-control editors (cameracontrols.cpp); a child of the window.
    CameraControlEditors* controls_ = nullptr;
    QTimer* Timer1 = nullptr;
    // Mirrors of the main window's connect item and camera caption, so the
    // window works the same while the main window does not exist.
    bool mainConnectEnabled_ = false;
    QString mainCameraName_;
    // The save-as dialog's file name: kept between openings.
    QString savesetasFileName_ = QStringLiteral("config.cfg");
    // Set while a connection is made or closed; toggles asked for meanwhile.
    bool connecting_ = false;
    bool firstInit_ = true;
    // Set while CameraWindowInit refreshes the devices: a connection the
    // configuration asks for then waits until the strip has been computed,
    // so the fit check sees the strip the frames will use.
    bool initRefreshing_ = false;
    std::vector<int> afterInit_;
    // Why the pending disconnection happens (the strip did not fit); shown in
    // the main status bar instead of the plain disconnection text.
    QString disconnectReason_;
    bool shownBefore_ = false;
    std::vector<int> deferred_;
    // The saved camera's connect command is posted and not yet handled.
    bool autoConnectPosted_ = false;
};
