#include "spectrumpeaks.h"

#include "shared/format.h"

#include <algorithm>
#include <cmath>

namespace valmo {

namespace {

// A Max value above this is a saturated column (as the graph's saturation marks).
constexpr double SaturatedAbove = 254.0;
// Samples of a line used for its fit: down to this share of its height, and
// at most this far from its top.
constexpr double FitFloor = 0.2;
constexpr int FitReach = 12;
constexpr double TopReach = 1.2;  // sigmas
// ... but at least this far for a lone line (two samples on each side: a
// fit to the top and its direct neighbours alone follows the noise of a
// weak line), and this far for a line fitted without its close neighbour.
constexpr double MinTopReach = 2.5;  // columns
constexpr double MinPairReach = 1.5;
// Rounds of fitting close neighbours without each other.
constexpr int NeighbourPasses = 6;
// Close neighbours are then fitted together, at most this many at a time.
constexpr int MaxTogether = 3;
constexpr int TogetherIterations = 30;
// The local baseline is the lowest Max sample within this many columns.
constexpr int BaselineReach = 16;
// Columns on each side where the baseline noise is measured.
constexpr int NoiseWindow = 10;
// The smallest noise a ratio divides by, in levels.
constexpr double NoiseFloor = 0.05;
// Fine mode: a peak must rise this many noise deviations (and at least one
// level) above its surroundings.
constexpr double FineNoiseFactor = 5.0;
constexpr double FwhmPerSigma = 2.3548200450309493;  // 2 sqrt(2 ln 2)
// A Gaussian's standard deviation relates the median absolute difference of
// neighbouring samples of pure noise by 1 / (0.6745 sqrt(2)).
constexpr double MadToSigma = 1.0483579;
// ... and their upper quartile by 1 / (1.1503 sqrt(2)).
constexpr double QuartileToSigma = 0.6147;

double PeakOf(const xdata& c, int i)
{
    return c[static_cast<std::size_t>(i)][Peak];
}

std::size_t U(int i)
{
    return static_cast<std::size_t>(i);
}

}  // namespace

double PeakScore(const xdata& c, int i)
{
    const double s = PeakOf(c, i - 2) + PeakOf(c, i - 1) + PeakOf(c, i + 1) + PeakOf(c, i + 2);
    const double q = s * 0.25;
    return PeakOf(c, i) * PeakOf(c, i) - q * q;
}

double InterpolatedNm(double column, const std::function<double(int)>& columnToNm)
{
    if (!columnToNm || !std::isfinite(column))
        return 0.0;
    const double base = std::floor(column);
    const int i = static_cast<int>(std::clamp(base, -1e9, 1e9));
    const double frac = column - base;
    const double a = columnToNm(i);
    if (frac == 0.0)
        return a;
    return a + frac * (columnToNm(i + 1) - a);
}

void PeakFinder::Reserve(int n)
{
    const std::size_t size = static_cast<std::size_t>(std::max(n, 0));
    max_.reserve(size);
    wave_.reserve(size);
    work_.reserve(std::max<std::size_t>(size, 2 * NoiseWindow + 2));
    candidates_.reserve(size / 2 + 2);
    fits_.reserve(size / 2 + 2);
    order_.reserve(size / 2 + 2);
    peaks_.reserve(size / 2 + 2);
}

double PeakFinder::Prominence(int index) const
{
    const int n = static_cast<int>(wave_.size());
    const double v = wave_[U(index)];
    double left = v;
    for (int k = index - 1; k >= 0 && wave_[U(k)] <= v; --k)
        left = std::min(left, wave_[U(k)]);
    double right = v;
    for (int k = index + 1; k < n && wave_[U(k)] <= v; ++k)
        right = std::min(right, wave_[U(k)]);
    return v - std::max(left, right);
}

// Weighted least squares of ln(y - baseline) = a + b x + c x^2 over the
// samples around the top; the parabola's vertex is the line's centre. With
// `skip` >= 0 the fitted lines of the candidates next to `skip` are taken
// away from the samples first.
PeakFinder::Fit PeakFinder::FitLine(const Candidate& c, double baseline, int skip, double reach) const
{
    const int n = static_cast<int>(max_.size());
    const int count = static_cast<int>(candidates_.size());
    const auto value = [&](int k) {
        double v = max_[U(k)];
        if (skip < 0)
            return v;
        for (int j : {skip - 1, skip + 1}) {
            if (j < 0 || j >= count || !fits_[U(j)].ok)
                continue;
            const Fit& f = fits_[U(j)];
            const double d = (k - f.centre) / f.sigma;
            if (std::abs(d) < 6.0)
                v -= f.amplitude * std::exp(-0.5 * d * d);
        }
        return v;
    };

    const bool saturatedTop = c.runStart <= c.runEnd;
    const int first = saturatedTop ? c.runStart : c.top;
    const int last = saturatedTop ? c.runEnd : c.top;
    const double height = max_[U(c.top)] - baseline;
    Fit fit;
    if (!(height > 0.0))
        return fit;
    const double floor = baseline + FitFloor * height;

    double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, t0 = 0, t1 = 0, t2 = 0;
    int used = 0;
    const auto add = [&](int k) {
        const double y = value(k) - baseline;
        if (!(y > 0.0))
            return;
        const double x = k - c.top;
        const double w = y * y;
        const double z = std::log(y);
        s0 += w;
        s1 += w * x;
        s2 += w * x * x;
        s3 += w * x * x * x;
        s4 += w * x * x * x * x;
        t0 += w * z;
        t1 += w * x * z;
        t2 += w * x * x * z;
        ++used;
    };
    if (!saturatedTop)
        add(c.top);
    // Outwards on each side while the samples fall and stay above the floor;
    // the direct neighbours of the top always count.
    for (int dir : {-1, 1}) {
        const int start = dir < 0 ? first : last;
        double previous = value(start);
        for (int k = start + dir; k >= 0 && k < n && std::abs(k - start) <= FitReach && std::abs(k - c.top) <= reach;
             k += dir) {
            const double v = value(k);
            if (k == start + dir && !saturatedTop) {
                if (v > previous)
                    break;
                add(k);
                previous = v;
                continue;
            }
            // A rise ends the line (a valley before a neighbour), except
            // for small wiggles of noise near its top.
            const double slack = v - baseline > 0.7 * height ? 0.05 * height : 0.0;
            if (v <= floor || v > previous + slack)
                break;
            if (max_[U(k)] <= SaturatedAbove)
                add(k);
            previous = v;
        }
    }
    if (used < 3)
        return fit;
    // Cramer's rule on the normal equations.
    const double det = s0 * (s2 * s4 - s3 * s3) - s1 * (s1 * s4 - s3 * s2) + s2 * (s1 * s3 - s2 * s2);
    if (!(std::abs(det) > 1e-300))
        return fit;
    const double a = (t0 * (s2 * s4 - s3 * s3) - s1 * (t1 * s4 - s3 * t2) + s2 * (t1 * s3 - s2 * t2)) / det;
    const double b = (s0 * (t1 * s4 - t2 * s3) - t0 * (s1 * s4 - s3 * s2) + s2 * (s1 * t2 - t1 * s2)) / det;
    const double q = (s0 * (s2 * t2 - s3 * t1) - s1 * (s1 * t2 - s2 * t1) + t0 * (s1 * s3 - s2 * s2)) / det;
    if (!(q < 0.0))
        return fit;
    const double offset = -b / (2.0 * q);
    const double centre = c.top + offset;
    if (!(centre >= first - 1.5 && centre <= last + 1.5))
        return fit;
    fit.ok = true;
    fit.centre = centre;
    fit.sigma = std::sqrt(-0.5 / q);
    fit.amplitude = std::exp(std::min(a - b * b / (4.0 * q), 700.0));
    return fit;
}

// Damped Gauss-Newton steps for a flat base plus the Gaussians of
// candidates first..last, on the Max samples from a little left of the
// first line to a little right of the last, starting from their fits. A
// line whose centre would move more than a column, or whose width or height
// leaves reason, keeps its fit.
void PeakFinder::FitTogether(int first, int last, double base)
{
    const int k = last - first + 1;
    const int np = 3 * k + 1;
    constexpr int MaxParams = 3 * MaxTogether + 1;
    std::array<double, MaxParams> p{};
    for (int i = 0; i < k; ++i) {
        const Fit& f = fits_[U(first + i)];
        p[U(3 * i)] = f.amplitude;
        p[U(3 * i + 1)] = f.centre;
        p[U(3 * i + 2)] = f.sigma;
    }
    p[U(np - 1)] = base;
    const int n = static_cast<int>(max_.size());
    const int from = std::max(0, static_cast<int>(std::floor(p[1] - 2.5 * p[2])));
    const int to = std::min(n - 1, static_cast<int>(std::ceil(p[U(3 * k - 2)] + 2.5 * p[U(3 * k - 1)])));
    if (to - from + 1 < np + 2)
        return;
    const auto cost = [&](const std::array<double, MaxParams>& q) {
        double sum = 0.0;
        for (int x = from; x <= to; ++x) {
            double model = q[U(np - 1)];
            for (int i = 0; i < k; ++i) {
                const double d = (x - q[U(3 * i + 1)]) / q[U(3 * i + 2)];
                model += q[U(3 * i)] * std::exp(-0.5 * d * d);
            }
            const double r = max_[U(x)] - model;
            sum += r * r;
        }
        return sum;
    };
    double lambda = 1e-3;
    double current = cost(p);
    std::array<std::array<double, MaxParams + 1>, MaxParams> m{};
    std::array<double, MaxParams> row{};
    for (int iteration = 0; iteration < TogetherIterations; ++iteration) {
        std::array<std::array<double, MaxParams>, MaxParams> jtj{};
        std::array<double, MaxParams> jtr{};
        for (int x = from; x <= to; ++x) {
            double model = p[U(np - 1)];
            for (int i = 0; i < k; ++i) {
                const double a = p[U(3 * i)], c = p[U(3 * i + 1)], w = p[U(3 * i + 2)];
                const double d = (x - c) / w;
                const double g = std::exp(-0.5 * d * d);
                model += a * g;
                row[U(3 * i)] = g;
                row[U(3 * i + 1)] = a * g * d / w;
                row[U(3 * i + 2)] = a * g * d * d / w;
            }
            row[U(np - 1)] = 1.0;
            const double r = max_[U(x)] - model;
            for (int a = 0; a < np; ++a) {
                jtr[U(a)] += row[U(a)] * r;
                for (int b = 0; b < np; ++b)
                    jtj[U(a)][U(b)] += row[U(a)] * row[U(b)];
            }
        }
        bool improved = false;
        for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
            for (int a = 0; a < np; ++a) {
                for (int b = 0; b < np; ++b)
                    m[U(a)][U(b)] = jtj[U(a)][U(b)] + (a == b ? lambda * (jtj[U(a)][U(a)] + 1e-9) : 0.0);
                m[U(a)][U(np)] = jtr[U(a)];
            }
            // Elimination with partial pivoting.
            bool singular = false;
            for (int col = 0; col < np && !singular; ++col) {
                int pivot = col;
                for (int r = col + 1; r < np; ++r)
                    if (std::abs(m[U(r)][U(col)]) > std::abs(m[U(pivot)][U(col)]))
                        pivot = r;
                if (!(std::abs(m[U(pivot)][U(col)]) > 1e-300)) {
                    singular = true;
                    break;
                }
                std::swap(m[U(col)], m[U(pivot)]);
                for (int r = 0; r < np; ++r) {
                    if (r == col)
                        continue;
                    const double f = m[U(r)][U(col)] / m[U(col)][U(col)];
                    for (int c = col; c <= np; ++c)
                        m[U(r)][U(c)] -= f * m[U(col)][U(c)];
                }
            }
            if (singular)
                return;
            std::array<double, MaxParams> trial = p;
            for (int a = 0; a < np; ++a)
                trial[U(a)] += m[U(a)][U(np)] / m[U(a)][U(a)];
            bool valid = true;
            for (int i = 0; i < k; ++i)
                valid = valid && trial[U(3 * i + 2)] > 0.3 && trial[U(3 * i + 2)] < 8.0;
            const double next = valid ? cost(trial) : current + 1.0;
            if (valid && next < current) {
                const bool done = current - next < 1e-10 * (current + 1e-12);
                p = trial;
                current = next;
                lambda = std::max(lambda * 0.3, 1e-7);
                improved = true;
                if (done)
                    iteration = TogetherIterations;
            } else {
                lambda *= 10.0;
            }
        }
        if (!improved)
            break;
    }
    for (int i = 0; i < k; ++i) {
        Fit& f = fits_[U(first + i)];
        const double a = p[U(3 * i)], c = p[U(3 * i + 1)], w = p[U(3 * i + 2)];
        if (std::isfinite(a) && std::isfinite(c) && std::isfinite(w) && a > 0.0 && std::abs(c - f.centre) <= 1.0 &&
            w > 0.3 && w < 8.0) {
            f.centre = c;
            f.sigma = w;
            f.amplitude = a;
        }
    }
}

