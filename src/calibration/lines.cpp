/*
 * Holds the reference lines of calibration lamps and pairs measured peaks with them.
 * MatchLampLines maps peaks through the current scale, searches for the straight correction that
 * brings most of them near known lines, then alternates between assigning peaks and fitting a
 * polynomial with shrinking tolerances. Finally it discards matches that disagree with the rest.
 * Nearest and Assign do the pairing and need the wavelengths sorted. LampLines supplies one lamp's
 * table, while KnownLines merges all tables for lookups such as LinesNear.
 */
#include "calibration/lines.h"

#include "calibration/fit.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valmo {

namespace {

// Mercury lines (air wavelengths) with the terbium and europium phosphor
// peaks of a compact fluorescent lamp; heights as such a lamp usually shows
// them through a webcam.
const std::vector<KnownLine> FluorescentLines{
    {404.6565, "Hg I", 0.35}, {407.7837, "Hg I", 0.08}, {435.8335, "Hg I", 0.80}, {487.7, "Tb", 0.35},
    {542.4, "Tb", 0.30},      {544.7, "Tb", 0.25},      {546.0750, "Hg I", 1.00}, {576.9610, "Hg I", 0.15},
    {579.0670, "Hg I", 0.18}, {611.6, "Eu", 0.90},
};

const std::vector<KnownLine> NeonLines{
    {533.0778, "Ne I", 0.10}, {540.0562, "Ne I", 0.20}, {585.2488, "Ne I", 0.80}, {588.1895, "Ne I", 0.35},
    {594.4834, "Ne I", 0.40}, {597.5534, "Ne I", 0.15}, {602.9997, "Ne I", 0.20}, {607.4338, "Ne I", 0.35},
    {609.6163, "Ne I", 0.40}, {614.3063, "Ne I", 0.55}, {616.3594, "Ne I", 0.25}, {621.7281, "Ne I", 0.20},
    {626.6495, "Ne I", 0.35}, {630.4789, "Ne I", 0.20}, {633.4428, "Ne I", 0.45}, {638.2992, "Ne I", 0.50},
    {640.2248, "Ne I", 1.00}, {650.6528, "Ne I", 0.50}, {653.2882, "Ne I", 0.20}, {659.8953, "Ne I", 0.30},
    {667.8276, "Ne I", 0.30}, {671.7043, "Ne I", 0.25}, {692.9467, "Ne I", 0.35}, {703.2413, "Ne I", 0.45},
    {717.3938, "Ne I", 0.10}, {724.5167, "Ne I", 0.20},
};

const std::vector<KnownLine> ArgonLines{
    {415.8590, "Ar I", 0.10}, {419.8317, "Ar I", 0.06}, {420.0674, "Ar I", 0.08}, {425.9362, "Ar I", 0.06},
    {427.2169, "Ar I", 0.05}, {430.0101, "Ar I", 0.05}, {433.3561, "Ar I", 0.04}, {451.0733, "Ar I", 0.03},
    {560.6733, "Ar I", 0.03}, {603.2127, "Ar I", 0.04}, {696.5431, "Ar I", 0.50}, {706.7218, "Ar I", 0.45},
    {714.7042, "Ar I", 0.15}, {727.2936, "Ar I", 0.25}, {738.3980, "Ar I", 0.45}, {750.3869, "Ar I", 0.80},
    {751.4652, "Ar I", 0.60}, {763.5106, "Ar I", 1.00}, {772.3761, "Ar I", 0.50}, {794.8176, "Ar I", 0.45},
    {800.6157, "Ar I", 0.50}, {801.4786, "Ar I", 0.50}, {810.3693, "Ar I", 0.70}, {811.5311, "Ar I", 0.90},
    {826.4522, "Ar I", 0.45}, {840.8210, "Ar I", 0.40}, {842.4648, "Ar I", 0.50},
};

// Reached only through KnownLines; LampLines returns none of these for a lamp.
const std::vector<KnownLine> OtherLines{
    {405.0, "laser", 1.0},   {486.13, "H-beta", 1.0},  {532.0, "laser", 1.0},    {588.995, "Na D2", 1.0},
    {589.592, "Na D1", 1.0}, {650.0, "laser", 1.0},    {656.28, "H-alpha", 1.0},
};

// Index of the line nearest to nm in a list sorted by wavelength.
std::size_t Nearest(const std::vector<double>& sorted, double nm)
{
    // The list must not be empty. For 420 between 404.66 and 435.83 the distances are 15.34 and
    // 15.83, so the lower line is chosen; a tie also goes to the lower one.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), nm);
    if (it == sorted.begin())
        return 0;
    if (it == sorted.end())
        return sorted.size() - 1;
    const std::size_t hi = static_cast<std::size_t>(it - sorted.begin());
    return (nm - sorted[hi - 1] <= sorted[hi] - nm) ? hi - 1 : hi;
}

struct Peak {
    double column;
    double height;
    // Wavelength the caller's scale gives for the column; the search corrects this value, while
    // the later fits go back to the column.
    double u;  // on the current scale
};

// Each peak to its nearest line within tol; a line keeps its nearest peak.
std::vector<LineMatch> Assign(const std::vector<Peak>& peaks, const std::vector<double>& lines,
                              const std::function<double(const Peak&)>& predict, double tol)
{
    std::vector<int> owner(lines.size(), -1);
    std::vector<double> distance(lines.size(), std::numeric_limits<double>::infinity());
    for (std::size_t k = 0; k < peaks.size(); ++k) {
        const double nm = predict(peaks[k]);
        const std::size_t at = Nearest(lines, nm);
        const double d = std::fabs(lines[at] - nm);
        // With equal distances the earlier peak stays, which is the stronger one because the
        // caller sorts by height. A peak that loses its line is not offered another.
        if (d <= tol && d < distance[at]) {
            distance[at] = d;
            owner[at] = static_cast<int>(k);
        }
    }
    std::vector<LineMatch> matches;
    // Walking the lines in order returns the matches sorted by wavelength, which the removal of
    // bad matches relies on to know the end points.
    for (std::size_t l = 0; l < lines.size(); ++l)
        if (owner[l] >= 0) {
            const Peak& p = peaks[static_cast<std::size_t>(owner[l])];
            matches.push_back({lines[l], p.column, p.height});
        }
    return matches;
}

}  // namespace

