#pragma once
// Placing tool windows on the screen.
class QWidget;

namespace valmo {

// Moves `window` so that it is centred on `over`, kept inside the available
// area of the screen `over` is on (so its menu bar never ends up off screen).
// Does nothing when `over` is null.
void CentreOnWindow(QWidget* window, const QWidget* over);

}  // namespace valmo
