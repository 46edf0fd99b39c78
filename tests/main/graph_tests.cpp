// The spectrum graph drawn into a bitmap: geometry, grid, labels, colours,
// curves, marks, cursor and the status readouts, checked on the pixels.
#include "main/graph.h"
#include "graph_test_support.h"
#include "camera/wavecolour.h"
#include "shared/format.h"
#include "shared/rounding.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

using namespace valmo;
using namespace graphtest;

TEST(GraphGeometry, NormalRelativeAndDoubleSizes)
{
    struct Case {
        int n;
        double zoom;
        bool doubleSize, relative;
        double zoomAfter;
        int baseline, width, height;
    };
    const Case cases[] = {
        {640, 1.0, false, false, 1.0, 270, 680, 300},
        {640, 1.0, false, true, 1.0, 270, 680, 560},
        {640, 2.0, false, false, 2.0, 525, 680, 555},
        {640, 2.5, true, false, 1.0, 560, 1320, 590},
        {1, 1.0, false, false, 1.0, 270, 41, 300},
    };
    for (const Case& c : cases) {
        const GraphGeometry g = ComputeGraphGeometry(c.n, c.zoom, c.doubleSize, c.relative);
        EXPECT_DOUBLE_EQ(g.zoom, c.zoomAfter) << c.n << " " << c.zoom;
        EXPECT_EQ(g.baseline, c.baseline) << c.n << " " << c.zoom;
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
    }
}

TEST(GraphGeometry, ZoomBelowTheMinimumNeverGivesAnEmptyImage)
{
    // From about -0.18 the unbounded height 255 z + 45 would be negative.
    for (double zoom : {0.0, -0.18, -0.5, -100.0, 0.05}) {
        for (bool relative : {false, true}) {
            const GraphGeometry g = ComputeGraphGeometry(640, zoom, false, relative);
            EXPECT_DOUBLE_EQ(g.zoom, MinVerticalZoom) << zoom;
            EXPECT_GT(g.height, 0) << zoom;
            EXPECT_GT(g.baseline, 0) << zoom;
        }
    }
    EXPECT_DOUBLE_EQ(ComputeGraphGeometry(640, std::nan(""), false, false).zoom, 1.0);
}

TEST(GraphGeometry, HugeZoomFromAFileStaysWithinTheHighest)
{
    for (double zoom : {10.0, 10.05, 2147483647.0, std::numeric_limits<double>::infinity()}) {
        const GraphGeometry g = ComputeGraphGeometry(640, zoom, false, true);
        EXPECT_DOUBLE_EQ(g.zoom, MaxVerticalZoom) << zoom;
        EXPECT_EQ(g.height, Round(255 * MaxVerticalZoom + 35 + g.baseline)) << zoom;
    }
}

TEST(Graph, NormalGridAtZoomOne)
{
    GraphFixture f(640);
    const GraphScene s = f.scene();
    EXPECT_EQ(s.baseline, 270);
    const QImage image = f.draw(s);
    ASSERT_EQ(image.height(), 300);
    for (int k = 0; k <= 10; ++k) {
        const int y = Round(270 - 25.6 * k);
        EXPECT_EQ(Px(image, 40, y), GridOnWhite) << k;
        EXPECT_EQ(Px(image, 679, y), GridOnWhite) << k;
        EXPECT_EQ(Px(image, 39, y) == GridOnWhite, false) << "grid starts at GraphLeft, k " << k;
    }
    EXPECT_EQ(Px(image, 300, 14), GridOnWhite);  // k = 10
    EXPECT_EQ(Px(image, 300, 15), White);        // intensity 255 lies just below it
    EXPECT_EQ(Px(image, 300, 100), White);

    // A curve at full scale runs along y = 15.
    GraphFixture full(640);
    full.setAll(Filtered, 255.0);
    GraphScene curve = full.scene();
    curve.curves.filtered = true;
    const QImage top = full.draw(curve);
    EXPECT_EQ(Px(top, 300, 15), 0xFF800080u);
    EXPECT_EQ(Px(top, 300, 14), GridOnWhite);
    EXPECT_EQ(Px(top, 300, 16), White);

    GraphScene black = s;
    black.background = Black;
    black.whiteBackground = false;
    const QImage dark = f.draw(black);
    EXPECT_EQ(Px(dark, 300, 14), GridOnBlack);
    EXPECT_EQ(Px(dark, 300, 100), Black);

    GraphScene noGrid = s;
    noGrid.grid = false;
    EXPECT_EQ(Px(f.draw(noGrid), 300, 14), White);
}

