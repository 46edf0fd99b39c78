#include "measure/measure.h"
#include "shared/vectorstate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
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

// log10 of a positive, finite, normal x to about 1e-15 without a library
// call or a division: x = 2^e m with 1 <= m < 2; m is divided by the centre
// c of its 1/128 step through a table of reciprocals, which leaves
// |r| = |m / c - 1| < 1/256 for a short series of log(1 + r).
struct LogTable {
    static constexpr int Steps = 128;
    double inverse[Steps];
    double logCentre[Steps];
    LogTable()
    {
        for (int i = 0; i < Steps; ++i) {
            const double centre = 1.0 + (i + 0.5) / Steps;
            inverse[i] = 1.0 / centre;
            logCentre[i] = std::log(centre);
        }
    }
};
const LogTable TheLogTable;

inline double FastLog10(double x)
{
    // Exact where it shows: a sample equal to its reference reads A = 0,
    // not a rounding error's -0.
    if (x == 1.0)
        return 0.0;
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    const int step = static_cast<int>((bits >> 45) & 0x7F);
    bits = (bits & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
    double m;
    std::memcpy(&m, &bits, sizeof m);  // 1 <= m < 2
    const double r = m * TheLogTable.inverse[step] - 1.0;
    const double series = r * (1.0 + r * (-0.5 + r * (1.0 / 3 + r * (-0.25 + r * 0.2))));
    constexpr double Ln2 = 0.69314718055994530942;
    constexpr double Log10e = 0.43429448190325182765;
    return (e * Ln2 + TheLogTable.logCentre[step] + series) * Log10e;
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
    const std::uint64_t revision = Measure().revision;
    Measure() = MeasureState{};
    Measure().revision = revision + 1;  // nothing worked out before stays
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
    // No strip yet: nothing to average.
    if (values == 0)
        return nullptr;
    // Part of the frame work, which starts with the vector state cleared;
    // said here too, so the averaging never runs at the slowed speed.
    ClearUpperVectorState();
    MeasureState& m = Measure();
    Fit(m, values, rows);
    const bool dark = m.subtractDark && HasDark(m, values);
    const int frames = ValidAverage(m.average);

    // The ring (one slot without averaging): the oldest frame leaves the
    // running total once the ring is full, this one joins it.
    std::uint32_t* slot = m.ring.data() + static_cast<std::size_t>(m.next) * values;
    std::uint32_t* total = m.total.data();
    if (m.held == frames) {
        for (std::size_t i = 0; i < values; ++i)
            total[i] = total[i] - slot[i] + sums[i];
    } else {
        ++m.held;
        for (std::size_t i = 0; i < values; ++i)
            total[i] += sums[i];
    }
    std::memcpy(slot, sums, values * sizeof *sums);
    m.next = (m.next + 1) % frames;
    if (frames == 1 && !dark)
        return nullptr;

    const double perFrame = 1.0 / m.held;
    double* out = m.prepared.data();
    if (dark) {
        const double* d = m.dark.data();
        const double scale = rows;
        for (std::size_t i = 0; i < values; ++i)
            out[i] = total[i] * perFrame - d[i] * scale;
    } else {
        for (std::size_t i = 0; i < values; ++i)
            out[i] = total[i] * perFrame;
    }
    return out;
}

void UpdateLastMeans()
{
    MeasureState& m = Measure();
    const double r = m.rows > 0 && m.held > 0 ? 1.0 / (static_cast<double>(m.rows) * m.held) : 0.0;
    m.lastMeans.resize(m.total.size());
    for (std::size_t i = 0; i < m.total.size(); ++i)
        m.lastMeans[i] = m.total[i] * r;
}

bool StoreDark()
{
    MeasureState& m = Measure();
    if (m.held <= 0 || m.rows <= 0 || m.total.empty())
        return false;
    UpdateLastMeans();
    ++m.revision;
    m.dark = m.lastMeans;
    m.darkTaken = Now();
    return true;
}

void ClearDark()
{
    MeasureState& m = Measure();
    ++m.revision;
    m.dark.clear();
    m.darkTaken = 0;
}

bool StoreReference(const xdata& spectrum, int n)
{
    MeasureState& m = Measure();
    if (n < 1 || spectrum.size() < static_cast<std::size_t>(n))
        return false;
    const std::size_t values = static_cast<std::size_t>(n) * 3;
    ++m.revision;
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
    ++m.revision;
    m.reference.clear();
    m.referenceTaken = 0;
}

namespace {

// What a ratio needs of the reference and the dark, per column: for blue,
// green, red and their sum the part of the shown value that is dark (the
// dark, unless the pipeline took it off already) and 1 / (R - D), NaN for a
// gap; and the channel with the most reference light. Worked out again
// only when the reference, the dark or the subtraction changed.
struct RatioFactors {
    std::uint64_t revision = ~std::uint64_t{0};
    bool subtractDark = false;
    std::vector<double> offset;   // 4 per column
    std::vector<double> inverse;  // 4 per column
    std::vector<int> best;
};

const RatioFactors& Factors(const MeasureState& m, std::size_t columns)
{
    static RatioFactors f;
    const std::size_t values = columns * 3;
    const bool dark = HasDark(m, values);
    if (f.revision == m.revision && f.subtractDark == m.subtractDark && f.best.size() == columns)
        return f;
    f.revision = m.revision;
    f.subtractDark = m.subtractDark;
    const std::vector<double>& d = m.dark;
    f.offset.assign(columns * 4, 0.0);
    f.inverse.assign(columns * 4, NaN);
    f.best.assign(columns, 0);
    for (std::size_t k = 0; k < columns; ++k) {
        double dSum = 0.0, rSum = 0.0, bestLight = -std::numeric_limits<double>::infinity();
        bool anyLight = false;
        for (std::size_t c = 0; c < 3; ++c) {
            const double dc = dark ? d[3 * k + c] : 0.0;
            const double light = m.reference[3 * k + c] - dc;
            f.offset[4 * k + c] = m.subtractDark ? 0.0 : dc;
            if (light >= RatioDenominatorFloor) {
                f.inverse[4 * k + c] = 1.0 / light;
                anyLight = true;
            }
            if (light > bestLight) {
                bestLight = light;
                f.best[k] = static_cast<int>(c);
            }
            dSum += dc;
            rSum += m.reference[3 * k + c];
        }
        // The channel sum has three times a single channel's light, and its
        // noise only sqrt(3) times a channel's: the same floor holds for it.
        f.offset[4 * k + 3] = m.subtractDark ? 0.0 : dSum;
        if (anyLight && rSum - dSum >= RatioDenominatorFloor)
            f.inverse[4 * k + 3] = 1.0 / (rSum - dSum);
    }
    return f;
}

inline double AbsorbanceOf(double t)
{
    return t > CapTransmittance ? 0.0 - FastLog10(t) : (std::isnan(t) ? NaN : AbsorbanceCap);
}

#if defined(__x86_64__)
// ComputeRatios with the four values of a column (blue, green, red, their
// sum) in one register: the same operations in the same order as the plain
// loop, and FastLog10 with its table read by gathers, so the results are
// the same to the last bit.
__attribute__((target("avx2"))) void RatiosAvx2(const xdata& spectrum, const RatioFactors& f, std::size_t columns,
                                                xdata& transmittance, xdata& absorbance)
{
    const __m256d hundred = _mm256_set1_pd(100.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d cap = _mm256_set1_pd(CapTransmittance);
    const __m256d capA = _mm256_set1_pd(AbsorbanceCap);
    const __m256d nan = _mm256_set1_pd(NaN);
    const __m256d ln2 = _mm256_set1_pd(0.69314718055994530942);
    const __m256d log10e = _mm256_set1_pd(0.43429448190325182765);
    const __m256d c5 = _mm256_set1_pd(0.2), c4 = _mm256_set1_pd(-0.25), c3 = _mm256_set1_pd(1.0 / 3);
    const __m256d c2 = _mm256_set1_pd(-0.5);
    const __m256d bias = _mm256_set1_pd(1023.0);
    const __m256i mantissa = _mm256_set1_epi64x(0x000FFFFFFFFFFFFFll);
    const __m256i exponentOne = _mm256_set1_epi64x(0x3FF0000000000000ll);
    const __m256i stepMask = _mm256_set1_epi64x(0x7F);
    const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    for (std::size_t k = 0; k < columns; ++k) {
        const TSpectrumColumn& s = spectrum[k];
        const double sum = s[Blue] + s[Green] + s[Red];
        const __m256d sv = _mm256_setr_pd(s[Blue], s[Green], s[Red], sum);
        const __m256d tv = _mm256_mul_pd(_mm256_sub_pd(sv, _mm256_loadu_pd(&f.offset[4 * k])),
                                         _mm256_loadu_pd(&f.inverse[4 * k]));
        // FastLog10 of the four.
        const __m256i bits = _mm256_castpd_si256(tv);
        const __m256i biased = _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
        const __m256d e = _mm256_sub_pd(
            _mm256_cvtepi32_pd(_mm256_castsi256_si128(_mm256_permutevar8x32_epi32(biased, lowHalves))), bias);
        const __m256i step = _mm256_and_si256(_mm256_srli_epi64(bits, 45), stepMask);
        const __m256d m =
            _mm256_castsi256_pd(_mm256_or_si256(_mm256_and_si256(bits, mantissa), exponentOne));
        const __m256d r = _mm256_sub_pd(_mm256_mul_pd(m, _mm256_i64gather_pd(TheLogTable.inverse, step, 8)), one);
        __m256d series = _mm256_add_pd(c3, _mm256_mul_pd(r, _mm256_add_pd(c4, _mm256_mul_pd(r, c5))));
        series = _mm256_mul_pd(r, _mm256_add_pd(one, _mm256_mul_pd(r, _mm256_add_pd(c2, _mm256_mul_pd(r, series)))));
        const __m256d log = _mm256_mul_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(e, ln2), _mm256_i64gather_pd(TheLogTable.logCentre, step, 8)),
                          series),
            log10e);
        // AbsorbanceOf: 0 - log above the cap, the cap below it, NaN for NaN,
        // and exactly 0 where T is exactly 1.
        __m256d av = _mm256_blendv_pd(capA, _mm256_sub_pd(_mm256_setzero_pd(), log),
                                      _mm256_cmp_pd(tv, cap, _CMP_GT_OQ));
        av = _mm256_blendv_pd(av, nan, _mm256_cmp_pd(tv, tv, _CMP_UNORD_Q));
        av = _mm256_blendv_pd(av, _mm256_setzero_pd(), _mm256_cmp_pd(tv, one, _CMP_EQ_OQ));
        TSpectrumColumn& t = transmittance[k];
        TSpectrumColumn& a = absorbance[k];
        _mm256_storeu_pd(&t[0], _mm256_mul_pd(tv, hundred));
        _mm256_storeu_pd(&a[0], av);
        const std::size_t best = static_cast<std::size_t>(f.best[k]);
        t[Max] = t[Filtered] = t[Peak] = t[best];
        a[Max] = a[Filtered] = a[Peak] = a[best];
    }
}
#endif

}  // namespace

