// The camera-control editors of the " &Image settings " group.
#include "camera/cameracontrols.h"

#include "camera/kameroveOkno.h"
#include "camera/updown.h"
#include "capture/Video4L2.h"
#include "shared/dialogs.h"
#include "shared/messages.h"
#include "shared/rounding.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QWidget>

#include <exception>

using namespace valmo;

// Menu command and command code alike end up in ReadControls; before the editors object exists the
// click is ignored.
void Tkmokno::getcamcontrlmnClick()
{
    if (controls_)
        controls_->ReadControls();
}

void Tkmokno::ApplySavedControls()
{
    if (controls_)
        controls_->ApplySavedControls();
}

// ---------------------------------------------------------------------------
// The capture component as a control device

QString Video4L2ControlDevice::DevicePath() const { return vid_ ? vid_->Device() : QString(); }

std::vector<v4l2_queryctrl> Video4L2ControlDevice::Controls() const
{
    return vid_ ? vid_->Controls : std::vector<v4l2_queryctrl>{};
}

// Without a component a read gives 0 and a plain set is dropped without an exception, so callers
// see no error from a closed camera.
int Video4L2ControlDevice::GetFeature(std::uint32_t id) { return vid_ ? vid_->GetFeature(id) : 0; }

void Video4L2ControlDevice::SetFeature(std::uint32_t id, int value)
{
    if (vid_)
        vid_->SetFeature(id, value);
}

bool Video4L2ControlDevice::TrySetFeature(std::uint32_t id, int value)
{
    // A missing component counts as a refusal, which GuardedSet turns into the control's not-set
    // text in the status bar.
    return vid_ && vid_->TrySetFeature(id, value);
}