const std::vector<SpectrumPeak>& PeakFinder::Find(const PeakInput& in)
{
    peaks_.clear();
    candidates_.clear();
    fits_.clear();
    if (!in.columns)
        return peaks_;
    const xdata& cols = *in.columns;
    const int n = std::min(in.n, static_cast<int>(cols.size()));
    if (n < 5)
        return peaks_;
    Reserve(n);
    const bool fine = in.settings.Fine;
    max_.resize(U(n));
    wave_.resize(U(n));
    for (int k = 0; k < n; ++k) {
        max_[U(k)] = cols[U(k)][Max];
        wave_[U(k)] = fine ? max_[U(k)] : cols[U(k)][Peak];
    }

    // The saturated run around column k: [start, end], or start > end.
    const auto runAround = [&](int k, int& start, int& end) {
        start = 1;
        end = 0;
        if (!(max_[U(k)] > SaturatedAbove))
            return;
        start = end = k;
        while (start > 0 && max_[U(start - 1)] > SaturatedAbove)
            --start;
        while (end < n - 1 && max_[U(end + 1)] > SaturatedAbove)
            ++end;
    };

    // Candidates on the detection wave.
    for (int i = 2; i <= n - 3; ++i) {
        const double v = wave_[U(i)];
        // Two equal columns on top (a line halfway between them) count as
        // one peak on the left one; wider plateaus never do.
        const int j = i + 1 < n - 2 && wave_[U(i + 1)] == v ? i + 1 : i;
        const auto below = [&](int k) { return k < 0 || k >= n || wave_[U(k)] < v; };
        bool peak;
        if (fine)
            peak = below(i - 1) && below(j + 1);
        else
            peak = below(i - 2) && below(i - 1) && below(j + 1) && below(j + 2) && PeakScore(cols, i) > 5.0;
        if (!peak)
            continue;
        Candidate c;
        c.index = i;
        c.top = i;
        if (!fine)
            for (int k = i - 2; k <= i + 2; ++k)
                if (max_[U(k)] > max_[U(c.top)])
                    c.top = k;
        runAround(c.top, c.runStart, c.runEnd);
        if (c.runStart <= c.runEnd)
            c.top = (c.runStart + c.runEnd) / 2;
        if (!candidates_.empty()) {
            const Candidate& last = candidates_.back();
            if (last.top == c.top || (c.runStart <= c.runEnd && last.runStart == c.runStart))
                continue;
        }
        candidates_.push_back(c);
    }
    // Every saturated run is one peak, found by the wave or not.
    bool added = false;
    for (int k = 0; k < n; ++k) {
        if (!(max_[U(k)] > SaturatedAbove))
            continue;
        Candidate c;
        runAround(k, c.runStart, c.runEnd);
        k = c.runEnd;
        c.top = c.index = (c.runStart + c.runEnd) / 2;
        if (c.top < 2 || c.top > n - 3)
            continue;
        const bool known = std::any_of(candidates_.begin(), candidates_.end(),
                                       [&](const Candidate& o) { return o.runStart == c.runStart; });
        if (!known) {
            candidates_.push_back(c);
            added = true;
        }
    }
    if (added)
        std::sort(candidates_.begin(), candidates_.end(),
                  [](const Candidate& a, const Candidate& b) { return a.top < b.top; });

    // Prominence on the detection wave; fine mode also asks the wave's noise.
    double minProminence = std::max(0.0, in.settings.MinProminence) * 2.55;
    if (fine && n > 2) {
        work_.resize(U(n - 1));
        for (int k = 0; k + 1 < n; ++k)
            work_[U(k)] = std::abs(max_[U(k + 1)] - max_[U(k)]);
        // The upper quartile of the differences, which the lines (a small
        // part of the columns) hardly move and the rounding hardly hides.
        const auto quartile = work_.begin() + 3 * (n - 1) / 4;
        std::nth_element(work_.begin(), quartile, work_.end());
        minProminence = std::max({minProminence, FineNoiseFactor * *quartile * QuartileToSigma, 1.0});
    }

    // Baselines and the first fits.
    order_.clear();
    std::size_t kept = 0;
    for (std::size_t j = 0; j < candidates_.size(); ++j) {
        const Candidate c = candidates_[j];
        // Measured only when a limit asks for it (a tall peak's search may
        // run over the whole spectrum).
        const double prominence = minProminence > 0.0 ? Prominence(c.index) : 0.0;
        if (prominence < minProminence)
            continue;
        candidates_[kept++] = c;
        SpectrumPeak p;
        p.prominence = prominence;
        p.top = c.top;
        p.saturated = c.runStart <= c.runEnd;
        double left = max_[U(c.top)];
        double right = left;
        for (int k = std::max(0, c.top - BaselineReach); k < c.top; ++k)
            left = std::min(left, max_[U(k)]);
        for (int k = c.top + 1; k <= std::min(n - 1, c.top + BaselineReach); ++k)
            right = std::min(right, max_[U(k)]);
        p.baseline = std::min(left, right);
        peaks_.push_back(p);
    }
    candidates_.resize(kept);
    const int count = static_cast<int>(candidates_.size());
    // Further fits keep to the top (within 1.2 sigma of the last), so a line
    // on a broader band is placed by its own top, not by the blend.
    for (int j = 0; j < count; ++j) {
        Fit f = FitLine(candidates_[U(j)], peaks_[U(j)].baseline, -1, FitReach);
        // Narrowed while the width keeps shrinking (a blend), at most thrice.
        double reach = FitReach;
        for (int round = 0; round < 3 && f.ok && !peaks_[U(j)].saturated; ++round) {
            const double next = std::max(MinTopReach, TopReach * f.sigma);
            if (next >= reach)
                break;
            reach = next;
            const Fit top = FitLine(candidates_[U(j)], peaks_[U(j)].baseline, -1, reach);
            if (!top.ok)
                break;
            f = top;
        }
        fits_.push_back(f);
    }
    // Close neighbours again, each without the other's line.
    for (int pass = 0; pass < NeighbourPasses; ++pass) {
        for (int j = 0; j < count; ++j) {
            const Fit& f = fits_[U(j)];
            bool close = false;
            for (int o : {j - 1, j + 1})
                if (o >= 0 && o < count && f.ok && fits_[U(o)].ok &&
                    std::abs(fits_[U(o)].centre - f.centre) < 4.0 * (f.sigma + fits_[U(o)].sigma))
                    close = true;
            if (close) {
                const Fit again = FitLine(candidates_[U(j)], peaks_[U(j)].baseline, j,
                                          peaks_[U(j)].saturated ? FitReach : std::max(MinPairReach, TopReach * f.sigma));
                if (again.ok)
                    fits_[U(j)] = again;
            }
        }
    }

    // Runs of close neighbours once more, fitted together: taking each
    // other's fitted line away leaves a weak pair pulled together.
    for (int j = 0; j < count;) {
        int e = j;
        while (e + 1 < count && e + 1 - j < MaxTogether && fits_[U(e)].ok && fits_[U(e + 1)].ok &&
               !peaks_[U(e)].saturated && !peaks_[U(e + 1)].saturated &&
               std::abs(fits_[U(e + 1)].centre - fits_[U(e)].centre) < 4.0 * (fits_[U(e)].sigma + fits_[U(e + 1)].sigma))
            ++e;
        if (e > j) {
            double base = peaks_[U(j)].baseline;
            for (int i = j + 1; i <= e; ++i)
                base = std::min(base, peaks_[U(i)].baseline);
            FitTogether(j, e, base);
        }
        j = e + 1;
    }

    // Position and measures.
    for (int j = 0; j < count; ++j) {
        const Candidate& c = candidates_[U(j)];
        const Fit& f = fits_[U(j)];
        SpectrumPeak& p = peaks_[U(j)];
        const double top = max_[U(c.top)];
        const double b = p.baseline;
        const double half = b + 0.5 * (top - b);
        // Half-maximum crossings on the Max wave, as a fallback.
        const int first = p.saturated ? c.runStart : c.top;
        const int last = p.saturated ? c.runEnd : c.top;
        double xl = -1.0, xr = -1.0;
        for (int k = first; k > 0 && first - k <= FitReach; --k)
            if (max_[U(k - 1)] <= half) {
                xl = k - (max_[U(k)] - half) / std::max(max_[U(k)] - max_[U(k - 1)], 1e-12);
                break;
            }
        for (int k = last; k < n - 1 && k - last <= FitReach; ++k)
            if (max_[U(k + 1)] <= half) {
                xr = k + (max_[U(k)] - half) / std::max(max_[U(k)] - max_[U(k + 1)], 1e-12);
                break;
            }
        if (f.ok) {
            p.column = f.centre;
            p.fwhmColumns = FwhmPerSigma * f.sigma;
        } else {
            if (p.saturated) {
                p.column = xl >= 0 && xr >= 0 ? 0.5 * (xl + xr) : 0.5 * (c.runStart + c.runEnd);
            } else {
                const double l = max_[U(c.top - 1)], m = top, r = max_[U(c.top + 1)];
                const double d = l - 2.0 * m + r;
                p.column = c.top + (d < 0.0 ? std::clamp(0.5 * (l - r) / d, -0.5, 0.5) : 0.0);
            }
            if (xl >= 0 && xr >= 0)
                p.fwhmColumns = xr - xl;
            else if (xl >= 0)
                p.fwhmColumns = 2.0 * (p.column - xl);
            else if (xr >= 0)
                p.fwhmColumns = 2.0 * (xr - p.column);
            p.fwhmColumns = std::max(p.fwhmColumns, 0.0);
        }
        p.height = top - b;
        if (f.ok && !p.saturated)
            p.height = std::min(f.amplitude, 1.5 * (top - b));

        // Noise: the measured noise row of the top's channel, or the spread
        // of the baseline just outside the line.
        if (in.noiseSubtracted) {
            const TSpectrumColumn& e = cols[U(c.top)];
            int channel = Green;
            if (e[Blue] > e[channel])
                channel = Blue;
            if (e[Red] > e[channel])
                channel = Red;
            p.noise = in.noiseRow[channel];
        } else {
            const int reach = static_cast<int>(std::ceil(1.5 * p.fwhmColumns)) + 2;
            work_.clear();
            for (int k = std::max(1, first - reach - NoiseWindow); k <= first - reach && k < n; ++k)
                work_.push_back(std::abs(max_[U(k)] - max_[U(k - 1)]));
            for (int k = last + reach + 1; k <= std::min(n - 1, last + reach + NoiseWindow); ++k)
                if (k >= 1)
                    work_.push_back(std::abs(max_[U(k)] - max_[U(k - 1)]));
            if (!work_.empty()) {
                const auto mid = work_.begin() + static_cast<std::ptrdiff_t>(work_.size() / 2);
                std::nth_element(work_.begin(), mid, work_.end());
                p.noise = *mid * MadToSigma;
            }
        }
        p.noise = std::max(p.noise, NoiseFloor);
        p.snr = p.height / p.noise;
        p.nm = InterpolatedNm(p.column, in.columnToNm);
        const double h = 0.5 * p.fwhmColumns;
        p.fwhmNm = std::abs(InterpolatedNm(p.column + h, in.columnToNm) - InterpolatedNm(p.column - h, in.columnToNm));
    }

    // Minimum separation: the higher of two close peaks stays.
    const int separation = in.settings.MinSeparation;
    if (separation > 0 && count > 1) {
        order_.resize(U(count));
        for (int j = 0; j < count; ++j)
            order_[U(j)] = j;
        std::sort(order_.begin(), order_.end(), [this](int a, int b) {
            return peaks_[U(a)].height > peaks_[U(b)].height ||
                   (peaks_[U(a)].height == peaks_[U(b)].height && a < b);
        });
        // work_ marks the peaks that stay.
        work_.assign(U(count), 0.0);
        for (int a : order_) {
            bool clear = true;
            for (int b = 0; b < count && clear; ++b)
                if (work_[U(b)] != 0.0 && std::abs(peaks_[U(a)].column - peaks_[U(b)].column) < separation)
                    clear = false;
            if (clear)
                work_[U(a)] = 1.0;
        }
        std::size_t out = 0;
        for (int j = 0; j < count; ++j)
            if (work_[U(j)] != 0.0)
                peaks_[out++] = peaks_[U(j)];
        peaks_.resize(out);
    }
    std::sort(peaks_.begin(), peaks_.end(),
              [](const SpectrumPeak& a, const SpectrumPeak& b) { return a.column < b.column; });
    return peaks_;
}