void ComputeRatios(const xdata& spectrum, int n, xdata& transmittance, xdata& absorbance)
{
    // Runs during a redraw, maybe right after Qt drew something.
    ClearUpperVectorState();
    const MeasureState& m = Measure();
    const std::size_t columns = static_cast<std::size_t>(std::max(n, 0));
    if (n < 1 || m.reference.size() != columns * 3 || spectrum.size() < columns) {
        transmittance.clear();
        absorbance.clear();
        return;
    }
    const RatioFactors& f = Factors(m, columns);
    transmittance.resize(columns);
    absorbance.resize(columns);
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        RatiosAvx2(spectrum, f, columns, transmittance, absorbance);
        return;
    }
#endif
    for (std::size_t k = 0; k < columns; ++k) {
        const TSpectrumColumn& s = spectrum[k];
        const double* offset = &f.offset[4 * k];
        const double* inverse = &f.inverse[4 * k];
        const double tb = (s[Blue] - offset[0]) * inverse[0];
        const double tg = (s[Green] - offset[1]) * inverse[1];
        const double tr = (s[Red] - offset[2]) * inverse[2];
        const double tm = (s[Blue] + s[Green] + s[Red] - offset[3]) * inverse[3];
        TSpectrumColumn& t = transmittance[k];
        TSpectrumColumn& a = absorbance[k];
        a[Blue] = AbsorbanceOf(tb);
        a[Green] = AbsorbanceOf(tg);
        a[Red] = AbsorbanceOf(tr);
        a[Mean] = AbsorbanceOf(tm);
        t[Blue] = tb * 100.0;
        t[Green] = tg * 100.0;
        t[Red] = tr * 100.0;
        t[Mean] = tm * 100.0;
        const std::size_t best = static_cast<std::size_t>(f.best[k]);
        t[Max] = t[Filtered] = t[Peak] = t[best];
        a[Max] = a[Filtered] = a[Peak] = a[best];
    }
}

double ColumnRatio(const xdata& spectrum, int n, int column, bool absorbance)
{
    const MeasureState& m = Measure();
    const std::size_t columns = static_cast<std::size_t>(std::max(n, 0));
    if (n < 1 || column < 0 || column >= n || m.reference.size() != columns * 3 || spectrum.size() < columns)
        return NaN;
    const RatioFactors& f = Factors(m, columns);
    const std::size_t k = static_cast<std::size_t>(column);
    const TSpectrumColumn& s = spectrum[k];
    const double t = (s[Blue] + s[Green] + s[Red] - f.offset[4 * k + 3]) * f.inverse[4 * k + 3];
    return absorbance ? AbsorbanceOf(t) : t * 100.0;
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

}  // namespace valmo
