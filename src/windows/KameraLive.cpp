#include "KameraLive.h"

#include "ui_KameraLive.h"

#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"
#include "shared/messages.h"
#include "shared/placement.h"
#include "shared/rounding.h"
#include "windows/windowslogic.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>
#include <cstdio>

TkamLivef::TkamLivef(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TkamLivef>())
{
    // Off the task bar: a tool window. Set before the form, which places it.
    setWindowFlag(Qt::Tool, true);
    ui->setupUi(this);
    move(834, 188);  // the form keeps only its size
    // The picture is drawn 1:1; its bitmap starts at the control's size.
    ui->MVidImg->setStretch(false);
    ui->MVidImg->setBitmapSize(ui->MVidImg->width(), ui->MVidImg->height());
    setFocusPolicy(Qt::StrongFocus);

    connect(ui->MVidImg, &ImageView::mouseMoved, this, &TkamLivef::MVidImgMouseMove);
    connect(ui->MVidImg, &ImageView::mouseDoubleClicked, this,
            [this](QMouseEvent*) { MVidImgDblClick(); });

    kamLivef = this;
}

TkamLivef::~TkamLivef()
{
    if (kamLivef == this)
        kamLivef = nullptr;
}

ImageView* TkamLivef::picture() const
{
    return ui->MVidImg;
}

void TkamLivef::UpdateReadout()
{
    // Runs every 100 ms: the colour and the text are set only when they
    // change.
    const QRgb c = PixelAt(ui->MVidImg->bitmap(), LiveMouseX, LiveMouseY);
    if (ui->Panel1->palette().color(QPalette::Window) != QColor(c)) {
        QPalette pal = ui->Panel1->palette();
        pal.setColor(QPalette::Window, QColor(c));
        ui->Panel1->setPalette(pal);
    }
    char text[96];
    const int n = std::snprintf(text, sizeof text, "X:%4d Y:%4d    R:%3d  G:%3d  B:%3d", LiveMouseX, LiveMouseY,
                                qRed(c), qGreen(c), qBlue(c));
    const QLatin1StringView shown(text, std::clamp(n, 0, static_cast<int>(sizeof text) - 1));
    if (ui->Label1->text() != shown)
        ui->Label1->setText(PixelReadoutText(LiveMouseX, LiveMouseY, c));
}

void TkamLivef::FitToResolution()
{
    // A resolution of 0 would leave no picture at all; keep one pixel.
    const int w = std::max(ResolutionWidth, 1);
    const int h = std::max(ResolutionHeight, 1);
    ui->MVidImg->resize(w, h);
    ui->MVidImg->setBitmapSize(w, h);
    ui->MVidImg->fill(QColor(LiveClearColour));
    resize(LiveWindowSize(w, h));
}

void TkamLivef::ShrinkPicture()
{
    ui->MVidImg->resize(1, 1);
    ui->MVidImg->setBitmapSize(1, 1);
    ui->MVidImg->fill(QColor(LiveClearColour));
}

void TkamLivef::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();  // a top-level window is only hidden
}

void TkamLivef::keyPressEvent(QKeyEvent* event)
{
    // FormKeyPress: Escape closes; other keys are left alone.
    const QString text = event->text();
    if (event->key() == Qt::Key_Escape || (!text.isEmpty() && text.at(0) == QChar(27))) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TkamLivef::mouseDoubleClickEvent(QMouseEvent* event)
{
    FormDblClick();
    event->accept();
}

void TkamLivef::showEvent(QShowEvent* event)
{
    if (hlokno && hlokno != this)
        valmo::CentreOnWindow(this, hlokno);
    QWidget::showEvent(event);
}

void TkamLivef::FormClose()
{
    valmo::PostMessage(CameraWindowHandle, valmo::MSG_CAMERA_COMMAND, valmo::CAM_LIVE_CLOSED, 0);
}

void TkamLivef::FormDblClick()
{
    FitToResolution();
}

void TkamLivef::MVidImgDblClick()
{
    close();
}

void TkamLivef::MVidImgMouseMove(QMouseEvent* event)
{
    const QPointF p = event->position();
    LiveMouseX = valmo::Round(p.x());
    LiveMouseY = valmo::Round(p.y());
}
