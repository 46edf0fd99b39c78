#pragma once
// A time series of one value of the live spectrum: the band around a
// wavelength, sampled at most ten times a second, kept in a store of fixed
// capacity, and written as "seconds,value" text. Plain data, no widgets.
#include "shared/konstatyapremenne.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace valmo {

struct SeriesPoint {
    double seconds = 0.0;
    double value = 0.0;  // NaN: no value (a gap)
};

// 24 hours at ten samples a second.
constexpr std::size_t DefaultSeriesCapacity = 24 * 3600 * 10;

// Keeps a whole run in at most `capacity` points. Until it is full every
// sample is a point; then neighbouring points are merged in pairs (mean time,
// mean of the values that are not NaN) and from then on each point stands for
// twice as many samples, and so on. Memory never grows past the capacity.
class SeriesStore {
public:
    explicit SeriesStore(std::size_t capacity = DefaultSeriesCapacity);

    void Add(double seconds, double value);
    void Clear();

    // The finished points, oldest first. The newest samples of a point that
    // is not complete yet are not among them.
    const std::vector<SeriesPoint>& Points() const { return points_; }
    std::size_t Capacity() const { return capacity_; }
    // Samples per point (1, 2, 4, ...).
    std::size_t SamplesPerPoint() const { return stride_; }
    std::uint64_t SampleCount() const { return samples_; }

private:
    void Halve();

    std::size_t capacity_;
    std::vector<SeriesPoint> points_;
    std::size_t stride_ = 1;
    std::uint64_t samples_ = 0;
    // The point being collected.
    std::size_t pending_ = 0;
    double pendingSeconds_ = 0.0;
    double pendingSum_ = 0.0;
    std::size_t pendingValues_ = 0;
};

// The shortest time between two samples, in milliseconds.
constexpr std::uint64_t SeriesIntervalMs = 100;

// Start, stop and the sampling rate around a store; times are milliseconds
// of a monotonic clock, stored as seconds since the start.
class SeriesRecorder {
public:
    explicit SeriesRecorder(std::size_t capacity = DefaultSeriesCapacity) : store_(capacity) {}

    // Begins a new series (the old one is dropped).
    void Start(std::uint64_t nowMs);
    void Stop() { running_ = false; }
    bool Running() const { return running_; }
    // True when running and at least SeriesIntervalMs have passed since the
    // last stored sample.
    bool Due(std::uint64_t nowMs) const;
    // Stores the value when due; true when stored.
    bool Offer(std::uint64_t nowMs, double value);
    const SeriesStore& Store() const { return store_; }

private:
    SeriesStore store_;
    bool running_ = false;
    bool sampled_ = false;
    std::uint64_t startMs_ = 0;
    std::uint64_t lastMs_ = 0;
};

// The columns of 0..columns-1 whose wavelength lies within centre +- width/2;
// when none does, the one column nearest to the centre (none when columns < 1).
std::vector<int> BandColumns(const std::function<double(int)>& nm, int columns, double centre, double width);

// Mean of value(k) over the columns, NaN values left out; NaN when nothing is
// left.
double BandMean(const std::vector<int>& columns, const std::function<double(int)>& value);

// What the series records of one column of the live spectrum. The intensity
// is the column's mean of blue, green and red.
using ColumnValue = std::function<double(const xdata& live, int column)>;
ColumnValue IntensityValue();

// The extent of the points for a plot: time from the first to the last point
// (at least one second), values over the finite ones, padded by 5 % (at
// least 1 when all are equal); 0..1 when there is none.
struct SeriesBounds {
    double t0 = 0.0, t1 = 1.0;
    double v0 = 0.0, v1 = 1.0;
};
SeriesBounds BoundsOf(const std::vector<SeriesPoint>& points);

// "seconds,value" and one line per point: seconds with three decimals, the
// value with five, an empty value for NaN; LF line ends.
QByteArray SeriesCsv(const std::vector<SeriesPoint>& points);

}  // namespace valmo
