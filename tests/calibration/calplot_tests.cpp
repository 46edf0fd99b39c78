// The calibration curve plot, checked on the drawn image's pixels.
#include "calibration/calplot.h"
#include "shared/rounding.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using valmo::CalPlotData;

// These are full ARGB values with alpha FF, because the tests compare whole pixels. A pixel of the
// right hue that was only partly opaque would not count as a match.
constexpr QRgb kNavy = 0xFF000080;
constexpr QRgb kBlue = 0xFF0000FF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kOlive = 0xFF808000;
constexpr QRgb kGreen = 0xFF008000;
const QColor kBackground(0xEF, 0xEF, 0xEF);

// A straight curve from `low` at column 0 to `high` at column `width`, with
// room for the three entries past the strip as the generation leaves them.
std::vector<double> LinearCurve(int width, double low, double high)
{
    // The table has 3003 entries, so width may be at most 3000 for the last write at width + 2 to
    // stay inside it. Testing x >= width before dividing also keeps a width of 0 from dividing by
    // zero.
    std::vector<double> curve(3003, 0.0);
    for (int x = 0; x <= width + 2; ++x)
        curve[static_cast<std::size_t>(x)] = x >= width ? high : low + (high - low) * x / width;
    return curve;
}

// Collects the input of one drawing, so a test sets only the fields it cares about and the rest
// stays zero.
struct Plot {
    std::vector<double> curve;
    // Points are stored from index 1, so the 53 entries hold at most 52 points and the tests leave
    // entry 0 alone.
    std::array<std::int32_t, 53> pixels{};
    int points = 0;
    int width = 0;

    CalPlotData data() const { return CalPlotData{width, curve, pixels, points}; }
    // Starts from a null image, so the size of the result comes entirely from DrawCalPlot.
    QImage draw() const
    {
        QImage image;
        valmo::DrawCalPlot(image, data(), kBackground);
        return image;
    }
};

