#include "measure/measure.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace valmo {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

std::int64_t SystemMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t Now()
{
    return MeasureClock ? MeasureClock() : SystemMs();
}

// Makes every buffer fit `values` sums and the averaging, dropping the
// frames held when anything changed.
void Fit(MeasureState& m, std::size_t values, int rows)
{
    const std::size_t frames = static_cast<std::size_t>(ValidAverage(m.average));
    if (values != m.values || rows != m.rows || m.ring.size() != frames * values || m.total.size() != values) {
        m.values = values;
        m.rows = rows;
        m.ring.assign(frames * values, 0u);
        m.total.assign(values, 0u);
        m.held = 0;
        m.next = 0;
    }
    if (m.lastMeans.size() != values)
        m.lastMeans.assign(values, 0.0);
    if (m.prepared.size() != values)
        m.prepared.assign(values, 0.0);
}

bool HasDark(const MeasureState& m, std::size_t values)
{
    return !m.dark.empty() && m.dark.size() == values;
}

// Mean and Max of the three channels in c.
void ChannelSummary(TSpectrumColumn& c)
{
    c[Mean] = (c[Blue] + c[Green] + c[Red]) * 0.333333333;
    c[Max] = std::max({c[Blue], c[Green], c[Red]});
}

}  // namespace

std::function<std::int64_t()> MeasureClock;

bool IsAverageChoice(int n)
{
    return std::find(std::begin(AverageChoices), std::end(AverageChoices), n) != std::end(AverageChoices);
}

int ValidAverage(int n)
{
    return IsAverageChoice(n) ? n : 1;
}

double Transmittance(double s, double d, double r)
{
    const double denominator = r - d;
    if (!(denominator >= RatioDenominatorFloor) || std::isnan(s) || std::isinf(denominator) || std::isinf(s))
        return NaN;
    return (s - d) / denominator;
}

namespace {

// log10 of a positive, finite, normal x to about 1e-10: the exponent and
// the series of atanh for the mantissa, without a library call.
double FastLog10(double x)
{
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);  // 1 <= m < 2
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double f = (m - 1.0) / (m + 1.0);  // |f| <= 0.1716
    const double f2 = f * f;
    const double series = f * (2.0 + f2 * (2.0 / 3 + f2 * (2.0 / 5 + f2 * (2.0 / 7 + f2 * (2.0 / 9 + f2 * (2.0 / 11))))));
    constexpr double Ln2 = 0.69314718055994530942;
    constexpr double Log10e = 0.43429448190325182765;
    return (e * Ln2 + series) * Log10e;
}

// T at which the absorbance reaches its cap.
constexpr double CapTransmittance = 1e-5;
static_assert(AbsorbanceCap == 5.0, "CapTransmittance is 10^-AbsorbanceCap");

}  // namespace

double Absorbance(double t)
{
    if (std::isnan(t))
        return NaN;
    if (!(t > CapTransmittance))
        return AbsorbanceCap;
    return -FastLog10(t);
}

MeasureState& Measure()
{
    static MeasureState state;
    return state;
}

void ResetMeasure()
{
    Measure() = MeasureState{};
}

void SetAverage(int n)
{
    MeasureState& m = Measure();
    m.average = ValidAverage(n);
    RestartAverage();
}

void RestartAverage()
{
    MeasureState& m = Measure();
    m.held = 0;
    m.next = 0;
    m.values = 0;  // the next frame sizes the ring afresh
}

void ReserveMeasureBuffers(int stripWidth)
{
    MeasureState& m = Measure();
    const std::size_t values = static_cast<std::size_t>(std::max(stripWidth, 0)) * 3;
    Fit(m, values, m.rows);
}

