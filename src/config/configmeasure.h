#pragma once
// The [Measure] section of a configuration file: averaging, dark
// subtraction and a stored dark with the time it was taken.
#include "config/ini.h"

#include <cstdint>
#include <vector>

// The section's settings; a configuration holds them beside all others.
struct MeasureConfigValues {
    // "Average" (frames averaged: 1, 2, 4 .. 64), "SubtractDark",
    // "SaveDark" (the dark is written with the configuration), and with it
    // "DarkTaken" (UTC, ISO 8601), "DarkColumns" and one key "D<k>" per
    // column holding "blue,green,red". Read as averaging 1, nothing
    // subtracted and no dark from a file without them; the section is
    // written only when a value differs from that or the file already has it.
    std::int32_t Average = 1;
    bool SubtractDark = false;
    bool SaveDark = false;
    std::vector<double> Dark;  // blue, green, red per column; empty: none
    std::int64_t DarkTaken = 0;  // ms since the Unix epoch
};

// Reads the section into `v` (the defaults for a file without it).
void ReadMeasureValues(const IniDocument& doc, MeasureConfigValues& v);
// Writes the section when a value differs from the defaults or the file
// already has it; the dark only when asked to save it.
void WriteMeasureValues(IniDocument& doc, const MeasureConfigValues& v);
