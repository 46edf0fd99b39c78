/*
 * Averages the Max wave of a spectrum with similar earlier ones and searches that mean for peaks.
 * EarlierSpectra picks the candidates from the history, and SteadyPeakFinder::Find skips those
 * sharing too few peaks with the spectrum on show. One PeakFinder serves all of Find's searches,
 * so each search overwrites the list of the one before.
 */
#include "recentpeaks.h"

#include <algorithm>
#include <cmath>

namespace valmo {

namespace {

std::size_t U(int i)
{
    return static_cast<std::size_t>(i);
}

bool SameMax(const xdata& a, const xdata& b, int n)
{
    for (int k = 0; k < n; ++k)
        if (a[U(k)][Max] != b[U(k)][Max])
            return false;
    return true;
}

bool Filled(const xdata& line, int n)
{
    return std::any_of(line.begin(), line.begin() + n, [](const TSpectrumColumn& c) { return c[Max] != 0.0; });
}

// How many of `peaks` have one of `found` within SteadyReach (both in column order).
std::size_t Shown(const std::vector<SpectrumPeak>& peaks, const std::vector<SpectrumPeak>& found)
{
    std::size_t hits = 0;
    std::size_t at = 0;
    for (const SpectrumPeak& p : peaks) {
        // Both lists ascend, so the index never has to step back. A hit does not advance it, so
        // one found peak can answer for two neighbours.
        while (at < found.size() && found[at].column < p.column - SteadyReach)
            ++at;
        hits += at < found.size() && found[at].column <= p.column + SteadyReach;
    }
    return hits;
}

}  // namespace

const std::vector<SpectrumPeak>& SteadyPeakFinder::Find(const PeakInput& input, const std::vector<const xdata*>& earlier)
{
    // Copied, because the searches below reuse finder_ and its result list. The returned reference
    // holds only until the next call.
    shown_ = finder_.Find(input);
    const int n = input.columns ? std::min(input.n, static_cast<int>(input.columns->size())) : 0;
    if (shown_.empty() || earlier.empty() || n <= 0)
        return shown_;
    sum_.resize(U(n));
    for (int k = 0; k < n; ++k)
        sum_[U(k)] = (*input.columns)[U(k)][Max];
    int lines = 1;
    PeakInput other = input;
    for (const xdata* spectrum : earlier) {
        if (!spectrum || static_cast<int>(spectrum->size()) < n)
            continue;
        other.columns = spectrum;
        // With 5 peaks on show, 2 hits are too few (4 < 5) and 3 are enough.
        if (2 * Shown(shown_, finder_.Find(other)) < shown_.size())
            continue;
        ++lines;
        for (int k = 0; k < n; ++k)
            sum_[U(k)] += (*spectrum)[U(k)][Max];
    }
    // Copying the spectrum on show keeps its other channels; only Max is replaced.
    mean_ = *input.columns;
    for (int k = 0; k < n; ++k)
        mean_[U(k)][Max] = sum_[U(k)] / lines;
    other.columns = &mean_;
    return finder_.Find(other);
}

std::vector<const xdata*> EarlierSpectra(const xdata& shown, int n, const std::array<xdata, HistoryCount>& history,
                                         int count)
{
    std::vector<const xdata*> lines;
    if (n <= 0 || static_cast<int>(shown.size()) < n)
        return lines;
    // If history[2] is the first line equal to the spectrum on show, collecting starts at 3;
    // without a match it starts at 0.
    std::size_t from = 0;
    for (std::size_t k = 0; k < history.size(); ++k)
        if (static_cast<int>(history[k].size()) >= n && SameMax(history[k], shown, n)) {
            from = k + 1;
            break;
        }
    for (std::size_t k = from; k < history.size() && static_cast<int>(lines.size()) < count; ++k)
        if (static_cast<int>(history[k].size()) >= n && Filled(history[k], n))
            lines.push_back(&history[k]);
    return lines;
}

std::vector<SpectrumPeak> IdentificationPeaks()
{
    const PeakInput input = IdentificationPeakInput();
    SteadyPeakFinder finder;
    // One fewer than SteadyFrames, since the spectrum on show is itself part of the average.
    return finder.Find(input, EarlierSpectra(SpectrumColumns, input.n, HistoryLines, SteadyFrames - 1));
}

}  // namespace valmo