TEST(Graph, RelativeGridLinesAndLabels)
{
    GraphFixture f(640);
    const GraphScene s = f.scene(GraphVariant::Relative);
    const QImage image = f.draw(s);
    ASSERT_EQ(image.height(), 560);
    // -100% at 526, 0% at 270, 100% at 14.
    for (int y : {526, 270, 14})
        EXPECT_EQ(Px(image, 200, y), GridOnWhite) << y;
    for (int k = 0; k <= 20; ++k)
        EXPECT_EQ(Px(image, 200, Round(270 + 256 - 25.6 * k)), GridOnWhite) << k;

    // The "-100%" label ends at x = 35, its top at 526 - 6.
    QRect box;
    const QFontMetrics fm(GraphFont(), &image);
    const int x = 35 - fm.horizontalAdvance(QStringLiteral("-100%"));
    const QImage placed = TextImage(image.size(), White, x, 520, QStringLiteral("-100%"), &box);
    EXPECT_TRUE(SameRegion(image, placed, box));

    // Wavelength labels move below the -100% line.
    const auto labels = WavelengthLabels(s);
    ASSERT_FALSE(labels.empty());
    EXPECT_EQ(labels.front().y, 270 + 15 + 255);
}

TEST(Graph, UnitTextsOfTheVariants)
{
    struct Case {
        const char* name;
        GraphVariant variant;
        int nmY;          // "nm" at (5, nmY)
        bool percent;     // "%" at (10, B - 10)
    };
    // Baselines at zoom 1.0: normal and relative 270, double size 560.
    const Case cases[] = {
        {"normal", GraphVariant::Normal, 270 + 10, true},
        {"double size", GraphVariant::Double, 560 + 10, false},
        {"relative", GraphVariant::Relative, 270 + 15 + 255, false},
    };
    GraphFixture f(100);
    for (const Case& c : cases) {
        const GraphScene s = f.scene(c.variant);
        const QImage image = f.draw(s);
        QRect box;
        const QImage nm = TextImage(image.size(), White, 5, c.nmY, QStringLiteral("nm"), &box);
        EXPECT_TRUE(SameRegion(image, nm, box)) << c.name;
        const QImage percent = TextImage(image.size(), White, 10, s.baseline - 10, QStringLiteral("%"), &box);
        if (c.percent) {
            EXPECT_TRUE(SameRegion(image, percent, box)) << c.name;
        } else {
            QImage blank(image.size(), QImage::Format_RGB32);
            blank.fill(White);
            // Left of the intensity labels, where the "%" would stand.
            EXPECT_TRUE(SameRegion(image, blank, box.intersected(QRect(0, 0, 16, image.height())))) << c.name;
        }
    }
}

TEST(Graph, DoubleSizeScaleIgnoresTheZoom)
{
    GraphFixture f(100);
    GraphScene s = f.scene(GraphVariant::Double);
    s.zoom = 3.0;  // not used in double size
    const QImage image = f.draw(s);
    ASSERT_EQ(image.size(), QSize(240, 590));
    const QFontMetrics fm(GraphFont(), &image);
    for (int k = 0; k <= 10; ++k) {
        const int y = 560 - 50 * k;
        EXPECT_EQ(Px(image, 40, y), GridOnWhite) << k;
        EXPECT_EQ(Px(image, 239, y), GridOnWhite) << k;
        EXPECT_EQ(Px(image, 40, y + 1), White) << k;
    }
    for (int k : {0, 5, 10}) {
        const QString text = QString::number(10 * k);
        QRect box;
        const QImage ref = TextImage(image.size(), White, 35 - fm.horizontalAdvance(text), 560 - 50 * k - 6, text, &box);
        EXPECT_TRUE(SameRegion(image, ref, box)) << k;
    }

    // Two pixels per intensity unit: 100 lies at 560 - 200.
    f.setAll(Filtered, 100.0);
    s.curves.filtered = true;
    const QImage curve = f.draw(s);
    EXPECT_EQ(Px(curve, 100, 360), 0xFF800080u);
}

