/*
 * Works out the colour figures of a measured spectrum and formats them as rows and CSV.
 * ComputeColourFigures cuts out the visible part, bridges unusable columns, judges how much of the
 * observer is covered, and only then integrates and passes the results on to the colour
 * temperature, rendering and dominant wavelength functions. StrongestBand goes back to the
 * unbridged spectrum instead. A failure before the integration is done refuses the whole set,
 * while a later one affects its own figure and those built on it. ColourCsv takes its rows from
 * ColourFigureList, so both show the same text.
 */
#include "light/colourfigures.h"

#include "light/ciedata.h"
#include "light/illuminants.h"
#include "shared/format.h"

#include <algorithm>
#include <cmath>

namespace valmo::light {

namespace {

// The columns of a spectrum within 380..780 nm in ascending wavelength, with
// the ones that can be used.
struct Visible {
    // The three lists run in parallel: an unusable column keeps its place and is marked in `ok`,
    // so that gaps can be located and bridged.
    std::vector<double> nm;
    std::vector<double> value;
    std::vector<bool> ok;
    bool stripBelow = false;  // the strip reaches below 380 nm (or to it)
    bool stripAbove = false;
};

// Reads the first and last column straight away, so the spectrum must not be empty; both callers
// run SpectrumShapeError beforehand. A spectrum stored from long to short wavelengths is read
// backwards to make the output ascending.
Visible VisiblePart(const Spectrum& s, double fromNm, double toNm)
{
    Visible v;
    const std::size_t n = s.size();
    const bool rising = s.nm[n - 1] > s.nm[0];
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = rising ? i : n - 1 - i;
        const double nm = s.nm[k];
        if (nm < fromNm - 1e-9 || nm > toNm + 1e-9)
            continue;
        v.nm.push_back(nm);
        v.value.push_back(s.value[k]);
        v.ok.push_back(s.isUsable(k) && std::isfinite(s.value[k]));
    }
    const double lowest = rising ? s.nm.front() : s.nm.back();
    const double highest = rising ? s.nm.back() : s.nm.front();
    // Half a nanometre of slack: a strip starting at 380.4 nm counts as reaching 380 nm and causes
    // no note.
    v.stripBelow = lowest <= fromNm + 0.5;
    v.stripAbove = highest >= toNm - 0.5;
    return v;
}

std::string Nm(double nm)
{
    return FormatFixed(nm, 1);
}

// Quotes a field only when it holds a comma, quote or line break, and doubles the quotes inside
// it: a"b becomes "a""b".
std::string CsvField(const std::string& s)
{
    if (s.find_first_of(",\"\r\n") == std::string::npos)
        return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Skips an empty side, so notes can be collected without a stray separator.
std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return a + "; " + b;
}

}  // namespace

