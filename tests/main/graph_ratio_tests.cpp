// The transmittance and absorbance views of the spectrum graph.
#include "graph_test_support.h"
#include "main/graph.h"
#include "shared/rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace valmo;
using namespace graphtest;

TEST(GraphRatioViews, CurvesOnTheirScalesWithGapsLeftOpen)
{
    GraphFixture f(50);
    xdata ratio(51);
    // NaN marks a column without a ratio. All channels start that way, and the loops below fill
    // only green in columns 0 to 19 and 30 to 49, which leaves a gap of ten columns.
    for (std::size_t k = 0; k < ratio.size(); ++k)
        ratio[k].fill(std::numeric_limits<double>::quiet_NaN());
    for (int k = 0; k < 20; ++k)
        ratio[static_cast<std::size_t>(k)][Green] = 55.0;
    for (int k = 30; k < 50; ++k)
        ratio[static_cast<std::size_t>(k)][Green] = 110.0;
    const QRgb green = 0xFF008000u;
    struct Case {
        GraphVariant variant;
        double scale;
    };
    for (const Case& c : {Case{GraphVariant::Transmittance, 110.0}, Case{GraphVariant::Absorbance, 3.0}}) {
        SCOPED_TRACE(static_cast<int>(c.variant));
        // Rescales the filled columns to half and full scale of the variant, 55 and 110 % or 1.5
        // and 3 A, so both curves must fall on the same pixels. The NaN check keeps the gap open.
        for (int k = 0; k < 50; ++k)
            if (!std::isnan(ratio[static_cast<std::size_t>(k)][Green]))
                ratio[static_cast<std::size_t>(k)][Green] = k < 20 ? c.scale / 2 : c.scale;
        GraphScene s = f.scene(c.variant);
        s.ratio = &ratio;
        s.grid = false;
        s.curves.green = true;
        s.curves.reference = true;  // the 100 % of a ratio: not drawn
        s.colourizeWave = Green;
        const QImage image = f.draw(s);
        // Half scale at 270 - round(127.5) = 142, full scale at 15.
        EXPECT_EQ(Px(image, 40 + 10, 142), green);
        EXPECT_EQ(Px(image, 40 + 40, 15), green);
        // The gap (columns 20..29): nothing drawn above the wavelength
        // labels, not even the colourized area.
        for (int x = 40 + 20; x < 40 + 30; ++x)
            for (int y = 0; y <= 270; ++y)
                ASSERT_EQ(Px(image, x, y), White) << x << " " << y;
        // The readouts.
        s.cursorX = 40 + 10;
        // Column 10 lies at 400 + 10 * 450 / 50 = 490 nm and holds half scale. The mouse is on
        // column 25, inside the gap, so the status must say so instead of giving a number.
        s.cursorWave = Green;
        s.mouseX = 40 + 25;
        const GraphReadout r = GraphReadouts(s);
        const QString value = c.variant == GraphVariant::Transmittance ? "T: 55.00 %" : "A: 1.500";
        EXPECT_EQ(r.cursorText, QString(" Cursor at: 490.0 nm   ") + value + ",  Column: 10");
        EXPECT_TRUE(r.status.contains(c.variant == GraphVariant::Transmittance ? "T: gap" : "A: gap")) << r.status.toStdString();
    }
}

TEST(GraphRatioViews, GridOfEachScale)
{
    GraphFixture f(50);
    EXPECT_EQ(RatioFullScale(GraphVariant::Transmittance), 110.0);
    EXPECT_EQ(RatioFullScale(GraphVariant::Absorbance), 3.0);
    EXPECT_FALSE(IsRatioVariant(GraphVariant::Relative));
    // Grid lines: every 10 % up to 110 % at the top (y 15), every 0.5 A up to 3.
    for (GraphVariant v : {GraphVariant::Transmittance, GraphVariant::Absorbance}) {
        GraphScene s = f.scene(v);
        // The scene has a grid but no curves, so the pixels at x = 45 can only be background or
        // grid line.
        const QImage image = f.draw(s);
        EXPECT_EQ(Px(image, 45, 15), GridOnWhite);
        EXPECT_EQ(Px(image, 45, 270), GridOnWhite);
        // The line checked is 50 % or 1.5 A. For transmittance 50 * 255 / 110 = 115.9 rounds to
        // 116, giving y = 154; for absorbance one unit is 255 / 3 = 85 pixels, and 127.5 rounds to
        // 128, giving y = 142.
        const int half = v == GraphVariant::Transmittance ? 270 - Round(50.0 * 255.0 / 110.0) : 270 - Round(1.5 * 85.0);
        EXPECT_EQ(Px(image, 45, half), GridOnWhite);
    }
}
