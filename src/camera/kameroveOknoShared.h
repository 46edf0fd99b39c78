// Helpers shared by the camera window's source files: the form's sizes, the
// controls of other windows reached by name, and the demo camera's entry.
#pragma once

#include "shared/imageview.h"
#include "shared/konstatyapremenne.h"

#include <QString>
#include <QWidget>

namespace valmo::camerawindow {

constexpr int NarrowWidth = 656;
constexpr int WideWidth = 1140;
constexpr int FormHeight = 661;

// Main window controls reached by name; null while it does not exist.
template <typename T>
inline T* MainChild(const char* name)
{
    return MainWindowHandle ? MainWindowHandle->findChild<T*>(QLatin1String(name)) : nullptr;
}

inline ImageView* LiveImage()
{
    return kamLivef ? kamLivef->findChild<ImageView*>(QStringLiteral("MVidImg")) : nullptr;
}

// A file name or path as a menu item shows it: "&" would mark a mnemonic.
inline QString MenuCaption(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

// The demo camera is listed as a device of its own, after the numbers a scan
// examines; its path follows the device list's rule for the entry text.
constexpr int DemoDeviceNumber = 99;
inline const char* const DemoDevicePath = "/dev/video99";

}  // namespace valmo::camerawindow
