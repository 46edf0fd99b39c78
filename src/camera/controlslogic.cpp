/*
 * Describes the camera controls in a fixed table and does the number and text work for their
 * editors, without touching a widget or a camera. Each row ties a V4L2 id to its editor names,
 * saved field and set rule, and the row number is the index callers use for their own parallel
 * arrays. A second list gives the order in which saved values are written back. Typed text and
 * arrow steps both pass through the same limiting before they become a position.
 */
#include "camera/controlslogic.h"

#include "shared/format.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <limits>
#include <string>

namespace valmo {

namespace {

// The editor names must match the object names in the window, or the lookup there finds nothing.
// The last column is the control an automatic switch governs, 0 for none. The count must equal the
// number of rows: surplus rows would be zero-filled, and a search for id 0 would then find one
// instead of failing.
constexpr std::array<CameraControl, CameraControlCount> Table = {{
    {V4L2_CID_BRIGHTNESS, ControlKind::Numeric, "BrightnessUD", "BrightnessLE", "Brightness: ", "Brightness",
     &TSavedControls::Brightness, ControlSetRule::Plain, "", 0},
    {V4L2_CID_CONTRAST, ControlKind::Numeric, "ContrastUD", "ContrastLE", "Contrast: ", "Contrast",
     &TSavedControls::Contrast, ControlSetRule::Plain, "", 0},
    {V4L2_CID_SATURATION, ControlKind::Numeric, "SaturationUD", "SaturationLE", "Saturation: ", "Saturation",
     &TSavedControls::Saturation, ControlSetRule::Plain, "", 0},
    {V4L2_CID_HUE, ControlKind::Numeric, "HueUD", "HueLE", "Hue: ", "Hue", &TSavedControls::Hue,
     ControlSetRule::Plain, "", 0},
    {V4L2_CID_AUTO_WHITE_BALANCE, ControlKind::Switch, "AutoWhiteCB", "", "White Balance: ", "WhiteAuto",
     &TSavedControls::WhiteAuto, ControlSetRule::Plain, "", V4L2_CID_WHITE_BALANCE_TEMPERATURE},
    {V4L2_CID_GAMMA, ControlKind::Numeric, "GammaUD", "GammaLE", "Gamma: ", "Gamma", &TSavedControls::Gamma,
     ControlSetRule::Plain, "", 0},
    {V4L2_CID_AUTOGAIN, ControlKind::Switch, "AutoGainCB", "", "AutoGain: ", "GainAuto",
     &TSavedControls::GainAuto, ControlSetRule::Plain, "", V4L2_CID_GAIN},
    {V4L2_CID_GAIN, ControlKind::Numeric, "GainUD", "GainLE", "Gain: ", "Gain", &TSavedControls::Gain,
     ControlSetRule::Plain, "", 0},
    {V4L2_CID_HFLIP, ControlKind::Switch, "FlipHorixontalCB", "", "Horizontal Flip: ", "HFlip",
     &TSavedControls::HFlip, ControlSetRule::Guarded, "Error: Horizontal flip was Not Set!", 0},
    {V4L2_CID_POWER_LINE_FREQUENCY, ControlKind::Menu, "PlFeCB", "PlFeLB", "Power Line Frequency: ",
     "PowerLineFrequency", &TSavedControls::PowerLineFrequency, ControlSetRule::Guarded,
     "Error: Power Line Frequency was Not Set!", 0},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, ControlKind::Numeric, "WhiteTempUD", "WhiteTempLE",
     "White Temperature: ", "White", &TSavedControls::White, ControlSetRule::Plain, "", 0},
    {V4L2_CID_SHARPNESS, ControlKind::Numeric, "SharpnessUD", "SharpnessLE", "Sharpness: ", "Sharpness",
     &TSavedControls::Sharpness, ControlSetRule::Plain, "", 0},
    {V4L2_CID_BACKLIGHT_COMPENSATION, ControlKind::Numeric, "backlightUD", "BackLightLE", "Backlight: ",
     "BackLight", &TSavedControls::BackLight, ControlSetRule::Plain, "", 0},
    {V4L2_CID_EXPOSURE_AUTO, ControlKind::Menu, "EposureAutoCB", "ExposureAutoLB", "Automatic Exposure: ",
     "ExposureAuto", &TSavedControls::ExposureAuto, ControlSetRule::Guarded,
     "Error: Exposure Automatic was Not Set!", 0},
    {V4L2_CID_EXPOSURE_ABSOLUTE, ControlKind::Numeric, "ExposureUD", "ExposureLE", "Exposure: ", "Exposure",
     &TSavedControls::Exposure, ControlSetRule::Exposure, "Error: Exposure was Not Set!", 0},
    {V4L2_CID_EXPOSURE_AUTO_PRIORITY, ControlKind::Switch, "AutoExpPriCB", "", "Exposure Priority: ",
     "ExposurePriority", &TSavedControls::ExposurePriority, ControlSetRule::Guarded,
     "Error: Exposure Priority was Not Set!", 0},
}};

// Automatic modes come before the values they govern, because ApplySavedControls enables or
// disables the governed editors as it goes. Each id here needs a row in Table, since that loop
// uses the index without testing for -1.
constexpr std::array<std::uint32_t, CameraControlCount> Order = {
    V4L2_CID_EXPOSURE_AUTO_PRIORITY,
    V4L2_CID_EXPOSURE_AUTO,
    V4L2_CID_EXPOSURE_ABSOLUTE,
    V4L2_CID_AUTOGAIN,
    V4L2_CID_GAIN,
    V4L2_CID_BRIGHTNESS,
    V4L2_CID_CONTRAST,
    V4L2_CID_SATURATION,
    V4L2_CID_HUE,
    V4L2_CID_GAMMA,
    V4L2_CID_AUTO_WHITE_BALANCE,
    V4L2_CID_WHITE_BALANCE_TEMPERATURE,
    V4L2_CID_SHARPNESS,
    V4L2_CID_BACKLIGHT_COMPENSATION,
    V4L2_CID_POWER_LINE_FREQUENCY,
    V4L2_CID_HFLIP,
};

// Accepts one optional sign and at least one ASCII digit: "+12" passes, while an empty text, "-"
// and "1.5" do not.
bool IsSignedDigits(const QString& s)
{
    qsizetype i = 0;
    if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
        ++i;
    if (i == s.size())
        return false;
    for (; i < s.size(); ++i) {
        if (s[i] < QLatin1Char('0') || s[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

}  // namespace

const std::array<CameraControl, CameraControlCount>& CameraControls() { return Table; }

const CameraControl* FindCameraControl(std::uint32_t id)
{
    const int index = CameraControlIndex(id);
    return index < 0 ? nullptr : &Table[static_cast<std::size_t>(index)];
}

// Returns the first match, so an id may have just one row; -1 stands for an id without an editor.
int CameraControlIndex(std::uint32_t id)
{
    for (std::size_t i = 0; i < Table.size(); ++i) {
        if (Table[i].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

const std::array<std::uint32_t, CameraControlCount>& ApplyOrder() { return Order; }

std::int32_t LimitToRange(std::int64_t value, std::int32_t min, std::int32_t max)
{
    // std::clamp is undefined for a reversed range. Such a range shrinks to its minimum: 5 to 2
    // gives 5 for any value.
    if (max < min)
        max = min;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, min, max));
}

// With a range of 0 to 1000, " 1,500 " becomes 1500 and then 1000, while "abc" gives back
// previous, which is not limited again.
std::int32_t ControlPositionFromText(const QString& text, std::int32_t min, std::int32_t max,
                                     std::int32_t previous)
{
    QString s = text.trimmed();
    // Commas are dropped wherever they stand, so grouped digits can be typed.
    s.remove(QLatin1Char(','));
    if (!IsSignedDigits(s))
        return previous;
    std::int64_t v = 0;
    // The digits were checked above, so a failure here means a number too large for 64 bits, which
    // the limiting then brings to the matching end of the range.
    if (!TryStrToInt64(s.toStdString(), v)) {
        // All digits, but beyond 64 bits: as far out as a number can be.
        v = s.startsWith(QLatin1Char('-')) ? std::numeric_limits<std::int64_t>::min()
                                           : std::numeric_limits<std::int64_t>::max();
    }
    return LimitToRange(v, min, max);
}

// The sum is formed in 64 bits: a step up from 2147483647 gives 2147483648, which is limited to
// max instead of overflowing.
std::int32_t StepControlPosition(std::int32_t position, bool up, std::int32_t min, std::int32_t max)
{
    return LimitToRange(static_cast<std::int64_t>(position) + (up ? 1 : -1), min, max);
}

// The 64-bit parameter takes signed positions and unsigned control ids alike without changing
// their value.
QString DecimalText(std::int64_t value) { return QString::fromStdString(IntToStr(value)); }

QString RangeHintText(std::int32_t min, std::int32_t max) { return Format("%d ... %d", {min, max}); }

QString ReadingStatusText(const CameraControl& control)
{
    return QString::fromUtf8(control.statusLabel) + DecimalText(control.id);
}

QString CantGetControlsText(const QString& devicePath, std::uint32_t id)
{
    return QString::fromUtf8(CantGetControlsPrefix) + devicePath + QStringLiteral("  ") + DecimalText(id);
}

QString SetToText(std::int32_t value) { return QString::fromUtf8(SetToPrefix) + DecimalText(value); }

QString SetControlsText(const QString& cameraCaption)
{
    return QString::fromUtf8(SetControlsPrefix) + cameraCaption;
}

}  // namespace valmo
