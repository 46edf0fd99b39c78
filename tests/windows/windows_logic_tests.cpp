// Strip outline, frame copy, pixel readout, SI format and totaliser texts.
#include "shared/format.h"
#include "shared/konstatyapremenne.h"
#include "shared/pixels.h"
#include "windows/windowslogic.h"

#include <QAction>
#include <QObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

// Opaque alpha is part of the constant because QImage::pixel returns 0xFF in the top byte for
// formats without alpha, so a plain 0 would not compare equal.
constexpr QRgb Black = 0xFF000000u;

// The fill is needed: a QImage built from a size starts with undefined memory, which could hold
// the overlay colour by chance and spoil CountGrey.
QImage BlackImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Black);
    return image;
}

bool IsGrey(const QImage& image, int x, int y)
{
    return image.pixel(x, y) == StripOverlayColour;
}

// Scans the whole image, so a stray pixel far from the checked points still shows up as a wrong
// total.
int CountGrey(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += IsGrey(image, x, y) ? 1 : 0;
    return n;
}

class WindowsLogic : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The code under test works on program-wide variables. The reset comes first and the
        // assignments after it, so the reset cannot undo them.
        ResetSharedState();
        LiveMouseX = LiveMouseY = 0;
        SIFormatString = "%.2f ";
    }
    // Runs after the test body's locals are destroyed. Some tests store addresses of such locals
    // in shared pointers, so the state is reset here and not just before the next test.
    void TearDown() override { ResetSharedState(); }
};

// --- Strip outline ---------------------------------------------------------

TEST_F(WindowsLogic, StripOutlineIsRectangleWithRightAndBottomJustOutside)
{
    QImage image = BlackImage(100, 80);
    // With L=10, T=20, W=30, H=5 the strip itself covers x 10..39 and y 20..24, and the outline
    // lies directly around it.
    DrawStripOverlay(image, 0, {10, 20, 30, 5});
    // (L-1, T-1) .. (L+W+1, T+H+1) exclusive: x 9..40, y 19..25.
    for (auto [x, y] : {std::pair{9, 19}, {40, 19}, {9, 25}, {40, 25}, {25, 19}, {25, 25}, {9, 22},
                        {40, 22}})
        EXPECT_TRUE(IsGrey(image, x, y)) << x << "," << y;
    // One step outside the corners, then the first and last pixel of the strip itself, which must
    // keep their picture content.
    for (auto [x, y] : {std::pair{8, 19}, {41, 19}, {9, 18}, {9, 26}, {41, 25}, {10, 20}, {39, 24}})
        EXPECT_EQ(image.pixel(x, y), Black) << x << "," << y;
    // 32 columns twice plus 7 rows twice counts the four corners double, so 64 + 14 - 4 = 74
    // pixels.
    EXPECT_EQ(CountGrey(image), 2 * 32 + 2 * 7 - 4);  // outline only, not filled
}

struct LineCase {
    int type;
    // Two expected pixels per line and the excluded end points.
    std::vector<std::pair<int, int>> on;
    // Also holds the point where the other slope's upper line would start, so a swapped direction
    // fails.
    std::vector<std::pair<int, int>> off;
};

// Combines the fixture with the parameter source, so the shared state is reset around each line
// case too.
class StripLines : public WindowsLogic, public ::testing::WithParamInterface<LineCase> {};

TEST_P(StripLines, TwoLinesAcrossTheStripBox)
{
    const LineCase& c = GetParam();
    QImage image = BlackImage(100, 80);
    // The lines fall or rise 10 rows over 40 columns, one row per 4 columns. For type 1, x=30 is
    // 20 steps from the start at (10,29), so the row is 29 - 5 = 24.
    DrawStripOverlay(image, c.type, {10, 20, 40, 10});
    for (auto [x, y] : c.on)
        EXPECT_TRUE(IsGrey(image, x, y)) << x << "," << y;
    for (auto [x, y] : c.off)
        EXPECT_FALSE(IsGrey(image, x, y)) << x << "," << y;
    // x-major lines of 40 steps, end point not drawn: one pixel per column.
    EXPECT_EQ(CountGrey(image), 80);
    // The total of 80 alone would also fit an uneven spread. Two pixels in each column show that
    // the lines have no gaps and, lying two rows apart, do not overlap.
    for (int x = 10; x < 50; ++x) {
        int inColumn = 0;
        for (int y = 0; y < 80; ++y)
            inColumn += IsGrey(image, x, y) ? 1 : 0;
        EXPECT_EQ(inColumn, 2) << x;
    }
}

