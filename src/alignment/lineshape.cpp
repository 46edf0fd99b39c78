#include "lineshape.h"

#include "rowshift.h"
#include "spline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

namespace valmo {

namespace {

// Columns beyond the strip's ends read where the picture has them, so that
// shifted rows still have neighbours at the strip's ends.
constexpr int Headroom = 20;
// Columns at the ends of the rows not compared: their shifted neighbours may
// lie beyond what was read.
constexpr int CoreMargin = 14;
// Largest shift (columns) looked for between a row and the middle rows.
constexpr int MaxLag = 12;
// Half width of the moving mean taken off every row, so that a slow change
// of brightness along the row (the band's own edge) does not pull.
constexpr int HighPassHalf = 15;
// Shapes known worse than this are refused.
constexpr double MaxTiltUncertainty = 0.3;   // degrees
constexpr double MaxSmileUncertainty = 0.3;  // columns

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

using Matrix3 = std::array<std::array<double, 3>, 3>;

// Solves A x = b for the p x p leading part (p <= 3); false when singular.
bool Solve(Matrix3 a, std::array<double, 3> b, int p, std::array<double, 3>& x, Matrix3* inverse = nullptr)
{
    Matrix3 inv{};
    for (int i = 0; i < p; ++i)
        inv[i][i] = 1.0;
    for (int c = 0; c < p; ++c) {
        int pivot = c;
        for (int r = c + 1; r < p; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c]))
                pivot = r;
        if (!(std::abs(a[pivot][c]) > 1e-300))
            return false;
        std::swap(a[c], a[pivot]);
        std::swap(inv[c], inv[pivot]);
        std::swap(b[c], b[pivot]);
        const double d = a[c][c];
        for (int k = 0; k < p; ++k) {
            a[c][k] /= d;
            inv[c][k] /= d;
        }
        b[c] /= d;
        for (int r = 0; r < p; ++r) {
            if (r == c)
                continue;
            const double f = a[r][c];
            for (int k = 0; k < p; ++k) {
                a[r][k] -= f * a[c][k];
                inv[r][k] -= f * inv[c][k];
            }
            b[r] -= f * b[c];
        }
    }
    for (int i = 0; i < p; ++i)
        x[i] = b[i];
    if (inverse)
        *inverse = inv;
    return true;
}

struct ShiftEstimate {
    bool ok = false;
    double shift = 0.0;
    double sigma = 0.0;
};

// The shift s for which row(x) ~ g * ref(x - s) + b over indices from..to,
// by Gauss-Newton steps from `start`, and its standard deviation from the
// residual scatter.
ShiftEstimate FitShift(const std::vector<double>& row, const CubicSpline& ref, int from, int to, double start)
{
    ShiftEstimate est;
    double s = start;
    double g = 0.0;
    Matrix3 inv{};
    std::array<double, 3> x{};
    for (int it = 0; it < 20; ++it) {
        Matrix3 a{};
        std::array<double, 3> b{};
        for (int i = from; i <= to; ++i) {
            double v, d;
            ref.ValueAndSlope(i - s, v, d);
            const double f[3] = {v, 1.0, d};
            const double r = row[static_cast<std::size_t>(i)];
            for (int m = 0; m < 3; ++m) {
                for (int k = 0; k < 3; ++k)
                    a[m][k] += f[m] * f[k];
                b[m] += f[m] * r;
            }
        }
        if (!Solve(a, b, 3, x, &inv))
            return est;
        g = x[0];
        if (!(g > 0.0))
            return est;
        const double step = std::clamp(-x[2] / g, -0.5, 0.5);
        s += step;
        if (std::abs(s - start) > 3.0)
            return est;
        if (std::abs(step) < 1e-6)
            break;
    }
    // Residual scatter at the final shift.
    double rss = 0.0;
    for (int i = from; i <= to; ++i) {
        const double r = row[static_cast<std::size_t>(i)] - (g * ref.Value(i - s) + x[1]);
        rss += r * r;
    }
    const int n = to - from + 1;
    const double variance = rss / std::max(1, n - 3);
    const double sigma = std::sqrt(variance * inv[2][2]) / g;
    if (!std::isfinite(sigma) || !std::isfinite(s))
        return est;
    est.ok = true;
    est.shift = s;
    est.sigma = std::max(sigma, 1e-6);
    return est;
}

