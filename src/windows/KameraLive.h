#pragma once
// The live camera window: the camera picture at full size with the strip
// outlined, and the colour of the pixel under the mouse.
#include <QWidget>

#include <memory>

namespace Ui {
class TkamLivef;
}

class ImageView;

class TkamLivef : public QWidget {
    Q_OBJECT
public:
    explicit TkamLivef(QWidget* parent = nullptr);
    ~TkamLivef() override;

    // The picture the frame handler copies each frame into.
    ImageView* picture() const;

    // One readout of the pixel under the mouse: the panel takes its colour,
    // the label its position and bytes. Run by the camera window's timer.
    Q_INVOKABLE void UpdateReadout();

    // Sizes the picture and its bitmap to the capture resolution, clears it
    // to green and fits the window around it.
    Q_INVOKABLE void FitToResolution();

    // Shrinks the picture and its bitmap to 1 x 1 (green), so no frame is
    // copied while the window is off.
    Q_INVOKABLE void ShrinkPicture();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void FormClose();
    void FormDblClick();
    void MVidImgDblClick();
    void MVidImgMouseMove(QMouseEvent* event);

    std::unique_ptr<Ui::TkamLivef> ui;
};