// The checked points lie 0, 4, 20 or 36 columns from the start. These are multiples of 4, so the
// exact row is a whole number and the result does not hang on how the line code rounds.
INSTANTIATE_TEST_SUITE_P(
    Types, StripLines,
    ::testing::Values(
        // Line Up: (L, T+H-1)->(L+W, T-1) and (L, T+H+1)->(L+W, T+1): lower left to upper right.
        LineCase{1, {{10, 29}, {14, 28}, {30, 24}, {46, 20}, {10, 31}, {30, 26}, {46, 22}},
                 {{50, 19}, {50, 21}, {10, 19}}},
        // Line Down: (L, T-1)->(L+W, T+H-1) and (L, T+1)->(L+W, T+H+1).
        LineCase{2, {{10, 19}, {14, 20}, {30, 24}, {46, 28}, {10, 21}, {30, 26}, {46, 30}},
                 {{50, 29}, {50, 31}, {10, 29}}}));

TEST_F(WindowsLogic, OtherStripTypesDrawNothing)
{
    // Values on both sides of the known types 0, 1 and 2; the image must stay untouched.
    for (int type : {-1, 3, 99}) {
        QImage image = BlackImage(60, 60);
        DrawStripOverlay(image, type, {10, 20, 30, 5});
        EXPECT_EQ(CountGrey(image), 0) << type;
    }
}

TEST_F(WindowsLogic, OutlineOutsideTheImageIsClipped)
{
    QImage image = BlackImage(20, 20);
    // The right and bottom edges fall at 100, also beyond the 20 pixel image, so none of the four
    // edges is visible.
    DrawStripOverlay(image, 0, {0, 0, 100, 100});  // left and top edges at -1
    EXPECT_EQ(CountGrey(image), 0);
    DrawStripOverlay(image, 0, {5, 5, 100, 100});
    EXPECT_TRUE(IsGrey(image, 4, 4));
    EXPECT_TRUE(IsGrey(image, 19, 4));
    // The left edge at x=4 and the top edge at y=4 each show 16 pixels (4..19) and share the
    // corner (4,4), giving 31. The other two edges lie at 105 - 1 and are cut off.
    EXPECT_EQ(CountGrey(image), 2 * 16 - 1);
    QImage lines = BlackImage(20, 20);
    // No expectation follows these two calls; the test passes if they return. In the second, left
    // plus width is 4000000000, more than a 32-bit int holds.
    DrawStripOverlay(lines, 2, {-30000, -30000, 32767, 32767});  // huge, far outside: no hang
    DrawStripOverlay(lines, 1, {2000000000, 2000000000, 2000000000, 2000000000});
}

TEST_F(WindowsLogic, OutlineOnAnImageOfAnotherFormat)
{
    // Three bytes a pixel instead of four, so drawing that assumed 32-bit slots would land in the
    // wrong place. pixel() still reports opaque colours, so the same constants serve.
    QImage image(40, 40, QImage::Format_RGB888);
    image.fill(Qt::black);
    DrawStripOverlay(image, 0, {10, 10, 5, 5});
    EXPECT_EQ(image.pixel(9, 9), StripOverlayColour);
    EXPECT_EQ(image.pixel(10, 10), Black);
}

TEST_F(WindowsLogic, FrameHandlerOutlineFollowsSwitchAndCameraEditors)
{
    QImage image = BlackImage(100, 80);
    StripType = 1;
    StripLeft = 9;
    StripTop = 19;
    StripWidth = 40;
    // Differs on purpose from the editor height of 10 below: a line drawn from this value could
    // not start at row 29.
    StripHeight = 1;  // the line types keep 1 here; the slope comes from the editor

    // Switch missing or off: nothing.
    DrawStripOverlay(image);
    EXPECT_EQ(CountGrey(image), 0);
    QAction live;
    // setChecked has no visible effect on an action that is not checkable, so this must be set for
    // the switch to count as on later.
    live.setCheckable(true);
    Menus.livevideowindmn = &live;
    DrawStripOverlay(image);
    EXPECT_EQ(CountGrey(image), 0);

    live.setChecked(true);
    QObject camera;
    CameraWindowHandle = &camera;
    const std::pair<const char*, int> editors[] = {
        {"leftud", 10}, {"topud", 20}, {"widthud", 40}, {"heightud", 10}};
    // Each editor has two owners, its parent and this vector. A QObject deleted before its parent
    // leaves the parent's child list, so the pointers must be released while camera still exists;
    // the other order would delete twice.
    std::vector<std::unique_ptr<QObject>> owned;
    for (auto [name, value] : editors) {
        auto e = std::make_unique<QObject>(&camera);
        e->setObjectName(name);
        // The height editor carries its number in the property "value", the other three in
        // "position". Wrapping the literal in std::string compares the text and not the pointers.
        e->setProperty(name == std::string("heightud") ? "value" : "position", value);
        owned.push_back(std::move(e));
    }
    const StripEditors read = ReadStripEditors();
    EXPECT_EQ(read.left, 10);
    EXPECT_EQ(read.top, 20);
    EXPECT_EQ(read.width, 40);
    EXPECT_EQ(read.height, 10);

    // Type 1 with the editor values 10, 20, 40, 10 starts its upper line at (10, 20 + 10 - 1) =
    // (10,29).
    DrawStripOverlay(image);
    EXPECT_TRUE(IsGrey(image, 10, 29));
    EXPECT_TRUE(IsGrey(image, 30, 24));
    EXPECT_EQ(CountGrey(image), 80);

    QImage negative = BlackImage(100, 80);
    // The switch is still on here, so the negative type alone must stop the drawing.
    StripType = -1;
    DrawStripOverlay(negative);
    EXPECT_EQ(CountGrey(negative), 0);
    for (auto& e : owned)
        e.reset();
}

