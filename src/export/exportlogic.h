#pragma once
// Taking a spectrum out of the program: the tab-separated text file, the
// graph as PNG data, the default file names, and writing a whole file so that
// a failure never leaves a file that looks complete.
#include "shared/konstatyapremenne.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>

namespace valmo {

// "VALMO-spectra_yyyy-mm-dd_hh-nn-ss" + extension (".txt", ".png"), from the
// given local date and time (24-hour clock).
QString DefaultSpectrumFileName(const QDateTime& now, const QString& extension);

// A name typed without an extension gets `extension` (".txt"); a name with
// any extension is kept as it is.
QString WithDefaultExtension(const QString& name, const QString& extension);

// What the text file holds.
struct SpectrumTextInput {
    QString device;               // ";Device: " line: the selected camera's name
    int resolutionWidth = 0;      // ";Resolution: " line
    int resolutionHeight = 0;
    int stripWidth = 0;           // ";Spectra: " line; N, the number of data lines
    int stripHeight = 0;
    const xdata* columns = nullptr;    // at least N entries (entries past its end are not written)
    std::function<double(int)> nm;     // wavelength of column i
};

// The file content: four ";" header lines, then one line per column,
// "%d\t%f\t%f\t%f\t%f\t%f\t%f\t%f" with two decimals and "." as separator.
// UTF-8, every line ended by a single LF.
QByteArray SpectrumText(const SpectrumTextInput& in);

// The bitmap as PNG data; empty when it cannot be encoded.
QByteArray PngData(const QImage& image);

struct FileWriteResult {
    bool ok = true;
    // When not ok: the text to show the user.
    QString message;
};

// Writes `data` as the whole content of the file `name`.
// A new or regular file is written to a temporary file in the same folder
// that is renamed over `name` once everything is on disk: when creating,
// writing or renaming fails, `name` is left as it was (absent, or with its
// old content) and no temporary file remains. An existing file that is not
// a regular file (a device such as /dev/full, a pipe), and an existing file
// in a folder where the user may not create files, is written in place.
// Messages: "Error in file operation Rewrite: <system text>\n<name>" when
// the file cannot be created, "Error in file operation Write: <system
// text>\n<name>" when writing or finishing it fails.
FileWriteResult WriteWholeFile(const QString& name, const QByteArray& data);

}  // namespace valmo