const std::vector<KnownLine>& LampLines(Lamp lamp)
{
    switch (lamp) {
    case Lamp::Neon:
        return NeonLines;
    case Lamp::Argon:
        return ArgonLines;
    // Fluorescent leaves the switch and shares the return below with values outside the
    // enumeration.
    case Lamp::Fluorescent:
        break;
    }
    return FluorescentLines;
}

const char* LampName(Lamp lamp)
{
    switch (lamp) {
    case Lamp::Neon:
        return "Neon";
    case Lamp::Argon:
        return "Argon";
    case Lamp::Fluorescent:
        break;
    }
    return "Compact fluorescent / mercury";
}

const std::vector<KnownLine>& KnownLines()
{
    // Built once, on the first call, and the returned reference stays valid afterwards. That call
    // has to come after this file's tables are constructed, so not from a static initialiser
    // elsewhere.
    static const std::vector<KnownLine> all = [] {
        std::vector<KnownLine> lines;
        for (const auto* list : {&FluorescentLines, &NeonLines, &ArgonLines, &OtherLines})
            lines.insert(lines.end(), list->begin(), list->end());
        std::stable_sort(lines.begin(), lines.end(), [](const KnownLine& a, const KnownLine& b) { return a.nm < b.nm; });
        return lines;
    }();
    return all;
}

std::vector<KnownLine> LinesNear(double nm, double within)
{
    std::vector<KnownLine> near;
    for (const KnownLine& line : KnownLines())
        if (std::fabs(line.nm - nm) <= within)
            near.push_back(line);
    // Nearest first; lines equally far away keep their wavelength order. For 589 within 1 nm the
    // result is Na D2, Na D1, then the neon line at 588.1895.
    std::stable_sort(near.begin(), near.end(), [nm](const KnownLine& a, const KnownLine& b) {
        return std::fabs(a.nm - nm) < std::fabs(b.nm - nm);
    });
    return near;
}

