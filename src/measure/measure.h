#pragma once
// Measurement modes: frame averaging, the dark spectrum, a double-precision
// reference and the transmittance and absorbance derived from them.
//
// Averaging and the dark work on the per-column strip sums of the frame
// handler, before its per-column steps (mean over the rows, level cut, noise
// subtraction, filters): PrepareColumnSums turns one frame's sums into the
// sums those steps see. With averaging 1 and no dark subtracted it returns
// nullptr and the handler uses its own integer sums unchanged.
//
// Transmittance and absorbance compare the spectrum on show with the stored
// reference, both taken without the dark (added back where the pipeline took
// it off) and then relieved of the stored dark (zero without one):
//     T = (S - D) / (R - D)      A = -log10(T)
// per channel; the Mean element compares the sums of the three channels and
// the Max, Filtered and Peak elements repeat the channel with the most
// reference light in that column. A column whose R - D is below
// RatioDenominatorFloor is a gap: every element is NaN there.
//
// Everything here is plain data on the GUI thread, like the rest of the
// spectrum state.
#include "shared/konstatyapremenne.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace valmo {

// The choices of "Average N frames".
inline constexpr int AverageChoices[] = {1, 2, 4, 8, 16, 32, 64};
bool IsAverageChoice(int n);
// n when it is a choice, else 1.
int ValidAverage(int n);

// Smallest R - D (channel levels, 0..255 scale) a ratio is computed for.
// Below it the reference carries too little light above the dark for the
// noise of a single level not to swamp the ratio.
inline constexpr double RatioDenominatorFloor = 2.0;
// Absorbance is limited to this (T at or below 10^-cap, zero and negative T
// included), so a column that measures no light draws at a finite height.
inline constexpr double AbsorbanceCap = 5.0;
// Full scale of the views: transmittance in percent, absorbance.
inline constexpr double TransmittanceFullScale = 110.0;
inline constexpr double AbsorbanceFullScale = 3.0;

// (s - d) / (r - d), or NaN when r - d is below RatioDenominatorFloor (or
// any input is not a number).
double Transmittance(double s, double d, double r);
// -log10(t) limited to AbsorbanceCap; NaN stays NaN.
double Absorbance(double t);

// The settings and stored spectra. Times are milliseconds since the Unix
// epoch (0: never taken).
struct MeasureState {
    int average = 1;            // "Average N frames"
    bool subtractDark = false;  // "Subtract dark"
    bool saveDark = false;      // write the stored dark with the configuration

    // Raw channel means (blue, green, red of column k at 3k .. 3k + 2), the
    // averaged spectrum of the last processed frame before the dark and
    // the per-column steps, as UpdateLastMeans left them.
    std::vector<double> lastMeans;
    // The stored dark, same layout; empty when none is stored.
    std::vector<double> dark;
    std::int64_t darkTaken = 0;
    // The stored reference as channel means without the dark subtracted;
    // empty when none is stored.
    std::vector<double> reference;
    std::int64_t referenceTaken = 0;
    // Raised whenever the dark or the reference changes; code that writes
    // them directly raises it too.
    std::uint64_t revision = 0;

    // Averaging ring: `average` frames of sums, their running total, and
    // the double sums handed to the pipeline.
    std::vector<std::uint32_t> ring;
    std::vector<std::uint32_t> total;
    std::vector<double> prepared;
    std::size_t values = 0;
    int rows = 0;
    int held = 0;   // frames in the ring
    int next = 0;   // slot the next frame goes to
};

// The program's measurement state.
MeasureState& Measure();
// Back to the start: averaging 1, no dark, no reference.
void ResetMeasure();
// The wall clock in ms since the epoch; tests may replace it.
extern std::function<std::int64_t()> MeasureClock;

// Sets the averaging (a value that is not a choice counts as 1) and starts
// the average afresh.
void SetAverage(int n);
// Forgets the frames held for averaging.
void RestartAverage();
// Sizes the buffers for a strip `stripWidth` columns wide, so that frames
// allocate nothing.
void ReserveMeasureBuffers(int stripWidth);

// One frame's per-column sums over `rows` strip rows (`values` = 3 x
// columns): records them, and returns the sums the per-column steps should
// use (averaged over the frames held, the dark times `rows` taken off), or
// nullptr when neither averaging nor dark subtraction is on.
const double* PrepareColumnSums(const std::uint32_t* sums, std::size_t values, int rows);

// Works out lastMeans from the frames held.
void UpdateLastMeans();

// "Store dark": the last averaged spectrum becomes the dark. False when
// there is none yet.
bool StoreDark();
void ClearDark();
// A reference command: the channels of the spectrum on show (`spectrum`,
// `n` columns) become the reference, in doubles, with the dark added back
// when the pipeline took it off. False when n < 1.
bool StoreReference(const xdata& spectrum, int n);
void ClearReference();

// Per-column T (percent) and A of the spectrum `spectrum` (`n` columns, as
// the pipeline left it) against the stored reference; empty when no
// reference of n columns is stored.
void ComputeRatios(const xdata& spectrum, int n, xdata& transmittance, xdata& absorbance);

// T (percent) or A of column `column` of `spectrum` (`n` columns) from the
// sum of its three channels, as the Mean element of ComputeRatios; NaN when
// no reference of n columns is stored, outside the strip, or in a gap.
double ColumnRatio(const xdata& spectrum, int n, int column, bool absorbance);

// Everything a display-free reader (file export, time series) needs about
// the spectrum on show.
struct MeasureSnapshot {
    int average = 1;
    bool subtractDark = false;
    // n entries each, empty when absent. Dark and reference: channel means
    // in Blue, Green, Red, their Mean and Max; the rest 0. T in percent and
    // A as ComputeRatios gives them, NaN in gap columns.
    xdata dark;
    xdata reference;
    xdata transmittance;
    xdata absorbance;
    std::int64_t darkTaken = 0;       // ms since the epoch, 0: none
    std::int64_t referenceTaken = 0;  // ms since the epoch, 0: none
};
MeasureSnapshot CurrentMeasureSnapshot(const xdata& spectrum, int n);

}  // namespace valmo
