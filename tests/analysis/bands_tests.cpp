// Absorption bands on generated absorbance curves.
#include "analysis/bands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using valmo::FindAbsorptionBands;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(Bands, CentreOfAGaussianBandBetweenColumnsAndGapsIgnored)
{
    std::vector<double> a(300);
    for (std::size_t k = 0; k < a.size(); ++k) {
        const double x = (static_cast<double>(k) - 140.3) / 12.0;
        const double y = (static_cast<double>(k) - 240.0) / 5.0;
        a[k] = 0.8 * std::exp(-0.5 * x * x) + 0.2 * std::exp(-0.5 * y * y);
    }
    // The gaps lie ten sigma from the nearer band, where the curve is practically zero: they must
    // neither count as a band nor upset the search.
    a[20] = a[21] = NaN;
    const auto bands = FindAbsorptionBands(a);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_NEAR(bands[0].column, 140.3, 0.05);
    // A Gaussian's full width at half height is 2 * sqrt(2 * ln 2) = 2.3548 sigma, here 28.26
    // columns.
    EXPECT_NEAR(bands[0].fwhm, 2.3548 * 12.0, 3.0);
    EXPECT_NEAR(bands[1].column, 240.0, 0.05);
    EXPECT_LT(bands[1].height, bands[0].height);
    EXPECT_TRUE(FindAbsorptionBands(std::vector<double>(50, NaN)).empty());
}

}  // namespace
