/*
 * Asks the user which wavelength a spectrum peak really has, through a replaceable hook whose
 * default runs a modal dialog. The text field alone holds the answer: choosing a suggested line
 * fills it, and typing drops the choice. The caller gets that text, or nullopt when the dialog is
 * not accepted.
 */
#include "calibration/addpoint.h"

#include "calibration/lines.h"
#include "shared/format.h"
#include "ui_addpoint.h"

#include <QPushButton>

#include <cmath>

namespace valmo {

// Returns a reference, so assigning to it replaces the dialog for later calls.
AddPointAsk& AddPointDialogHook()
{
    static AddPointAsk hook = [](const AddPointRequest& request) -> std::optional<QString> {
        AddPointDialog dialog(request);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.wavelength();
    };
    return hook;
}

std::optional<QString> AskCalibrationPoint(const AddPointRequest& request)
{
    return AddPointDialogHook()(request);
}

AddPointDialog::AddPointDialog(const AddPointRequest& request)
    : QDialog(request.parent), ui(std::make_unique<Ui::AddPointDialog>())
{
    ui->setupUi(this);
    ui->columnL->setText(
        Format("Peak at column %.2f, now read as %.2f nm.", {request.column, request.nm}));
    for (const KnownLine& line : LinesNear(request.nm, AddPointLineReach)) {
        const QString value = QString::fromStdString(FormatGeneral(line.nm));
        auto* item = new QListWidgetItem(value + QStringLiteral(" nm  ") + QString::fromLatin1(line.label),
                                         ui->linesLW);
        // The bare number is kept apart from the shown text, which also carries unit and label.
        item->setData(Qt::UserRole, value);
    }
    // Clearing the choice reports a null item, which must leave the typed text alone.
    connect(ui->linesLW, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (!item || filling_)
            return;
        filling_ = true;
        ui->nmED->setText(item->data(Qt::UserRole).toString());
        filling_ = false;
        Update();
    });
    // textEdited is not emitted by setText, so filling from the list never lands here.
    connect(ui->nmED, &QLineEdit::textEdited, this, [this] {
        // A typed value stands for itself: no line stays chosen.
        filling_ = true;
        ui->linesLW->setCurrentItem(nullptr);
        ui->linesLW->clearSelection();
        filling_ = false;
        Update();
    });
    connect(ui->buttons, &QDialogButtonBox::accepted, this, [this] {
        if (acceptable())
            accept();
    });
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Must follow the connections: selecting the first row is what fills the field.
    if (ui->linesLW->count() > 0)
        ui->linesLW->setCurrentRow(0);
    else
        ui->nmED->setFocus();
    Update();
}

// Defined here, where ui_addpoint.h makes the Ui type complete for unique_ptr to delete.
AddPointDialog::~AddPointDialog() = default;

QString AddPointDialog::wavelength() const
{
    // A decimal comma is taken too: " 546,07 " gives "546.07".
    QString text = ui->nmED->text().trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    return text;
}

bool AddPointDialog::acceptable() const
{
    double nm = 0.0;
    return TryStrToFloat(wavelength().toStdString(), nm) && std::isfinite(nm) && nm > 0.0;
}

void AddPointDialog::Update()
{
    if (QPushButton* ok = ui->buttons->button(QDialogButtonBox::Ok))
        ok->setEnabled(acceptable());
}

}  // namespace valmo
