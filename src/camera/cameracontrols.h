#pragma once
// The camera-control editors of the camera settings window's " &Image
// settings " group: reading the connected camera's controls into them,
// sending the user's changes to the camera and into SavedControls, and
// writing the saved values back after a connection.
//
// The editors are found by name under the window. The numeric editors keep
// their numbers as 32-bit values of their own (camera ranges may pass
// 32767); their up-downs only give the arrow steps and keep the control id
// in their tag, with a 16-bit mirror of range and position.
#include "camera/controlslogic.h"

#include <QObject>
#include <QString>

#include <linux/videodev2.h>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QEvent;
class QLabel;
class QLineEdit;
class QWidget;
class TUpDown;
class TVideo4L2;

// What the editors need from the connected camera.
class CameraControlDevice {
public:
    virtual ~CameraControlDevice() = default;
    // Stands for the connection: another value means another connection.
    virtual const void* Token() const = 0;
    // The device path shown in the read error.
    virtual QString DevicePath() const = 0;
    // The control descriptions as the connection enumerated them.
    virtual std::vector<v4l2_queryctrl> Controls() const = 0;
    // As the capture component's: GetFeature and SetFeature throw when the
    // driver refuses; TrySetFeature reports it.
    virtual int GetFeature(std::uint32_t id) = 0;
    virtual void SetFeature(std::uint32_t id, int value) = 0;
    virtual bool TrySetFeature(std::uint32_t id, int value) = 0;
};

// The capture component as a control device.
class Video4L2ControlDevice : public CameraControlDevice {
public:
    explicit Video4L2ControlDevice(TVideo4L2* component = nullptr) : vid_(component) {}
    void SetComponent(TVideo4L2* component) { vid_ = component; }

    const void* Token() const override { return vid_; }
    QString DevicePath() const override;
    std::vector<v4l2_queryctrl> Controls() const override;
    int GetFeature(std::uint32_t id) override;
    void SetFeature(std::uint32_t id, int value) override;
    bool TrySetFeature(std::uint32_t id, int value) override;

private:
    TVideo4L2* vid_ = nullptr;
};

class CameraControlEditors : public QObject {
    Q_OBJECT

public:
    // Finds the editors under `window` and connects their events. The
    // component function gives the connected capture component, or null
    // while disconnected.
    CameraControlEditors(QWidget* window, std::function<TVideo4L2*()> component);
    ~CameraControlEditors() override;

    // Reads every control the camera offers into its editors (the menu
    // "Get ca&mera controls!", the connection, command code 14). Does
    // nothing while disconnected.
    void ReadControls();
    // Writes the saved values back to the camera (command code 15).
    void ApplySavedControls();

    // Replaces the way the editors reach the camera (tests wrap the capture
    // component with it); an empty function restores the component.
    void SetDeviceProvider(std::function<CameraControlDevice*()> provider);

    // The value a numeric editor holds (its position); 0 for other ids.
    std::int32_t Position(std::uint32_t id) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Editors {
        TUpDown* upDown = nullptr;
        QLineEdit* edit = nullptr;
        QCheckBox* check = nullptr;
        QComboBox* combo = nullptr;
        QLabel* label = nullptr;
    };
    // What a control's editors keep after a read.
    struct Numbers {
        std::int32_t min = 0;
        std::int32_t max = 0;
        std::int32_t value = 0;
        std::int32_t defaultValue = 0;
    };

    CameraControlDevice* Device();
    CameraControlDevice& DeviceOrClosed();

    // Steps of the read; they throw when the camera refuses.
    void LoadControl(CameraControlDevice& device, int index, const v4l2_queryctrl& record);
    void SetSwitchState(int index, bool on);

    // Editor events; each reports a refusal of the camera in a message box.
    void ArrowClicked(int index, bool up);
    void EditEnter(int index);
    void EditDoubleClicked(int index);
    void SwitchToggled(int index, bool checked);
    void MenuActivated(int index, int item);
    void LabelDoubleClicked(int index);
    void ReportFailures(const std::function<void()>& action);

    // The handlers' work; they throw when the camera refuses a plain set.
    void NumericClick(int index);
    void SwitchChanged(int index, bool checked, bool store);
    bool GuardedSet(const valmo::CameraControl& control, std::int32_t value);
    bool ExposureChanging(int index, std::int32_t position);

    std::int32_t ReadPosition(int index);
    void SetPosition(int index, std::int32_t value);
    void SetGovernedEnabled(int index, bool on);
    bool EditorEnabled(int index) const;
    void SetStatus(const QString& text);
    void SetMainStatus(const QString& text);
    QString MainCameraCaption() const;

    QWidget* window_ = nullptr;
    std::function<TVideo4L2*()> component_;
    std::function<CameraControlDevice*()> provider_;
    Video4L2ControlDevice componentDevice_;
    std::array<Editors, valmo::CameraControlCount> editors_{};
    std::array<Numbers, valmo::CameraControlCount> numbers_{};
    // Controls the connected camera offers (present and not disabled), as
    // the last read found them.
    std::array<bool, valmo::CameraControlCount> offered_{};
};
