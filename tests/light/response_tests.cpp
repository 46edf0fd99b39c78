// Response calibration and correction on a generated camera: a webcam-like
// response (three Bayer bands, an infrared cut filter, a grating whose
// efficiency falls off), camera noise and the 8-bit scale, 1070 columns from
// 400 to 850 nm. The light reaching the camera is known, so the recovered
// response and the corrected spectra can be held against the truth.
#include "light/ciedata.h"
#include "light/colourfigures.h"
#include "light/illuminants.h"
#include "light/response.h"
#include "light/sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace {

using namespace valmo::light;

constexpr int Columns = 1070;
constexpr double LowNm = 400.0;
constexpr double HighNm = 850.0;

double Band(double nm, double centre, double fwhm)
{
    const double d = (nm - centre) / (fwhm / 2.3548);
    return std::exp(-0.5 * d * d);
}

// The camera's sensitivity: what the strip shows per unit of light. With
// its infrared cut filter it is blind beyond about 680 nm; without it (as
// many builders of such spectrometers run their webcams) the red channel
// reaches into the infrared.
bool InfraredCut = true;
double CameraResponse(double nm)
{
    const double bayer = 0.6 * Band(nm, 455, 70) + 1.0 * Band(nm, 535, 70) + 0.8 * Band(nm, 600, 60) +
                         (InfraredCut ? 0.0 : 0.6 * Band(nm, 700, 160));
    const double infraredCut = InfraredCut ? 1.0 / (1.0 + std::exp((nm - 665.0) / 9.0)) : 1.0;
    const double grating = 1.0 - 0.3 * (nm - 400.0) / 450.0;
    return bayer * infraredCut * grating;
}

struct WithoutInfraredCut {
    WithoutInfraredCut() { InfraredCut = false; }
    ~WithoutInfraredCut() { InfraredCut = true; }
};

// What the strip gives for a light: response × light scaled to `top`
// levels at its brightest, with noise of a 50-row average of bytes and the
// resolution of that average.
Spectrum Measure(const std::function<double(double)>& light, double top, std::uint32_t seed = 7)
{
    Spectrum s;
    std::vector<double> clean(Columns);
    double peak = 0.0;
    for (int k = 0; k < Columns; ++k) {
        const double nm = LowNm + k * (HighNm - LowNm) / Columns;
        s.nm.push_back(nm);
        clean[static_cast<std::size_t>(k)] = CameraResponse(nm) * light(nm);
        peak = std::max(peak, clean[static_cast<std::size_t>(k)]);
    }
    std::uint32_t state = seed;
    const auto uniform = [&] {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) / 16777216.0;
    };
    for (int k = 0; k < Columns; ++k) {
        // Sum of uniforms: close to a Gaussian of 0.35 levels.
        double noise = 0.0;
        for (int i = 0; i < 4; ++i)
            noise += uniform() - 0.5;
        const double v = clean[static_cast<std::size_t>(k)] * top / peak + 0.6 * noise;
        s.value.push_back(std::round(v * 50.0) / 50.0);
    }
    return s;
}

double Tungsten(double nm)
{
    return PlanckRelative(nm, 2856.0);
}

TEST(Response, LampCalibrationRecoversTheCameraResponse)
{
    const ResponseResult r = CalibrateResponseWithLamp(Measure(Tungsten, 180.0), 2856.0, 1700000000000);
    ASSERT_TRUE(r.ok()) << r.error;
    const StoredResponse& s = *r.response;
    EXPECT_EQ(s.lamp, "tungsten lamp 2856 K");
    EXPECT_EQ(s.kelvin, 2856.0);
    EXPECT_EQ(s.takenMs, 1700000000000);
    EXPECT_EQ(s.firstNm, LowNm);
    ASSERT_EQ(s.value.size(), static_cast<std::size_t>(Columns));

    double truePeak = 0.0;
    for (int k = 0; k < Columns; ++k)
        truePeak = std::max(truePeak, CameraResponse(LowNm + k * (HighNm - LowNm) / Columns));
    double worst = 0.0;
    for (int k = 0; k < Columns; ++k) {
        const double nm = LowNm + k * (HighNm - LowNm) / Columns;
        const double truth = CameraResponse(nm) / truePeak;
        if (truth > 0.06) {
            EXPECT_TRUE(s.usable[static_cast<std::size_t>(k)]) << nm;
        }
        if (truth < 0.04) {
            EXPECT_FALSE(s.usable[static_cast<std::size_t>(k)]) << nm;
        }
        if (s.usable[static_cast<std::size_t>(k)])
            worst = std::max(worst, std::fabs(s.value[static_cast<std::size_t>(k)] - truth));
    }
    EXPECT_LT(worst, 0.01);
    // The infrared cut leaves the far red unusable.
    EXPECT_FALSE(s.usable.back());
}

