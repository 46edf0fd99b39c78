#include "alignment/lineshape.h"
#include "alignment/rowshift.h"
#include "tilted_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace valmo;

namespace {

LightImage Frames(const TiltedSpectrum& s, int count, std::uint32_t seed = 11)
{
    LightImage light;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> bytes = s.Bytes(seed + static_cast<std::uint32_t>(i) * 977);
        EXPECT_TRUE(light.Add(bytes.data(), s.width, s.height));
    }
    return light;
}

// A lamp on a tall band, the strip of `rows` rows centred on the band's
// middle row from column 200 to 1269.
struct StripScene {
    TiltedSpectrum s;
    StripBox strip;

    StripScene(int rows, double tilt, double smile, bool turned = true)
    {
        strip = StripBox{200, 300, 1070, rows};
        s.centreRow = strip.firstRow + (rows - 1) / 2.0;
        s.bandHeight = 90.0;
        s.spectrumFirst = 230.0;
        s.spectrumLast = 1230.0;
        if (turned)
            s.Turn(tilt);
        else
            s.lineTiltDegrees = tilt;
        s.curvature = CurvatureForSmile(smile, rows);
        s.lines = LampLines(s.spectrumFirst, s.spectrumLast);
        s.continuum = 6.0;
    }
};

}  // namespace

// Tilt and smile of lamp lines through strips of 5 to 50 rows, on four
// averaged frames with webcam noise, against the shape the frames were made
// with.
TEST(LineShape, MeasuresTiltAndSmile)
{
    struct Case {
        int rows;
        double tilt, smile;
        bool turned;
        double tiltTolerance, smileTolerance;
    };
    // A few rows tell the tilt only to a few hundredths of a column per row
    // (about 0.07 degrees on 5 rows here); 50 rows to a few thousandths. A
    // camera turned by 8 degrees takes the band out of much of the strip.
    const Case cases[] = {
        {5, 0.0, 0.0, true, 0.3, 0.0},      {5, 3.0, 0.0, true, 0.3, 0.0},       {5, -2.0, 0.0, false, 0.3, 0.0},
        {12, 1.0, 0.3, true, 0.12, 0.05},   {12, -3.0, -0.5, true, 0.12, 0.05},  {25, 0.0, 0.0, true, 0.05, 0.03},
        {25, 2.0, 0.8, false, 0.05, 0.03},  {50, 1.0, 0.5, true, 0.03, 0.03},    {50, -1.0, -0.5, true, 0.03, 0.03},
        {50, 3.0, 1.5, true, 0.03, 0.03},   {50, -5.0, 0.0, false, 0.03, 0.03},  {50, 0.3, -2.5, true, 0.03, 0.03},
        {50, 8.0, 0.0, true, 0.08, 0.06},
    };
    std::printf("rows   tilt  smile | tilt found (+-)        smile found (+-)      residual\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, tilt " << c.tilt << ", smile " << c.smile);
        StripScene scene(c.rows, c.tilt, c.smile, c.turned);
        const LineShapeMeasurement m = MeasureLineShape(Frames(scene.s, 4), scene.strip);
        ASSERT_TRUE(m.ok) << m.refusal;
        std::printf("%4d  %5.1f  %5.2f | %7.3f (%5.3f)  %7.3f (%5.3f)  %6.3f\n", c.rows, c.tilt, c.smile,
                    m.shape.TiltDegrees, m.tiltUncertainty, m.smileColumns, m.smileUncertainty, m.residual);
        EXPECT_NEAR(m.shape.TiltDegrees, c.tilt, c.tiltTolerance);
        if (c.rows >= 6)
            EXPECT_NEAR(m.smileColumns, c.smile, c.smileTolerance);
        else
            EXPECT_EQ(m.shape.Curvature, 0.0);
        EXPECT_NEAR(m.smileColumns, SmileAtEnds(m.shape, c.rows), 1e-12);
        // The stated uncertainty is no understatement.
        EXPECT_LE(std::abs(m.shape.TiltDegrees - c.tilt), 4.0 * m.tiltUncertainty + 0.005);
        // Every row's own shift against the truth of that row.
        const double middle = (c.rows - 1) / 2.0;
        TLineShape truth{c.tilt, CurvatureForSmile(c.smile, c.rows)};
        for (int j = 0; j < c.rows; ++j)
            EXPECT_NEAR(m.rowShift[static_cast<std::size_t>(j)], LineShift(truth, j - middle), 0.1) << "row " << j;
    }
}

// Nothing to measure, or nothing worth straightening, is refused with its
// reason, never answered with a shape.
TEST(LineShape, RefusesWhatItCannotStandBehind)
{
    {
        SCOPED_TRACE("a strip reaching past the picture");
        StripScene scene(20, 1.0, 0.0);
        const LightImage light = Frames(scene.s, 1);
        for (const StripBox& box : {StripBox{1270, 300, 20, 20}, StripBox{-1, 300, 100, 20}, StripBox{200, 710, 100, 20},
                                    StripBox{200, 300, 100, 2}, StripBox{200, 300, 15, 20}}) {
            const LineShapeMeasurement m = MeasureLineShape(light, box);
            EXPECT_FALSE(m.ok);
            EXPECT_EQ(m.refusal, StripOutsideText);
        }
        EXPECT_EQ(MeasureLineShape(LightImage{}, scene.strip).refusal, StripOutsideText);
    }
    {
        SCOPED_TRACE("a dark strip");
        StripScene scene(30, 1.0, 0.3);
        scene.s.lines.clear();
        scene.s.continuum = 0.0;
        const LineShapeMeasurement m = MeasureLineShape(Frames(scene.s, 2), scene.strip);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.refusal, NoLinesText);
    }
    {
        SCOPED_TRACE("light without lines");
        StripScene scene(30, 1.0, 0.3);
        scene.s.lines.clear();
        scene.s.continuum = 120.0;
        // Glowing beyond the picture's ends: no edge anywhere.
        scene.s.spectrumFirst = -100.0;
        scene.s.spectrumLast = 1400.0;
        const LineShapeMeasurement m = MeasureLineShape(Frames(scene.s, 2), scene.strip);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.refusal, NoLinesText);
    }
    {
        SCOPED_TRACE("lines leaning 12 degrees");
        StripScene scene(50, 12.0, 0.0, false);
        const LineShapeMeasurement m = MeasureLineShape(Frames(scene.s, 2), scene.strip);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.refusal, TooTurnedText);
        EXPECT_NEAR(m.shape.TiltDegrees, 12.0, 0.1);  // measured, but not offered
    }
    {
        SCOPED_TRACE("lines bowing 9 columns");
        StripScene scene(50, 0.5, 9.0, false);
        const LineShapeMeasurement m = MeasureLineShape(Frames(scene.s, 2), scene.strip);
        EXPECT_FALSE(m.ok);
        EXPECT_EQ(m.refusal, TooTurnedText);
    }
}
