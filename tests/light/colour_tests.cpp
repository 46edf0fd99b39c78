// Colour figures of spectra whose answers are published or known by
// construction: the CIE illuminants, Planckian radiators, monochromatic
// lines and bands.
#include "light/ciedata.h"
#include "light/colour.h"
#include "light/colourfigures.h"
#include "light/illuminants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace {

using namespace valmo::light;

// Evaluates the power at evenly spaced wavelengths, both ends included. The usable flags are left
// empty; a test that needs them sets them itself.
Spectrum Sampled(double from, double to, double step, const std::function<double(double)>& power)
{
    Spectrum s;
    // Rounding keeps the last sample when the step is not exact in binary: 400 nm in steps of
    // 400/950 must give 951 samples, and truncation could lose one.
    const int n = static_cast<int>(std::lround((to - from) / step)) + 1;
    for (int k = 0; k < n; ++k) {
        // Computed from the index instead of added up, so rounding errors do not grow along the
        // spectrum.
        const double nm = from + step * k;
        s.nm.push_back(nm);
        s.value.push_back(power(nm));
    }
    return s;
}

// Samples a table at its own grid points, so the spectrum has as many entries as the table.
Spectrum OnGrid(const std::array<double, cie::Count>& table)
{
    return Sampled(cie::FirstNm, cie::LastNm, cie::StepNm, [&](double nm) { return TableAt(table, nm); });
}

double Gaussian(double nm, double centre, double fwhm)
{
    // The constant is 2 * sqrt(2 * ln 2), the ratio of full width at half maximum to standard
    // deviation. Half a width from the centre d is 1.1774 and the result is 0.5; at the centre it
    // is 1.
    const double d = (nm - centre) / (fwhm / 2.354820045);
    return std::exp(-0.5 * d * d);
}

TEST(ColourFigures, IlluminantsGiveTheirPublishedFigures)
{
    struct Case {
        const char* name;
        Spectrum spectrum;
        double x, y, cct, cctTolerance, ra;  // ra < 0: not checked
    };
    // Illuminant A appears with two spacings, because the figures must not depend on how densely
    // the strip samples the spectrum.
    const Case cases[] = {
        {"A on the 5 nm grid", Sampled(380, 780, 5, cie::IlluminantA), 0.4476, 0.4074, 2856, 5, 100},
        {"A at 0.42 nm", Sampled(380, 780, 400.0 / 950, cie::IlluminantA), 0.4476, 0.4074, 2856, 5, 100},
        {"D65", OnGrid(cie::IlluminantD65), 0.3127, 0.3290, 6504, 10, 100},
        {"F2", OnGrid(cie::IlluminantF2), 0.3721, 0.3751, 4230, 15, 64},
        {"F7", OnGrid(cie::IlluminantF7), 0.3129, 0.3292, 6500, 15, 90},
        {"F11", OnGrid(cie::IlluminantF11), 0.3805, 0.3769, 4000, 15, 83},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ColourFigures f = ComputeColourFigures(c.spectrum);
        ASSERT_TRUE(f.ok) << f.error;
        EXPECT_NEAR(f.xy.x, c.x, 0.0005);
        EXPECT_NEAR(f.xy.y, c.y, 0.0005);
        ASSERT_TRUE(f.cct.ok) << f.cct.error;
        EXPECT_NEAR(f.cct.kelvin, c.cct, c.cctTolerance);
        ASSERT_TRUE(f.rendering.ok) << f.rendering.error;
        EXPECT_NEAR(f.rendering.ra, c.ra, 1.0);
        EXPECT_TRUE(f.coverage.note.empty()) << f.coverage.note;
        // u′ v′ follow from x, y.
        EXPECT_NEAR(f.uvPrime.u, 4 * f.xy.x / (-2 * f.xy.x + 12 * f.xy.y + 3), 1e-12);
        EXPECT_NEAR(f.uvPrime.v, 9 * f.xy.y / (-2 * f.xy.x + 12 * f.xy.y + 3), 1e-12);
    }
}

TEST(ColourFigures, ReferenceIlluminantSwitchesToDaylightAt5000K)
{
    // The two lights lie 100 K either side of the switch, and each has the shape of the reference
    // expected there. A wrong choice of reference would show in the flag and pull the indices away
    // from 100.
    const ColourFigures warm = ComputeColourFigures(Sampled(380, 780, 1, [](double nm) {
        return PlanckRelative(nm, 4900);
    }));
    const ColourFigures cool = ComputeColourFigures(Sampled(380, 780, 1, [](double nm) {
        return DaylightPower(DaylightAt(5100), nm);
    }));
    ASSERT_TRUE(warm.rendering.ok && cool.rendering.ok);
    EXPECT_FALSE(warm.rendering.daylightReference);
    EXPECT_TRUE(cool.rendering.daylightReference);
    // Each is its own reference: every sample renders perfectly.
    for (double r : warm.rendering.r)
        EXPECT_NEAR(r, 100.0, 0.05);
    for (double r : cool.rendering.r)
        EXPECT_NEAR(r, 100.0, 0.05);
}

