#pragma once
// Headless processing of a photographed or stored spectrum frame:
//
//   valmo --process IMAGE [--config FILE] [--frames N] [--peaks | --csv]
//         [--lamp cfl|hg|ne|ar | --cal "col:nm,col:nm,..."] [--fit D]
//         [--save-config FILE]
//
// reads a PNG, JPEG or BMP image, places the strip as the configuration
// says (the built-in defaults without --config), runs the frame pipeline on
// it N times and prints CSV to standard output: one line per strip column,
// or with --peaks one line per peak, or with --csv the self-describing
// spectrum file of File > "Save spectrum as CSV…". It needs no display and no camera and
// never touches the configuration folder. A bad argument or an unreadable
// file prints one line to standard error and gives exit status 2.
//
// With --lamp the peaks are matched to the lamp's lines from the scale of
// the configuration, with --cal the given points are taken; either way a
// least-squares curve (degree D, or the calibration window's automatic
// degree) is fitted, its points are printed first as
// "line_nm,column,fit_nm,residual_nm" with a last row "rms_nm,<value>", and
// the spectrum or the peaks follow on the fitted scale. --save-config writes
// the configuration with that calibration into FILE.
//
// The same image loading and pipeline run serve File > "Open image..." of
// the main window.
#include "calibration/curve.h"
#include "calibration/lines.h"
#include "camera/frame.h"
#include "camera/stillframe.h"
#include "config/config.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valmo {

// The spectrum as CSV: "column,nm,blue,green,red,mean,max,filtered,peak"
// and one line per strip column.
std::string SpectrumCsv(const xdata& columns, int n, bool useCalibrationCurve);

// The command line.
struct ProcessOptions {
    QString image;
    QString config;  // empty: the built-in defaults
    int frames = 0;  // 0: SettledFrameCount()
    bool peaks = false;
    bool describedCsv = false;  // --csv
    // Calibration: a lamp to identify, or points given as text ("col" and
    // "nm" cells as typed); at most one of the two.
    std::optional<Lamp> lamp;
    std::vector<CalTableRow> points;
    int fitDegree = 0;   // 1..3; 0: the automatic degree
    QString saveConfig;  // empty: nothing is written
    bool calibrates() const { return lamp.has_value() || !points.empty(); }
};

// The calibration of a headless run as CSV: "line_nm,column,fit_nm,residual_nm",
// one line per point, and "rms_nm,<value>".
std::string CalibrationCsv(const std::vector<CalTableRow>& rows, const CalibrationResult& result);

// True when the arguments ask for headless processing (one of them is
// "--process").
bool IsProcessInvocation(int argc, char** argv);
// Parses the arguments after the program name. False with `error` set for
// anything it does not understand.
bool ParseProcessArguments(const std::vector<std::string>& args, ProcessOptions& options, std::string& error);
// The whole run: the CSV text, or false with a one-line error.
bool RunProcess(const ProcessOptions& options, std::string& csv, std::string& error);
// The program's entry for headless processing: prints and returns the exit
// status (0, or 2 after an error).
int RunProcess(int argc, char** argv);

}  // namespace valmo
