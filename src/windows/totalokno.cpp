#include "totalokno.h"

#include "ui_totalokno.h"

#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "windows/windowslogic.h"

#include <QFontDatabase>
#include <QLabel>

Tttotalokno::Tttotalokno(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::Tttotalokno>())
{
    // Dialog border with only the system menu; not resizable by hand. The
    // flags go first: changing them later would lose the form's position.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    ui->setupUi(this);
    move(1326, 361);  // the form keeps only its size
    setFixedSize(TotaliserWidth, TotaliserHeightWithNoise);

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setFixedPitch(true);
    // The labels keep the size the form gives them; fixed, a new text does
    // not ask the window to lay itself out again on every frame.
    for (QLabel* label : {ui->totredl, ui->totgreenl, ui->totbluel, ui->totall, ui->noiseredl,
                          ui->noisegreenl, ui->noisebluel}) {
        label->setFont(fixed);
        label->setFixedSize(label->size());
    }

    // FormCreate: the frame handler posts its refreshes to this handle.
    TotaliserWindowHandle = this;
    ttotalokno = this;
}

Tttotalokno::~Tttotalokno()
{
    // A handle left behind would receive posts after the window is gone.
    if (TotaliserWindowHandle == this)
        TotaliserWindowHandle = nullptr;
    if (ttotalokno == this)
        ttotalokno = nullptr;
}

void Tttotalokno::FollowMainWindow(const QRect& mainFrame)
{
    move(TotaliserPositionBeside(mainFrame));
}

bool Tttotalokno::event(QEvent* e)
{
    if (e->type() == valmo::WindowMessage::eventType()) {
        const auto* m = static_cast<const valmo::WindowMessage*>(e);
        if (m->msg() == valmo::MSG_TOTALISER) {
            switch (m->wParam()) {
            case valmo::TOTAL_REFRESH:
                Refresh();
                break;
            case valmo::TOTAL_RESIZE:
                FitHeight();
                break;
            default:
                break;
            }
        }
        return true;
    }
    return QWidget::event(e);
}

void Tttotalokno::showEvent(QShowEvent* event)
{
    // FormShow: from now on the frame handler sums the totals and posts.
    TotaliserShown = true;
    FitHeight();
    QWidget::showEvent(event);
}

void Tttotalokno::Refresh()
{
    // Runs on every frame: the texts are formatted into fixed buffers and a
    // label is touched only when its text changed.
    ComputeTotaliserTexts(texts_);
    const auto set = [](QLabel* label, LabelText& slot, const TotaliserLine& line) {
        if (const QString* text = slot.Update(line.view(), label->text()))
            label->setText(*text);
    };
    set(ui->totredl, labelTexts_[0], texts_.red);
    set(ui->totgreenl, labelTexts_[1], texts_.green);
    set(ui->totbluel, labelTexts_[2], texts_.blue);
    set(ui->totall, labelTexts_[3], texts_.all);
    if (texts_.noise) {
        set(ui->noiseredl, labelTexts_[4], texts_.noiseRed);
        set(ui->noisegreenl, labelTexts_[5], texts_.noiseGreen);
        set(ui->noisebluel, labelTexts_[6], texts_.noiseBlue);
    }
}

void Tttotalokno::FitHeight()
{
    setFixedSize(TotaliserWidth, TotaliserHeight(DetectNoise));
}