TEST(Graph, IntensityLabelsEndAtX35)
{
    GraphFixture f(100);
    const QImage image = f.draw(f.scene());
    const QFontMetrics fm(GraphFont(), &image);
    for (int k : {0, 5, 10}) {
        const QString text = QString::number(10 * k);
        const int y = Round(270 - 25.6 * k - 6);
        QRect box;
        const QImage ref = TextImage(image.size(), White, 35 - fm.horizontalAdvance(text), y, text, &box);
        EXPECT_TRUE(SameRegion(image, ref, box)) << text.toStdString();
    }
    // Nothing is written between the labels' end and the graph (the
    // wavelength labels below the baseline start left of it).
    for (int y = 0; y < 270 + 10; ++y)
        for (int x = 36; x < 40; ++x)
            ASSERT_EQ(Px(image, x, y), White) << x << "," << y;
}

TEST(GraphText, RectIsWhatTheTextMayCover)
{
    // A redraw of a band leaves out the labels whose rectangle misses it: the
    // rectangle must be the one drawing reports, and hold every pixel written.
    for (const char* text : {"0", "100", "-100%", "2.5", "nm", "%", "A", "1075"}) {
        SCOPED_TRACE(text);
        const QString t = QString::fromLatin1(text);
        for (const QPoint at : {QPoint(20, 30), QPoint(3, 7)}) {
            QImage image(80, 60, QImage::Format_RGB32);
            image.fill(White);
            const QRect rect = GraphTextRect(at.x(), at.y(), t);
            EXPECT_EQ(DrawGraphText(image, at.x(), at.y(), t), rect);
            int written = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (Px(image, x, y) != White) {
                        ++written;
                        ASSERT_TRUE(rect.contains(x, y)) << x << "," << y;
                    }
            EXPECT_GT(written, 0);
        }
    }
}

TEST(Graph, WavelengthLabelCounts)
{
    struct Case {
        int n;
        std::size_t labels;
    };
    // M = round(N / 40), halves to even: 1.5 -> 2, 2.5 -> 2, 3.5 -> 4; a
    // label whose column lies past N (80 for N = 60, 160 for N = 140, 720
    // for N = 717) is left out.
    const Case cases[] = {{1, 1}, {60, 2}, {100, 3}, {140, 4}, {640, 17}, {717, 18}};
    for (const Case& c : cases) {
        GraphFixture f(c.n);
        const auto labels = WavelengthLabels(f.scene());
        ASSERT_EQ(labels.size(), c.labels) << c.n;
        // N = 1: the image is only 41 pixels wide; the one label ends at its edge.
        EXPECT_EQ(labels.front().x, std::min(40 - 11, c.n + 40 - GraphTextWidth(QStringLiteral("400"))));
        EXPECT_EQ(labels.front().text, QStringLiteral("400"));
        // Every label shows its column's wavelength and fits in the image.
        for (std::size_t j = 0; j < labels.size(); ++j) {
            const int column = 40 * static_cast<int>(j);
            EXPECT_LE(column, c.n);
            EXPECT_EQ(labels[j].text.toInt(), Round(400 + column * 450.0 / c.n)) << c.n << " " << j;
            EXPECT_LE(labels[j].x + GraphTextWidth(labels[j].text), c.n + 40) << c.n << " " << j;
            EXPECT_LE(labels[j].x, 40 + column - 11);
        }
    }
    GraphFixture f(640);
    const auto labels = WavelengthLabels(f.scene());
    EXPECT_EQ(labels.back().text, QStringLiteral("850"));  // column 640 = HighNm
    // Moved left just as far as needed to end at the image's right edge.
    EXPECT_EQ(labels.back().x, std::min(40 + 640 - 11, 680 - GraphTextWidth(QStringLiteral("850"))));
    EXPECT_EQ(labels[15].x, 40 + 600 - 11);
    EXPECT_EQ(labels.back().y, 280);

    // The last label as drawn, whole.
    const QImage image = f.draw(f.scene());
    QRect box;
    const QImage ref = TextImage(image.size(), White, labels.back().x, 280, QStringLiteral("850"), &box);
    EXPECT_EQ(box.right(), labels.back().x + GraphTextWidth(QStringLiteral("850")) - 1);
    EXPECT_TRUE(SameRegion(image, ref, box));

    // N = 717 with a calibration curve that has no value past the strip: no
    // label asks for column 720.
    GraphFixture g(717);
    GraphScene calibrated = g.scene();
    std::vector<int> asked;
    calibrated.columnToNm = [&asked](int c) {
        asked.push_back(c);
        return c <= 717 ? 401.0 + c * 0.5 : 0.0;
    };
    const auto last = WavelengthLabels(calibrated).back();
    EXPECT_EQ(last.text, QStringLiteral("741"));  // column 680
    EXPECT_LE(*std::max_element(asked.begin(), asked.end()), 717);

    // Double size: a label every 20 columns, M = round(2N / 40).
    GraphFixture d(100);
    const auto doubled = WavelengthLabels(d.scene(GraphVariant::Double));
    ASSERT_EQ(doubled.size(), 6u);
    EXPECT_EQ(doubled[1].text, QStringLiteral("490"));  // column 20
    EXPECT_EQ(doubled[1].x, 40 + 40 - 11);
    EXPECT_LE(doubled.back().x + GraphTextWidth(doubled.back().text), 240);
    GraphFixture d2(50);  // M = round(2.5) = 2 ... columns 0, 20, 40: all inside
    EXPECT_EQ(WavelengthLabels(d2.scene(GraphVariant::Double)).size(), 3u);
    GraphFixture d3(30);  // M = round(1.5) = 2: column 40 lies past N = 30
    EXPECT_EQ(WavelengthLabels(d3.scene(GraphVariant::Double)).size(), 2u);
}

