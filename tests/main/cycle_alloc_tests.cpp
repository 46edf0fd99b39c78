// The running program's frame cycle takes no memory from the heap: the frame
// handler with the live window's copy and the strip preview, the main
// window's redraw with its history line, and the totaliser's refresh. Counts
// every malloc of the GUI thread (operator new and Qt's strings included).
//
// Two things are Qt's and left out: the repaints the windows ask for (Qt's
// repaint bookkeeping and QPainter take memory on every paint, so the windows'
// updates are off while counting), and the one lookup Qt 6.4 makes for
// accessibility each time a label gets a new text, which the totaliser's four
// changing totals cause on every frame. The caption, which may take a string
// per frame, is counted too: the frame rate estimate has settled, so its text
// no longer changes.
#include "heap_counter.h"
#include "running_program.h"

#include "shared/perflog.h"
#include "windows/windowslogic.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

TEST(FrameCycleAllocation, NoneWithLiveWindowAndTotaliser)
{
    struct Case {
        const char* name;
        RunningProgramOptions options;
    };
    RunningProgramOptions tool;
    tool.width = 1280;
    tool.height = 720;
    tool.stripLeft = 281;
    tool.stripTop = 361;
    tool.stripWidth = 717;
    tool.stripHeight = 5;
    tool.liveWindow = true;
    tool.totaliser = true;
    RunningProgramOptions plain = tool;
    plain.liveWindow = false;
    plain.totaliser = false;
    const Case cases[] = {{"live window and totaliser open", tool}, {"default view", plain}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningProgram program(c.options);
        ASSERT_TRUE(program.ready());
        auto* total = ttotalokno ? ttotalokno->findChild<QLabel*>(QStringLiteral("totall")) : nullptr;
        ASSERT_NE(total, nullptr);

        // The live window's readout (every 100 ms, not part of a frame) on
        // the strip outline, whose colour stays.
        LiveMouseX = c.options.stripLeft - 1;
        LiveMouseY = c.options.stripTop - 1;
        program.Cycle();
        QMetaObject::invokeMethod(kamLivef, "UpdateReadout");
        const QString totalBefore = total->text();
        const std::uint64_t framesBefore = valmo::CountedFrames();
        program.SetRepaints(false);
        StartHeapCounting();
        const int cycles = 5;
        for (int i = 0; i < cycles; ++i)
            program.Cycle();
        const long allocations = StopHeapCounting();
        program.SetRepaints(true);

        // At most Qt's accessibility lookup for each of the four totals.
        EXPECT_LE(allocations, c.options.totaliser ? 4 * cycles : 0);
        // The cycles did the work: five frames, and with the totaliser open
        // its labels follow the changing frames.
        EXPECT_EQ(valmo::CountedFrames() - framesBefore, static_cast<std::uint64_t>(cycles));
        if (c.options.totaliser) {
            EXPECT_NE(total->text(), totalBefore);
        }
        EXPECT_EQ(program.liveShowsFrames(), c.options.liveWindow);
    }

    // The counter sees allocations at all, operator new and malloc alike.
    StartHeapCounting();
    auto probe = std::make_unique<int>(1);
    static void* volatile raw = nullptr;
    raw = std::malloc(16);
    EXPECT_EQ(StopHeapCounting(), 2);
    std::free(raw);
}

}  // namespace