TEST(ColourFigures, RenderingIndexFarFromTheLocusCarriesACaveat)
{
    // A warm-white continuum with a green hump: above the Planckian locus.
    const auto light = [](double bump) {
        // The bump is added on the scale of PlanckRelative. Its width of 59 nm keeps it a broad
        // hump, and more of it moves the light further above the locus.
        return Sampled(380, 780, 1, [=](double nm) { return PlanckRelative(nm, 4000) + bump * Gaussian(nm, 540, 59); });
    };
    for (const double bump : {0.1, 0.3}) {
        const ColourFigures f = ComputeColourFigures(light(bump));
        ASSERT_TRUE(f.rendering.ok) << f.rendering.error;
        EXPECT_GT(f.cct.duv, 0.0);
        // The reference is Planckian here, so the distance between light and reference is nearly
        // the distance from the locus, without its sign.
        EXPECT_NEAR(f.rendering.dc, std::fabs(f.cct.duv), 2e-4);
        const auto rows = ColourFigureList(f);
        const auto ra = std::find_if(rows.begin(), rows.end(), [](const ColourFigure& r) { return r.key == "ra"; });
        ASSERT_NE(ra, rows.end());
        EXPECT_FALSE(ra->value.empty());
        // Both sides are truth values: the caveat must be present exactly when dc exceeds the
        // limit, and absent otherwise. The index itself is given in both cases.
        EXPECT_EQ(ra->note.find("only indicative") != std::string::npos, f.rendering.dc > RenderingMaxDc)
            << bump << ": " << ra->note;
    }
}

TEST(ColourFigures, PlanckianRadiatorsGiveTheirTemperature)
{
    for (double t : {1200.0, 1850.0, 2700.0, 3500.0, 4500.0, 6500.0, 9300.0, 15000.0, 40000.0}) {
        SCOPED_TRACE(t);
        const ColourFigures f = ComputeColourFigures(Sampled(380, 780, 0.5, [&](double nm) {
            return PlanckRelative(nm, t);
        }));
        ASSERT_TRUE(f.cct.ok) << f.cct.error;
        // The tolerance is relative, 0.24 K at 1200 K and 8 K at 40000 K, since the chromaticity
        // hardly moves with temperature at the hot end.
        EXPECT_NEAR(f.cct.kelvin, t, t * 2e-4);
        EXPECT_NEAR(f.cct.duv, 0.0, 5e-5);
    }
}

TEST(Cct, PointsOffTheLocusGiveTemperatureAndDuv)
{
    // A point at a known distance along the normal of the locus.
    for (double t : {2000.0, 3000.0, 5000.0, 8000.0, 20000.0})
        for (double duv : {-0.04, -0.01, -0.001, 0.0015, 0.005, 0.03}) {
            SCOPED_TRACE(testing::Message() << t << " K, Duv " << duv);
            const Uv p = PlanckianUv(t);
            // Two points 0.1 % either side of the temperature give the direction of the locus by a
            // central difference.
            const Uv a = PlanckianUv(t * 0.999);
            const Uv b = PlanckianUv(t * 1.001);
            const double du = b.u - a.u;
            const double dv = b.v - a.v;
            const double len = std::hypot(du, dv);
            // The normal that points up (to greater v).
            double nu = -dv / len;
            double nv = du / len;
            // A normal may point either way. Turning it upwards makes a positive distance mean
            // above the locus, the sign that Duv is expected to have.
            if (nv < 0) {
                nu = -nu;
                nv = -nv;
            }
            const CctResult r = CctOhno({p.u + duv * nu, p.v + duv * nv});
            ASSERT_TRUE(r.ok) << r.error;
            // The shift runs along the normal, so the nearest point of the locus, and with it the
            // temperature, should stay where it was: within 0.6 K at 2000 K and 6 K at 20000 K.
            EXPECT_NEAR(r.kelvin, t, t * 3e-4);
            EXPECT_NEAR(r.duv, duv, 5e-5);
        }
}