TEST_F(WindowsLogic, EditorsFallBackToStripGeometryWithoutCameraWindow)
{
    // The shared left and top are one less than the editor positions, so the fallback adds 1 to
    // each (219 gives 220). Width and height pass through unchanged.
    StripLeft = 219;
    StripTop = 236;
    StripWidth = 1070;
    StripHeight = 50;
    const StripEditors e = ReadStripEditors();
    EXPECT_EQ(e.left, 220);
    EXPECT_EQ(e.top, 237);
    EXPECT_EQ(e.width, 1070);
    EXPECT_EQ(e.height, 50);
}

// --- Frame copy ------------------------------------------------------------

std::vector<std::uint8_t> MakeFrame(int w, int h)
{
    // Three bytes a pixel with no gap between rows. Converting w first makes the product run in
    // size_t rather than int.
    std::vector<std::uint8_t> frame(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return frame;
}

TEST_F(WindowsLogic, CopyKeepsFourthByteAndRowPadding)
{
    // 37 pixels a row: whole 16-pixel blocks and a tail. Rows padded to 160 bytes.
    const int w = 37, h = 3, stride = 160;
    // The marker 0x5A fills the buffer beforehand. A row uses 37 * 4 = 148 bytes, which leaves 12
    // bytes of padding that must keep the marker.
    std::vector<std::uint8_t> storage(std::size_t(stride) * h, 0x5A);
    // This constructor wraps the caller's memory without copying it, so storage must outlive
    // image.
    QImage image(storage.data(), w, h, stride, QImage::Format_RGB32);
    const auto frame = MakeFrame(w, h);
    ASSERT_TRUE(CopyFrameToImage(frame.data(), w, h, image));
    // constBits does not detach, unlike bits, so equal addresses show that the copy did not move
    // the image to a new buffer.
    ASSERT_EQ(image.constBits(), storage.data());  // written in place
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The target steps by stride and 4 bytes a pixel, the source by the packed width and 3
            // bytes, so mixing up the two layouts fails from the second row on.
            const std::uint8_t* slot = storage.data() + y * stride + x * 4;
            const std::uint8_t* px = frame.data() + (std::size_t(y) * w + x) * 3;
            ASSERT_EQ(slot[0], px[0]) << x << "," << y;
            ASSERT_EQ(slot[1], px[1]);
            ASSERT_EQ(slot[2], px[2]);
            ASSERT_EQ(slot[3], 0x5A);
        }
        for (int b = w * 4; b < stride; ++b)
            ASSERT_EQ(storage[y * stride + b], 0x5A) << "padding " << b;
    }
}

TEST_F(WindowsLogic, PixelRunsOfEveryLengthIntoSlots)
{
    // Runs shorter than one block, whole blocks and tails, at odd addresses.
    const auto src = MakeFrame(80, 1);
    // The longest run reads source pixels 1..70 of 80 and fills cells 1..70 of 72, so a guard cell
    // remains on either side.
    for (int count = 0; count <= 70; ++count) {
        std::vector<std::uint32_t> cells(72, 0xA5C3E1F7u);
        CopyPixelsToSlots(src.data() + 3, cells.data() + 1, count);
        ASSERT_EQ(cells[0], 0xA5C3E1F7u) << count;
        for (int k = 0; k < count; ++k) {
            const std::uint8_t* p = src.data() + 3 + k * 3;
            // The top byte 0xA5 comes from the old cell content and must survive. For k=0 the
            // source bytes are 0x18, 0x1F and 0x26, which gives 0xA5261F18.
            const std::uint32_t want = 0xA5000000u | std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                       (std::uint32_t(p[2]) << 16);
            ASSERT_EQ(cells[static_cast<std::size_t>(k) + 1], want) << count << " " << k;
        }
        // Catches a block copy that writes past the end of the run, for instance when a tail is
        // handled as a whole block.
        ASSERT_EQ(cells[static_cast<std::size_t>(count) + 1], 0xA5C3E1F7u) << count;
    }
}

