#pragma once
// The peaks of a spectrum: detection, sub-pixel position and measures.
// Plain data in and out, no drawing and no widgets; the graph overlay, the
// Peaks window, the headless processing and the calibration all take their
// peaks from here.
//
// Detection. By default a peak is a column of the peak wave (element Peak)
// strictly above its two neighbours on each side with a score above 5.0 (see
// PeakScore). In fine mode the unsmoothed Max wave is searched instead, for
// columns strictly above their direct neighbours, and a peak must stand
// clear of the wave's own noise. Either way a run of saturated columns (Max
// above 254) counts as one peak, and the first and last two columns are never
// peaks. The prominence and separation settings then thin the list.
//
// Position. Each peak is refined on the Max wave of the same spectrum: a
// Gaussian is fitted to the samples around its top, in log space above the
// local baseline, weighted by their height, leaving out saturated samples so
// that a clipped line is placed by its flanks; further fits keep to the
// samples within 1.2 sigma of the top, so a line on a broad band is placed by
// its own top, but never to fewer than the two samples on each side of it,
// which a lone weak line needs against the noise. Close neighbours are
// fitted again with each other's fitted line taken away, on the top and its
// direct neighbours where that is all that lies within 1.2 sigma, and last
// together, as a sum of Gaussians on a flat base, which undoes what pull of
// a weak neighbour that leaves.
#include "shared/konstatyapremenne.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace valmo {

// One peak.
struct SpectrumPeak {
    double column = 0.0;       // refined position, a fractional strip column
    double nm = 0.0;           // wavelength at `column`, the scale interpolated
    double fwhmColumns = 0.0;  // full width at half maximum, in columns
    double fwhmNm = 0.0;       // the same in nm around `column`
    double height = 0.0;       // top above the local baseline (levels, 0..255)
    double baseline = 0.0;     // the local baseline under the peak
    double noise = 0.0;        // the noise `snr` divides by
    double snr = 0.0;          // height / noise
    double prominence = 0.0;   // on the wave the peak was detected on; 0 unless a limit asked for it
    bool saturated = false;    // its top reaches saturation (Max above 254)
    int top = 0;               // the column of its highest Max sample
};

// Everything one search needs.
struct PeakInput {
    const xdata* columns = nullptr;  // at least n entries
    int n = 0;                       // StripWidth
    TPeakSettings settings;
    // Wavelength of a whole column; the peaks interpolate between columns.
    std::function<double(int)> columnToNm;
    // With noise subtraction on, the signal-to-noise ratio divides by the
    // measured noise row (blue, green, red) of the channel that holds the
    // peak's top; otherwise by the noise of the baseline around the peak.
    bool noiseSubtracted = false;
    double noiseRow[3] = {0.0, 0.0, 0.0};
};

// Score of column i (2 <= i <= n - 3) on the peak wave:
// P[i]^2 - ((P[i-2] + P[i-1] + P[i+1] + P[i+2]) / 4)^2.
double PeakScore(const xdata& columns, int i);

// The wavelength at a fractional column: linear between the two whole
// columns around it.
double InterpolatedNm(double column, const std::function<double(int)>& columnToNm);

// Finds, refines and measures peaks with buffers it keeps: once reserved for
// a width, a search allocates nothing.
class PeakFinder {
public:
    // Sizes the buffers for spectra of up to n columns.
    void Reserve(int n);
    // The peaks in column order. The reference stays valid until the next call.
    const std::vector<SpectrumPeak>& Find(const PeakInput& input);

private:
    struct Candidate {
        int index = 0;  // column on the detection wave
        int top = 0;    // highest Max sample near it
        int runStart = 0, runEnd = 0;  // saturated run around top (runStart > runEnd: none)
    };
    struct Fit {
        bool ok = false;
        double centre = 0.0;
        double sigma = 0.0;
        double amplitude = 0.0;
    };
    Fit FitLine(const Candidate& c, double baseline, int skip, double reach) const;
    // Fits the lines of candidates first..last together on a flat base.
    void FitTogether(int first, int last, double base);
    double Prominence(int index) const;

    std::vector<double> max_;       // Max wave
    std::vector<double> wave_;      // detection wave
    std::vector<double> work_;      // scratch
    std::vector<Candidate> candidates_;
    std::vector<Fit> fits_;
    std::vector<int> order_;
    std::vector<SpectrumPeak> peaks_;
};

// The peaks of a spectrum (allocating; for occasional use).
std::vector<SpectrumPeak> FindSpectrumPeaks(const PeakInput& input);

// The input for the spectrum on show: SpectrumColumns, StripWidth,
// PeakSettings, the wavelength scale (the calibration curve when "Use
// calibration curve" is checked) and the noise row when "Substract noise" is on.
PeakInput CurrentPeakInput();
// The peaks of the spectrum on show.
std::vector<SpectrumPeak> CurrentSpectrumPeaks();
// The input lamp-line identification and "Add to calibration…" search: the
// spectrum on show on the scale its labels are read with, searched finely on
// the Max wave. Its peaks are placed exactly as the graph's labels are; the
// fine search also parts close pairs that the peak wave blends into one (a
// blend sits between its lines and would bend the fit), and it needs no peak
// wave, which is only kept up while "Detect and show Peaks" is on. Both
// search it over the last frames (IdentificationPeaks, recentpeaks.h).
PeakInput IdentificationPeakInput();

// The index of the peak nearest to `column` within `reach` columns, or -1.
int PeakNear(const std::vector<SpectrumPeak>& peaks, double column, double reach);
// How far from a peak, in columns, a click on the graph still means the peak.
constexpr double PeakClickReach = 6.0;

// The peaks as CSV text: the header "nm,column,fwhm_nm,height,snr,saturated"
// and one line per peak ("\n" line ends, "." as decimal separator).
std::string PeaksCsv(const std::vector<SpectrumPeak>& peaks);

// The Peaks table: its column titles, the texts of one row (wavelength and
// column with two decimals) and the number each column sorts by.
constexpr int PeakTableColumns = 6;
const std::array<const char*, PeakTableColumns>& PeakTableTitles();
std::array<std::string, PeakTableColumns> PeakRowTexts(const SpectrumPeak& peak);
double PeakSortValue(const SpectrumPeak& peak, int column);

}  // namespace valmo