TEST(Graph, ColourizedAreaTakesEachColumnsWavelengthColour)
{
    GraphFixture f(100);  // 4.5 nm per column
    f.setAll(Filtered, 100.0);
    GraphScene s = f.scene();
    s.colourizeWave = Filtered;
    s.grid = false;
    const QImage image = f.draw(s);
    struct Case {
        int column;
        int nm;
    };
    // 602.5 nm rounds to 602 (halves to even), 492.5 to 492.
    const Case cases[] = {{0, 400}, {20, 490}, {40, 580}, {45, 602}, {41, 584}, {60, 670}, {99, 846}, {21, 494}};
    for (const Case& c : cases) {
        const QRgb expected = SpectrumColour(c.nm) | 0xFF000000u;
        const int x = 40 + c.column;
        EXPECT_EQ(Px(image, x, 270), expected) << c.column;  // from the baseline
        EXPECT_EQ(Px(image, x, 220), expected) << c.column;
        EXPECT_EQ(Px(image, x, 170), expected) << c.column;  // up to the value's y
        EXPECT_EQ(Px(image, x, 169), White) << c.column;
    }
    EXPECT_NE(SpectrumColour(602), SpectrumColour(603));
    EXPECT_EQ(Px(image, 40 + 45, 200), SpectrumColour(602) | 0xFF000000u);

    // The grid is drawn over the area.
    s.grid = true;
    const QImage gridded = f.draw(s);
    EXPECT_EQ(Px(gridded, 40 + 20, Round(270 - 25.6 * 5)), GridOnWhite);

    // Relative: the area ends at the difference, below the zero line when
    // the snapshot is larger.
    for (auto& e : f.relative)
        e[Filtered] = 150.0;
    GraphScene r = f.scene(GraphVariant::Relative);
    r.colourizeWave = Filtered;
    r.grid = false;
    const QImage rel = f.draw(r);
    EXPECT_EQ(Px(rel, 60, 320), SpectrumColour(490) | 0xFF000000u);
    EXPECT_EQ(Px(rel, 60, 260), White);
    EXPECT_EQ(Px(rel, 60, 321), White);
}

TEST(Graph, SaturationMarksAbove254)
{
    GraphFixture f(10);
    f.columns[2][Max] = 254.0;
    f.columns[3][Max] = 254.5;
    f.columns[4][Max] = 255.0;
    GraphScene s = f.scene();
    s.grid = false;
    const QImage image = f.draw(s);
    for (int y : {10, 11}) {
        EXPECT_EQ(Px(image, 42, y), White);
        EXPECT_EQ(Px(image, 43, y), Black);
        EXPECT_EQ(Px(image, 44, y), Black);
    }
    EXPECT_EQ(Px(image, 43, 12), White);
    EXPECT_EQ(Px(image, 43, 9), White);

    s.background = Black;
    s.whiteBackground = false;
    const QImage dark = f.draw(s);
    EXPECT_EQ(Px(dark, 43, 10), White);
    EXPECT_EQ(Px(dark, 42, 10), Black);

    // Double size marks both pixels of the column.
    GraphScene d = f.scene(GraphVariant::Double);
    d.grid = false;
    const QImage doubled = f.draw(d);
    EXPECT_EQ(Px(doubled, 40 + 6, 10), Black);
    EXPECT_EQ(Px(doubled, 40 + 7, 11), Black);
    EXPECT_EQ(Px(doubled, 40 + 5, 10), White);
}