struct ShapeFit {
    bool ok = false;
    std::array<double, 3> c{};  // offset, tan(tilt), curvature
    Matrix3 covariance{};
    double residual = 0.0;
    int used = 0;
};

// Weighted least squares of shift = c0 + c1 v + c2 v^2 (c2 only when
// `curved`), once more without rows far off the first fit.
ShapeFit FitShape(const std::vector<double>& v, const std::vector<double>& shift, const std::vector<double>& sigma,
                  bool curved)
{
    const int p = curved ? 3 : 2;
    const std::size_t rows = v.size();
    std::vector<char> use(rows, 0);
    for (std::size_t j = 0; j < rows; ++j)
        use[j] = std::isfinite(shift[j]) && std::isfinite(sigma[j]) && sigma[j] > 0.0;
    ShapeFit fit;
    for (int pass = 0; pass < 2; ++pass) {
        Matrix3 a{};
        std::array<double, 3> b{};
        int used = 0;
        for (std::size_t j = 0; j < rows; ++j) {
            if (!use[j])
                continue;
            const double w = 1.0 / (sigma[j] * sigma[j]);
            const double f[3] = {1.0, v[j], v[j] * v[j]};
            for (int m = 0; m < p; ++m) {
                for (int k = 0; k < p; ++k)
                    a[m][k] += w * f[m] * f[k];
                b[m] += w * f[m] * shift[j];
            }
            ++used;
        }
        if (used < p + 1)
            return ShapeFit{};
        std::array<double, 3> c{};
        Matrix3 inv{};
        if (!Solve(a, b, p, c, &inv))
            return ShapeFit{};
        std::vector<double> z;
        double chi2 = 0.0, sq = 0.0;
        for (std::size_t j = 0; j < rows; ++j) {
            const double model = c[0] + c[1] * v[j] + c[2] * v[j] * v[j];
            const double d = shift[j] - model;
            if (use[j]) {
                chi2 += d * d / (sigma[j] * sigma[j]);
                sq += d * d;
                z.push_back(std::abs(d) / sigma[j]);
            }
        }
        // The rows' own uncertainties are a lower bound; when they scatter
        // more than those say, the shape's uncertainty grows with it.
        const double scale = std::max(1.0, chi2 / std::max(1, used - p));
        fit.ok = true;
        fit.c = c;
        for (int m = 0; m < p; ++m)
            for (int k = 0; k < p; ++k)
                fit.covariance[m][k] = inv[m][k] * scale;
        fit.residual = std::sqrt(sq / used);
        fit.used = used;
        if (pass == 1)
            break;
        std::vector<double> sorted = z;
        std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
        const double limit = 5.0 * std::max(1.0, 1.4826 * sorted[sorted.size() / 2]);
        bool dropped = false;
        for (std::size_t j = 0; j < rows; ++j) {
            if (!use[j])
                continue;
            const double model = c[0] + c[1] * v[j] + c[2] * v[j] * v[j];
            if (std::abs(shift[j] - model) / sigma[j] > limit) {
                use[j] = 0;
                dropped = true;
            }
        }
        if (!dropped)
            break;
    }
    return fit;
}

// row minus its moving mean over 2 * HighPassHalf + 1 values (fewer at the
// ends).
void HighPass(std::vector<double>& row)
{
    const int n = static_cast<int>(row.size());
    std::vector<double> prefix(static_cast<std::size_t>(n) + 1, 0.0);
    for (int i = 0; i < n; ++i)
        prefix[static_cast<std::size_t>(i) + 1] = prefix[static_cast<std::size_t>(i)] + row[static_cast<std::size_t>(i)];
    std::vector<double> out(row.size());
    for (int i = 0; i < n; ++i) {
        const int a = std::max(0, i - HighPassHalf), b = std::min(n - 1, i + HighPassHalf);
        out[static_cast<std::size_t>(i)] =
            row[static_cast<std::size_t>(i)] -
            (prefix[static_cast<std::size_t>(b) + 1] - prefix[static_cast<std::size_t>(a)]) / (b - a + 1);
    }
    row.swap(out);
}

}  // namespace

