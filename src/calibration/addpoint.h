#pragma once
// "Add to calibration…": the small dialog that turns a peak of the graph into
// a calibration point. It shows the peak's fractional column and where the
// current scale puts it, offers the known lines near that wavelength
// (nearest first, the nearest chosen) and takes any typed wavelength.
#include <QDialog>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace Ui {
class AddPointDialog;
}

namespace valmo {

struct AddPointRequest {
    QWidget* parent = nullptr;
    double column = 0.0;  // the peak's fractional strip column
    double nm = 0.0;      // its wavelength on the current scale
};

// Known lines within this many nm of the peak's current wavelength are offered.
constexpr double AddPointLineReach = 15.0;

// The wavelength the user chose, as typed or offered; none when cancelled.
using AddPointAsk = std::function<std::optional<QString>(const AddPointRequest&)>;
// The hook in use; by default it shows AddPointDialog. Tests replace it.
AddPointAsk& AddPointDialogHook();
std::optional<QString> AskCalibrationPoint(const AddPointRequest& request);

class AddPointDialog : public QDialog {
    Q_OBJECT
public:
    explicit AddPointDialog(const AddPointRequest& request);
    ~AddPointDialog() override;

    // The wavelength to add: the chosen line's or the typed value.
    QString wavelength() const;
    // True when the wavelength field holds a number above 0.
    bool acceptable() const;

private:
    void Update();

    std::unique_ptr<Ui::AddPointDialog> ui;
    bool filling_ = false;
};

}  // namespace valmo
