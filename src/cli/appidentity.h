#pragma once
// How the desktop knows the program: its icon and its desktop entry.
#include <QIcon>
#include <QString>
#include <QStringList>

namespace valmo {

// The name of the desktop entry and of the AppStream component.
inline constexpr char DesktopId[] = "io.github.corvanta.valmo";

// The icon files an installation holds when its executable lives in
// `binDir` (<prefix>/bin finds <prefix>/share/icons/hicolor/...), largest
// first; only those that exist.
QStringList InstalledIconFiles(const QString& binDir);

// The program's icon: the installed files beside `binDir`, or, when the
// program runs from its build folder, the copies compiled into it.
QIcon ApplicationIcon(const QString& binDir);

// Sets the icon of every window and the desktop entry's name on the running
// application (needs the QApplication).
void ApplyDesktopIdentity();

}  // namespace valmo