std::vector<LineMatch> MatchLampLines(const std::vector<PeakPosition>& input,
                                      const std::function<double(double)>& scale,
                                      const std::vector<KnownLine>& known, const MatchOptions& options)
{
    std::vector<Peak> peaks;
    for (const PeakPosition& p : input) {
        const double u = scale(p.column);
        // Values that are not finite would upset the comparisons and sums below, so such peaks are
        // left out.
        if (std::isfinite(u) && std::isfinite(p.column))
            peaks.push_back({p.column, p.height, u});
    }
    std::vector<double> lines;
    for (const KnownLine& l : known)
        lines.push_back(l.nm);
    std::sort(lines.begin(), lines.end());
    // A straight correction has two unknowns, so two peaks and two lines are the least that can
    // define it.
    if (peaks.size() < 2 || lines.size() < 2)
        return {};

    // The strongest peaks carry the search; weak ones only count.
    std::stable_sort(peaks.begin(), peaks.end(), [](const Peak& a, const Peak& b) { return a.height > b.height; });
    if (peaks.size() > 40)
        peaks.resize(40);
    // The search grows with the square of the leaders, so only 16 propose corrections while up to
    // 40 peaks vote on them.
    const std::size_t leaders = std::min<std::size_t>(peaks.size(), 16);
    double uLow = peaks[0].u, uHigh = peaks[0].u;
    for (const Peak& p : peaks) {
        uLow = std::min(uLow, p.u);
        uHigh = std::max(uHigh, p.u);
    }
    const double uMid = 0.5 * (uLow + uHigh);

    // Every pair of leading peaks on every pair of lines proposes a
    // straight correction nm = a + b * u of the current scale; the one that
    // puts most peaks near lines wins.
    constexpr double searchTol = 3.0;
    const double bLow = 1.0 / (1.0 + options.maxDispersionError);
    // The cap of 0.9 keeps the divisor at 0.1 or more, so the slope limit stays positive and
    // finite. An error of 0.25 allows slopes from 0.8 to 1.33.
    const double bHigh = 1.0 / (1.0 - std::min(options.maxDispersionError, 0.9));
    double bestScore = 0.0;
    double bestA = 0.0, bestB = 1.0;
    std::vector<double> weight(lines.size());
    for (std::size_t i = 0; i < leaders; ++i) {
        for (std::size_t j = 0; j < leaders; ++j) {
            const double du = peaks[j].u - peaks[i].u;
            // Skipping negative differences means a pair is tried in one order only, and the lower
            // limit avoids dividing by almost nothing.
            if (i == j || du < 1e-6)
                continue;
            for (std::size_t a = 0; a + 1 < lines.size(); ++a) {
                for (std::size_t b = a + 1; b < lines.size(); ++b) {
                    const double slope = (lines[b] - lines[a]) / du;
                    // The lines ascend, so the slope grows with b: too small means try the next
                    // line, too large means no later one can fit.
                    if (slope < bLow)
                        continue;
                    if (slope > bHigh)
                        break;
                    const double offset = lines[a] - slope * peaks[i].u;
                    // The shift is measured in the middle of the peaks, because the offset alone
                    // refers to u = 0. Slope 1.1 with offset -55 moves a middle of 550 nm by
                    // nothing.
                    if (std::fabs(offset + slope * uMid - uMid) > options.maxOffsetNm)
                        continue;
                    std::fill(weight.begin(), weight.end(), 0.0);
                    for (const Peak& p : peaks) {
                        const double nm = offset + slope * p.u;
                        const std::size_t at = Nearest(lines, nm);
                        const double e = (lines[at] - nm) / searchTol;
                        if (std::fabs(e) < 1.0)
                            weight[at] = std::max(weight[at], 1.0 - e * e);
                    }
                    double score = 0.0;
                    for (double w : weight)
                        score += w;
                    // Only a better score replaces the candidate, so among equals the first found
                    // stays, and the strongest peaks are tried first.
                    if (score > bestScore) {
                        bestScore = score;
                        bestA = offset;
                        bestB = slope;
                    }
                }
            }
        }
    }
    // Still zero when no pair passed the slope and offset limits.
    if (bestScore <= 0.0)
        return {};

    // Refine: fit the matched peaks and match again, tighter each round.
    std::function<double(const Peak&)> predict = [bestA, bestB](const Peak& p) { return bestA + bestB * p.u; };
    std::vector<LineMatch> matches;
    // The final tolerance is used twice, so that the last assignment is made with a fit that
    // already rests on closely matched peaks.
    for (double tol : {searchTol, 2.0, 1.2, options.finalToleranceNm, options.finalToleranceNm}) {
        matches = Assign(peaks, lines, predict, tol);
        if (matches.size() < 2)
            return {};
        std::vector<CalPoint> points;
        for (const LineMatch& m : matches)
            points.push_back({m.column, m.nm});
        const int n = static_cast<int>(points.size());
        // The degree leaves at least one point to spare from three matches up: 3 needs four points
        // but waits for six, and 2 needs three but waits for four.
        const int degree = n >= 6 ? 3 : (n >= 4 ? 2 : 1);
        const std::optional<Polynomial> fit = FitPolynomial(points, degree);
        if (!fit)
            return {};
        // The polynomial is copied into the lambda because fit ends with this round while predict
        // is used in the next.
        predict = [poly = *fit](const Peak& p) { return poly(p.column); };
    }
    // A blend that hides one line of a close pair sits between both: drop
    // matches far off the fit of the others, one at a time.
    while (matches.size() >= 5) {
        std::size_t worst = 0;
        double worstOff = 0.0, othersSum = 0.0;
        // Only between other matches: an end point judged by the others is
        // an extrapolation.
        for (std::size_t drop = 1; drop + 1 < matches.size(); ++drop) {
            std::vector<CalPoint> points;
            for (std::size_t i = 0; i < matches.size(); ++i)
                if (i != drop)
                    points.push_back({matches[i].column, matches[i].nm});
            const int degree = points.size() >= 6 ? 3 : 2;
            const auto report = FitWithResiduals(points, degree);
            if (!report)
                return matches;
            // The match is judged by a fit made without it; included, it would pull the curve
            // towards itself and hide its error.
            const double off = std::fabs((report->polynomial)(matches[drop].column) - matches[drop].nm);
            if (off > worstOff) {
                worstOff = off;
                worst = drop;
                othersSum = report->rms;
            }
        }
        // The 0.45 nm floor keeps a very close fit from rejecting good lines: an RMS of 0.05 would
        // allow just 0.2 nm. At an RMS of 0.2 the limit rises to 0.8.
        if (worstOff <= std::max(0.45, 4.0 * othersSum))
            break;
        // Only the worst goes, then all fits are made again, since one bad match also distorts the
        // verdict on its neighbours.
        matches.erase(matches.begin() + static_cast<std::ptrdiff_t>(worst));
    }
    return matches;
}

}  // namespace valmo
