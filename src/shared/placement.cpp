/*
 * Moves one window over the centre of another, using outer frames so that title bars and borders
 * count.
 */
#include "placement.h"

#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace valmo {

void CentreOnWindow(QWidget* window, const QWidget* over)
{
    if (!window || !over)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(over->frameGeometry().center());
    if (const QScreen* screen = over->screen()) {
        const QRect area = screen->availableGeometry();
        // The max is applied last, so a window wider than the area keeps its left edge visible.
        frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
        frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    }
    window->move(frame.topLeft());
}

}  // namespace valmo
