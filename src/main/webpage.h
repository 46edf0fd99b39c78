#pragma once
// The project's web page address, shown in the About box and opened from the
// Help menu.
#include <QString>

extern QString WebPageAddress;
