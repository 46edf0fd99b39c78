/*
 * Reduces spectra to a bounded time series and gives its plot extent and CSV text. BandColumns
 * picks columns, BandMean reduces them to one value, and SeriesRecorder::Offer passes a value on
 * to SeriesStore::Add when the interval has run out. Add gathers stride_ samples into a point;
 * when the store is full, Halve merges pairs and doubles the stride, so a longer run costs time
 * resolution instead of memory. NaN stands for a missing value throughout.
 */
#include "series.h"

#include "shared/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valmo {

namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// A gap next to a value takes that value; NaN remains only when both are gaps.
double MeanOf(double a, double b)
{
    if (std::isnan(a))
        return b;
    if (std::isnan(b))
        return a;
    return (a + b) * 0.5;
}

}  // namespace

// Rounded up to an even number of at least 2, so that Halve leaves no odd point over: 5 becomes 6,
// 0 becomes 2.
SeriesStore::SeriesStore(std::size_t capacity) : capacity_(std::max<std::size_t>(2, capacity + capacity % 2)) {}

void SeriesStore::Clear()
{
    points_.clear();
    points_.shrink_to_fit();
    stride_ = 1;
    samples_ = 0;
    pending_ = 0;
    pendingSeconds_ = pendingSum_ = 0.0;
    pendingValues_ = 0;
}

void SeriesStore::Add(double seconds, double value)
{
    ++samples_;
    ++pending_;
    pendingSeconds_ += seconds;
    if (!std::isnan(value)) {
        pendingSum_ += value;
        ++pendingValues_;
    }
    if (pending_ < stride_)
        return;
    if (points_.size() == points_.capacity())
        points_.reserve(std::min(capacity_, std::max<std::size_t>(1024, points_.capacity() * 2)));
    points_.push_back({pendingSeconds_ / static_cast<double>(pending_),
                       pendingValues_ > 0 ? pendingSum_ / static_cast<double>(pendingValues_) : NoValue});
    pending_ = 0;
    pendingSeconds_ = pendingSum_ = 0.0;
    pendingValues_ = 0;
    // Runs only when the pending sums have just been cleared, so the new stride never applies to a
    // half-collected point.
    if (points_.size() >= capacity_)
        Halve();
}

void SeriesStore::Halve()
{
    // With capacity 4, samples at 0, 1, 2 and 3 s become points at 0.5 and 2.5 s, and the next
    // point waits for two samples. This works in place because writing index i never reaches a
    // pair that is still to be read.
    const std::size_t half = points_.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        const SeriesPoint& a = points_[2 * i];
        const SeriesPoint& b = points_[2 * i + 1];
        points_[i] = {(a.seconds + b.seconds) * 0.5, MeanOf(a.value, b.value)};
    }
    points_.resize(half);
    stride_ *= 2;
}

void SeriesRecorder::Start(std::uint64_t nowMs)
{
    store_.Clear();
    running_ = true;
    sampled_ = false;
    startMs_ = nowMs;
}

bool SeriesRecorder::Due(std::uint64_t nowMs) const
{
    // Times are unsigned, so a reading before the start would wrap to a huge difference.
    if (!running_ || nowMs < startMs_)
        return false;
    return !sampled_ || nowMs - lastMs_ >= SeriesIntervalMs;
}

bool SeriesRecorder::Offer(std::uint64_t nowMs, double value)
{
    if (!Due(nowMs))
        return false;
    sampled_ = true;
    // Counted from the stored sample, not from a fixed grid: with offers at 0, 130 and 229 ms the
    // first two are stored, and the next is due at 230.
    lastMs_ = nowMs;
    store_.Add(static_cast<double>(nowMs - startMs_) * 0.001, value);
    return true;
}

std::vector<int> BandColumns(const std::function<double(int)>& nm, int columns, double centre, double width)
{
    std::vector<int> band;
    if (columns < 1 || !nm)
        return band;
    const double half = std::max(width, 0.0) * 0.5;
    int nearest = 0;
    double nearestDistance = std::numeric_limits<double>::infinity();
    for (int k = 0; k < columns; ++k) {
        const double distance = std::abs(nm(k) - centre);
        if (distance <= half)
            band.push_back(k);
        // Strictly less, so of two equally near columns the lower one wins.
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = k;
        }
    }
    if (band.empty())
        band.push_back(nearest);
    return band;
}

double BandMean(const std::vector<int>& columns, const std::function<double(int)>& value)
{
    double sum = 0.0;
    int count = 0;
    for (int k : columns) {
        const double v = value(k);
        if (!std::isnan(v)) {
            sum += v;
            ++count;
        }
    }
    return count > 0 ? sum / count : NoValue;
}

ColumnValue IntensityValue()
{
    return [](const xdata& live, int column) {
        return column >= 0 && static_cast<std::size_t>(column) < live.size()
                   ? live[static_cast<std::size_t>(column)][Mean]
                   : NoValue;
    };
}

SeriesBounds BoundsOf(const std::vector<SeriesPoint>& points)
{
    SeriesBounds b;
    if (points.empty())
        return b;
    b.t0 = points.front().seconds;
    b.t1 = std::max(points.back().seconds, b.t0 + 1.0);
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const SeriesPoint& p : points)
        if (std::isfinite(p.value)) {
            lo = std::min(lo, p.value);
            hi = std::max(hi, p.value);
        }
    if (lo > hi)
        return b;
    // Values from 10 to 30 give 9 to 31; a constant 5 gives 4 to 6, so a flat series still has a
    // span to scale by.
    const double pad = hi > lo ? (hi - lo) * 0.05 : 1.0;
    b.v0 = lo - pad;
    b.v1 = hi + pad;
    return b;
}

QByteArray SeriesCsv(const std::vector<SeriesPoint>& points)
{
    std::string text = "seconds,value\n";
    for (const SeriesPoint& p : points) {
        text += FormatFixed(p.seconds, 3);
        text += ',';
        // Infinite values are left empty as well as NaN.
        if (std::isfinite(p.value))
            text += FormatFixed(p.value, 5);
        text += '\n';
    }
    return QByteArray::fromStdString(text);
}

}  // namespace valmo
