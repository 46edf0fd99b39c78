// The history store and the waterfall image.
#include "main/history.h"

#include <gtest/gtest.h>

using namespace valmo;

namespace {

xdata Spectrum(int n, double marker)
{
    // One element more than the n columns, the size the strip buffers use too: for n = 4 the test
    // below expects 5 entries, index 0 to 4.
    xdata s(static_cast<std::size_t>(n) + 1);
    for (auto& e : s)
        e.fill(marker);
    return s;
}

}  // namespace

TEST(History, LineKIsTheKthNewest)
{
    std::array<xdata, HistoryCount> lines;
    for (auto& l : lines)
        l = Spectrum(4, 0.0);
    for (int frame = 1; frame <= 60; ++frame)
        PushHistoryLine(lines, Spectrum(4, frame));
    for (int k = 0; k < HistoryCount; ++k) {
        ASSERT_EQ(lines[static_cast<std::size_t>(k)].size(), 5u);
        EXPECT_EQ(lines[static_cast<std::size_t>(k)][0][Red], 60.0 - k) << k;
        EXPECT_EQ(lines[static_cast<std::size_t>(k)][4][Peak], 60.0 - k) << k;
    }
}

TEST(History, EarlyLinesStayZeroUntilFilled)
{
    std::array<xdata, HistoryCount> lines;
    for (auto& l : lines)
        l = Spectrum(4, 0.0);
    PushHistoryLine(lines, Spectrum(4, 7.0));
    EXPECT_EQ(lines[0][2][Green], 7.0);
    EXPECT_EQ(lines[1][2][Green], 0.0);
    EXPECT_EQ(lines[50][2][Green], 0.0);
}

TEST(History, IndexClamp)
{
    // The clamp ends at 49 although the test above reads lines[50], so the range of the index is
    // narrower than the array.
    EXPECT_EQ(ClampHistoryIndex(-5), 0);
    EXPECT_EQ(ClampHistoryIndex(0), 0);
    EXPECT_EQ(ClampHistoryIndex(49), 49);
    EXPECT_EQ(ClampHistoryIndex(50), 49);
}

TEST(Waterfall, NewRowOnTopOlderRowsMoveDown)
{
    const int n = 6;
    QImage image(n, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    xdata s(n + 1);
    // Five rows more than the image is high: frames 1 to 5 scroll out, row 0 ends with frame 55
    // and row 49 with frame 6. The largest channel value is 55 + 5 = 60, so neither rounding nor
    // clamping plays a part here.
    for (int frame = 1; frame <= 55; ++frame) {
        for (int i = 0; i < n; ++i)
            s[static_cast<std::size_t>(i)] = {double(frame), double(i), double(frame + i), 0, 0, 0, 0};
        AddWaterfallRow(image, s, n);
    }
    for (int r = 0; r < 50; ++r) {
        const int frame = 55 - r;
        for (int i = 0; i < n; ++i) {
            const QRgb p = image.pixel(i, r);
            EXPECT_EQ(qBlue(p), frame) << r;
            EXPECT_EQ(qGreen(p), i) << r;
            EXPECT_EQ(qRed(p), frame + i) << r;
        }
    }
}

TEST(Waterfall, ChannelsRoundHalvesToEven)
{
    QImage image(3, 50, QImage::Format_RGB32);
    image.fill(Qt::black);
    xdata s(4);
    // Entries run blue, green, red, while qRgb takes red first. A tie goes to the even neighbour:
    // 126.5 gives 126, 127.5 gives 128 and 254.5 gives 254.
    s[0] = {126.5, 127.5, 254.5, 0, 0, 0, 0};
    // 0.49 and the tie 0.5 both give 0, the tie 1.5 gives 2.
    s[1] = {0.49, 0.5, 1.5, 0, 0, 0, 0};
    s[2] = {300.0, -3.0, 255.0, 0, 0, 0, 0};  // out of the byte range
    AddWaterfallRow(image, s, 3);
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, qRgb(254, 128, 126) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, qRgb(2, 0, 0) & 0xFFFFFF);
    EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
}

TEST(Waterfall, ImageSmallerThanTheStripIsNotOverrun)
{
    QImage small(2, 3, QImage::Format_RGB32);
    small.fill(Qt::black);
    xdata s(11);
    for (auto& e : s)
        e = {10, 20, 30, 0, 0, 0, 0};
    // n = 10 exceeds the two image columns. The second call moves the first row down, so the check
    // at row 1 also covers the scrolling.
    AddWaterfallRow(small, s, 10);
    AddWaterfallRow(small, s, 10);
    EXPECT_EQ(small.pixel(1, 1) & 0xFFFFFF, qRgb(30, 20, 10) & 0xFFFFFF);
    QImage null;
    // This call and the last one have no expectation: they pass by returning, with no image to
    // write to and with 3 entries for n = 10.
    AddWaterfallRow(null, s, 10);
    QImage wide(20, 50, QImage::Format_RGB32);
    wide.fill(Qt::black);
    AddWaterfallRow(wide, xdata(3), 10);  // shorter spectrum than n
}
