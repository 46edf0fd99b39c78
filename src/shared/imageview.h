#pragma once
// An image control: holds a bitmap the program draws into directly and paints
// it, at its own size or stretched to the control. Mouse actions are passed on
// as signals in control coordinates.
#include <QImage>
#include <QWidget>

class ImageView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool stretch READ stretch WRITE setStretch)

public:
    explicit ImageView(QWidget* parent = nullptr);

    // The bitmap: 32-bit, bytes blue, green, red, unused per pixel.
    QImage& bitmap() { return bitmap_; }
    const QImage& bitmap() const { return bitmap_; }

    // Resizes the bitmap (contents are not kept; new pixels are black).
    void setBitmapSize(int width, int height);

    // Paints the bitmap at the control's size when true, else at (0, 0) 1:1.
    bool stretch() const { return stretch_; }
    void setStretch(bool on);

    // Fills the whole bitmap with one colour and repaints.
    void fill(const QColor& colour);

    // Asks for a repaint after the bitmap has changed (only the given
    // rectangle of it, when the bitmap is shown 1:1).
    void changed() { update(); }
    void changed(const QRect& bitmapRect);

signals:
    void mousePressed(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseDoubleClicked(QMouseEvent* event);
    void mouseLeft();
    void wheelTurned(QWheelEvent* event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage bitmap_;
    bool stretch_ = false;
};
