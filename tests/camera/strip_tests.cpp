/*
 * Runs ComputeStrip on hand-made inputs and checks both of its results: the StripLayout it returns
 * and the shared position and tables it writes. The fixture clears that shared state around each
 * test, while calls inside one test build on the tables the previous call left. Expected positions
 * are given as frame pixels, and the byte offsets are turned back into x and y to compare them.
 */
#include "camera/strip.h"

#include "shared/konstatyapremenne.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

class Strip : public ::testing::Test {
protected:
    // The tables and settings are globals that outlive a test, so they are reset on both sides and
    // no test inherits sizes or contents from another.
    void SetUp() override { ResetSharedState(); }
    void TearDown() override { ResetSharedState(); }

    // The wavelength range and the live-image fields keep StripInput's defaults; tests that need
    // other values assign them afterwards.
    static StripInput Input(int l, int t, int w, int h, int type, int resolutionWidth = 1280)
    {
        StripInput in;
        in.left = l;
        in.top = t;
        in.width = w;
        in.height = h;
        in.stripType = type;
        in.resolutionWidth = resolutionWidth;
        return in;
    }

    // Frame pixel (x, y) of the byte offset, for frames of `stride` pixels a row.
    static std::pair<int, int> PixelAt(std::int64_t offset, int stride)
    {
        // With stride 640, offset 40356 is pixel 13452, which gives x = 13452 % 640 = 12 and y =
        // 13452 / 640 = 21.
        return {static_cast<int>(offset / 3 % stride), static_cast<int>(offset / 3 / stride)};
    }

    static void ExpectArraysSized(int width, int height)
    {
        // One entry more than the width, so index `width` itself is valid; StripRows likewise has
        // a row `height`.
        const std::size_t n = static_cast<std::size_t>(width) + 1;
        EXPECT_EQ(SpectrumColumns.size(), n);
        EXPECT_EQ(RelativeColumns.size(), n);
        EXPECT_EQ(ReferenceWave.size(), n);
        for (const auto& line : HistoryLines)
            EXPECT_EQ(line.size(), n);
        EXPECT_EQ(StripRows.size(), static_cast<std::size_t>(height) + 1);
        for (const auto& row : StripRows)
            EXPECT_EQ(row.size(), n);
        // Both tables have a floor of 3003 entries. The comparison is >= since CalCurve keeps its
        // length when a narrower strip follows a wider one.
        EXPECT_GE(StripOffsets.size(), std::max<std::size_t>(3003, width));
        EXPECT_GE(CalCurve.size(), std::max<std::size_t>(3003, width + 3));
    }
};

