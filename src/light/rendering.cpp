/*
 * Rates a light by how far it shifts the colours of the test samples from their look under a
 * reference light. ColourRendering builds the reference spectrum and the reflectances at the
 * sampling's wavelengths, and ColoursUnder integrates both lights with them. The results go to
 * 1960 chromaticities, are adapted through AdaptC and AdaptD, and become U*V*W* in ToUvw, where
 * their distances give the indices. A failure returns early with ok false and an error, possibly
 * with other fields already filled, so ok must be read first.
 */
#include "light/rendering.h"

#include "light/ciedata.h"
#include "light/illuminants.h"

#include <algorithm>
#include <cmath>

namespace valmo::light {

namespace {

// Must not exceed the 14 places of RenderingResult::r, which ColourRendering fills by this count.
constexpr int Samples = cie::TestSampleCount;

// X, Y, Z of the light itself and of each test sample under it, scaled so
// that the light has Y = 100.
struct SampleColours {
    Xyz white;
    std::array<Xyz, Samples> sample;
};

// One pass sums the white and the samples together. power and reflectance need an entry for each
// wavelength of s. The sums carry no step width, since a common one cancels in the scaling.
SampleColours ColoursUnder(const Sampling& s, const std::vector<double>& power,
                           const std::vector<std::array<double, Samples>>& reflectance)
{
    SampleColours out{};
    std::array<std::array<double, 3>, Samples> acc{};
    const std::size_t n = s.nm.size();
    for (std::size_t k = 0; k < n; ++k) {
        const double p = power[k];
        const double px = p * s.observer[k][0];
        const double py = p * s.observer[k][1];
        const double pz = p * s.observer[k][2];
        out.white.X += px;
        out.white.Y += py;
        out.white.Z += pz;
        const auto& rho = reflectance[k];
        for (int i = 0; i < Samples; ++i) {
            acc[static_cast<std::size_t>(i)][0] += rho[static_cast<std::size_t>(i)] * px;
            acc[static_cast<std::size_t>(i)][1] += rho[static_cast<std::size_t>(i)] * py;
            acc[static_cast<std::size_t>(i)][2] += rho[static_cast<std::size_t>(i)] * pz;
        }
    }
    const double scale = out.white.Y != 0.0 ? 100.0 / out.white.Y : 0.0;
    out.white = {out.white.X * scale, 100.0, out.white.Z * scale};
    for (int i = 0; i < Samples; ++i) {
        const auto& a = acc[static_cast<std::size_t>(i)];
        // The white's scale applies to the samples too, making their Y a percentage of it: with
        // raw sums of 50 for the white and 10 for a sample, the sample gets Y = 20.
        out.sample[static_cast<std::size_t>(i)] = {a[0] * scale, a[1] * scale, a[2] * scale};
    }
    return out;
}

// With AdaptD, one of the two quantities the von Kries adaptation scales between whites. Both
// divide by v, which must not be 0.
double AdaptC(const Uv& p)
{
    return (4.0 - p.u - 10.0 * p.v) / p.v;
}

double AdaptD(const Uv& p)
{
    return (1.708 * p.v + 0.404 - 1.481 * p.u) / p.v;
}

struct Uvw {
    double u;
    double v;
    double w;
};

// CIE 1964 U*, V*, W* of a colour of 1960 chromaticity `c` and luminance
// factor `y` (white = 100) against the white `white`.
Uvw ToUvw(const Uv& c, double y, const Uv& white)
{
    // Lightness comes first because it also scales u and v. A colour with the white's chromaticity
    // gets U* = V* = 0 at any lightness.
    const double w = 25.0 * std::cbrt(y) - 17.0;
    return {13.0 * w * (c.u - white.u), 13.0 * w * (c.v - white.v), w};
}

}  // namespace

RenderingResult ColourRendering(const Sampling& s, const std::vector<double>& power, double cct)
{
    RenderingResult r;
    // The negated comparison also refuses a NaN temperature.
    if (!(cct >= CctMinKelvin) || cct > RenderingMaxKelvin) {
        r.error = "the reference illuminant is defined only from 1000 K to 25000 K";
        return r;
    }
    const std::size_t n = s.nm.size();
    if (power.size() < n || n < 2) {
        r.error = "too few wavelengths for a colour rendering index";
        return r;
    }

    // The reference illuminant at the same wavelengths.
    r.referenceKelvin = cct;
    r.daylightReference = cct >= 5000.0;
    std::vector<double> reference(n);
    const DaylightWeights daylight = DaylightAt(cct);
    // The two formulas differ in level, 100 against 1 at 560 nm, which does not matter because
    // ColoursUnder scales each light to Y = 100.
    for (std::size_t k = 0; k < n; ++k)
        reference[k] = r.daylightReference ? DaylightPower(daylight, s.nm[k]) : PlanckRelative(s.nm[k], cct);

    // The samples' reflectance at every wavelength.
    std::vector<std::array<double, Samples>> reflectance(n);
    for (std::size_t k = 0; k < n; ++k) {
        // Outside the grid the end reflectances are kept, unlike TableAt, which gives 0 there. For
        // 383 nm pos is 0.6, mixing 0.4 of the first entry with 0.6 of the second.
        const double pos = std::clamp((s.nm[k] - cie::FirstNm) / cie::StepNm, 0.0, double(cie::Count - 1));
        const int i = std::min(static_cast<int>(pos), cie::Count - 2);
        const double f = pos - i;
        for (int j = 0; j < Samples; ++j) {
            const auto& t = cie::TestSamples[static_cast<std::size_t>(j)];
            reflectance[k][static_cast<std::size_t>(j)] =
                t[static_cast<std::size_t>(i)] * (1.0 - f) + t[static_cast<std::size_t>(i) + 1] * f;
        }
    }

    const SampleColours test = ColoursUnder(s, power, reflectance);
    const SampleColours ref = ColoursUnder(s, reference, reflectance);
    if (!(test.white.X + test.white.Y + test.white.Z > 0.0) || !std::isfinite(test.white.X + test.white.Z)) {
        r.error = "the light holds no power the eye sees";
        return r;
    }

    const Uv uk = ToUv1960(test.white);
    const Uv ur = ToUv1960(ref.white);
    r.dc = std::hypot(uk.u - ur.u, uk.v - ur.v);
    // k marks the light being rated and r the reference. The ratios cr / ck and dr / dk move the
    // light's white onto the reference white.
    const double ck = AdaptC(uk);
    const double dk = AdaptD(uk);
    const double cr = AdaptC(ur);
    const double dr = AdaptD(ur);

    double sum8 = 0.0;
    for (int i = 0; i < Samples; ++i) {
        const Xyz& ti = test.sample[static_cast<std::size_t>(i)];
        const Xyz& ri = ref.sample[static_cast<std::size_t>(i)];
        // The sample under the light, adapted to the reference white.
        const Uv uki = ToUv1960(ti);
        const double cki = AdaptC(uki);
        const double dki = AdaptD(uki);
        const double den = 16.518 + 1.481 * (cr / ck) * cki - (dr / dk) * dki;
        // If both whites agree, the ratios are 1 and the sample's own u and v come back unchanged.
        const Uv adapted{(10.872 + 0.404 * (cr / ck) * cki - 4.0 * (dr / dk) * dki) / den, 5.520 / den};
        // Both colours are measured against the reference white, as the adaptation has already
        // moved the light's samples there. Y is taken unadapted.
        const Uvw a = ToUvw(adapted, ti.Y, ur);
        const Uvw b = ToUvw(ToUv1960(ri), ri.Y, ur);
        const double de = std::sqrt((a.u - b.u) * (a.u - b.u) + (a.v - b.v) * (a.v - b.v) + (a.w - b.w) * (a.w - b.w));
        // Not limited below: a distance of 10 gives 54, one of 25 gives -15.
        const double ri100 = 100.0 - 4.6 * de;
        r.r[static_cast<std::size_t>(i)] = ri100;
        // The general index averages the first eight samples; the others are reported in r alone.
        if (i < 8)
            sum8 += ri100;
    }
    r.ra = sum8 / 8.0;
    // A division by 0 in the adaptation ends up here as infinity or NaN in the mean. The check
    // covers the eight averaged indices, not the rest.
    if (!std::isfinite(r.ra)) {
        r.error = "the colour rendering index could not be computed";
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace valmo::light
