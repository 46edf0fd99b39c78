// The live spectrum feed: live it passes the frame handler's spectrum on;
// frozen it makes its own from the frame and leaves everything the display
// and the other windows read as it was.
#include "camera/strip.h"
#include "series/livefeed.h"
#include "shared/frametaps.h"
#include "shared/perflog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace valmo;

namespace {

constexpr int FrameWidth = 40;
constexpr int FrameHeight = 20;

// A grey frame of `level` in every channel.
std::vector<std::uint8_t> GreyFrame(std::uint8_t level)
{
    return std::vector<std::uint8_t>(static_cast<std::size_t>(FrameWidth * FrameHeight * 3), level);
}

class LiveFeed : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedState();
        StripInput strip;
        strip.left = 5;
        strip.top = 5;
        strip.width = 20;
        strip.height = 4;
        strip.resolutionWidth = FrameWidth;
        ComputeStrip(strip);
    }
    void TearDown() override { ResetSharedState(); }

    LiveSpectrumFeed feed{[this](const xdata& live, int columns) {
        ++calls;
        seenColumns = columns;
        seen = live;
    }};
    int calls = 0;
    int seenColumns = 0;
    xdata seen;
};

}  // namespace

TEST_F(LiveFeed, LivePassesTheFrameHandlersSpectrumOn)
{
    for (auto& c : SpectrumColumns)
        c = {1, 2, 3, 4, 5, 6, 7};
    const auto frame = GreyFrame(100);
    feed.Frame(frame.data(), FrameWidth, FrameHeight, false);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenColumns, 20);
    EXPECT_EQ(seen, SpectrumColumns);
}

TEST_F(LiveFeed, FrozenMakesItsOwnSpectrumAndLeavesTheSharedOneAlone)
{
    const auto frame = GreyFrame(200);
    for (auto& c : SpectrumColumns)
        c = {1, 1, 1, 1, 1, 1, 1};  // a history line on show
    const xdata shown = SpectrumColumns;
    const auto rows = StripRows;
    MeasuredFps = 12.5;
    LastFrameTick = 1234;
    PixelCount = 77;
    TotalBlue = 5;
    NoiseBlue = 3.0;
    const std::uint64_t delivered = CountedFrames();

    feed.Frame(frame.data(), FrameWidth, FrameHeight, true);

    ASSERT_EQ(calls, 1);
    ASSERT_EQ(seenColumns, 20);
    for (int k = 0; k < 20; ++k) {
        EXPECT_NEAR(seen[static_cast<std::size_t>(k)][Mean], 200.0, 1e-6) << k;
        EXPECT_NEAR(seen[static_cast<std::size_t>(k)][Red], 200.0, 1e-6) << k;
    }
    EXPECT_EQ(SpectrumColumns, shown);
    EXPECT_EQ(StripRows, rows);
    EXPECT_EQ(MeasuredFps, 12.5);
    EXPECT_EQ(LastFrameTick, 1234u);
    EXPECT_EQ(PixelCount, 77);
    EXPECT_EQ(TotalBlue, 5);
    EXPECT_EQ(NoiseBlue, 3.0);
    // Not a frame of its own for the performance log, which counts the
    // camera's deliveries.
    EXPECT_EQ(CountedFrames(), delivered);

    // The filtered wave goes on from the feed's own last value, not from
    // the line on show: it moves towards the frame by the filter's step.
    const double first = seen[3][Filtered];
    feed.Frame(frame.data(), FrameWidth, FrameHeight, true);
    EXPECT_GT(seen[3][Filtered], first);
    EXPECT_EQ(SpectrumColumns, shown);
}

TEST_F(LiveFeed, ListensToTheFrameTapsWhileItLives)
{
    const auto frame = GreyFrame(50);
    CallFrameTaps(frame.data(), FrameWidth, FrameHeight);
    EXPECT_EQ(calls, 1);
    {
        int otherCalls = 0;
        LiveSpectrumFeed other([&](const xdata&, int) { ++otherCalls; });
        CallFrameTaps(frame.data(), FrameWidth, FrameHeight);
        EXPECT_EQ(otherCalls, 1);
    }
    CallFrameTaps(frame.data(), FrameWidth, FrameHeight);
    EXPECT_EQ(calls, 3);
}
