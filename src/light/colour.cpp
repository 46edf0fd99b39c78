/*
 * Reduces a spectrum to X, Y, Z sums and derives chromaticities, colour temperature and dominant
 * wavelength from them. PrepareSampling folds the integration weights into the observer values, so
 * Tristimulus is a plain sum over a power list in the same order. CctOhno compares a 1960 u, v
 * with a cached table of Planckian points and then refines on freshly computed ones;
 * DominantWavelength casts a ray at a cached outline of the spectral locus. Both caches are built
 * on first use and stay constant. The two result structs can carry numbers even when refused, so
 * `ok` has to be read first.
 */
#include "light/colour.h"

#include "light/ciedata.h"
#include "light/illuminants.h"
#include "shared/format.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace valmo::light {

Xy ToXy(const Xyz& c)
{
    const double s = c.X + c.Y + c.Z;
    // Only an exact zero is caught here. A NaN sum compares unequal to zero, passes on and gives a
    // NaN chromaticity, which CctOhno and DominantWavelength refuse.
    if (!(s != 0.0))
        return {0.0, 0.0};
    return {c.X / s, c.Y / s};
}

Uv ToUv1960(const Xyz& c)
{
    const double d = c.X + 15.0 * c.Y + 3.0 * c.Z;
    if (!(d != 0.0))
        return {0.0, 0.0};
    return {4.0 * c.X / d, 6.0 * c.Y / d};
}

Uv XyToUv1960(const Xy& c)
{
    // This is X + 15Y + 3Z divided by X + Y + Z, with z = 1 - x - y put in. For x = y = 1/3 it is
    // 6.333, giving u = 0.2105 and v = 0.3158.
    const double d = -2.0 * c.x + 12.0 * c.y + 3.0;
    return {4.0 * c.x / d, 6.0 * c.y / d};
}

Uv ToUvPrime(const Xyz& c)
{
    const double d = c.X + 15.0 * c.Y + 3.0 * c.Z;
    if (!(d != 0.0))
        return {0.0, 0.0};
    // Differs from the 1960 form only in v, which is 1.5 times as large, so the two must not be
    // mixed.
    return {4.0 * c.X / d, 9.0 * c.Y / d};
}

Sampling PrepareSampling(const std::vector<double>& nm)
{
    Sampling s;
    const std::size_t n = nm.size();
    s.nm = nm;
    s.weight.assign(n, 0.0);
    s.observer.resize(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Each sample owns half the distance to each neighbour, and an end sample has one
        // neighbour only. Samples at 400, 410 and 430 nm get weights 5, 15 and 10, which add up to
        // the 30 nm covered. A single sample gets weight 0, and descending input would make the
        // weights negative.
        const double left = k > 0 ? nm[k] - nm[k - 1] : 0.0;
        const double right = k + 1 < n ? nm[k + 1] - nm[k] : 0.0;
        s.weight[k] = 0.5 * (left + right);
        const auto o = ObserverAt(nm[k]);
        s.observer[k] = {o[0] * s.weight[k], o[1] * s.weight[k], o[2] * s.weight[k]};
    }
    return s;
}

Xyz Tristimulus(const Sampling& s, const std::vector<double>& power)
{
    Xyz c;
    // Surplus entries in the longer list are ignored. The power has to be in the sampling's order,
    // since entries are matched by index alone.
    const std::size_t n = std::min(s.nm.size(), power.size());
    for (std::size_t k = 0; k < n; ++k) {
        c.X += power[k] * s.observer[k][0];
        c.Y += power[k] * s.observer[k][1];
        c.Z += power[k] * s.observer[k][2];
    }
    return c;
}

Xyz PlanckianXyz(double kelvin)
{
    Xyz c;
    const auto& table = Observer1nm();
    for (int i = 0; i < Observer1nmCount; ++i) {
        // Trapezoid rule at 1 nm spacing: the two end entries count half. The result has an
        // arbitrary scale that cancels in the chromaticity.
        const double w = i == 0 || i + 1 == Observer1nmCount ? 0.5 : 1.0;
        const double p = w * PlanckRelative(cie::FirstNm + i, kelvin);
        const auto& o = table[static_cast<std::size_t>(i)];
        c.X += p * o[0];
        c.Y += p * o[1];
        c.Z += p * o[2];
    }
    return c;
}

