#pragma once
// Peaks over more than one frame. One frame's noise moves a weak line's
// fitted position by a few hundredths of a column; a calibration read off
// that frame keeps the error for good, while the labels of the frames that
// follow scatter around the line's mean position. So lamp-line
// identification and "Add to calibration…" search the Max wave averaged over
// the spectrum on show and the spectra stored just before it.
#include "spectrumpeaks.h"

#include <array>
#include <vector>

namespace valmo {

// At most this many spectra, the one on show included, are averaged.
constexpr int SteadyFrames = 32;
// An earlier spectrum's peak stands for a peak of the spectrum on show when
// it lies within this many columns of it.
constexpr double SteadyReach = 0.75;

// Searches input's spectrum with its Max wave averaged with those of the
// earlier spectra that show the same scene: at least half of its peaks
// within SteadyReach (a spectrum taken before the lamp or the strip changed
// counts for nothing). Everything but the Max wave is the spectrum on show's.
class SteadyPeakFinder {
public:
    const std::vector<SpectrumPeak>& Find(const PeakInput& input, const std::vector<const xdata*>& earlier);

private:
    PeakFinder finder_;
    std::vector<SpectrumPeak> shown_;
    std::vector<double> sum_;
    xdata mean_;
};

// The stored spectra older than `shown`, newest first, at most `count`:
// those after the line that holds it (it is stored already, or shown from
// the history while frozen), or all of them (it is newer than any). Lines
// never filled (all zero) are left out.
std::vector<const xdata*> EarlierSpectra(const xdata& shown, int n, const std::array<xdata, HistoryCount>& history,
                                         int count);

// The peaks of IdentificationPeakInput over the spectrum on show and the
// history lines before it.
std::vector<SpectrumPeak> IdentificationPeaks();

}  // namespace valmo