const double* PrepareColumnSums(const std::uint32_t* sums, std::size_t values, int rows)
{
    MeasureState& m = Measure();
    Fit(m, values, rows);
    const double r = rows > 0 ? 1.0 / rows : 0.0;
    const bool dark = m.subtractDark && HasDark(m, values);
    const int frames = ValidAverage(m.average);

    if (frames == 1) {
        for (std::size_t i = 0; i < values; ++i)
            m.lastMeans[i] = sums[i] * r;
        if (!dark)
            return nullptr;
        for (std::size_t i = 0; i < values; ++i)
            m.prepared[i] = sums[i] - m.dark[i] * rows;
        return m.prepared.data();
    }

    // The slot of the oldest frame once the ring is full.
    std::uint32_t* slot = m.ring.data() + static_cast<std::size_t>(m.next) * values;
    std::uint32_t* total = m.total.data();
    if (m.held == frames) {
        for (std::size_t i = 0; i < values; ++i)
            total[i] -= slot[i];
    } else {
        ++m.held;
    }
    for (std::size_t i = 0; i < values; ++i) {
        slot[i] = sums[i];
        total[i] += sums[i];
    }
    m.next = (m.next + 1) % frames;

    const double perFrame = 1.0 / m.held;
    double* out = m.prepared.data();
    for (std::size_t i = 0; i < values; ++i) {
        const double mean = total[i] * perFrame;
        m.lastMeans[i] = mean * r;
        out[i] = mean;
    }
    if (dark)
        for (std::size_t i = 0; i < values; ++i)
            out[i] -= m.dark[i] * rows;
    return out;
}

bool StoreDark()
{
    MeasureState& m = Measure();
    if (m.lastMeans.empty() || m.rows <= 0)
        return false;
    m.dark = m.lastMeans;
    m.darkTaken = Now();
    return true;
}

void ClearDark()
{
    MeasureState& m = Measure();
    m.dark.clear();
    m.darkTaken = 0;
}

bool StoreReference(const xdata& spectrum, int n)
{
    MeasureState& m = Measure();
    if (n < 1 || spectrum.size() < static_cast<std::size_t>(n))
        return false;
    const std::size_t values = static_cast<std::size_t>(n) * 3;
    const bool addDark = m.subtractDark && HasDark(m, values);
    m.reference.resize(values);
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k)
        for (std::size_t c = 0; c < 3; ++c)
            m.reference[3 * k + c] = spectrum[k][c] + (addDark ? m.dark[3 * k + c] : 0.0);
    m.referenceTaken = Now();
    return true;
}

void ClearReference()
{
    MeasureState& m = Measure();
    m.reference.clear();
    m.referenceTaken = 0;
}

void ComputeRatios(const xdata& spectrum, int n, xdata& transmittance, xdata& absorbance)
{
    const MeasureState& m = Measure();
    const std::size_t values = static_cast<std::size_t>(std::max(n, 0)) * 3;
    if (n < 1 || m.reference.size() != values || spectrum.size() < static_cast<std::size_t>(n)) {
        transmittance.clear();
        absorbance.clear();
        return;
    }
    const bool dark = HasDark(m, values);
    // The spectrum on show carries the dark unless the pipeline took it off.
    const bool shownWithDark = !m.subtractDark;
    transmittance.resize(static_cast<std::size_t>(n));
    absorbance.resize(static_cast<std::size_t>(n));
    for (std::size_t k = 0; k < static_cast<std::size_t>(n); ++k) {
        TSpectrumColumn& t = transmittance[k];
        TSpectrumColumn& a = absorbance[k];
        double sSum = 0.0, dSum = 0.0, rSum = 0.0;
        int best = 0;
        double bestLight = -std::numeric_limits<double>::infinity();
        for (int c = 0; c < 3; ++c) {
            const std::size_t i = 3 * k + static_cast<std::size_t>(c);
            const double d = dark ? m.dark[i] : 0.0;
            const double s = spectrum[k][static_cast<std::size_t>(c)] + (shownWithDark ? 0.0 : d);
            const double r = m.reference[i];
            t[static_cast<std::size_t>(c)] = Transmittance(s, d, r);
            sSum += s;
            dSum += d;
            rSum += r;
            if (r - d > bestLight) {
                bestLight = r - d;
                best = c;
            }
        }
        // The channel sum has three times a single channel's light, and its
        // noise only sqrt(3) times a channel's: the same floor holds for it.
        t[Mean] = Transmittance(sSum, dSum, rSum);
        bool gap = true;
        for (int c = 0; c < 3; ++c)
            gap = gap && std::isnan(t[static_cast<std::size_t>(c)]);
        if (gap)
            t[Mean] = NaN;
        for (std::size_t w = 0; w <= Mean; ++w) {
            a[w] = Absorbance(t[w]);
            t[w] *= 100.0;
        }
        a[Max] = a[Filtered] = a[Peak] = a[static_cast<std::size_t>(best)];
        t[Max] = t[Filtered] = t[Peak] = t[static_cast<std::size_t>(best)];
    }
}

