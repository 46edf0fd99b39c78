// Peak detection on the peak wave and the overlay on the graph.
#include "main/graph.h"
#include "main/graphtext.h"
#include "main/peakoverlay.h"
#include "main/raster.h"

#include <gtest/gtest.h>

#include <vector>

using namespace valmo;

namespace {

xdata PeakWave(const std::vector<double>& p)
{
    xdata c(p.size() + 1);
    for (std::size_t i = 0; i < p.size(); ++i)
        c[i][Peak] = p[i];
    return c;
}

}  // namespace

TEST(PeakOverlay, LineFromTheColourizedValueUpToTen)
{
    xdata c = PeakWave({0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0});
    c[6][Filtered] = 100.0;
    QImage image(60, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    PeakOverlay o;
    o.columns = &c;
    o.n = 13;
    o.columnToNm = [](int col) { return 400.0 + col; };
    DrawPeakOverlay(image, o);
    const int x = 40 + 6;
    for (int y : {170, 120, 60})
        EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, PeakLineColour) << y;
    EXPECT_EQ(image.pixel(x, 171) | 0xFF000000u, 0xFFFFFFFFu);
    // The label " 406.0" is written upwards near the top, left of and over the line.
    bool text = false;
    for (int y = 5; y < 60; ++y)
        for (int xx = x - 8; xx < x + 8; ++xx)
            text = text || (image.pixel(xx, y) | 0xFF000000u) == GraphTextColour ||
                   ((image.pixel(xx, y) & 0xFFFFFF) != 0xFFFFFF && (image.pixel(xx, y) | 0xFF000000u) != PeakLineColour);
    EXPECT_TRUE(text);
    EXPECT_EQ(image.pixel(x, 3) | 0xFF000000u, 0xFFFFFFFFu);  // nothing above the label's end

    // Without colourizing the line starts at the baseline.
    QImage plain(60, 300, QImage::Format_RGB32);
    plain.fill(Qt::white);
    o.colourizeWave = 0;
    DrawPeakOverlay(plain, o);
    EXPECT_EQ(plain.pixel(x, 270) | 0xFF000000u, PeakLineColour);
    EXPECT_EQ(plain.pixel(x, 271) | 0xFF000000u, 0xFFFFFFFFu);
}

TEST(PeakOverlay, ValueAboveTheImageRunsTheLineDownToTen)
{
    xdata c = PeakWave({0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0});
    c[6][Filtered] = 400.0;  // y0 = 270 - 400 = -130, above the image
    QImage image(60, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    PeakOverlay o;
    o.columns = &c;
    o.n = 13;
    o.columnToNm = [](int col) { return 400.0 + col; };
    DrawPeakOverlay(image, o);
    const int x = 40 + 6;
    // Above the label (which ends 5 pixels below the top) only the line is drawn.
    for (int y : {0, 2, 4})
        EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, PeakLineColour) << y;
    for (int y : {100, 200, 270})
        EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, 0xFFFFFFFFu) << y;
}

TEST(PeakOverlay, NeighbouringLabelsOverlapTheLaterOnTop)
{
    // Peaks three columns apart: their labels, each as wide as one line of
    // text, are drawn over each other without being moved apart.
    const auto nm = [](int col) { return 400.0 + col; };
    PeakOverlay o;
    o.n = 13;
    o.colourizeWave = 0;
    o.columnToNm = nm;

    xdata both = PeakWave({0, 0, 0, 0, 0, 0, 10, 0, 0, 10, 0, 0, 0});
    QImage image(60, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    o.columns = &both;
    DrawPeakOverlay(image, o);

    // The same by hand: the first peak's overlay, then the second peak's
    // line and label at their own places.
    xdata first = PeakWave({0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0});
    QImage expected(60, 300, QImage::Format_RGB32);
    expected.fill(Qt::white);
    o.columns = &first;
    DrawPeakOverlay(expected, o);
    Canvas canvas(expected);
    canvas.line(40 + 9, 270, 40 + 9, 10, PeakLineColour);
    const QString label = QStringLiteral(" 409.0");
    DrawGraphTextUp(expected, 40 + 9 - GraphTextHeight() / 2, GraphTextWidth(label) + 5, label);

    ASSERT_GT(GraphTextHeight(), 3);  // so the two labels share image columns
    EXPECT_EQ(image, expected);
}

TEST(PeakOverlay, ScoreDashesAndPeakWaveWithQ)
{
    xdata c = PeakWave({0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0});
    QImage image(60, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    PeakOverlay o;
    o.columns = &c;
    o.n = 13;
    o.colourizeWave = 0;
    o.showPeakWave = true;
    DrawPeakOverlay(image, o);
    // Column 4: score 0 - (10 / 4)^2 = -6.25 -> y = 270 + 6 = 276 (round 6.25 = 6).
    EXPECT_EQ(image.pixel(44, 276) | 0xFF000000u, 0xFFFF00FFu);
    // Column 6: score 100 -> y = 170.
    EXPECT_EQ(image.pixel(46, 170) | 0xFF000000u, 0xFFFF00FFu);
    // The peak wave: from (L, B - P0) to (L + i - 1, B - P[i]).
    EXPECT_EQ(image.pixel(45, 260) | 0xFF000000u, 0xFF800000u);
    EXPECT_EQ(image.pixel(48, 270) | 0xFF000000u, 0xFF800000u);
}

TEST(PeakOverlay, FewColumnsDrawNothing)
{
    xdata c = PeakWave({0, 0, 10, 0});
    QImage image(50, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    PeakOverlay o;
    o.columns = &c;
    o.n = 4;
    o.showPeakWave = true;
    DrawPeakOverlay(image, o);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF, 0xFFFFFFu);
}