TEST_F(Strip, Layouts)
{
    struct Case {
        const char* name;
        StripInput in;
        int left, top, width, height;
        int imageWidth, imageHeight;
        std::vector<std::pair<int, int>> pixels;  // frame pixels of StripOffsets[0..]
    };
    // Left and top come out one below the input, while the offsets start at the input pixel
    // itself. The slope is s = width / height, rounded, and column k lies k / s rows from the
    // start: 6 / 3 gives s = 2 and rows 20, 20, 21, 21, 22, 22. Line Up starts at the bottom row,
    // 20 + 3 - 1 = 22, and climbs. In the last case 100 / 100 gives s = 1; cutting the height to
    // 50 beforehand would give 2 and leave column 1 on row 2.
    const Case cases[] = {
        {"Strip 1070 x 50", Input(220, 237, 1070, 50, 0), 219, 236, 1070, 50, 1070, 50,
         {{220, 237}, {221, 237}}},
        {"Strip higher than 50 is cut", Input(220, 237, 1070, 80, 0), 219, 236, 1070, 50, 1070, 50, {}},
        {"Line Down", Input(10, 20, 6, 3, 2, 640), 9, 19, 6, 1, 6, 4,
         {{10, 20}, {11, 20}, {12, 21}, {13, 21}, {14, 22}, {15, 22}}},
        {"Line Up", Input(10, 20, 6, 3, 1, 640), 9, 19, 6, 1, 6, 4,
         {{10, 22}, {11, 22}, {12, 21}, {13, 21}, {14, 20}, {15, 20}}},
        {"Line Down with s = 0 steps every column", Input(10, 20, 5, 20, 2, 640), 9, 19, 5, 1, 5, 4,
         {{10, 20}, {11, 21}, {12, 22}, {13, 23}, {14, 24}}},
        {"Line Up with s = 0 steps every column", Input(10, 20, 5, 20, 1, 640), 9, 19, 5, 1, 5, 4,
         {{10, 39}, {11, 38}, {12, 37}, {13, 36}, {14, 35}}},
        {"Strip fills the table with the Line Down rule", Input(10, 20, 6, 3, 0, 640), 9, 19, 6, 3, 6, 3,
         {{10, 20}, {11, 20}, {12, 21}, {13, 21}, {14, 22}, {15, 22}}},
        {"s = 2.5 rounds to 2", Input(0, 2, 5, 2, 2, 100), -1, 1, 5, 1, 5, 4,
         {{0, 2}, {1, 2}, {2, 3}, {3, 3}, {4, 4}}},
        {"zero and negative sizes become 1", Input(5, 5, 0, -3, 0), 4, 4, 1, 1, 1, 1, {{5, 5}}},
        {"line type with a height over 50 only sets the slope", Input(0, 2, 100, 100, 2, 640), -1, 1, 100, 1, 100,
         4, {{0, 2}, {1, 3}, {2, 4}}},
    };
    // There is no reset between cases, so after the first one each call also has to resize tables
    // of another size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StripLayout out = ComputeStrip(c.in);
        EXPECT_EQ(StripLeft, c.left);
        EXPECT_EQ(StripTop, c.top);
        EXPECT_EQ(StripWidth, c.width);
        EXPECT_EQ(StripHeight, c.height);
        EXPECT_EQ(out.left, c.left);
        EXPECT_EQ(out.top, c.top);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_EQ(out.stripImageWidth, c.imageWidth);
        EXPECT_EQ(out.stripImageHeight, c.imageHeight);
        EXPECT_EQ(out.historyImageWidth, c.width);
        EXPECT_FALSE(out.widthEditorReset);
        EXPECT_FALSE(out.heightEditorReset);
        ExpectArraysSized(c.width, c.height);
        for (std::size_t k = 0; k < c.pixels.size(); ++k)
            EXPECT_EQ(PixelAt(StripOffsets[k], c.in.resolutionWidth), c.pixels[k]) << "column " << k;
    }
}

TEST_F(Strip, DefaultStripScaleAndLabel)
{
    const StripLayout out = ComputeStrip(Input(220, 237, 1070, 50, 0));
    EXPECT_EQ(out.pxPerNmText, QStringLiteral("2.38 px/nm"));
    EXPECT_EQ(SpectrumColumns.size(), 1071u);
    EXPECT_EQ(StripRows.size(), 51u);
    EXPECT_EQ(StripRows[0].size(), 1071u);
    // The scale is linear: 400 + 535 / 1070 * 450 = 625. Column 1070, one past the last pixel,
    // gives the upper end exactly.
    EXPECT_DOUBLE_EQ(ColumnToNm(535, false), 625.0);
    EXPECT_DOUBLE_EQ(ColumnToNm(0, false), 400.0);
    EXPECT_DOUBLE_EQ(ColumnToNm(1070, false), 850.0);
}