int CountColour(const QImage& image, QRect area, QRgb colour)
{
    // Clipping keeps pixel() inside the image when a test passes a box larger than the plot. With
    // no overlap the rectangle is empty and the count is 0.
    area &= image.rect();
    int n = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// One curve span and the panel expected for it. The panel is width + 44 wide and H + 50 high,
// where H, the height of the curve area, is the rounded span plus 2. For 401 to 851 that gives H =
// 452 and a height of 502.
struct SizeCase {
    const char* name;
    int width;
    double low;
    double high;
    QSize panel;
};

class PanelSize : public testing::TestWithParam<SizeCase> {};

TEST_P(PanelSize, FollowsStripWidthAndCurveSpan)
{
    const SizeCase& c = GetParam();
    Plot plot;
    plot.width = c.width;
    plot.curve = c.low == 0.0 && c.high == 0.0 ? std::vector<double>(3003, 0.0) : LinearCurve(c.width, c.low, c.high);
    // The computed size and the size of the drawn image are checked separately, so the two cannot
    // drift apart.
    EXPECT_EQ(valmo::CalPlotPanelSize(plot.data()), c.panel);
    EXPECT_EQ(plot.draw().size(), c.panel);
}

// A falling or zero span still leaves H = 2, which gives the minimum height of 52, and a huge span
// stops at the fixed bound. The lambda turns each name into part of the test's name, so names must
// be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PanelSize,
    testing::Values(SizeCase{"Calibrated1280", 1280, 401, 851, QSize(1324, 502)},
                    SizeCase{"NothingGenerated", 1280, 0, 0, QSize(1324, 52)},
                    SizeCase{"HalfUp", 100, 400, 400.5, QSize(144, 52)},     // 0.5 rounds to 0
                    SizeCase{"OneAndHalfUp", 100, 400, 401.5, QSize(144, 54)},  // 1.5 rounds to 2
                    SizeCase{"FallingCurveKeepsMinimum", 100, 851, 401, QSize(144, 52)},
                    SizeCase{"HugeSpanBounded", 100, 1, 1e9, QSize(144, valmo::CalPlotMaxCurveHeight + 50)},
                    SizeCase{"NoStripYet", 0, 0, 0, QSize(44, 52)}),
    [](const testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST(CalPlot, UnplottedCurveIsFlatLineAtTheBottomOfTheCurveArea)
{
    Plot plot;
    plot.width = 200;
    plot.curve.assign(3003, 0.0);
    const QImage image = plot.draw();
    ASSERT_EQ(image.height(), 52);
    const int h = 2;
    // Columns 0..W-2 at x = 41..W-1+40, all on the line y = H.
    for (int x = 40; x <= 200 - 2 + 41; ++x)
        EXPECT_EQ(image.pixel(x, h), kNavy) << "x " << x;
    // Rows 0 and 1 lie above the line at y = 2 and must hold no curve pixel.
    EXPECT_EQ(CountColour(image, QRect(42, 0, 190, h), kNavy), 0);
}

TEST(CalPlot, CurveFollowsOnePixelPerNanometre)
{
    Plot plot;
    plot.width = 1280;
    plot.curve = LinearCurve(1280, 401, 851);
    const QImage image = plot.draw();
    const int h = 452;
    // Column 1278 is W - 2, the last column the curve line reaches.
    for (int col : {0, 1, 100, 640, 1000, 1278}) {
        // Larger wavelengths lie higher, so the offset is subtracted from H. Column 640 holds 626
        // nm, which is 225 above 401 and lands on row 452 - 225 = 227.
        const int y = h - valmo::Round(plot.curve[static_cast<std::size_t>(col)] - 401);
        EXPECT_EQ(image.pixel(col + 41, y), kNavy) << "column " << col;
    }
    // Nothing drawn far from the curve in the plot area.
    EXPECT_EQ(qAlpha(image.pixel(1000, 440)), 0);
    // Alpha 0 means the curve area stays transparent where nothing is drawn, instead of being
    // filled with the background colour.
    EXPECT_EQ(qAlpha(image.pixel(200, 50)), 0);
}

TEST(CalPlot, PointMarkersSitWhereTheCurvePasses)
{
    Plot plot;
    plot.width = 1280;
    plot.curve = LinearCurve(1280, 401, 851);
    plot.points = 3;
    plot.pixels[1] = 100;
    plot.pixels[2] = 640;
    plot.pixels[3] = 1200;
    const QImage image = plot.draw();
    const int h = 452;
    int inBoxes = 0;
    for (int r = 1; r <= 3; ++r) {
        const int p = plot.pixels[static_cast<std::size_t>(r)];
        const double d = plot.curve[static_cast<std::size_t>(p)] - 401;
        // The extra 1 puts the top of the box one row above the curve. For pixel 640, d is 225, so
        // top is 226 while the curve passes at row 227.
        const int top = valmo::Round(h - (d + 1));
        // A blue ring in the box from (p + 38, top) to (p + 43, top + 5), filled
        // white, around the curve's point at (p + 41, H - d).
        const QRect box(p + 38, top, 6, 6);
        const int curveY = h - valmo::Round(d);
        EXPECT_TRUE(box.contains(p + 41, curveY));
        // Lower bounds are used here, so the test does not depend on exactly which pixels make up
        // the small ring.
        EXPECT_GE(CountColour(image, box, kBlue), 8) << "point " << r;
        EXPECT_GE(CountColour(image, box, kWhite), 1) << "point " << r;
        // The three boxes do not overlap, so their sum can be compared with the blue count of the
        // whole image to show that there is no stray marker.
        inBoxes += CountColour(image, box, kBlue);
    }
    // Only the three points are marked.
    EXPECT_EQ(CountColour(image, image.rect(), kBlue), inBoxes);
}

TEST(CalPlot, PointsAndCurveFarBeyondThePlotStayOnItsEdges)
{
    // A wavelength of 3000000000 nm at a point (loaded or typed): the marker
    // sits on the top edge, the curve runs along it, nothing else moves.
    for (const double far : {3.0e9, -3.0e9, 1.0e300}) {
        SCOPED_TRACE(far);
        Plot plot;
        plot.width = 300;
        plot.curve = LinearCurve(300, 401, 851);
        // Only column 100 is changed. The ends of the curve keep their values, so the panel must
        // stay 300 + 44 wide and 452 + 50 high.
        plot.curve[100] = far;
        plot.points = 1;
        plot.pixels[1] = 100;
        const QImage image = plot.draw();
        ASSERT_EQ(image.size(), QSize(344, 502));
        // The box keeps its usual left edge of 100 + 38 and is pushed against the first or the
        // last six rows of the image. The limit has to be applied before conversion to a pixel
        // row, since none of these values fits a 32-bit int.
        const QRect edge = far > 0 ? QRect(138, 0, 6, 6) : QRect(138, image.height() - 6, 6, 6);
        EXPECT_GE(CountColour(image, edge, kBlue), 4);
        EXPECT_EQ(CountColour(image, image.rect(), kBlue), CountColour(image, edge, kBlue));
        // The curve leaves and re-enters its line at the neighbouring columns.
        EXPECT_EQ(image.pixel(99 + 41, 452 - valmo::Round(plot.curve[99] - 401)), kNavy);
        EXPECT_EQ(image.pixel(101 + 41, 452 - valmo::Round(plot.curve[101] - 401)), kNavy);
    }
}

TEST(CalPlot, NoMarkersWithoutPointsAndBadPixelsSkipped)
{
    Plot plot;
    plot.width = 300;
    plot.curve = LinearCurve(300, 401, 851);
    // The area is larger than the 344 x 502 image on purpose, and CountColour clips it.
    EXPECT_EQ(CountColour(plot.draw(), QRect(0, 0, 400, 600), kBlue), 0);
    plot.points = 2;
    // Neither -5 nor 5000 is a valid index into the 3003 entries of the curve, so a marker for
    // them would read outside the table.
    plot.pixels[1] = -5;
    plot.pixels[2] = 5000;
    EXPECT_EQ(CountColour(plot.draw(), QRect(0, 0, 400, 600), kBlue), 0);
    plot.points = 1000;  // more than the table holds: bounded, no crash
    plot.pixels[1] = 10;
    // Only the presence of blue is checked, because entry 1 is the one point given a usable
    // position here, while entry 2 still holds 5000 and the later ones hold 0.
    EXPECT_GT(CountColour(plot.draw(), QRect(0, 0, 400, 600), kBlue), 0);
}

TEST(CalPlot, ScalesInOliveAndGreenOnTheTextBackground)
{
    Plot plot;
    plot.width = 1280;
    plot.curve = LinearCurve(1280, 401, 851);
    const QImage image = plot.draw();
    const int h = 452;
    // "pixel" at (41, H + 20) and the 5 % marks along the same line.
    EXPECT_GT(CountColour(image, QRect(41, h + 20, 30, 14), kOlive), 0);
    for (int i = 1; i <= 19; ++i) {
        // The marks stand at every 5 % of the strip width, shifted by 41: 64 + 41 = 105 for the
        // first and 1216 + 41 = 1257 for the last.
        const int x = valmo::Round(i * 1280 * 0.05 + 41);
        EXPECT_GT(CountColour(image, QRect(x, h + 20, 30, 14), kOlive), 0) << "mark " << i;
        // The top left corner of each text box shows the background, so the text is drawn on a
        // filled box and not straight onto the transparent image.
        EXPECT_EQ(image.pixel(x, h + 20), kBackground.rgb()) << "mark " << i;
    }
    // "nm" at (10, H) and the wavelengths down the left side.
    EXPECT_GT(CountColour(image, QRect(10, h, 20, 14), kGreen), 0);
    for (int j = 1; j <= 19; ++j) {
        // The rows step by 5 % of H and not of the wavelength span: 22.6 rounds to 23 for the
        // first mark.
        const int y = valmo::Round(j * h * 0.05);
        EXPECT_GT(CountColour(image, QRect(10, y, 24, 14), kGreen), 0) << "mark " << j;
    }
    // The pixel scale lies below the curve area only.
    EXPECT_EQ(CountColour(image, QRect(0, 0, image.width(), h + 20), kOlive), 0);
}

TEST(CalPlot, ScaleTextsAndPlaces)
{
    struct Case {
        const char* name;
        int width;
        double low;   // 0 and 0: nothing generated, the table all zero
        double high;
        // Expected: "pixel" then the columns at i = 1..19, "nm" then the
        // wavelengths at j = 1..19 with their rows.
        std::vector<int> columns;
        // The shift of 41 is added before rounding, so these are not always columns + 41. At width
        // 1270 the first mark reads 64, from 63.5, but stands at 104, from 104.5.
        std::vector<int> columnX;
        // The values fall from the top by 5 % of the span: 851 - 22.5 = 828.5 gives 828, and 851 -
        // 67.5 = 783.5 gives 784.
        std::vector<int> nms;
        std::vector<int> nmY;
        int h;
    };
    const Case cases[] = {
        {"nothing generated: numbers all 0, pixels in 5 % steps", 1280, 0, 0,
         {64, 128, 192, 256, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216},
         {105, 169, 233, 297, 361, 425, 489, 553, 617, 681, 745, 809, 873, 937, 1001, 1065, 1129, 1193, 1257},
         std::vector<int>(19, 0),
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, 2},
        {"401 to 851 over 1280", 1280, 401, 851,
         {64, 128, 192, 256, 320, 384, 448, 512, 576, 640, 704, 768, 832, 896, 960, 1024, 1088, 1152, 1216},
         {105, 169, 233, 297, 361, 425, 489, 553, 617, 681, 745, 809, 873, 937, 1001, 1065, 1129, 1193, 1257},
         {828, 806, 784, 761, 738, 716, 694, 671, 648, 626, 604, 581, 558, 536, 514, 491, 468, 446, 424},
         {23, 45, 68, 90, 113, 136, 158, 181, 203, 226, 249, 271, 294, 316, 339, 362, 384, 407, 429}, 452},
        // Width 1270: the steps of 63.5 round halves to even (63.5 -> 64, 190.5 -> 190).
        {"halves of the strip width round to even", 1270, 0, 0,
         {64, 127, 190, 254, 318, 381, 444, 508, 572, 635, 698, 762, 826, 889, 952, 1016, 1080, 1143, 1206},
         {104, 168, 232, 295, 358, 422, 486, 549, 612, 676, 740, 803, 866, 930, 994, 1057, 1120, 1184, 1248},
         std::vector<int>(19, 0),
         {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plot plot;
        plot.width = c.width;
        plot.curve = c.low == 0.0 && c.high == 0.0 ? std::vector<double>(3003, 0.0)
                                                   : LinearCurve(c.width, c.low, c.high);
        const auto labels = valmo::CalPlotLabels(plot.data());
        // The order is fixed: "pixel" at 0, its marks at 1 to 19, "nm" at 20 and its marks at 21
        // to 39. The size is asserted because the lines below index the list directly.
        ASSERT_EQ(labels.size(), 40u);
        EXPECT_EQ(labels[0].text, QStringLiteral("pixel"));
        EXPECT_EQ(labels[0].at, QPoint(41, c.h + 20));
        EXPECT_EQ(labels[0].colour.rgb(), kOlive);
        EXPECT_EQ(labels[20].text, QStringLiteral("nm"));
        EXPECT_EQ(labels[20].at, QPoint(10, c.h));
        EXPECT_EQ(labels[20].colour.rgb(), kGreen);
        for (std::size_t i = 1; i <= 19; ++i) {
            EXPECT_EQ(labels[i].text, QString::number(c.columns[i - 1])) << "column mark " << i;
            EXPECT_EQ(labels[i].at, QPoint(c.columnX[i - 1], c.h + 20)) << "column mark " << i;
            EXPECT_EQ(labels[i].colour.rgb(), kOlive);
            EXPECT_EQ(labels[20 + i].text, QString::number(c.nms[i - 1])) << "nm mark " << i;
            EXPECT_EQ(labels[20 + i].at, QPoint(10, c.nmY[i - 1])) << "nm mark " << i;
            EXPECT_EQ(labels[20 + i].colour.rgb(), kGreen);
        }
    }
}

// The result has to tell "no column" apart from column 0, so x = 42 gives nothing while x = 43
// gives 0. The upper limit follows the table's 3003 entries. Drawing puts column c at c + 41, so
// the readout offset of 43 is a separate value.
TEST(CalPlot, ReadoutColumnIsXMinus43)
{
    const std::vector<double> curve(3003, 0.0);
    EXPECT_FALSE(valmo::CalPlotColumnAtX(0, curve));
    EXPECT_FALSE(valmo::CalPlotColumnAtX(42, curve));
    EXPECT_EQ(valmo::CalPlotColumnAtX(43, curve), 0);
    EXPECT_EQ(valmo::CalPlotColumnAtX(45, curve), 2);
    EXPECT_EQ(valmo::CalPlotColumnAtX(43 + 3002, curve), 3002);
    EXPECT_FALSE(valmo::CalPlotColumnAtX(43 + 3003, curve));
}

// The spacing is part of the expected text, including the leading space and the two spaces on each
// side of the colon. Wavelengths are rounded to two decimals, so 612.3456 shows as 612.35.
TEST(CalPlot, ReadoutText)
{
    EXPECT_EQ(valmo::CalReadoutText(12, 401.5), QStringLiteral(" pixel 12  :  401.50 nm"));
    EXPECT_EQ(valmo::CalReadoutText(0, 0.0), QStringLiteral(" pixel 0  :  0.00 nm"));
    EXPECT_EQ(valmo::CalReadoutText(700, 612.3456), QStringLiteral(" pixel 700  :  612.35 nm"));
}

}  // namespace