TEST(Graph, CurvesColoursAndPlaces)
{
    GraphFixture f(50);
    f.setAll(Red, 100.0);
    f.setAll(Green, 50.0);
    f.setAll(Blue, 20.0);
    f.setAll(Mean, 150.0);
    f.setAll(Max, 200.0);
    f.setAll(Filtered, 120.0);
    for (auto& r : f.reference)
        r = 80.0;
    GraphScene s = f.scene();
    s.grid = false;
    s.curves = GraphCurves{true, true, true, true, true, true, true};
    const QImage image = f.draw(s);
    const int x = 40 + 25;
    EXPECT_EQ(Px(image, x, 170), 0xFFFF0000u);  // red at 270 - 100
    EXPECT_EQ(Px(image, x, 220), 0xFF008000u);  // green
    EXPECT_EQ(Px(image, x, 250), 0xFF0000FFu);  // blue
    EXPECT_EQ(Px(image, x, 120), 0xFFA0A0A0u);  // mean, two pixels wide
    EXPECT_EQ(Px(image, x, 121), 0xFFA0A0A0u);
    EXPECT_EQ(Px(image, x, 190), 0xFF800000u);  // reference
    EXPECT_EQ(Px(image, x, 150), 0xFF800080u);  // filtered
    EXPECT_EQ(Px(image, x, 69), 0xFF808000u);   // maximum, one pixel higher
    EXPECT_EQ(Px(image, x, 70), White);
    EXPECT_EQ(Px(image, 40, 70), 0xFF808000u);  // its starting point is not lifted

    // Relative: the curves show differences, the reference stays absolute.
    for (auto& e : f.relative)
        e[Red] = 40.0;
    GraphScene r = f.scene(GraphVariant::Relative);
    r.grid = false;
    r.curves.red = true;
    r.curves.reference = true;
    const QImage rel = f.draw(r);
    EXPECT_EQ(Px(rel, x, 210), 0xFFFF0000u);  // 270 - (100 - 40)
    EXPECT_EQ(Px(rel, x, 190), 0xFF800000u);

    // Double size: two pixels per column, 2 px per unit.
    f.columns[10][Red] = 30.0;
    GraphScene d = f.scene(GraphVariant::Double);
    d.grid = false;
    d.curves.red = true;
    const QImage dbl = f.draw(d);
    EXPECT_EQ(Px(dbl, 40 + 20, 560 - 60), 0xFFFF0000u);
    EXPECT_EQ(Px(dbl, 40 + 21, 560 - 60), 0xFFFF0000u);
    EXPECT_EQ(Px(dbl, 40 + 30, 560 - 200), 0xFFFF0000u);
}

TEST(Graph, CursorClampAndLines)
{
    EXPECT_EQ(ClampCursor(-1, 680, 40), -1);
    EXPECT_EQ(ClampCursor(700, 680, 40), 679);
    EXPECT_EQ(ClampCursor(0, 680, 40), 40);
    EXPECT_EQ(ClampCursor(39, 680, 40), 40);
    EXPECT_EQ(ClampCursor(100, 680, 40), 100);

    GraphFixture f(640);
    f.columns[60][Filtered] = 100.0;
    GraphScene s = f.scene();
    s.grid = false;
    s.cursorX = 100;
    const QImage image = f.draw(s);
    for (int y : {0, 50, 299})
        EXPECT_EQ(Px(image, 100, y), CursorColour) << y;
    for (int x : {0, 39, 300, 679})
        EXPECT_EQ(Px(image, x, 170), CursorColour) << x;
    EXPECT_EQ(Px(image, 300, 169), White);
}