TEST_F(Strip, PxPerNmLabel)
{
    struct Case {
        int width, low, high;
        const char* text;
    };
    // The slope is width / (high - low): 640 / 320 gives 2.00, a reversed range turns the sign,
    // and 1 / 5000 rounds to 0.00.
    const Case cases[] = {
        {1070, 400, 850, "2.38 px/nm"},
        {640, 400, 720, "2.00 px/nm"},
        {1070, 850, 400, "-2.38 px/nm"},
        {1070, 500, 500, "--- px/nm"},  // an empty range has no finite slope
        {1, 2, 5002, "0.00 px/nm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PxPerNmText(c.width, c.low, c.high), QString::fromUtf8(c.text)) << c.low << ".." << c.high;

    StripInput in = Input(220, 237, 1070, 50, 0);
    in.lowNm = in.highNm = 600;
    EXPECT_EQ(ComputeStrip(in).pxPerNmText, QStringLiteral("--- px/nm"));
}

TEST_F(Strip, LiveWindowCorrection)
{
    struct Case {
        const char* name;
        bool shown;
        int l, t, w, h;
        bool widthReset, heightReset;
        int width, height;
    };
    // A strip that just touches the edge is already corrected: 220 + 420 = 640 sets the width to 1
    // and flags its editor, while 100 + 500 = 600 passes. Each axis is judged on its own, so 430 +
    // 50 = 480 changes only the height.
    const Case cases[] = {
        {"live window hidden: no correction", false, 220, 237, 1070, 50, false, false, 1070, 50},
        {"inside the live image", true, 100, 100, 500, 50, false, false, 500, 50},
        {"right edge reached", true, 220, 100, 420, 50, true, false, 1, 50},
        {"bottom edge reached", true, 100, 430, 500, 50, false, true, 500, 1},
        {"both", true, 600, 470, 100, 20, true, true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StripInput in = Input(c.l, c.t, c.w, c.h, 0);
        in.liveShown = c.shown;
        in.liveImageWidth = 640;
        in.liveImageHeight = 480;
        const StripLayout out = ComputeStrip(in);
        EXPECT_EQ(out.widthEditorReset, c.widthReset);
        EXPECT_EQ(out.heightEditorReset, c.heightReset);
        EXPECT_EQ(StripWidth, c.width);
        EXPECT_EQ(StripHeight, c.height);
    }
}

TEST_F(Strip, ResizeKeepsContentsAndZeroesNewEntries)
{
    // Makes 11 columns and 6 rows, so column 10 and row 5 written below are the last entries,
    // where a copy one short would show.
    ComputeStrip(Input(1, 2, 10, 5, 0));
    SpectrumColumns[3][Filtered] = 7.0;
    SpectrumColumns[10][Peak] = 8.0;
    HistoryLines[50][2][Max] = 9.0;
    ReferenceWave[4] = 3.0;
    StripRows[5][10] = {1, 2, 3};

    ComputeStrip(Input(1, 2, 20, 8, 0));
    ExpectArraysSized(20, 8);
    EXPECT_EQ(SpectrumColumns[3][Filtered], 7.0);
    EXPECT_EQ(SpectrumColumns[10][Peak], 8.0);
    EXPECT_EQ(HistoryLines[50][2][Max], 9.0);
    EXPECT_EQ(ReferenceWave[4], 3.0);
    EXPECT_EQ(StripRows[5][10], (TPixel{1, 2, 3}));
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(SpectrumColumns[20][i], 0.0);
        EXPECT_EQ(RelativeColumns[15][i], 0.0);
    }
    EXPECT_EQ(StripRows[8][20], (TPixel{0, 0, 0}));

    // Shrinking to width 4 drops the columns from 5 up; column 3 lies inside all three sizes and
    // keeps its value.
    ComputeStrip(Input(1, 2, 4, 2, 0));
    ExpectArraysSized(4, 2);
    EXPECT_EQ(SpectrumColumns[3][Filtered], 7.0);
}

TEST_F(Strip, StripWiderThanDefaultTables)
{
    CalCurve[5] = 123.0;
    // 3500 columns exceed the floor of 3003, so StripOffsets grows to the width and CalCurve to
    // the width + 3.
    ComputeStrip(Input(0, 2, 3500, 50, 2, 4000));
    EXPECT_EQ(StripWidth, 3500);
    ASSERT_EQ(StripOffsets.size(), 3500u);
    ASSERT_EQ(CalCurve.size(), 3503u);
    EXPECT_EQ(CalCurve[5], 123.0);  // an existing curve is kept
    ExpectArraysSized(3500, 1);
    // s = 70: the last column lies 49 rows further down.
    EXPECT_EQ(PixelAt(StripOffsets[3499], 4000), (std::pair<int, int>{3499, 2 + 49}));

    // Narrow again: the tables keep at least their 3003 entries.
    ComputeStrip(Input(0, 2, 100, 50, 2, 4000));
    EXPECT_EQ(StripOffsets.size(), 3003u);
    EXPECT_EQ(CalCurve.size(), 3503u);
}

TEST_F(Strip, InputFromState)
{
    // These four come from globals, the rest from the arguments. The range differs from the
    // default 400 to 850, so an input left at its defaults would fail.
    StripType = 1;
    ResolutionWidth = 640;
    LowNm = 380;
    HighNm = 780;
    const StripInput in = StripInputFromState(10, 20, 6, 3, true, 640, 480);
    EXPECT_EQ(in.left, 10);
    EXPECT_EQ(in.top, 20);
    EXPECT_EQ(in.width, 6);
    EXPECT_EQ(in.height, 3);
    EXPECT_EQ(in.stripType, 1);
    EXPECT_EQ(in.resolutionWidth, 640);
    EXPECT_EQ(in.lowNm, 380);
    EXPECT_EQ(in.highNm, 780);
    EXPECT_TRUE(in.liveShown);
    EXPECT_EQ(in.liveImageWidth, 640);
    EXPECT_EQ(in.liveImageHeight, 480);
}

}  // namespace