TEST_F(WindowsLogic, CopyOnlyIntoAnImageOfTheSamePixelCount)
{
    const auto frame = MakeFrame(8, 6);
    QImage image = BlackImage(8, 5);
    // 48 frame pixels against 40 image pixels: refused, and the check after it shows nothing was
    // written.
    EXPECT_FALSE(CopyFrameToImage(frame.data(), 8, 6, image));
    EXPECT_EQ(image.pixel(0, 0), Black);
    EXPECT_FALSE(CopyFrameToImage(nullptr, 8, 5, image));
    EXPECT_FALSE(CopyFrameToImage(frame.data(), 0, 5, image));
    // The pixel count matches here; the format alone causes the refusal.
    QImage other(8, 6, QImage::Format_RGB888);
    EXPECT_FALSE(CopyFrameToImage(frame.data(), 8, 6, other));

    // Same count, other shape: frame pixels fill consecutive slots.
    QImage turned = BlackImage(6, 8);
    ASSERT_TRUE(CopyFrameToImage(frame.data(), 8, 6, turned));
    const std::uint8_t* p = frame.data() + 9 * 3;  // frame pixel 9 is (1, 1) of the 8-wide frame
    // Slot 9 of a 6-wide image is column 3 of row 1. Frame bytes are ordered blue, green, red, so
    // 192, 199, 206 read back as qRgb(206, 199, 192).
    EXPECT_EQ(turned.pixel(3, 1), qRgb(p[2], p[1], p[0]));
}

// --- Readout ---------------------------------------------------------------

TEST_F(WindowsLogic, ReadoutText)
{
    EXPECT_EQ(PixelReadoutText(0, 0, qRgb(1, 2, 3)).toStdString(),
              "X:   0 Y:   0    R:  1  G:  2  B:  3");
    EXPECT_EQ(PixelReadoutText(1279, 719, qRgb(255, 128, 0)).toStdString(),
              "X:1279 Y: 719    R:255  G:128  B:  0");
    // Fields have a minimum width, four for positions and three for channels. Five digits are not
    // cut but push the rest along, and a minus sign takes one place of the width.
    EXPECT_EQ(PixelReadoutText(12345, -5, qRgb(0, 0, 0)).toStdString(),
              "X:12345 Y:  -5    R:  0  G:  0  B:  0");
}

TEST_F(WindowsLogic, PixelOutsideTheImageReadsBlack)
{
    QImage image = BlackImage(2, 2);
    image.setPixel(1, 1, qRgb(9, 8, 7));
    EXPECT_EQ(PixelAt(image, 1, 1), qRgb(9, 8, 7));
    // Column 2 is the first one past a 2-pixel row. The expected value is opaque black, not a zero
    // QRgb.
    EXPECT_EQ(PixelAt(image, 2, 1), qRgb(0, 0, 0));
    EXPECT_EQ(PixelAt(image, -1, 0), qRgb(0, 0, 0));
    EXPECT_EQ(PixelAt(QImage(), 0, 0), qRgb(0, 0, 0));
}

TEST_F(WindowsLogic, WindowGeometry)
{
    // 48 is added to the width and 80 to the height, the borders around the picture.
    EXPECT_EQ(LiveWindowSize(1280, 720), QSize(1328, 800));
    // The left position is x + width + 10, so 100 + 800 + 10 = 910, with the top edge taken over.
    EXPECT_EQ(TotaliserPositionBeside(QRect(100, 50, 800, 600)), QPoint(910, 50));
    EXPECT_EQ(TotaliserPositionBeside(QRect(130, 50, 800, 600)), QPoint(940, 50));
}

// --- SI format and totaliser texts ----------------------------------------

struct SICase {
    double value;
    const char* text;
};

class FormatSITest : public WindowsLogic, public ::testing::WithParamInterface<SICase> {};

TEST_P(FormatSITest, UnitAndDigits)
{
    EXPECT_EQ(FormatSI(GetParam().value), GetParam().text);
}

