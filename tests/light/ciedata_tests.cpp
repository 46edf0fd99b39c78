// The CIE tables checked against figures that do not come from this
// program: the table sums and extremes the CIE publishes, a second
// transcription of the observer from an older edition, the way the
// daylight and D65 tables are built from one another, and the published
// chromaticities of the illuminants, summed here by hand.
#include "light/ciedata.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using namespace valmo::light;

TEST(CieTables, ObserverSumsAndExtremesAreThePublishedOnes)
{
    // CIE 15:2004 Table T.4, sums of the 5 nm columns 380..780 nm.
    std::array<double, 3> sum{};
    for (const auto& row : cie::Observer1931)
        for (int c = 0; c < 3; ++c)
            sum[static_cast<std::size_t>(c)] += row[static_cast<std::size_t>(c)];
    EXPECT_NEAR(sum[0], 21.371524, 1e-6);
    EXPECT_NEAR(sum[1], 21.371327, 1e-6);
    EXPECT_NEAR(sum[2], 21.371540, 1e-6);
    EXPECT_EQ(cie::Observer1931[35][1], 1.0);       // ȳ(555 nm)
    EXPECT_EQ(cie::Observer1931[44][0], 1.0622);    // x̄(600 nm), its peak
    EXPECT_EQ(cie::Observer1931[13][2], 1.7826);    // z̄(445 nm), its peak
}

TEST(CieTables, ObserverAgreesWithTheFourDecimalTableOfCie15_2)
{
    // CIE 15.2-1986 Table 2.1, x̄ ȳ z̄ to four decimals (z̄ given to 630 nm,
    // zero beyond), typed from that edition.
    const double x4[cie::Count] = {
        0.0014, 0.0022, 0.0042, 0.0076, 0.0143, 0.0232, 0.0435, 0.0776, 0.1344, 0.2148, 0.2839, 0.3285,
        0.3483, 0.3481, 0.3362, 0.3187, 0.2908, 0.2511, 0.1954, 0.1421, 0.0956, 0.0580, 0.0320, 0.0147,
        0.0049, 0.0024, 0.0093, 0.0291, 0.0633, 0.1096, 0.1655, 0.2257, 0.2904, 0.3597, 0.4334, 0.5121,
        0.5945, 0.6784, 0.7621, 0.8425, 0.9163, 0.9786, 1.0263, 1.0567, 1.0622, 1.0456, 1.0026, 0.9384,
        0.8544, 0.7514, 0.6424, 0.5419, 0.4479, 0.3608, 0.2835, 0.2187, 0.1649, 0.1212, 0.0874, 0.0636,
        0.0468, 0.0329, 0.0227, 0.0158, 0.0114, 0.0081, 0.0058, 0.0041, 0.0029, 0.0020, 0.0014, 0.0010,
        0.0007, 0.0005, 0.0003, 0.0002, 0.0002, 0.0001, 0.0001, 0.0001, 0.0000};
    const double y4[cie::Count] = {
        0.0000, 0.0001, 0.0001, 0.0002, 0.0004, 0.0006, 0.0012, 0.0022, 0.0040, 0.0073, 0.0116, 0.0168,
        0.0230, 0.0298, 0.0380, 0.0480, 0.0600, 0.0739, 0.0910, 0.1126, 0.1390, 0.1693, 0.2080, 0.2586,
        0.3230, 0.4073, 0.5030, 0.6082, 0.7100, 0.7932, 0.8620, 0.9149, 0.9540, 0.9803, 0.9950, 1.0000,
        0.9950, 0.9786, 0.9520, 0.9154, 0.8700, 0.8163, 0.7570, 0.6949, 0.6310, 0.5668, 0.5030, 0.4412,
        0.3810, 0.3210, 0.2650, 0.2170, 0.1750, 0.1382, 0.1070, 0.0816, 0.0610, 0.0446, 0.0320, 0.0232,
        0.0170, 0.0119, 0.0082, 0.0057, 0.0041, 0.0029, 0.0021, 0.0015, 0.0010, 0.0007, 0.0005, 0.0004,
        0.0002, 0.0002, 0.0001, 0.0001, 0.0001, 0.0000, 0.0000, 0.0000, 0.0000};
    const double z4[51] = {
        0.0065, 0.0105, 0.0201, 0.0362, 0.0679, 0.1102, 0.2074, 0.3713, 0.6456, 1.0391, 1.3856, 1.6230,
        1.7471, 1.7826, 1.7721, 1.7441, 1.6692, 1.5281, 1.2876, 1.0419, 0.8130, 0.6162, 0.4652, 0.3533,
        0.2720, 0.2123, 0.1582, 0.1117, 0.0782, 0.0573, 0.0422, 0.0298, 0.0203, 0.0134, 0.0087, 0.0057,
        0.0039, 0.0027, 0.0021, 0.0018, 0.0017, 0.0014, 0.0011, 0.0010, 0.0008, 0.0006, 0.0003, 0.0002,
        0.0002, 0.0001, 0.0000};
    for (int i = 0; i < cie::Count; ++i) {
        SCOPED_TRACE(cie::GridNm(i));
        const auto& o = cie::Observer1931[static_cast<std::size_t>(i)];
        EXPECT_NEAR(o[0], x4[i], 0.000051);
        EXPECT_NEAR(o[1], y4[i], 0.000051);
        EXPECT_NEAR(o[2], i < 51 ? z4[i] : 0.0, 0.000051);
    }
}

