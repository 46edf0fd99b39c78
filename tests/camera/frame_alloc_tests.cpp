// The frame handler allocates nothing per frame. Counts every operator new of
// this test program while frames are processed.
#include "camera/frame.h"
#include "camera/strip.h"
#include "frame_test_support.h"
#include "allocation_counter.h"

#include "shared/konstatyapremenne.h"
#include "shared/ticks.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each case runs 20 frames with the filters, noise detection, totaliser, flip, live window and
// strip preview switched on, so that these optional stages fall inside the counted stretch. The
// frame, the images, the strip arrays and the tick source are set up before the first count is
// taken, because setting them up may allocate.
TEST(FrameAllocation, NoAllocationPerFrame)
{
    struct Case {
        const char* name;
        int type;
        int frameWidth, frameHeight;
        bool straighten = false;
    };
    const Case cases[] = {
        {"Strip in a 1280 x 720 frame", 0, 1280, 720},
        {"Strip partly outside a 640 x 480 frame", 0, 640, 480},
        {"Line Down", 2, 1280, 720},
        {"Straightened Strip in a 1280 x 720 frame", 0, 1280, 720, true},
        {"Straightened Strip partly outside a 640 x 480 frame", 0, 640, 480, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetSharedState();
        std::uint64_t tick = 1000;
        valmo::SetTickSource([&tick] { return tick; });
        StripInput in;
        in.left = 101;
        in.top = 201;
        in.width = 1070;
        in.height = 50;
        in.stripType = c.type;
        StripType = c.type;
        ComputeStrip(in);
        LevelCut = 5;
        DetectNoise = true;
        TotaliserShown = true;
        FlipStrip = true;
        LiveInterval = 0;
        StraightenLines = c.straighten;
        LineShape = TLineShape{2.0, 0.001};

        TestFrame frame(c.frameWidth, c.frameHeight, 30, 60, 90);
        QImage live(c.frameWidth, c.frameHeight, QImage::Format_RGB32);
        live.fill(0);
        // A line type gets a preview image of 4 rows, whatever StripHeight is.
        QImage strip(StripWidth, c.type > 0 ? 4 : StripHeight, QImage::Format_RGB32);
        strip.fill(0);
        RecordingSink sink;
        sink.live = &live;
        sink.strip = &strip;
        FrameSwitches sw;
        sw.horizontalFilter = true;
        sw.peakDetect = true;
        sw.previewStrip = true;
        sw.liveWindowShown = true;

        const long before = AllocationCount();
        for (int i = 0; i < 20; ++i) {
            // Every third frame, starting with the first, leaves the tick unchanged, so the
            // handler also meets a time difference of zero.
            tick += (i % 3 == 0) ? 0 : 33;  // same-millisecond frames too
            // Frames 4, 9, 14 and 19 are frozen. They post no main redraw, which leaves 16 of 20,
            // while the strip preview is still updated for all 20.
            sw.freeze = i % 5 == 4;
            ProcessFrame(frame.data(), frame.width, frame.height, sw, sink);
        }
        EXPECT_EQ(AllocationCount() - before, 0);
        EXPECT_GT(sink.liveUpdates, 0);
        EXPECT_EQ(sink.stripUpdates, 20);
        EXPECT_EQ(sink.mainPosts, 16);
        // The lambda refers to this iteration's tick, so it has to be removed before that variable
        // goes out of scope.
        valmo::SetTickSource({});
    }
    ResetSharedState();

    // The counter sees allocations at all.
    const long before = AllocationCount();
    // Without this probe, a counter that never moves would let the zero expected above pass.
    auto probe = std::make_unique<int>(1);
    EXPECT_EQ(AllocationCount() - before, 1);
}

}  // namespace