TEST(GraphReadouts, TextsOfTheVariants)
{
    GraphFixture f(100);
    f.columns[10][Filtered] = 100.0;
    f.columns[20][Filtered] = 50.0;
    f.relative[10][Filtered] = 25.0;

    GraphScene s = f.scene();
    s.cursorX = 50;  // column 10, 445 nm
    s.mouseX = 60;   // column 20, 490 nm
    GraphReadout r = GraphReadouts(s);
    EXPECT_TRUE(r.cursorTextSet);
    EXPECT_EQ(r.cursorText.toStdString(), " Cursor at: 445.0 nm   Level: 39.22 %,  Column: 10");
    EXPECT_EQ(r.status.toStdString(),
              "Mouse at Column: 20   490.0 nm  19.61 %,  Cursor at: 445.0 nm  Level: 39.22 %,  Column: 10");

    s.mouseX = 39;  // over the label margin: the cursor text alone
    r = GraphReadouts(s);
    EXPECT_EQ(r.status, r.cursorText);

    s.cursorX = -1;
    s.mouseX = 60;
    r = GraphReadouts(s);
    EXPECT_FALSE(r.cursorTextSet);
    EXPECT_EQ(r.status.toStdString(), "Mouse at Column: 20   490.0 nm  19.61 %");

    s.mouseX = -1;
    r = GraphReadouts(s);
    EXPECT_FALSE(r.statusSet);

    GraphScene rel = f.scene(GraphVariant::Relative);
    rel.cursorX = 50;
    rel.mouseX = 60;
    r = GraphReadouts(rel);
    EXPECT_EQ(r.cursorText.toStdString(), " Cursor at: 445.0 nm  Level: 39.22 %,  29.41 %");
    EXPECT_EQ(r.status.toStdString(),
              "Mouse at Column: 20   490.0 nm  19.61 %,  Cursor at: 445.0 nm  Level: 39.22 %, 29.41 %");

    GraphScene dbl = f.scene(GraphVariant::Double);
    dbl.cursorX = 60;  // round(10) = column 10
    dbl.mouseX = 81;   // round(20.5) = column 20
    r = GraphReadouts(dbl);
    EXPECT_EQ(r.cursorText.toStdString(), " Cursor at: 445.0 nm  Level: 39.22 %");
    EXPECT_EQ(r.status.toStdString(), "Mouse at Column:20  490.0 nm    Cursor at: 445.0 nm  Level: 39.22 %");
}

TEST(GraphReadouts, DoubleSizeRightmostPixelReadsTheSpareEntry)
{
    GraphFixture f(4);
    f.columns[4][Filtered] = 100.0;  // the spare entry N
    GraphScene s = f.scene(GraphVariant::Double);
    s.cursorX = 40 + 2 * 4 - 1;  // p = 2N - 1 gives round(3.5) = 4 = N
    EXPECT_EQ(ColumnAt(GraphVariant::Double, s.cursorX, 40, 4), 4);
    const GraphReadout r = GraphReadouts(s);
    EXPECT_EQ(r.cursorText.toStdString(), " Cursor at: 850.0 nm  Level: 39.22 %");
    const QImage image = f.draw(s);
    EXPECT_EQ(Px(image, 0, 360), CursorColour);  // round(560 - 2 * 100)
}

TEST(GraphReadouts, MouseBeyondTheBitmapNeverReadsPastEntryN)
{
    // A stretched window can report positions right of the bitmap.
    GraphFixture f(10);
    f.columns[10][Filtered] = 255.0;
    GraphScene s = f.scene();
    s.mouseX = 500;
    const GraphReadout r = GraphReadouts(s);
    EXPECT_EQ(r.status.toStdString(), "Mouse at Column: 10   850.0 nm  100.00 %");
    EXPECT_EQ(ColumnAt(GraphVariant::Normal, 500, 40, 10), 10);
    EXPECT_EQ(ColumnAt(GraphVariant::Double, 5000, 40, 10), 10);
    // Missing entries read as zero rather than past the arrays.
    xdata shortColumns(3);
    s.columns = &shortColumns;
    s.cursorX = 45;
    EXPECT_EQ(GraphReadouts(s).cursorText.toStdString(), " Cursor at: 625.0 nm   Level: 0.00 %,  Column: 5");
    QImage image(50, 300, QImage::Format_RGB32);
    s.curves = GraphCurves{true, true, true, true, true, true, true};
    DrawGraph(image, s);  // must not read past the short arrays
    // Drawn all the same: the cursor, and the missing values on the baseline
    // (zero), under the filtered curve drawn last.
    EXPECT_EQ(Px(image, 45, 0), CursorColour);
    EXPECT_EQ(Px(image, 48, s.baseline), 0xFF800080u);
}

TEST(Graph, NullImageAndEmptyStripDrawNothingHarmful)
{
    GraphFixture f(0);
    GraphScene s = f.scene();
    QImage null;
    DrawGraph(null, s);
    EXPECT_TRUE(null.isNull());
    QImage image(40, 300, QImage::Format_RGB32);
    s.curves.red = true;
    s.colourizeWave = Filtered;
    s.cursorX = 40;
    DrawGraph(image, s);
    EXPECT_EQ(Px(image, 39, 14), White);
}