// Rows sit on the limits: 1000 already takes K, but 1000000000 still takes M and one more gives G.
// The unit is picked before rounding, so 999999 shows as 1000.00 K. Without a unit a blank stands
// in for the letter, hence two trailing spaces. Negative values go by their magnitude.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatSITest,
    ::testing::Values(SICase{0, "0.00  "}, SICase{999, "999.00  "}, SICase{1000, "1.00 K"},
                      SICase{123456, "123.46 K"}, SICase{999999, "1000.00 K"},
                      SICase{1000000, "1.00 M"}, SICase{2500000, "2.50 M"},
                      SICase{1000000000, "1000.00 M"}, SICase{1000000001, "1.00 G"},
                      SICase{2147483647, "2.15 G"}, SICase{1e13, "10.00 T"},
                      SICase{1e16, "10.00 P"}, SICase{1e19, "10.00 E"}, SICase{1e22, "10.00 Z"},
                      SICase{1e25, "10.00 Y"}, SICase{-2500000, "-2.50 M"}));

TEST_F(WindowsLogic, FormatSIUsesThePattern)
{
    SIFormatString = "%.1f|";
    // The unit letter is appended straight after the pattern's output, so any gap between them has
    // to come from the pattern.
    EXPECT_EQ(FormatSI(2500000), "2.5|M");
}

TEST_F(WindowsLogic, TotaliserTextsWithAndWithoutNoise)
{
    TotalRed = 123456;
    TotalGreen = 999;
    TotalBlue = 0;
    TotalAll = 124456;
    NoiseRed = 12.26;
    NoiseGreen = 3.0;
    NoiseBlue = 0.04;
    SIFormatString = "garbage";  // reset before every use

    TotaliserTexts t = ComputeTotaliserTexts();
    // The call itself must put the usual pattern back into the shared variable, not just use it.
    EXPECT_EQ(SIFormatString, "%.2f ");
    EXPECT_EQ(t.red.toStdString(), "123.46 K");
    EXPECT_EQ(t.green.toStdString(), "999.00  ");
    EXPECT_EQ(t.blue.toStdString(), "0.00  ");
    EXPECT_EQ(t.all.toStdString(), "124.46 K");
    EXPECT_FALSE(t.noise);

    DetectNoise = true;
    t = ComputeTotaliserTexts();
    EXPECT_TRUE(t.noise);
    // Noise values get one decimal and a channel letter: 12.26 rounds to 12.3 and 0.04 to 0.0.
    EXPECT_EQ(t.noiseRed.toStdString(), "12.3 R");
    EXPECT_EQ(t.noiseGreen.toStdString(), "3.0 G");
    EXPECT_EQ(t.noiseBlue.toStdString(), "0.0 B");
    // A small negative value keeps its minus, as the number formatter prints it.
    NoiseBlue = -0.04;
    t = ComputeTotaliserTexts();
    // Checked against the formatter and then against the literal text, so a change in either is
    // noticed.
    EXPECT_EQ(t.noiseBlue.toStdString(), valmo::FormatStd("%.1f", {-0.04}) + " B");
    EXPECT_EQ(t.noiseBlue.toStdString(), "-0.0 B");
    EXPECT_EQ(TotaliserHeight(true), 260);
    EXPECT_EQ(TotaliserHeight(false), 161);
}

}  // namespace

// Update returns null when the text already matches what is shown, otherwise a pointer to a
// QString to set. The test plays the label by assigning that string to shown, which shares its
// buffer through Qt's implicit sharing.
TEST_F(WindowsLogic, LabelTextOnlyWhenChangedAndNeverIntoTheSharedBuffer)
{
    LabelText slot;
    QString shown = QStringLiteral("1.00  ");
    EXPECT_EQ(slot.Update("1.00  ", shown), nullptr);  // unchanged: nothing to set

    const QString* first = slot.Update("123.46 K", shown);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, QStringLiteral("123.46 K"));
    shown = *first;  // the label shares it now
    const QString* second = slot.Update("2.50 M", shown);
    ASSERT_NE(second, nullptr);
    // A different string object is expected, because shown still shares the buffer of the first
    // one and rewriting that in place could change the label's text behind its back.
    EXPECT_NE(second, first);
    EXPECT_EQ(shown, QStringLiteral("123.46 K"));  // the shared text kept
    EXPECT_EQ(*second, QStringLiteral("2.50 M"));
    shown = *second;
    const QString* third = slot.Update("999.00  ", shown);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(*third, QStringLiteral("999.00  "));
    // shown now shares the second text, so this third update must leave that one alone.
    EXPECT_EQ(shown, QStringLiteral("2.50 M"));
}