std::vector<SpectrumPeak> FindSpectrumPeaks(const PeakInput& input)
{
    PeakFinder finder;
    return finder.Find(input);
}

PeakInput CurrentPeakInput()
{
    PeakInput in;
    in.columns = &SpectrumColumns;
    in.n = StripWidth;
    in.settings = PeakSettings;
    const bool calibrated = IsChecked(Menus.usecalcumn);
    in.columnToNm = [calibrated](int column) { return ColumnToNm(column, calibrated); };
    in.noiseSubtracted = DetectNoise;
    in.noiseRow[Blue] = NoiseBlue;
    in.noiseRow[Green] = NoiseGreen;
    in.noiseRow[Red] = NoiseRed;
    return in;
}

std::vector<SpectrumPeak> CurrentSpectrumPeaks()
{
    return FindSpectrumPeaks(CurrentPeakInput());
}

PeakInput IdentificationPeakInput()
{
    PeakInput in = CurrentPeakInput();
    in.settings.Fine = true;
    return in;
}

int PeakNear(const std::vector<SpectrumPeak>& peaks, double column, double reach)
{
    int best = -1;
    double bestDistance = reach;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const double d = std::abs(peaks[i].column - column);
        if (d <= bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

std::string PeaksCsv(const std::vector<SpectrumPeak>& peaks)
{
    std::string text = "nm,column,fwhm_nm,height,snr,saturated\n";
    for (const SpectrumPeak& p : peaks)
        text += FormatStd("%.3f,%.3f,%.3f,%.2f,%.1f,%d\n",
                          {p.nm, p.column, p.fwhmNm, p.height, p.snr, p.saturated ? 1 : 0});
    return text;
}

const std::array<const char*, PeakTableColumns>& PeakTableTitles()
{
    static const std::array<const char*, PeakTableColumns> titles = {"nm", "Column", "FWHM nm", "Height", "S/N",
                                                                      "Saturated"};
    return titles;
}

std::array<std::string, PeakTableColumns> PeakRowTexts(const SpectrumPeak& p)
{
    return {FormatFixed(p.nm, 2), FormatFixed(p.column, 2), FormatFixed(p.fwhmNm, 2), FormatFixed(p.height, 1),
            FormatFixed(p.snr, 1), p.saturated ? "yes" : ""};
}

double PeakSortValue(const SpectrumPeak& p, int column)
{
    switch (column) {
    case 0: return p.nm;
    case 1: return p.column;
    case 2: return p.fwhmNm;
    case 3: return p.height;
    case 4: return p.snr;
    case 5: return p.saturated ? 1.0 : 0.0;
    default: return 0.0;
    }
}

}  // namespace valmo