// The light's own figures over the part of the strip the corrected
// spectrum can use.
ColourFigures TrueFigures(const std::function<double(double)>& light, const Spectrum& like)
{
    Spectrum truth = like;
    for (std::size_t k = 0; k < truth.size(); ++k)
        truth.value[k] = light(truth.nm[k]);
    return ComputeColourFigures(truth);
}

TEST(Response, CorrectionRecoversKnownLightsAndTheirColour)
{
    for (const bool cut : {true, false}) {
        InfraredCut = cut;
        SCOPED_TRACE(cut ? "infrared cut" : "no infrared cut");
        const StoredResponse response = *CalibrateResponseWithLamp(Measure(Tungsten, 200.0, 3), 2856.0, 0).response;
        for (const LightSource source : LightSources) {
            SCOPED_TRACE(LightSourceName(source));
            const auto light = [&](double nm) { return LightSourcePower(source, nm); };
            const Spectrum measured = Measure(light, 160.0, 11);
            const CorrectionResult corrected = ApplyResponse(measured, response);
            ASSERT_TRUE(corrected.ok) << corrected.error;
            const Spectrum& out = corrected.spectrum;

            // The shape of the light where both measurements stand well
            // above the noise (at least 40 levels, a quarter of the response's
            // peak): one scale for every column, within the noise of the two
            // measurements (about 1.3 % a column at the weakest of them).
            std::vector<double> ratio;
            for (std::size_t k = 0; k < out.size(); ++k) {
                if (!out.usable[k])
                    EXPECT_EQ(out.value[k], 0.0);
                else if (response.value[k] >= 0.25 && measured.value[k] >= 40.0)
                    ratio.push_back(out.value[k] / light(out.nm[k]));
            }
            ASSERT_GT(ratio.size(), 250u);
            std::sort(ratio.begin(), ratio.end());
            const double median = ratio[ratio.size() / 2];
            double sumSquares = 0.0;
            for (double q : ratio)
                sumSquares += (q / median - 1.0) * (q / median - 1.0);
            EXPECT_LT(std::sqrt(sumSquares / static_cast<double>(ratio.size())), 0.008);
            EXPECT_GT(ratio.front(), 0.955 * median);
            EXPECT_LT(ratio.back(), 1.045 * median);

            // Its colour against that of the light over the same part.
            const ColourFigures expected = TrueFigures(light, out);
            const ColourFigures got = ComputeColourFigures(out);
            ASSERT_TRUE(got.ok && expected.ok) << got.error;
            ASSERT_TRUE(got.cct.ok) << got.cct.error;
            EXPECT_NEAR(got.cct.kelvin, expected.cct.kelvin, 0.01 * expected.cct.kelvin);
            EXPECT_NEAR(got.xy.x, expected.xy.x, 0.002);
            EXPECT_NEAR(got.xy.y, expected.xy.y, 0.002);
            // What the strip and the response leave out is stated.
            EXPECT_NE(got.coverage.note.find("strip starts at 400.0 nm"), std::string::npos) << got.coverage.note;
            if (cut) {
                EXPECT_NE(got.coverage.note.find("unusable above"), std::string::npos) << got.coverage.note;
            }
        }
    }
    InfraredCut = true;
}

TEST(Response, WithoutInfraredCutDaylightComesOutAtItsColour)
{
    // Calibrated on the tungsten lamp, then daylight D65 (x 0.3127,
    // y 0.3290, 6504 K) measured: only 380..400 nm is missing.
    const WithoutInfraredCut camera;
    const StoredResponse response = *CalibrateResponseWithLamp(Measure(Tungsten, 200.0, 5), 2856.0, 0).response;
    const auto light = [](double nm) { return LightSourcePower(LightSource::Daylight6500, nm); };
    const CorrectionResult corrected = ApplyResponse(Measure(light, 170.0, 9), response);
    ASSERT_TRUE(corrected.ok) << corrected.error;
    const ColourFigures f = ComputeColourFigures(corrected.spectrum);
    ASSERT_TRUE(f.cct.ok) << f.cct.error;
    EXPECT_NEAR(f.cct.kelvin, 6504.0, 100.0);
    EXPECT_NEAR(f.xy.x, 0.3127, 0.005);
    EXPECT_NEAR(f.xy.y, 0.3290, 0.005);
}