namespace {

// A camera that is not there: reads 0, takes nothing.
class ClosedDevice : public CameraControlDevice {
public:
    const void* Token() const override { return nullptr; }
    QString DevicePath() const override { return QString(); }
    std::vector<v4l2_queryctrl> Controls() const override { return {}; }
    int GetFeature(std::uint32_t) override { return 0; }
    void SetFeature(std::uint32_t, int) override {}
    // False here means a guarded control reports that it was not set, while a plain set on a
    // closed camera passes silently.
    bool TrySetFeature(std::uint32_t, int) override { return false; }
};

// The editors are looked up by name and may be missing, so this and Enable accept null and do
// nothing.
void SetHint(QWidget* w, const QString& text)
{
    if (!w)
        return;
    w->setToolTip(text);
    w->setStatusTip(text);
}

void Enable(QWidget* w, bool on)
{
    if (w)
        w->setEnabled(on);
}

QString ErrorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

// ---------------------------------------------------------------------------
// Finding and connecting the editors

CameraControlEditors::CameraControlEditors(QWidget* window, std::function<TVideo4L2*()> component)
    : QObject(window), window_(window), component_(std::move(component))
{
    setObjectName(QStringLiteral("CameraControlEditors"));
    // The table row number is the key to everything: editors_, numbers_ and offered_ use the same
    // index, and the connections below capture it by value.
    const auto& table = CameraControls();
    for (std::size_t k = 0; k < table.size(); ++k) {
        const CameraControl& c = table[k];
        const int i = static_cast<int>(k);
        Editors& e = editors_[k];
        switch (c.kind) {
        case ControlKind::Numeric:
            // findChild gives null when the window has no child of this name and type, which is
            // why the later uses test the pointers.
            e.upDown = window->findChild<TUpDown*>(QLatin1String(c.editor));
            e.edit = window->findChild<QLineEdit*>(QLatin1String(c.partner));
            if (e.upDown) {
                // The numbers live here, 32-bit; the up-down gives the steps.
                e.upDown->setAssociate(nullptr);
                connect(e.upDown, &TUpDown::clicked, this, [this, i](bool up) { ArrowClicked(i, up); });
            }
            if (e.edit) {
                // QLineEdit has no signal for double clicks or the arrow keys, so eventFilter
                // picks them up.
                e.edit->installEventFilter(this);
                connect(e.edit, &QLineEdit::returnPressed, this, [this, i] { EditEnter(i); });
            }
            break;
        case ControlKind::Switch:
            e.check = window->findChild<QCheckBox*>(QLatin1String(c.editor));
            // toggled also fires when code changes the box, not just on a click; SetSwitchState
            // therefore blocks it while it shows the camera's state.
            if (e.check)
                connect(e.check, &QCheckBox::toggled, this, [this, i](bool on) { SwitchToggled(i, on); });
            break;
        case ControlKind::Menu:
            e.combo = window->findChild<QComboBox*>(QLatin1String(c.editor));
            e.label = window->findChild<QLabel*>(QLatin1String(c.partner));
            // activated fires for the user's choice but not for setCurrentIndex, so filling the
            // combo during a read sends nothing back to the camera.
            if (e.combo)
                connect(e.combo, &QComboBox::activated, this, [this, i](int item) { MenuActivated(i, item); });
            if (e.label)
                e.label->installEventFilter(this);
            break;
        }
    }
}

CameraControlEditors::~CameraControlEditors() = default;

void CameraControlEditors::SetDeviceProvider(std::function<CameraControlDevice*()> provider)
{
    provider_ = std::move(provider);
}

// Looks the camera up anew on each call. The component's adapter is one shared member that is
// pointed at the current component, so an unchanged pointer does not prove an unchanged
// connection; compare Token for that.
CameraControlDevice* CameraControlEditors::Device()
{
    if (provider_)
        return provider_();
    TVideo4L2* vid = component_ ? component_() : nullptr;
    if (!vid)
        return nullptr;
    componentDevice_.SetComponent(vid);
    return &componentDevice_;
}

// Gives the event handlers a device in every case, so they need no null tests: while disconnected,
// sets go nowhere but the saved values are still updated for a later connection.
CameraControlDevice& CameraControlEditors::DeviceOrClosed()
{
    static ClosedDevice closed;
    CameraControlDevice* device = Device();
    return device ? *device : closed;
}

// Gives the stored number, not the text in the editor: digits typed but not yet confirmed show up
// here once ReadPosition has taken them.
std::int32_t CameraControlEditors::Position(std::uint32_t id) const
{
    const int i = CameraControlIndex(id);
    if (i < 0 || CameraControls()[static_cast<std::size_t>(i)].kind != ControlKind::Numeric)
        return 0;
    return numbers_[static_cast<std::size_t>(i)].value;
}

bool CameraControlEditors::eventFilter(QObject* watched, QEvent* event)
{
    const bool doubleClick = event->type() == QEvent::MouseButtonDblClick;
    const bool key = event->type() == QEvent::KeyPress;
    // All events of the watched widgets pass through here, so the other kinds are handed on before
    // the search through the editors.
    if (!doubleClick && !key)
        return QObject::eventFilter(watched, event);
    for (std::size_t k = 0; k < editors_.size(); ++k) {
        const Editors& e = editors_[k];
        const int i = static_cast<int>(k);
        // A disabled editor matches neither branch, and its event goes on to the base class.
        if (e.edit && watched == e.edit && e.edit->isEnabled()) {
            if (doubleClick) {
                EditDoubleClicked(i);
                // False lets the line edit handle the double click as well; the default has been
                // put in place by then.
                return false;
            }
            // The arrow keys step the editor as its up-down's arrows do.
            const int code = static_cast<QKeyEvent*>(event)->key();
            if (code == Qt::Key_Up || code == Qt::Key_Down) {
                ArrowClicked(i, code == Qt::Key_Up);
                // True consumes the key, so the line edit does not act on it a second time.
                return true;
            }
            return false;
        }
        // Labels react to the double click alone; key presses on them fall through.
        if (e.label && watched == e.label && e.label->isEnabled() && doubleClick) {
            LabelDoubleClicked(i);
            return false;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Reading the controls

void CameraControlEditors::ReadControls()
{
    CameraControlDevice* device = Device();
    if (!device)
        return;
    // Kept as a value, because the adapter behind device may point at another component by the
    // time it is compared.
    const void* connection = device->Token();
    // A copy: a message box below lets other commands run, which may free the
    // component and its array.
    const std::vector<v4l2_queryctrl> records = device->Controls();
    // Cleared before the first record, so that a control offered by the previous camera cannot be
    // enabled by SetGovernedEnabled for this one.
    offered_.fill(false);
    // From the last record to the first: the enumeration is in ascending id
    // order, so each automatic switch comes after the manual control it
    // governs and can disable the editors that control has just enabled.
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        // Auto gain is control base + 18 and gain base + 19, so walking backwards loads gain first
        // and auto gain then has the last word on its editors. Ids without a table row are
        // skipped.
        const int i = CameraControlIndex(it->id);
        if (i < 0)
            continue;
        try {
            LoadControl(*device, i, *it);
        } catch (const std::exception&) {
            // One refused control does not end the read; the loop goes on with the next record if
            // the same connection is still there.
            ShowError(window_, CantGetControlsText(device->DevicePath(), it->id));
            device = Device();
            if (!device || device->Token() != connection)
                return;  // disconnected while the message was shown
        }
    }
}

void CameraControlEditors::LoadControl(CameraControlDevice& device, int index, const v4l2_queryctrl& record)
{
    const auto k = static_cast<std::size_t>(index);
    const CameraControl& c = CameraControls()[k];
    Editors& e = editors_[k];
    Numbers& n = numbers_[k];
    // Brightness announces itself before the disabled test and the other controls after it, so a
    // disabled brightness still shows in the status bar.
    if (c.id == V4L2_CID_BRIGHTNESS)
        SetStatus(ReadingStatusText(c));
    // A disabled control leaves its editors as they were and offered_ stays false, which also
    // keeps SetGovernedEnabled from enabling them.
    if (record.flags & V4L2_CTRL_FLAG_DISABLED)
        return;
    if (c.id != V4L2_CID_BRIGHTNESS)
        SetStatus(ReadingStatusText(c));
    // Set before the camera is asked for its value: if GetFeature throws below, the control still
    // counts as offered and its editors stay enabled.
    offered_[k] = true;

    switch (c.kind) {
    case ControlKind::Numeric:
        Enable(e.edit, true);
        Enable(e.upDown, true);
        if (e.upDown)
            e.upDown->setTag(static_cast<int>(c.id));
        // The range must be stored before SetPosition, which limits the value to it; the other way
        // round the new value would be cut to the previous camera's range.
        n.min = record.minimum;
        n.max = record.maximum;
        if (e.upDown) {
            e.upDown->setMinimum(ClampToInt16(n.min));
            e.upDown->setMaximum(ClampToInt16(n.max));
        }
        SetPosition(index, device.GetFeature(c.id));
        SetHint(e.upDown, DecimalText(record.default_value));
        SetHint(e.edit, RangeHintText(n.min, n.max));
        // Kept for EditDoubleClicked, which returns the editor to this value.
        n.defaultValue = record.default_value;
        break;

    case ControlKind::Switch: {
        Enable(e.check, true);
        // Exactly 1 counts as on; other values show the box unchecked.
        const bool on = device.GetFeature(c.id) == 1;
        // Auto white disables the temperature editors before its box is
        // checked, auto gain after.
        const bool disableFirst = c.id == V4L2_CID_AUTO_WHITE_BALANCE;
        if (on && c.governs && disableFirst)
            SetGovernedEnabled(index, false);
        SetSwitchState(index, on);
        // SetSwitchState does nothing when the box already shows the right state, yet the governed
        // editors were enabled again by their own record, so they are disabled here explicitly.
        if (on && c.governs && !disableFirst)
            SetGovernedEnabled(index, false);
        SetHint(e.check, DecimalText(record.default_value));
        break;
    }

    case ControlKind::Menu: {
        Enable(e.combo, true);
        Enable(e.label, true);
        const int item = device.GetFeature(c.id);
        // An item the combo does not have clears the selection: with three entries, 2 selects the
        // last and 3 gives -1.
        if (e.combo)
            e.combo->setCurrentIndex(item >= 0 && item < e.combo->count() ? item : -1);
        SetHint(e.combo, DecimalText(record.default_value));
        n.defaultValue = record.default_value;
        break;
    }
    }
}

void CameraControlEditors::SetSwitchState(int index, bool on)
{
    QCheckBox* box = editors_[static_cast<std::size_t>(index)].check;
    if (!box || box->isChecked() == on)
        return;  // a box whose state stays runs nothing
    {
        // With the signal through, SwitchToggled would store the value and catch a refusal itself.
        // Blocking it and calling SwitchChanged directly lets the exception reach ReadControls,
        // which names the failing control.
        const QSignalBlocker quiet(box);
        box->setChecked(on);
    }
    // The change handler runs as for a click, inside the read's guard. It
    // shows the camera's own state, so the saved value is left as it is:
    // the saved values are written back after the connection.
    SwitchChanged(index, on, false);
}

// ---------------------------------------------------------------------------
// Writing the saved values back

void CameraControlEditors::ApplySavedControls()
{
    CameraControlDevice* device = Device();
    if (!device)
        return;
    SetMainStatus(SetControlsText(MainCameraCaption()));
    // Relies on a ReadControls beforehand, since the enabled state of the editors decides what is
    // sent.
    for (std::uint32_t id : ApplyOrder()) {
        const int i = CameraControlIndex(id);
        const CameraControl& c = CameraControls()[static_cast<std::size_t>(i)];
        const std::int32_t value = SavedControls.*c.member;
        // Skips values that were not saved and controls whose editors are disabled, either because
        // the camera lacks them or because an automatic switch governs them.
        if (!ControlIsSet(value) || !EditorEnabled(i))
            continue;
        try {
            if (c.id == V4L2_CID_HFLIP) {
                // The flip goes as its editor sends it; a camera refusing it
                // says so in the status bar.
                GuardedSet(c, value);
                // The result of GuardedSet is ignored on purpose of the loop: a refused flip does
                // not end it, unlike a refused plain set.
                continue;
            }
            device->SetFeature(c.id, value);
        } catch (const std::exception& e) {
            // A refused value ends the application of the remaining ones.
            ShowError(window_, ErrorText(e));
            return;
        }
        // ApplyOrder puts each switch ahead of the control it governs, so this decides whether the
        // following entry passes EditorEnabled. A saved auto gain of 0 enables the gain editors
        // and the saved gain is sent; with 1 they are disabled and it is skipped.
        if (c.governs)
            SetGovernedEnabled(i, value == 0);
        // Fetched again after each value, so the loop stops once the camera is gone.
        device = Device();
        if (!device)
            return;
    }
}

// ---------------------------------------------------------------------------
// Editor events

void CameraControlEditors::ReportFailures(const std::function<void()>& action)
{
    // Exceptions must not escape into Qt's event dispatch, so each editor event runs through here.
    // Steps done before the throw stay done, such as the new number in the editor; later ones,
    // such as saving the value, are skipped.
    try {
        action();
    } catch (const std::exception& e) {
        ShowError(window_, ErrorText(e));
    }
}

void CameraControlEditors::ArrowClicked(int index, bool up)
{
    ReportFailures([&] {
        const auto k = static_cast<std::size_t>(index);
        const CameraControl& c = CameraControls()[k];
        const Numbers& n = numbers_[k];
        // Takes over text that was typed but not confirmed, so the step starts from what the user
        // sees.
        const std::int32_t current = ReadPosition(index);
        const std::int32_t next = StepControlPosition(current, up, n.min, n.max);
        // At the end of the range next equals current, nothing is sent and the click counts as
        // accepted: at a maximum of 100, an up click stays at 100.
        if (c.setRule == ControlSetRule::Exposure) {
            // The changing event sends; the click only names the position.
            // A refusal stays readable in the status bar.
            const bool accepted = next == current || ExposureChanging(index, next);
            // The editor moves to the new position even after a refusal; just the status text
            // depends on the answer.
            SetPosition(index, next);
            if (accepted)
                SetStatus(DecimalText(numbers_[k].value));
            return;
        }
        // The new number must be in the editor first, because NumericClick reads it back from
        // there: "50" stepped up is written as "51", then read and sent as 51.
        SetPosition(index, next);
        NumericClick(index);
    });
}

void CameraControlEditors::EditEnter(int index)
{
    ReportFailures([&] {
        const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
        // Rewrites the text as the number it was taken for: out-of-range input becomes the nearest
        // limit and unreadable input the last position.
        SetPosition(index, ReadPosition(index));
        // Exposure is sent by the arrow steps; Enter sets the position and shows it without
        // sending or saving.
        if (c.setRule == ControlSetRule::Exposure)
            SetStatus(DecimalText(numbers_[static_cast<std::size_t>(index)].value));
        else
            NumericClick(index);
    });
}

void CameraControlEditors::EditDoubleClicked(int index)
{
    ReportFailures([&] {
        const auto k = static_cast<std::size_t>(index);
        const CameraControl& c = CameraControls()[k];
        SetPosition(index, numbers_[k].defaultValue);
        if (c.setRule == ControlSetRule::Exposure)
            SetStatus(DecimalText(numbers_[k].value));
        else
            NumericClick(index);
        // Must come after NumericClick, which saves the value it sends. Marked as not set, the
        // control is passed over by ApplySavedControls.
        SavedControls.*c.member = ControlNotSet;
    });
}

void CameraControlEditors::SwitchToggled(int index, bool checked)
{
    // A change by the user is stored, in contrast to the one SetSwitchState makes during a read.
    ReportFailures([&] { SwitchChanged(index, checked, true); });
}

void CameraControlEditors::MenuActivated(int index, int item)
{
    ReportFailures([&] {
        const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
        // Shown before the set, so that the text of a refusal replaces the number instead of being
        // overwritten by it.
        SetStatus(DecimalText(item));
        GuardedSet(c, item);
        // Stored whether the trial set was accepted or not; an exception from GuardedSet skips it.
        SavedControls.*c.member = item;
    });
}

void CameraControlEditors::LabelDoubleClicked(int index)
{
    ReportFailures([&] {
        const auto k = static_cast<std::size_t>(index);
        const CameraControl& c = CameraControls()[k];
        GuardedSet(c, numbers_[k].defaultValue);
        // Nothing here changes the combo itself, so a read of the controls is requested to bring
        // it in line with the camera.
        PostMessage(window_, MSG_CAMERA_COMMAND, CAM_READ_CONTROLS, 0);
        SavedControls.*c.member = ControlNotSet;
    });
}

// ---------------------------------------------------------------------------
// The handlers' work

void CameraControlEditors::NumericClick(int index)
{
    const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
    const std::int32_t value = ReadPosition(index);
    // A refusal throws here, before the saved value is touched, so SavedControls keeps its
    // previous number.
    DeviceOrClosed().SetFeature(c.id, value);
    SavedControls.*c.member = value;
    if (c.id == V4L2_CID_BRIGHTNESS)
        SetStatus(SetToText(value));
}

void CameraControlEditors::SwitchChanged(int index, bool checked, bool store)
{
    const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
    const std::int32_t value = checked ? 1 : 0;
    // Guarded switches govern no other control and report a refusal in the status bar, so they
    // need none of the enabling below.
    if (c.setRule == ControlSetRule::Guarded) {
        GuardedSet(c, value);
        if (store)
            SavedControls.*c.member = value;
        return;
    }
    // An automatic switch with a plain set.
    if (checked && c.id == V4L2_CID_AUTO_WHITE_BALANCE)
        SetGovernedEnabled(index, false);
    DeviceOrClosed().SetFeature(c.id, value);
    // Reached once the camera has accepted the switch; turning it off gives the governed editors
    // back, provided the camera offers that control.
    SetGovernedEnabled(index, !checked);
    if (store)
        SavedControls.*c.member = value;
}

// Two kinds of failure: a refused trial returns false with the control's text in the status bar,
// while a refusal of the set that follows a successful trial throws.
bool CameraControlEditors::GuardedSet(const CameraControl& c, std::int32_t value)
{
    CameraControlDevice& device = DeviceOrClosed();
    if (device.TrySetFeature(c.id, value)) {
        device.SetFeature(c.id, value);
        return true;
    }
    SetStatus(QString::fromUtf8(c.notSetText));
    return false;
}

bool CameraControlEditors::ExposureChanging(int index, std::int32_t position)
{
    const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
    const bool accepted = GuardedSet(c, position);
    // The position is saved even when refused; the return value lets ArrowClicked leave the
    // refusal text standing.
    SavedControls.*c.member = position;
    return accepted;
}

// ---------------------------------------------------------------------------
// Editor state

std::int32_t CameraControlEditors::ReadPosition(int index)
{
    const auto k = static_cast<std::size_t>(index);
    Numbers& n = numbers_[k];
    // The text is the source and the stored number the fallback. This updates the number but
    // leaves the text alone; SetPosition is what tidies it.
    if (const QLineEdit* edit = editors_[k].edit)
        n.value = ControlPositionFromText(edit->text(), n.min, n.max, n.value);
    return n.value;
}

void CameraControlEditors::SetPosition(int index, std::int32_t value)
{
    const auto k = static_cast<std::size_t>(index);
    Numbers& n = numbers_[k];
    // Keeps the stored number within the range, with the editor and the up-down following from it.
    n.value = LimitToRange(value, n.min, n.max);
    if (QLineEdit* edit = editors_[k].edit)
        edit->setText(DecimalText(n.value));
    // The up-down's position is not read back, so its narrower range costs the stored number
    // nothing.
    if (TUpDown* ud = editors_[k].upDown)
        ud->setPosition(ClampToInt16(n.value));
}

void CameraControlEditors::SetGovernedEnabled(int index, bool on)
{
    const CameraControl& c = CameraControls()[static_cast<std::size_t>(index)];
    // A control that governs nothing has 0 here, which no table row uses, so the index is -1 and
    // the call has no effect.
    const int g = CameraControlIndex(c.governs);
    if (g < 0)
        return;
    const auto k = static_cast<std::size_t>(g);
    // Only the editors of a control the camera offers become usable.
    const bool enable = on && offered_[k];
    Enable(editors_[k].upDown, enable);
    Enable(editors_[k].edit, enable);
}

bool CameraControlEditors::EditorEnabled(int index) const
{
    const auto k = static_cast<std::size_t>(index);
    const Editors& e = editors_[k];
    switch (CameraControls()[k].kind) {
    case ControlKind::Numeric:
        // The up-down stands for the pair; a numeric control without one counts as disabled even
        // if its line edit exists.
        return e.upDown && e.upDown->isEnabled();
    case ControlKind::Switch:
        return e.check && e.check->isEnabled();
    case ControlKind::Menu:
        return e.combo && e.combo->isEnabled();
    }
    return false;
}

void CameraControlEditors::SetStatus(const QString& text)
{
    // Looked up by name on each call; a window without the bar loses the text and nothing else.
    if (auto* bar = window_->findChild<QStatusBar*>(QStringLiteral("StatusBar")))
        bar->showMessage(text);
}

void CameraControlEditors::SetMainStatus(const QString& text)
{
    if (!MainWindowHandle)
        return;
    if (auto* bar = MainWindowHandle->findChild<QStatusBar*>(QStringLiteral("StstBar"))) {
        bar->showMessage(text);
        // Draws at once, because the sets that follow in ApplySavedControls run without a return
        // to the event loop.
        bar->repaint();
    }
}

QString CameraControlEditors::MainCameraCaption() const
{
    if (!MainWindowHandle)
        return QString();
    const auto* item = MainWindowHandle->findChild<QAction*>(QStringLiteral("camnamemn"));
    // Without the main window or its action the caption is empty and the status text ends after
    // its prefix.
    return item ? item->text() : QString();
}
