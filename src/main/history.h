#pragma once
// The history of past spectra: the store of the last 51 spectra (line 0 the
// newest) and the waterfall image with one row per spectrum.
#include "shared/konstatyapremenne.h"

#include <QImage>

// The selected history line while frozen, kept in 0..49 whenever a line is shown.
extern int HistoryIndex;

namespace valmo {

constexpr int HistoryRows = 50;  // waterfall rows; lines 0..49 can be selected

int ClampHistoryIndex(int index);

// Moves every line one step older (line 50 is dropped) and stores a copy of
// the spectrum as line 0. The line buffers are reused, not reallocated.
void PushHistoryLine(std::array<xdata, HistoryCount>& lines, const xdata& spectrum);

// Moves the waterfall's rows 0..48 down by one row and writes row 0 from
// columns 0..n-1: red, green and blue the rounded channel means.
void AddWaterfallRow(QImage& image, const xdata& spectrum, int n);

}  // namespace valmo