TEST(Response, ReferenceSpectrumCalibrationOnlyWhereTheReferenceReaches)
{
    // A lamp with a published spectrum: D65 as tabulated (380..780 nm).
    const auto d65 = [](double nm) { return TableAt(cie::IlluminantD65, nm); };
    std::vector<ReferencePoint> reference;
    for (int i = 0; i < cie::Count; ++i)
        reference.push_back({cie::GridNm(i), cie::IlluminantD65[static_cast<std::size_t>(i)]});
    const ResponseResult r = CalibrateResponseWithReference(Measure(d65, 160.0), reference, "d65.csv", 5);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.response->lamp, "d65.csv");
    EXPECT_EQ(r.response->kelvin, 0.0);

    // The same response as from the tungsten lamp where both are usable.
    const StoredResponse lamp = *CalibrateResponseWithLamp(Measure(Tungsten, 180.0), 2856.0, 0).response;
    int compared = 0;
    for (int k = 0; k < Columns; ++k) {
        const std::size_t i = static_cast<std::size_t>(k);
        const double nm = LowNm + k * (HighNm - LowNm) / Columns;
        if (nm > 780.0) {
            EXPECT_FALSE(r.response->usable[i]) << nm;
        }
        if (r.response->usable[i] && lamp.usable[i]) {
            EXPECT_NEAR(r.response->value[i], lamp.value[i], 0.015) << nm;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
}

TEST(Response, CalibrationRefusesWhatItCannotStandBehind)
{
    Spectrum saturated = Measure(Tungsten, 180.0);
    saturated.value[600] = 255.0;
    Spectrum dark = Measure([](double) { return 0.0; }, 0.0);
    Spectrum shortStrip = Measure(Tungsten, 180.0);
    shortStrip.nm.pop_back();
    Spectrum blindCamera = Measure([](double nm) { return nm > 530.0 && nm < 531.0 ? 1.0 : 0.0; }, 180.0);
    struct Case {
        const char* name;
        Spectrum spectrum;
        double kelvin;
        const char* reason;
    };
    const Case cases[] = {
        {"saturated", saturated, 2856.0, "saturated at 1 columns"},
        {"dark", dark, 2856.0, "no light"},
        {"malformed", shortStrip, 2856.0, "differ in number"},
        {"too cold", Measure(Tungsten, 180.0), 500.0, "1000 K"},
        {"a line, not a lamp", blindCamera, 2856.0, "usable over"},
    };
    for (const Case& c : cases) {
        const ResponseResult r = CalibrateResponseWithLamp(c.spectrum, c.kelvin, 0);
        EXPECT_FALSE(r.ok()) << c.name;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.name << ": " << r.error;
    }
    const std::vector<ReferencePoint> infrared = {{900.0, 1.0}, {1000.0, 1.0}};
    const ResponseResult r = CalibrateResponseWithReference(Measure(Tungsten, 180.0), infrared, "ir.csv", 0);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.error.find("does not overlap"), std::string::npos) << r.error;
    const std::vector<ReferencePoint> unsorted = {{400.0, 1.0}, {900.0, 1.0}, {600.0, 1.0}};
    const ResponseResult u = CalibrateResponseWithReference(Measure(Tungsten, 180.0), unsorted, "x.csv", 0);
    EXPECT_FALSE(u.ok());
    EXPECT_NE(u.error.find("rising wavelengths"), std::string::npos) << u.error;
}

TEST(Response, CorrectionRefusesAStripThatChanged)
{
    const StoredResponse response = *CalibrateResponseWithLamp(Measure(Tungsten, 180.0), 2856.0, 0).response;
    Spectrum shifted = Measure(Tungsten, 100.0);
    for (double& nm : shifted.nm)
        nm += 5.0;
    const CorrectionResult a = ApplyResponse(shifted, response);
    EXPECT_FALSE(a.ok);
    EXPECT_NE(a.error.find("wavelength scale has changed"), std::string::npos) << a.error;
    EXPECT_TRUE(a.spectrum.nm.empty());

    Spectrum nudged = Measure(Tungsten, 100.0);
    for (double& nm : nudged.nm)
        nm += 0.5;  // a touched-up calibration: still the same columns
    EXPECT_TRUE(ApplyResponse(nudged, response).ok);

    Spectrum narrower = Measure(Tungsten, 100.0);
    narrower.nm.resize(900);
    narrower.value.resize(900);
    const CorrectionResult b = ApplyResponse(narrower, response);
    EXPECT_FALSE(b.ok);
    EXPECT_NE(b.error.find("1070 columns, the strip has 900"), std::string::npos) << b.error;

    const CorrectionResult c = ApplyResponse(Measure([](double) { return 0.0; }, 0.0), response);
    EXPECT_FALSE(c.ok);
}

TEST(Response, UnusableMeasuredColumnsBecomeGaps)
{
    const StoredResponse response = *CalibrateResponseWithLamp(Measure(Tungsten, 180.0), 2856.0, 0).response;
    Spectrum m = Measure(Tungsten, 120.0);
    m.usable.assign(m.size(), true);
    m.usable[300] = false;
    m.value[300] = 1e9;  // must not become the 100 % mark
    const CorrectionResult r = ApplyResponse(m, response);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_FALSE(r.spectrum.usable[300]);
    EXPECT_TRUE(r.spectrum.usable[301]);
    double top = 0.0;
    for (double v : r.spectrum.value)
        top = std::max(top, v);
    EXPECT_DOUBLE_EQ(top, 100.0);
    // Tungsten corrected by a tungsten response is Planck's curve again.
    EXPECT_NEAR(r.spectrum.value[301] / r.spectrum.value[600],
                PlanckRelative(r.spectrum.nm[301], 2856.0) / PlanckRelative(r.spectrum.nm[600], 2856.0), 0.03);
}

}  // namespace
