#pragma once
// The [Measure] section of a configuration file: averaging, dark
// subtraction and a stored dark with the time it was taken.
#include "config/config.h"

// Reads the section into `v` (the defaults for a file without it).
void ReadMeasureValues(const IniDocument& doc, ConfigValues& v);
// Writes the section when a value differs from the defaults or the file
// already has it; the dark only when asked to save it.
void WriteMeasureValues(IniDocument& doc, const ConfigValues& v);