// ---------------------------------------------------------------------------
// Cursor, readouts, colourized area and intensity labels over the variants,
// zooms other than 1 and the three cursor waves: each cell checks the exact
// row or text, so a sign, a rounding or a wrong element shows.

namespace {

struct VariantCase {
    GraphVariant variant;
    double zoom;
    int cursorWave;
};

std::string CaseName(const VariantCase& c)
{
    const char* v = c.variant == GraphVariant::Normal ? "normal" : c.variant == GraphVariant::Double ? "double"
                                                                                                      : "relative";
    return std::string(v) + " zoom " + std::to_string(c.zoom) + " wave " + std::to_string(c.cursorWave);
}

std::vector<VariantCase> VariantCases()
{
    std::vector<VariantCase> cases;
    for (GraphVariant v : {GraphVariant::Normal, GraphVariant::Relative, GraphVariant::Double})
        for (double z : {0.7, 1.5, 2.0})
            for (int wave : {Filtered, Max, Mean})
                cases.push_back({v, z, wave});
    return cases;
}

// Values of column c for the three cursor waves and the relative snapshot,
// all different, with quarter and half fractions so that the order of
// rounding and subtracting shows at odd baselines.
void FillDistinct(GraphFixture& f)
{
    for (int c = 0; c <= f.n; ++c) {
        auto& e = f.columns[static_cast<std::size_t>(c)];
        e[Filtered] = 20.25 + c;
        e[Max] = 60.5 + c;
        e[Mean] = 100.75 + c;
        auto& r = f.relative[static_cast<std::size_t>(c)];
        r[Filtered] = 7.5;
        r[Max] = 12.25;
        r[Mean] = 3.75;
    }
}

}  // namespace

TEST(GraphVariants, CursorLevelLineAndReadoutFollowTheCursorWave)
{
    for (const VariantCase& c : VariantCases()) {
        SCOPED_TRACE(CaseName(c));
        GraphFixture f(100);
        FillDistinct(f);
        GraphScene s = f.scene(c.variant, c.zoom);
        s.grid = false;
        s.cursorWave = c.cursorWave;
        s.cursorX = 70;  // column 30, double size column 15
        const int column = c.variant == GraphVariant::Double ? 15 : 30;
        const double v = f.columns[static_cast<std::size_t>(column)][static_cast<std::size_t>(c.cursorWave)];
        const double r = f.relative[static_cast<std::size_t>(column)][static_cast<std::size_t>(c.cursorWave)];
        const double b = s.baseline;
        const double z = s.zoom;
        long long expected = 0;
        if (c.variant == GraphVariant::Double)
            expected = Round64(b - 2.0 * v);
        else if (c.variant == GraphVariant::Relative)
            expected = Round64(b - v * z + r * z);
        else
            expected = Round64(b - v * z);
        const QImage image = f.draw(s);
        const int y = static_cast<int>(expected);
        // The level line runs across the whole image, the label margin too.
        EXPECT_EQ(Px(image, 1, y), CursorColour) << y;
        EXPECT_NE(Px(image, 1, y - 1), CursorColour) << y;
        EXPECT_NE(Px(image, 1, y + 1), CursorColour) << y;

        const GraphReadout readout = GraphReadouts(s);
        const QString level = Format("Level: %.2f %%", {v * 0.392157});
        EXPECT_TRUE(readout.cursorText.contains(level)) << readout.cursorText.toStdString();
        if (c.variant == GraphVariant::Relative) {
            const QString rlevel = Format("%.2f %%", {(v - r) * 0.392157});
            EXPECT_TRUE(readout.cursorText.endsWith(rlevel)) << readout.cursorText.toStdString();
        }
    }
}

TEST(GraphVariants, OrderOfRoundingTheCursorLevelShowsAtAnOddBaseline)
{
    // Zoom 2: the baseline is 525; v z = 2.5 gives round(522.5) = 522, while
    // 525 - round(2.5) would give 523.
    GraphFixture f(100);
    f.columns[30][Filtered] = 1.25;
    GraphScene s = f.scene(GraphVariant::Normal, 2.0);
    ASSERT_EQ(s.baseline, 525);
    s.grid = false;
    s.cursorX = 70;
    const QImage image = f.draw(s);
    EXPECT_EQ(Px(image, 1, 522), CursorColour);
    EXPECT_NE(Px(image, 1, 523), CursorColour);
}