TEST(Cct, RefusedWhereNoColourTemperatureExists)
{
    EXPECT_FALSE(CctOhno(XyToUv1960({0.30, 0.60})).ok);  // green: far above the locus
    EXPECT_FALSE(CctOhno(PlanckianUv(800)).ok);           // below the table
    // A point far below the locus, on the purple side. A refusal must come with a text that can be
    // shown.
    const CctResult purple = CctOhno(XyToUv1960({0.35, 0.20}));
    EXPECT_FALSE(purple.ok);
    EXPECT_FALSE(purple.error.empty());
}

TEST(Dominant, MonochromaticLinesGiveTheirWavelength)
{
    for (double centre : {455.0, 470.3, 498.0, 520.0, 545.5, 589.3, 612.0, 660.0}) {
        SCOPED_TRACE(centre);
        const ColourFigures f = ComputeColourFigures(Sampled(380, 780, 0.25, [&](double nm) {
            // The line is 2 nm wide and sampled every 0.25 nm, narrow enough to lie almost on the
            // spectral locus, so its purity is close to 1.
            return Gaussian(nm, centre, 2.0);
        }));
        ASSERT_TRUE(f.ok) << f.error;
        ASSERT_TRUE(f.dominant.ok) << f.dominant.error;
        EXPECT_FALSE(f.dominant.complementary);
        EXPECT_NEAR(f.dominant.nm, centre, 0.3);
        EXPECT_GT(f.dominant.purity, 0.98);
        ASSERT_TRUE(f.peak.ok && f.peak.fwhmOk);
        // The peak comes from the shape of the band and the dominant wavelength from the
        // chromaticity, so the two are checked separately and with different tolerances.
        EXPECT_NEAR(f.peak.nm, centre, 0.05);
        EXPECT_NEAR(f.peak.fwhmNm, 2.0, 0.05);
    }
}

TEST(Dominant, PurplesGiveAComplementaryWavelength)
{
    // Equal parts of deep blue and deep red: the line from white runs into
    // the purple line; backwards it meets the locus in the green.
    const ColourFigures f = ComputeColourFigures(Sampled(380, 780, 0.5, [](double nm) {
        // The red band has twice the height of the blue one, with the same width.
        return Gaussian(nm, 440, 10) + 2.0 * Gaussian(nm, 640, 10);
    }));
    ASSERT_TRUE(f.dominant.ok) << f.dominant.error;
    EXPECT_TRUE(f.dominant.complementary);
    EXPECT_GT(f.dominant.nm, 490);
    EXPECT_LT(f.dominant.nm, 570);
    EXPECT_GT(f.dominant.purity, 0.3);
    EXPECT_LT(f.dominant.purity, 1.0);
    // The white, the light and the locus point lie on one line.
    const auto o = ObserverAt(f.dominant.nm);
    const Xy locus = ToXy({o[0], o[1], o[2]});
    // The cross product of the directions from white to the light and from white to the locus
    // point. It is zero when they are parallel, also when they point opposite ways, as they do for
    // a complementary wavelength.
    const double cross = (f.xy.x - WhitePointE.x) * (locus.y - WhitePointE.y) -
                         (f.xy.y - WhitePointE.y) * (locus.x - WhitePointE.x);
    EXPECT_NEAR(cross, 0.0, 1e-6);
}

TEST(Dominant, HalfWhiteHalfLineHasAPurityBetween)
{
    // Purity of a line mixed with the equal-energy white E.
    const ColourFigures line = ComputeColourFigures(Sampled(380, 780, 0.5, [](double nm) {
        return Gaussian(nm, 580, 1.0);
    }));
    const ColourFigures mixed = ComputeColourFigures(Sampled(380, 780, 0.5, [](double nm) {
        // A pedestal of 0.002 over 400 nm adds an area of 0.8, against about 1.06 for the line
        // itself. Equal-energy light pulls the point straight towards the white, so the purity
        // falls while the dominant wavelength stays.
        return Gaussian(nm, 580, 1.0) + 0.002;
    }));
    ASSERT_TRUE(line.dominant.ok && mixed.dominant.ok);
    EXPECT_NEAR(mixed.dominant.nm, line.dominant.nm, 0.1);
    EXPECT_LT(mixed.dominant.purity, 0.95 * line.dominant.purity);
    EXPECT_GT(mixed.dominant.purity, 0.2);
    const ColourFigures white = ComputeColourFigures(Sampled(380, 780, 1, [](double) { return 1.0; }));
    EXPECT_NEAR(white.xy.x, 1.0 / 3.0, 0.0002);
    EXPECT_NEAR(white.xy.y, 1.0 / 3.0, 0.0002);
    // A flat spectrum falls on the white point, and from there no direction leads to a wavelength.
    EXPECT_FALSE(white.dominant.ok);
}