StripBox CurrentStripBox()
{
    return StripBox{StripLeft, StripTop, StripWidth, StripHeight};
}

LineShapeMeasurement MeasureLineShape(const LightImage& light, const StripBox& strip)
{
    LineShapeMeasurement m;
    m.refusal = StripOutsideText;
    const int height = strip.height;
    if (light.Empty() || height < 3 || strip.width < 16 || strip.firstColumn < 0 || strip.firstRow < 0 ||
        strip.firstColumn + strip.width > light.Width() || strip.firstRow + height > light.Height())
        return m;

    // The rows as read: the strip's columns and the headroom beyond them.
    const int d0 = std::max(0, strip.firstColumn - Headroom);
    const int d1 = std::min(light.Width() - 1, strip.firstColumn + strip.width - 1 + Headroom);
    const int n = d1 - d0 + 1;
    const int from = std::max(strip.firstColumn - d0, CoreMargin);
    const int to = std::min(strip.firstColumn + strip.width - 1 - d0, n - 1 - CoreMargin);
    if (to - from + 1 < 16)
        return m;

    m.refusal = NoLinesText;
    m.rowShift.assign(static_cast<std::size_t>(height), Nan);
    m.rowUncertainty.assign(static_cast<std::size_t>(height), Nan);

    std::vector<std::vector<double>> rows(static_cast<std::size_t>(height), std::vector<double>(static_cast<std::size_t>(n)));
    for (int j = 0; j < height; ++j) {
        auto& r = rows[static_cast<std::size_t>(j)];
        for (int i = 0; i < n; ++i)
            r[static_cast<std::size_t>(i)] = light.Level(d0 + i, strip.firstRow + j);
        HighPass(r);
    }
    const double middle = (height - 1) / 2.0;
    std::vector<double> v(static_cast<std::size_t>(height));
    for (int j = 0; j < height; ++j)
        v[static_cast<std::size_t>(j)] = j - middle;
    const bool curved = height >= 6;

    // 1. Every row against the middle rows: the best whole-column lag first,
    // then the fraction.
    std::vector<double> ref(static_cast<std::size_t>(n), 0.0);
    int middleRows = 0;
    for (int j = 0; j < height; ++j) {
        if (std::abs(v[static_cast<std::size_t>(j)]) > 1.0)
            continue;
        for (int i = 0; i < n; ++i)
            ref[static_cast<std::size_t>(i)] += rows[static_cast<std::size_t>(j)][static_cast<std::size_t>(i)];
        ++middleRows;
    }
    for (double& x : ref)
        x /= middleRows;
    const CubicSpline middleSpline(ref);
    std::vector<double> shift(static_cast<std::size_t>(height), Nan), sigma(static_cast<std::size_t>(height), Nan);
    for (int j = 0; j < height; ++j) {
        const auto& r = rows[static_cast<std::size_t>(j)];
        int bestLag = 0;
        double best = -std::numeric_limits<double>::infinity();
        for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
            double c = 0.0, e = 0.0;
            for (int i = from; i <= to; ++i) {
                const int k = std::clamp(i - lag, 0, n - 1);
                c += r[static_cast<std::size_t>(i)] * ref[static_cast<std::size_t>(k)];
                e += ref[static_cast<std::size_t>(k)] * ref[static_cast<std::size_t>(k)];
            }
            const double score = e > 0.0 ? c / std::sqrt(e) : 0.0;
            if (score > best) {
                best = score;
                bestLag = lag;
            }
        }
        const ShiftEstimate est = FitShift(r, middleSpline, from, to, bestLag);
        if (est.ok) {
            shift[static_cast<std::size_t>(j)] = est.shift;
            sigma[static_cast<std::size_t>(j)] = est.sigma;
        }
    }
    ShapeFit fit = FitShape(v, shift, sigma, curved);
    if (!fit.ok)
        return m;

    // 2. Every row against all the others straightened along the shape found
    // so far (the row itself left out, so its own noise cannot pull it).
    std::vector<CubicSpline> splines(static_cast<std::size_t>(height));
    for (int j = 0; j < height; ++j)
        splines[static_cast<std::size_t>(j)] = CubicSpline(rows[static_cast<std::size_t>(j)]);
    std::vector<std::vector<double>> back(static_cast<std::size_t>(height), std::vector<double>(static_cast<std::size_t>(n)));
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<double> total(static_cast<std::size_t>(n), 0.0);
        for (int j = 0; j < height; ++j) {
            const double vj = v[static_cast<std::size_t>(j)];
            const double s = fit.c[1] * vj + fit.c[2] * vj * vj;
            auto& b = back[static_cast<std::size_t>(j)];
            for (int i = 0; i < n; ++i) {
                b[static_cast<std::size_t>(i)] = splines[static_cast<std::size_t>(j)].Value(i + s);
                total[static_cast<std::size_t>(i)] += b[static_cast<std::size_t>(i)];
            }
        }
        std::vector<double> others(static_cast<std::size_t>(n));
        CubicSpline otherSpline;
        for (int j = 0; j < height; ++j) {
            const double vj = v[static_cast<std::size_t>(j)];
            const double s = fit.c[1] * vj + fit.c[2] * vj * vj;
            const auto& b = back[static_cast<std::size_t>(j)];
            for (int i = 0; i < n; ++i)
                others[static_cast<std::size_t>(i)] = total[static_cast<std::size_t>(i)] - b[static_cast<std::size_t>(i)];
            otherSpline.Fit(others.data(), n);
            const ShiftEstimate est = FitShift(rows[static_cast<std::size_t>(j)], otherSpline, from, to, s);
            shift[static_cast<std::size_t>(j)] = est.ok ? est.shift : Nan;
            sigma[static_cast<std::size_t>(j)] = est.ok ? est.sigma : Nan;
        }
        const ShapeFit next = FitShape(v, shift, sigma, curved);
        if (!next.ok)
            return m;
        fit = next;
    }

    const double tanTilt = fit.c[1];
    m.shape.TiltDegrees = std::atan(tanTilt) * 180.0 / std::numbers::pi;
    m.shape.Curvature = fit.c[2];
    m.smileColumns = SmileAtEnds(m.shape, height);
    // d(atan t)/dt = 1 / (1 + t^2).
    // Each row was compared with the others, whose noise the rows' shifts
    // therefore share: on few rows that widens the shape's scatter by about
    // rows / (rows - 1).
    const double shared = static_cast<double>(fit.used) / std::max(1, fit.used - 1);
    m.tiltUncertainty = shared * std::sqrt(std::max(0.0, fit.covariance[1][1])) / (1.0 + tanTilt * tanTilt) * 180.0 /
                        std::numbers::pi;
    m.smileUncertainty = curved ? shared * std::sqrt(std::max(0.0, fit.covariance[2][2])) * middle * middle : 0.0;
    m.residual = fit.residual;
    m.rowsUsed = fit.used;
    for (int j = 0; j < height; ++j) {
        if (std::isfinite(shift[static_cast<std::size_t>(j)])) {
            m.rowShift[static_cast<std::size_t>(j)] = shift[static_cast<std::size_t>(j)] - fit.c[0];
            m.rowUncertainty[static_cast<std::size_t>(j)] = sigma[static_cast<std::size_t>(j)];
        }
    }
    if (!(m.tiltUncertainty <= MaxTiltUncertainty) || !(m.smileUncertainty <= MaxSmileUncertainty))
        return m;
    if (!IsStraightenable(m.shape, height)) {
        m.refusal = TooTurnedText;
        return m;
    }
    m.ok = true;
    m.refusal.clear();
    return m;
}

}  // namespace valmo