TEST(GraphVariants, DoubleSizeColourizedAreaShowsColumnHalfThePixel)
{
    GraphFixture f(60);
    for (int c = 0; c <= f.n; ++c)
        f.columns[static_cast<std::size_t>(c)][Filtered] = 10.0 + 3.0 * c;
    GraphScene s = f.scene(GraphVariant::Double);
    s.grid = false;
    s.colourizeWave = Filtered;
    const QImage image = f.draw(s);
    // Topmost painted row of each image column.
    const auto top = [&image, &s](int p) {
        for (int y = 0; y < s.baseline; ++y)
            if (Px(image, s.left + p, y) != White)
                return y;
        return s.baseline;
    };
    for (int p = 0; p + 2 < 2 * f.n; p += 2) {
        const int column = p / 2;
        EXPECT_EQ(top(p), top(p + 1)) << "column " << column;
        // 3 intensity units a column, 2 pixels a unit in double size.
        EXPECT_EQ(top(p) - top(p + 2), 6) << "column " << column;
        // The colour is that column's wavelength colour.
        EXPECT_EQ(Px(image, s.left + p + 1, s.baseline - 2), SpectrumColour(Round(400 + column * 450.0 / f.n)) | 0xFF000000u)
            << "column " << column;
    }
}

TEST(GraphVariants, IntensityLabelRowsAreRounded)
{
    for (GraphVariant variant : {GraphVariant::Normal, GraphVariant::Relative}) {
        for (double z : {0.7, 1.5, 2.0}) {
            GraphFixture f(100);
            GraphScene s = f.scene(variant, z);
            s.grid = false;
            const QImage image = f.draw(s);
            const QFontMetrics fm(GraphFont(), &image);
            const bool relative = variant == GraphVariant::Relative;
            for (int k : {1, 3, 7}) {
                const double raw = relative ? s.baseline + 256 * s.zoom - 25.6 * k * s.zoom - 6
                                            : s.baseline - 25.6 * k * s.zoom - 6;
                const QString text =
                    relative ? QString::number(10 * k - 100) + QLatin1Char('%') : QString::number(10 * k);
                QRect box;
                const QImage ref = TextImage(image.size(), White, 35 - fm.horizontalAdvance(text), Round(raw), text,
                                             &box);
                EXPECT_TRUE(SameRegion(image, ref, box))
                    << (relative ? "relative" : "normal") << " zoom " << z << " k " << k << " y " << raw;
            }
        }
    }
}

TEST(Graph, KeptLabelsFollowEveryChangeOfTheScale)
{
    // The labels are kept between redraws; each redraw must still show the
    // labels of its own scene, whatever was drawn before it.
    GraphFixture f(200);
    const auto withRange = [&f](double low, double high) {
        GraphScene s = f.scene();
        s.columnToNm = [low, high, n = f.n](int c) { return low + c * (high - low) / n; };
        return s;
    };
    struct Case {
        const char* name;
        GraphScene scene;
    };
    const GraphScene base = f.scene();
    GraphScene zoomed = f.scene(GraphVariant::Normal, 1.5);
    GraphScene relative = f.scene(GraphVariant::Relative);
    GraphScene doubled = f.scene(GraphVariant::Double);
    GraphScene shifted = base;
    shifted.left = 50;
    GraphScene oneLabel = base;  // only the label of column 80 moves
    oneLabel.columnToNm = [n = f.n](int c) { return 400 + c * 450.0 / n + (c == 80 ? 1.0 : 0.0); };
    const Case cases[] = {{"base", base},
                          {"another range", withRange(500.0, 700.0)},
                          {"one label's wavelength", oneLabel},
                          {"zoom", zoomed},
                          {"relative", relative},
                          {"double size", doubled},
                          {"left edge", shifted}};
    // Each scene drawn first (after a different one) and again after every
    // other scene gives the same image.
    std::vector<QImage> first;
    for (const Case& c : cases)
        first.push_back(f.draw(c.scene));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        for (std::size_t j = 0; j < std::size(cases); ++j) {
            if (i == j)
                continue;
            f.draw(cases[j].scene);
            ASSERT_EQ(f.draw(cases[i].scene), first[i]) << cases[i].name << " after " << cases[j].name;
        }
    }
    // And the scenes really differ in their labels.
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[2]);
    const auto labels = WavelengthLabels(cases[2].scene);
    EXPECT_EQ(labels[2].text, QStringLiteral("581"));  // column 80: 580 + 1
}