TEST(Coverage, AShortStripIsStatedAndATooShortOneRefused)
{
    // The default scale 400..850 nm: 380..400 nm is missing.
    const ColourFigures f = ComputeColourFigures(Sampled(400, 850, 450.0 / 1070, cie::IlluminantA));
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_NEAR(f.coverage.fromNm, 400.0, 1e-9);
    EXPECT_NE(f.coverage.note.find("strip starts at 400.0 nm"), std::string::npos) << f.coverage.note;
    // The share of the missing 20 nm is stated but small, so the figures are still given; the
    // chromaticity gets a wider tolerance than with full coverage.
    EXPECT_GT(f.coverage.missingPercent, 0.1);
    EXPECT_LT(f.coverage.missingPercent, 2.0);
    EXPECT_NEAR(f.xy.x, 0.4476, 0.002);
    for (const ColourFigure& row : ColourFigureList(f)) {
        // Figures read from the colour sums must carry the coverage note. Peak and width come from
        // the band itself, and this light has no complementary wavelength.
        if (row.key != "peak_nm" && row.key != "fwhm_nm" && row.key != "complementary_nm") {
            EXPECT_FALSE(row.note.empty()) << row.key;
        }
    }

    // Losing both ends down to 460 to 640 nm is too much: the result is an error naming the range,
    // and no figures are listed.
    const ColourFigures narrow = ComputeColourFigures(Sampled(460, 640, 0.5, cie::IlluminantA));
    EXPECT_FALSE(narrow.ok);
    EXPECT_NE(narrow.error.find("460.0–640.0 nm"), std::string::npos) << narrow.error;
    EXPECT_TRUE(ColourFigureList(narrow).empty());
}

TEST(Coverage, UnusableColumnsAreBridgedAndStated)
{
    Spectrum s = Sampled(360, 800, 0.5, [](double nm) { return TableAt(cie::IlluminantD65, nm); });
    // The flags run parallel to the samples, one for each.
    s.usable.assign(s.size(), true);
    int gaps = 0;
    for (std::size_t k = 0; k < s.size(); ++k) {
        // The comparisons are strict, so 390, 720, 500 and 505 nm themselves stay usable. The
        // inner gap then runs from 500.5 to 504.5 nm, which is nine columns.
        if (s.nm[k] < 390.0 || s.nm[k] > 720.0 || (s.nm[k] > 500.0 && s.nm[k] < 505.0)) {
            s.usable[k] = false;
            s.value[k] = 1e6;  // whatever an unusable column holds must not count
            // Adds one only for the inner gap; columns cut off at the ends shorten the range and
            // are not counted as gap columns.
            gaps += s.nm[k] > 500.0 && s.nm[k] < 505.0;
        }
    }
    const ColourFigures f = ComputeColourFigures(s);
    ASSERT_TRUE(f.ok) << f.error;
    EXPECT_EQ(f.coverage.gapColumns, gaps);
    EXPECT_NEAR(f.coverage.fromNm, 390.0, 1e-9);
    EXPECT_NEAR(f.coverage.toNm, 720.0, 1e-9);
    EXPECT_NE(f.coverage.note.find("unusable below 390.0 nm"), std::string::npos) << f.coverage.note;
    EXPECT_NE(f.coverage.note.find("unusable above 720.0 nm"), std::string::npos) << f.coverage.note;
    EXPECT_NE(f.coverage.note.find("between 500.5 and 504.5 nm"), std::string::npos) << f.coverage.note;
    EXPECT_NEAR(f.xy.x, 0.3127, 0.002);
    EXPECT_NEAR(f.xy.y, 0.3290, 0.002);
}

TEST(Coverage, MalformedOrDarkSpectraAreRefused)
{
    Spectrum reversed = Sampled(380, 780, 1, cie::IlluminantA);
    // Wavelengths and values are reversed together, so each value keeps its wavelength.
    std::reverse(reversed.nm.begin(), reversed.nm.end());
    std::reverse(reversed.value.begin(), reversed.value.end());
    const ColourFigures r = ComputeColourFigures(reversed);
    ASSERT_TRUE(r.ok) << r.error;  // a flipped strip is fine
    EXPECT_NEAR(r.xy.x, 0.4476, 0.0005);

    Spectrum zigzag = reversed;
    // Swapping two neighbours breaks the steady order of wavelengths, which may rise or fall but
    // not do both.
    std::swap(zigzag.nm[10], zigzag.nm[11]);
    EXPECT_FALSE(ComputeColourFigures(zigzag).ok);
    Spectrum dark = Sampled(380, 780, 1, [](double) { return 0.0; });
    EXPECT_FALSE(ComputeColourFigures(dark).ok);
    Spectrum odd = Sampled(380, 780, 1, cie::IlluminantA);
    // One value fewer than wavelengths.
    odd.value.pop_back();
    EXPECT_FALSE(ComputeColourFigures(odd).ok);
}

