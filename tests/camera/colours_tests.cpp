/*
 * Checks how a wavelength in nanometres becomes red, green and blue. Fixed values cover the ends
 * and insides of the colour ranges, wavelengths outside 380..780 must be black, and neighbours may
 * not jump. One component is also tested alone, because fading and rounding show there without the
 * ranges.
 */
#include "camera/colours.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

struct Rgb {
    int r, g, b;
};

Rgb ColourOf(int w)
{
    // Starts at 1, so an output left unwritten does not pass for black.
    std::uint8_t r = 1, g = 1, b = 1;
    WavelengthToRGB(w, r, g, b);
    return {r, g, b};
}

TEST(WavelengthColour, Table)
{
    struct Case {
        int w;
        Rgb c;
    };
    const Case cases[] = {
        {379, {0, 0, 0}},     {380, {97, 0, 97}},    {400, {131, 0, 181}}, {420, {106, 0, 255}},
        {440, {0, 0, 255}},   {465, {0, 146, 255}},  {490, {0, 255, 255}}, {500, {0, 255, 146}},
        {509, {0, 255, 23}},  {510, {0, 255, 0}},    {545, {146, 255, 0}}, {579, {252, 255, 0}},
        {580, {255, 255, 0}}, {600, {255, 190, 0}},  {644, {255, 9, 0}},   {645, {255, 0, 0}},
        {700, {255, 0, 0}},   {701, {253, 0, 0}},    {740, {181, 0, 0}},   {780, {97, 0, 0}},
        {781, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const Rgb got = ColourOf(c.w);
        EXPECT_EQ(got.r, c.c.r) << c.w << " nm";
        EXPECT_EQ(got.g, c.c.g) << c.w << " nm";
        EXPECT_EQ(got.b, c.c.b) << c.w << " nm";
    }
}

TEST(WavelengthColour, FarOutsideIsBlack)
{
    for (int w : {INT_MIN, -1000, 0, 100, 379, 781, 1000, 5002, INT_MAX}) {
        const Rgb got = ColourOf(w);
        EXPECT_EQ(got.r + got.g + got.b, 0) << w;
    }
}

TEST(WavelengthColour, NeighbouringRangesMeetWithoutJump)
{
    // Inside 380..780 the largest step of one nm is the first step of the
    // steepest ramp (1/20 per nm) out of zero: 255 x 0.05^0.8 = 23.
    for (int w = 381; w <= 780; ++w) {
        const Rgb a = ColourOf(w - 1);
        const Rgb b = ColourOf(w);
        EXPECT_LE(std::abs(a.r - b.r), 23) << w;
        EXPECT_LE(std::abs(a.g - b.g), 23) << w;
        EXPECT_LE(std::abs(a.b - b.b), 23) << w;
    }
}

// The product of both arguments is raised to 0.8 and scaled to 255. For 0.5 x 1.0 that is 146.46,
// rounded to 146, and for 1.0 x 0.3 it is 97.3, the 97 seen at 380 and 780 nm.
TEST(ColourComponent, ZeroBaseGammaAndRounding)
{
    struct Case {
        double c, f;
        int out;
    };
    const Case cases[] = {
        {0.0, 1.0, 0},   {0.0, 0.3, 0}, {1.0, 1.0, 255}, {1.0, 0.3, 97},
        {0.5, 1.0, 146}, {1.0, 0.0, 0}, {-0.0, 1.0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ColourComponent(c.c, c.f), c.out) << c.c << " x " << c.f;
}

}  // namespace
