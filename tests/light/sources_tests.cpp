// The light sources the demo camera will look at, and CIE daylight.
#include "light/ciedata.h"
#include "light/colourfigures.h"
#include "light/illuminants.h"
#include "light/sources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace valmo::light;

Spectrum Of(LightSource source)
{
    Spectrum s;
    for (double nm = 380.0; nm <= 780.0; nm += 0.5) {
        s.nm.push_back(nm);
        s.value.push_back(LightSourcePower(source, nm));
    }
    return s;
}

TEST(Daylight, AtD65sTemperatureItIsTheD65Table)
{
    // 6500 K on the old scale of c2 is 6504 K today; the weights then round
    // to those of the table.
    const DaylightWeights w = DaylightAt(6500.0 * 1.4388 / 1.4380);
    EXPECT_DOUBLE_EQ(w.m1, -0.295);
    EXPECT_DOUBLE_EQ(w.m2, -0.689);
    EXPECT_NEAR(w.x, 0.3127, 0.0001);
    for (int i = 0; i < cie::Count; ++i)
        EXPECT_NEAR(DaylightPower(w, cie::GridNm(i)), cie::IlluminantD65[static_cast<std::size_t>(i)], 0.001)
            << cie::GridNm(i);
    // D50 and D75 chromaticities as CIE 15 gives them.
    EXPECT_NEAR(DaylightAt(5000.0 * 1.4388 / 1.4380).x, 0.3457, 0.0001);
    EXPECT_NEAR(DaylightAt(7500.0 * 1.4388 / 1.4380).x, 0.2990, 0.0001);
}

TEST(LightSources, NamesAndColours)
{
    EXPECT_STREQ(LightSourceName(LightSource::Tungsten2856), "tungsten 2856 K");
    EXPECT_STREQ(LightSourceName(LightSource::Daylight6500), "daylight 6500 K");
    EXPECT_STREQ(LightSourceName(LightSource::WhiteLed), "white LED");

    const ColourFigures tungsten = ComputeColourFigures(Of(LightSource::Tungsten2856));
    EXPECT_NEAR(tungsten.xy.x, 0.4476, 0.0005);
    EXPECT_NEAR(tungsten.xy.y, 0.4074, 0.0005);
    EXPECT_NEAR(tungsten.cct.kelvin, 2856.0, 1.0);
    EXPECT_DOUBLE_EQ(LightSourcePower(LightSource::Tungsten2856, 560.0), 1.0);

    const ColourFigures daylight = ComputeColourFigures(Of(LightSource::Daylight6500));
    EXPECT_NEAR(daylight.xy.x, 0.3127, 0.0005);
    EXPECT_NEAR(daylight.xy.y, 0.3290, 0.0005);
    EXPECT_NEAR(daylight.cct.kelvin, 6504.0, 10.0);
    EXPECT_DOUBLE_EQ(LightSourcePower(LightSource::Daylight6500, 560.0), 1.0);
    // Beyond its table daylight keeps the value at 830 nm.
    EXPECT_DOUBLE_EQ(LightSourcePower(LightSource::Daylight6500, 851.0),
                     LightSourcePower(LightSource::Daylight6500, 830.0));

    // A cool white LED: near the Planckian locus, middling colour rendering,
    // its strongest band the blue die.
    const ColourFigures led = ComputeColourFigures(Of(LightSource::WhiteLed));
    ASSERT_TRUE(led.cct.ok && led.rendering.ok);
    EXPECT_GT(led.cct.kelvin, 5000.0);
    EXPECT_LT(led.cct.kelvin, 6500.0);
    EXPECT_LT(std::fabs(led.cct.duv), 0.005);
    EXPECT_GT(led.rendering.ra, 65.0);
    EXPECT_LT(led.rendering.ra, 85.0);
    EXPECT_NEAR(led.peak.nm, 450.0, 0.5);
    EXPECT_NEAR(led.peak.fwhmNm, 20.0, 0.5);
}

}  // namespace