PeakResult StrongestBand(const Spectrum& s, double fromNm, double toNm)
{
    PeakResult r;
    // The result is a text whose first character is tested; an empty text means no complaint about
    // the shape.
    if (*SpectrumShapeError(s)) {
        r.error = SpectrumShapeError(s);
        return r;
    }
    const Visible v = VisiblePart(s, fromNm, toNm);
    const std::size_t n = v.nm.size();
    std::size_t p = n;
    // `p == n` stands for "none found yet". Of equally high columns the one with the shortest
    // wavelength wins.
    for (std::size_t k = 0; k < n; ++k)
        if (v.ok[k] && (p == n || v.value[k] > v.value[p]))
            p = k;
    if (p == n || !(v.value[p] > 0.0)) {
        r.error = "no band: the spectrum holds no light there";
        return r;
    }
    // The peak between the samples: a parabola through the top three.
    r.nm = v.nm[p];
    if (p > 0 && p + 1 < n && v.ok[p - 1] && v.ok[p + 1]) {
        const double y0 = v.value[p - 1];
        const double y1 = v.value[p];
        const double y2 = v.value[p + 1];
        const double den = y0 - 2.0 * y1 + y2;
        // Only a real maximum is refined; a flat top has den = 0 and keeps the sampled wavelength.
        // Heights 6, 10, 8 give den = -6 and d = 0.167, a shift of 0.83 nm towards the higher
        // neighbour at 5 nm spacing.
        if (den < 0.0) {
            const double d = std::clamp(0.5 * (y0 - y2) / den, -0.5, 0.5);
            // `d` is a fraction of a column, so it is scaled by the spacing on the side it points
            // to.
            r.nm += d * (d > 0.0 ? v.nm[p + 1] - v.nm[p] : v.nm[p] - v.nm[p - 1]);
        }
    }
    r.ok = true;

    // Half maximum on either side, linear between the samples.
    const double half = 0.5 * v.value[p];
    // Walks outwards while usable columns stay at or above half height. Afterwards a - 1 and b + 1
    // are the first columns beyond the band, and a second peak joined to it above half height
    // counts as part of it.
    std::size_t a = p;
    while (a > 0 && v.ok[a - 1] && v.value[a - 1] >= half)
        --a;
    std::size_t b = p;
    while (b + 1 < n && v.ok[b + 1] && v.value[b + 1] >= half)
        ++b;
    // Only the width is refused here; `r.ok` stays true and the peak remains valid.
    if (a == 0 || !v.ok[a - 1] || b + 1 >= n || !v.ok[b + 1]) {
        r.fwhmError = "the band does not fall to half its height before the end of the usable spectrum";
        return r;
    }
    // `lo` is below half and `hi` at or above it, so the divisor cannot be zero. With half = 5,
    // heights 3 at 500 nm and 7 at 505 nm give 502.5 nm.
    const auto cross = [&](std::size_t lo, std::size_t hi) {
        const double f = (half - v.value[lo]) / (v.value[hi] - v.value[lo]);
        return v.nm[lo] + f * (v.nm[hi] - v.nm[lo]);
    };
    r.fwhmNm = cross(b + 1, b) - cross(a - 1, a);
    r.fwhmOk = true;
    return r;
}

