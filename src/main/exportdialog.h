#pragma once
// The save dialog of the exports.
#include <QString>

class QWidget;

// Asks for the file name, proposing `proposed` (empty: the default spectrum
// name with `extension`); a name without extension gets `extension`, and an
// existing file is only replaced when the user says so. Empty: cancelled.
QString AskExportFileName(QWidget* parent, const QString& title, const QString& filter, const QString& extension,
                          const QString& proposed = QString());
