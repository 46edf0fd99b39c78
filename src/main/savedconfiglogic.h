#pragma once
// Texts of the saved-configurations submenu.
#include <QString>

namespace valmo {

// The menu caption of a saved configuration: a space and the file name
// without its folder, extension kept. "&" is doubled so that the name shows
// as it is instead of marking a mnemonic.
QString SavedConfigCaption(const QString& path);

// The status text after listing: the folder, " Found: " and the count.
QString SavedConfigsStatus(const QString& folder, int count);

}  // namespace valmo