TEST(CieTables, DaylightBasisIsTheTenNanometreTableInterpolated)
{
    const std::array<const std::array<double, cie::DaylightCount>*, 3> basis = {
        &cie::DaylightS0, &cie::DaylightS1, &cie::DaylightS2};
    for (const auto* s : basis)
        for (int i = 1; i + 1 < cie::DaylightCount; i += 2) {
            SCOPED_TRACE(cie::DaylightFirstNm + 5.0 * i);
            const auto& t = *s;
            EXPECT_NEAR(t[static_cast<std::size_t>(i)],
                        0.5 * (t[static_cast<std::size_t>(i) - 1] + t[static_cast<std::size_t>(i) + 1]), 1e-9);
        }
    // 560 nm: S0 = 100, S1 = S2 = 0 by definition.
    EXPECT_EQ(cie::DaylightS0[52], 100.0);
    EXPECT_EQ(cie::DaylightS1[52], 0.0);
    EXPECT_EQ(cie::DaylightS2[52], 0.0);
}

TEST(CieTables, D65IsTheDaylightBasisWithItsPublishedWeights)
{
    // D65 = S0 + M1·S1 + M2·S2 with M1 = −0.295, M2 = −0.689 (the weights of
    // 6504 K rounded to three decimals), to the six figures of the table.
    for (int i = 0; i < cie::Count; ++i) {
        SCOPED_TRACE(cie::GridNm(i));
        const std::size_t k = static_cast<std::size_t>(i) + 16;  // 380 nm in the 300 nm table
        const double d = cie::DaylightS0[k] - 0.295 * cie::DaylightS1[k] - 0.689 * cie::DaylightS2[k];
        EXPECT_NEAR(cie::IlluminantD65[static_cast<std::size_t>(i)], d, 0.001);
    }
    EXPECT_EQ(cie::IlluminantD65[36], 100.0);
}

TEST(CieTables, TestSamplesAgreeWithASecondSource)
{
    // Sums of each sample over 380..780 nm at 5 nm, from a second transcription
    // of the CIE 13.3 table made independently of the one in the program.
    const double sums[cie::TestSampleCount] = {27.957, 20.906, 21.097, 16.823, 22.245, 29.227, 34.720,
                                               39.047, 29.253, 41.031, 14.569, 13.467, 46.552, 10.310};
    for (int s = 0; s < cie::TestSampleCount; ++s) {
        double sum = 0.0;
        for (double v : cie::TestSamples[static_cast<std::size_t>(s)]) {
            EXPECT_GT(v, 0.0);
            EXPECT_LT(v, 1.0);
            sum += v;
        }
        EXPECT_NEAR(sum, sums[s], 0.0005) << "TCS" << s + 1;
    }
}

// Chromaticity of a table on the common grid, summed as the CIE sums 5 nm
// tables.
std::array<double, 2> SummedXy(const double* power)
{
    double X = 0.0, Y = 0.0, Z = 0.0;
    for (int i = 0; i < cie::Count; ++i) {
        const auto& o = cie::Observer1931[static_cast<std::size_t>(i)];
        X += power[i] * o[0];
        Y += power[i] * o[1];
        Z += power[i] * o[2];
    }
    return {X / (X + Y + Z), Y / (X + Y + Z)};
}

TEST(CieTables, IlluminantsHaveTheirPublishedChromaticities)
{
    std::array<double, cie::Count> a{};
    for (int i = 0; i < cie::Count; ++i)
        a[static_cast<std::size_t>(i)] = cie::IlluminantA(cie::GridNm(i));
    EXPECT_NEAR(a[36], 100.0, 1e-9);
    struct Case {
        const char* name;
        const double* power;
        double x, y, tolerance;
    };
    // CIE 15:2004: A and D65 to five decimals; FL2, FL7, FL11 to four.
    const Case cases[] = {
        {"A", a.data(), 0.44757, 0.40745, 0.00005},
        {"D65", cie::IlluminantD65.data(), 0.31272, 0.32903, 0.00005},
        {"F2", cie::IlluminantF2.data(), 0.3721, 0.3751, 0.0003},
        {"F7", cie::IlluminantF7.data(), 0.3129, 0.3292, 0.0003},
        {"F11", cie::IlluminantF11.data(), 0.3805, 0.3769, 0.0003},
    };
    for (const Case& c : cases) {
        const auto xy = SummedXy(c.power);
        EXPECT_NEAR(xy[0], c.x, c.tolerance) << c.name;
        EXPECT_NEAR(xy[1], c.y, c.tolerance) << c.name;
    }
}

}  // namespace
