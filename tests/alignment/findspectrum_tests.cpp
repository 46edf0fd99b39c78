#include "alignment/findspectrum.h"
#include "shared/konstatyapremenne.h"
#include "tilted_spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <cstdio>
#include <vector>

using namespace valmo;

namespace {

// A few frames of `s` averaged, as the camera window collects them.
LightImage Frames(const TiltedSpectrum& s, int count, std::uint32_t seed = 7)
{
    LightImage light;
    for (int i = 0; i < count; ++i) {
        const std::vector<std::uint8_t> bytes = s.Bytes(seed + static_cast<std::uint32_t>(i) * 101);
        EXPECT_TRUE(light.Add(bytes.data(), s.width, s.height));
    }
    return light;
}

// The most light any strip of StripMaxHeight whole rows can hold.
double BestStripLight(const std::vector<double>& light, int width, int height)
{
    std::vector<double> rows(static_cast<std::size_t>(height), 0.0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            rows[static_cast<std::size_t>(y)] += light[static_cast<std::size_t>(y) * width + x];
    double best = 0.0, s = 0.0;
    for (int y = 0; y < height; ++y) {
        s += rows[static_cast<std::size_t>(y)];
        if (y >= StripMaxHeight)
            s -= rows[static_cast<std::size_t>(y - StripMaxHeight)];
        best = std::max(best, s);
    }
    return best;
}

struct FindCase {
    double bandHeight;
    double tilt;       // degrees
    bool turned;       // camera turned: band and lines; else only the lines lean
    double edgeBlur;   // rows
    double rowPhase;   // fraction of a row the band's middle sits off a row
};

}  // namespace

// Bands of 5 to 60 rows, turned by up to 3 degrees either way (a turned
// camera: band and lines) or level with leaning lines (a turned slit), on
// four averaged frames with webcam noise. The strip must hold 95 % of the
// band's light; where the band with its turn reaches over more rows than a
// strip can have, 95 % of what the best strip of StripMaxHeight rows holds.
// The band's turn within 0.05 degrees.
TEST(FindSpectrum, StripHoldsTheBandAndTheTurnIsMeasured)
{
    const FindCase cases[] = {
        {5, 0.0, true, 0.5, 0.0},    {5, 0.0, true, 1.0, 0.0},    {5, 0.0, true, 0.7, 0.3},
        {6, 0.0, true, 0.7, 0.5},    {5, 3.0, true, 0.5, 0.5},    {5, -3.0, true, 0.7, 0.25},
        {5, 1.0, true, 0.3, 0.8},    {8, -1.5, true, 0.5, 0.4},   {8, 3.0, false, 0.5, 0.1},
        {12, 2.0, true, 0.5, 0.6},   {12, -0.4, true, 1.0, 0.3},  {20, 1.0, true, 0.5, 0.9},
        {20, -3.0, true, 0.5, 0.2},  {20, 3.0, false, 0.5, 0.7},  {30, 0.0, true, 0.5, 0.5},
        {30, -1.0, true, 0.8, 0.15}, {40, 0.5, true, 0.5, 0.35},  {40, -3.0, false, 0.5, 0.45},
        {45, 0.0, true, 0.5, 0.05},  {50, 0.2, true, 0.5, 0.55},  {50, 3.0, true, 0.5, 0.65},
        {60, 0.0, true, 0.5, 0.75},  {60, -2.0, true, 0.5, 0.95}, {60, 3.0, false, 0.5, 0.5},
    };
    std::printf("height  tilt  turned | rows  light%%  best%%  | tilt found  error\n");
    for (const FindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "band " << c.bandHeight << " rows, tilt " << c.tilt
                                        << (c.turned ? " turned" : " lines only"));
        TiltedSpectrum s;
        s.bandHeight = c.bandHeight;
        s.edgeBlur = c.edgeBlur;
        s.centreRow = 330.0 + c.rowPhase;
        if (c.turned)
            s.Turn(c.tilt);
        else
            s.lineTiltDegrees = c.tilt;
        s.lines = LampLines(s.spectrumFirst, s.spectrumLast);
        s.continuum = 4.0;

        const SpectrumProposal p = FindSpectrum(Frames(s, 4));
        ASSERT_TRUE(p.found) << p.refusal;
        EXPECT_TRUE(p.refusal.empty());
        EXPECT_LE(p.height, StripMaxHeight);
        EXPECT_GE(p.firstRow, 1);
        EXPECT_GE(p.firstColumn, 0);
        EXPECT_LT(p.firstColumn + 1 + p.width, s.width);
        EXPECT_LT(p.firstRow + 1 + p.height, s.height);
        EXPECT_EQ(p.left, p.firstColumn + 1);
        EXPECT_EQ(p.top, p.firstRow + 1);

        const std::vector<double> light = s.Light();
        double total = 0.0;
        for (double v : light)
            total += v;
        const double held = LightIn(light, s.width, p.firstColumn, p.firstRow, p.width, p.height) / total;
        const double best = BestStripLight(light, s.width, s.height) / total;
        const double bandTilt = c.turned ? c.tilt : 0.0;
        std::printf("%5.0f  %5.1f  %-6s | %3d  %6.2f  %6.2f  | %7.3f  %6.3f\n", c.bandHeight, c.tilt,
                    c.turned ? "yes" : "no", p.height, 100.0 * held, 100.0 * best, p.tiltDegrees,
                    p.tiltDegrees - bandTilt);
        // No more rows than the band with its turn reaches over, and one
        // partly lit row at either edge.
        const double reach = c.bandHeight + (c.turned ? (s.spectrumLast - s.spectrumFirst) * std::tan(std::abs(c.tilt) * M_PI / 180.0) : 0.0);
        EXPECT_LE(p.height, std::min<double>(StripMaxHeight, std::ceil(reach) + 2.0));
        if (best >= 0.99) {
            EXPECT_GE(held, 0.95);
        } else {
            EXPECT_EQ(p.height, StripMaxHeight);
            EXPECT_TRUE(p.heightLimited);
            EXPECT_GE(held, 0.95 * best);
        }
        EXPECT_TRUE(p.tiltMeasured);
        EXPECT_NEAR(p.tiltDegrees, bandTilt, 0.05);
    }
}