Uv PlanckianUv(double kelvin)
{
    return ToUv1960(PlanckianXyz(kelvin));
}

namespace {

struct LocusPoint {
    double t;
    double u;
    double v;
};

// Temperatures from `from` in geometric steps of `ratio`, `count` of them.
std::vector<LocusPoint> LocusTable(double from, double ratio, int count)
{
    std::vector<LocusPoint> table(static_cast<std::size_t>(count));
    double t = from;
    for (auto& p : table) {
        const Uv uv = PlanckianUv(t);
        p = {t, uv.u, uv.v};
        t *= ratio;
    }
    return table;
}

const std::vector<LocusPoint>& CoarseLocus()
{
    // 1000 K .. 100000 K in 1 % steps.
    static const std::vector<LocusPoint> table = [] {
        // ln 100 / ln 1.01 is 462.8, so 463 steps and 464 points. The last one lies slightly above
        // 100000 K, which keeps the upper limit inside the table.
        const int count = static_cast<int>(std::ceil(std::log(CctMaxKelvin / CctMinKelvin) / std::log(1.01))) + 1;
        return LocusTable(CctMinKelvin, 1.01, count);
    }();
    return table;
}

double Distance(const LocusPoint& p, const Uv& c)
{
    return std::hypot(c.u - p.u, c.v - p.v);
}

// The strict comparison keeps the first of equally near points. With NaN distances nothing would
// ever be nearer and index 0 would come back, so the caller checks the chromaticity beforehand.
std::size_t Nearest(const std::vector<LocusPoint>& table, const Uv& c)
{
    std::size_t best = 0;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const double d = Distance(table[i], c);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

}  // namespace

namespace {

// Ohno's combined solution on three neighbouring points of a locus table:
// the triangular one close to the locus, the parabolic one farther off.
void Combined(const LocusPoint& p0, const LocusPoint& p1, const LocusPoint& p2, const Uv& c, double& t,
              double& duv)
{
    const double d0 = Distance(p0, c);
    const double d1 = Distance(p1, c);
    const double d2 = Distance(p2, c);

    const double l = std::hypot(p2.u - p0.u, p2.v - p0.v);
    // Distance from p0, along the chord p0-p2, to the foot of the perpendicular from `c`. With d0
    // = d2 it is l / 2, and the temperature falls midway between p0.t and p2.t.
    const double x = (d0 * d0 - d2 * d2 + l * l) / (2.0 * l);
    t = p0.t + (p2.t - p0.t) * x / l;
    const double vTx = p0.v + (p2.v - p0.v) * x / l;
    // Rounding can make the difference slightly negative for a point on the chord, hence the floor
    // at zero before the root. The sign tells whether `c` lies above the chord in v.
    duv = std::sqrt(std::max(0.0, d0 * d0 - x * x)) * (c.v - vTx >= 0.0 ? 1.0 : -1.0);
    if (std::fabs(duv) < 0.002)
        return;

    // Coefficients of the parabola a·t² + b·t + cc through the three distances. For temperatures
    // 1, 2, 3 and distances 2, 1, 2 they are 1, -4 and 5: the minimum is at 2 with distance 1.
    const double X = (p2.t - p1.t) * (p0.t - p2.t) * (p1.t - p0.t);
    const double a = (p0.t * (d2 - d1) + p1.t * (d0 - d2) + p2.t * (d1 - d0)) / X;
    const double b = -(p0.t * p0.t * (d2 - d1) + p1.t * p1.t * (d0 - d2) + p2.t * p2.t * (d1 - d0)) / X;
    const double cc =
        -(d0 * (p2.t - p1.t) * p1.t * p2.t + d1 * (p0.t - p2.t) * p0.t * p2.t + d2 * (p1.t - p0.t) * p0.t * p1.t) / X;
    const double tp = -b / (2.0 * a);
    // The negated tests also catch a NaN, and a zero `a` is rejected before the quotient is used.
    if (!(a > 0.0) || !(tp > p0.t) || !(tp < p2.t))
        return;  // no minimum between the points: keep the triangular one
    t = tp;
    // The locus's v at that temperature, between the points either side.
    const LocusPoint& lo = t < p1.t ? p0 : p1;
    const LocusPoint& hi = t < p1.t ? p1 : p2;
    const double vT = lo.v + (hi.v - lo.v) * (t - lo.t) / (hi.t - lo.t);
    // The parabola's value at its minimum is the distance to the locus; only the sign comes from
    // the interpolated v.
    duv = (a * t * t + b * t + cc) * (c.v - vT >= 0.0 ? 1.0 : -1.0);
}

}  // namespace

CctResult CctOhno(const Uv& c)
{
    CctResult r;
    if (!std::isfinite(c.u) || !std::isfinite(c.v)) {
        r.error = "the chromaticity is not a number";
        return r;
    }
    const auto& coarse = CoarseLocus();
    const std::size_t m = Nearest(coarse, c);
    // The first and last entries lack a neighbour on one side, and Combined needs one on each; m -
    // 1 would wrap around at 0.
    if (m == 0 || m + 1 >= coarse.size()) {
        r.error = m == 0 ? "the colour temperature lies below 1000 K" : "the colour temperature lies above 100000 K";
        return r;
    }
    // First estimate from the 1 % table.
    double t = 0.0;
    double duv = 0.0;
    Combined(coarse[m - 1], coarse[m], coarse[m + 1], c, t, duv);

    // Cascade: three points 0.05 % apart around it, moved along until the
    // middle one is the nearest, and the same solution on them.
    constexpr double ratio = 1.0005;
    const auto point = [](double temperature) {
        const Uv uv = PlanckianUv(temperature);
        return LocusPoint{temperature, uv.u, uv.v};
    };
    LocusPoint p0 = point(t / ratio);
    LocusPoint p1 = point(t);
    LocusPoint p2 = point(t * ratio);
    // Each pass shifts the window by one point and computes just one new one. Fifty steps of 0.05
    // % span about 2.5 %, more than a step of the coarse table, and the cap guarantees an end.
    for (int step = 0; step < 50; ++step) {
        if (Distance(p0, c) < Distance(p1, c)) {
            p2 = p1;
            p1 = p0;
            p0 = point(p1.t / ratio);
        } else if (Distance(p2, c) < Distance(p1, c)) {
            p0 = p1;
            p1 = p2;
            p2 = point(p1.t * ratio);
        } else {
            break;
        }
    }
    Combined(p0, p1, p2, c, t, duv);
    r.kelvin = t;
    r.duv = duv;
    // Tested again because the refined answer can fall outside the limits although the coarse
    // table had neighbours on both sides. The negated form refuses a NaN too.
    if (!(t >= CctMinKelvin && t <= CctMaxKelvin)) {
        r.error = t < CctMinKelvin ? "the colour temperature lies below 1000 K"
                                   : "the colour temperature lies above 100000 K";
        return r;
    }
    if (std::fabs(duv) > CctMaxDuv) {
        r.error = "Duv " + FormatFixed(duv, 4) + " lies beyond ±0.05: the light has no correlated colour temperature";
        return r;
    }
    r.ok = true;
    return r;
}

namespace {

struct LocusNode {
    double nm;
    Xy c;
    double sum;  // X + Y + Z
};

// The outline in wavelength order, so neighbouring nodes form its segments and the last and first
// node span the purple line.
const std::vector<LocusNode>& LocusNodes()
{
    static const std::vector<LocusNode> nodes = [] {
        std::vector<LocusNode> v;
        const auto& table = Observer1nm();
        for (int i = 0; i < Observer1nmCount; ++i) {
            const auto& o = table[static_cast<std::size_t>(i)];
            const Xyz xyz{o[0], o[1], o[2]};
            v.push_back({cie::FirstNm + i, ToXy(xyz), o[0] + o[1] + o[2]});
        }
        return v;
    }();
    return nodes;
}

double Cross(double ax, double ay, double bx, double by)
{
    return ax * by - ay * bx;
}

// Where the ray from `w` along `d` first meets segment a-b: ray parameter
// and position on the segment. False when it does not.
bool RaySegment(const Xy& w, double dx, double dy, const Xy& a, const Xy& b, double& t, double& s)
{
    const double ex = b.x - a.x;
    const double ey = b.y - a.y;
    // Neighbouring locus entries can practically coincide, notably at the red end; such a segment
    // has no usable direction.
    if (std::hypot(ex, ey) < 1e-12)
        return false;
    const double den = Cross(dx, dy, ex, ey);
    if (std::fabs(den) < 1e-15)
        return false;
    const double ax = a.x - w.x;
    const double ay = a.y - w.y;
    // Solves w + t·d = a + s·(b - a) by cross products. With w = (0, 0), d = (1, 0), a = (2, -1)
    // and b = (2, 1), den is 2, t is 2 and s is 0.5.
    t = Cross(ax, ay, ex, ey) / den;
    s = Cross(ax, ay, dx, dy) / den;
    // Only crossings ahead of `w` count. The small margin on `s` keeps a ray through a shared
    // corner from slipping between two segments.
    return t > 0.0 && s >= -1e-12 && s <= 1.0 + 1e-12;
}

// The nearest crossing of the ray with the spectral locus (not the purple
// line): ray parameter and wavelength.
bool RayLocus(const Xy& w, double dx, double dy, double& bestT, double& nm)
{
    const auto& nodes = LocusNodes();
    bestT = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
        double t = 0.0;
        double s = 0.0;
        if (!RaySegment(w, dx, dy, nodes[i].c, nodes[i + 1].c, t, s) || t >= bestT)
            continue;
        bestT = t;
        // The chromaticity moves along the segment non-linearly with the
        // wavelength; invert the mixture of the two entries.
        const double sa = nodes[i].sum;
        const double sb = nodes[i + 1].sum;
        s = std::clamp(s, 0.0, 1.0);
        // An entry with a larger X + Y + Z pulls the mixture harder. With sa = 1, sb = 3 and s =
        // 0.5, f is 0.25: a quarter of the wavelength step already reaches the middle of the
        // segment.
        const double f = s * sa / (sb * (1.0 - s) + s * sa);
        nm = nodes[i].nm + (nodes[i + 1].nm - nodes[i].nm) * f;
    }
    return std::isfinite(bestT);
}

}  // namespace