TEST(Peak, BandAtTheEdgeHasNoWidth)
{
    // The upper half-height point would lie at 775 + 15 = 790 nm, beyond the last sample, so the
    // peak is known but its width is not.
    const PeakResult p = StrongestBand(Sampled(380, 780, 0.5, [](double nm) { return Gaussian(nm, 775, 30); }));
    ASSERT_TRUE(p.ok);
    EXPECT_NEAR(p.nm, 775, 0.1);
    EXPECT_FALSE(p.fwhmOk);
    EXPECT_FALSE(p.fwhmError.empty());
    // Asymmetric band on a pedestal: widths from the half of the peak value.
    const PeakResult q = StrongestBand(Sampled(380, 780, 0.3, [](double nm) {
        return nm < 530 ? Gaussian(nm, 530, 20) : Gaussian(nm, 530, 40);
    }));
    ASSERT_TRUE(q.fwhmOk);
    // The left side reaches half height after 10 nm and the right side after 20 nm, together 30.
    EXPECT_NEAR(q.fwhmNm, 30.0, 0.05);
}

// Turns the key,value text into a map. Only the value may be quoted; a key is taken as it stands
// up to the first comma.
std::map<std::string, std::string> ParseCsv(const std::string& text)
{
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "key,value");
    while (std::getline(in, line)) {
        // Only the first comma separates, so commas inside a quoted value stay part of it.
        const auto comma = line.find(',');
        EXPECT_NE(comma, std::string::npos) << line;
        std::string value = line.substr(comma + 1);
        if (!value.empty() && value.front() == '"') {
            std::string unquoted;
            // Runs between the outer quotes. An inner quote is written doubled, so one is kept and
            // the next skipped: "a""b" gives a"b.
            for (std::size_t i = 1; i + 1 < value.size(); ++i) {
                unquoted += value[i];
                if (value[i] == '"')
                    ++i;
            }
            value = unquoted;
        }
        // The map would silently overwrite an earlier entry, so a repeated key is caught first.
        EXPECT_EQ(m.count(line.substr(0, comma)), 0u) << line;
        m[line.substr(0, comma)] = value;
    }
    return m;
}

TEST(ColourCsv, CarriesEveryFigureAndItsNotes)
{
    const ColourFigures f = ComputeColourFigures(Sampled(400, 850, 450.0 / 1070, cie::IlluminantA));
    const auto m = ParseCsv(ColourCsv(f));
    // Column 903 lies at 400 + 903 * 450 / 1070 = 779.77 nm; the next one is already beyond 780.
    EXPECT_EQ(m.at("range_nm"), "400.0-779.8");  // the last column at or below 780 nm
    EXPECT_EQ(m.at("white_point"), "E");
    EXPECT_EQ(m.at("cct_method"), "Ohno 2013");
    // The prefix accepts 2850 to 2859 K, leaving room for a small error around 2856.
    EXPECT_NE(m.at("cri_reference").find("Planckian 285"), std::string::npos);
    // The tolerances allow for the rounding of the written text, such as half a kelvin for the
    // temperature.
    EXPECT_NEAR(std::stod(m.at("x")), f.xy.x, 5e-6);
    EXPECT_NEAR(std::stod(m.at("cct_K")), f.cct.kelvin, 0.5);
    // The list starts at zero, so the fourteenth sample has index 13.
    EXPECT_NEAR(std::stod(m.at("r14")), f.rendering.r[13], 0.05);
    // The row is present with an empty value; a missing key would make at() throw.
    EXPECT_EQ(m.at("complementary_nm"), "");
    EXPECT_NEAR(std::stod(m.at("dominant_nm")), f.dominant.nm, 0.05);
    EXPECT_EQ(m.at("x_note"), f.coverage.note);
    // The band of a Planckian at 2856 K rises to the end of the range.
    EXPECT_EQ(m.at("fwhm_nm"), "");
    EXPECT_FALSE(m.at("fwhm_nm_note").empty());

    const auto refused = ParseCsv(ColourCsv(ComputeColourFigures(Sampled(500, 600, 1, cie::IlluminantA))));
    // A refused spectrum writes a single error row and no figures.
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused.at("error").empty());
}

}  // namespace