// A lamp of four lines far apart: the strip reaches from the first line to
// the last, not just over the brightest.
TEST(FindSpectrum, SparseLinesAreAllCovered)
{
    TiltedSpectrum s;
    s.bandHeight = 14.0;
    s.Turn(-0.8);
    s.lines = {{352.3, 40.0, 1.5, 1.0, 0.3, 0.0},
               {612.8, 200.0, 1.5, 0.1, 1.0, 0.2},
               {688.1, 120.0, 1.5, 0.0, 0.8, 0.5},
               {1043.6, 25.0, 1.5, 0.0, 0.2, 1.0}};
    s.spectrumFirst = 300.0;
    s.spectrumLast = 1100.0;
    const SpectrumProposal p = FindSpectrum(Frames(s, 2));
    ASSERT_TRUE(p.found) << p.refusal;
    EXPECT_LE(p.firstColumn, 352.3 - 4.0 * 1.5);
    EXPECT_GE(p.firstColumn + p.width - 1, 1043.6 + 4.0 * 1.5);
    EXPECT_GT(p.firstColumn, 352.3 - 20.0);
    EXPECT_LT(p.firstColumn + p.width - 1, 1043.6 + 20.0);
    EXPECT_NEAR(p.tiltDegrees, -0.8, 0.05);
    EXPECT_NEAR(p.bandHeight, 14.0, 1.0);
}

// No band, no proposal: the refusal names what to check.
TEST(FindSpectrum, RefusesWithoutABand)
{
    {
        SCOPED_TRACE("no frames");
        const SpectrumProposal p = FindSpectrum(LightImage{});
        EXPECT_FALSE(p.found);
        EXPECT_EQ(p.failure, FindFailure::NoFrames);
        EXPECT_EQ(p.refusal, NoSpectrumText);
    }
    TiltedSpectrum dark;
    dark.lines.clear();
    dark.continuum = 0.0;
    {
        SCOPED_TRACE("a dark picture with noise");
        const SpectrumProposal p = FindSpectrum(Frames(dark, 3));
        EXPECT_FALSE(p.found);
        EXPECT_EQ(p.failure, FindFailure::NoLight);
        EXPECT_EQ(p.refusal, std::string("No spectrum found: is the light on and the slit in view?"));
        EXPECT_EQ(p.width, 0);
        EXPECT_EQ(p.height, 0);
    }
    {
        SCOPED_TRACE("a black picture without noise");
        std::vector<std::uint8_t> black(static_cast<std::size_t>(640) * 480 * 3, 0);
        LightImage light;
        ASSERT_TRUE(light.Add(black.data(), 640, 480));
        EXPECT_EQ(FindSpectrum(light).failure, FindFailure::NoLight);
    }
    {
        SCOPED_TRACE("hot pixels in the dark");
        std::vector<std::uint8_t> bytes = dark.Bytes(5);
        for (int i = 0; i < 40; ++i) {
            const std::size_t at = (static_cast<std::size_t>(37 + 17 * i) * dark.width + 29 * i + 11) * 3;
            bytes[at] = bytes[at + 1] = bytes[at + 2] = 255;
        }
        LightImage light;
        ASSERT_TRUE(light.Add(bytes.data(), dark.width, dark.height));
        const SpectrumProposal p = FindSpectrum(light);
        EXPECT_FALSE(p.found);
        EXPECT_EQ(p.refusal, NoSpectrumText);
    }
    {
        SCOPED_TRACE("room light over the whole picture, brighter at the top");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(640) * 480 * 3);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640 * 3; ++x)
                bytes[static_cast<std::size_t>(y) * 640 * 3 + x] = static_cast<std::uint8_t>(200 - y * 180 / 480 + (x * 7 + y * 3) % 5);
        LightImage light;
        ASSERT_TRUE(light.Add(bytes.data(), 640, 480));
        const SpectrumProposal p = FindSpectrum(light);
        EXPECT_FALSE(p.found);
        EXPECT_EQ(p.failure, FindFailure::NotABand);
        EXPECT_EQ(p.refusal, NoSpectrumText);
    }
}

// Frames are averaged only with frames of their own size.
TEST(LightImage, AddsFramesOfOneSize)
{
    std::vector<std::uint8_t> a(4 * 2 * 3, 10), b(4 * 2 * 3, 20), c(3 * 2 * 3, 30);
    a[3] = 255;  // pixel (1, 0): blue
    LightImage light;
    EXPECT_TRUE(light.Add(a.data(), 4, 2));
    EXPECT_TRUE(light.Add(b.data(), 4, 2));
    EXPECT_FALSE(light.Add(c.data(), 3, 2));
    EXPECT_FALSE(light.Add(nullptr, 4, 2));
    EXPECT_EQ(light.Frames(), 2);
    EXPECT_EQ(light.Row(0)[0], 90u);
    EXPECT_EQ(light.Row(0)[1], 255u + 10 + 10 + 60);
    EXPECT_DOUBLE_EQ(light.Level(0, 1), 45.0);
    light.Clear();
    EXPECT_TRUE(light.Add(c.data(), 3, 2));
    EXPECT_EQ(light.Width(), 3);
}