DominantResult DominantWavelength(const Xy& c, const Xy& white)
{
    DominantResult r;
    // The direction is left unnormalised, so the chromaticity itself sits at ray parameter 1 and
    // the purity is 1 over the parameter of the boundary. A boundary at t = 2 means a purity of
    // 0.5.
    const double dx = c.x - white.x;
    const double dy = c.y - white.y;
    const double dist = std::hypot(dx, dy);
    if (!std::isfinite(dist)) {
        r.error = "the chromaticity is not a number";
        return r;
    }
    if (dist < 1e-4) {
        r.error = "the light is achromatic: it has no dominant wavelength";
        return r;
    }
    const auto& nodes = LocusNodes();
    double tLocus = 0.0;
    double nm = 0.0;
    const bool hitsLocus = RayLocus(white, dx, dy, tLocus, nm);
    double tPurple = 0.0;
    double s = 0.0;
    const bool hitsPurple = RaySegment(white, dx, dy, nodes.back().c, nodes.front().c, tPurple, s);
    if (hitsLocus && (!hitsPurple || tLocus <= tPurple)) {
        r.nm = nm;
        r.purity = 1.0 / tLocus;
    } else if (hitsPurple) {
        // The backward ray supplies the wavelength only; purity is still measured forwards, to the
        // purple line.
        double tBack = 0.0;
        if (!RayLocus(white, -dx, -dy, tBack, nm)) {
            r.error = "no complementary wavelength found";
            return r;
        }
        r.nm = nm;
        r.complementary = true;
        r.purity = 1.0 / tPurple;
    } else {
        r.error = "no dominant wavelength found";
        return r;
    }
    // Up to 0.1 % beyond the boundary is accepted as rounding and then cut to 1; anything more is
    // refused.
    if (r.purity > 1.001) {
        r.error = "the chromaticity lies outside the spectral locus";
        return r;
    }
    r.purity = std::min(r.purity, 1.0);
    r.ok = true;
    return r;
}

std::vector<Xy> SpectralLocus(double stepNm)
{
    std::vector<Xy> v;
    // A zero, negative or NaN step yields an empty list; a zero or negative one would never end
    // the loop.
    if (!(stepNm > 0.0))
        return v;
    // The margin keeps 780 nm in the list despite rounding in the repeated addition, and the
    // lookup is capped at 780. A step that does not divide the range ends short of it: 150 gives
    // 380, 530 and 680 nm.
    for (double nm = cie::FirstNm; nm <= cie::LastNm + 1e-9; nm += stepNm) {
        const auto o = ObserverAt(std::min(nm, cie::LastNm));
        v.push_back(ToXy({o[0], o[1], o[2]}));
    }
    return v;
}

}  // namespace valmo::light