MeasureSnapshot CurrentMeasureSnapshot(const xdata& spectrum, int n)
{
    const MeasureState& m = Measure();
    MeasureSnapshot s;
    s.average = ValidAverage(m.average);
    s.subtractDark = m.subtractDark;
    const std::size_t columns = static_cast<std::size_t>(std::max(n, 0));
    const auto channels = [columns](const std::vector<double>& v, xdata& out) {
        if (columns == 0 || v.size() != columns * 3)
            return;
        out.assign(columns, TSpectrumColumn{});
        for (std::size_t k = 0; k < columns; ++k) {
            for (std::size_t c = 0; c < 3; ++c)
                out[k][c] = v[3 * k + c];
            ChannelSummary(out[k]);
        }
    };
    channels(m.dark, s.dark);
    channels(m.reference, s.reference);
    if (!s.dark.empty())
        s.darkTaken = m.darkTaken;
    if (!s.reference.empty())
        s.referenceTaken = m.referenceTaken;
    ComputeRatios(spectrum, n, s.transmittance, s.absorbance);
    return s;
}

std::vector<AbsorptionBand> FindAbsorptionBands(const std::vector<double>& a, double minHeight, std::size_t maxBands)
{
    const int n = static_cast<int>(a.size());
    constexpr int Radius = 3;
    // A boxcar over the columns that are not gaps.
    std::vector<double> smooth(a.size(), NaN);
    for (int k = 0; k < n; ++k) {
        if (std::isnan(a[static_cast<std::size_t>(k)]))
            continue;
        double sum = 0.0;
        int count = 0;
        for (int j = std::max(0, k - Radius); j <= std::min(n - 1, k + Radius); ++j) {
            const double v = a[static_cast<std::size_t>(j)];
            if (!std::isnan(v)) {
                sum += v;
                ++count;
            }
        }
        smooth[static_cast<std::size_t>(k)] = sum / count;
    }

    std::vector<AbsorptionBand> bands;
    std::vector<bool> claimed(a.size(), false);
    while (bands.size() < maxBands) {
        int top = -1;
        for (int k = 0; k < n; ++k) {
            const double v = smooth[static_cast<std::size_t>(k)];
            if (!claimed[static_cast<std::size_t>(k)] && !std::isnan(v)
                && (top < 0 || v > smooth[static_cast<std::size_t>(top)]))
                top = k;
        }
        if (top < 0 || !(smooth[static_cast<std::size_t>(top)] >= minHeight))
            break;
        const double height = smooth[static_cast<std::size_t>(top)];
        const double half = height / 2.0;
        const auto above = [&](int k) {
            const double v = smooth[static_cast<std::size_t>(k)];
            return !claimed[static_cast<std::size_t>(k)] && !std::isnan(v) && v >= half;
        };
        int lo = top;
        int hi = top;
        while (lo > 0 && above(lo - 1))
            --lo;
        while (hi < n - 1 && above(hi + 1))
            ++hi;
        // A top on a shoulder of a band already found is part of that band.
        const bool shoulder = (lo > 0 && claimed[static_cast<std::size_t>(lo - 1)])
                              || (hi < n - 1 && claimed[static_cast<std::size_t>(hi + 1)]);
        double weight = 0.0;
        double moment = 0.0;
        for (int k = lo; k <= hi; ++k) {
            const double v = a[static_cast<std::size_t>(k)];
            if (std::isnan(v) || v <= half)
                continue;
            weight += v - half;
            moment += (v - half) * k;
        }
        for (int k = lo; k <= hi; ++k)
            claimed[static_cast<std::size_t>(k)] = true;
        if (shoulder || weight <= 0.0)
            continue;
        AbsorptionBand band;
        band.column = moment / weight;
        band.height = height;
        band.fwhm = hi - lo + 1;
        band.top = top;
        bands.push_back(band);
    }
    return bands;
}

}  // namespace valmo