ColourFigures ComputeColourFigures(const Spectrum& s)
{
    ColourFigures f;
    if (*SpectrumShapeError(s)) {
        f.error = SpectrumShapeError(s);
        return f;
    }
    Visible v = VisiblePart(s, cie::FirstNm, cie::LastNm);
    const std::size_t n = v.nm.size();
    std::size_t first = n;
    std::size_t last = n;
    for (std::size_t k = 0; k < n; ++k)
        if (v.ok[k]) {
            if (first == n)
                first = k;
            last = k;
        }
    // One column has no width to integrate over, so at least two are needed.
    if (first == n || first == last) {
        f.error = "the spectrum has fewer than two usable columns between 380 and 780 nm";
        return f;
    }

    // The usable part, with the gaps inside bridged.
    Coverage& c = f.coverage;
    c.fromNm = v.nm[first];
    c.toNm = v.nm[last];
    std::vector<double> nm(v.nm.begin() + static_cast<std::ptrdiff_t>(first),
                           v.nm.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    std::vector<double> power(v.value.begin() + static_cast<std::ptrdiff_t>(first),
                              v.value.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    // Index 0 is the column `first`, which is usable, so each gap has a usable column on both
    // sides. With 10 at 500 nm and 40 at 515 nm, a gap column at 505 nm becomes 20.
    std::size_t prev = 0;
    for (std::size_t k = 1; k < nm.size(); ++k) {
        if (!v.ok[first + k])
            continue;
        for (std::size_t j = prev + 1; j < k; ++j) {
            const double t = (nm[j] - nm[prev]) / (nm[k] - nm[prev]);
            power[j] = power[prev] + t * (power[k] - power[prev]);
            // Set once, while gapToNm keeps moving: several separate gaps are reported as one
            // range with their total number of columns.
            if (c.gapColumns == 0)
                c.gapFromNm = nm[j];
            c.gapToNm = nm[j];
            ++c.gapColumns;
        }
        prev = k;
    }

    const auto whole = ObserverIntegral(cie::FirstNm, cie::LastNm);
    const auto part = ObserverIntegral(c.fromNm, c.toNm);
    // The worst of the three observer curves decides. If 97, 98 and 88 % of them are covered, 12 %
    // is missing and the spectrum is refused, although two curves are nearly complete.
    for (int i = 0; i < 3; ++i)
        c.missingPercent = std::max(c.missingPercent, 100.0 * (1.0 - part[static_cast<std::size_t>(i)] /
                                                                         whole[static_cast<std::size_t>(i)]));
    std::string what;
    if (!v.stripBelow)
        what = Join(what, "the strip starts at " + Nm(v.nm.front()) + " nm");
    // `first > 0` means columns were recorded below the usable part, so the response is named as
    // the cause and not the end of the strip. Both causes can apply together.
    if (first > 0 && c.fromNm > cie::FirstNm + 0.5)
        what = Join(what, "the response is unusable below " + Nm(c.fromNm) + " nm");
    if (!v.stripAbove)
        what = Join(what, "the strip ends at " + Nm(v.nm.back()) + " nm");
    if (last + 1 < n && c.toNm < cie::LastNm - 0.5)
        what = Join(what, "the response is unusable above " + Nm(c.toNm) + " nm");
    if (!what.empty())
        c.note = "over " + Nm(c.fromNm) + "–" + Nm(c.toNm) + " nm only (" + what + "); " +
                 FormatFixed(c.missingPercent, 1) + " % of the eye's sensitivity lies outside";
    if (c.gapColumns > 0)
        c.note = Join(c.note, "the response is unusable at " + IntToStr(c.gapColumns) + " columns between " +
                                  Nm(c.gapFromNm) + " and " + Nm(c.gapToNm) + " nm, bridged linearly");
    if (c.missingPercent > ColourMaxMissingPercent) {
        f.error = "the usable spectrum covers only " + Nm(c.fromNm) + "–" + Nm(c.toNm) + " nm: " +
                  FormatFixed(c.missingPercent, 1) + " % of the eye's sensitivity lies outside it";
        return f;
    }

    // The same sampling serves the tristimulus sums and the rendering index; `power` has one entry
    // per wavelength in it, bridged columns included.
    const Sampling sampling = PrepareSampling(nm);
    f.xyz = Tristimulus(sampling, power);
    // The negated comparisons turn away NaN as well as zero and negative sums, so the
    // chromaticities below never divide by zero.
    if (!(f.xyz.Y > 0.0) || !(f.xyz.X + f.xyz.Y + f.xyz.Z > 0.0) || !std::isfinite(f.xyz.X + f.xyz.Y + f.xyz.Z)) {
        f.error = "the spectrum holds no visible light";
        return f;
    }
    f.xy = ToXy(f.xyz);
    f.uv = ToUv1960(f.xyz);
    f.uvPrime = ToUvPrime(f.xyz);
    f.cct = CctOhno(f.uv);
    // The rendering calculation takes the colour temperature as input, so without a valid one it
    // gets an error text instead.
    if (f.cct.ok)
        f.rendering = ColourRendering(sampling, power, f.cct.kelvin);
    else
        f.rendering.error = "no colour rendering index without a correlated colour temperature";
    f.dominant = DominantWavelength(f.xy);
    // Takes the original spectrum, so a bridged column can never be picked as the peak.
    f.peak = StrongestBand(s, cie::FirstNm, cie::LastNm);
    f.ok = true;
    return f;
}

std::vector<ColourFigure> ColourFigureList(const ColourFigures& f)
{
    std::vector<ColourFigure> rows;
    if (!f.ok)
        return rows;
    const std::string& cover = f.coverage.note;
    const auto add = [&](std::string key, std::string label, bool ok, double value, int decimals, std::string unit,
                         std::string note) {
        // A refused figure gets an empty value even if its struct holds a number; the row itself
        // stays, so the list has the same keys for every valid result.
        rows.push_back({std::move(key), std::move(label), ok ? FormatFixed(value, decimals) : std::string(),
                        std::move(unit), std::move(note)});
    };
    add("x", "x", true, f.xy.x, 5, "", cover);
    add("y", "y", true, f.xy.y, 5, "", cover);
    add("u_prime", "u′", true, f.uvPrime.u, 5, "", cover);
    add("v_prime", "v′", true, f.uvPrime.v, 5, "", cover);
    add("cct_K", "CCT", f.cct.ok, f.cct.kelvin, 0, "K", f.cct.ok ? cover : f.cct.error);
    add("duv", "Duv", f.cct.ok, f.cct.duv, 5, "", f.cct.ok ? cover : f.cct.error);

    const RenderingResult& cri = f.rendering;
    std::string criNote = cri.ok ? cover : cri.error;
    // The index is still shown in this case; the warning is placed ahead of the coverage note.
    if (cri.ok && cri.dc > RenderingMaxDc)
        criNote = Join("the light lies " + FormatFixed(cri.dc, 4) +
                           " from its reference (more than 0.0054): by CIE 13.3 the index is only indicative",
                       criNote);
    add("ra", "Ra", cri.ok, cri.ra, 1, "", criNote);
    for (int i = 0; i < 14; ++i)
        add("r" + IntToStr(i + 1), "R" + IntToStr(i + 1), cri.ok, cri.r[static_cast<std::size_t>(i)], 1, "", criNote);

    const DominantResult& d = f.dominant;
    // The dominant and complementary rows are both written, but at most one has a value. For a
    // purple light the dominant row is left blank without a note, since nothing failed.
    add("dominant_nm", "Dominant wavelength", d.ok && !d.complementary, d.nm, 1, "nm",
        d.ok ? (d.complementary ? std::string() : cover) : d.error);
    add("complementary_nm", "Complementary wavelength", d.ok && d.complementary, d.nm, 1, "nm",
        d.ok && d.complementary ? cover : std::string());
    add("purity_percent", "Excitation purity", d.ok, 100.0 * d.purity, 1, "%", d.ok ? cover : d.error);

    const PeakResult& p = f.peak;
    // The peak is no integral over the observer, so the share of missing sensitivity does not
    // apply; the note only names the range searched.
    std::string within;
    if (!cover.empty())
        within = "strongest band within " + Nm(f.coverage.fromNm) + "–" + Nm(f.coverage.toNm) + " nm";
    add("peak_nm", "Peak wavelength", p.ok, p.nm, 1, "nm", p.ok ? within : p.error);
    add("fwhm_nm", "FWHM", p.fwhmOk, p.fwhmNm, 1, "nm",
        p.fwhmOk ? within : (p.ok ? p.fwhmError : p.error));
    return rows;
}

std::string ColourCsv(const ColourFigures& f)
{
    std::string out = "key,value\n";
    if (!f.ok)
        return out + "error," + CsvField(f.error) + "\n";
    // Keys are written as they are and must stay free of commas and quotes; only values go through
    // CsvField.
    const auto line = [&](const std::string& key, const std::string& value) {
        out += key + "," + CsvField(value) + "\n";
    };
    line("range_nm", Nm(f.coverage.fromNm) + "-" + Nm(f.coverage.toNm));
    line("white_point", "E");
    line("cct_method", "Ohno 2013");
    // Without a rendering result the key is still written with an empty value, so a reader finds
    // it in either case.
    if (f.rendering.ok)
        line("cri_reference", std::string(f.rendering.daylightReference ? "CIE daylight " : "Planckian ") +
                                  FormatFixed(f.rendering.referenceKelvin, 0) + " K");
    else
        line("cri_reference", "");
    for (const ColourFigure& row : ColourFigureList(f)) {
        line(row.key, row.value);
        if (!row.note.empty())
            line(row.key + "_note", row.note);
    }
    return out;
}

}  // namespace valmo::light
