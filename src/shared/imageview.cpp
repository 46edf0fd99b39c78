/*
 * Paints a bitmap that its owner draws into and passes mouse input on as signals. Drawing into the
 * bitmap does not repaint by itself: the owner calls changed(), Qt schedules paintEvent, and that
 * scales the image, copies the requested part or draws it at the origin.
 */
#include "imageview.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

ImageView::ImageView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, move events would arrive only while a button is held.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent must cover the whole area itself.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

void ImageView::setBitmapSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    // An unchanged size keeps the contents; only a real change blackens the bitmap.
    if (bitmap_.width() == width && bitmap_.height() == height)
        return;
    bitmap_ = QImage(width, height, QImage::Format_RGB32);
    bitmap_.fill(Qt::black);
    update();
}

void ImageView::setStretch(bool on)
{
    stretch_ = on;
    update();
}

void ImageView::fill(const QColor& colour)
{
    bitmap_.fill(colour);
    update();
}

void ImageView::changed(const QRect& bitmapRect)
{
    // A bitmap shown scaled repaints whole: its rectangle would need mapping.
    if (stretch_ && bitmap_.size() != size())
        update();
    else if (!bitmapRect.isEmpty())
        update(bitmapRect);
}

void ImageView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    if (stretch_ && bitmap_.size() != size())
        p.drawImage(rect(), bitmap_);
    else if (stretch_) {
        // At its own size: only the part asked for is copied.
        const QRect part = event->rect() & bitmap_.rect();
        p.drawImage(part.topLeft(), bitmap_, part);
    } else {
        // An opaque bitmap leaves only the part of the control it does not
        // cover to the window colour.
        const bool opaque = !bitmap_.hasAlphaChannel();
        // A 300x200 bitmap in a 400x250 control leaves a band 100 wide at the right and one of
        // 300x50 below. With an alpha channel both sizes are 0, so the first fill covers the whole
        // control before the image is blended over it.
        const int bw = opaque ? std::min(bitmap_.width(), width()) : 0;
        const int bh = opaque ? std::min(bitmap_.height(), height()) : 0;
        if (bw < width())
            p.fillRect(QRect(bw, 0, width() - bw, height()), palette().window());
        if (bh < height())
            p.fillRect(QRect(0, bh, bw, height() - bh), palette().window());
        p.drawImage(0, 0, bitmap_);
    }
}

void ImageView::mousePressEvent(QMouseEvent* event) { emit mousePressed(event); }
void ImageView::mouseReleaseEvent(QMouseEvent* event) { emit mouseReleased(event); }
void ImageView::mouseMoveEvent(QMouseEvent* event) { emit mouseMoved(event); }
void ImageView::mouseDoubleClickEvent(QMouseEvent* event) { emit mouseDoubleClicked(event); }
void ImageView::leaveEvent(QEvent*) { emit mouseLeft(); }
void ImageView::wheelEvent(QWheelEvent* event) { emit wheelTurned(event); }
