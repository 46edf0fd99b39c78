#pragma once
// The camera controls of the " &Image settings " group as plain data: which
// V4L2 control each editor serves, its status label, its configuration key
// and how a change reaches the camera; the number rules of the numeric
// editors and the texts they show. No widgets here.
//
// The numeric editors keep 32-bit values. V4L2 reports a control's range,
// default and value as 32-bit integers, and cameras exist whose ranges pass
// 32767 (an absolute exposure up to 100000, a white temperature in kelvin on
// some models); a 16-bit editor would wrap or cut such a number and send the
// wrong value back.
#include "shared/konstatyapremenne.h"

#include <QString>

#include <array>
#include <cstdint>

namespace valmo {

enum class ControlKind {
    Numeric,  // an edit with an up-down
    Switch,   // a check box
    Menu,     // a combo box with a caption label
};

// How a user's change reaches the camera.
enum class ControlSetRule {
    // SetFeature; a rejected value is an error message and changes nothing.
    Plain,
    // TrySetFeature, then SetFeature once it succeeded; a rejected value is a
    // status text, and the saved value is updated anyway.
    Guarded,
    // The exposure editor: a guarded set when the up-down steps; its click,
    // the edit's Enter and the edit's double-click send nothing.
    Exposure,
};

struct CameraControl {
    std::uint32_t id = 0;
    ControlKind kind = ControlKind::Numeric;
    // Numeric: the up-down; switch: the check box; menu: the combo box.
    const char* editor = "";
    // Numeric: the edit; menu: the caption label; switch: "".
    const char* partner = "";
    // Shown with the control id while the controls are read.
    const char* statusLabel = "";
    // The SavedControls member and configuration key.
    const char* key = "";
    std::int32_t TSavedControls::*member = nullptr;
    ControlSetRule setRule = ControlSetRule::Plain;
    // The status text of a rejected guarded set; "" for plain sets.
    const char* notSetText = "";
    // An automatic switch: the manual control whose editors it disables while
    // it is on; 0 for every other control.
    std::uint32_t governs = 0;
};

constexpr std::size_t CameraControlCount = 16;

// The sixteen controls, in the order of the group's table.
const std::array<CameraControl, CameraControlCount>& CameraControls();

// The control with this V4L2 id; null for an id the group does not edit.
const CameraControl* FindCameraControl(std::uint32_t id);
// Its index in CameraControls(); -1 when absent.
int CameraControlIndex(std::uint32_t id);

// The order in which the saved values are written back after a connection.
// The horizontal flip comes last, so that a camera refusing it costs none of
// the other values.
const std::array<std::uint32_t, CameraControlCount>& ApplyOrder();

// --- Numbers of the numeric editors (32-bit) ------------------------------

// `value` limited to min .. max; a range whose maximum lies below its minimum
// counts as the single value `min`.
std::int32_t LimitToRange(std::int64_t value, std::int32_t min, std::int32_t max);

// The position an edit's text gives: trimmed, thousands separators (",")
// removed, read as a decimal integer and limited to min .. max. Anything that
// is no integer leaves `previous`.
std::int32_t ControlPositionFromText(const QString& text, std::int32_t min, std::int32_t max,
                                     std::int32_t previous);

// One step up or down from `position`, limited to min .. max.
std::int32_t StepControlPosition(std::int32_t position, bool up, std::int32_t min, std::int32_t max);


// --- Texts ----------------------------------------------------------------

inline constexpr const char* CantGetControlsPrefix = "Error: Can't get controls: ";
inline constexpr const char* SetToPrefix = "Set to:";
inline constexpr const char* SetControlsPrefix = " Set Controls ... ";

// A number in decimal.
QString DecimalText(std::int64_t value);
// The edit's hint: "%d ... %d" with the range.
QString RangeHintText(std::int32_t min, std::int32_t max);
// The status text while a control is read: its label and its id in decimal.
QString ReadingStatusText(const CameraControl& control);
// The message when a control cannot be read: the prefix, the device path,
// two spaces and the id in decimal.
QString CantGetControlsText(const QString& devicePath, std::uint32_t id);
// The brightness editor's status after a set: "Set to:" and the value.
QString SetToText(std::int32_t value);
// The main window's status while the saved values are written back.
QString SetControlsText(const QString& cameraCaption);

}  // namespace valmo
